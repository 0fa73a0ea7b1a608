/*
 * Sets up a date range query that counts and sums BESZERT per HVETKELT, with the outcome shown by
 * TForm351.
 */
#include "Unit350.h"

namespace {
constexpr TRangeInputSpec Form350Spec{
    .FormId = "TForm350",
    .Table = "TE_kisert",
    .Field = "HVETKELT",
    .Variant = TRangeVariant::Date,
    .Select = "SELECT HVETKELT, COUNT(HVETKELT) as CHVETKELT, SUM(BESZERT) as SBESZERT",
    .CountColumn = "CHVETKELT",
    .Sums = {{{"SBESZERT", "ERT"}}},
    .ResultForm = "TForm351",
};
} // namespace

TForm350::TForm350() : TRangeStatisticsForm(Form350Spec) {}
