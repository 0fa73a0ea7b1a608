// The list reports of the registers: each prints every record its shared table lets
// through, in the table's current order, from the first record, and leaves the table's
// current record, filter and index as they were.
//
// - The claim lists (TQuickReport107 ... 122, the overdue lists 330 and 332): a block per
//   claim with its fields, partner and the partner's address line (QRLabel4), the full
//   lists the claim's settlements, then the result block.
// - The simple lists: one line per record under column headings repeated on every page,
//   with the sums of their amount columns at the end.
// - The full lists: one block per record, captions over values, closed by a rule; the
//   invoices' blocks with their items and totals.
// Every list is A4 with the title (QRLabel1) and subtitle (QRLabel5) at the top of every
// page and a footer of print date and time and "N. oldal" on every page. Amounts print as
// whole numbers, flags as "Igen" or "Nem".
#pragma once

#include <QString>

#include <memory>
#include <string_view>
#include <vector>

class TQuickReport;

// The ids of the list reports, "TQuickReport98" ... "TQuickReport343".
const std::vector<std::string_view>& ListReportIds();

// The report of that id, made on the data module's current tables; throws Exception for an
// id that is no list report.
std::unique_ptr<TQuickReport> MakeListReport(std::string_view id);

// Registers the report id with the program's reports: each preview makes the report anew
// over the tables as they are then.
void RegisterListReport(std::string_view id);
