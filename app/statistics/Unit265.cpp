/*
 * Configures a distribution of In_Szamla over the suppliers in SZALL, using the sums and pie kind
 * common to the invoice windows.
 */
#include "Unit265.h"

namespace {
// ValueTitle and ValueButton stay at their defaults; the single-sum windows set them.
constexpr TDistributionSpec Form265Spec{
    .FormId = "TForm265",
    .Query = {.Table = "In_Szamla", .Field = "SZALL"},
    .Sums = InvoiceDistributionSums,
    .Caption = "Bejövő számla adatok megoszlása /Szállító szerint/:",
    .Heading = "Számla adatokban tárolt szállítók száma",
    .ColumnTitle = "Szállító",
    .Pie = TDistributionPie::Invoice,
    .KindCaption = "Szállító:",
    .SliceLabel = "Szállító",
    .TitleBase = "Szállító szerinti megoszlás",
};
} // namespace

TForm265::TForm265() : TValueDistributionForm(Form265Spec) {}
