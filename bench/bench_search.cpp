// The incremental search window over 100,000 incoming invoices (TForm60, by invoice
// number), as a user meets it: opening the window (the table switches from the supplier
// order to the invoice-number order, counts, goes to its first record, paints) and
// closing it (the order goes back); then typing "2015/12345" key by key, each keystroke
// one search and one repaint of the window. Medians and maxima over the rounds and the
// keystrokes. The budgets: a keystroke under 50 ms, opening and closing under 1 s. There is
// no peer: the figures stand against the budgets.
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
// ORMIDAL_BENCH_ROUNDS=N (default 5) repeats the measures.
#include "BenchSupport.h"

#include "DataModule2.h"
#include "ProgramData.h"
#include "ProgramDatabase.h"
#include "QvlTable.h"
#include "UiApplication.h"
#include "Unit60.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int Invoices = 100000;
const QString Typed = "2015/12345";

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty()      ? 0
         : v.size() % 2 ? v[v.size() / 2]
                        : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double Max(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// The window paints as a screen would (grab renders every visible control).
void Paint(QWidget& form) {
  QApplication::processEvents();
  form.grab();
}

void Report(const char* name, const std::vector<double>& seconds, double budget) {
  std::printf("%-34s %10.2f %10.2f %10.1f\n", name, Median(seconds) * 1e3, Max(seconds) * 1e3,
              budget);
}

} // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TOrmApplication application(argc, argv);
  int rounds = 5;
  if (const char* r = std::getenv("ORMIDAL_BENCH_ROUNDS")) rounds = std::max(1, std::atoi(r));
  try {
    TBenchDir dir;
    const std::string path = dir.Path() + "/data";
    ProgramDatabase::Create(path);
    auto dataModule = std::make_unique<TDataModule2>(path);
    SetDataModule2(dataModule.get());
    dataModule->OpenAll();
    TQvlTable& table = *dataModule->tbl_In_Szamla;
    const TTimes filled = Measure([&] {
      // Numbers in a scattered order, so that the index is not the order of writing.
      for (int i = 0; i < Invoices; ++i) {
        const int number = 10000 + (i * 7919) % 90000;
        table.Append();
        table.FieldByName("SZALL")->SetAsString("Szállító " + std::to_string(i % 997) + " Kft.");
        table.FieldByName("SZLASZ")->SetAsString(std::to_string(2014 + i % 3) + "/" +
                                                 std::to_string(number));
        table.FieldByName("SZLAKELET")->SetAsString(std::to_string(2014 + i % 3) + ".06.15");
        table.Post();
      }
      table.Append(); // the invoice the script types
      table.FieldByName("SZALL")->SetAsString("Keresett Kft.");
      table.FieldByName("SZLASZ")->SetAsString(Typed.toStdString());
      table.Post();
    });
    std::printf("%d invoices written in %.1f s\n\n", Invoices, filled.Wall);
    table.SetIndexName("SZALL");

    TForm60& form = Forms::Register<TForm60>();
    auto& edit = *form.findChild<QLineEdit*>("Edit1");
    std::vector<double> open, close, keystroke;
    for (int round = 0; round < rounds; ++round) {
      open.push_back(Measure([&] {
                       form.show();
                       Paint(form);
                     }).Wall);
      for (const QChar c : Typed) {
        keystroke.push_back(Measure([&] {
                              QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                              QApplication::sendEvent(&edit, &press);
                              Paint(form);
                            }).Wall);
      }
      if (table.FieldByName("SZLASZ")->AsString() != Typed.toStdString())
        throw std::runtime_error("the search reached " + table.FieldByName("SZLASZ")->AsString());
      close.push_back(Measure([&] {
                        form.Close();
                        QApplication::processEvents();
                      }).Wall);
      if (table.IndexName() != "SZALL") throw std::runtime_error("the order was not given back");
    }
    std::printf("%-34s %10s %10s %10s\n", "TForm60, 100,000 invoices (ms)", "median", "max",
                "budget");
    Report("keystroke: search and repaint", keystroke, 50);
    Report("opening (index switch, paint)", open, 1000);
    Report("closing (index switch back)", close, 1000);
    Forms::Clear();
    SetDataModule2(nullptr);
    dataModule.reset();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_search: %s\n", e.what());
    return 1;
  }
  return 0;
}
