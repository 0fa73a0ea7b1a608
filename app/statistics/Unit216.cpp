/*
 * Describes an amount range query over SUMBR; its count is read as CSBR, its sum as SBR, and
 * TForm217 is the result window.
 */
#include "Unit216.h"

namespace {
constexpr TRangeInputSpec Form216Spec{
    .FormId = "TForm216",
    .Table = "Out_Szamla",
    .Field = "SUMBR",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT SUMBR, COUNT(SUMBR) as CSBR, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, "
              "SUM(SUMBR) as SBR",
    .CountColumn = "CSBR",
    .Sums = InvoiceSums,
    .ResultForm = "TForm217",
};
} // namespace

TForm216::TForm216() : TRangeStatisticsForm(Form216Spec) {}
