// The data grid over an engine table of 100,000 rows and six columns, as a grid view of
// the program shows it: the time to the first paint of a freshly opened table, a page
// down (the average of 100, each painted), End and Home (Ctrl+End, Ctrl+Home, painted);
// then the same under a filter that lets every second row through (its first paint is
// switching the filter on). The budgets: first paint under 0.2 s, a page down under
// 30 ms, End under 1 s. There is no peer: the figures stand against the budgets.
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
// ORMIDAL_BENCH_ROUNDS=N (default 3) repeats the measures; the medians are printed.
#include "BenchSupport.h"
#include "EngineTables.h"

#include "DataSource.h"
#include "DbGrid.h"
#include "QvlTable.h"
#include "UiApplication.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int Rows = 100000;
constexpr int PageDowns = 100;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty()      ? 0
         : v.size() % 2 ? v[v.size() / 2]
                        : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void Press(TDBGrid& grid, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(&grid, &press);
}

// The grid paints as a screen would (grab renders every visible cell).
void Paint(TDBGrid& grid) {
  grid.grab();
}

struct TFigures {
  std::vector<double> FirstPaint, PageDown, End, Home;
};

// One pass: the grid is painted after each step; times in seconds.
void Pass(TDBGrid& grid, TQvlTable& table, TFigures& figures, const std::function<void()>& open,
          const std::string& expectLast) {
  figures.FirstPaint.push_back(Measure([&] {
                                 open();
                                 Paint(grid);
                               }).Wall);
  figures.PageDown.push_back(Measure([&] {
                               for (int i = 0; i < PageDowns; ++i) {
                                 Press(grid, Qt::Key_PageDown);
                                 Paint(grid);
                               }
                             }).Wall /
                             PageDowns);
  figures.End.push_back(Measure([&] {
                          Press(grid, Qt::Key_End, Qt::ControlModifier);
                          Paint(grid);
                        }).Wall);
  if (table.FieldByName("NEV")->AsString() != expectLast)
    throw std::runtime_error("End reached " + table.FieldByName("NEV")->AsString());
  figures.Home.push_back(Measure([&] {
                           Press(grid, Qt::Key_Home, Qt::ControlModifier);
                           Paint(grid);
                         }).Wall);
}

void Report(const char* name, const TFigures& f) {
  std::printf("%-26s %12.1f %12.2f %12.1f %12.1f\n", name, Median(f.FirstPaint) * 1e3,
              Median(f.PageDown) * 1e3, Median(f.End) * 1e3, Median(f.Home) * 1e3);
}

} // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TOrmApplication application(argc, argv);
  int rounds = 3;
  if (const char* r = std::getenv("ORMIDAL_BENCH_ROUNDS")) rounds = std::max(1, std::atoi(r));
  try {
    TBenchDir dir;
    TEngineTables tables(dir.Path());
    TQvlTable items;
    tables.CreateItems(items);
    const TTimes filled = Measure([&] {
      for (int i = 1; i <= Rows; ++i)
        items.AppendRecord({Variant("Tétel " + std::to_string(i)), Variant(i), Variant(i * 1.5),
                            Variant(i % 2 == 0), Variant("2024.01.15"), Variant("Magyarország")});
    });
    std::printf("table of %d rows written in %.2f s\n", Rows, filled.Wall);

    TDataSource source;
    source.SetDataSet(&items);
    TDBGrid grid;
    grid.AddColumn({"NEV", "Név", 140});
    grid.AddColumn({"DB", "Darab", 70, Qt::AlignRight, Qt::AlignRight});
    grid.AddColumn({"AR", "Ár", 80, Qt::AlignRight, Qt::AlignRight});
    grid.AddColumn({"AKTIV", "Aktív", 50, Qt::AlignHCenter, Qt::AlignHCenter});
    grid.AddColumn({"DAT", "Dátum", 90, Qt::AlignHCenter, Qt::AlignHCenter});
    grid.AddColumn({"ORSZ", "Ország", 120});
    grid.resize(620, 600);
    grid.SetDataSource(&source);
    grid.show();
    QApplication::processEvents();
    std::printf("%d lines visible\n\n", grid.VisibleRowCount());

    TFigures plain, filtered;
    for (int round = 0; round < rounds; ++round) {
      items.Close();
      Pass(
          grid, items, plain, [&] { items.Open(); }, "Tétel " + std::to_string(Rows));
      items.SetFilter("AKTIV = 'true'");
      Pass(
          grid, items, filtered, [&] { items.SetFiltered(true); }, "Tétel " + std::to_string(Rows));
      items.SetFiltered(false);
    }
    std::printf("%-26s %12s %12s %12s %12s\n", "grid, 100,000 rows (ms)", "first paint",
                "page down", "End", "Home");
    Report("whole table", plain);
    Report("filter passing half", filtered);
    std::printf("%-26s %12.1f %12.2f %12.1f %12s\n", "budget", 200.0, 30.0, 1000.0, "-");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_dbgrid: %s\n", e.what());
    return 1;
  }
  return 0;
}
