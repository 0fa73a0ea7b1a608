// The dataset framework's own message texts, in English, as the toolkit shows them.
// "%s" and "%d" are filled by Format (SysConvert.h).
#pragma once

// Datasets and fields
inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
// Raised when a field's name, kind or size is set, or a field is added or removed, while the
// dataset is active.
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* SNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* SRecordNotFound = "Record not found";
inline constexpr const char* SInvalidBookmark = "Invalid bookmark";
// Raised by TFieldDef::CreateField when the dataset gives no field class for the definition's data
// type.
inline constexpr const char* SUnknownFieldType = "Field '%s' is of an unknown type";
inline constexpr const char* SFieldNotFound = "Field '%s' not found";
inline constexpr const char* SFieldRequired = "Field '%s' must have a value";
inline constexpr const char* SFieldReadOnly = "Field '%s' cannot be modified";
// The second argument is the type name the refusing accessor passes, such as "Boolean" or
// "Variant", not the field's own type.
inline constexpr const char* SFieldAccessError = "Cannot access field '%s' as type %s";
// Takes value, field, low and high, with the value before the field. Storing 40000 in a smallint
// field shown as Qty gives "40000 is not a valid value for field 'Qty'. The allowed range is
// -32768 to 32767".
inline constexpr const char* SFieldRangeError =
    "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr const char* SFieldTypeMismatch =
    "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr const char* SDataSetMissing = "Field '%s' has no dataset";
inline constexpr const char* SFieldIndexError = "Field index out of range";
// Takes the name first, then the class name of the collection that already holds it.
inline constexpr const char* SDuplicateName = "Duplicate name '%s' in %s";
inline constexpr const char* SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* SInvalidFieldSize = "Invalid field size";
// Takes the refused text first and the field second, the reverse of SFieldAccessError.
inline constexpr const char* SInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* SNotABlobField = "Field '%s' is not a blob field";
inline constexpr const char* SCircularDataLink = "Circular datalinks are not allowed";
inline constexpr const char* SFieldDefNotFound = "Field definition '%s' not found";
inline constexpr const char* SIndexNotFound = "Index '%s' not found";
// The whole ';'-separated list goes into the one placeholder, as in "No index for fields 'A;B'".
inline constexpr const char* SNoIndexForFields = "No index for fields '%s'";
inline constexpr const char* SParameterNotFound = "Parameter '%s' not found";
// Raised by the blob writers when the dataset returns no stream for writing.
inline constexpr const char* SNotSupported = "Operation not supported";
inline constexpr const char* SFieldValueCount = "Number of values does not match number of fields";

// Queries and their parameters (raised by the query components)
inline constexpr const char* SEmptySQLStatement = "The SQL statement contains no text";
inline constexpr const char* SUnknownSQLParamType = "Unknown SQL parameter type.";
inline constexpr const char* SQueryDataSourceLoop =
    "DataSource property of query %s refers to a data source that is itself linked to %s";

// Run-time library
inline constexpr const char* SIntOverflow = "Integer overflow";
inline constexpr const char* SOperationAborted = "Operation aborted";
inline constexpr const char* SInvalidInteger = "'%s' is not a valid integer value";
// Also used for infinities and NaN, which TFloatField refuses before they reach the record.
inline constexpr const char* SInvalidFloat = "'%s' is not a valid floating point value";
inline constexpr const char* SInvalidDate = "'%s' is not a valid date";
inline constexpr const char* SInvalidTime = "'%s' is not a valid time";
inline constexpr const char* SInvalidDateTime = "'%s' is not a valid date and time";
// Day number first, then milliseconds. TTimeField has no day and passes 0, so a stored 86400000
// gives "'0.86400000' is not a valid timestamp".
inline constexpr const char* SInvalidTimeStamp = "'%d.%d' is not a valid timestamp";
inline constexpr const char* SDateTimeRange = "Date and time value out of range";
inline constexpr const char* SDateEncodeError = "Invalid argument to date encode";
inline constexpr const char* STimeEncodeError = "Invalid argument to time encode";
inline constexpr const char* SInvalidFormat = "Format '%s' invalid or incompatible with argument";
inline constexpr const char* SAssignError = "Cannot assign a %s to a %s";
inline constexpr const char* SListIndexError = "List index out of bounds (%d)";
inline constexpr const char* SVarTypeCouldNotConvert =
    "Could not convert variant of type (%s) into type (%s)";
inline constexpr const char* SVarOverflow =
    "Overflow while converting variant of type (%s) into type (%s)";
inline constexpr const char* SVarArrayBounds = "Variant or safe array index out of bounds";
// The second argument is the system's reason for errno. A read that breaks off after a successful
// open uses this text as well.
inline constexpr const char* SFOpenError = "Cannot open file \"%s\". %s";
inline constexpr const char* SFCreateError = "Cannot create file \"%s\". %s";
