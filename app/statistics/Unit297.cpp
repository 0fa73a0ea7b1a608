/*
 * Configures the distribution of Termek records over their TIP values, with a plain pie and no
 * summed amounts beside the counts.
 */
#include "Unit297.h"

namespace {
constexpr TDistributionSpec Form297Spec{
    .FormId = "TForm297",
    .Query = {.Table = "Termek", .Field = "TIP"},
    .Caption = "Termék adatok megoszlása /Típus szerint/:",
    .Heading = "Termék adatokban tárolt típusok száma",
    .ColumnTitle = "Típus",
    .Pie = TDistributionPie::Plain,
    .SliceLabel = "Típus",
    .TitleBase = "Típus az egészhez viszonyítva",
};
} // namespace

TForm297::TForm297() : TValueDistributionForm(Form297Spec) {}
