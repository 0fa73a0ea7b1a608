/*
 * Supplies the texts with which the shared result window shows incoming invoices by invoice date
 * category.
 */
#include "Unit270.h"

namespace {
// The flag is true for date categories.
constexpr TRangeResultSpec Form270Spec = InvoiceResult(
    "TForm270", "Bejövő számla adatok megoszlása /Számla kelte dátumkategóriák szerint/:", true,
    "Számla adatok megoszlása /dátum kategóriák szerint/ - Diagram: ",
    "Számla kelte dátum kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm270::TForm270() : TRangeResultForm(Form270Spec) {}
