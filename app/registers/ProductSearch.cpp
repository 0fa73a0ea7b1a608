/*
 * Drives a product grid and its two search keys on controls that a form supplies, and carries one
 * product from search to choice. The constructor wires the controls, Reset starts a fresh search,
 * SearchBy switches between name and maker, and typing goes through Search to move the table.
 * Choose puts the current row into edit mode and copies its texts into the read-only edits;
 * Release ends that state. All of it works on the shared tbl_Termek, so its index and current row
 * change for other users of that table too.
 */
#include "ProductSearch.h"

#include "ClaimHandOver.h"
#include "DataModule2.h"
#include "DbControls.h"
#include "DbFields.h"
#include "DbGrid.h"
#include "EntryInputs.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "SearchForm.h"
#include "SysExceptions.h"
#include "TableLookups.h"
#include "UiControls.h"
#include "UiEvents.h"
#include "UiForms.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace {
// Positions in the order of the AddColumn calls below (MEGNEV first, GYARTO third); SearchBy tints
// these columns, so both places must change together.
enum { NameColumn = 0, MakerColumn = 2 };
} // namespace

TProductSearch::TProductSearch(const TControls& controls, const TOptions& options)
    : FC(controls), FOptions(options) {
  FC.Edit1->setMaxLength(30);
  FC.Edit2->setMaxLength(15);
  for (QLineEdit* shown : {FC.Edit6, FC.Edit9, FC.Edit7, FC.Edit12})
    shown->setReadOnly(true);
  TDBGrid& grid = *FC.DBGrid1;
  grid.SetReadOnly(true);
  grid.SetRowSelect(true);
  // The grid takes no keyboard focus, so typing stays in the key edit while the rows move.
  grid.setFocusPolicy(Qt::NoFocus);
  grid.AddColumn({"MEGNEV", QStringLiteral("Megnevezés"), 200});
  grid.AddColumn({"TIP", QStringLiteral("Típus"), 110});
  grid.AddColumn({"GYARTO", QStringLiteral("Gyártó"), options.MakerWidth});
  grid.AddColumn({"EGYEB", QStringLiteral("Egyéb"), options.OtherWidth});
  grid.AddColumn(
      {"AKTK", QStringLiteral("Aktuális készlet"), 100, Qt::AlignCenter, Qt::AlignCenter});
  grid.SetDataSource(DataModule2().dsr_Termek);
  SetHint(&grid, options.GridHint);
  SetHint(FC.SpeedButton1, QStringLiteral("Termék adatok szűrése|Termék adatok körének szűrése !"));
  SetHint(FC.BitBtn4, options.ChooseHint);

  On(FC.RadioButton1, &QRadioButton::clicked, [this] {
    if (FC.RadioButton1->isChecked()) SearchBy(true);
  });
  On(FC.RadioButton3, &QRadioButton::clicked, [this] {
    if (FC.RadioButton3->isChecked()) SearchBy(false);
  });
  On(FC.Edit1, &QLineEdit::textChanged, [this](const QString& text) { Search("MEGNEV", text); });
  On(FC.Edit2, &QLineEdit::textChanged, [this](const QString& text) { Search("GYARTO", text); });
  On(FC.SpeedButton1, &QToolButton::clicked, [] { Forms::ShowModal("TForm163"); });
  // The hint promises the product's details: the product overview on the current row.
  On(&grid, &TDBGrid::DblClick, [] { Forms::ShowModal("TForm129"); });
}

TQvlTable& TProductSearch::Product() {
  return *DataModule2().tbl_Termek;
}

void TProductSearch::ShowCount() {
  FC.Label2->setText(ViewCountText(Product()));
}

void TProductSearch::SearchBy(bool byName) {
  QLineEdit* active = byName ? FC.Edit1 : FC.Edit2;
  QLineEdit* other = byName ? FC.Edit2 : FC.Edit1;
  {
    // Emptying the edits would emit textChanged and start searches in the middle of the switch;
    // the blockers keep it silent.
    const QSignalBlocker quiet(FC.Edit1), quietToo(FC.Edit2);
    active->clear();
    other->clear();
  }
  active->setEnabled(true);
  ShadeInput(*active, Colors::InfoBk);
  other->setEnabled(false);
  other->setPalette(QPalette()); // the window colour again
  Product().SetIndexName(byName ? "MEGNEV" : "GYARTO");
  FC.DBGrid1->SetColumnColor(NameColumn, byName ? Colors::InfoBk : QColor());
  FC.DBGrid1->SetColumnColor(MakerColumn, byName ? QColor() : Colors::InfoBk);
}

void TProductSearch::Search(const char* index, const QString& text) {
  TQvlTable& product = Product();
  // With KeepIndex set, the order the table had before the search returns afterwards; otherwise
  // whatever index the search leaves stays in force.
  const std::string kept = product.IndexName();
  SearchNearest(product, index, text, FOptions.ErrorTitle);
  if (FOptions.KeepIndex) product.SetIndexName(kept);
}

// Switches both key edits together, whichever radio button is checked, so a caller that turns the
// search on sets Edit2 again afterwards, as Reset and Release do.
void TProductSearch::EnableSearch(bool enabled) {
  for (QWidget* control :
       {static_cast<QWidget*>(FC.RadioButton1), static_cast<QWidget*>(FC.RadioButton3),
        static_cast<QWidget*>(FC.Edit1), static_cast<QWidget*>(FC.Edit2),
        static_cast<QWidget*>(FC.DBGrid1), static_cast<QWidget*>(FC.SpeedButton1)})
    control->setEnabled(enabled);
  FC.DBGrid1->viewport()->update();
}

void TProductSearch::Reset() {
  {
    const QSignalBlocker quiet(FC.RadioButton1);
    FC.RadioButton1->setChecked(true);
  }
  SearchBy(true);
  for (QLineEdit* shown : {FC.Edit6, FC.Edit9, FC.Edit7, FC.Edit12})
    shown->clear();
  Product().First();
  EnableSearch(true);
  // The maker's key edit stays off until "Gyártó" is checked.
  FC.Edit2->setEnabled(false);
  // An empty view has no row that Choose could put into edit mode.
  FC.BitBtn4->setEnabled(!ViewIsEmpty(Product()));
  FChosen = false;
}

bool TProductSearch::Choose() {
  TQvlTable& product = Product();
  try {
    // Comes before any control is touched: after an abort the form still shows the search as it
    // was.
    product.Edit();
  } catch (const EAbort&) {
    return false; // the user gave the lock up at the retry question
  }
  auto text = [&product](const char* field) {
    return QString::fromStdString(product.FieldByName(field)->AsString());
  };
  FC.Edit6->setText(text("MEGNEV"));
  FC.Edit9->setText(text("TIP"));
  FC.Edit7->setText(text("GYARTO"));
  FC.Edit12->setText(AmountText(product.FieldByName("AKTK")->AsFloat()));
  EnableSearch(false);
  FC.BitBtn4->setEnabled(false);
  FChosen = true;
  return true;
}

void TProductSearch::Release() {
  TQvlTable& product = Product();
  // Outside edit and insert state there is nothing to cancel, so Release may be called with no
  // product chosen, as happens when a form simply closes.
  if (product.State() == dsEdit || product.State() == dsInsert) product.Cancel();
  EnableSearch(true);
  FC.Edit2->setEnabled(FC.RadioButton3->isChecked());
  FC.BitBtn4->setEnabled(!ViewIsEmpty(product));
  FChosen = false;
}
