/*
 * Configures range statistics over the TOVDAT dates, the same setup as TForm316 with TForm319 as
 * its result window.
 */
#include "Unit318.h"

namespace {
constexpr TRangeInputSpec Form318Spec{
    .FormId = "TForm318",
    .Table = "Iktatas",
    .Field = "TOVDAT",
    .Variant = TRangeVariant::Date,
    .Select = "SELECT TOVDAT, COUNT(TOVDAT) as CTOVDAT",
    .CountColumn = "CTOVDAT",
    .Sums = {{}},
    .ResultForm = "TForm319",
};
} // namespace

TForm318::TForm318() : TRangeStatisticsForm(Form318Spec) {}
