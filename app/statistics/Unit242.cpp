/*
 * Configures amount ranges over SUMBR in Szall_sz_t, leading to TForm243.
 */
#include "Unit242.h"

namespace {
// CSBR counts the rows, SBR sums them.
constexpr TRangeInputSpec Form242Spec{
    .FormId = "TForm242",
    .Table = "Szall_sz_t",
    .Field = "SUMBR",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT SUMBR, COUNT(SUMBR) as CSBR, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CSBR",
    .Sums = TwoSums,
    .ResultForm = "TForm243",
};
} // namespace

TForm242::TForm242() : TRangeStatisticsForm(Form242Spec) {}
