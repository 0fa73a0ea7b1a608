/*
 * Configures the distribution of registry records over their ERKMOD values.
 */
#include "Unit310.h"

namespace {
// HintWord is given separately because the column title is worded differently from the slice
// label.
constexpr TDistributionSpec Form310Spec{
    .FormId = "TForm310",
    .Query = {.Table = "Iktatas", .Field = "ERKMOD"},
    .Caption = "Iktatás adatok megoszlása /Érkezési mód szerint/:",
    .Heading = "Iktatás adatokban tárolt érkezési módok száma",
    .ColumnTitle = "Érkezés módja",
    .HintWord = "Érkezési mód",
    .Pie = TDistributionPie::Plain,
    .SliceLabel = "Érkezési mód",
    .TitleBase = "Érkezési mód az egészhez viszonyítva",
};
} // namespace

TForm310::TForm310() : TValueDistributionForm(Form310Spec) {}
