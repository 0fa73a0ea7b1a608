/*
 * Builds the receivables entry form from its own generated layout and the shared invoice claim
 * settings.
 */
#include "Unit8.h"

#include "ui_Unit8.h"

#include "DataModule2.h"

namespace {
// A free function, because its result is an argument of the base constructor.
QWidget* Form8Content() {
  auto* content = new QWidget;
  Ui::TForm8Ui().setupUi(content);
  return content;
}
} // namespace

TForm8::TForm8()
    : TClaimEntryForm(QStringLiteral("Vevőkkel szembeni követelés felvétele:"), Form8Content(),
                      InvoiceClaim(TClaimKind::Receivable, "Nincs megadva a vevő !",
                                   {"TForm10", "TForm4", "TForm6"},
                                   &TDataModule2::tbl_Out_Szamla)) {
  setObjectName("Form8");
}
