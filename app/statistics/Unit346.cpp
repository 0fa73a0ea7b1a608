/*
 * Configures the distribution of TE_kisert records over TIP, with the BESZERT sum beside the
 * count.
 */
#include "Unit346.h"

namespace {
// COUNT skips nulls, so a group without a type has a count of 0 and "CTIP > 0" leaves it out.
constexpr TDistributionSpec Form346Spec{
    .FormId = "TForm346",
    .Query = {.Table = "TE_kisert", .Field = "TIP", .Filter = "CTIP > 0"},
    .Sums = {{{{"BESZERT", "SBESZERT"}, "Beszerzési érték", smGross}}},
    .Caption = "Kisértékű tárgyi eszköz adatok megoszlása /Típus szerint/:",
    .Heading = "Eszköz adatokban tárolt típusok száma",
    .ColumnTitle = "Típus",
    .Pie = TDistributionPie::SingleSum,
    .KindCaption = "Típus:",
    .SliceLabel = "Típus",
    .TitleBase = "Típus szerinti megoszlás",
    .ValueTitle = "/Beszerzési érték/",
    .ValueButton = {"Besz.-i érték", "Diagram beszerzési érték szerint !"},
};
} // namespace

TForm346::TForm346() : TValueDistributionForm(Form346Spec) {}
