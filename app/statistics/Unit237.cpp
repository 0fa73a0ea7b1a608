/*
 * Groups the payables in Szall_sz_t by FIZMOD and supplies the window texts.
 */
#include "Unit237.h"

namespace {
// Column and pie texts equal those of TForm221; the ID, table, caption and heading differ.
constexpr TDistributionSpec Form237Spec{
    .FormId = "TForm237",
    .Query = {.Table = "Szall_sz_t", .Field = "FIZMOD"},
    .Sums = ClaimDistributionSums,
    .Caption = "Szállítókkal szembeni tartozás adatok megoszlása /Fizetési mód szerint/:",
    .Heading = "Tartozás adatokban tárolt fizetési módok száma",
    .ColumnTitle = "Fizetési mód",
    .Pie = TDistributionPie::TwoSum,
    .KindCaption = "Fizetési mód:",
    .SliceLabel = "Fiz. mód",
    .TitleBase = "Fizetési mód szerinti megoszlás",
};
} // namespace

TForm237::TForm237() : TValueDistributionForm(Form237Spec) {}
