/*
 * Configures the distribution of Termek records over their GYARTO values; apart from field and
 * wording it matches the spec of TForm297.
 */
#include "Unit299.h"

namespace {
constexpr TDistributionSpec Form299Spec{
    .FormId = "TForm299",
    .Query = {.Table = "Termek", .Field = "GYARTO"},
    .Caption = "Termék adatok megoszlása /Gyártó szerint/:",
    .Heading = "Termék adatokban tárolt gyártók száma",
    .ColumnTitle = "Gyártó",
    .Pie = TDistributionPie::Plain,
    .SliceLabel = "Gyártó",
    .TitleBase = "Gyártó az egészhez viszonyítva",
};
} // namespace

TForm299::TForm299() : TValueDistributionForm(Form299Spec) {}
