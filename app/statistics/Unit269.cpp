/*
 * Configures date ranges over SZLAKELET in In_Szamla, with TForm270 as the result window.
 */
#include "Unit269.h"

namespace {
// CountColumn repeats the alias CSZLAKELET; SNETT, SAFA and SBR are the aliases of the three sums.
constexpr TRangeInputSpec Form269Spec{
    .FormId = "TForm269",
    .Table = "In_Szamla",
    .Field = "SZLAKELET",
    .Variant = TRangeVariant::Date,
    .Select = "SELECT SZLAKELET, COUNT(SZLAKELET) as CSZLAKELET, SUM(SUMNETT) as SNETT, "
              "SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CSZLAKELET",
    .Sums = InvoiceSums,
    .ResultForm = "TForm270",
};
} // namespace

TForm269::TForm269() : TRangeStatisticsForm(Form269Spec) {}
