/*
 * Gives the result window of TForm222 its texts.
 */
#include "Unit223.h"

namespace {
// The true flag goes with date ranges; the result windows for amount ranges pass false.
constexpr TRangeResultSpec Form223Spec =
    TwoSumResult("TForm223", "Követelés adatok megoszlása /Számla kelte dátumkategóriák szerint/:",
                 "Dátumkategóriák szerint tárolt követelések száma", true,
                 "Követelés adatok megoszlása /dátum kategóriák szerint/ - Diagram: ",
                 "Számla kelte dátum kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm223::TForm223() : TRangeResultForm(Form223Spec) {}
