// The dataset components' own message texts, in English, as the program shows them.
// "%s" and "%d" are filled by Format (SysConvert.h).
#pragma once

// Engine errors: the failed operation, the result code's text, the session's last error.
inline constexpr const char* SQvlErrorFmt = "%s: %s";
inline constexpr const char* SQvlErrorWithReasonFmt = "%s: %s. %s";
inline constexpr const char* SQvlExpressionErrorFmt = "%s\r\n%s\r\nHinter\r\n%s\r\n%s";

// Database components
inline constexpr const char* SDatabaseNameNotUnique = "Database name \"%s\" is not unique";
inline constexpr const char* SDuplicateDatabaseName = "Duplicate database name: \"%s\"";
inline constexpr const char* SDatabaseClosed =
    "Cannot perform this action on a disconnected database";
inline constexpr const char* SDatabaseNameConnected =
    "Cannot change the database name when connected";
inline constexpr const char* SLocationConnected = "Cannot change location while database is open";
inline constexpr const char* SPrivateDirConnected =
    "Cannot change private directory while database is open";
inline constexpr const char* SAutoSessionNameMultiple = "Cannot enable AutoSessionName property "
                                                        "with more than one session on a form or "
                                                        "data-module";

// Definition collections
inline constexpr const char* SFieldDefDoesNotExist = "FieldDef does not exist.";
inline constexpr const char* SQvlFieldNotFound = "Field %s not found";
