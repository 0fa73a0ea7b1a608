/*
 * Configures amount ranges over MEGFIZ in Vev_sz_k, leading to TForm234.
 */
#include "Unit233.h"

namespace {
// COUNT(MEGFIZ) skips NULL values; the SUMs ignore MEGFIZ.
constexpr TRangeInputSpec Form233Spec{
    .FormId = "TForm233",
    .Table = "Vev_sz_k",
    .Field = "MEGFIZ",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT MEGFIZ, COUNT(MEGFIZ) as CMEGFIZ, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CMEGFIZ",
    .Sums = TwoSums,
    .ResultForm = "TForm234",
};
} // namespace

TForm233::TForm233() : TRangeStatisticsForm(Form233Spec) {}
