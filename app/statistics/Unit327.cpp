/*
 * Configures the customer balance list from outgoing invoices, one row per VEVO.
 */
#include "Unit327.h"

namespace {
// SBR, SAFA and SNETT are the same aliases as in TForm325, since both specs use
// InvoiceBalanceSums.
constexpr TBalanceListSpec Form327Spec{
    .FormId = "TForm327",
    .ReportId = "TQuickReport328",
    .Caption = "Vevő egyenleg /kimenő számlák alapján/:",
    .Heading = "Kimenő számla adatokban tárolt vevők száma",
    .Register = "Out_Szamla",
    .Sql = {"SELECT VEVO, COUNT(VEVO) as CVEVO, SUM(SUMBR) as SBR, SUM(SUMAFA) as SAFA, "
            "SUM(SUMNETT) as SNETT",
            "FROM Out_Szamla", "GROUP BY VEVO", "ORDER BY VEVO ASC"},
    .Filter = "VEVO <> ''",
    .PartnerField = "VEVO",
    .CountField = "CVEVO",
    .PartnerTitle = "Vevő",
    .Sums = InvoiceBalanceSums,
    .ReportTitle = "Vevő Egyenleg",
    .ReportSubtitle = "/Kimenő számla adatok alapján/",
};
} // namespace

TForm327::TForm327() : TBalanceListForm(Form327Spec) {}
