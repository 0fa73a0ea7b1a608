// The balance and overdue lists on the shots' program database: TForm321 over receivables
// of four customers with the preview of its report TQuickReport322, and TForm329 over the overdue
// ones under the start-up's filter (its script "column-hidden" switches "Fizetési mód" off).
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "FormDriver.h"
#include "OverdueListForm.h"
#include "QRPreview.h"
#include "QuickRep.h"
#include "QvlDbQuery.h"
#include "QvlTable.h"
#include "ShotDatabase.h"
#include "Unit321.h"
#include "Unit329.h"
#include "Variants.h"

#include <QAction>
#include <QCoreApplication>

#include <cmath>

namespace {

void SeedClaims() {
  TQvlTable& claims = *ShotDataModule().tbl_Vev_sz_k;
  if (!claims.IsEmpty()) return;
  struct TClaim {
    const char* Number;
    const char* Customer;
    const char* Method;
    const char* Date;
    const char* Due;
    double Gross, Paid;
  };
  const TClaim rows[] = {
      {"K-2015/101", "Kovács és Társa Kft.", "Átutalás", "2015.06.02", "2015.06.17", 127000, 0},
      {"K-2015/102", "Béta Bt.", "Készpénz", "2015.06.11", "2015.06.11", 63500, 30000},
      {"K-2015/103", "Alfa Építő Zrt.", "Átutalás", "2015.07.02", "2015.08.01", 2540000, 1000000},
      {"K-2015/104", "Kovács és Társa Kft.", "Utánvét", "2015.07.20", "2015.07.28", 18415, 0},
      {"K-2015/105", "Gamma Kereskedelmi Kft.", "Átutalás", "2015.07.25", "2099.12.31", 50800, 0},
  };
  std::vector<std::vector<Variant>> values;
  for (const TClaim& c : rows)
    values.push_back({std::string(c.Number), std::string(c.Customer), std::string(c.Method),
                      std::string(c.Date), std::string(c.Due), c.Gross,
                      double(std::lround(c.Gross * 27 / 127)), c.Paid, c.Gross - c.Paid, false,
                      true});
  Append(claims,
         {"SZLASZ", "VEVO", "FIZMOD", "SZLAKELET", "FIZHI", "SUMBR", "SUMAFA", "KIEGY", "MEGFIZ",
          "SUMKIEGY", "ERT"},
         values);
}

const bool Added321 = AddShotForm("TForm321", {[]() -> QWidget& {
                                                 SeedClaims();
                                                 return CreateShotForm<TForm321>();
                                               },
                                               {}});

// The preview goes with the application (a static one would outlive it).
const bool Added322 = AddShotForm(
    "TQuickReport322", {[]() -> QWidget& {
                          SeedClaims();
                          auto& form = static_cast<TBalanceListForm&>(CreateShotForm<TForm321>());
                          TQvlDbQuery& rows = form.Query1();
                          rows.Open();
                          static TQRPreview* preview = nullptr;
                          const std::unique_ptr<TQuickReport> report =
                              MakeBalanceReport(form.Spec(), rows);
                          preview = new TQRPreview(report->Prepare(), report->Title);
                          preview->resize(900, 1000);
                          qAddPostRoutine([] {
                            delete preview;
                            preview = nullptr;
                          });
                          return *preview;
                        },
                        {}});

const bool Added329 = AddShotForm(
    "TForm329", {[]() -> QWidget& {
                   SeedClaims();
                   TQvlTable& claims = *ShotDataModule().tbl_Vev_sz_k;
                   claims.SetFilter("\"FIZHI\"<='2015.08.09' and SUMKIEGY='false' and ERT='true'");
                   claims.SetFiltered(true);
                   return CreateShotForm<TForm329>();
                 },
                 {{"column-hidden", [](QWidget& form) {
                     static_cast<TOverdueListForm&>(form).ColumnItem(3).trigger();
                   }}}});

} // namespace
