/*
 * Configures the overdue list of payables; it differs from TForm329 only in tables, partner field,
 * wording, record view and report.
 */
#include "Unit331.h"

namespace {
constexpr TOverdueListSpec Form331Spec{
    .FormId = "TForm331",
    .Caption = "Lejárt szállítókkal szembeni tartozások:",
    .Register = "Szall_sz_t",
    .Settlements = "Szall_sz_t_tet",
    .CountCaption = "Tárolt - lejárt - tartozások száma",
    .PartnerField = "SZALL",
    .PartnerTitle = "Szállító",
    .RecordView = "TForm110",
    .Report = "TQuickReport332",
};
} // namespace

TForm331::TForm331() : TOverdueListForm(Form331Spec) {}
