/*
 * Builds the result window's spec for SUMBR ranges, passing false to InvoiceResult where the date
 * results pass true.
 */
#include "Unit217.h"

namespace {
constexpr TRangeResultSpec Form217Spec = InvoiceResult(
    "TForm217", "Kimenő számla adatok megoszlása /Bruttó végösszegkategóriák szerint/:", false,
    "Számla adatok megoszlása /összeg kategóriák szerint-BVÖ/ - Diagram:",
    "Bruttó végösszeg összegkategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm217::TForm217() : TRangeResultForm(Form217Spec) {}
