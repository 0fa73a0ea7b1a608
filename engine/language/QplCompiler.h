// The QuorvelPL compiler's unit. For now it holds the reading of literal texts, which the
// language scanner, the SQL parser and the SQL statement's untyped parameters share.
#pragma once

#include "QvlDataTypes.h"

#include <string>

// Fills a value and the language type that interprets it from the text of a literal, the
// type decided by its characters alone:
//   an underscore          a time stamp (2015.08.09_12:30:00)
//   exactly two full stops a date (09.08.2015, or 2015.08.09 in the user's fixed form)
//   a colon                a time (12:30)
//   "true" or "false"      a Boolean (any case)
//   otherwise              a 64-bit integer, else a float
// Raises EQvlEngine 158 (no valid date, time or time stamp), 41 (more than two full stops)
// or 46 (no number) with the text.
void ParseLiteralDescription(const std::string& text, TQvlDataValue& value,
                             const TQvlDataType*& dataType);
