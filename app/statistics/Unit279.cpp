/*
 * Supplies the texts with which the shared result window shows incoming invoices by VAT total
 * category.
 */
#include "Unit279.h"

namespace {
// TForm271 lists this window id in its fifth mode.
constexpr TRangeResultSpec Form279Spec = InvoiceResult(
    "TForm279", "Bejövő számla adatok megoszlása /Áfa végösszegkategóriák szerint/:", false,
    "Számla adatok megoszlása /összeg kategóriák szerint-ÁVÖ/ - Diagram:",
    "Áfa végösszeg összegkategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm279::TForm279() : TRangeResultForm(Form279Spec) {}
