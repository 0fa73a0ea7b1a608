/*
 * Moves values between list tables and combo boxes: one function reads a column into a combo, the
 * other adds a value that is not in the table yet.
 */
#include "ListTables.h"

#include "DbFields.h"
#include "QvlTable.h"
#include "TableLookups.h"

#include <QComboBox>

void FillComboFromTable(QComboBox& combo, TQvlTable& table, const std::string& field) {
  if (table.IsEmpty()) return;
  QStringList items;
  // The loop moves the table's own cursor and leaves it at the end, not on the row it had before.
  for (table.First(); !table.Eof(); table.Next())
    items.push_back(QString::fromStdString(table.FieldByName(field)->AsString()));
  // The text is saved because clearing and refilling the items would lose what the user typed.
  const QString text = combo.currentText();
  combo.clear();
  combo.addItems(items);
  combo.setCurrentIndex(-1);
  combo.setEditText(text);
}

bool AppendIfMissing(TQvlTable& table, const std::string& index, const QString& text,
                     const QString& errorTitle) {
  return AppendIfMissing(table, index, text, text, errorTitle);
}

bool AppendIfMissing(TQvlTable& table, const std::string& index, const QString& lookup,
                     const QString& stored, const QString& errorTitle) {
  table.Refresh();
  if (GuardedFindKey(table, index, lookup, errorTitle)) return false;
  table.Insert();
  PostRow(table, [&] { table.FieldByName(index)->SetAsString(stored.toStdString()); });
  return true;
}
