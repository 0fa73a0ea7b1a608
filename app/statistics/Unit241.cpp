/*
 * Supplies the texts for the result of TForm240.
 */
#include "Unit241.h"

namespace {
// Form224Modes repeats the diagram caption under opener TForm241, so keep both equal.
constexpr TRangeResultSpec Form241Spec = TwoSumResult(
    "TForm241", "Tartozás adatok megoszlása /Fiz.-i határidő dátumkategóriák szerint/:",
    "Dátumkategóriák szerint tárolt tartozások száma", true,
    "Tartozás adatok megoszlása /dátum kategóriák szerint - FHI/ - Diagram:",
    "Fizetési határidő dátum kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm241::TForm241() : TRangeResultForm(Form241Spec) {}
