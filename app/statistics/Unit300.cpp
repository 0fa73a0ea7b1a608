/*
 * Configures range statistics over AKTK; the SKERT sum goes to the ERT column that TForm301 shows,
 * so both names must agree.
 */
#include "Unit300.h"

namespace {
constexpr TRangeInputSpec Form300Spec{
    .FormId = "TForm300",
    .Table = "Termek",
    .Field = "AKTK",
    .Variant = TRangeVariant::Stock,
    .Select = "SELECT AKTK, COUNT(AKTK) as CAKTK, SUM(KERT) as SKERT",
    .CountColumn = "CAKTK",
    .Sums = {{{"SKERT", "ERT"}}},
    .ResultForm = "TForm301",
};
} // namespace

TForm300::TForm300() : TRangeStatisticsForm(Form300Spec) {}
