#include "Unit35.h"

namespace {
using K = TClaimEditForm::TCheckKind;
}

TForm35::TForm35()
    : TClaimEditForm(
          QStringLiteral("Egyéb követelés - kötelezettség adatok módosítása:"), FormId,
          {TClaimKind::Other,
           {
               {K::Blank, "DBEdit1", "Nincs megadva a bizonylat száma !",
                "Nincs megadva a bizonylat szám !"},
               {K::Blank, "DBEdit2", "Nincs megadva a bizonylat kelte !"},
               {K::Blank, "DBEdit5", "Nincs megadva az érték !"},
               {K::Blank, "DBLookupComboBox1", "Nincs megadva a címzett / kedvezményezett !"},
               {K::Length, "DBEdit2", "Hibás a bizonylat kelte !"},
               {K::DateChars, "DBEdit2", "Hibás a bizonylat kelte !"},
               {K::Digits, "DBEdit5", "Hibás az érték !!!"},
           },
           {"DBEdit1", "DBEdit2", "DBEdit3", "DBEdit5", "DBLookupComboBox1"},
           QStringLiteral("Megváltozott a bizonylat szám !  Biztosan tároljuk a módosításokat ?"),
           QStringLiteral("Megváltozott a bizonylat szám (másik felhasználó módosította vagy "
                          "törölte a rekordot) !!!")}) {}
