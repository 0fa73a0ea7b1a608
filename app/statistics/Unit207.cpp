/*
 * Builds the result window's spec for SZLAKELET ranges through InvoiceResult, with the flag true
 * as for the other date results.
 */
#include "Unit207.h"

namespace {
constexpr TRangeResultSpec Form207Spec = InvoiceResult(
    "TForm207", "Kimenő számla adatok megoszlása /Számla kelte dátumkategóriák szerint/:", true,
    "Számla adatok megoszlása /dátum kategóriák szerint/ - Diagram: ",
    "Számla kelte dátum kategória szerinti megoszlás /Előfordulás/");
} // namespace

TForm207::TForm207() : TRangeResultForm(Form207Spec) {}
