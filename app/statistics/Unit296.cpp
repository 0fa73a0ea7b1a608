/*
 * Configures the stock movement chart that plots the stock itself rather than the quantities
 * moved. Unlike the receipt and issue charts, its spec puts no limit on BEVET or KIVET, and its
 * columns give both quantities with the stock after the movement, leaving out KESZLE.
 */
#include "Unit296.h"

namespace {
constexpr TStockMovementChartSpec Form296Spec{.FormId = "TForm296",
                                              .Caption = "Raktári készlet grafikon:",
                                              .ChartTitle = "Készlet Grafikon",
                                              .Points = TStockPoints::Stock,
                                              .SpacedFilter = true,
                                              .QuantityCondition = "",
                                              .NoMovementMessage =
                                                  "Nem találhatók raktári mozgásai a terméknek !!!",
                                              .Columns = {{{"KIVET", "Kivételezett menny."},
                                                           {"BEVET", "Bevételezett menny."},
                                                           {"KESZL", "Készl. műv. után"}}}};
} // namespace

TForm296::TForm296() : TStockMovementChartForm(Form296Spec) {}
