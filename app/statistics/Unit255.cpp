/*
 * Supplies the texts with which the shared result window shows performances by gross total
 * category.
 */
#include "Unit255.h"

namespace {
// BVÖ sets this diagram caption apart from those of the sibling amount windows.
constexpr TRangeResultSpec Form255Spec = TwoSumResult(
    "TForm255", "Teljesítmény adatok megoszlása /Bruttó végösszeg kategóriák szerint/:",
    "Összeg kategóriák szerint tárolt teljesítmények száma", false,
    "Teljesítmény adatok megoszlása /összeg kategóriák szerint - BVÖ/ - Diagram:",
    "Bruttó végösszeg kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm255::TForm255() : TRangeResultForm(Form255Spec) {}
