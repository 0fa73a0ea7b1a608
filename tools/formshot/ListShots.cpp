// The list reports for formshot: the previews of TQuickReport107 (receivables with their
// partners' addresses and settlements, first page) and TQuickReport149 (incoming invoices
// with the sums), on the shot database's partners. The script "zoom" shows the page at
// twice the fitted size.
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "DbFields.h"
#include "ListReports.h"
#include "QRPreview.h"
#include "QuickRep.h"
#include "QvlTable.h"
#include "ShotDatabase.h"
#include "Variants.h"

#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

namespace {
// Fills the shot data module's tables and turns a report over them into a preview widget. Each
// registered opener appends its rows first and calls PreviewOf last, because the report is built
// from the tables as they stand then. The report is owned by PreviewOf and destroyed when it
// returns, while the preview goes on to the caller and to the zoom script.
QWidget& PreviewOf(const char* id) {
  const std::unique_ptr<TQuickReport> report = MakeListReport(id);
  return ShotPreview(*report);
}

// Has to stay above the two registrations: objects in one source file are initialised in order,
// and both copy this map.
const std::map<std::string, std::function<void(QWidget&)>> Scripts = {
    {"zoom", [](QWidget& preview) {
       static_cast<TQRPreview&>(preview).ZoomIn();
       static_cast<TQRPreview&>(preview).ZoomIn();
     }}};

const bool ListReceivablesAdded =
    AddShotForm("TQuickReport107",
                {[]() -> QWidget& {
                   TDataModule2& data = ShotDataModule();
                   // In each row KIEGY and MEGFIZ add up to SUMBR, as 500000 + 770000 = 1270000
                   // for K-2026/016, and SUMKIEGY is true only where MEGFIZ is 0.
                   Append(*data.tbl_Vev_sz_k,
                          {"SZLASZ", "SZLAKELET", "FIZHI", "FIZMOD", "SUMBR", "SUMAFA", "VEVO",
                           "KIEGY", "MEGFIZ", "SUMKIEGY"},
                          {{"K-2026/014", "2026.02.01", "2026.02.15", "Átutalás", 254000.0, 54000.0,
                            "Kovács és Társa Kft", 254000.0, 0.0, true},
                           {"K-2026/015", "2026.02.03", "2026.03.05", "Készpénz", 12700.0, 2700.0,
                            "Szabó Bt", 0.0, 12700.0, false},
                           {"K-2026/016", "2026.02.09", "2026.02.24", "Átutalás", 1270000.0,
                            270000.0, "Tóth Zrt", 500000.0, 770000.0, false}});
                   // The settlements belong to two different invoices, while a linked detail table
                   // follows the master's current record, so the link is taken off for the
                   // appending and its source kept for putting back.
                   TDataSource* master = data.tbl_Vev_sz_k_tet->MasterSource();
                   data.tbl_Vev_sz_k_tet->SetMasterSource(nullptr);
                   // The amounts match KIEGY above: 150000 + 104000 = 254000 for K-2026/014, one
                   // row of 500000 for K-2026/016 and none for the unpaid K-2026/015.
                   Append(*data.tbl_Vev_sz_k_tet, {"SZLASZ", "FIZMOD", "DAT", "OSSZEG", "MEGJ"},
                          {{"K-2026/014", "Átutalás", "2026.02.10", 150000.0, "első részlet"},
                           {"K-2026/014", "Készpénz", "2026.02.14", 104000.0, "hátralék"},
                           {"K-2026/016", "Átutalás", "2026.02.20", 500000.0, "előleg"}});
                   data.tbl_Vev_sz_k_tet->SetMasterSource(master);
                   data.tbl_Vev_sz_k->First();
                   return PreviewOf("TQuickReport107");
                 },
                 Scripts});

const bool ListInvoicesAdded = AddShotForm(
    "TQuickReport149",
    {[]() -> QWidget& {
       TDataModule2& data = ShotDataModule();
       Append(*data.tbl_In_Szamla,
              {"SZALL", "SZLASZ", "SZLAKELET", "FIZHI", "SUMNETT", "SUMAFA", "SUMBR"},
              {{"Kovács és Társa Kft", "A-2026/001", "2026.03.01", "2026.03.15", 100000.0, 27000.0,
                127000.0},
               {"Szabó Bt", "B-17", "2026.03.04", "2026.03.04", 8000.0, 2160.0, 10160.0},
               {"Tóth Zrt", "TZ-2026-000123456", "2026.03.06", "2026.04.05", 1234567.0, 333333.0,
                1567900.0}});
       return PreviewOf("TQuickReport149");
     },
     Scripts});
} // namespace
