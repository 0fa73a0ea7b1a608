/*
 * Supplies the texts for the result of TForm248.
 */
#include "Unit249.h"

namespace {
// The diagram caption is also the Form224Modes caption for opener TForm249, so change both
// together.
constexpr TRangeResultSpec Form249Spec =
    TwoSumResult("TForm249", "Tartozás adatok megoszlása /Még fizetendő összegkategóriák szerint/:",
                 "Összeg kategóriák szerint tárolt tartozások száma", false,
                 "Tartozás adatok megoszlása /összeg kategóriák szerint - MFÖ/ - Diagram:",
                 "Még fizetendő összeg kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm249::TForm249() : TRangeResultForm(Form249Spec) {}
