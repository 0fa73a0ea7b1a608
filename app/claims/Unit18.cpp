/*
 * Configures the shared claim edit form for payables. The invoice checks come from the base class
 * with only the partner message supplied here; TForm11 does the same for receivables.
 */
#include "Unit18.h"

TForm18::TForm18()
    : TClaimEditForm(
          QStringLiteral("Szállítókkal szembeni tartozás módosítása:"), FormId,
          {TClaimKind::Payable,
           TClaimEditForm::InvoiceChecks("Nincs megadva a szállító !"),
           {"DBEdit1", "DBEdit2", "DBEdit3", "DBEdit5", "DBEdit6", "DBLookupComboBox1"},
           QStringLiteral("Megváltozott a számlaszám !  Biztosan tároljuk a módosításokat ?"),
           QStringLiteral("Megváltozott a számla szám (másik felhasználó módosította vagy törölte "
                          "a rekordot) !!!")}) {}
