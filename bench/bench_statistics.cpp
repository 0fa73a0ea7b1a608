// Range statistics over 100,000 incoming invoices (dates over three years, 2,000
// suppliers, net totals up to 10 million): TForm269 with five date ranges and TForm276
// with five amount ranges, and both with whole years and amount bands over every invoice
// (net 28 to 30 billion a year), timed from "Elkészít" to the result window's first paint (the
// five grouped queries with their totals, the five Stat_tmp rows, the result window's
// walk of them, and the deletion after it closes). The peer: the same five grouped
// SELECTs in SQLite over the same rows with the same indexes. Budgets: under 0.5 s a run,
// and within 2 x SQLite.
//
// The distribution and summary windows over the same invoices and 100,000 receivables with
// 150,000 settlement rows: TForm265 (suppliers) from showing to its first paint with the
// totals, TForm282's and TForm235's "Adatgyűjtés". Peers: the same GROUP BY; COUNT(DISTINCT
// …), MIN, MAX, AVG and SUM; the day averages by a join of the settlements to their heads.
// Budgets: 1 s, 2 s and 4 s, each within 3 x SQLite.
//
// The balance list of the same invoices by supplier: TForm325 from showing to its first
// paint, and its report TQuickReport326 (2,000 blocks) written as a PDF. The peer: the
// same grouped and ordered SELECT in SQLite. Budgets: 1 s and within 2 x SQLite; the PDF
// under 10 s.
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
// ORMIDAL_BENCH_ROUNDS=N (default 10) sets the runs; the medians are printed.
#include "BenchSupport.h"

#include "BalanceListForm.h"
#include "DataModule2.h"
#include "MaskEdit.h"
#include "ProgramData.h"
#include "ProgramDatabase.h"
#include "QuickRep.h"
#include "QvlDbQuery.h"
#include "QvlTable.h"
#include "RangeResultForm.h"
#include "RangeStatisticsForm.h"
#include "SummaryForm.h"
#include "UiApplication.h"
#include "UiDialogs.h"
#include "UiModal.h"
#include "Unit235.h"
#include "Unit265.h"
#include "Unit269.h"
#include "Unit270.h"
#include "Unit276.h"
#include "Unit277.h"
#include "Unit282.h"
#include "Unit325.h"
#include "ValueDistributionForm.h"

#include <QApplication>
#include <QPushButton>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// MakeInvoices and MakeReceivables both loop to this count. The limit of 150,000 payments is
// written out separately and does not follow it: about three quarters of the heads are settled,
// and two payments each give roughly that number at 100,000.
constexpr int Invoices = 100000;

// Net is a whole number; the tax and the gross are not kept here but computed from it while
// writing, once for the program's table and once for the peer's.
struct TInvoice {
  std::string Number, Supplier, Date, Method, Town;
  int Net;
};

// The empty last entry leaves about a fifth of the rows without a payment method, which the peer's
// FIZMOD <> '' conditions then have to skip. Receivables pick their entry by gross % 5, so the
// array must keep five entries.
const char* const Methods[] = {"Készpénz", "Átutalás", "Utánvét", "Bankkártya", ""};

// The seed is fixed, so repeated runs of one build measure the same rows. Adding, dropping or
// moving a draw changes every later row, and figures taken before and after are then no longer
// over the same data.
std::vector<TInvoice> MakeInvoices() {
  std::mt19937 random(42);
  std::vector<TInvoice> invoices;
  invoices.reserve(Invoices);
  for (int i = 0; i < Invoices; ++i) {
    const int day = int(random() % (3 * 365));
    // This makes valid dates rather than converting a day number: the day of the month comes from
    // the whole day count, not from the position in the month. Day 400 gives 2016, month 1 + 35 /
    // 31 = 2 and day 1 + 400 % 28 = 9, so 2016.02.09. Days stop at 28, so February needs no
    // special case.
    const int year = 2015 + day / 365, month = 1 + day % 365 / 31 % 12, dom = 1 + day % 28;
    char date[16];
    // Zero-padded year, month and day make text order equal date order, which the >= and <= of the
    // peer's range query on SZLAKELET rely on.
    std::snprintf(date, sizeof date, "%04d.%02d.%02d", year, month, dom);
    // Many small invoices and few large ones: 100 to 10 million, evenly on a log scale.
    const double exponent = 2 + 5 * std::uniform_real_distribution<double>(0, 1)(random);
    // The braces evaluate their items left to right, so supplier, method and town take their draws
    // in that order. The net is cut to a whole number: an exponent of 4.5 gives 31622. The
    // exponent stays below 7, so the net stays below 10 million.
    invoices.push_back({"SZ" + std::to_string(i), "Szállító " + std::to_string(random() % 2000),
                        date, Methods[random() % 5], "Település " + std::to_string(random() % 300),
                        int(std::pow(10.0, exponent))});
  }
  return invoices;
}

