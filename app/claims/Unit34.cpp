/*
 * Describes the entry of other claims and obligations to the shared claim entry form: which inputs
 * are checked, and where each stored head field comes from. Unlike the subcontractor entry it has
 * no VAT sum, and it stores KOVKOT from a checked state.
 */
#include "Unit34.h"

#include "ui_Unit34.h"

namespace {
QWidget* Form34Content() {
  auto* content = new QWidget;
  Ui::TForm34Ui().setupUi(content);
  return content;
}

using K = TClaimEntryForm::TCheckKind;
using S = TClaimEntryForm::TSource;
} // namespace

// BIZONYLAT, CIMZ_KEDV_NEV and ERTEK are the key, partner and value fields of this register's
// descriptor, so a renamed field has to change in both places. Edit5 is required here, while Edit3
// and Edit6 are stored unchecked.
TForm34::TForm34()
    : TClaimEntryForm(
          QStringLiteral("Egyéb követelés - kötelezettség adatok felvétele:"), Form34Content(),
          {TClaimKind::Other,
           {
               {K::Blank, "Edit1", "Nincs megadva a bizonylat száma !"},
               {K::NoDate, "MaskEdit1", "Nincs megadva a bizonylat kelte !"},
               {K::NoAmount, "MaskEdit3", "Nincs megadva az érték !"},
               {K::Blank, "Edit5", "Nincs megadva a megnevezés !"},
               {K::Blank, "DBLookupComboBox1", "Nincs megadva a címzett / kedvezményezett !"},
               {K::BadDate, "MaskEdit1", "Hibás a bizonylat kelte adat !"},
               {K::BadAmount, "MaskEdit3", "Hibás az érték adat !!!"},
           },
           {
               {"BIZONYLAT", S::Text, "Edit1"},
               {"KELT", S::Text, "MaskEdit1"},
               {"MEGNEV", S::Text, "Edit5"},
               {"ERTEK", S::Amount, "MaskEdit3"},
               {"CIMZ_KEDV_NEV", S::Lookup},
               {"CIMZ_KEDV_CIM", S::Text, "Edit3"},
               {"CIMZ_KEDV_ADOSZ", S::Text, "Edit6"},
               {"KIEGY", S::Settled},
               {"MEGFIZ", S::Remains},
               {"SUMKIEGY", S::Finished},
               {"KOVKOT", S::Checked},
           },
           "MaskEdit3",
           {},
           nullptr}) {
  setObjectName("Form34");
}
