// The value distribution and summary windows on the shots' program database: TForm265 over
// incoming invoices of four suppliers (its script "pie" opens the pie of the first), and
// TForm235 over receivables with their payments (its script "collected" presses
// "Adatgyűjtés").
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "FormDriver.h"
#include "QvlTable.h"
#include "ShotDatabase.h"
#include "StatisticsForms.h"
#include "Unit235.h"
#include "Unit265.h"
#include "ValueDistributionForm.h"
#include "Variants.h"

#include <cmath>

namespace {

void SeedInvoices() {
  TQvlTable& invoices = *ShotDataModule().tbl_In_Szamla;
  // The database is shared by the shots of one run, so rows already there are left alone and not
  // entered twice.
  if (!invoices.IsEmpty()) return;
  // Eight invoices fall on four suppliers. The first supplier has numbers 0, 3 and 6, with nets of
  // 12000, 48000 and 84000, so 144000 together.
  const char* suppliers[] = {
      "Kovács Kft",      "Alfa Építő Zrt.", "Béta Bt.", "Kovács Kft", "Gamma Kereskedelmi Kft.",
      "Alfa Építő Zrt.", "Kovács Kft",      "Béta Bt."};
  std::vector<std::vector<Variant>> rows;
  int number = 0;
  for (const char* supplier : suppliers) {
    // The net grows with the number, plus a step that repeats every three invoices: number 1 gives
    // 24000 + 3500 = 27500, with tax of 7425 and a gross of 34925.
    const double net = 12000.0 * (number + 1) + 3500.0 * (number % 3);
    rows.push_back({"BSZ-2015/" + std::to_string(101 + number), std::string(supplier),
                    std::string(number % 2 ? "Átutalás" : "Készpénz"), net, std::round(net * 0.27),
                    net + std::round(net * 0.27)});
    ++number;
  }
  Append(invoices, {"SZLASZ", "SZALL", "FIZMOD", "SUMNETT", "SUMAFA", "SUMBR"}, rows);
}

void SeedReceivables() {
  TDataModule2& data = ShotDataModule();
  // Checking the invoice table is enough for both tables, since the payments are entered in the
  // same call.
  if (!data.tbl_Vev_sz_k->IsEmpty()) return;
  // The three rows cover the three states of a receivable: K-101 is paid in full, K-102 has 30000
  // paid of 63500 and 33500 open, and K-103 has its whole 254000 open.
  Append(*data.tbl_Vev_sz_k,
         {"SZLASZ", "VEVO", "FIZMOD", "SZLAKELET", "FIZHI", "SUMBR", "SUMAFA", "KIEGY", "MEGFIZ",
          "SUMKIEGY"},
         {{std::string("K-101"), std::string("Kovács Kft"), std::string("Átutalás"),
           std::string("2015.01.05"), std::string("2015.01.20"), 127000.0, 27000.0, 127000.0, 0.0,
           true},
          {std::string("K-102"), std::string("Béta Bt."), std::string("Készpénz"),
           std::string("2015.02.11"), std::string("2015.02.11"), 63500.0, 13500.0, 30000.0, 33500.0,
           false},
          {std::string("K-103"), std::string("Alfa Építő Zrt."), std::string("Átutalás"),
           std::string("2015.03.02"), std::string("2015.04.01"), 254000.0, 54000.0, 0.0, 254000.0,
           false}});
  // The payments must add up to KIEGY of their invoice: 100000 + 27000 = 127000 for K-101 and
  // 30000 for K-102. K-103 has none.
  Append(*data.tbl_Vev_sz_k_tet, {"SZLASZ", "DAT", "OSSZEG"},
         {{std::string("K-101"), std::string("2015.01.18"), 100000.0},
          {std::string("K-101"), std::string("2015.01.25"), 27000.0},
          {std::string("K-102"), std::string("2015.02.11"), 30000.0}});
}

// Registers the chart forms up front, so that the pie window exists by the time the "pie" script
// asks for it.
void RegisterCharts() {
  for (const TStatisticsForm& form : StatisticsChartForms())
    form.Register();
}

const bool Added265 =
    AddShotForm("TForm265", {[]() -> QWidget& {
                               // The invoices and the chart forms come first, so the window finds
                               // both when it is created.
                               SeedInvoices();
                               RegisterCharts();
                               return CreateShotForm<TForm265>();
                             },
                             {{"pie", [](QWidget& form) {
                                 // Calls the grid's double-click handler directly, so no mouse
                                 // position is needed; the record that is current at that moment
                                 // decides which supplier's pie opens.
                                 static_cast<TValueDistributionForm&>(form).DBGrid1DblClick();
                               }}}});

const bool Added235 = AddShotForm(
    "TForm235", {[]() -> QWidget& {
                   // The rows must be in the tables before "collected" presses the button that
                   // gathers them.
                   SeedReceivables();
                   return CreateShotForm<TForm235>();
                 },
                 {{"collected", [](QWidget& form) { FormDriver(form).Press("BitBtn2"); }}}});

} // namespace
