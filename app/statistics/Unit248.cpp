/*
 * Configures amount ranges over MEGFIZ in Szall_sz_t, leading to TForm249.
 */
#include "Unit248.h"

namespace {
// A bare MEGFIZ beside aggregates calls for grouping by it.
constexpr TRangeInputSpec Form248Spec{
    .FormId = "TForm248",
    .Table = "Szall_sz_t",
    .Field = "MEGFIZ",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT MEGFIZ, COUNT(MEGFIZ) as CMEGFIZ, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CMEGFIZ",
    .Sums = TwoSums,
    .ResultForm = "TForm249",
};
} // namespace

TForm248::TForm248() : TRangeStatisticsForm(Form248Spec) {}
