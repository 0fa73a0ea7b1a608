/*
 * Supplies the texts with which the shared result window shows incoming invoices by payment
 * deadline category.
 */
#include "Unit275.h"

namespace {
// TForm271 lists this window id in its third mode.
constexpr TRangeResultSpec Form275Spec = InvoiceResult(
    "TForm275",
    "Bejövő számla adatok megoszlása /Fizetési határidő dátumkategóriák szerint/:", true,
    "Számla adatok megoszlása /dátum kategóriák szerint-FHI/ - Diagram:",
    "Fizetési határidő dátum kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm275::TForm275() : TRangeResultForm(Form275Spec) {}
