/*
 * Supplies the Hungarian texts with which the shared result window shows performances by invoice
 * date category.
 */
#include "Unit253.h"

namespace {
// The flag is true for date categories and false in the amount windows.
constexpr TRangeResultSpec Form253Spec = TwoSumResult(
    "TForm253", "Teljesítmény adatok megoszlása /Számla kelte dátumkategóriák szerint/:",
    "Dátumkategóriák szerint tárolt teljesítmények száma", true,
    "Teljesítmény adatok megoszlása /dátum kategóriák szerint/ - Diagram: ",
    "Számla kelte dátum kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm253::TForm253() : TRangeResultForm(Form253Spec) {}
