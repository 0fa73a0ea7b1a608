/*
 * Supplies the texts and grid layout of the window that Form352Spec names as its result form,
 * while the range result base class does the work.
 */
#include "Unit353.h"

namespace {
// ERT has to stay the name that Form352Spec gives to SBESZERT. GrossEnding, PieButton4 and
// ChartButton4 all word that same single sum, so their texts belong together with the column
// title.
const TRangeResultSpec Form353Spec{
    .FormId = "TForm353",
    .Variant = TResultVariant::SingleSum,
    .Caption =
        "Kisértékű tárgyi eszköz adatok megoszlása /Kivezetés kelte dátumkategóriák szerint/:",
    .Heading = "Dátumkategóriák szerint tárolt eszközök száma",
    .Columns = {{{"SZOV", "Dátumkategória", 247},
                 {"TAR", "Tárolva", 100},
                 {"ERT", "Beszerzési érték", 130}}},
    .GridHint = "Dupla click: Dátumkategória az egészhez viszonyítva|Dupla click: Dátumkategória "
                "az egészhez viszonyítva !",
    .PieCategory = "Dátum kategória",
    .PieWord = "Dátum kat.",
    .GrossEnding = "/Beszerzési érték/",
    .PieButton4 = {"Besz.-i érték", "Diagram beszerzési érték szerint !"},
    .ModeCaption =
        "Kisértékű tárgyi eszköz adatok megoszlása /kivezetés kelte kategóriák szerint/ - Diagram:",
    .BarTitle = "Kivezetés kelte dátum kategória szerinti megoszlás /Előfordulás/",
    .BarEnding = ". dátum kat.",
    .ChartButton4 = {"Besz.-i érték", "Beszerzési érték szerint !"},
};
} // namespace

TForm353::TForm353() : TRangeResultForm(Form353Spec) {}
