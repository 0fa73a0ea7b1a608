// The flat interface's import and export routines: each builds the external table of its
// file kind and runs the import or export loop (QvlImportExport.h) on the table handle's
// cursor. Only the export into another engine table has a remote path.
#include "QvlInterface.h"

#include "QvlCatalog.h"
#include "QvlColumnDefs.h"
#include "QvlCursor.h"
#include "QvlExtCodePage.h"
#include "QvlExtQvl.h"
#include "QvlFieldCodecs.h"
#include "QvlImportExport.h"
#include "QvlInterfaceFrame.h"
#include "QvlLocalSession.h"
#include "QvlRelation.h"
#include "QvlRemoteSession.h"
#include "QvlServices.h"
#include "QvlTextTable.h"
#include "QvlXmlTable.h"

#include <algorithm>
#include <utility>

namespace {

using TLocal = TQvlCallRef<int32_t(TQvlLocalSession&, TQvlCursor&)>;

// The table-handle frame of these routines: the failures of their loops are answered by
// the loops themselves; anything that escapes answers code.
int32_t ImportExportRoutine(int16_t tableHdl, int16_t code, TLocal local,
                            TQvlRemotePath remote = nullptr) noexcept {
  // The frame is filled before the handle is looked at because both ways below read it:
  // InvalidCode answers a handle without a cursor, EngineCode an exception that leaves local. The
  // function is noexcept, so work that can throw belongs inside the guarded call; an exception
  // thrown outside it would end the process.
  TQvlRoutineFrame frame;
  frame.EngineCode = code;
  frame.InvalidCode = QVL_ERR_INVALID_TABLE_HANDLE;
  // Handles from 256 up take the remote path and never reach the cursor lookup: 255 is still
  // looked up here, 256 is not. The imports and the text, dBase and XML exports pass no remote
  // callable, so remote is null for them.
  if (tableHdl >= 256) return QvlRemoteHandleRoutine(tableHdl, frame, remote);
  TQvlCursor* cursor = CursorOfHandle(tableHdl);
  if (!cursor) return frame.InvalidCode;
  // The session is taken from the cursor, so local works in the session the handle belongs to and
  // not in one the caller names.
  TQvlLocalSession& session = *cursor->Session();
  return QvlGuarded(session.Services(), frame, [&] { return local(session, *cursor); });
}

// An 8-bit quote or separator character; false records engine error 49.
bool EightBit(TQvlServices& services, char16_t c, const char* name, char& out) {
  // Zero is refused as well as anything above one byte, so a caller cannot switch quoting off by
  // passing 0. For example ';' (0x3B) passes, while the euro sign (0x20AC) records error 49 with
  // name as its argument.
  if (c == 0 || c > 0xFF) {
    services.SetLastError(49, TQvlArgs{name});
    return false;
  }
  // The cast goes through uint8_t so that 0x80 to 0xFF keep their byte value whether char is
  // signed or not.
  out = char(uint8_t(c));
  return true;
}

// Tells whether a file kind can be written in a character set, and records error 49 if not. The
// test relies on the order of the TQvlCharSet values: those up to tcsOem suit both kinds, those
// after it up to tcsUtf16 suit text files alone. A value added to the enumeration must respect
// that order.
bool CharSetFor(TQvlServices& services, TQvlCharSet charSet, bool textFile) {
  if (charSet <= tcsOem || (textFile && charSet <= tcsUtf16)) return true;
  services.SetLastError(49, TQvlArgs{"CharSet"});
  return false;
}

// A delimited text table with its quote, separator, name line and character set; none
// (the error recorded) when a character does not fit.
std::unique_ptr<TPlainTextTable> TextTable(TQvlServices& services, const char16_t* fileName,
                                           char16_t quote, char16_t separator, bool columnNames,
                                           TQvlCharSet charSet) {
  char q = 0, sep = 0;
  // The checks stop at the first failure, so the recorded error names the first bad argument in
  // the order quote, separator, character set. Nothing has been built by then.
  if (!EightBit(services, quote, "Quote", q) || !EightBit(services, separator, "Separator", sep) ||
      !CharSetFor(services, charSet, true))
    return nullptr;
  auto table = std::make_unique<TPlainTextTable>();
  table->SetTableName(QvlTextIn(fileName));
  table->SetQuote(q);
  table->SetSeparator(sep);
  table->SetColumnRow(columnNames);
  table->SetCharSet(charSet);
  return table;
}

// A dBase table in the database's directory (the session's lock file system) with its
// character set; none (the error recorded) for a character set dBase files have not.
std::unique_ptr<TDBaseTable> DBaseTable(TQvlLocalSession& session, const char16_t* fileName,
                                        TQvlCharSet charSet) {
  // Checked with textFile false, so a character set beyond tcsOem is refused here although the
  // text routines take it.
  if (!CharSetFor(*session.Services(), charSet, false)) return nullptr;
  auto table = std::make_unique<TDBaseTable>(*session.Services()->LockFileSystem());
  table->SetTableName(QvlTextIn(fileName));
  table->SetCharSet(charSet);
  return table;
}

// The dBase fields of a relation's columns: name, type, maximum length or Float scale,
// and Float precision.
std::vector<TDbfColumnDecl> DBaseColumns(TQvlRelation& relation) {
  std::vector<TDbfColumnDecl> columns;
  // Field numbers of a relation start at 1, and the fields are produced in column order, mapped or
  // not.
  for (int16_t fieldNo = 1; fieldNo <= relation.ColumnCount(); ++fieldNo) {
    TQvlFieldSpec spec{};
    ColumnDefToFieldSpec(relation, fieldNo, spec);
    // The type comes from the relation and not from spec, because ColumnDefToFieldSpec reports a
    // qctChar column as qctString of length 1. Param carries the length or the Float scale, and 15
    // is the precision that stands unless the column is a Float with its own.
    TDbfColumnDecl column{relation.GetColumnDef(fieldNo)->Name, relation.GetDataType(fieldNo),
                          spec.Param, 15};
    if (column.ColumnType == qctFloat)
      if (auto* number = dynamic_cast<const TQvlNumberColumnDef*>(relation.GetColumnDef(fieldNo)))
        column.Precision = number->Precision();
    columns.push_back(std::move(column));
  }
  return columns;
}

// The common end of the export routines: by now table has its name and its columns, and what is
// left is to turn the caller's map and condition into the loop's own forms. The loop's result goes
// back to the caller unchanged.
int32_t Export(TQvlCursor& cursor, TExternalTable& table, const TColumnList* columns, int32_t count,
               const char16_t* condition, TQvlProgressFunc progress) {
  return ExportCursorToExternalTable(cursor, table, QvlColumnMap(columns, count), progress,
                                     QvlTextIn(condition));
}

using TMakeTable = TQvlCallRef<std::unique_ptr<TExternalTable>(TQvlLocalSession&)>;

// An import routine: the external table that make builds (none: the error is recorded)
// read into the table handle's cursor.
int32_t ImportRoutine(int16_t tableHdl, TMakeTable make, TQvlBatchMode mode,
                      const TColumnList* columns, int32_t count, const char16_t* condition,
                      bool keepIds, TQvlProgressFunc progress, int32_t* problems) {
  // Cleared before the handle is looked at, so the caller reads 0 and not an old value when the
  // handle is invalid, the table cannot be built or an exception ends the import.
  if (problems) *problems = 0;
  return ImportExportRoutine(
      tableHdl, QVL_ERR_IMPORT, [&](TQvlLocalSession& s, TQvlCursor& c) -> int32_t {
        // make runs inside the guarded call, so an exception while the table is being built is
        // answered with QVL_ERR_IMPORT like one from the loop.
        std::unique_ptr<TExternalTable> table = make(s);
        if (!table) return QVL_ERR_IMPORT;
        // The loop counts into a local because problems may be null.
        int32_t counted = 0;
        const int32_t r =
            ImportExternalTableIntoCursor(c, *table, mode, QvlColumnMap(columns, count),
                                          QvlTextIn(condition), keepIds, progress, counted);
        // Copied whatever r says, so a caller also learns the count of an import that ended with
        // an error code.
        if (problems) *problems = counted;
        return r;
      });
}

} // namespace

