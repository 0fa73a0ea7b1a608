/*
 * Configures the distribution of registry records (Iktatas) over their PARTNER values, shown with
 * a plain pie and without summed amounts beside the counts.
 */
#include "Unit307.h"

namespace {
constexpr TDistributionSpec Form307Spec{
    .FormId = "TForm307",
    .Query = {.Table = "Iktatas", .Field = "PARTNER"},
    .Caption = "Iktatás adatok megoszlása /Partner szerint/:",
    .Heading = "Iktatás adatokban tárolt partnerek száma",
    .ColumnTitle = "Partner",
    .Pie = TDistributionPie::Plain,
    .SliceLabel = "Partner",
    .TitleBase = "Partner az egészhez viszonyítva",
};
} // namespace

TForm307::TForm307() : TValueDistributionForm(Form307Spec) {}
