/*
 * Supplies the texts with which the shared result window shows performances by VAT total category.
 */
#include "Unit257.h"

namespace {
// The heading is shared with the other amount windows; the captions and the bar title tell them
// apart.
constexpr TRangeResultSpec Form257Spec =
    TwoSumResult("TForm257", "Teljesítmény adatok megoszlása /ÁFA végösszeg kategóriák szerint/:",
                 "Összeg kategóriák szerint tárolt teljesítmények száma", false,
                 "Teljesítmény adatok megoszlása /összeg kategóriák szerint - ÁVÖ/ - Diagram:",
                 "ÁFA végösszeg kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm257::TForm257() : TRangeResultForm(Form257Spec) {}
