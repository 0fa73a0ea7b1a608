/*
 * Supplies the texts with which the shared result window shows incoming invoices by performance
 * date category.
 */
#include "Unit273.h"

namespace {
// TForm271 lists this window id in its second mode.
constexpr TRangeResultSpec Form273Spec = InvoiceResult(
    "TForm273", "Bejövő számla adatok megoszlása /Teljesítés kelte dátumkategóriák szerint/:", true,
    "Számla adatok megoszlása /dátum kategóriák szerint-TK/ - Diagram:",
    "Teljesítés kelte dátum kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm273::TForm273() : TRangeResultForm(Form273Spec) {}
