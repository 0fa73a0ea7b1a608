/*
 * Describes the result window for claims and obligations by amount still payable, with one sum
 * column and the wording of its grid, pie and bar chart.
 */
#include "Unit290.h"

namespace {
// The key stays ERT although the column shows payable amounts, because TForm289 pairs SMEGFIZ with
// it. Renaming the key on one side only would break that pairing, while the titles and button
// texts can change freely.
const TRangeResultSpec Form290Spec{
    .FormId = "TForm290",
    .Variant = TResultVariant::SingleSum,
    .Caption =
        "Követelés - kötelezettség adatok megoszlása /Még fizetendő összegkategóriák szerint/:",
    .Heading = "Még fizetendő kategóriák szerint tárolt köv. - köt. száma",
    .Columns = {{{"SZOV", "Összeg kategória", 264},
                 {"TAR", "Tárolva", 105},
                 {"ERT", "Még fizetendő", 110}}},
    .GridHint = "Dupla click: Összegkategória az egészhez viszonyítva|Dupla click: Összegkategória "
                "az egészhez viszonyítva !",
    .PieCategory = "Összeg kategória",
    .PieWord = "Összeg kat.",
    .GrossEnding = "/Fizetendő/",
    .PieButton4 = {"Még fizetendő", "Diagram fizetendő összeg szerint !"},
    .ModeCaption = "Köv. - Köt. adatok megoszlása /még fizetendő kategóriák szerint/ - Diagram:",
    .BarTitle = "Még fizetendő kategória szerinti megoszlás /Előfordulás/",
    .BarEnding = ". összeg kat.",
    .ChartButton4 = {"Még fizetendő", "Fizetendő szerint !"},
};
} // namespace

TForm290::TForm290() : TRangeResultForm(Form290Spec) {}
