/*
 * Configures amount ranges over MEGFIZ in Egy_kov_kot, with TForm290 as the result window.
 */
#include "Unit289.h"

namespace {
// SMEGFIZ, the sum of the range field, goes under the key ERT.
constexpr TRangeInputSpec Form289Spec{
    .FormId = "TForm289",
    .Table = "Egy_kov_kot",
    .Field = "MEGFIZ",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT MEGFIZ, COUNT(MEGFIZ) as CMEGFIZ, SUM(MEGFIZ) as SMEGFIZ",
    .CountColumn = "CMEGFIZ",
    .Sums = {{{"SMEGFIZ", "ERT"}}},
    .ResultForm = "TForm290",
};
} // namespace

TForm289::TForm289() : TRangeStatisticsForm(Form289Spec) {}
