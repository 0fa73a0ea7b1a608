/*
 * Describes the result window for claims and obligations by settled amount, with one sum column
 * and the wording of its grid, pie and bar chart.
 */
#include "Unit288.h"

namespace {
// The key stays ERT although the column shows settled amounts, because TForm287 pairs SKIEGY with
// it. The column title, the pie ending and both button texts therefore name the settled amount
// instead of the value.
const TRangeResultSpec Form288Spec{
    .FormId = "TForm288",
    .Variant = TResultVariant::SingleSum,
    .Caption =
        "Követelés - kötelezettség adatok megoszlása /Kiegyenlítve összegkategóriák szerint/:",
    .Heading = "Kiegyenlítve kategóriák szerint tárolt köv. - köt. száma",
    .Columns = {{{"SZOV", "Összeg kategória", 240},
                 {"TAR", "Tárolva", 105},
                 {"ERT", "Kiegyenlítve összesen", 130}}},
    .GridHint = "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória "
                "az egészhez viszonyítva !",
    .PieCategory = "Összeg kategória",
    .PieWord = "Összeg kat.",
    .GrossEnding = "/Kiegyenlítve/",
    .PieButton4 = {"Kiegyenlítve", "Diagram kiegyenlítés szerint !"},
    .ModeCaption = "Köv. - Köt. adatok megoszlása /kiegyenlítve kategóriák szerint/ - Diagram:",
    .BarTitle = "Kiegyenlítve kategória szerinti megoszlás /Előfordulás/",
    .BarEnding = ". összeg kat.",
    .ChartButton4 = {"Kiegyenlítve", "Kiegyenlítés szerint !"},
};
} // namespace

TForm288::TForm288() : TRangeResultForm(Form288Spec) {}
