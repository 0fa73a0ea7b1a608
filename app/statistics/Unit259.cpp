/*
 * Supplies the texts with which the shared result window shows performances by category of the
 * settled amount.
 */
#include "Unit259.h"

namespace {
// KEÖ marks this run in the diagram caption.
constexpr TRangeResultSpec Form259Spec = TwoSumResult(
    "TForm259", "Teljesítmény adatok megoszlása /Kiegyenlítve összegkategóriák szerint/:",
    "Összeg kategóriák szerint tárolt teljesítmények száma", false,
    "Teljesítmény adatok megoszlása /összeg kategóriák szerint - KEÖ/ - Diagram:",
    "Kiegyenlítve összeg kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm259::TForm259() : TRangeResultForm(Form259Spec) {}
