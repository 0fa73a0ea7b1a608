/*
 * Groups the payables in Szall_sz_t by SZALL and supplies the window texts; the base form does the
 * rest.
 */
#include "Unit236.h"

namespace {
// ClaimDistributionSums is shared with the receivables and subcontractor distributions.
constexpr TDistributionSpec Form236Spec{
    .FormId = "TForm236",
    .Query = {.Table = "Szall_sz_t", .Field = "SZALL"},
    .Sums = ClaimDistributionSums,
    .Caption = "Szállítókkal szembeni tartozás adatok megoszlása /Szállító szerint/:",
    .Heading = "Tartozás adatokban tárolt szállítók száma",
    .ColumnTitle = "Szállító",
    .Pie = TDistributionPie::TwoSum,
    .KindCaption = "Szállító:",
    .SliceLabel = "Szállító",
    .TitleBase = "Szállító szerinti megoszlás",
};
} // namespace

TForm236::TForm236() : TValueDistributionForm(Form236Spec) {}
