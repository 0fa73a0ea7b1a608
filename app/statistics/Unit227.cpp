/*
 * Configures amount ranges over SUMBR in Vev_sz_k, leading to TForm228.
 */
#include "Unit227.h"

namespace {
// SUMBR is both the range field and a summed column.
constexpr TRangeInputSpec Form227Spec{
    .FormId = "TForm227",
    .Table = "Vev_sz_k",
    .Field = "SUMBR",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT SUMBR, COUNT(SUMBR) as CSBR, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CSBR",
    .Sums = TwoSums,
    .ResultForm = "TForm228",
};
} // namespace

TForm227::TForm227() : TRangeStatisticsForm(Form227Spec) {}
