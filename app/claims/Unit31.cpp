#include "Unit31.h"

namespace {
using K = TClaimEditForm::TCheckKind;
}

TForm31::TForm31()
    : TClaimEditForm(
          QStringLiteral("Alvállalkozói teljesítmények módosítása:"), FormId,
          {TClaimKind::Subcontract,
           {
               {K::Blank, "DBEdit1", "Nincs megadva a számla száma !"},
               {K::Blank, "DBEdit2", "Nincs megadva a számla kelte !"},
               {K::Blank, "DBEdit5", "Nincs megadva a bruttó végösszeg !"},
               {K::Blank, "DBEdit6", "Nincs megadva az ÁFA végösszeg !"},
               {K::Blank, "DBLookupComboBox1", "Nincs megadva a partner !"},
               {K::Length, "DBEdit2", "Hibás a számla kelte !"},
               {K::DateChars, "DBEdit2", "Hibás a számla kelte !"},
               {K::Digits, "DBEdit5", "Hibás a bruttó végösszeg !!!"},
               {K::Digits, "DBEdit6", "Hibás az ÁFA végösszeg !!!"},
           },
           {"DBEdit1", "DBEdit2", "DBEdit5", "DBEdit6", "DBLookupComboBox1"},
           QStringLiteral("Megváltozott a számlaszám !  Biztosan tároljuk a módosításokat ?"),
           QStringLiteral("Megváltozott a számla szám (másik felhasználó módosította vagy törölte "
                          "a rekordot) !!!")}) {}
