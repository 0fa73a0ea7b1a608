/*
 * Configures the distribution of registry records over their DOSSZ values, using the same plain
 * pie setup as the other registry distributions.
 */
#include "Unit315.h"

namespace {
constexpr TDistributionSpec Form315Spec{
    .FormId = "TForm315",
    .Query = {.Table = "Iktatas", .Field = "DOSSZ"},
    .Caption = "Iktatás adatok megoszlása /Dosszié szerint/:",
    .Heading = "Iktatás adatokban tárolt dossziék száma",
    .ColumnTitle = "Dosszié",
    .Pie = TDistributionPie::Plain,
    .SliceLabel = "Dosszié",
    .TitleBase = "Dosszié az egészhez viszonyítva",
};
} // namespace

TForm315::TForm315() : TValueDistributionForm(Form315Spec) {}
