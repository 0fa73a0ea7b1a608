/*
 * Supplies the texts with which the shared result window shows performances by category of the
 * amount still payable.
 */
#include "Unit261.h"

namespace {
// MFÖ marks this run in the diagram caption.
constexpr TRangeResultSpec Form261Spec = TwoSumResult(
    "TForm261", "Teljesítmény adatok megoszlása /Még fizetendő összegkategóriák szerint/:",
    "Összeg kategóriák szerint tárolt teljesítmények száma", false,
    "Teljesítmény adatok megoszlása /összeg kategóriák szerint - MFÖ/ - Diagram:",
    "Még fizetendő összeg kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm261::TForm261() : TRangeResultForm(Form261Spec) {}
