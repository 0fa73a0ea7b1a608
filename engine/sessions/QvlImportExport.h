// Import and export between a table handle's cursor and an external table (QvlExtTable.h):
// the loops that copy rows through a column map under an optional condition, with
// progress reports and the session's break switch, and the external tables that the
// flat interface's import and export routines build for each file kind.
//
// Column maps: one signed 16-bit entry per column of the cursor's table, in column order
// (entries beyond the given count are 0). For export, entry i is the external column
// (counted from 1) that receives the table's column i + 1; for import, the external column
// whose values fill it. An entry of 0 or less means no column.
#pragma once

#include "QvlInterface.h"

#include <cstdint>
#include <string>
#include <vector>

class TExternalTable;
class TQvlCursor;

// The source lines of the last error after a failed export or import (read with
// QvlSessGetLastErrorPos): the rows written or imported before it.
constexpr const char* QvlExportedText = "Erfolgreich exportiert: ";
constexpr const char* QvlImportedText = "Erfolgreich importiert: ";

using TQvlColumnMap = std::vector<int16_t>;
// The map of a caller's list (null or a negative count: no entries).
TQvlColumnMap QvlColumnMap(const int16_t* columns, int32_t count);

// Writes the cursor's rows, in its order and under its filter, that satisfy the SQL
// condition (empty: all) into the external table: the number of rows written, also when
// the progress function stopped the export (last error 114), or QVL_ERR_EXPORT (-204)
// after a failure (the rows written before stay written; the last error's source line
// tells how many, its message the row that failed). A table that measures rows sees them
// all first, and may refuse before it writes anything. Progress: (0, rows), every hundredth of the
// rows, and once at the end; an answer of exactly 1 stops.
int32_t ExportCursorToExternalTable(TQvlCursor& cursor, TExternalTable& table,
                                    const TQvlColumnMap& columnMap, TQvlProgressFunc progressFunc,
                                    const std::string& condition);
// The cursor's current row into the external table's current row: Blob columns as null,
// the others as their text (numbers without leading blanks). Measuring, only the columns
// that the table measures.
void ExportCursorRow(TQvlCursor& cursor, TExternalTable& table, const TQvlColumnMap& columnMap,
                     bool measuring = false);

// Reads the external table's rows into the cursor's table by mode: the number of rows
// imported, or QVL_ERR_READ_ONLY (-30) for a table the cursor may not change, or
// QVL_ERR_IMPORT (-205) after a failure or a stop (the rows imported before stay; the
// last error's source line tells how many, and the last value read). problems counts the
// rows that could not be stored. Progress: (0, size), (position, size) after each row in
// the external table's unit, and (100, 100) after a complete import; a positive answer
// stops. A row whose value cannot be assigned is skipped (a problem) unless a condition is
// given and holds for what was assigned.
int32_t ImportExternalTableIntoCursor(TQvlCursor& cursor, TExternalTable& table, TQvlBatchMode mode,
                                      const TQvlColumnMap& columnMap, const std::string& condition,
                                      bool keepIds, TQvlProgressFunc progressFunc,
                                      int32_t& problems);
