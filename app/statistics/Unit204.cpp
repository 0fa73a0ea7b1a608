/*
 * Sets up the distribution of Out_Szamla rows over the values of FIZMOD; the sums and pie kind
 * match the other invoice distributions, so only field and texts differ.
 */
#include "Unit204.h"

namespace {
constexpr TDistributionSpec Form204Spec{
    .FormId = "TForm204",
    .Query = {.Table = "Out_Szamla", .Field = "FIZMOD"},
    .Sums = InvoiceDistributionSums,
    .Caption = "Kimenő számla adatok megoszlása /Fizetés módja szerint/:",
    .Heading = "Számla adatokban tárolt fizetési módok száma",
    .ColumnTitle = "Fizetési mód",
    .Pie = TDistributionPie::Invoice,
    .KindCaption = "Fizetési mód:",
    .SliceLabel = "Fizetési mód",
    .TitleBase = "Fizetési mód szerinti megoszlás",
};
} // namespace

TForm204::TForm204() : TValueDistributionForm(Form204Spec) {}
