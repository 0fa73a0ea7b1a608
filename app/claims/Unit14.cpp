/*
 * Builds the entry form for payables from its own layout and the common invoice claim description,
 * with tbl_In_Szamla as the invoice table.
 */
#include "Unit14.h"

#include "ui_Unit14.h"

#include "DataModule2.h"

namespace {
QWidget* Form14Content() {
  auto* content = new QWidget;
  // The temporary Ui object may go; content owns the widgets.
  Ui::TForm14Ui().setupUi(content);
  return content;
}
} // namespace

TForm14::TForm14()
    : TClaimEntryForm(QStringLiteral("Szállítókkal szembeni tartozás felvétele:"), Form14Content(),
                      InvoiceClaim(TClaimKind::Payable, "Nincs megadva a szállító !",
                                   {"TForm15", "TForm25", "TForm27"},
                                   &TDataModule2::tbl_In_Szamla)) {
  setObjectName("Form14");
}
