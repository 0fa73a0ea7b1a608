/*
 * Supplies the texts and grid layout of the window that Form348Spec names as its result form,
 * leaving the behaviour to the range result base class.
 */
#include "Unit349.h"

namespace {
// ERT is the name Form348Spec pairs with SBESZERT, so the two specs have to change together. The
// widths add up to 247 + 100 + 130 = 477.
const TRangeResultSpec Form349Spec{
    .FormId = "TForm349",
    .Variant = TResultVariant::SingleSum,
    .Caption =
        "Kisértékű tárgyi eszköz adatok megoszlása /Beszerzés kelte dátumkategóriák szerint/:",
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
        "Kisértékű tárgyi eszköz adatok megoszlása /dátum kategóriák szerint/ - Diagram:",
    .BarTitle = "Beszerzés kelte dátum kategória szerinti megoszlás /Előfordulás/",
    .BarEnding = ". dátum kat.",
    .ChartButton4 = {"Besz.-i érték", "Beszerzési érték szerint !"},
};
} // namespace

TForm349::TForm349() : TRangeResultForm(Form349Spec) {}
