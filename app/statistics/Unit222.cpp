/*
 * Configures a date-range query on Vev_sz_k and names TForm223 for its result.
 */
#include "Unit222.h"

namespace {
// CountColumn must match the COUNT alias in Select.
constexpr TRangeInputSpec Form222Spec{
    .FormId = "TForm222",
    .Table = "Vev_sz_k",
    .Field = "SZLAKELET",
    .Variant = TRangeVariant::Date,
    .Select =
        "SELECT SZLAKELET, COUNT(SZLAKELET) as CSZLAKELET, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CSZLAKELET",
    .Sums = TwoSums,
    .ResultForm = "TForm223",
};
} // namespace

TForm222::TForm222() : TRangeStatisticsForm(Form222Spec) {}
