/*
 * Configures date ranges over SZLAKELET in Alv_telj, leading to TForm253.
 */
#include "Unit252.h"

namespace {
// ResultForm has to match the opener ID "TForm253" in Form224Modes.
constexpr TRangeInputSpec Form252Spec{
    .FormId = "TForm252",
    .Table = "Alv_telj",
    .Field = "SZLAKELET",
    .Variant = TRangeVariant::Date,
    .Select =
        "SELECT SZLAKELET, COUNT(SZLAKELET) as CSZLAKELET, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CSZLAKELET",
    .Sums = TwoSums,
    .ResultForm = "TForm253",
};
} // namespace

TForm252::TForm252() : TRangeStatisticsForm(Form252Spec) {}
