/*
 * Supplies the texts and grid layout of the window that Form354Spec names as its result form,
 * worded for amount categories because that input uses the Amount variant.
 */
#include "Unit355.h"

namespace {
// ERT is the name Form354Spec pairs with SBESZERT, so both specs have to agree on it. The widths
// add up to 250 + 105 + 124 = 479.
const TRangeResultSpec Form355Spec{
    .FormId = "TForm355",
    .Variant = TResultVariant::SingleSum,
    .Caption = "Kisértékű tárgyi eszköz adatok megoszlása /Beszerzési érték kategóriák szerint/:",
    .Heading = "Értékkategóriák szerint tárolt eszközök száma",
    .Columns = {{{"SZOV", "Összeg kategória", 250},
                 {"TAR", "Tárolva", 105},
                 {"ERT", "Beszerzési érték", 124}}},
    .GridHint = "Dupla click: Értékkategória az egészhez viszonyítva|Dupla click: Értékkategória "
                "az egészhez viszonyítva !",
    .PieCategory = "Összeg kategória",
    .PieWord = "Összeg kat.",
    .GrossEnding = "/Beszerzési érték/",
    .PieButton4 = {"Besz.-i érték", "Diagram beszerzési érték szerint !"},
    .ModeCaption = "Kisértékű tárgyi eszköz adatok megoszlása /beszerzési érték kategóriák "
                   "szerint/ - Diagram:",
    .BarTitle = "Beszerzési érték kategória szerinti megoszlás /Előfordulás/",
    .BarEnding = ". értékkat.",
    .ChartButton4 = {"Besz.-i érték", "Beszerzési érték szerint !"},
};
} // namespace

TForm355::TForm355() : TRangeResultForm(Form355Spec) {}
