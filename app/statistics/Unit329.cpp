/*
 * Configures the overdue list of receivables, tying the Vev_sz_k register to its settlement table,
 * record view and report.
 */
#include "Unit329.h"

namespace {
constexpr TOverdueListSpec Form329Spec{
    .FormId = "TForm329",
    .Caption = "Lejárt vevőkkel szembeni követelések:",
    .Register = "Vev_sz_k",
    .Settlements = "Vev_sz_k_tet",
    .CountCaption = "Tárolt - lejárt - követelések száma",
    .PartnerField = "VEVO",
    .PartnerTitle = "Vevő",
    .RecordView = "TForm105",
    .Report = "TQuickReport330",
};
} // namespace

TForm329::TForm329() : TOverdueListForm(Form329Spec) {}
