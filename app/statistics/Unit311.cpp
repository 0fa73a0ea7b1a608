/*
 * Configures the distribution of registry records over their TARGY values, passing a constant spec
 * to the shared form, with a plain pie.
 */
#include "Unit311.h"

namespace {
constexpr TDistributionSpec Form311Spec{
    .FormId = "TForm311",
    .Query = {.Table = "Iktatas", .Field = "TARGY"},
    .Caption = "Iktatás adatok megoszlása /Tárgy szerint/:",
    .Heading = "Iktatás adatokban tárolt tárgyak száma",
    .ColumnTitle = "Tárgy",
    .Pie = TDistributionPie::Plain,
    .SliceLabel = "Tárgy",
    .TitleBase = "Tárgy az egészhez viszonyítva",
};
} // namespace

TForm311::TForm311() : TValueDistributionForm(Form311Spec) {}
