/*
 * Supplies the texts for the result of TForm233.
 */
#include "Unit234.h"

namespace {
// The heading speaks of amount categories, in line with the false flag after it.
constexpr TRangeResultSpec Form234Spec = TwoSumResult(
    "TForm234", "Követelés adatok megoszlása /Még fizetendő összegkategóriák szerint/:",
    "Összeg kategóriák szerint tárolt követelések száma", false,
    "Követelés adatok megoszlása /összeg kategóriák szerint - MFÖ/ - Diagram:",
    "Még fizetendő összeg kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm234::TForm234() : TRangeResultForm(Form234Spec) {}
