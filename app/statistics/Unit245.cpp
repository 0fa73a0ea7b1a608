/*
 * Supplies the texts for the result of TForm244.
 */
#include "Unit245.h"

namespace {
// False goes with amount ranges, and the heading names amount categories to match.
constexpr TRangeResultSpec Form245Spec =
    TwoSumResult("TForm245", "Tartozás adatok megoszlása /ÁFA végösszeg kategóriák szerint/:",
                 "Összeg kategóriák szerint tárolt tartozások száma", false,
                 "Tartozás adatok megoszlása /összeg kategóriák szerint - ÁVÖ/ - Diagram:",
                 "ÁFA végösszeg kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm245::TForm245() : TRangeResultForm(Form245Spec) {}
