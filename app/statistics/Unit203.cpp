/*
 * Sets up the distribution of Out_Szamla rows over the values of VEVO, adding the shared invoice
 * sums and the Invoice pie to the grouped query's spec.
 */
#include "Unit203.h"

namespace {
constexpr TDistributionSpec Form203Spec{
    .FormId = "TForm203",
    .Query = {.Table = "Out_Szamla", .Field = "VEVO"},
    .Sums = InvoiceDistributionSums,
    .Caption = "Kimenő számla adatok megoszlása /Vevő szerint/:",
    .Heading = "Számla adatokban tárolt vevők száma",
    .ColumnTitle = "Vevő",
    .Pie = TDistributionPie::Invoice,
    .KindCaption = "Vevő:",
    .SliceLabel = "Vevő",
    .TitleBase = "Vevő szerinti megoszlás",
};
} // namespace

TForm203::TForm203() : TValueDistributionForm(Form203Spec) {}
