/*
 * Configures amount ranges over SUMAFA in Alv_telj, with TForm257 as the result window.
 */
#include "Unit256.h"

namespace {
// SUMAFA is both the range field and a summed field, so Select names it three times.
constexpr TRangeInputSpec Form256Spec{
    .FormId = "TForm256",
    .Table = "Alv_telj",
    .Field = "SUMAFA",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT SUMAFA, COUNT(SUMAFA) as CSAFA, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CSAFA",
    .Sums = TwoSums,
    .ResultForm = "TForm257",
};
} // namespace

TForm256::TForm256() : TRangeStatisticsForm(Form256Spec) {}
