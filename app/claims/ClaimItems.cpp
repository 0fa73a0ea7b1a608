/*
 * Turns the four settlement inputs of a claim form into one checked row and prepares the grid that
 * lists such rows. The constructor binds and limits the inputs; Check then has to pass before
 * Write, because Write and Amount convert whatever is typed without testing it again. The parsing
 * helpers are free functions, so they also work on text and tables outside this class.
 */
#include "ClaimItems.h"

#include "DbFields.h"
#include "DbGrid.h"
#include "MaskEdit.h"
#include "QvlTable.h"
#include "RegisterEntryForm.h"
#include "UiControls.h"
#include "UiDialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

#include <charconv>
#include <cmath>
#include <stdexcept>

// Parsing stops at the first character that is no digit, so "12a" gives 12. Text without a leading
// number, or one too large for 64 bits, leaves the initial 0.
qint64 WholeNumber(const QString& text) {
  const QByteArray digits = text.trimmed().toLatin1();
  qint64 value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

bool DigitsOnly(const QString& text) {
  for (QChar c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// The field is read as a floating-point number, so it is rounded to the nearest whole, halves away
// from zero: 2.5 gives 3.
qint64 ItemAmount(const TQvlTable& table) {
  return std::llround(table.FieldByName("OSSZEG")->AsFloat());
}

namespace {
// Throws when the form has no child of this name and type, so the input pointers are never null
// after construction.
template <typename T> T* Child(QWidget& form, const char* name) {
  auto* child = form.findChild<T*>(QString::fromLatin1(name));
  if (!child) throw std::logic_error(std::string("no settlement input ") + name);
  return child;
}
} // namespace

// An unfilled place stays a blank and fails: "2024.1 .05" is refused, while "2024.13.45" passes.
bool DateTyped(const TMaskEdit& mask) {
  const QString text = mask.Text();
  for (QChar c : text)
    if (c != u'.' && (c < u'0' || c > u'9')) return false;
  return text.size() == 10;
}

void SetupSettlementGrid(TDBGrid& grid, TDataSource* source) {
  grid.SetDataSource(source);
  grid.AddColumn({"FIZMOD", QStringLiteral("Kiegyenlítés módja"), 140});
  grid.AddColumn({"DAT", QStringLiteral("Dátum"), 80});
  grid.AddColumn({"OSSZEG", QStringLiteral("Összeg"), 90, Qt::AlignRight});
  grid.AddColumn({"MEGJ", QStringLiteral("Megjegyzés"), 250});
  grid.SetReadOnly(true);
}

QAction* AddItemRemoval(QWidget& form, TDBGrid& grid) {
  SetHint(&grid, QStringLiteral("Jobb klikk: Törlés|Törléshez használja a jobb egérgombot !"));
  auto* popup = new QMenu(&form);
  popup->setObjectName("PopupMenu1");
  QAction* remove = popup->addAction(QStringLiteral("Törlés"));
  remove->setObjectName("rls1");
  SetHint(remove, QStringLiteral("Kiegyenlítési tétel törlése !"));
  // Without this policy the grid would not emit the signal that opens the menu.
  grid.setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(&grid, &QWidget::customContextMenuRequested, popup,
                   [&grid, popup](const QPoint& at) { popup->popup(grid.mapToGlobal(at)); });
  return remove;
}

TClaimItemInputs::TClaimItemInputs(QWidget& form)
    : ComboBox2(Child<QComboBox>(form, "ComboBox2")),
      MaskEdit5(Child<TMaskEdit>(form, "MaskEdit5")),
      MaskEdit6(Child<TMaskEdit>(form, "MaskEdit6")), Edit4(Child<QLineEdit>(form, "Edit4")) {
  ComboBox2->addItems(
      {"Készpénz", "Bankkártya", "Átutalás", "Postai utánvétel", "Csekk", "Árucsere"});
  // Only a TComboBoxEx takes the length limit; a plain combo box keeps its own.
  if (auto* mode = qobject_cast<TComboBoxEx*>(ComboBox2)) mode->SetMaxLength(20);
  MaskEdit5->SetEditMask(QStringLiteral("9999.99.99;1; "));
  MaskEdit6->SetEditMask(QStringLiteral("999999999;1; "));
  Edit4->setMaxLength(35);
}

// Missing values are tested before malformed ones, since DigitsOnly accepts an empty amount. The
// first failing entry alone is shown.
bool TClaimItemInputs::Check() const {
  const std::pair<bool, const char*> checks[] = {
      {ComboBox2->currentText().trimmed().isEmpty(), "Nincs megadva a kiegyenlítés módja !"},
      {MaskIsEmpty(*MaskEdit5), "Nincs megadva a kiegyenlítés dátuma !"},
      {MaskTrim(*MaskEdit6).isEmpty(), "Nincs megadva a kiegyenlítés összege !"},
      {!DateTyped(*MaskEdit5), "Hibás a dátum adat !"},
      {!DigitsOnly(MaskTrim(*MaskEdit6)), "Hibás az összeg adat !!!"},
  };
  for (const auto& [fails, message] : checks)
    if (fails) {
      MessageDlg(QString::fromUtf8(message), QStringLiteral("Figyelem:"), mbOK);
      return false;
    }
  return true;
}

qint64 TClaimItemInputs::Amount() const {
  return WholeNumber(MaskTrim(*MaskEdit6));
}

// Only sets fields: the caller has to put the table into an edit or insert state first and post
// afterwards. Nine digits fit a double exactly.
void TClaimItemInputs::Write(TQvlTable& table) const {
  table.FieldByName("FIZMOD")->SetAsString(ComboBox2->currentText().toStdString());
  table.FieldByName("DAT")->SetAsString(MaskEdit5->Text().toStdString());
  table.FieldByName("OSSZEG")->SetAsFloat(double(Amount()));
  table.FieldByName("MEGJ")->SetAsString(Edit4->text().toStdString());
}

std::array<QWidget*, 4> TClaimItemInputs::All() const {
  return {ComboBox2, MaskEdit5, MaskEdit6, Edit4};
}

void TClaimItemInputs::Clear() {
  for (QWidget* input : All())
    TRegisterEntryForm::ClearInput(input);
}
