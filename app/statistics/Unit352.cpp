/*
 * Sets up a date range query that counts and sums BESZERT per KIVEZDAT, with the outcome shown by
 * TForm353.
 */
#include "Unit352.h"

namespace {
constexpr TRangeInputSpec Form352Spec{
    .FormId = "TForm352",
    .Table = "TE_kisert",
    .Field = "KIVEZDAT",
    .Variant = TRangeVariant::Date,
    .Select = "SELECT KIVEZDAT, COUNT(KIVEZDAT) as CKIVEZDAT, SUM(BESZERT) as SBESZERT",
    .CountColumn = "CKIVEZDAT",
    .Sums = {{{"SBESZERT", "ERT"}}},
    .ResultForm = "TForm353",
};
} // namespace

TForm352::TForm352() : TRangeStatisticsForm(Form352Spec) {}
