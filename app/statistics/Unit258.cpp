/*
 * Configures amount ranges over KIEGY in Alv_telj, with TForm259 as the result window.
 */
#include "Unit258.h"

namespace {
// KIEGY is only counted here; the sums come from SUMAFA and SUMBR.
constexpr TRangeInputSpec Form258Spec{
    .FormId = "TForm258",
    .Table = "Alv_telj",
    .Field = "KIEGY",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT KIEGY, COUNT(KIEGY) as CKIEGY, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CKIEGY",
    .Sums = TwoSums,
    .ResultForm = "TForm259",
};
} // namespace

TForm258::TForm258() : TRangeStatisticsForm(Form258Spec) {}
