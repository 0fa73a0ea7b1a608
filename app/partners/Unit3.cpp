/*
 * Turns the chosen partner type into a filter on the shared Partner table. Apply validates the
 * type, sets the filter expression and switches it by the radio button; ShowState then reads the
 * result back from the table. The form holds no filter state of its own.
 */
#include "Unit3.h"

#include "ui_Unit3.h"

#include "DataModule2.h"
#include "OsLocale.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "TableLookups.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

namespace {
constexpr uint32_t Hungarian = 0x040E;

TQvlTable& Partner() {
  return *DataModule2().tbl_Partner;
}
} // namespace

TForm3::TForm3()
    : TOrmForm(QStringLiteral("Partner adatok szűrése:")), FUi(std::make_unique<Ui::TForm3Ui>()) {
  setObjectName("Form3");
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());
  FUi->ComboBox1->addItems(
      {QStringLiteral("Vevő"), QStringLiteral("Szállító"), QStringLiteral("Alvállalkozó")});
  // "Száll" is refused, not completed to "Szállító".
  FUi->ComboBox1->SetAutoComplete(false);
  FUi->ComboBox1->setCurrentIndex(-1);
  FUi->ComboBox1->setEditText(QString());
  SetHint(FUi->BitBtn2, QStringLiteral("Szűrés be / kikapcsolása !"));
  SetHint(FUi->BitBtn1, QStringLiteral("Befejezés !"));
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { Apply(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

// Defined where TForm3Ui is complete, as its unique_ptr requires.
TForm3::~TForm3() = default;

void TForm3::ShowState() {
  FUi->Label2->setText(Partner().Filtered() ? QStringLiteral("Bekapcsolva")
                                            : QStringLiteral("Kikapcsolva"));
}

// Asks the table at each showing, since the filter belongs to it and outlives the closed form.
void TForm3::FormShow() {
  ShowState();
}

void TForm3::Apply() {
  const QString text = FUi->ComboBox1->Text();
  const bool switchOn = FUi->RadioButton1->isChecked();
  TQvlTable& partner = Partner();
  // Switching off needs no type, and this path leaves the old filter expression in place.
  if (text.trimmed().isEmpty() && !switchOn) {
    partner.SetFiltered(false);
    ShowState();
    return;
  }
  // Compares in upper case, so "vevő" is accepted like "Vevő"; the filter below still uses the
  // text as typed.
  const QString upper = QString::fromStdU16String(OsUpper(Hungarian, text.toStdU16String()));
  if (text.trimmed().isEmpty() ||
      (upper != QStringLiteral("VEVŐ") && upper != QStringLiteral("SZÁLLÍTÓ") &&
       upper != QStringLiteral("ALVÁLLALKOZÓ"))) {
    MessageDlg(QStringLiteral("Hibás vagy nincs megadva a partner típus !"),
               QStringLiteral("Figyelem:"), mbOK);
    return;
  }
  // With a valid type the expression is replaced even when the filter is being switched off.
  partner.SetFilter("TIP = " + QuotedFilterValue(text.trimmed()));
  partner.SetFiltered(switchOn);
  ShowState();
}
