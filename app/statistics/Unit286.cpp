/*
 * Describes the result window for claims and obligations by value category, with one sum column
 * and the wording of its grid, pie and bar chart.
 */
#include "Unit286.h"

namespace {
// The key ERT is the one TForm285 pairs with SERTEK. The variant SingleSum goes with that one sum,
// and the button texts for the fourth measure name the value.
const TRangeResultSpec Form286Spec{
    .FormId = "TForm286",
    .Variant = TResultVariant::SingleSum,
    .Caption = "Követelés - kötelezettség adatok megoszlása /Értékkategóriák szerint/:",
    .Heading = "Értékkategóriák szerint tárolt köv. - köt. száma",
    .Columns = {{{"SZOV", "Összeg kategória", 250},
                 {"TAR", "Tárolva", 105},
                 {"ERT", "Érték", 124}}},
    .GridHint = "Dupla click: Értékkategória az egészhez viszonyítva|Dupla click: Értékkategória "
                "az egészhez viszonyítva !",
    .PieCategory = "Értékkategória",
    .PieWord = "Érték kat.",
    .GrossEnding = "/Érték/",
    .PieButton4 = {"Érték", "Diagram érték szerint !"},
    .ModeCaption = "Köv. - Köt. adatok megoszlása /értékkategóriák szerint/ - Diagram:",
    .BarTitle = "Értékkategória szerinti megoszlás /Előfordulás/",
    .BarEnding = ". értékkat.",
    .ChartButton4 = {"Érték", "Érték szerint !"},
};
} // namespace

TForm286::TForm286() : TRangeResultForm(Form286Spec) {}
