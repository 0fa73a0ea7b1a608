// The stored invoices' windows: the receivable picker (TForm10) over four outgoing invoices,
// one of them already recorded, the payable entry (TForm14) filled from a stored incoming
// invoice as the hand-over fills it, and the deletion of that incoming invoice (TForm29)
// with its three items, and its modification (TForm27).
#include "ShotCatalog.h"

#include "ClaimHandOver.h"
#include "DataModule2.h"
#include "QvlTable.h"
#include "ShotDatabase.h"
#include "Unit10.h"
#include "Unit14.h"
#include "Unit27.h"
#include "Unit29.h"

#include <utility>

namespace {

// The fields both directions share, in the order of the values below. StoreInvoices copies the
// list and adds the partner's fields at the end, so those values close the rows.
const std::vector<std::string> Columns = {"SZLASZ",  "SZLAKELET", "TKELET",  "FIZHI",
                                          "FIZMOD",  "RENDSZAM",  "SZLEVSZ", "KERESKAZ",
                                          "SUMNETT", "SUMAFA",    "SUMBR",   "FELD"};

// The invoices of both directions, stored once.
void StoreInvoices() {
  static bool stored = false;
  // The flag is set on the first call and later calls return at once. All four creators call this,
  // and a second run would store the invoices twice.
  if (std::exchange(stored, true)) return;
  TDataModule2& data = ShotDataModule();
  std::vector<std::string> out = Columns;
  out.push_back("VEVO");
  // FELD is true on the first invoice alone, the one already recorded. Due dates follow the
  // payment method: 2015.05.11 with 60 days gives 2015.07.10, and the cash invoice is due on its
  // own date.
  Append(*data.tbl_Out_Szamla, out,
         {{"KI-2015/0041", "2015.04.28", "2015.04.28", "2015.05.28", "Átutalás - 30 nap", "R-12",
           "SZL-301", "K-7", 100000.0, 27000.0, 127000.0, true, "Szabó Bt"},
          {"KI-2015/0042", "2015.05.04", "2015.05.04", "2015.05.12", "Átutalás -   8 nap", "",
           "SZL-302", "K-7", 35000.0, 9450.0, 44450.0, false, "Szabó Bt"},
          {"KI-2015/0043", "2015.05.06", "2015.05.06", "2015.05.06", "Készpénz", "", "", "K-2",
           4800.0, 1296.0, 6096.0, false, "Tóth Zrt"},
          {"KI-2015/0044", "2015.05.11", "2015.05.10", "2015.07.10", "Átutalás - 60 nap", "R-15",
           "SZL-310", "K-7", 1250000.0, 337500.0, 1587500.0, false, "Szabó Bt"}});
  std::vector<std::string> in = Columns;
  for (const char* field : {"SZALL", "ADOSZ", "BANKSZLA", "IRSZ", "TELEP", "UTCA", "HAZSZ"})
    in.push_back(field);
  Append(*data.tbl_In_Szamla, in,
         {{"KT-2015/0117", "2015.05.04", "2015.05.04", "2015.06.03", "Átutalás - 30 nap", "R-88",
           "", "", 3600.0, 972.0, 4572.0, false, "Kovács és Társa Kft", "12345676-2-41",
           "11773016-11111018", "6720", "Szeged", "Kárász utca", "12/B"}});
  data.tbl_In_Szamla->First();
  // Number and supplier tie the items to the invoice, and their sums have to match its head: net
  // 2400 + 600 + 600 = 3600, VAT 648 + 162 + 162 = 972, gross 3048 + 762 + 762 = 4572.
  Append(*data.tbl_In_Szamla_Tet,
         {"SZLASZ", "SZALL", "TETSZ", "CIKKSZ", "MEGNEV", "MENNY", "EGYSAR", "NETTAR", "AFASZ",
          "AFA", "BRAR", "MEGJ"},
         {{"KT-2015/0117", "Kovács és Társa Kft", 1, "CS-0610", "Csavar M6x10, horganyzott", 200,
           12, 2400, 27, 648, 3048, ""},
          {"KT-2015/0117", "Kovács és Társa Kft", 2, "AL-06", "Alátét M6", 200, 3, 600, 27, 162,
           762, ""},
          {"KT-2015/0117", "Kovács és Társa Kft", 3, "SZ-1", "Szállítási díj", 1, 600, 600, 27, 162,
           762, "futár"}});
  // Leaves the incoming invoice as the current record for the forms created next.
  data.tbl_In_Szamla->First();
}

QWidget& CreatePicker() {
  StoreInvoices();
  return CreateShotForm<TForm10>();
}

// Creates the entry without invoice data; the script "invoice" fills it afterwards.
QWidget& CreatePayable() {
  StoreInvoices();
  return CreateShotForm<TForm14>();
}

QWidget& CreateDeletion() {
  StoreInvoices();
  return CreateShotForm<TForm29>();
}

QWidget& CreateModification() {
  StoreInvoices();
  return CreateShotForm<TForm27>();
}

// Takes the hand-over from the table's current record, hence the move to the first one. "SZALL"
// names the partner field of an incoming invoice. The cast is unchecked, so the script belongs to
// TForm14 alone.
void FillFromIncoming(QWidget& form) {
  TQvlTable& invoice = *ShotDataModule().tbl_In_Szamla;
  invoice.First();
  static_cast<TForm14&>(form).FillFromInvoice(InvoiceHandOverOf(invoice, "SZALL"));
}

// Registration stops at the first call that returns false, so the order decides which shots would
// still be there.
const bool InvoicePickerShotsAdded = AddShotForm("TForm10", {&CreatePicker, {}}) &&
                   AddShotForm("TForm14", {&CreatePayable, {{"invoice", &FillFromIncoming}}}) &&
                   AddShotForm("TForm29", {&CreateDeletion, {}}) &&
                   AddShotForm("TForm27", {&CreateModification, {}});

} // namespace
