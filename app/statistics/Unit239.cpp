/*
 * Supplies the texts for the result of TForm238.
 */
#include "Unit239.h"

namespace {
// The true flag matches TRangeVariant::Date in Form238Spec; change them together.
constexpr TRangeResultSpec Form239Spec =
    TwoSumResult("TForm239", "Tartozás adatok megoszlása /Számla kelte dátumkategóriák szerint/:",
                 "Dátumkategóriák szerint tárolt tartozások száma", true,
                 "Tartozás adatok megoszlása /dátum kategóriák szerint/ - Diagram: ",
                 "Számla kelte dátum kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm239::TForm239() : TRangeResultForm(Form239Spec) {}
