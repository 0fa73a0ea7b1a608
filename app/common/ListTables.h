// The small value lists that feed the combo boxes of the entry forms (types, makers,
// places of use): filling a combo from a list table and appending a typed value the list
// does not hold yet.
#pragma once

#include <QString>

#include <string>

class QComboBox;
class TQvlTable;

// When table's view holds a record: combo's items := field of every record from the first
// to the last, in the table's current order. An empty table leaves the items as they were.
void FillComboFromTable(QComboBox& combo, TQvlTable& table, const std::string& field);

// Refreshes table and looks text up on index (GuardedFindKey: a database error shows
// "Hiba történt !!!" titled errorTitle and counts as missing); a missing text is appended
// as a new row whose field named like the index holds it. Answers whether it was appended.
bool AppendIfMissing(TQvlTable& table, const std::string& index, const QString& text,
                     const QString& errorTitle);
// The same with a looked-up text that differs from the one stored (the product lists look
// the trimmed text up and store it as typed).
bool AppendIfMissing(TQvlTable& table, const std::string& index, const QString& lookup,
                     const QString& stored, const QString& errorTitle);
