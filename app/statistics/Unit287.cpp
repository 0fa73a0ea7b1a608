/*
 * Configures amount ranges over KIEGY in Egy_kov_kot, with TForm288 as the result window.
 */
#include "Unit287.h"

namespace {
// The sum is that of KIEGY itself, yet it goes under the key ERT.
constexpr TRangeInputSpec Form287Spec{
    .FormId = "TForm287",
    .Table = "Egy_kov_kot",
    .Field = "KIEGY",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT KIEGY, COUNT(KIEGY) as CKIEGY, SUM(KIEGY) as SKIEGY",
    .CountColumn = "CKIEGY",
    .Sums = {{{"SKIEGY", "ERT"}}},
    .ResultForm = "TForm288",
};
} // namespace

TForm287::TForm287() : TRangeStatisticsForm(Form287Spec) {}
