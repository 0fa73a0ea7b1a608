/*
 * Maps numeric engine error codes to their message texts and hands them out by reference. The
 * texts are written as a sparse list of code and text pairs; the first valid lookup expands that
 * list into an array indexed directly by code, and later lookups only index into it. Placeholders
 * such as %s and %d come back exactly as stored, so filling them in is left to the caller, whose
 * arguments must match the number, order and type that the text expects. The message for the
 * silent condition stands apart from the array as a constant of its own.
 */
#include "QvlMessages.h"

#include <array>
#include <utility>

// The header's extern declaration, included above, is what gives this constant external linkage; a
// const pointer at namespace scope would otherwise be local to this source file. Its code, 9999,
// lies beyond QvlMaxMessageCode, so QvlMessageText(9999) answers the empty string and this text
// has to be taken from the constant directly. Being initialized from a literal, it can already be
// used while other static objects are being constructed.
const char* const QvlSilentErrorMessage =
    "Non-critical internal Quorvel exception (This exception is not visible outside the "
    "debugger. You can safely ignore this exception type in the development environment.)";

namespace {

// Texts by code; codes without an entry stay empty.
constexpr std::pair<int, const char*> MessageTexts[] = {
    {1, "Cannot open file \"%s\""},
    {2, "Error while reading from file \"%s\""},
    {3, "Error while writing to file \"%s\""},
    {4, "Cannot insert into index \"%s\""},
    {5, "Cannot delete from index \"%s\""},
    {6, "No suitable index found for \"%s\""},
    {7, "The search-condition is invalid: %s"},
    {8, "Import error"},
    {9, "Error in output format"},
    {10, "Error while closing file \"%s\""},
    {11, "Index data too large: %s"},
    {12, "Error while opening index \"%s\""},
    {13, "Index \"%s\" does not match table"},
    {14, "\"%s\" is not a data field"},
    {16, "Cannot link tables in different databases"},
    {18, "Invalid text file handle"},
    {19, "Record not found"},
    {20, "Module \"%s\" not found. (If this is a call to ExcecMacro, please replace it with a "
         "direct call, since ExecMacro is not recommended. Read the online-help on ExecMacro)"},
    {22, "Index file \"%s\" already exists"},
    {23, "Index \"%s\" already open"},
    {25, "Syntax error in expression \"%s\""},
    {26, "Invalid file name"},
    {28, "Inconsistent definition for index \"%s\""},
    {29, "Wrong program file version"},
    {30, "Records must be unique with respect to \"%s\""},
    {31, "Cannot open memo file \"%s\""},
    {32, "Memo and blob fields not allowed"},
    {33, "Error while writing to memo file"},
    {34, "Permission to perform this operation not granted"},
    {35, "A table named \"%s\" is already open"},
    {36, "Index \"%s\" was not found or is invalid"},
    {37, "File not found or access denied: \"%s\""},
    {38, "The supplied user credentials are invalid"},
    {41, "Expression not complete"},
    {42, "Operator not allowed for operand: %s"},
    {43, "The value is outside the allowed range: \"%s\""},
    {44, "Type mismatch: %s"},
    {45, "The character \"%s\" is not allowed here"},
    {46, "\"%s\" is not a valid number"},
    {47, "\"%s\" does not accept NULL values"},
    {48, "Logical operand missing"},
    {49, "Parameter \"%s\" has an invalid value"},
    {50, "Unknown identifier \"%s\""},
    {51, "Array variable expected"},
    {52, "Unknown error: %s"},
    {53, "Too many variables"},
    {54, "'=' missing"},
    {55, "Number expected"},
    {56, "\"%s\" expected but \"%s\" found"},
    {57, "The number of columns given does not fit"},
    {58, "\"%s\" is not a valid table or index name. (These identifiers must be valid file names "
         "without extension.)"},
    {59, "Number of columns exceeds 1000 or total record size larger than 32 KB"},
    {60, "The expression is too long or contains too many nested levels"},
    {61, "Hierarchical index has too many levels (maximum is 10 for table level 1-4 and 256 from "
         "table level 5 on)"},
    {64, "Table \"%s\" has no record id column"},
    {65, "Table not found for L(NAME) or R(NAME)"},
    {66, "Right for restructuring the table \"%s\" is missing"},
    {67, "Number of indexes per table exceeds the maximum"},
    {68, "Selection is empty"},
    {69, "Missing formula"},
    {70, "Invalid range constraint"},
    {71, "Duplicate identifier \"%s\""},
    {72, "File or directory \"%s\" already exists"},
    {73, "Table may have up to 9 indexed link fields"},
    {74, "Up to 15 digits allowed"},
    {75, "Expressions and statements must must not exceed 255 characters"},
    {76, "More than one auto increment field"},
    {77, "Not enough place holders"},
    {78, "Too many place holders"},
    {79, "Not enough space on page"},
    {80, "More than one standard indexes"},
    {81, "Value %s of type %s exceeds the allowed range from %s to %s"},
    {82, "The command \"%s\" must not be used here"},
    {83, "Data field not found: %s"},
    {84, "No standard index defined"},
    {85, "Definition missing"},
    {86, "Report bands have to follow the sequence prologue, header, footer, group, data, epilogue "
         "and the module type (report, letter, class) must be found in the first line"},
    {87, "Invalid access"},
    {88, "Table \"%s\" not found"},
    {89, "Variable expected"},
    {90, "Error while writing to index"},
    {91, "Error while reading from index \"%s\""},
    {92, "End of subreport not found"},
    {93, "Keyword not allowed in current area"},
    {94, "Cannot open more than 255 tables per session"},
    {95, "Index \"%s\" is corrupt and must be deleted"},
    {97, "The block \"%s\" is not terminated correctly"},
    {98, "Invalid index specification \"%s\""},
    {99, "Not enough memory"},
    {101, "Local procedures not permitted"},
    {102, "\"endproc\" expected"},
    {103, "Table \"%s\" is still in use by this or another application"},
    {104, "Table is locked by another session"},
    {105, "Record is being edited by another user"},
    {106, "Error in login"},
    {107, "Invalid connection id"},
    {108, "Timeout"},
    {109, "Unknown network error"},
    {110, "Locking error"},
    {111, "Cannot open blob storage of table \"%s\""},
    {112, "Memo storage of tables \"%s\" is damaged. Try to repair the table"},
    {113, "Blob storage of table \"%s\" is damaged. Try to repair the table"},
    {114, "Operation canceled"},
    {115, "No write access to file \"%s\""},
    {116, "Index is in use"},
    {117, "\"%s\" uses a feature that is not supported by tables of this level: %s"},
    {118, "The external procedure \"%s\" has either thrown an exception or the dllproc declaration "
          "is incorrect"},
    {119, "External procedure not found: %s"},
    {120, "Cannot inititialize ODBC"},
    {121, "Cannot open ODBC data source"},
    {122, "Error in SQL query"},
    {123, "Exception: %s"},
    {124, "Old version of table file. Please repair/upgrade with a current version of Quorvel "
          "Viewer and try again"},
    {125, "Cannot assign to constant"},
    {126, "This procedures needs an object, for which it can be executed"},
    {127, "Array to large (up to 16 MB allowed)"},
    {128, "Full-text search condition contains an error"},
    {129, "The version of the dBase file is unknown"},
    {130, "The file is in use by another user"},
    {132, "Unknown class \"%s\""},
    {133, "Invalid object reference"},
    {134, "Table is of an unknown version (level > 6) or table file header is corrupt"},
    {135, "%s"},
    {136, "\"%s\" is not a method or property of class \"%s\""},
    {137, "\"%s\" is not a valid date"},
    {138, "Collation \"%s\" does not exist"},
    {139, "The argument of an aggregate must be a numeric expression"},
    {140, "\"%s\" is not a valid time"},
    {141, "Permission denied to create file \"%s\""},
    {142, "Permission denied to read file %s"},
    {143, "Field size of field \"%s\" is zero"},
    {144, "Type of column, parameter or variable \"%s\" is not known"},
    {145, "Indication for AutoInc field \"%s\" undefined"},
    {146, "The join \"%s\" contains an incompatible field pair"},
    {147, "All tables within one session must use the same language driver"},
    {149, "Permission denied to create an index"},
    {150, "The value list contains more items the the column list"},
    {151, "Equate join has exactly one table on each side of the ="},
    {152, "DBase III files unable to hold this data structure"},
    {153, "External table error: %s"},
    {154, "Relation table for \"%s\" could not be opened"},
    {155, "At least one file could not be deleted (\"%s\")"},
    {156, "Memo/blob storage of table \"%s\" exceeds maximum size"},
    {157, "AutoInc field must not be modified"},
    {158, "\"%s\" is not a valid timestamp"},
    {159, "LanguageDriver \"%s\" not supported by operating system"},
    {160, "Write permission for table %s is missing"},
    {161, "The expression does not evaluate to a value"},
    {162, "The data field \"%s\" is not of the required type"},
    {164, "\"%s\" is not a known type for variables and parameters"},
    {165, "Error in OLE function call: %s"},
    {166, "Module uses indirectly itself"},
    {167, "The record violates a constraint: \"%s\""},
    {168, "Blob field expected"},
    {169, "Memo field expected"},
    {170, "There are locks on table \"%s\""},
    {171, "The maximimum capacity for \"%s\" is reached"},
    {172, "The GROUP BY clause must list all aggregated SELECT elements but no non-aggregated "
          "SELECT element. \"%s\" does not satisfy this rule"},
    {173, "\"%s\" is not a valid identifier (maximum length is 40 and column names for level 3 and "
          "below may not contain spaces or other special characters)"},
    {174, "The identifier \"%s\" is ambigous. Please prefix field names by the table and add a "
          "dollar sign ($) to differentiate between fields and variables or procedures"},
    {175, "The table \"%s\" is still accessed by this session"},
    {176, "\"%s\" is not a valid index name. Index names must be valid Quorvel identifiers and "
          "must not start with \"sys\" or \"tmpIdx\""},
    {177, "Not enough arguments given for procedure call"},
    {178, "Division by zero"},
    {179, "No row could be found in the parent table for integrity rule \"%s\""},
    {180, "The operation violates integrity rule \"%s\""},
    {181, "The record ist not in edit mode (call NewRec or ModfiyRec)"},
    {182, "The cursor is not positioned on a valid record"},
    {183, "There is already a transaction running"},
    {184, "Parent table \"%s\" could not be found or opened"},
    {185, "The locking file \"%s\" is either invalid or is not compatible with this application. "
          "Delete it and try again"},
    {186, "The password is invalid (too short, too long or misses the numeric code part for "
          "classic encryption)"},
    {187, "This feature is not supported: %s"},
    {188, "Items in the ORDER BY clause must refer to the columns of the result table"},
    {189, "String type has a length of %d, which is outside the allowed range of %d to %d"},
    {190, "Ungültige Relationstabelle"},
};

// Expands the sparse pair list into an array in which the code itself is the index, so a lookup
// needs no search. Slot 0 exists only to keep that indexing direct. When adding a message with a
// code above 190, raise QvlMaxMessageCode with it, because the array takes its size from that
// constant and the fill loop does not check the index.
const std::array<std::string, QvlMaxMessageCode + 1>& Table() {
  // A function-local static is initialized on the first call, and the language guarantees that
  // this happens once even when several threads arrive together: the others wait until the lambda
  // has finished. After that the array is const and only read, so lookups need no lock.
  static const auto table = [] {
    // Every slot starts as an empty string, and this is what makes gaps in the list work: no pair
    // has code 15 or 17, so those slots simply stay empty. The extra element makes the highest
    // code, 190, a valid index.
    std::array<std::string, QvlMaxMessageCode + 1> t;
    // The order of the pairs does not matter, since each one goes straight to the slot of its
    // code. Codes have to be unique, though: a second pair with the same code would silently
    // replace the text of the first.
    for (const auto& [code, text] : MessageTexts)
      t[code] = text;
    // The lambda lets the array be filled step by step and still end up in a const object.
    return t;
  }();
  // The reference stays valid until static objects are destroyed at program exit, which is why
  // QvlMessageText can pass on references to single elements without copying the text.
  return table;
}

} // namespace

// Checks the range first and then reads the slot for the code. An empty result does not tell an
// out-of-range code such as 191 from an unassigned one such as 15, so callers who need a visible
// message must test for empty. The returned string is shared by all callers and must be copied
// before placeholders are replaced.
const std::string& QvlMessageText(int code) {
  // Has to be static because the function returns a reference; a plain local string would be gone
  // by the time the caller reads it.
  static const std::string empty;
  // Guards the unchecked index below. Codes 0, -1, 191 and 9999 all leave here, before the table
  // is built, while 1 and 190 pass.
  if (code < 1 || code > QvlMaxMessageCode) return empty;
  // The first call to get this far pays for building the whole table. Code 56, for example, yields
  // its text with both %s markers still in place.
  return Table()[code];
}
