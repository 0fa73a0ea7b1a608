/*
 * Sets up the shared modification form for other claims: the caption, the head checks, the field
 * list and the two texts about a changed document number.
 */
#include "Unit35.h"

namespace {
using EditCheck = TClaimEditForm::TCheckKind;
}

// The checks run in list order, so blanks are reported before malformed values. "2015.01" stops at
// the length check of DBEdit2, and "2015/01/01" passes it and stops at the character check.
TForm35::TForm35()
    : TClaimEditForm(
          QStringLiteral("Egyéb követelés - kötelezettség adatok módosítása:"), FormId,
          {TClaimKind::Other,
           {
               {EditCheck::Blank, "DBEdit1", "Nincs megadva a bizonylat száma !",
                "Nincs megadva a bizonylat szám !"},
               {EditCheck::Blank, "DBEdit2", "Nincs megadva a bizonylat kelte !"},
               {EditCheck::Blank, "DBEdit5", "Nincs megadva az érték !"},
               {EditCheck::Blank, "DBLookupComboBox1",
                "Nincs megadva a címzett / kedvezményezett !"},
               {EditCheck::Length, "DBEdit2", "Hibás a bizonylat kelte !"},
               {EditCheck::DateChars, "DBEdit2", "Hibás a bizonylat kelte !"},
               {EditCheck::Digits, "DBEdit5", "Hibás az érték !!!"},
           },
           {"DBEdit1", "DBEdit2", "DBEdit3", "DBEdit5", "DBLookupComboBox1"},
           QStringLiteral("Megváltozott a bizonylat szám !  Biztosan tároljuk a módosításokat ?"),
           QStringLiteral("Megváltozott a bizonylat szám (másik felhasználó módosította vagy "
                          "törölte a rekordot) !!!")}) {}
