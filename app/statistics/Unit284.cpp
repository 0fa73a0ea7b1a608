/*
 * Describes the result window for claims and obligations by date of origin, with one sum column
 * and the wording of its grid, pie and bar chart. The spec is written out field by field, as it
 * shows a single sum.
 */
#include "Unit284.h"

namespace {
// The key ERT has to match the one that TForm283 pairs with SERTEK.
const TRangeResultSpec Form284Spec{
    .FormId = "TForm284",
    .Variant = TResultVariant::SingleSum,
    .Caption =
        "Követelés - kötelezettség adatok megoszlása /Keletk. kelte dátumkategóriák szerint/:",
    .Heading = "Dátumkategóriák szerint tárolt köv. - köt. száma",
    .Columns = {{{"SZOV", "Dátumkategória", 247}, {"TAR", "Tárolva", 100}, {"ERT", "Érték", 130}}},
    .GridHint = "Dupla click: Dátumkategória az egészhez viszonyítva|Dupla click: Dátumkategória "
                "az egészhez viszonyítva !",
    .PieCategory = "Dátum kategória",
    .PieWord = "Dátum kat.",
    .GrossEnding = "/Érték/",
    .PieButton4 = {"Érték", "Diagram érték szerint !"},
    .ModeCaption = "Köv. - Köt. adatok megoszlása /dátum kategóriák szerint/ - Diagram:",
    .BarTitle = "Keletkezés kelte dátum kategória szerinti megoszlás /Előfordulás/",
    .BarEnding = ". dátum kat.",
    .ChartButton4 = {"Érték", "Érték szerint !"},
};
} // namespace

TForm284::TForm284() : TRangeResultForm(Form284Spec) {}
