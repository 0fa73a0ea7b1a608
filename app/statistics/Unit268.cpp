/*
 * Configures a distribution of In_Szamla over the trader ids in KERESKAZ, using the sums and pie
 * kind common to the invoice windows.
 */
#include "Unit268.h"

namespace {
// HintWord and SliceLabel carry shorter wordings than ColumnTitle, so a change of term touches all
// three.
constexpr TDistributionSpec Form268Spec{
    .FormId = "TForm268",
    .Query = {.Table = "In_Szamla", .Field = "KERESKAZ"},
    .Sums = InvoiceDistributionSums,
    .Caption = " Számla adatok megoszlása /Kereskedő azonosító szerint/:",
    .Heading = "Számla adatokban tárolt kereskedő azonosítók száma",
    .ColumnTitle = "Kereskedő azonosító",
    .HintWord = "Kereskedő",
    .Pie = TDistributionPie::Invoice,
    .KindCaption = "Kereskedő azonosító:",
    .SliceLabel = "Keresk. az.",
    .TitleBase = "Kereskedő azonosító szerinti megoszlás",
};
} // namespace

TForm268::TForm268() : TValueDistributionForm(Form268Spec) {}
