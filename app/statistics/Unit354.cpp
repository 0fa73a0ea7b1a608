/*
 * Sets up an amount range query in which BESZERT is both the grouped field and the summed one;
 * TForm355 shows the outcome.
 */
#include "Unit354.h"

namespace {
constexpr TRangeInputSpec Form354Spec{
    .FormId = "TForm354",
    .Table = "TE_kisert",
    .Field = "BESZERT",
    .Variant = TRangeVariant::Amount,
    .Select = "SELECT BESZERT, COUNT(BESZERT) as CBESZERT, SUM(BESZERT) as SBESZERT",
    .CountColumn = "CBESZERT",
    .Sums = {{{"SBESZERT", "ERT"}}},
    .ResultForm = "TForm355",
};
} // namespace

TForm354::TForm354() : TRangeStatisticsForm(Form354Spec) {}
