/*
 * Configures date ranges over FIZHI in In_Szamla, with TForm275 as the result window.
 */
#include "Unit274.h"

namespace {
// The alias CFIZHI appears in Select and in CountColumn, and both must change together.
constexpr TRangeInputSpec Form274Spec{
    .FormId = "TForm274",
    .Table = "In_Szamla",
    .Field = "FIZHI",
    .Variant = TRangeVariant::Date,
    .Select = "SELECT FIZHI, COUNT(FIZHI) as CFIZHI, SUM(SUMNETT) as SNETT, SUM(SUMAFA) as SAFA, "
              "SUM(SUMBR) as SBR",
    .CountColumn = "CFIZHI",
    .Sums = InvoiceSums,
    .ResultForm = "TForm275",
};
} // namespace

TForm274::TForm274() : TRangeStatisticsForm(Form274Spec) {}
