/*
 * Builds the result window's spec for SUMNETT ranges, with the InvoiceResult flag false as for the
 * other amount results.
 */
#include "Unit213.h"

namespace {
constexpr TRangeResultSpec Form213Spec = InvoiceResult(
    "TForm213", "Kimenő számla adatok megoszlása /Nettó végösszegkategóriák szerint/:", false,
    "Számla adatok megoszlása /összeg kategóriák szerint-NVÖ/ - Diagram:",
    "Nettó végösszeg összegkategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm213::TForm213() : TRangeResultForm(Form213Spec) {}
