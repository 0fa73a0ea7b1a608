/*
 * Configures the distribution of registry records over their MIDO values, which act as categories
 * to be counted here and not as amounts to add.
 */
#include "Unit313.h"

namespace {
constexpr TDistributionSpec Form313Spec{
    .FormId = "TForm313",
    .Query = {.Table = "Iktatas", .Field = "MIDO"},
    .Caption = "Iktatás adatok megoszlása /Megőrzési idő szerint/:",
    .Heading = "Iktatás adatokban tárolt megőrzési idők száma",
    .ColumnTitle = "Megőrzési idő",
    .Pie = TDistributionPie::Plain,
    .SliceLabel = "Megőrzési idő",
    .TitleBase = "Megőrzési idő az egészhez viszonyítva",
};
} // namespace

TForm313::TForm313() : TValueDistributionForm(Form313Spec) {}
