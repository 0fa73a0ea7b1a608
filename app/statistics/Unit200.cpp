/*
 * Sets up the distribution of Partner rows over the values of ORSZ; the base form does the work
 * from this spec, which names no sums, only a total caption.
 */
#include "Unit200.h"

namespace {
constexpr TDistributionSpec Form200Spec{
    .FormId = "TForm200",
    .Query = {.Table = "Partner", .Field = "ORSZ"},
    .Caption = "Partner adatok megoszlása /Ország szerint/:",
    .Heading = "Partner adatokban tárolt országok száma",
    .ColumnTitle = "Ország",
    .Pie = TDistributionPie::Partner,
    .KindCaption = "Ország:",
    .SliceLabel = "Ország",
    .TitleBase = "Ország szerinti megoszlás",
    .TotalCaption = "Összes ország (egész):",
};
} // namespace

TForm200::TForm200() : TValueDistributionForm(Form200Spec) {}
