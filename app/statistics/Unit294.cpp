/*
 * Configures the stock movement chart for issues, the counterpart of TForm293 with KIVET in place
 * of BEVET as first column and in the condition.
 */
#include "Unit294.h"

namespace {
constexpr TStockMovementChartSpec Form294Spec{
    .FormId = "TForm294",
    .Caption = "Raktári kivételezési grafikon:",
    .ChartTitle = "Kivételezési Grafikon",
    .Points = TStockPoints::Issues,
    .SpacedFilter = true,
    .QuantityCondition = " and KIVET > 0",
    .NoMovementMessage = "Nem találhatók kivételezési mozgásai a terméknek !!!",
    .Columns = {{{"KIVET", "Kivételezett menny."},
                 {"KESZLE", "Készl. műv. előtt"},
                 {"KESZL", "Készl. műv. után"}}}};
} // namespace

TForm294::TForm294() : TStockMovementChartForm(Form294Spec) {}
