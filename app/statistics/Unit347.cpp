/*
 * Describes one value distribution window as data and passes it to the shared form, which runs the
 * query and handles the clicks.
 */
#include "Unit347.h"

namespace {
// The base form keeps a reference to this spec, so it needs static storage.
constexpr TDistributionSpec Form347Spec{
    .FormId = "TForm347",
    .Query = {.Table = "TE_kisert", .Field = "FELHH", .Filter = "CFELHH > 0"},
    .Sums = {{{{"BESZERT", "SBESZERT"}, "Beszerzési érték", smGross}}},
    .Caption = "Kisértékű tárgyi eszköz adatok megoszlása /Felhasználás helye szerint/:",
    .Heading = "Eszköz adatokban tárolt felhasználási helyek száma",
    .ColumnTitle = "Felhasználás helye",
    .Pie = TDistributionPie::SingleSum,
    .KindCaption = "Felh. helye:",
    .SliceLabel = "Felh. helye",
    .TitleBase = "Felhasználás helye szerinti megoszlás",
    .ValueTitle = "/Beszerzési érték/",
    .ValueButton = {"Besz.-i érték", "Diagram beszerzési érték szerint !"},
};
} // namespace

TForm347::TForm347() : TValueDistributionForm(Form347Spec) {}
