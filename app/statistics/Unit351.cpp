/*
 * Supplies the texts and grid layout of the window that Form350Spec names as its result form; the
 * constructor only hands them to the range result base class.
 */
#include "Unit351.h"

namespace {
// The ERT column takes its name from the pair SBESZERT and ERT in Form350Spec, so a rename has to
// reach both specs. It is the one sum here, as the SingleSum variant says.
const TRangeResultSpec Form351Spec{
    .FormId = "TForm351",
    .Variant = TResultVariant::SingleSum,
    .Caption = "Kisértékű tárgyi eszköz adatok megoszlása /Használatba vétel kelte dátumkategóriák "
               "szerint/:",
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
    .ModeCaption = "Kisértékű tárgyi eszköz adatok megoszlása /haszn. vétel dátum kategóriák "
                   "szerint/ - Diagram:",
    .BarTitle = "Használatba vétel kelte dátum kategória szerinti megoszlás /Előfordulás/",
    .BarEnding = ". dátum kat.",
    .ChartButton4 = {"Besz.-i érték", "Beszerzési érték szerint !"},
};
} // namespace

TForm351::TForm351() : TRangeResultForm(Form351Spec) {}