// A few days and narrow amount bands; every query still reads the whole table, since
// neither field has an index.
const std::vector<std::pair<std::string, std::string>> DateRanges = {{"2015.01.01", "2015.01.02"},
                                                                     {"2015.06.01", "2015.06.02"},
                                                                     {"2016.03.10", "2016.03.11"},
                                                                     {"2016.11.20", "2016.11.21"},
                                                                     {"2017.07.01", "2017.07.02"}};
// The first four bands touch without overlapping: nets are whole numbers, so nothing falls between
// 2000 and 2001. The fifth is a narrow band near the top, where invoices are sparse.
const std::vector<std::pair<std::string, std::string>> AmountRanges = {
    {"0", "2000"}, {"2001", "5000"}, {"5001", "15000"}, {"15001", "30000"}, {"9000000", "9050000"}};

// Whole years and bands over every invoice: each range's sums pass 2^31 forints.
const std::vector<std::pair<std::string, std::string>> YearRanges = {
    {"2015.01.01", "2015.12.31"}, {"2016.01.01", "2016.12.31"}, {"2017.01.01", "2017.12.31"}};
// The bands are nested, with one upper bound above the largest net. On the log scale the lower
// bound 100000 keeps about 40% of the invoices, (7 - 5) / 5, and 1000000 about 20%. The upper
// bound must still fit an int, because TimeSqlite reads it with std::stoi.
const std::vector<std::pair<std::string, std::string>> WideAmountRanges = {
    {"0", "999999999"}, {"100000", "999999999"}, {"1000000", "999999999"}};

// One run through the window: the ranges typed, "Elkészít" pressed, the result window
// painted once and closed.
double TimeWindowRun(TRangeStatisticsForm& input,
                     const std::vector<std::pair<std::string, std::string>>& ranges) {
  input.show();
  for (size_t line = 0; line < ranges.size(); ++line) {
    input.MaskEdit(int(2 * line + 1)).SetText(QString::fromStdString(ranges[line].first));
    input.MaskEdit(int(2 * line + 2)).SetText(QString::fromStdString(ranges[line].second));
  }
  // Stays 0 if the click ends without the result window having been shown, so a zero in the
  // results means that no paint was timed.
  double seconds = 0;
  std::chrono::steady_clock::time_point start;
  // The hook refuses a dialog of another type, so the time cannot come from the wrong window. The
  // script it returns gets the shown dialog, and grab() makes it paint at once. The clock is read
  // before done(0), so closing the window and the work after it are not in the figure.
  SetModalHook([&](QDialog& dialog) -> TModalScript {
    if (!dynamic_cast<TRangeResultForm*>(&dialog))
      throw std::runtime_error("unexpected window " + dialog.windowTitle().toStdString());
    return [&](QDialog& shown) {
      shown.grab();
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      shown.done(0);
    };
  });
  // The clock starts after the edits are filled, so typing the ranges is not counted. It must be
  // set before the click, because the hook's script reads start while click() is still running.
  start = std::chrono::steady_clock::now();
  input.findChild<QPushButton*>("BitBtn2")->click();
  // The script holds references to the locals seconds and start, so the hook must be gone before
  // this function returns.
  SetModalHook(nullptr);
  input.hide();
  return seconds;
}

