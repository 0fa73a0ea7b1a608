/*
 * Supplies the texts for the result of TForm246.
 */
#include "Unit247.h"

namespace {
// The ID links three places: here, ResultForm in Form246Spec and the opener in Form224Modes.
constexpr TRangeResultSpec Form247Spec =
    TwoSumResult("TForm247", "Tartozás adatok megoszlása /Kiegyenlítve összegkategóriák szerint/:",
                 "Összeg kategóriák szerint tárolt tartozások száma", false,
                 "Tartozás adatok megoszlása /összeg kategóriák szerint - KEÖ/ - Diagram:",
                 "Kiegyenlítve összeg kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm247::TForm247() : TRangeResultForm(Form247Spec) {}
