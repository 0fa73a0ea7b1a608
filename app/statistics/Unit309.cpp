/*
 * Configures the distribution of registry records over their IRANY values, with one word, "Irány",
 * serving as column title and slice label.
 */
#include "Unit309.h"

namespace {
constexpr TDistributionSpec Form309Spec{
    .FormId = "TForm309",
    .Query = {.Table = "Iktatas", .Field = "IRANY"},
    .Caption = "Iktatás adatok megoszlása /Irány szerint/:",
    .Heading = "Iktatás adatokban tárolt irányok száma",
    .ColumnTitle = "Irány",
    .Pie = TDistributionPie::Plain,
    .SliceLabel = "Irány",
    .TitleBase = "Irány az egészhez viszonyítva",
};
} // namespace

TForm309::TForm309() : TValueDistributionForm(Form309Spec) {}
