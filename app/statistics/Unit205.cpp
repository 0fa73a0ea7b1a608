/*
 * Sets up the distribution of Out_Szamla rows over the values of KERESKAZ; the long column title
 * is paired with a separate hint word and a shortened slice label.
 */
#include "Unit205.h"

namespace {
constexpr TDistributionSpec Form205Spec{
    .FormId = "TForm205",
    .Query = {.Table = "Out_Szamla", .Field = "KERESKAZ"},
    .Sums = InvoiceDistributionSums,
    .Caption = "Kimenő számla adatok megoszlása /Kereskedő azonosító szerint/:",
    .Heading = "Számla adatokban tárolt kereskedő azonosítók száma",
    .ColumnTitle = "Kereskedő azonosító",
    .HintWord = "Kereskedő",
    .Pie = TDistributionPie::Invoice,
    .KindCaption = "Kereskedő azonosító:",
    .SliceLabel = "Keresk. az.",
    .TitleBase = "Kereskedő azonosító szerinti megoszlás",
};
} // namespace

TForm205::TForm205() : TValueDistributionForm(Form205Spec) {}
