/*
 * Configures the customer balance list from receivables, one row per VEVO with a count and four
 * sums.
 */
#include "Unit321.h"

namespace {
// The aliases in Sql must fit CountField and ClaimBalanceSums, which TForm323 shares; Filter keeps
// out blank customers.
constexpr TBalanceListSpec Form321Spec{
    .FormId = "TForm321",
    .ReportId = "TQuickReport322",
    .Caption = "Vevő egyenleg /vevőkkel szembeni követelések alapján/:",
    .Heading = "Vevőkkel szembeni követelés adatokban tárolt vevők száma",
    .Register = "Vev_sz_k",
    .Sql = {"SELECT VEVO, COUNT(VEVO) as CVEVO, SUM(SUMBR) as SBR, SUM(SUMAFA) as SAFA, SUM(KIEGY) "
            "as SKIEGY, SUM(MEGFIZ) as SMEGFIZ",
            "FROM Vev_Sz_k", "GROUP BY VEVO", "ORDER BY VEVO ASC"},
    .Filter = "VEVO <> ''",
    .PartnerField = "VEVO",
    .CountField = "CVEVO",
    .PartnerTitle = "Vevő",
    .Sums = ClaimBalanceSums,
    .ReportTitle = "Vevő Egyenleg",
    .ReportSubtitle = "/Vevőkkel szembeni követelések alapján/",
};
} // namespace

TForm321::TForm321() : TBalanceListForm(Form321Spec) {}
