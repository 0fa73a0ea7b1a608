/*
 * Describes the window TForm300 opens for its results: category, count and stock value, the last
 * under the ERT name that TForm300 sums into.
 */
#include "Unit301.h"

namespace {
const TRangeResultSpec Form301Spec{
    .FormId = "TForm301",
    .Variant = TResultVariant::Products,
    .Caption = "Termék adatok megoszlása /Készlet kategóriák szerint/:",
    .Heading = "Készlet kategóriák szerint tárolt termékek száma",
    .Columns = {{{"SZOV", "Készlet kategória", 250},
                 {"TAR", "Tárolva", 105},
                 {"ERT", "Készlet érték", 124}}},
};
} // namespace

TForm301::TForm301() : TRangeResultForm(Form301Spec) {}
