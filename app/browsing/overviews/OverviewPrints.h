// The prints of the overviews' current records, each on a report made for the print.
#pragma once

#include <QString>

#include <functional>
#include <string_view>

class TQvlTable;

// The record (a claim, a partner, a register's record) on the report id, the head table narrowed to
// it by keyField; the report's address label QRLabel4 gets address() when given (read while the key
// filter is on, so the claim is the current row).
void PrintRecordOn(std::string_view reportId, TQvlTable& head, const char* keyField,
                   const std::function<QString()>& address = {});

// The current incoming invoice on TQuickReport147, from its head's values.
void PrintIncomingInvoice();
// The current outgoing invoice on TQuickReport101.
void PrintOutgoingInvoice();

// The address of the partner named in the head's current row (field), found on a cursor of
// its own: the grid views print the partner's current address.
QString RowPartnerAddress(TQvlTable& head, const char* field);
// The text of a field of the head's current row.
QString RowText(TQvlTable& head, const char* field);
