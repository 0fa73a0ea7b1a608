/*
 * Supplies the texts for the result of TForm242.
 */
#include "Unit243.h"

namespace {
// The last title is the Form224Modes stem for TForm243 plus "/Előfordulás/", the count.
constexpr TRangeResultSpec Form243Spec =
    TwoSumResult("TForm243", "Tartozás adatok megoszlása /Bruttó végösszeg kategóriák szerint/:",
                 "Összeg kategóriák szerint tárolt tartozások száma", false,
                 "Tartozás adatok megoszlása /összeg kategóriák szerint - BVÖ/ - Diagram:",
                 "Bruttó végösszeg kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm243::TForm243() : TRangeResultForm(Form243Spec) {}
