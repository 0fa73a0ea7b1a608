/*
 * Configures amount ranges over ERTEK in Egy_kov_kot, with TForm286 as the result window.
 */
#include "Unit285.h"

namespace {
// ERTEK is ranged, counted as CERTEK and summed as SERTEK.
constexpr TRangeInputSpec Form285Spec{
    .FormId = "TForm285",
    .Table = "Egy_kov_kot",
    .Field = "ERTEK",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT ERTEK, COUNT(ERTEK) as CERTEK, SUM(ERTEK) as SERTEK",
    .CountColumn = "CERTEK",
    .Sums = {{{"SERTEK", "ERT"}}},
    .ResultForm = "TForm286",
};
} // namespace

TForm285::TForm285() : TRangeStatisticsForm(Form285Spec) {}
