/*
 * Configures amount ranges over SUMNETT in In_Szamla, with TForm277 as the result window.
 */
#include "Unit276.h"

namespace {
// CSNETT is the count and SNETT the sum of the same field; CountColumn needs the former.
constexpr TRangeInputSpec Form276Spec{
    .FormId = "TForm276",
    .Table = "In_Szamla",
    .Field = "SUMNETT",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT SUMNETT, COUNT(SUMNETT) as CSNETT, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as "
              "SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CSNETT",
    .Sums = InvoiceSums,
    .ResultForm = "TForm277",
};
} // namespace

TForm276::TForm276() : TRangeStatisticsForm(Form276Spec) {}
