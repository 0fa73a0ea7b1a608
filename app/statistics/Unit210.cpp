/*
 * Describes a date range query over FIZHI; COUNT(FIZHI) leaves out rows where the date is null,
 * and TForm211 takes the results.
 */
#include "Unit210.h"

namespace {
constexpr TRangeInputSpec Form210Spec{
    .FormId = "TForm210",
    .Table = "Out_Szamla",
    .Field = "FIZHI",
    .Variant = TRangeVariant::Date,
    .Select = "SELECT FIZHI, COUNT(FIZHI) as CFIZHI, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, "
              "SUM(SUMBR) as SBR",
    .CountColumn = "CFIZHI",
    .Sums = InvoiceSums,
    .ResultForm = "TForm211",
};
} // namespace

TForm210::TForm210() : TRangeStatisticsForm(Form210Spec) {}
