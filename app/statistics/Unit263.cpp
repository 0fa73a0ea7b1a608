/*
 * Configures a distribution of Egy_kov_kot over the values of KOVKOT, with ERTEK as the one summed
 * field and a pie for that single sum.
 */
#include "Unit263.h"

namespace {
// The filter names CKOVKOT, so it has to change along with that name in the finished query.
constexpr TDistributionSpec Form263Spec{
    .FormId = "TForm263",
    .Query = {.Table = "Egy_kov_kot", .Field = "KOVKOT", .Filter = "CKOVKOT > 0"},
    .Sums = {{{{"ERTEK", "SERTEK"}, "Érték", smGross}}},
    .Caption = "Követelés - kötelezettség adatok megoszlása /Jelleg szerint/:",
    .Heading = "Követelés - kötelezettség adatokban tárolt jellegek száma",
    .ColumnTitle = "Jelleg",
    .Pie = TDistributionPie::SingleSum,
    .KindCaption = "Jelleg:",
    .SliceLabel = "Jelleg",
    .TitleBase = "Jelleg szerinti megoszlás",
    .ValueTitle = "/Érték/",
    .ValueButton = {"Érték", "Diagram érték szerint !"},
};
} // namespace

TForm263::TForm263() : TValueDistributionForm(Form263Spec) {}
