/*
 * Configures date ranges over SZLAKELET in Szall_sz_t, leading to TForm239.
 */
#include "Unit238.h"

namespace {
// Select is the same text as in Form222Spec; only Table differs.
constexpr TRangeInputSpec Form238Spec{
    .FormId = "TForm238",
    .Table = "Szall_sz_t",
    .Field = "SZLAKELET",
    .Variant = TRangeVariant::Date,
    .Select =
        "SELECT SZLAKELET, COUNT(SZLAKELET) as CSZLAKELET, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CSZLAKELET",
    .Sums = TwoSums,
    .ResultForm = "TForm239",
};
} // namespace

TForm238::TForm238() : TRangeStatisticsForm(Form238Spec) {}
