/*
 * Sends the row a table stands on to a modal report preview. PrintCurrentRecord changes the
 * table's filter around the preview and goes through RestoreAndLocate on both the normal and the
 * throwing path. PrintInvoiceRecord only reads fields and sets label captions by name.
 */
#include "PrintRecord.h"

#include "DbFields.h"
#include "FilterText.h"
#include "QuickRep.h"
#include "QvlTable.h"
#include "SysExceptions.h"
#include "TableActions.h"
#include "Variants.h"

#include <utility>

namespace {
// The saved filter back with the flag off first, then the printed record current again
// (a key another user deleted meanwhile finds nothing, and the table stays where it is).
void RestoreAndLocate(TQvlTable& table, const std::string& filter, bool filtered,
                      const std::string& keyField, const std::string& key) {
  RestoreFilter(table, filter, filtered);
  table.Locate(keyField, Variant(key), 0);
}

void SetLabel(TQuickReport& report, const std::string& name, const QString& caption) {
  TQRItem* item = report.FindItem(name);
  if (!item) throw Exception(report.Name() + " has no label " + name);
  item->Caption = caption;
}
} // namespace

void PrintCurrentRecord(TQvlTable& table, const std::string& keyField, TQuickReport& report,
                        const std::function<void(TQuickReport& report)>& fillLabels) {
  const std::string savedFilter = table.Filter();
  const bool savedFiltered = table.Filtered();
  // Read before the filter changes: the key both builds the filter text and finds the record again
  // afterwards.
  const std::string key = table.FieldByName(keyField)->AsString();
  // With keyField SZLASZ and the key A'1 the filter reads SZLASZ = 'A''1'.
  table.SetFilter(keyField + " = " + QuotedFilterText(QString::fromStdString(key)).toStdString());
  table.SetFiltered(true);
  try {
    // Filling runs inside the try, so a label or field that raises also gets the table's filter
    // put back.
    if (fillLabels) fillLabels(report);
    report.PreviewModal();
  } catch (...) {
    RestoreAndLocate(table, savedFilter, savedFiltered, keyField, key);
    throw;
  }
  RestoreAndLocate(table, savedFilter, savedFiltered, keyField, key);
}

void PrintInvoiceRecord(TQvlTable& head, const std::string& partnerField, TQuickReport& report) {
  auto text = [&head](const char* field) {
    return QString::fromStdString(head.FieldByName(field)->AsString());
  };
  const QString address =
      text("IRSZ") + " " + text("TELEP") + " " + text("UTCA") + " " + text("HAZSZ");
  SetLabel(report, "QRLabel3", text(partnerField.c_str()));
  SetLabel(report, "QRLabel9", address);
  // A label missing from the report raises in SetLabel before the preview opens, so a partly
  // filled invoice is not shown.
  const std::pair<const char*, const char*> labels[] = {
      {"QRLabel7", "ADOSZ"},      {"QRLabel8", "BANKSZLA"},  {"QRLabel15", "SZLASZ"},
      {"QRLabel16", "SZLAKELET"}, {"QRLabel17", "TKELET"},   {"QRLabel18", "FIZHI"},
      {"QRLabel23", "FIZMOD"},    {"QRLabel24", "RENDSZAM"}, {"QRLabel25", "SZLEVSZ"},
      {"QRLabel26", "KERESKAZ"},  {"QRLabel45", "SUMNETT"},  {"QRLabel47", "SUMAFA"},
      {"QRLabel49", "SUMBR"}};
  for (const auto& [label, field] : labels)
    SetLabel(report, label, text(field));
  report.PreviewModal();
}
