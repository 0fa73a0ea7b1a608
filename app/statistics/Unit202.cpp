/*
 * Sets up the distribution of Partner rows over the values of TELEP; as with the other Partner
 * distributions, the spec selects the Partner pie and gives no sums.
 */
#include "Unit202.h"

namespace {
constexpr TDistributionSpec Form202Spec{
    .FormId = "TForm202",
    .Query = {.Table = "Partner", .Field = "TELEP"},
    .Caption = "Partner adatok megoszlása /Település szerint/:",
    .Heading = "Partner adatokban tárolt települések száma",
    .ColumnTitle = "Település",
    .Pie = TDistributionPie::Partner,
    .KindCaption = "Település:",
    .SliceLabel = "Település",
    .TitleBase = "Település szerinti megoszlás",
    .TotalCaption = "Összes település (egész):",
};
} // namespace

TForm202::TForm202() : TValueDistributionForm(Form202Spec) {}
