/*
 * Configures the shared claim edit form for receivables. The invoice checks come from the base
 * class with only the partner message supplied here; TForm18 does the same for payables.
 */
#include "Unit11.h"

TForm11::TForm11()
    : TClaimEditForm(
          QStringLiteral("Vevőkkel szembeni követelés módosítása:"), FormId,
          {TClaimKind::Receivable,
           TClaimEditForm::InvoiceChecks("Nincs megadva a vevő !"),
           {"DBEdit1", "DBEdit2", "DBEdit3", "DBEdit5", "DBEdit6", "DBLookupComboBox1"},
           QStringLiteral("Megváltozott a számlaszám !  Biztosan tároljuk a módosításokat ?"),
           QStringLiteral("Megváltozott a számla szám (másik felhasználó módosította vagy törölte "
                          "a rekordot) !!!")}) {}
