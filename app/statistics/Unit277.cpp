/*
 * Supplies the texts with which the shared result window shows incoming invoices by net total
 * category.
 */
#include "Unit277.h"

namespace {
// The flag is false because the categories are amounts.
constexpr TRangeResultSpec Form277Spec = InvoiceResult(
    "TForm277", "Bejövő számla adatok megoszlása /Nettó végösszegkategóriák szerint/:", false,
    "Számla adatok megoszlása /összeg kategóriák szerint-NVÖ/ - Diagram:",
    "Nettó végösszeg összegkategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm277::TForm277() : TRangeResultForm(Form277Spec) {}
