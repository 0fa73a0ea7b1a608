/*
 * Groups subcontractor performance in Alv_telj by PARTNER and supplies the window texts; the base
 * form does the rest.
 */
#include "Unit251.h"

namespace {
// TwoSum is the pie kind that the receivables and payables distributions use too.
constexpr TDistributionSpec Form251Spec{
    .FormId = "TForm251",
    .Query = {.Table = "Alv_telj", .Field = "PARTNER"},
    .Sums = ClaimDistributionSums,
    .Caption = "Alvállalkozói teljesítmény adatok megoszlása /Partner szerint/:",
    .Heading = "Teljesítmény adatokban tárolt partnerek száma",
    .ColumnTitle = "Partner",
    .Pie = TDistributionPie::TwoSum,
    .KindCaption = "Partner:",
    .SliceLabel = "Partner",
    .TitleBase = "Partner szerinti megoszlás",
};
} // namespace

TForm251::TForm251() : TValueDistributionForm(Form251Spec) {}