// Runs the grouped query once per range on one prepared statement and returns the wall seconds for
// all of them, preparing included. The column name is built into the text because SQL cannot bind
// a name as a parameter; dates selects whether the bounds are bound as text or as integers.
double TimeSqlite(sqlite3* db, const char* field, bool dates,
                  const std::vector<std::pair<std::string, std::string>>& ranges) {
  const std::string sql = std::string("SELECT ") + field + ", COUNT(" + field +
                          "), SUM(SUMNETT), SUM(SUMAFA), SUM(SUMBR) FROM In_Szamla WHERE (" +
                          field + " >= ?1) AND (" + field + " <= ?2) GROUP BY " + field;
  return Measure([&] {
           sqlite3_stmt* statement = nullptr;
           sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
           // Adding up the count and the three sums makes SQLite hand over the values of every
           // group, and DoNotOptimize below keeps the compiler from dropping the total.
           int64_t total = 0;
           for (const auto& [low, high] : ranges) {
             if (dates) {
               sqlite3_bind_text(statement, 1, low.c_str(), -1, SQLITE_TRANSIENT);
               sqlite3_bind_text(statement, 2, high.c_str(), -1, SQLITE_TRANSIENT);
             } else {
               sqlite3_bind_int(statement, 1, std::stoi(low));
               sqlite3_bind_int(statement, 2, std::stoi(high));
             }
             while (sqlite3_step(statement) == SQLITE_ROW)
               total += sqlite3_column_int64(statement, 1) + sqlite3_column_int64(statement, 2) +
                        sqlite3_column_int64(statement, 3) + sqlite3_column_int64(statement, 4);
             // A statement must be reset before new values can be bound; without this the next
             // range's binds would fail and the old bounds would stay in place.
             sqlite3_reset(statement);
           }
           sqlite3_finalize(statement);
           benchmark::DoNotOptimize(total);
         })
      .Wall;
}

// Receivables: one head per invoice number, settled fully, partly or not at all; 150,000
// payments over the settled ones.
struct TReceivable {
  // Settled is 0, half of Gross rounded down, or Gross itself, so the open rest, Gross - Settled,
  // is not negative. Full is true exactly when the two are equal.
  std::string Number, Customer, Date, Due;
  int Gross, Settled;
  bool Full;
};
// Carries no amount: both sides store 1 for each payment, so the payments do not add up to the
// head's Settled. The peer's queries read the payment's date and invoice number, not its amount.
struct TPayment {
  std::string Number, Date;
};

// Counts in a calendar of 12 months of 28 days, 336 to the year, so a later day gives a later
// text. Day 30 is month 1 + 30 / 28 = 2 and day 1 + 30 % 28 = 3: 2015.02.03. The highest day used
// here, 929, gives 2017.10.06.
std::string DayText(int day) {
  const int year = 2015 + day / 336, month = 1 + day % 336 / 28, dom = 1 + day % 28;
  char date[16];
  std::snprintf(date, sizeof date, "%04d.%02d.%02d", year, month, dom);
  return date;
}

// Appends to both vectors and expects them empty. The heads must be complete before the payments
// are made, since a payment copies its head's number and depends on its Settled. The generator has
// a seed of its own, so changes to the invoices' draws leave these rows as they are.
void MakeReceivables(std::vector<TReceivable>& heads, std::vector<TPayment>& payments) {
  std::mt19937 random(7);
  for (int i = 0; i < Invoices; ++i) {
    const int day = int(random() % 900);
    const int gross = 1000 + int(random() % 200000);
    const int kind = int(random() % 4); // 0 open, 1 partly, 2 and 3 fully settled
    // Gross is at least 1000, so a half is at least 500 and Settled == 0 marks the open heads
    // alone. A partly settled gross of 1001 gives 500 settled and 501 open.
    const int settled = kind == 0 ? 0 : kind == 1 ? gross / 2 : gross;
    char number[16];
    std::snprintf(number, sizeof number, "V%06d", i);
    heads.push_back({number, "Vevő " + std::to_string(random() % 2000), DayText(day),
                     DayText(day + 30), gross, settled, kind >= 2});
  }
  // Two payments to every settled head, until there are 150,000.
  for (size_t i = 0; i < heads.size() && payments.size() < 150000; ++i) {
    // How many heads are settled depends on the draws, so the loop may run out of heads just below
    // 150,000 payments, or reach the limit and leave the last settled heads without payments. The
    // limit is even, so a pair is not split.
    if (heads[i].Settled == 0) continue;
    // The payment day is drawn independently of the head's day, so a payment can lie before its
    // invoice date or due date. The peer's averages take the absolute difference for this reason.
    payments.push_back({heads[i].Number, DayText(int(random() % 930))});
    payments.push_back({heads[i].Number, DayText(int(random() % 930))});
  }
}

