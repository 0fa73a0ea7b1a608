/*
 * Supplies the texts with which the shared result window shows incoming invoices by gross total
 * category.
 */
#include "Unit281.h"

namespace {
// TForm271 lists this window id in its last mode.
constexpr TRangeResultSpec Form281Spec = InvoiceResult(
    "TForm281", "Bejövő számla adatok megoszlása /Bruttó végösszegkategóriák szerint/:", false,
    "Számla adatok megoszlása /összeg kategóriák szerint-BVÖ/ - Diagram:",
    "Bruttó végösszeg összegkategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm281::TForm281() : TRangeResultForm(Form281Spec) {}
