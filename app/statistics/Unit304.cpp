/*
 * Configures range statistics over KERT, counting records without summing an amount, and names
 * TForm305 as the result window.
 */
#include "Unit304.h"

namespace {
constexpr TRangeInputSpec Form304Spec{
    .FormId = "TForm304",
    .Table = "Termek",
    .Field = "KERT",
    .Variant = TRangeVariant::StockValue,
    .Select = "SELECT KERT, COUNT(KERT) as CKERT",
    .CountColumn = "CKERT",
    .Sums = {{}},
    .ResultForm = "TForm305",
};
} // namespace

TForm304::TForm304() : TRangeStatisticsForm(Form304Spec) {}
