/*
 * Configures the supplier balance list from incoming invoices, one row per SZALL.
 */
#include "Unit325.h"

namespace {
// It sums SUMNETT where the payables list sums KIEGY and MEGFIZ, hence InvoiceBalanceSums in place
// of ClaimBalanceSums.
constexpr TBalanceListSpec Form325Spec{
    .FormId = "TForm325",
    .ReportId = "TQuickReport326",
    .Caption = "Szállító egyenleg /bejövő számlák alapján/:",
    .Heading = "Bejövő számla adatokban tárolt szállítók száma",
    .Register = "In_Szamla",
    .Sql = {"SELECT SZALL, COUNT(SZALL) as CSZALL, SUM(SUMBR) as SBR, SUM(SUMAFA) as SAFA, "
            "SUM(SUMNETT) as SNETT",
            "FROM In_Szamla", "GROUP BY SZALL", "ORDER BY SZALL ASC"},
    .Filter = "SZALL <> ''",
    .PartnerField = "SZALL",
    .CountField = "CSZALL",
    .PartnerTitle = "Szállító",
    .Sums = InvoiceBalanceSums,
    .ReportTitle = "Szállító Egyenleg",
    .ReportSubtitle = "/Bejövő számla adatok alapján/",
};
} // namespace

TForm325::TForm325() : TBalanceListForm(Form325Spec) {}
