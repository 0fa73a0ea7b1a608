/*
 * Configures the stock movement chart for receipts: the spec picks the Receipts points and the
 * matching texts and columns.
 */
#include "Unit293.h"

namespace {
// QuantityCondition opens with "and", so it can only follow another condition.
constexpr TStockMovementChartSpec Form293Spec{
    .FormId = "TForm293",
    .Caption = "Raktári bevételezési grafikon:",
    .ChartTitle = "Bevételezési Grafikon",
    .Points = TStockPoints::Receipts,
    .SpacedFilter = true,
    .QuantityCondition = " and BEVET > 0",
    .NoMovementMessage = "Nem találhatók bevételezési mozgásai a terméknek !!!",
    .Columns = {{{"BEVET", "Bevételezett menny."},
                 {"KESZLE", "Készl. műv. előtt"},
                 {"KESZL", "Készl. műv. után"}}}};
} // namespace

TForm293::TForm293() : TStockMovementChartForm(Form293Spec) {}
