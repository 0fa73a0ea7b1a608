/*
 * Describes an amount range query over SUMAFA; its count (CSAFA) and its sum (SAFA) need distinct
 * aliases, and TForm215 is the result window.
 */
#include "Unit214.h"

namespace {
constexpr TRangeInputSpec Form214Spec{
    .FormId = "TForm214",
    .Table = "Out_Szamla",
    .Field = "SUMAFA",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT SUMAFA, COUNT(SUMAFA) as CSAFA, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, "
              "SUM(SUMBR) as SBR",
    .CountColumn = "CSAFA",
    .Sums = InvoiceSums,
    .ResultForm = "TForm215",
};
} // namespace

TForm214::TForm214() : TRangeStatisticsForm(Form214Spec) {}