// Shows a window, presses its "Adatgyűjtés" and answers the seconds to the painted figures.
double TimeCollection(TSummaryForm& form) {
  // Showing comes before the clock starts, so the figure holds the collection and the painting but
  // not the opening of the window. TimeDistribution does the opposite.
  form.show();
  const auto start = std::chrono::steady_clock::now();
  form.BitBtn2Click();
  form.grab();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  form.hide();
  return seconds;
}

// The seconds from showing a window to its first paint.
double TimeDistribution(QWidget& form) {
  // The clock starts before show(), because the work to be measured runs when the window is shown.
  // grab() then paints it at once, without waiting for the event loop.
  const auto start = std::chrono::steady_clock::now();
  form.show();
  form.grab();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Hiding makes the next round's show() a real showing again; on a window that is still visible
  // it would do nothing.
  form.hide();
  return seconds;
}

// Returns one wall time for the whole list, with each statement's preparing and finalizing
// included. Every column is read as an integer just to fetch it: SQLite turns a text such as
// 2015.01.01 into its leading number, 2015, so the total has no meaning of its own.
double TimeSqliteRows(sqlite3* db, const std::vector<std::string>& statements) {
  return Measure([&] {
           int64_t total = 0;
           for (const std::string& sql : statements) {
             sqlite3_stmt* statement = nullptr;
             sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
             while (sqlite3_step(statement) == SQLITE_ROW)
               for (int c = 0; c < sqlite3_column_count(statement); ++c)
                 total += sqlite3_column_int64(statement, c);
             sqlite3_finalize(statement);
           }
           benchmark::DoNotOptimize(total);
         })
      .Wall;
}

