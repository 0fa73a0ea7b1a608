/*
 * Configures the shared claim edit form for subcontractor performances, with its checks written
 * out here instead of taken from InvoiceChecks.
 */
#include "Unit31.h"

namespace {
using EditCheck = TClaimEditForm::TCheckKind;
}

// Blank checks come first, then the format checks. DBEdit2 has two of these with one message,
// since a text of permitted date characters can still have the wrong length. The control list
// after the checks names the same five controls that the checks use, so a change to one list calls
// for a look at the other.
TForm31::TForm31()
    : TClaimEditForm(
          QStringLiteral("Alvállalkozói teljesítmények módosítása:"), FormId,
          {TClaimKind::Subcontract,
           {
               {EditCheck::Blank, "DBEdit1", "Nincs megadva a számla száma !"},
               {EditCheck::Blank, "DBEdit2", "Nincs megadva a számla kelte !"},
               {EditCheck::Blank, "DBEdit5", "Nincs megadva a bruttó végösszeg !"},
               {EditCheck::Blank, "DBEdit6", "Nincs megadva az ÁFA végösszeg !"},
               {EditCheck::Blank, "DBLookupComboBox1", "Nincs megadva a partner !"},
               {EditCheck::Length, "DBEdit2", "Hibás a számla kelte !"},
               {EditCheck::DateChars, "DBEdit2", "Hibás a számla kelte !"},
               {EditCheck::Digits, "DBEdit5", "Hibás a bruttó végösszeg !!!"},
               {EditCheck::Digits, "DBEdit6", "Hibás az ÁFA végösszeg !!!"},
           },
           {"DBEdit1", "DBEdit2", "DBEdit5", "DBEdit6", "DBLookupComboBox1"},
           QStringLiteral("Megváltozott a számlaszám !  Biztosan tároljuk a módosításokat ?"),
           QStringLiteral("Megváltozott a számla szám (másik felhasználó módosította vagy törölte "
                          "a rekordot) !!!")}) {}
