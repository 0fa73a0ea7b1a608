/*
 * Sets up the distribution of Vev_sz_k rows over the values of VEVO, with the claim sums and the
 * TwoSum pie in place of the invoice ones.
 */
#include "Unit219.h"

namespace {
constexpr TDistributionSpec Form219Spec{
    .FormId = "TForm219",
    .Query = {.Table = "Vev_sz_k", .Field = "VEVO"},
    .Sums = ClaimDistributionSums,
    .Caption = "Vevőkkel szembeni követelés adatok megoszlása /Vevő szerint/:",
    .Heading = "Követelés adatokban tárolt vevők száma",
    .ColumnTitle = "Vevő",
    .Pie = TDistributionPie::TwoSum,
    .KindCaption = "Vevő:",
    .SliceLabel = "Vevő",
    .TitleBase = "Vevő szerinti megoszlás",
};
} // namespace

TForm219::TForm219() : TValueDistributionForm(Form219Spec) {}
