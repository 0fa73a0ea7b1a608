#include "Unit316.h"

namespace {
constexpr TRangeInputSpec Member{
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

TForm316::TForm316() : TRangeStatisticsForm(Member) {}
