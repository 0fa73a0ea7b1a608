/*
 * Supplies the texts for the result of TForm231.
 */
#include "Unit232.h"

namespace {
// The ID must stay equal to ResultForm in Form231Spec, or the two name different windows.
constexpr TRangeResultSpec Form232Spec =
    TwoSumResult("TForm232", "Követelés adatok megoszlása /Kiegyenlítve összegkategóriák szerint/:",
                 "Összeg kategóriák szerint tárolt követelések száma", false,
                 "Követelés adatok megoszlása /összeg kategóriák szerint - KEÖ/ - Diagram:",
                 "Kiegyenlítve összeg kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm232::TForm232() : TRangeResultForm(Form232Spec) {}
