/*
 * Supplies the Vev_sz_k grouping by FIZMOD and the window texts as constant data; the behaviour
 * lies in the base TValueDistributionForm.
 */
#include "Unit221.h"

namespace {
constexpr TDistributionSpec Form221Spec{
    .FormId = "TForm221",
    .Query = {.Table = "Vev_sz_k", .Field = "FIZMOD"},
    .Sums = ClaimDistributionSums,
    .Caption = "Vevőkkel szembeni követelés adatok megoszlása /Fizetési mód szerint/:",
    .Heading = "Követelés adatokban tárolt fizetési módok száma",
    .ColumnTitle = "Fizetési mód",
    .Pie = TDistributionPie::TwoSum,
    .KindCaption = "Fizetési mód:",
    .SliceLabel = "Fiz. mód",
    .TitleBase = "Fizetési mód szerinti megoszlás",
};
} // namespace

// Form221Spec has static storage, so it outlives the forms built from it.
TForm221::TForm221() : TValueDistributionForm(Form221Spec) {}
