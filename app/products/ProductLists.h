// The type and maker lists of the product forms (Termek_tip, Termek_gyarto) in the entry
// form's combo boxes.
#pragma once

#include <QString>

#include <string>

class QComboBox;
class TQvlTable;

// combo's items := field of every row of table; an empty table leaves one empty item, which
// the first value appended replaces.
void FillProductList(QComboBox& combo, TQvlTable& table, const std::string& field);

// Looks combo's text up, trimmed, on the index named field of table (a database error shows
// "Hiba történt !!!" titled errorTitle and counts as missing); a missing text is stored as
// typed and added to combo's items. combo's text stays as typed.
void AppendToProductList(QComboBox& combo, TQvlTable& table, const std::string& field,
                         const QString& errorTitle);
