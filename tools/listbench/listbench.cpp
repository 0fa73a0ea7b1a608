// listbench: the driver of bench/lists.sh.
//   listbench fill DIR CLAIMS SETTLEMENTS   makes a program database in DIR with that many
//       receivables of 200 partners and that many settlements per receivable
//   listbench run DIR PDF   opens the database as the program does and renders the full
//       receivables list (TQuickReport107) into PDF; prints the seconds of laying it out and
//       of the whole, the pages and the pages per second
#include "DataModule2.h"
#include "ListReports.h"
#include "ProgramData.h"
#include "ProgramDatabase.h"
#include "QRDocument.h"
#include "QuickRep.h"
#include "QvlDatabase.h"
#include "QvlTable.h"
#include "UiApplication.h"

#include <QApplication>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>

namespace {
// Parsing stops at the first character that is not a digit, so "12x" gives 12. Text with no
// leading number, or one too large for an int, leaves the 0, and Fill's loop over that count then
// adds no rows.
int Number(const char* text) {
  int value = 0;
  std::from_chars(text, text + std::char_traits<char>::length(text), value);
  return value;
}

// The index wraps at 200, so every non-negative i names one of the partner rows Fill makes: 203
// gives "Partner 3 Kft.".
std::string PartnerName(int i) {
  return "Partner " + std::to_string(i % 200) + " Kft.";
}

int Fill(const std::string& dir, int claims, int settlements) {
  ProgramDatabase::Create(dir);
  TQvlDatabase database;
  database.SetDatabaseName("ListBench");
  database.SetLocation(dir);
  database.SetConnected(true);
  TQvlTable partner, head, item;
  for (TQvlTable* table : {&partner, &head, &item})
    table->SetDatabaseName("ListBench");
  partner.SetTableName("Partner");
  head.SetTableName("Vev_sz_k");
  item.SetTableName("Vev_sz_k_tet");
  for (TQvlTable* table : {&partner, &head, &item})
    table->Open();
  for (int i = 0; i < 200; ++i) {
    partner.Append();
    partner.FieldByName("NEV")->SetAsString(PartnerName(i));
    // Runs from 1000 to 2393 in steps of 7, so it keeps four digits for all 200 rows.
    partner.FieldByName("IRSZAM")->SetAsString(std::to_string(1000 + i * 7));
    partner.FieldByName("TELEP")->SetAsString("Budapest");
    partner.FieldByName("UTCA")->SetAsString("Fő utca");
    partner.FieldByName("HAZSZ")->SetAsString(std::to_string(i + 1));
    partner.Post();
  }
  for (int i = 0; i < claims; ++i) {
    // Starting at 100000 keeps the number at six digits for up to 900000 claims. The settlement
    // rows below repeat it in SZLASZ, which ties them to their head row.
    const std::string number = "K-2026-" + std::to_string(100000 + i);
    head.Append();
    head.FieldByName("SZLASZ")->SetAsString(number);
    // 7 and 200 share no factor, so 200 claims in a row reach each partner once, in scattered
    // order: claim 29 goes to partner 3.
    head.FieldByName("VEVO")->SetAsString(PartnerName(i * 7));
    head.FieldByName("SZLAKELET")->SetAsString("2026.03.04");
    head.FieldByName("FIZHI")->SetAsString("2026.04.03");
    head.FieldByName("FIZMOD")->SetAsString("Átutalás");
    // The amounts balance in each row: SUMBR is KIEGY plus MEGFIZ, as 12705 = 10000 + 2705 for i =
    // 5.
    head.FieldByName("SUMBR")->SetAsFloat(12700.0 + i);
    head.FieldByName("SUMAFA")->SetAsFloat(2700.0);
    head.FieldByName("KIEGY")->SetAsFloat(10000.0);
    head.FieldByName("MEGFIZ")->SetAsFloat(2700.0 + i);
    head.FieldByName("SUMKIEGY")->SetAsBoolean(false);
    head.Post();
    for (int k = 0; k < settlements; ++k) {
      item.Append();
      item.FieldByName("SZLASZ")->SetAsString(number);
      item.FieldByName("FIZMOD")->SetAsString(k % 2 ? "Készpénz" : "Átutalás");
      // One digit completes the day, so the dates go from 2026.03.10 to 2026.03.19 and start again
      // after ten settlements.
      item.FieldByName("DAT")->SetAsString("2026.03.1" + std::to_string(k % 10));
      item.FieldByName("OSSZEG")->SetAsFloat(5000.0);
      item.FieldByName("MEGJ")->SetAsString(std::to_string(k + 1) + ". részlet");
      item.Post();
    }
  }
  for (TQvlTable* table : {&partner, &head, &item})
    table->Close();
  database.SetConnected(false);
  return 0;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Run(int argc, char** argv, const std::string& dir, const QString& pdf) {
  // Qt reads this variable when the application object is built, so it has to be set before that.
  // A value already in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  InstallFontSubstitutions();
  TDataModule2 data(dir);
  data.OpenAll();
  SetDataModule2(&data);
  // Started once the tables are open, so opening them is not measured, while making the report is.
  const auto start = std::chrono::steady_clock::now();
  int pages = 0;
  double layout = 0;
  {
    const std::unique_ptr<TQuickReport> report = MakeListReport("TQuickReport107");
    const TQRDocument document = report->Prepare();
    layout = Seconds(start);
    pages = document.PageCount;
    if (!document.SaveToPdf(pdf, report->Title)) return 1;
  }
  // Taken after the block has closed, so it also covers writing the PDF and destroying the report
  // and its document.
  const double total = Seconds(start);
  SetDataModule2(nullptr);
  // The rate divides by the whole time, not the layout time: 300 pages with 2 s of layout and 3 s
  // in total print as 100 pages/s.
  std::printf("layout %.2f s   total with PDF %.2f s   %d pages   %.0f pages/s\n", layout, total,
              pages, pages / total);
  return 0;
}
} // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  // argc counts the program's name too, so fill with its three arguments makes 5. A wrong count
  // falls through to the usage text and status 2.
  if (command == "fill" && argc == 5) return Fill(argv[2], Number(argv[3]), Number(argv[4]));
  if (command == "run" && argc == 4)
    return Run(argc, argv, argv[2], QString::fromLocal8Bit(argv[3]));
  std::fprintf(stderr, "usage: listbench fill DIR CLAIMS SETTLEMENTS | run DIR PDF\n");
  return 2;
}
