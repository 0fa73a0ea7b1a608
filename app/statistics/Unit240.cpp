/*
 * Configures date ranges over FIZHI in Szall_sz_t, leading to TForm241.
 */
#include "Unit240.h"

namespace {
// CountColumn repeats the alias CFIZHI from Select.
constexpr TRangeInputSpec Form240Spec{
    .FormId = "TForm240",
    .Table = "Szall_sz_t",
    .Field = "FIZHI",
    .Variant = TRangeVariant::Date,
    .Select = "SELECT FIZHI, COUNT(FIZHI) as CFIZHI, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CFIZHI",
    .Sums = TwoSums,
    .ResultForm = "TForm241",
};
} // namespace

TForm240::TForm240() : TRangeStatisticsForm(Form240Spec) {}
