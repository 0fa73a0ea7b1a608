/*
 * Builds the result window's spec for TKELET ranges through InvoiceResult; TForm208 refers to it
 * by this form id.
 */
#include "Unit209.h"

namespace {
constexpr TRangeResultSpec Form209Spec = InvoiceResult(
    "TForm209", "Kimenő számla adatok megoszlása /Teljesítés kelte dátumkategóriák szerint/:", true,
    "Számla adatok megoszlása /dátum kategóriák szerint-TK/ - Diagram:",
    "Teljesítés kelte dátum kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm209::TForm209() : TRangeResultForm(Form209Spec) {}
