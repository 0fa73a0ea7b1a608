#include "PrintRecord.h"

#include "DbFields.h"
#include "FilterText.h"
#include "QvlTable.h"
#include "Variants.h"

namespace {
// The saved filter back with the flag off first, then the printed record current again
// (a key another user deleted meanwhile finds nothing, and the table stays where it is).
void RestoreAndLocate(TQvlTable& table, const std::string& filter, bool filtered,
                      const std::string& keyField, const std::string& key) {
  table.SetFiltered(false);
  table.SetFilter(filter);
  table.SetFiltered(filtered);
  table.Locate(keyField, Variant(key), 0);
}
} // namespace

void PrintCurrentRecord(TQvlTable& table, const std::string& keyField,
                        const std::function<void()>& preview) {
  const std::string savedFilter = table.Filter();
  const bool savedFiltered = table.Filtered();
  const std::string key = table.FieldByName(keyField)->AsString();
  table.SetFilter(keyField + " = " + QuotedFilterText(QString::fromStdString(key)).toStdString());
  table.SetFiltered(true);
  try {
    preview();
  } catch (...) {
    RestoreAndLocate(table, savedFilter, savedFiltered, keyField, key);
    throw;
  }
  RestoreAndLocate(table, savedFilter, savedFiltered, keyField, key);
}
