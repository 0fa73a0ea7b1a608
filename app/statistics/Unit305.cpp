/*
 * Describes the result window named by TForm304: only category and count columns, since that
 * form's spec has no sums.
 */
#include "Unit305.h"

namespace {
const TRangeResultSpec Form305Spec{
    .FormId = "TForm305",
    .Variant = TResultVariant::Products,
    .Caption = "Termék adatok megoszlása /Készlet ért. kategóriák szerint/:",
    .Heading = "Készlet érték kategóriák szerint tárolt termékek száma",
    .Columns = {{{"SZOV", "Készlet érték kategória", 250}, {"TAR", "Tárolva", 108}}},
};
} // namespace

TForm305::TForm305() : TRangeResultForm(Form305Spec) {}
