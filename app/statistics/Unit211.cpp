/*
 * Builds the result window's spec for FIZHI ranges; the form id must stay the one TForm210 names
 * as its ResultForm.
 */
#include "Unit211.h"

namespace {
constexpr TRangeResultSpec Form211Spec = InvoiceResult(
    "TForm211",
    "Kimenő számla adatok megoszlása /Fizetési határidő dátumkategóriák szerint/:", true,
    "Számla adatok megoszlása /dátum kategóriák szerint-FHI/ - Diagram:",
    "Fizetési határidő dátum kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm211::TForm211() : TRangeResultForm(Form211Spec) {}
