/*
 * Configures amount ranges over KIEGY in Vev_sz_k, leading to TForm232.
 */
#include "Unit231.h"

namespace {
// KIEGY is counted but not summed.
constexpr TRangeInputSpec Form231Spec{
    .FormId = "TForm231",
    .Table = "Vev_sz_k",
    .Field = "KIEGY",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT KIEGY, COUNT(KIEGY) as CKIEGY, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CKIEGY",
    .Sums = TwoSums,
    .ResultForm = "TForm232",
};
} // namespace

TForm231::TForm231() : TRangeStatisticsForm(Form231Spec) {}
