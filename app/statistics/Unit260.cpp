/*
 * Configures amount ranges over MEGFIZ in Alv_telj, with TForm261 as the result window.
 */
#include "Unit260.h"

namespace {
// MEGFIZ is counted but not summed; the totals are those of SUMAFA and SUMBR.
constexpr TRangeInputSpec Form260Spec{
    .FormId = "TForm260",
    .Table = "Alv_telj",
    .Field = "MEGFIZ",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT MEGFIZ, COUNT(MEGFIZ) as CMEGFIZ, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CMEGFIZ",
    .Sums = TwoSums,
    .ResultForm = "TForm261",
};
} // namespace

TForm260::TForm260() : TRangeStatisticsForm(Form260Spec) {}
