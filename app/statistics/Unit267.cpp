/*
 * Configures a distribution of In_Szamla over the payment methods in FIZMOD, using the sums and
 * pie kind common to the invoice windows.
 */
#include "Unit267.h"

namespace {
// Only the field and the wording differ from the supplier window TForm265.
constexpr TDistributionSpec Form267Spec{
    .FormId = "TForm267",
    .Query = {.Table = "In_Szamla", .Field = "FIZMOD"},
    .Sums = InvoiceDistributionSums,
    .Caption = "Bejövő számla adatok megoszlása /Fizetés módja szerint/:",
    .Heading = "Számla adatokban tárolt fizetési módok száma",
    .ColumnTitle = "Fizetési mód",
    .Pie = TDistributionPie::Invoice,
    .KindCaption = "Fizetési mód:",
    .SliceLabel = "Fizetési mód",
    .TitleBase = "Fizetési mód szerinti megoszlás",
};
} // namespace

TForm267::TForm267() : TValueDistributionForm(Form267Spec) {}
