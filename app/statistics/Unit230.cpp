/*
 * Supplies the texts for the result of TForm229.
 */
#include "Unit230.h"

namespace {
// The diagram caption equals the Form224Modes entry for TForm230, so edit both together.
constexpr TRangeResultSpec Form230Spec =
    TwoSumResult("TForm230", "Követelés adatok megoszlása /ÁFA végösszeg kategóriák szerint/:",
                 "Összeg kategóriák szerint tárolt követelések száma", false,
                 "Követelés adatok megoszlása /összeg kategóriák szerint - ÁVÖ/ - Diagram:",
                 "ÁFA végösszeg kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm230::TForm230() : TRangeResultForm(Form230Spec) {}
