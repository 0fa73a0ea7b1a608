/*
 * Supplies the texts for the result of TForm227.
 */
#include "Unit228.h"

namespace {
// The false flag accompanies amount ranges, in line with TRangeVariant::Amount in Form227Spec.
constexpr TRangeResultSpec Form228Spec =
    TwoSumResult("TForm228", "Követelés adatok megoszlása /Bruttó végösszeg kategóriák szerint/:",
                 "Összeg kategóriák szerint tárolt követelések száma", false,
                 "Követelés adatok megoszlása /összeg kategóriák szerint - BVÖ/ - Diagram:",
                 "Bruttó végösszeg kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm228::TForm228() : TRangeResultForm(Form228Spec) {}
