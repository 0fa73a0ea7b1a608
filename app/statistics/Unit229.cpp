/*
 * Configures amount ranges over SUMAFA in Vev_sz_k, leading to TForm230.
 */
#include "Unit229.h"

namespace {
// CSAFA is the count, SAFA the VAT sum.
constexpr TRangeInputSpec Form229Spec{
    .FormId = "TForm229",
    .Table = "Vev_sz_k",
    .Field = "SUMAFA",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT SUMAFA, COUNT(SUMAFA) as CSAFA, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CSAFA",
    .Sums = TwoSums,
    .ResultForm = "TForm230",
};
} // namespace

TForm229::TForm229() : TRangeStatisticsForm(Form229Spec) {}
