/*
 * Configures range statistics over the ERKDAT dates, counting records without any sum, and hands
 * the result to TForm317.
 */
#include "Unit316.h"

namespace {
constexpr TRangeInputSpec Form316Spec{
    .FormId = "TForm316",
    .Table = "Iktatas",
    .Field = "ERKDAT",
    .Variant = TRangeVariant::Date,
    .Select = "SELECT ERKDAT, COUNT(ERKDAT) as CERKDAT",
    .CountColumn = "CERKDAT",
    .Sums = {{}},
    .ResultForm = "TForm317",
};
} // namespace

TForm316::TForm316() : TRangeStatisticsForm(Form316Spec) {}
