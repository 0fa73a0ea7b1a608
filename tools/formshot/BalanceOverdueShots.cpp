// The balance and overdue lists on the shots' program database: TForm321 over receivables
// of four customers with the preview of its report TQuickReport322, and TForm329 over the overdue
// ones under the start-up's filter (its script "column-hidden" switches "Fizetési mód" off);
// the other balance reports over the same rows as payables (TQuickReport324) and as
// incoming and outgoing invoices (326, 328), and the overdue claims' and debts' lists
// (TQuickReport330, 332).
#include "ShotCatalog.h"

#include "BalanceListForm.h"
#include "DataModule2.h"
#include "FormDriver.h"
#include "ListReports.h"
#include "OverdueListForm.h"
#include "QuickRep.h"
#include "QvlDbQuery.h"
#include "QvlTable.h"
#include "ShotDatabase.h"
#include "Unit321.h"
#include "Unit323.h"
#include "Unit325.h"
#include "Unit327.h"
#include "Unit329.h"
#include "Variants.h"

#include <QAction>

#include <cmath>

namespace {

// One source row for the claim tables and the invoice tables alike. Dates are year-first text of
// fixed width, so they sort by day when compared as text. Gross and Paid are the stored amounts;
// VAT, net and remainder are worked out from them while seeding.
struct TClaimRow {
  const char* Number;
  const char* Partner;
  const char* Method;
  const char* Date;
  const char* Due;
  double Gross, Paid;
};

// Chosen for the overdue lists: the first four are due by 2015.08.09, the fifth in 2099, so
// OverdueOnly drops it. The second and third are partly paid, leaving 33500 and 1540000, and still
// count as open. The first and fourth share a partner, which gives five rows for four partners.
const TClaimRow Claims[] = {
    {"K-2015/101", "Kovács és Társa Kft.", "Átutalás", "2015.06.02", "2015.06.17", 127000, 0},
    {"K-2015/102", "Béta Bt.", "Készpénz", "2015.06.11", "2015.06.11", 63500, 30000},
    {"K-2015/103", "Alfa Építő Zrt.", "Átutalás", "2015.07.02", "2015.08.01", 2540000, 1000000},
    {"K-2015/104", "Kovács és Társa Kft.", "Utánvét", "2015.07.20", "2015.07.28", 18415, 0},
    {"K-2015/105", "Gamma Kereskedelmi Kft.", "Átutalás", "2015.07.25", "2099.12.31", 50800, 0},
};

// Receivables (partner field VEVO) or payables (SZALL) of the rows above; the VAT is 27/127
// of the gross.
void SeedClaims(TQvlTable& claims, const char* partnerField) {
  // Several shots here seed the same table. One that already holds rows is left as it is; without
  // this test another call would append the five claims again.
  if (!claims.IsEmpty()) return;
  std::vector<std::vector<Variant>> values;
  // The second claim gives VAT 63500 * 27 / 127 = 13500 and remainder 63500 - 30000 = 33500. The
  // closing false and true go to SUMKIEGY and ERT, the two flags that OverdueOnly tests.
  for (const TClaimRow& c : Claims)
    values.push_back({std::string(c.Number), std::string(c.Partner), std::string(c.Method),
                      std::string(c.Date), std::string(c.Due), c.Gross,
                      double(std::lround(c.Gross * 27 / 127)), c.Paid, c.Gross - c.Paid, false,
                      true});
  // Names and values pair by position, eleven of each, so a new column needs its value at the same
  // place in the rows above.
  Append(claims,
         {"SZLASZ", partnerField, "FIZMOD", "SZLAKELET", "FIZHI", "SUMBR", "SUMAFA", "KIEGY",
          "MEGFIZ", "SUMKIEGY", "ERT"},
         values);
}

void SeedClaims() {
  SeedClaims(*ShotDataModule().tbl_Vev_sz_k, "VEVO");
}

// Invoices of the same partners and amounts: net, VAT and gross.
void SeedInvoices(TQvlTable& invoices, const char* partnerField) {
  if (!invoices.IsEmpty()) return;
  std::vector<std::vector<Variant>> values;
  for (const TClaimRow& c : Claims) {
    // Net is taken as gross less this rounded VAT, so the two add up to the gross exactly: 127000
    // splits into 100000 and 27000.
    const double vat = double(std::lround(c.Gross * 27 / 127));
    values.push_back({std::string(c.Number), std::string(c.Partner), std::string(c.Date),
                      std::string(c.Due), c.Gross - vat, vat, c.Gross});
  }
  Append(invoices, {"SZLASZ", partnerField, "SZLAKELET", "FIZHI", "SUMNETT", "SUMAFA", "SUMBR"},
         values);
}

// Builds a balance form for the sake of its query and report specification, then returns the
// preview of the report instead of the form. The table under the query has to be seeded before the
// call.
template <typename TForm> QWidget& BalancePreview() {
  // The cast is unchecked, so TForm has to derive from TBalanceListForm.
  auto& form = static_cast<TBalanceListForm&>(CreateShotForm<TForm>());
  TQvlDbQuery& rows = form.Query1();
  rows.Open();
  // The report is destroyed when the function returns, so it serves just to produce the preview.
  const std::unique_ptr<TQuickReport> report = MakeBalanceReport(form.Spec(), rows);
  return ShotPreview(*report);
}

// The filter the overdue windows' start-up gives the register: due by the shots' day, not
// settled, valid.
void OverdueOnly(TQvlTable& claims) {
  // The dates compare as year-first text: "2015.08.01" passes, "2099.12.31" does not. The filter
  // is set on the shared table itself and stays on after the call.
  claims.SetFilter("\"FIZHI\"<='2015.08.09' and SUMKIEGY='false' and ERT='true'");
  claims.SetFiltered(true);
}

QWidget& OverduePreview(TQvlTable& claims, const char* partnerField, const char* id) {
  SeedClaims(claims, partnerField);
  OverdueOnly(claims);
  // Has to follow the filter, so that the cursor lands on the first overdue row and not on one the
  // filter hides.
  claims.First();
  const std::unique_ptr<TQuickReport> report = MakeListReport(id);
  return ShotPreview(*report);
}

// The constant exists for its initialiser, which registers the shot while the program starts. The
// rows are seeded before the form is created, so it is built over a filled table.
const bool Added321 = AddShotForm("TForm321", {[]() -> QWidget& {
                                                 SeedClaims();
                                                 return CreateShotForm<TForm321>();
                                               },
                                               {}});

const bool Added322 = AddShotForm("TQuickReport322", {[]() -> QWidget& {
                                                        SeedClaims();
                                                        return BalancePreview<TForm321>();
                                                      },
                                                      {}});

const bool Added329 = AddShotForm(
    "TForm329", {[]() -> QWidget& {
                   SeedClaims();
                   // Filtered before the form is created, so the list is built over the four
                   // overdue claims.
                   OverdueOnly(*ShotDataModule().tbl_Vev_sz_k);
                   return CreateShotForm<TForm329>();
                 },
                 {{"column-hidden", [](QWidget& form) {
                     static_cast<TOverdueListForm&>(form).ColumnItem(3).trigger();
                   }}}});

// The && chain registers from left to right and stops at the first call that returns false,
// leaving the later reports unregistered.
const bool ReportPageShotsAdded =
    AddShotForm("TQuickReport324", {[]() -> QWidget& {
                                      SeedClaims(*ShotDataModule().tbl_Szall_sz_t, "SZALL");
                                      return BalancePreview<TForm323>();
                                    },
                                    {}}) &&
    AddShotForm("TQuickReport326", {[]() -> QWidget& {
                                      SeedInvoices(*ShotDataModule().TableByShortName("In_Szamla"),
                                                   "SZALL");
                                      return BalancePreview<TForm325>();
                                    },
                                    {}}) &&
    AddShotForm("TQuickReport328", {[]() -> QWidget& {
                                      SeedInvoices(*ShotDataModule().TableByShortName("Out_Szamla"),
                                                   "VEVO");
                                      return BalancePreview<TForm327>();
                                    },
                                    {}}) &&
    AddShotForm("TQuickReport330", {[]() -> QWidget& {
                                      return OverduePreview(*ShotDataModule().tbl_Vev_sz_k, "VEVO",
                                                            "TQuickReport330");
                                    },
                                    {}}) &&
    AddShotForm("TQuickReport332", {[]() -> QWidget& {
                                      return OverduePreview(*ShotDataModule().tbl_Szall_sz_t,
                                                            "SZALL", "TQuickReport332");
                                    },
                                    {}});

} // namespace
