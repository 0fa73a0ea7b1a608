/*
 * Configures amount ranges over SUMBR in Alv_telj and names TForm255 as the window for the
 * outcome.
 */
#include "Unit254.h"

namespace {
// CountColumn has to repeat the alias CSBR from Select.
constexpr TRangeInputSpec Form254Spec{
    .FormId = "TForm254",
    .Table = "Alv_telj",
    .Field = "SUMBR",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT SUMBR, COUNT(SUMBR) as CSBR, SUM(SUMAFA) as SAFA, SUM(SUMBR) as SBR",
    .CountColumn = "CSBR",
    .Sums = TwoSums,
    .ResultForm = "TForm255",
};
} // namespace

TForm254::TForm254() : TRangeStatisticsForm(Form254Spec) {}
