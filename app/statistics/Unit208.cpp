/*
 * Describes a date range query over TKELET; CTKELET must be spelled alike in Select and
 * CountColumn, and results go to TForm209.
 */
#include "Unit208.h"

namespace {
constexpr TRangeInputSpec Form208Spec{
    .FormId = "TForm208",
    .Table = "Out_Szamla",
    .Field = "TKELET",
    .Variant = TRangeVariant::Date,
    .Select = "SELECT TKELET, COUNT(TKELET) as CTKELET, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as "
              "SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CTKELET",
    .Sums = InvoiceSums,
    .ResultForm = "TForm209",
};
} // namespace

TForm208::TForm208() : TRangeStatisticsForm(Form208Spec) {}
