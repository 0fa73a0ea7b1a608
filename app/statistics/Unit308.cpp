/*
 * Configures the distribution of registry records over TIP; the wording matches TForm297, but the
 * records come from Iktatas instead of Termek.
 */
#include "Unit308.h"

namespace {
constexpr TDistributionSpec Form308Spec{
    .FormId = "TForm308",
    .Query = {.Table = "Iktatas", .Field = "TIP"},
    .Caption = "Iktatás adatok megoszlása /Típus szerint/:",
    .Heading = "Iktatás adatokban tárolt típusok száma",
    .ColumnTitle = "Típus",
    .Pie = TDistributionPie::Plain,
    .SliceLabel = "Típus",
    .TitleBase = "Típus az egészhez viszonyítva",
};
} // namespace

TForm308::TForm308() : TValueDistributionForm(Form308Spec) {}
