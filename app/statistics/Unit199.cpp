/*
 * Sets up the distribution of Partner rows over the values of TIP, purely as a constant spec of
 * query, captions and pie kind handed to the base form.
 */
#include "Unit199.h"

namespace {
constexpr TDistributionSpec Form199Spec{
    .FormId = "TForm199",
    .Query = {.Table = "Partner", .Field = "TIP"},
    .Caption = "Partner adatok megoszlása /Típus szerint/:",
    .Heading = "Partner adatokban tárolt típusok száma",
    .ColumnTitle = "Típus",
    .Pie = TDistributionPie::Partner,
    .KindCaption = "Típus:",
    .SliceLabel = "Típus",
    .TitleBase = "Típus szerinti megoszlás",
    .TotalCaption = "Összes típus (egész):",
};
} // namespace

TForm199::TForm199() : TValueDistributionForm(Form199Spec) {}
