/*
 * Configures date ranges over TKELET in In_Szamla, with TForm273 as the result window.
 */
#include "Unit272.h"

namespace {
// COUNT skips rows where TKELET is null, so CTKELET counts filled dates only.
constexpr TRangeInputSpec Form272Spec{
    .FormId = "TForm272",
    .Table = "In_Szamla",
    .Field = "TKELET",
    .Variant = TRangeVariant::Date,
    .Select = "SELECT TKELET, COUNT(TKELET) as CTKELET, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as "
              "SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CTKELET",
    .Sums = InvoiceSums,
    .ResultForm = "TForm273",
};
} // namespace

TForm272::TForm272() : TRangeStatisticsForm(Form272Spec) {}
