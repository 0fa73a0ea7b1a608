/*
 * Configures amount ranges over SUMBR in In_Szamla, with TForm281 as the result window.
 */
#include "Unit280.h"

namespace {
// Unlike TForm254, which ranges over the same field name in Alv_telj, this query also sums
// SUMNETT.
constexpr TRangeInputSpec Form280Spec{
    .FormId = "TForm280",
    .Table = "In_Szamla",
    .Field = "SUMBR",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT SUMBR, COUNT(SUMBR) as CSBR, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, "
              "SUM(SUMBR) as SBR",
    .CountColumn = "CSBR",
    .Sums = InvoiceSums,
    .ResultForm = "TForm281",
};
} // namespace

TForm280::TForm280() : TRangeStatisticsForm(Form280Spec) {}
