// The one-record reports of the overviews, built on the band report engine over the data
// module's tables: TQuickReport96 (a partner), TQuickReport106, 111, 116 and 124 (a claim
// with its settlements and the result block), TQuickReport147 (an incoming invoice from
// labels, with its items and totals) have their title on the first page and a footer of
// print date and time, program name and "N. oldal"; TQuickReport101 (an outgoing invoice
// from labels, its items in 8 point) and the registers' TQuickReport126 (strict-accounting
// forms), 130 (products, one a page with the photo), 139 (registry entries, one a page)
// and 340 (low-value assets, one a page) have their title on every page and a footer of
// print date and time and "N. oldal". The address book's TQuickReport191 (a contact) and
// TQuickReport190 (the list of every contact in view) are framed as the partner's. All are
// A4 portrait with 10 mm margins. Amounts
// print as whole numbers, flags as "Igen" or "Nem".
#pragma once

#include <QString>

#include <memory>
#include <string_view>

class TQuickReport;

// The report of that id ("TQuickReport106"), made on the data module's current tables;
// throws Exception for an id that is no overview report.
std::unique_ptr<TQuickReport> MakeOverviewReport(std::string_view id);

// Registers the report of that id for the main menu's previews (Reports::Register): made
// afresh on the current tables at each preview, modal or not as the menu asks.
void RegisterOverviewPreview(std::string_view id);
