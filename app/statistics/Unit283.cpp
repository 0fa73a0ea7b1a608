/*
 * Configures date ranges over KELT in Egy_kov_kot, with TForm284 as the result window.
 */
#include "Unit283.h"

namespace {
// SERTEK is paired with ERT, a column key of TForm284.
constexpr TRangeInputSpec Form283Spec{
    .FormId = "TForm283",
    .Table = "Egy_kov_kot",
    .Field = "KELT",
    .Variant = TRangeVariant::Date,
    .Select = "SELECT KELT, COUNT(KELT) as CKELT, SUM(ERTEK) as SERTEK",
    .CountColumn = "CKELT",
    .Sums = {{{"SERTEK", "ERT"}}},
    .ResultForm = "TForm284",
};
} // namespace

TForm283::TForm283() : TRangeStatisticsForm(Form283Spec) {}
