/*
 * Configures the distribution of registry records over their TOVMOD values; column title and slice
 * label share one wording, so no HintWord is set as in TForm310.
 */
#include "Unit314.h"

namespace {
constexpr TDistributionSpec Form314Spec{
    .FormId = "TForm314",
    .Query = {.Table = "Iktatas", .Field = "TOVMOD"},
    .Caption = "Iktatás adatok megoszlása /Továbbítás módja szerint/:",
    .Heading = "Iktatás adatokban tárolt továbbítási módok száma",
    .ColumnTitle = "Továbbítás módja",
    .Pie = TDistributionPie::Plain,
    .SliceLabel = "Továbbítás módja",
    .TitleBase = "Továbbítás módja az egészhez viszonyítva",
};
} // namespace

TForm314::TForm314() : TValueDistributionForm(Form314Spec) {}
