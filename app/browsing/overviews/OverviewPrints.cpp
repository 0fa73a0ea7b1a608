/*
 * Prints the current record of an overview: a fresh report is made from its id and handed, with
 * the head table, to the shared print routines. The calling function owns the report until that
 * routine returns.
 */
#include "OverviewPrints.h"

#include "DataModule2.h"
#include "DbFields.h"
#include "OverviewReports.h"
#include "PartnerAddresses.h"
#include "PrintRecord.h"
#include "ProgramData.h"
#include "QuickRep.h"
#include "QvlTable.h"

void PrintRecordOn(std::string_view reportId, TQvlTable& head, const char* keyField,
                   const std::function<QString()>& address) {
  std::unique_ptr<TQuickReport> report = MakeOverviewReport(reportId);
  std::function<void(TQuickReport&)> fill;
  // With an address the report must have a QRLabel4, as claim reports do and contact reports do
  // not. The callback holds address by reference, so it is valid during this call only.
  if (address)
    fill = [&address](TQuickReport& shown) { shown.FindItem("QRLabel4")->Caption = address(); };
  PrintCurrentRecord(head, keyField, *report, fill);
}

void PrintIncomingInvoice() {
  std::unique_ptr<TQuickReport> report = MakeOverviewReport("TQuickReport147");
  PrintInvoiceRecord(*DataModule2().tbl_In_Szamla, "SZALL", *report);
}

void PrintOutgoingInvoice() {
  std::unique_ptr<TQuickReport> report = MakeOverviewReport("TQuickReport101");
  PrintInvoiceRecord(*DataModule2().tbl_Out_Szamla, "VEVO", *report);
}

QString RowText(TQvlTable& head, const char* field) {
  return QString::fromStdString(head.FieldByName(field)->AsString());
}

QString RowPartnerAddress(TQvlTable& head, const char* field) {
  return TPartnerAddresses().Of(RowText(head, field));
}
