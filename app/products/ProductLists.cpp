/*
 * Fills an editable combo box from one field of a table, and stores a newly typed value in both.
 */
#include "ProductLists.h"

#include "ListTables.h"
#include "QvlTable.h"
#include "TableLookups.h"

#include <QComboBox>

void FillProductList(QComboBox& combo, TQvlTable& table, const std::string& field) {
  if (!ViewIsEmpty(table)) {
    FillComboFromTable(combo, table, field);
    return;
  }
  const QString text = combo.currentText();
  combo.clear();
  combo.addItem(QString());
  combo.setCurrentIndex(-1);
  combo.setEditText(text);
}

void AppendToProductList(QComboBox& combo, TQvlTable& table, const std::string& field,
                         const QString& errorTitle) {
  const QString typed = combo.currentText();
  table.Refresh();
  // Read before the append, after which the table is no longer empty.
  const bool wasEmpty = ViewIsEmpty(table);
  if (!AppendIfMissing(table, field, typed.trimmed(), typed, errorTitle)) return;
  if (wasEmpty) combo.clear(); // the empty item of an empty list goes
  combo.addItem(typed);
  // Index -1 empties the edit, so the typed text is put back last.
  combo.setCurrentIndex(-1);
  combo.setEditText(typed);
}
