/*
 * Configures amount ranges over KIEGY in Szall_sz_t, leading to TForm247.
 */
#include "Unit246.h"

namespace {
// The sums cover SUMAFA and SUMBR, not KIEGY.
constexpr TRangeInputSpec Form246Spec{
    .FormId = "TForm246",
    .Table = "Szall_sz_t",
    .Field = "KIEGY",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT KIEGY, COUNT(KIEGY) as CKIEGY, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CKIEGY",
    .Sums = TwoSums,
    .ResultForm = "TForm247",
};
} // namespace

TForm246::TForm246() : TRangeStatisticsForm(Form246Spec) {}