// The seconds to write a balance list's report as a PDF, the window showing.
double TimeBalanceReport(TBalanceListForm& form, const std::string& pdf) {
  form.show();
  const auto start = std::chrono::steady_clock::now();
  // Building the report is timed together with writing the file. A false result throws, so a
  // report that was not written does not enter the medians.
  if (!MakeBalanceReport(form.Spec(), form.Query1())->SaveToPdf(QString::fromStdString(pdf)))
    throw std::runtime_error("the balance report was not written");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  form.hide();
  return seconds;
}

} // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps a value already set in the environment. The call must come before
  // the application object is built, because Qt chooses its platform plugin then.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TOrmApplication application(argc, argv);
  // A run that fails ends the benchmark: it would time the failure.
  Application::SetExceptionHandler([](QObject*, std::exception_ptr error) {
    std::fprintf(stderr, "bench_statistics: %s\n",
                 Application::ExceptionText(error).toStdString().c_str());
    std::exit(1);
  });
  // A message to the user also ends the run, with its text on stderr: there is nobody to answer
  // it, and the time would include the message.
  SetMessageHook([](const TMessageRequest& request) -> int {
    std::fprintf(stderr, "bench_statistics: %s\n", request.Text.toStdString().c_str());
    std::exit(1);
  });
  int rounds = 10;
  // atoi gives 0 for text that is not a number, and max lifts 0 and negative values to 1, so the
  // medians have at least one run to work on.
  if (const char* r = std::getenv("ORMIDAL_BENCH_ROUNDS")) rounds = std::max(1, std::atoi(r));
  try {
    TBenchDir dir;
    ProgramDatabase::Create(dir.Path() + "/data");
    // The module opens the database that Create has just made in the same directory. It is opened
    // and set before the first Forms::Get, so it is in place when the windows run.
    TDataModule2 dataModule(dir.Path() + "/data");
    dataModule.OpenAll();
    SetDataModule2(&dataModule);
    const std::vector<TInvoice> invoices = MakeInvoices();

    TQvlTable& table = *dataModule.tbl_In_Szamla;
    const TTimes filled = Measure([&] {
      table.DisableControls();
      for (const TInvoice& invoice : invoices) {
        table.Append();
        table.FieldByName("SZLASZ")->SetAsString(invoice.Number);
        table.FieldByName("SZALL")->SetAsString(invoice.Supplier);
        table.FieldByName("SZLAKELET")->SetAsString(invoice.Date);
        table.FieldByName("FIZMOD")->SetAsString(invoice.Method);
        table.FieldByName("TELEP")->SetAsString(invoice.Town);
        table.FieldByName("SUMNETT")->SetAsFloat(invoice.Net);
        // Tax is 27% of the net, rounded to a whole number, and the gross adds that rounded tax: a
        // net of 101 gives 27 and 128. The peer's insert repeats the same expressions; change both
        // together, or the two sides sum different figures.
        table.FieldByName("SUMAFA")->SetAsFloat(std::round(invoice.Net * 0.27));
        table.FieldByName("SUMBR")->SetAsFloat(invoice.Net + std::round(invoice.Net * 0.27));
        table.Post();
      }
      table.EnableControls();
    });
    std::printf("%d invoices written in %.2f s\n", Invoices, filled.Wall);

    sqlite3* db = nullptr;
    sqlite3_open((dir.Path() + "/peer.db").c_str(), &db);
    Exec(db, "CREATE TABLE In_Szamla (SZLASZ TEXT, SZALL TEXT, SZLAKELET TEXT, RENDSZAM TEXT, "
             "SZLEVSZ TEXT, FIZMOD TEXT, TELEP TEXT, SUMNETT REAL, SUMAFA REAL, SUMBR REAL)");
    // Neither SZLAKELET nor SUMNETT gets an index, so the range queries must scan the table here
    // as well. The index on SZALL can serve the peer's grouping by supplier.
    for (const char* column : {"RENDSZAM", "SZALL", "SZLASZ", "SZLEVSZ"})
      Exec(db, (std::string("CREATE INDEX ") + column + " ON In_Szamla(" + column + ")").c_str());
    // One transaction for all the rows; otherwise SQLite would commit, and wait for the disk,
    // after each insert.
    Exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    // The values follow the column list in this text, not the order of the table. RENDSZAM and
    // SZLEVSZ are left out and stay NULL.
    sqlite3_prepare_v2(db,
                       "INSERT INTO In_Szamla (SZLASZ, SZALL, SZLAKELET, SUMNETT, SUMAFA, SUMBR, "
                       "FIZMOD, TELEP) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    for (const TInvoice& invoice : invoices) {
      sqlite3_bind_text(insert, 1, invoice.Number.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, invoice.Supplier.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, invoice.Date.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(insert, 4, invoice.Net);
      sqlite3_bind_double(insert, 5, std::round(invoice.Net * 0.27));
      sqlite3_bind_double(insert, 6, invoice.Net + std::round(invoice.Net * 0.27));
      sqlite3_bind_text(insert, 7, invoice.Method.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 8, invoice.Town.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec(db, "COMMIT");

    Forms::Register<TForm269>();
    Forms::Register<TForm270>();
    Forms::Register<TForm276>();
    Forms::Register<TForm277>();
    std::vector<double> dates, amounts, peerDates, peerAmounts, years, bands, peerYears,
        peerBands;
    // The program and SQLite take turns within a round, so a slow spell of the machine falls on
    // both sides rather than on one.
    for (int round = 0; round < rounds; ++round) {
      dates.push_back(TimeWindowRun(Forms::Get<TForm269>(), DateRanges));
      amounts.push_back(TimeWindowRun(Forms::Get<TForm276>(), AmountRanges));
      peerDates.push_back(TimeSqlite(db, "SZLAKELET", true, DateRanges));
      peerAmounts.push_back(TimeSqlite(db, "SUMNETT", false, AmountRanges));
      years.push_back(TimeWindowRun(Forms::Get<TForm269>(), YearRanges));
      bands.push_back(TimeWindowRun(Forms::Get<TForm276>(), WideAmountRanges));
      peerYears.push_back(TimeSqlite(db, "SZLAKELET", true, YearRanges));
      peerBands.push_back(TimeSqlite(db, "SUMNETT", false, WideAmountRanges));
    }
    std::printf("\n%-34s %12s %12s %8s %8s\n", "five ranges, median (ms)", "Ormidal", "SQLite",
                "ratio", "budget");
    // The ratio is the median of one side divided by the median of the other, not the median of
    // the rounds' ratios. The budget is printed as text for the reader to compare; it does not
    // affect the exit code.
    std::printf("%-34s %12.1f %12.1f %8.2f %8s\n", "TForm269, invoice dates", Median(dates) * 1e3,
                Median(peerDates) * 1e3, Median(dates) / Median(peerDates), "500 ms");
    std::printf("%-34s %12.1f %12.1f %8.2f %8s\n", "TForm276, net totals", Median(amounts) * 1e3,
                Median(peerAmounts) * 1e3, Median(amounts) / Median(peerAmounts), "2 x");
    std::printf("%-34s %12.1f %12.1f %8.2f %8s\n", "TForm269, three whole years",
                Median(years) * 1e3, Median(peerYears) * 1e3, Median(years) / Median(peerYears),
                "2 x");
    std::printf("%-34s %12.1f %12.1f %8.2f %8s\n", "TForm276, bands over all",
                Median(bands) * 1e3, Median(peerBands) * 1e3, Median(bands) / Median(peerBands),
                "2 x");

    // The receivables and their payments, in the program and in the peer.
    std::vector<TReceivable> heads;
    std::vector<TPayment> payments;
    MakeReceivables(heads, payments);
    TQvlTable& claims = *dataModule.tbl_Vev_sz_k;
    TQvlTable& paid = *dataModule.tbl_Vev_sz_k_tet;
    claims.DisableControls();
    paid.DisableControls();
    for (const TReceivable& head : heads) {
      claims.Append();
      claims.FieldByName("SZLASZ")->SetAsString(head.Number);
      claims.FieldByName("VEVO")->SetAsString(head.Customer);
      // The method is derived from the gross rather than stored, so the peer's insert below must
      // use the same index. A gross of 1004 gives entry 4, the empty method.
      claims.FieldByName("FIZMOD")->SetAsString(Methods[head.Gross % 5]);
      claims.FieldByName("SZLAKELET")->SetAsString(head.Date);
      claims.FieldByName("FIZHI")->SetAsString(head.Due);
      claims.FieldByName("SUMBR")->SetAsFloat(head.Gross);
      claims.FieldByName("KIEGY")->SetAsFloat(head.Settled);
      claims.FieldByName("MEGFIZ")->SetAsFloat(head.Gross - head.Settled);
      claims.FieldByName("SUMKIEGY")->SetAsBoolean(head.Full);
      claims.Post();
    }
    for (const TPayment& payment : payments) {
      paid.Append();
      paid.FieldByName("SZLASZ")->SetAsString(payment.Number);
      paid.FieldByName("DAT")->SetAsString(payment.Date);
      paid.FieldByName("OSSZEG")->SetAsFloat(1);
      paid.Post();
    }
    paid.EnableControls();
    claims.EnableControls();
    Exec(db, "CREATE TABLE Vev_sz_k (SZLASZ TEXT, VEVO TEXT, FIZMOD TEXT, SZLAKELET TEXT, "
             "FIZHI TEXT, SUMBR REAL, KIEGY REAL, MEGFIZ REAL, SUMKIEGY INTEGER)");
    Exec(db, "CREATE TABLE Vev_sz_k_tet (SZLASZ TEXT, DAT TEXT, OSSZEG REAL)");
    // An index on SZLASZ in either table lets the day averages find matching heads and payments by
    // lookup instead of comparing every pair of rows.
    for (const char* index :
         {"CREATE INDEX VSZLASZ ON Vev_sz_k(SZLASZ)",
          "CREATE INDEX VSZLAKELET ON Vev_sz_k(SZLAKELET)", "CREATE INDEX VVEVO ON Vev_sz_k(VEVO)",
          "CREATE INDEX TSZLASZ ON Vev_sz_k_tet(SZLASZ)"})
      Exec(db, index);
    Exec(db, "BEGIN");
    // The insert handle is reused, which is in order because the previous statement was finalized.
    // With no column list, the nine values must follow the order of the CREATE TABLE above.
    sqlite3_prepare_v2(db, "INSERT INTO Vev_sz_k VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert,
                       nullptr);
    for (const TReceivable& head : heads) {
      sqlite3_bind_text(insert, 1, head.Number.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, head.Customer.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, Methods[head.Gross % 5], -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, head.Date.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 5, head.Due.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(insert, 6, head.Gross);
      sqlite3_bind_double(insert, 7, head.Settled);
      sqlite3_bind_double(insert, 8, head.Gross - head.Settled);
      // Stored as 0 or 1, so SUM(SUMKIEGY) in the peer's summary counts the fully settled heads.
      sqlite3_bind_int(insert, 9, head.Full);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_prepare_v2(db, "INSERT INTO Vev_sz_k_tet VALUES (?, ?, 1)", -1, &insert, nullptr);
    for (const TPayment& payment : payments) {
      sqlite3_bind_text(insert, 1, payment.Number.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, payment.Date.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec(db, "COMMIT");
    std::printf("%zu receivables and %zu payments written\n", heads.size(), payments.size());

    const std::vector<std::string> distributionPeer = {
        "SELECT SZALL, COUNT(SZALL), SUM(SUMNETT), SUM(SUMAFA), SUM(SUMBR) FROM In_Szamla "
        "GROUP BY SZALL"};
    const std::vector<std::string> invoiceSummaryPeer = {
        "SELECT COUNT(DISTINCT FIZMOD) FROM In_Szamla WHERE FIZMOD <> ''",
        "SELECT COUNT(DISTINCT SZALL) FROM In_Szamla WHERE SZALL <> ''",
        "SELECT COUNT(DISTINCT TELEP) FROM In_Szamla WHERE TELEP <> ''",
        "SELECT MIN(SZLAKELET), MAX(SZLAKELET), MIN(SUMNETT), AVG(SUMNETT), MAX(SUMNETT), "
        "SUM(SUMNETT) FROM In_Szamla"};
    // SQLite's julianday reads dates with dashes, so the dots are replaced first; the dotted text
    // would give NULL. The difference is in real calendar days: 2015.01.01 to 2015.02.03 is 33.
    // The %s is filled in by dayAverage with the head's date column.
    const std::string days =
        "julianday(replace(t.DAT, '.', '-')) - julianday(replace(h.%s, '.', '-'))";
    // ABS counts early and late payments alike, and the average is over payments, so a head with
    // two payments weighs twice. Since payments are made for settled heads alone, KIEGY > 0
    // removes no row from this data.
    auto dayAverage = [&](const char* field) {
      char text[256];
      std::snprintf(text, sizeof text, days.c_str(), field);
      return std::string("SELECT AVG(ABS(") + text +
             ")) FROM Vev_sz_k h JOIN Vev_sz_k_tet t ON t.SZLASZ = h.SZLASZ WHERE h.KIEGY > 0";
    };
    const std::vector<std::string> settlementPeer = {
        "SELECT COUNT(DISTINCT FIZMOD) FROM Vev_sz_k WHERE FIZMOD <> ''",
        "SELECT COUNT(DISTINCT VEVO) FROM Vev_sz_k WHERE VEVO <> ''",
        "SELECT MIN(SZLAKELET), MAX(SZLAKELET), MIN(SUMBR), AVG(SUMBR), MAX(SUMBR), SUM(SUMBR), "
        "SUM(KIEGY), SUM(MEGFIZ), SUM(SUMKIEGY), COUNT(*) FROM Vev_sz_k",
        dayAverage("SZLAKELET"), dayAverage("FIZHI")};

    Forms::Register<TForm265>();
    Forms::Register<TForm282>();
    Forms::Register<TForm235>();
    std::vector<double> distribution, invoiceSummary, settlement;
    std::vector<double> peerDistribution, peerInvoiceSummary, peerSettlement;
    // These windows run half the rounds, but at least one: 10 gives 5, and 1 gives 0, raised to 1.
    for (int round = 0; round < std::max(1, rounds / 2); ++round) {
      distribution.push_back(TimeDistribution(Forms::Get<TForm265>()));
      invoiceSummary.push_back(TimeCollection(Forms::Get<TForm282>()));
      settlement.push_back(TimeCollection(Forms::Get<TForm235>()));
      peerDistribution.push_back(TimeSqliteRows(db, distributionPeer));
      peerInvoiceSummary.push_back(TimeSqliteRows(db, invoiceSummaryPeer));
      peerSettlement.push_back(TimeSqliteRows(db, settlementPeer));
    }
    std::printf("\n%-34s %12s %12s %8s %8s\n", "distributions and summaries (ms)", "Ormidal",
                "SQLite", "ratio", "budget");
    // The rows hold references to the vectors, so the table must be built and printed while they
    // are in scope.
    const struct {
      const char* Name;
      const std::vector<double>& Ours;
      const std::vector<double>& Peer;
      const char* Budget;
    } rows[] = {{"TForm265 shown with totals", distribution, peerDistribution, "1 s"},
                {"TForm282 Adatgyűjtés", invoiceSummary, peerInvoiceSummary, "2 s"},
                {"TForm235 Adatgyűjtés", settlement, peerSettlement, "4 s"}};
    for (const auto& row : rows)
      std::printf("%-34s %12.1f %12.1f %8.2f %8s\n", row.Name, Median(row.Ours) * 1e3,
                  Median(row.Peer) * 1e3, Median(row.Ours) / Median(row.Peer), row.Budget);

    Forms::Register<TForm325>();
    // HAVING drops the group of invoices without a supplier. The generated rows all have one, so
    // the condition costs time here but removes nothing.
    const std::vector<std::string> balancePeer = {
        "SELECT SZALL, COUNT(SZALL), SUM(SUMBR), SUM(SUMAFA), SUM(SUMNETT) FROM In_Szamla "
        "GROUP BY SZALL HAVING SZALL <> '' ORDER BY SZALL ASC"};
    std::vector<double> balance, balancePdf, peerBalance;
    for (int round = 0; round < std::max(1, rounds / 2); ++round) {
      balance.push_back(TimeDistribution(Forms::Get<TForm325>()));
      // Every round writes to the same path inside the benchmark's directory, so one PDF remains
      // rather than one per round.
      balancePdf.push_back(TimeBalanceReport(Forms::Get<TForm325>(), dir.Path() + "/326.pdf"));
      peerBalance.push_back(TimeSqliteRows(db, balancePeer));
    }
    std::printf("\n%-34s %12s %12s %8s %8s\n", "balance list (ms)", "Ormidal", "SQLite", "ratio",
                "budget");
    std::printf("%-34s %12.1f %12.1f %8.2f %8s\n", "TForm325 shown", Median(balance) * 1e3,
                Median(peerBalance) * 1e3, Median(balance) / Median(peerBalance), "1 s, 2 x");
    // The PDF has no counterpart in SQLite, hence the dashes for peer and ratio.
    std::printf("%-34s %12.1f %12s %8s %8s\n", "TQuickReport326 to PDF", Median(balancePdf) * 1e3,
                "-", "-", "10 s");
    // SQLite refuses to close a connection that still has open statements; the inserts and the
    // timed queries have all been finalized by now.
    sqlite3_close(db);
    // The forms go first, while the data module is still set and open. The module itself is a
    // local of this block and is destroyed after both calls, followed by the directory that holds
    // its files.
    Forms::Clear();
    SetDataModule2(nullptr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_statistics: %s\n", e.what());
    return 1;
  }
  return 0;
}
