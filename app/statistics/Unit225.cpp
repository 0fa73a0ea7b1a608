/*
 * Configures date ranges over FIZHI in Vev_sz_k, with the result going to TForm226.
 */
#include "Unit225.h"

namespace {
// Select stops before FROM; Table is given separately.
constexpr TRangeInputSpec Form225Spec{
    .FormId = "TForm225",
    .Table = "Vev_sz_k",
    .Field = "FIZHI",
    .Variant = TRangeVariant::Date,
    .Select = "SELECT FIZHI, COUNT(FIZHI) as CFIZHI, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CFIZHI",
    .Sums = TwoSums,
    .ResultForm = "TForm226",
};
} // namespace

TForm225::TForm225() : TRangeStatisticsForm(Form225Spec) {}
