// The managed database's system tables, kept through the default accessors of relations 1
// ("sys_UserTables") and 2 ("sys_UserColumns").
#include "QvlCatalogRegistry.h"

#include "AnsiCodePage.h"
#include "QvlAccessor.h"
#include "QvlCatalog.h"
#include "QvlRelation.h"
#include "hvStrUtils.h"

#include <string>
#include <vector>

namespace {

// A true result also promises that both accessors exist: the three functions below dereference
// them without another test. On false they return 0, so an unmanaged database counts as success
// and not as an error.
bool Managed(TQvlCatalog& catalog) {
  return catalog.ManagementLevel() == tmlManaged && catalog.GetAccessor(1) &&
         catalog.GetAccessor(2);
}

std::string Text(TQvlAccessor& a, int16_t column) {
  AnsiString text;
  a.GetAsString(column, text);
  return AnsiToUtf8(text);
}

int16_t SetText(TQvlAccessor& a, int16_t column, const std::string& text) {
  return a.SetAsStringA(column, Utf8ToAnsi(text), false);
}

// Appends a row with the given first columns.
int16_t AppendRow(TQvlAccessor& a, const std::vector<std::string>& values) {
  int16_t r = a.InitRecord(true);
  // values[0] goes to column 1, values[1] to column 2 and so on. The first negative code ends the
  // loop and the row is then not appended; columns beyond the list keep what InitRecord gave them.
  for (size_t i = 0; i < values.size() && r >= 0; ++i)
    r = SetText(a, int16_t(i + 1), values[i]);
  if (r >= 0) r = int16_t(a.AppendRecord());
  return r < 0 ? r : int16_t(0);
}

} // namespace

int16_t RegisterTable(TQvlCatalog& catalog, TQvlRelation& table, const std::string& key) {
  if (!Managed(catalog)) return 0;
  const std::string name = table.StdName();
  if (name.size() >= 4 && DefaultCompareText(name.substr(0, 4), "sys_") == 0) return 0;
  TQvlAccessor& tables = *catalog.GetAccessor(1);
  tables.SetAccess(QvlRecordNoAccess, false);
  // A table already listed ends the call here, before any column row is written, so opening it
  // again adds no second set of rows.
  for (int16_t s = tables.First(); s == 0; s = tables.Next())
    if (DefaultCompareText(Text(tables, 1), name) == 0) return 0;
  const std::string mask = key.empty() ? std::string() : TQvlCatalog::QvlKeyMask;
  int16_t r = AppendRow(tables, {name, table.GetFullName(), mask});
  TQvlAccessor& columns = *catalog.GetAccessor(2);
  for (int16_t c = 1; c <= table.ColumnCount() && r >= 0; ++c)
    r = AppendRow(columns, {name, table.GetFieldName(c), std::to_string(table.GetDataType(c))});
  return r;
}

int16_t UnregisterTable(TQvlCatalog& catalog, const std::string& tableName) {
  if (!Managed(catalog)) return 0;
  int16_t r = 0;
  TQvlAccessor& tables = *catalog.GetAccessor(1);
  tables.SetAccess(QvlRecordNoAccess, false);
  for (int16_t s = tables.First(); s == 0; s = tables.Next())
    if (Text(tables, 1) == tableName) {
      r = tables.DeleteRecord();
      break;
    }
  // Every row of the table; a delete moves the accessor on, so the walk starts again.
  TQvlAccessor& columns = *catalog.GetAccessor(2);
  columns.SetAccess(QvlRecordNoAccess, false);
  // A table of three columns takes four walks: three that delete a row each and a last one that
  // finds none. The test of r matters as well: after a failed delete the same row would be found
  // again without end.
  for (bool found = true; found && r >= 0;) {
    found = false;
    for (int16_t s = columns.First(); s == 0; s = columns.Next())
      if (Text(columns, 1) == tableName) {
        r = columns.DeleteRecord();
        found = true;
        break;
      }
  }
  return r < 0 ? r : int16_t(0);
}

int16_t RenameRegisteredTable(TQvlCatalog& catalog, const std::string& oldName,
                              const std::string& newName) {
  if (!Managed(catalog)) return 0;
  int16_t r = 0;
  for (TQvlRltnIdx system : {TQvlRltnIdx(1), TQvlRltnIdx(2)}) {
    TQvlAccessor& a = *catalog.GetAccessor(system);
    a.SetAccess(QvlRecordNoAccess, false);
    // A negative code ends this walk and, since r is not reset, also keeps the walk over the
    // second table from starting. Every matching column row is renamed, but the table list stops
    // at its first match.
    for (int16_t s = a.First(); s == 0 && r >= 0; s = a.Next()) {
      if (DefaultCompareText(Text(a, 1), oldName) != 0) continue;
      r = a.Edit();
      if (r >= 0) r = SetText(a, 1, newName);
      if (r >= 0) r = a.Post();
      if (system == 1) break; // the first row of the table list
    }
  }
  return r < 0 ? r : int16_t(0);
}
