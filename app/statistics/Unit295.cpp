/*
 * Configures the stock movement chart that takes receipts and issues together.
 */
#include "Unit295.h"

namespace {
// The parentheses matter: "and" binds tighter than "or", so without them any row with KIVET > 0
// would pass whatever conditions come before.
constexpr TStockMovementChartSpec Form295Spec{
    .FormId = "TForm295",
    .Caption = "Raktári be és kivételezési grafikon:",
    .ChartTitle = "Be és kivételezési Grafikon",
    .Points = TStockPoints::Both,
    .SpacedFilter = false,
    .QuantityCondition = " and (BEVET > 0 or KIVET > 0)",
    .NoMovementMessage = "Nem találhatók be / kivételezési mozgásai a terméknek !!!",
    .Columns = {{{"KIVET", "Kivét"},
                 {"BEVET", "Bevét"},
                 {"KESZLE", "Készl. m. előtt"},
                 {"KESZL", "Készl. m. után"}}},
    .ProductLabel = "Termek"};
} // namespace

TForm295::TForm295() : TStockMovementChartForm(Form295Spec) {}
