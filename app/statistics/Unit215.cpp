/*
 * Builds the result window's spec for SUMAFA ranges through InvoiceResult; TForm214 names this
 * form id as its ResultForm.
 */
#include "Unit215.h"

namespace {
constexpr TRangeResultSpec Form215Spec = InvoiceResult(
    "TForm215", "Kimenő számla adatok megoszlása /Áfa végösszegkategóriák szerint/:", false,
    "Számla adatok megoszlása /összeg kategóriák szerint-ÁVÖ/ - Diagram:",
    "Áfa végösszeg összegkategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm215::TForm215() : TRangeResultForm(Form215Spec) {}
