// The prints of a register's current record. A report that prints every record its table
// lets through gets the table narrowed to the current record by a key filter for the time
// of the preview; an invoice's report has no dataset and takes the head's values in labels.
#pragma once

#include <functional>
#include <string>

class TQuickReport;
class TQvlTable;

// Saves table's filter text and flag, filters on keyField = the current record's key (the
// key between single quotes, a quote inside it doubled), lets fillLabels fill the report's
// labels (may be empty), previews report modally, then puts the saved text and flag back
// and locates the printed record again. The flag is switched off before the saved text is
// put back, so a stored text the table would refuse is never applied while on; the saved
// state comes back also when the preview raises (the exception goes on).
void PrintCurrentRecord(TQvlTable& table, const std::string& keyField, TQuickReport& report,
                        const std::function<void(TQuickReport& report)>& fillLabels);

// Writes the current invoice head's values into the invoice report's labels (QRLabel3
// supplier or customer, QRLabel7 tax number, QRLabel8 bank account, QRLabel9 the address
// "IRSZ TELEP UTCA HAZSZ" with single blanks, QRLabel15 ... QRLabel18, QRLabel23 ...
// QRLabel26, QRLabel45, QRLabel47, QRLabel49) and previews it modally. partnerField names
// the head's partner (SZALL or VEVO). The table's filter and position are not touched.
void PrintInvoiceRecord(TQvlTable& head, const std::string& partnerField, TQuickReport& report);
