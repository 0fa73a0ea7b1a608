/*
 * Describes a date range query over SZLAKELET; the count alias in Select must equal CountColumn,
 * and TForm207 is named as the result window.
 */
#include "Unit206.h"

namespace {
constexpr TRangeInputSpec Form206Spec{
    .FormId = "TForm206",
    .Table = "Out_Szamla",
    .Field = "SZLAKELET",
    .Variant = TRangeVariant::Date,
    .Select = "SELECT SZLAKELET, COUNT(SZLAKELET) as CSZLAKELET, SUM(SUMNETT) as SNETT, "
              "SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CSZLAKELET",
    .Sums = InvoiceSums,
    .ResultForm = "TForm207",
};
} // namespace

TForm206::TForm206() : TRangeStatisticsForm(Form206Spec) {}
