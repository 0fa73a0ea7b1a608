/*
 * Describes the entry of subcontractor performances to the shared claim entry form as two tables:
 * the input checks with their messages, and the source of each stored head field. The layout is
 * built first and handed over with them.
 */
#include "Unit30.h"

#include "ui_Unit30.h"

namespace {
// The control names in the tables below must match object names in this layout.
QWidget* Form30Content() {
  auto* content = new QWidget;
  Ui::TForm30Ui().setupUi(content);
  return content;
}

using K = TClaimEntryForm::TCheckKind;
using S = TClaimEntryForm::TSource;
} // namespace

// The checks for missing values stand before those for malformed ones, so MaskEdit1 appears twice,
// first for an absent date and then for a wrong one. Edit5, Edit3 and Edit6 are stored without a
// check and may stay empty. SUMBR is also the register's value field, so the two names must stay
// in step.
TForm30::TForm30()
    : TClaimEntryForm(QStringLiteral("Alvállalkozói teljesítmények felvétele:"), Form30Content(),
                      {TClaimKind::Subcontract,
                       {
                           {K::Blank, "Edit1", "Nincs megadva a számla száma !"},
                           {K::NoDate, "MaskEdit1", "Nincs megadva a számla kelte !"},
                           {K::NoAmount, "MaskEdit3", "Nincs megadva a bruttó végösszeg !"},
                           {K::NoAmount, "MaskEdit4", "Nincs megadva az ÁFA végösszeg !"},
                           {K::Blank, "DBLookupComboBox1", "Nincs megadva a partner !"},
                           {K::BadDate, "MaskEdit1", "Hibás a számla kelte adat !"},
                           {K::BadAmount, "MaskEdit3", "Hibás a bruttó végösszeg adat !!!"},
                           {K::BadAmount, "MaskEdit4", "Hibás az ÁFA végösszeg adat !!!"},
                       },
                       {
                           {"SZLASZ", S::Text, "Edit1"},
                           {"SZERZSZAM", S::Text, "Edit5"},
                           {"PARTNER", S::Lookup},
                           {"PARTNER_CIM", S::Text, "Edit3"},
                           {"PARTNER_ADOSZ", S::Text, "Edit6"},
                           {"SZLAKELET", S::Text, "MaskEdit1"},
                           {"SUMBR", S::Amount, "MaskEdit3"},
                           {"SUMAFA", S::Amount, "MaskEdit4"},
                           {"KIEGY", S::Settled},
                           {"MEGFIZ", S::Remains},
                           {"SUMKIEGY", S::Finished},
                       },
                       "MaskEdit3",
                       {},
                       nullptr}) {
  setObjectName("Form30");
}
