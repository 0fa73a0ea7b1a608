// The settlement-item inputs every claim form with items shares: the mode (ComboBox2, an
// editable list of 20 characters), the date (MaskEdit5, "9999.99.99"), the amount
// (MaskEdit6, nine digit places) and the remark (Edit4, 35 characters), with their checks
// in order and the row they write. Amounts are whole forints; the form's settled sums are
// added up in 64 bits.
#pragma once

#include <QString>

#include <QtGlobal>

#include <array>

class QAction;
class QComboBox;
class QLineEdit;
class QWidget;
class TDataSource;
class TDBGrid;
class TMaskEdit;
class TQvlTable;

// A text of digits alone as a whole number; 0 for an empty text.
qint64 WholeNumber(const QString& text);
// Whether every character of text is a digit "0" to "9" (an empty text is).
bool DigitsOnly(const QString& text);
// Whether a date mask's ten characters hold digits and dots only (no calendar test).
bool DateTyped(const TMaskEdit& mask);
// The OSSZEG of table's current row as a whole number.
qint64 ItemAmount(const TQvlTable& table);

// The settlement grid of a claim form on source: its four columns, read-only.
void SetupSettlementGrid(TDBGrid& grid, TDataSource* source);
// The grid's hint and pop-up menu PopupMenu1 with "Törlés" (rls1), which it answers.
QAction* AddItemRemoval(QWidget& form, TDBGrid& grid);

class TClaimItemInputs {
public:
  // Finds the four inputs below form and sets their masks, list and lengths.
  explicit TClaimItemInputs(QWidget& form);

  // Shows the first failing check's message ("Figyelem:") and answers false; true when
  // every check passes.
  bool Check() const;
  // Writes FIZMOD, DAT, OSSZEG and MEGJ into table's pending row.
  void Write(TQvlTable& table) const;
  qint64 Amount() const;
  void Clear();
  std::array<QWidget*, 4> All() const;

  QComboBox* ComboBox2;
  TMaskEdit* MaskEdit5;
  TMaskEdit* MaskEdit6;
  QLineEdit* Edit4;
};
