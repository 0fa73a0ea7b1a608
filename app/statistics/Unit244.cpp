/*
 * Configures amount ranges over SUMAFA in Szall_sz_t, leading to TForm245.
 */
#include "Unit244.h"

namespace {
// SUMAFA is both range field and summed column.
constexpr TRangeInputSpec Form244Spec{
    .FormId = "TForm244",
    .Table = "Szall_sz_t",
    .Field = "SUMAFA",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT SUMAFA, COUNT(SUMAFA) as CSAFA, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CSAFA",
    .Sums = TwoSums,
    .ResultForm = "TForm245",
};
} // namespace

TForm244::TForm244() : TRangeStatisticsForm(Form244Spec) {}
