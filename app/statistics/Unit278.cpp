/*
 * Configures amount ranges over SUMAFA in In_Szamla, with TForm279 as the result window.
 */
#include "Unit278.h"

namespace {
// CSAFA is the count and SAFA the sum of the same field; CountColumn needs the former.
constexpr TRangeInputSpec Form278Spec{
    .FormId = "TForm278",
    .Table = "In_Szamla",
    .Field = "SUMAFA",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT SUMAFA, COUNT(SUMAFA) as CSAFA, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, "
              "SUM(SUMBR) as SBR",
    .CountColumn = "CSAFA",
    .Sums = InvoiceSums,
    .ResultForm = "TForm279",
};
} // namespace

TForm278::TForm278() : TRangeStatisticsForm(Form278Spec) {}
