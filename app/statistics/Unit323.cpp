/*
 * Configures the supplier balance list from payables, one row per SZALL, as the mirror of
 * TForm321.
 */
#include "Unit323.h"

namespace {
// The sum aliases equal those of TForm321 because both use ClaimBalanceSums; rename an alias only
// together with that list and the other query.
constexpr TBalanceListSpec Form323Spec{
    .FormId = "TForm323",
    .ReportId = "TQuickReport324",
    .Caption = "Szállító egyenleg /szállítókkal szembeni tartozások alapján/:",
    .Heading = "Szállítókkal szembeni tartozás adatokban tárolt szállítók száma",
    .Register = "Szall_sz_t",
    .Sql = {"SELECT SZALL, COUNT(SZALL) as CSZALL, SUM(SUMBR) as SBR, SUM(SUMAFA) as SAFA, "
            "SUM(KIEGY) as SKIEGY, SUM(MEGFIZ) as SMEGFIZ",
            "FROM Szall_Sz_t", "GROUP BY SZALL", "ORDER BY SZALL ASC"},
    .Filter = "SZALL <> ''",
    .PartnerField = "SZALL",
    .CountField = "CSZALL",
    .PartnerTitle = "Szállító",
    .Sums = ClaimBalanceSums,
    .ReportTitle = "Szállító Egyenleg",
    .ReportSubtitle = "/Szállítókkal szembeni tartozások alapján/",
};
} // namespace

TForm323::TForm323() : TBalanceListForm(Form323Spec) {}
