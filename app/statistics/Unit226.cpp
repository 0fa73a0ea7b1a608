/*
 * Supplies the texts for the result of TForm225.
 */
#include "Unit226.h"

namespace {
// The fifth argument is the same caption that Form224Modes lists for opener TForm226.
constexpr TRangeResultSpec Form226Spec = TwoSumResult(
    "TForm226", "Követelés adatok megoszlása /Fiz.-i határidő dátumkategóriák szerint/:",
    "Dátumkategóriák szerint tárolt követelések száma", true,
    "Követelés adatok megoszlása /dátum kategóriák szerint - FHI/ - Diagram:",
    "Fizetési határidő dátum kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm226::TForm226() : TRangeResultForm(Form226Spec) {}