extern "C" {

// Copies the cursor's records into another engine table that gets the source's level and column
// definitions. The new table receives every column of the source; TargetColumns decides in the
// export loop which values go where, not which columns exist.
int32_t QvlTableExportToQvl(int16_t TableHdl, const char16_t* PathName,
                            const TColumnList* TargetColumns, int32_t ColumnCount,
                            const char16_t* Condition, TQvlProgressFunc ProgFun) {
  return ImportExportRoutine(
      TableHdl, QVL_ERR_EXPORT,
      [&](TQvlLocalSession& s, TQvlCursor& c) -> int32_t {
        TQvlRelation& relation = *c.Relation();
        TExtQvlTable table(*s.Catalog());
        table.SetTableName(QvlTextIn(PathName));
        // The clones below were defined at the source's level, so the target is given the same
        // one.
        table.SetTableLevel(relation.Level());
        // The columns as they are, but stored: a calculated column's values are copied.
        const TQvlColumnDefs& defs = relation.ColumnDefs();
        // This list counts from 0, while the relation's own GetColumnDef, used by the other
        // exports, counts from 1.
        for (int32_t i = 0; i < defs.Count(); ++i) {
          // A clone is changed and handed to the new table. Clearing the calculation on the
          // original would turn the column of the open source table into a stored one.
          std::unique_ptr<TQvlColumnDef> def = defs.GetColumnDef(i)->Clone();
          def->SetCalculation(nullptr);
          // The two calculation options go together with the formula; left set, they would mark a
          // column as calculated that has no calculation.
          def->Options &= ~(qcoCalcWhen | qcoCalcOnAppend);
          table.AddColumnDef(std::move(def));
        }
        return Export(c, table, TargetColumns, ColumnCount, Condition, ProgFun);
      },
      [&](TQvlSession& s) -> int32_t {
        return RemoteOf(s).QvlTableExportToQvl(TableHdl, PathName, TargetColumns, ColumnCount,
                                               Condition, ProgFun);
      });
}

// Writes the cursor's records to a delimited text file. Unlike the dBase and XML exports, it
// declares just the mapped columns and in the order of the file, because the map may reorder them.
int32_t QvlTableExportToText(int16_t TableHdl, const char16_t* FileName, char16_t Quote,
                             char16_t Separator, bool ColumnNames, TQvlCharSet CharSet,
                             const TColumnList* ColumnMap, int32_t ColumnCount,
                             const char16_t* Condition, TQvlProgressFunc ProgressFunc) {
  return ImportExportRoutine(
      TableHdl, QVL_ERR_EXPORT, [&](TQvlLocalSession& s, TQvlCursor& c) -> int32_t {
        std::unique_ptr<TPlainTextTable> table =
            TextTable(*s.Services(), FileName, Quote, Separator, ColumnNames, CharSet);
        if (!table) return QVL_ERR_EXPORT;
        // One column per mapped table column, placed where the map puts its values, so that
        // the name line names the values below it.
        TQvlRelation& relation = *c.Relation();
        // The map is indexed by table column less one and holds the file column, counted from 1.
        // An entry of 0 or less, or a table column beyond the map's end, leaves that column out.
        const TQvlColumnMap map = QvlColumnMap(ColumnMap, ColumnCount);
        std::vector<std::pair<int16_t, int16_t>> mapped; // (file column, table column)
        for (int16_t fieldNo = 1; fieldNo <= relation.ColumnCount(); ++fieldNo)
          if (size_t(fieldNo) <= map.size() && map[size_t(fieldNo - 1)] > 0)
            mapped.emplace_back(map[size_t(fieldNo - 1)], fieldNo);
        // Sorting the pairs orders them by file column, then by table column where two share a
        // target. With the map {2, 0, 1} the pairs (2,1) and (1,3) become (1,3), (2,1): table
        // column 3 is declared first, column 1 second, and column 2 not at all.
        std::stable_sort(mapped.begin(), mapped.end());
        for (const auto& [target, fieldNo] : mapped) {
          TQvlFieldSpec spec{};
          ColumnDefToFieldSpec(relation, fieldNo, spec);
          table->AddColumn(relation.GetColumnDef(fieldNo)->Name, spec.FldType, spec.Param);
        }
        return Export(c, *table, ColumnMap, ColumnCount, Condition, ProgressFunc);
      });
}

int32_t QvlTableExportToDBase(int16_t TableHdl, const char16_t* FileName, TQvlCharSet CharSet,
                              const TColumnList* ColumnMap, int32_t ColumnCount,
                              const char16_t* Condition, TQvlProgressFunc ProgressFunc) {
  return ImportExportRoutine(
      TableHdl, QVL_ERR_EXPORT, [&](TQvlLocalSession& s, TQvlCursor& c) -> int32_t {
        std::unique_ptr<TDBaseTable> table = DBaseTable(s, FileName, CharSet);
        if (!table) return QVL_ERR_EXPORT;
        // The structure is declared from the relation's whole column list before the loop runs;
        // the map is applied by the loop afterwards.
        table->CopyColumnStructure(DBaseColumns(*c.Relation()), 0);
        return Export(c, *table, ColumnMap, ColumnCount, Condition, ProgressFunc);
      });
}

// Writes the cursor's records to an XML table. The columns are declared in table order without
// regard to the map, which reaches the loop through Export.
int32_t QvlTableExportToXml(int16_t TableHdl, const char16_t* FileName,
                            const TColumnList* ColumnMap, int32_t ColumnCount,
                            const char16_t* Condition, TQvlProgressFunc ProgressFunc) {
  return ImportExportRoutine(
      TableHdl, QVL_ERR_EXPORT, [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        TXmlTable table;
        table.SetTableName(QvlTextIn(FileName));
        TQvlRelation& relation = *c.Relation();
        for (int16_t fieldNo = 1; fieldNo <= relation.ColumnCount(); ++fieldNo) {
          TQvlFieldSpec spec{};
          ColumnDefToFieldSpec(relation, fieldNo, spec);
          const std::string& name = relation.GetColumnDef(fieldNo)->Name;
          // A GUID column is declared as text of 38 characters, the length of a GUID with its
          // hyphens and braces: 32 digits, 4 hyphens and 2 braces.
          if (spec.FldType == qctGuid)
            table.AddColumn(name, qctString, 38);
          else
            table.AddColumn(name, spec.FldType, spec.Param);
        }
        return Export(c, table, ColumnMap, ColumnCount, Condition, ProgressFunc);
      });
}

// Reads another engine table into the cursor. The lambda just creates and names the external
// table; unlike the exports, the imports declare no columns on it.
int32_t QvlTableImportFromQvl(int16_t TableHdl, const char16_t* FileName, const char16_t*, int32_t,
                              TQvlBatchMode Mode, const TColumnList* ColumnMap, int32_t ColumnCount,
                              const char16_t* Condition, int32_t, bool KeepIds,
                              TQvlProgressFunc ProgressFunc, int32_t* Problems) {
  return ImportRoutine(
      TableHdl,
      [&](TQvlLocalSession& s) -> std::unique_ptr<TExternalTable> {
        auto table = std::make_unique<TExtQvlTable>(*s.Catalog());
        table->SetTableName(QvlTextIn(FileName));
        return table;
      },
      Mode, ColumnMap, ColumnCount, Condition, KeepIds, ProgressFunc, Problems);
}

int32_t QvlTableImportFromText(int16_t TableHdl, const char16_t* FileName, TQvlBatchMode Mode,
                               char16_t Quote, char16_t Separator, bool ColumnNames,
                               TQvlCharSet CharSet, const TColumnList* ColumnMap,
                               int32_t ColumnCount, const char16_t* Condition, int32_t,
                               bool KeepIds, TQvlProgressFunc ProgressFunc, int32_t* Problems) {
  return ImportRoutine(
      TableHdl,
      [&](TQvlLocalSession& s) -> std::unique_ptr<TExternalTable> {
        // The same builder as for the text export, so both directions accept the same quotes,
        // separators and character sets. A refused argument comes back as null, which
        // ImportRoutine answers with QVL_ERR_IMPORT while error 49 stays recorded.
        return TextTable(*s.Services(), FileName, Quote, Separator, ColumnNames, CharSet);
      },
      Mode, ColumnMap, ColumnCount, Condition, KeepIds, ProgressFunc, Problems);
}

int32_t QvlTableImportFromDBase(int16_t TableHdl, const char16_t* FileName, TQvlBatchMode Mode,
                                TQvlCharSet CharSet, const TColumnList* ColumnMap,
                                int32_t ColumnCount, const char16_t* Condition, int32_t,
                                bool KeepIds, TQvlProgressFunc ProgressFunc, int32_t* Problems) {
  return ImportRoutine(
      TableHdl,
      [&](TQvlLocalSession& s) -> std::unique_ptr<TExternalTable> {
        // A character set beyond tcsOem gives null here, and the import ends before its loop
        // starts.
        return DBaseTable(s, FileName, CharSet);
      },
      Mode, ColumnMap, ColumnCount, Condition, KeepIds, ProgressFunc, Problems);
}

} // extern "C"
