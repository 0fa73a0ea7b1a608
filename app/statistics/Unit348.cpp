/*
 * Sets up a date range query that counts and sums BESZERT per BESZKELT, with the outcome shown by
 * TForm349.
 */
#include "Unit348.h"

namespace {
constexpr TRangeInputSpec Form348Spec{
    .FormId = "TForm348",
    .Table = "TE_kisert",
    .Field = "BESZKELT",
    .Variant = TRangeVariant::Date,
    .Select = "SELECT BESZKELT, COUNT(BESZKELT) as CBESZKELT, SUM(BESZERT) as SBESZERT",
    .CountColumn = "CBESZKELT",
    .Sums = {{{"SBESZERT", "ERT"}}},
    .ResultForm = "TForm349",
};
} // namespace

TForm348::TForm348() : TRangeStatisticsForm(Form348Spec) {}
