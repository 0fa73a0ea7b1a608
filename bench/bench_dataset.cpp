// The dataset components over the paths every form of the program runs: 100,000 invoices
// (a memo on every tenth, three indexes) and 300,000 items linked by invoice number, worked
// through TQvlTable as a form does, against SQLite through its C API in the same process
// and run (WAL, synchronous=OFF, each change its own statement as a form's Post is).
//
// Phases: walks in natural and in partner order; a filter switched on (RecordCount, then a
// walk of the matching records); ranges of days; FindKey by number, Locate and FindNearest
// by partner; master-detail (1,000 heads moved with their 3,000 items walked); Edit+Post of
// 10,000 invoices, Append and Delete of 10,000; a query's GROUP BY; SetRecNo to random
// positions in partner order. Then all of them again with 300 further tables in the
// database folder (and in SQLite's schema). Last, one stored invoice (Append, Post and the
// table's pages written) with durable flushes against the same without, in the same run
// (first; ORMIDAL_BENCH_ONLY="one stored invoice" runs that alone).
//
// ORMIDAL_BENCH_ROUNDS=N (default 5) runs every phase N times, engine and SQLite in turn;
// the table at the end gives the medians of the time per operation and of each round's
// ratios, by processor time and by the clock. ORMIDAL_BENCH_ONLY=text runs only the phases
// whose name contains the text, or any of several texts separated by '|' (for a profiler).
#include "BenchSupport.h"

#include "AnsiCodePage.h"
#include "DataSource.h"
#include "QvlDatabase.h"
#include "QvlDbQuery.h"
#include "QvlInterface.h"
#include "QvlTable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Invoices = 100000;
constexpr int ItemsPerInvoice = 3;
// Used for three phases: the first 10,000 invoices are edited, then 10,000 are appended above
// number 100,000 and taken off again. Keep it at or below Invoices: the SQLite side updates
// numbers 1 to Changes and counts on their being there.
constexpr int Changes = 10000;
constexpr int ExtraTables = 300;
constexpr int Heads = 1000;
constexpr int Positions = 50;
constexpr int Ranges = 100;
constexpr int RangeDays = 10;
constexpr int Keys = 10000;
constexpr int Searches = 1000;
int Rounds = 5;
std::string Only;

// Spreads the invoices over 20,000 partner names. 7919 shares no factor with 20000, so the names
// repeat only after 20,000 numbers: Partner(1), Partner(20001) and so on up to Partner(80001) are
// all "partner 07919", five invoices a name. Neighbouring invoices get distant names, so partner
// order jumps about in the table.
std::string Partner(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "partner %05d", int((int64_t(i) * 7919) % 20000));
  return text;
}
// Amounts run from 0.00 to 999.99; Amount(1) takes 15485863 % 100000 = 85863 and gives 858.63. The
// product is taken in 64 bits because it leaves the range of int from i = 139 on.
double Amount(int i) {
  return double((int64_t(i) * 15485863) % 100000) / 100.0;
}
// Days run from 20000 to 23649; Day(1) is 20000 + 104729 % 3650 = 22529. With 100,000 invoices
// over 3,650 days, a day holds about 27 of them and a range of ten days about 274.
int Day(int i) {
  return 20000 + int((int64_t(i) * 104729) % 3650);
}
// The first day of the n-th range.
int RangeStart(int n) {
  // The modulus leaves room for the whole range: the highest start is 23639, and its last day,
  // nine later, is still within the days that Day gives.
  return 20000 + int((int64_t(n) * 337) % (3650 - RangeDays));
}
// The number looked up by the n-th FindKey.
int KeyOf(int n) {
  // The result lies within 1 to 100,000, so the number looked up is a stored invoice: KeyOf(0) is
  // 1 and KeyOf(3) is 1 + 144813 % 100000 = 44814.
  return 1 + int((int64_t(n) * 48271) % Invoices);
}
// A partner that Locate finds, and a partner text FindNearest lands after (its last digit
// dropped), both of the n-th search.
std::string Located(int n) {
  return Partner(1 + int((int64_t(n) * 69621) % Invoices));
}
// For n = 0 this cuts "partner 07919" to "partner 0791", which sorts before "partner 07910" and
// after "partner 07909". As all 20,000 names are in use, the search must land on the name ending
// in 0.
std::string Nearest(int n) {
  std::string text = Partner(1 + int((int64_t(n) * 16807) % Invoices));
  text.pop_back();
  return text;
}
// Both sides run this same text and add 1 plus the count for each group, so with 20,000 partners
// and 100,000 invoices the sum is 120,000.
const char* const GroupBySql = "SELECT PARTNER, COUNT(*) FROM invoices GROUP BY PARTNER";

// Ours[r] and Theirs[r] come from the same round, which Report needs for its ratios. Operations is
// the divisor that turns a phase's seconds into time per operation.
struct TPhase {
  std::string Name;
  int Operations = 0;
  std::vector<TTimes> Ours, Theirs;
};
std::vector<TPhase> Phases;
// Finds the phase by its full name, suffix included, or appends it, so the report keeps the order
// in which phases first ran. The operation count of the first call stays. The reference points
// into the vector and is good only until another phase is added.
TPhase& PhaseNamed(const std::string& name, int operations) {
  for (TPhase& p : Phases)
    if (p.Name == name) return p;
  Phases.push_back({name, operations, {}, {}});
  return Phases.back();
}

// ---- the engine through the dataset components ------------------------------------------

// Makes the invoice table of the table component: number, partner, day, amount and a memo,
// with three indexes.
void CreateInvoices(TQvlTable& inv) {
  // The order of the fields is a contract with TOurs: Fill and Append pass their values to
  // AppendRecord by position. TStoredPosts sets the fields by name.
  inv.FieldDefsQvl().Add("NO", dtInteger, 0, true);
  inv.FieldDefsQvl().Add("PARTNER", dtString, 24, false);
  inv.FieldDefsQvl().Add("DAY", dtInteger, 0, false);
  inv.FieldDefsQvl().Add("AMOUNT", dtFloat, 0, false);
  inv.FieldDefsQvl().Add("NOTE", dtMemo, 0, false);
  inv.IndexDefs().Add("PK", "NO", ixPrimary);
  inv.IndexDefs().Add("PARTNERIDX", "PARTNER", 0);
  inv.IndexDefs().Add("DAYIDX", "DAY", 0);
  inv.CreateTable();
}

// The engine's side of the comparison. Most phases share the one open table FInvoices, so a phase
// that sets an index, range or filter must undo it before it returns; EditPost and Delete set none
// and count on natural order.
class TOurs {
public:
  explicit TOurs(const std::string& dir) : FDir(dir) {
    // The database is made through a session of its own, which is deleted before the component
    // connects to the same directory. A session number of 0 or less, or a creation result other
    // than 0, counts as failure.
    const int16_t sess = QvlCreateSession(Utf8ToWide(dir).c_str());
    if (sess <= 0 || QvlSessCreateDatabase(sess, 0, Utf8ToWide(dir).c_str(), 0, 0, u"") != 0)
      throw std::runtime_error("cannot create the database");
    QvlSessDelete(sess);
    FDb.SetDatabaseName("Bench");
    FDb.SetLocation(dir);
    FDb.SetConnected(true);
  }
  ~TOurs() {
    // The detail table goes first, since it refers to FSource, which refers to FHeads; the
    // database is disconnected once no table is left. Leaving this to the members' own destruction
    // would destroy FSource, declared last, before the tables that use it.
    FItems.reset();
    FHeads.reset();
    FInvoices.reset();
    FDb.SetConnected(false);
  }

  // The database name ties the table to FDb, which the constructor has named and connected. The
  // caller gets a closed table and owns it.
  std::unique_ptr<TQvlTable> NewTable(const std::string& name) {
    auto table = std::make_unique<TQvlTable>();
    table->SetDatabaseName("Bench");
    table->SetTableName(name);
    return table;
  }

  // Makes and loads both tables; TTheirs::Fill must store the same values, or the sums at the end
  // differ. The loading is not timed. The components used for it are closed, and FInvoices is then
  // opened for the phases to share.
  void Fill() {
    auto inv = NewTable("invoices");
    CreateInvoices(*inv);
    auto items = NewTable("items");
    items->FieldDefsQvl().Add("INVNO", dtInteger, 0, true);
    items->FieldDefsQvl().Add("LINE", dtInteger, 0, true);
    items->FieldDefsQvl().Add("QTY", dtInteger, 0, false);
    items->IndexDefs().Add("INVIDX", "INVNO", 0);
    items->CreateTable();
    inv->Open();
    for (int i = 1; i <= Invoices; ++i)
      inv->AppendRecord(
          {Variant(i), Variant(Partner(i)), Variant(Day(i)), Variant(Amount(i)),
           i % 10 == 0 ? Variant("note of invoice " + std::to_string(i)) : Variant()});
    inv->Close();
    items->Open();
    // The quantities of an invoice are 3, 6 and 9, so the 1,000 heads of MasterDetail add up to
    // 18,000.
    for (int i = 1; i <= Invoices; ++i)
      for (int l = 1; l <= ItemsPerInvoice; ++l)
        items->AppendRecord({Variant(i), Variant(l), Variant(l * 3)});
    items->Close();
    FInvoices = NewTable("invoices");
    FInvoices->Open();
  }

  // These tables stay empty: they only add to what the database folder holds. Call it once, after
  // the first pass, as the names start again at extra0.
  void MakeExtraTables() {
    for (int t = 0; t < ExtraTables; ++t) {
      auto table = NewTable("extra" + std::to_string(t));
      table->FieldDefsQvl().Add("K", dtInteger, 0, true);
      table->FieldDefsQvl().Add("NAME", dtString, 20, false);
      table->IndexDefs().Add("PK", "K", ixPrimary);
      table->CreateTable();
    }
  }

  // The first Changes invoices in natural order, each changed and posted.
  void EditPost(int round) {
    // Invoice i + 1 gets Amount(i + round), so a round writes other values than the round before
    // it: invoice 1 becomes 0.00 in round 0 and 858.63 in round 1. AMOUNT is in none of the three
    // indexes.
    TQvlTable& t = *FInvoices;
    t.First();
    for (int i = 0; i < Changes && !t.Eof(); ++i) {
      t.Edit();
      t.FieldByName("AMOUNT")->SetAsFloat(Amount(i + round));
      t.Post();
      t.Next();
    }
  }
  // Adds numbers 100,001 to 110,000, without a memo. Delete must follow before the next Append,
  // because NO is the primary key and the same numbers come again in the next round.
  void Append() {
    for (int i = 0; i < Changes; ++i)
      FInvoices->AppendRecord({Variant(Invoices + 1 + i), Variant(Partner(i)), Variant(Day(i)),
                               Variant(Amount(i)), Variant()});
  }
  // The appended invoices, deleted from the end.
  void Delete() {
    // Needs Append to have run just before: it removes as many records as Append added, counted
    // from the end in natural order and without looking at their numbers.
    TQvlTable& t = *FInvoices;
    t.Last();
    for (int i = 0; i < Changes; ++i)
      t.Delete();
  }

  // An empty index name means natural order. The sum needs 64 bits: the numbers 1 to 100,000 add
  // up to 5,000,050,000.
  int64_t Walk(const std::string& indexName) {
    TQvlTable& t = *FInvoices;
    t.SetIndexName(indexName);
    int64_t sum = 0;
    for (t.First(); !t.Eof(); t.Next())
      sum += t.FieldByName("NO")->AsInteger();
    // Back to natural order, on which EditPost and Delete rely when they start from First and
    // Last.
    t.SetIndexName("");
    return sum;
  }

  int64_t Ranges() {
    TQvlTable& t = *FInvoices;
    t.SetIndexName("DAYIDX");
    int64_t sum = 0;
    // The qualified name is needed because inside this method plain Ranges means the method, not
    // the constant.
    for (int n = 0; n < ::Ranges; ++n) {
      // Both ends belong to the range, like BETWEEN on the SQLite side: a start of 20000 takes in
      // days 20000 to 20009.
      t.SetRange({Variant(RangeStart(n))}, {Variant(RangeStart(n) + RangeDays - 1)});
      for (t.First(); !t.Eof(); t.Next())
        sum += t.FieldByName("NO")->AsInteger();
    }
    // Without this the later phases would see only the records of the last range.
    t.CancelRange();
    t.SetIndexName("");
    return sum;
  }

  int64_t FindKey() {
    TQvlTable& t = *FInvoices;
    t.SetIndexName("PK");
    int64_t sum = 0;
    // Adds 1 for an amount above 500, so that the record found is really read and its content
    // enters the comparison.
    for (int n = 0; n < Keys; ++n)
      if (t.FindKey({Variant(KeyOf(n))})) sum += t.FieldByName("AMOUNT")->AsFloat() > 500 ? 1 : 0;
    t.SetIndexName("");
    return sum;
  }

  // Runs with no index chosen by the caller. Five invoices share a partner, so the sums agree with
  // SQLite only if the lowest number is found, for example 1 and not 20001 for "partner 07919".
  int64_t Locate() {
    TQvlTable& t = *FInvoices;
    int64_t sum = 0;
    for (int n = 0; n < Searches; ++n)
      if (t.Locate("PARTNER", Variant(Located(n)), {})) sum += t.FieldByName("NO")->AsInteger();
    return sum;
  }

  int64_t FindNearest() {
    TQvlTable& t = *FInvoices;
    t.SetIndexName("PARTNERIDX");
    int64_t sum = 0;
    for (int n = 0; n < Searches; ++n) {
      t.FindNearest({Variant(Nearest(n))});
      // At the end of the table there is no record to read, and nothing is added. Among equal
      // partners the sum expects the lowest number, as the SQLite query orders by partner and then
      // by number.
      if (!t.Eof()) sum += t.FieldByName("NO")->AsInteger();
    }
    t.SetIndexName("");
    return sum;
  }

  int64_t GroupBy() {
    // A new component for each call, so setting it up and opening the query are part of the
    // measured time.
    TQvlDbQuery query;
    query.SetDatabaseName("Bench");
    query.SetSQLW(GroupBySql);
    query.Open();
    int64_t sum = 0;
    for (query.First(); !query.Eof(); query.Next())
      sum += 1 + query.Fields().Fields(1)->AsInteger();
    query.Close();
    return sum;
  }

  int64_t Filter() {
    TQvlTable& t = *FInvoices;
    t.SetFilter("AMOUNT > 900");
    t.SetFiltered(true);
    // The count is part of the sum, so both RecordCount and the walk after it are checked against
    // SQLite.
    int64_t sum = t.RecordCount();
    for (t.First(); !t.Eof(); t.Next())
      sum += t.FieldByName("NO")->AsInteger();
    // The filter text stays set but no longer applies; left on, it would hide records from the
    // phases that follow.
    t.SetFiltered(false);
    return sum;
  }

  int64_t MasterDetail() {
    // The linked pair is made on the first call, inside that round's measured time, and kept open
    // for later rounds. FHeads is a second cursor on the invoices, so moving it leaves the
    // position of FInvoices alone.
    if (!FHeads) {
      FHeads = NewTable("invoices");
      FHeads->SetIndexName("PK");
      FHeads->Open();
      FSource.SetDataSet(FHeads.get());
      FItems = NewTable("items");
      FItems->SetIndexName("INVIDX");
      FItems->SetMasterSource(&FSource);
      FItems->SetMasterFields("NO");
      FItems->SetDetailFields("INVNO");
      FItems->Open();
    }
    int64_t sum = 0;
    FHeads->First();
    for (int h = 0; h < Heads && !FHeads->Eof(); ++h) {
      // No range is set here: the link from NO to INVNO limits the items to those of the current
      // head, so moving FHeads is what changes the set walked.
      for (FItems->First(); !FItems->Eof(); FItems->Next())
        sum += FItems->FieldByName("QTY")->AsInteger();
      FHeads->Next();
    }
    return sum;
  }

  // Positions count from 1 in partner order: 1 to 5 are the invoices of "partner 00000", and 6 is
  // the first of the next partner.
  int64_t SetRecNo(const std::vector<int>& positions) {
    TQvlTable& t = *FInvoices;
    t.SetIndexName("PARTNERIDX");
    int64_t sum = 0;
    for (int p : positions) {
      t.SetRecNo(p);
      sum += t.FieldByName("NO")->AsInteger();
    }
    t.SetIndexName("");
    return sum;
  }

private:
  std::string FDir;
  TQvlDatabase FDb;
  std::unique_ptr<TQvlTable> FInvoices, FHeads, FItems;
  TDataSource FSource;
};

// ---- SQLite ------------------------------------------------------------------------------

class TTheirs {
public:
  explicit TTheirs(const std::string& dir) {
    sqlite3_open((dir + "/bench.db").c_str(), &FDb);
    Exec(FDb, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;");
    Exec(FDb, "CREATE TABLE invoices(no INTEGER PRIMARY KEY, partner TEXT, day INTEGER, "
              "amount REAL, note TEXT)");
    Exec(FDb, "CREATE TABLE items(invno INTEGER NOT NULL, line INTEGER NOT NULL, qty INTEGER)");
  }
  ~TTheirs() {
    // Statements go before the connection, because sqlite3_close refuses to close while one is
    // still unfinalized.
    for (auto& [sql, stmt] : FStatements)
      sqlite3_finalize(stmt);
    sqlite3_close(FDb);
  }
  // Keeps one prepared statement per SQL text and hands it out reset, ready for binding and for
  // reading from its first row. A reset keeps earlier bindings, so callers bind their parameters
  // anew. Asking for a text whose rows are still being read would restart that reading.
  sqlite3_stmt* Statement(const char* sql) {
    sqlite3_stmt*& stmt = FStatements[sql];
    // A new map entry starts as null, which marks a text not yet prepared. Statements made with
    // the v2 call are prepared again by SQLite itself when the schema has changed, as it has after
    // MakeExtraTables.
    if (!stmt) sqlite3_prepare_v2(FDb, sql, -1, &stmt, nullptr);
    sqlite3_reset(stmt);
    return stmt;
  }
  void Fill() {
    // One transaction for all 400,000 rows; without it each insert would commit by itself. Loading
    // is not timed.
    Exec(FDb, "BEGIN");
    sqlite3_stmt* inv = Statement("INSERT INTO invoices VALUES(?,?,?,?,?)");
    for (int i = 1; i <= Invoices; ++i) {
      // A statement that has been stepped must be reset before it can take new bindings; SQLite
      // rejects the bind otherwise.
      sqlite3_reset(inv);
      const std::string partner = Partner(i), note = "note of invoice " + std::to_string(i);
      sqlite3_bind_int(inv, 1, i);
      // SQLITE_TRANSIENT has SQLite copy the text, since the statement outlives the string of this
      // iteration.
      sqlite3_bind_text(inv, 2, partner.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(inv, 3, Day(i));
      sqlite3_bind_double(inv, 4, Amount(i));
      if (i % 10 == 0)
        sqlite3_bind_text(inv, 5, note.c_str(), -1, SQLITE_TRANSIENT);
      else
        sqlite3_bind_null(inv, 5);
      sqlite3_step(inv);
    }
    sqlite3_stmt* item = Statement("INSERT INTO items VALUES(?,?,?)");
    for (int i = 1; i <= Invoices; ++i)
      for (int l = 1; l <= ItemsPerInvoice; ++l) {
        sqlite3_reset(item);
        sqlite3_bind_int(item, 1, i);
        sqlite3_bind_int(item, 2, l);
        sqlite3_bind_int(item, 3, l * 3);
        sqlite3_step(item);
      }
    Exec(FDb, "COMMIT");
    // Made after the rows are in, so each index is built once from the full table. The invoice
    // number needs none: as INTEGER PRIMARY KEY it is the table's own row key.
    Exec(FDb, "CREATE INDEX partneridx ON invoices(partner); CREATE INDEX dayidx ON "
              "invoices(day); CREATE INDEX invidx ON items(invno)");
  }
  void MakeExtraTables() {
    for (int t = 0; t < ExtraTables; ++t)
      Exec(FDb, ("CREATE TABLE extra" + std::to_string(t) + "(k INTEGER PRIMARY KEY, name TEXT)")
                    .c_str());
  }
  void EditPost(int round) {
    sqlite3_stmt* s = Statement("UPDATE invoices SET amount=? WHERE no=?");
    // Outside a transaction each step commits its own change, the counterpart of a Post. Number i
    // + 1 matches the i-th record that TOurs::EditPost reaches in natural order.
    for (int i = 0; i < Changes; ++i) {
      sqlite3_reset(s);
      sqlite3_bind_double(s, 1, Amount(i + round));
      sqlite3_bind_int(s, 2, i + 1);
      sqlite3_step(s);
    }
  }
  void Append() {
    sqlite3_stmt* s = Statement("INSERT INTO invoices VALUES(?,?,?,?,NULL)");
    for (int i = 0; i < Changes; ++i) {
      sqlite3_reset(s);
      const std::string partner = Partner(i);
      sqlite3_bind_int(s, 1, Invoices + 1 + i);
      sqlite3_bind_text(s, 2, partner.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(s, 3, Day(i));
      sqlite3_bind_double(s, 4, Amount(i));
      sqlite3_step(s);
    }
  }
  void Delete() {
    sqlite3_stmt* s = Statement("DELETE FROM invoices WHERE no=?");
    // Counts down from number 110,000 to 100,001, the order in which the engine's side deletes
    // from the end.
    for (int i = Changes - 1; i >= 0; --i) {
      sqlite3_reset(s);
      sqlite3_bind_int(s, 1, Invoices + 1 + i);
      sqlite3_step(s);
    }
  }
  // The text must have the invoice number as its first column. Stepping on to the end makes SQLite
  // deliver all rows, as the engine's walk does.
  int64_t Walk(const char* sql) {
    sqlite3_stmt* s = Statement(sql);
    int64_t sum = 0;
    while (sqlite3_step(s) == SQLITE_ROW)
      sum += sqlite3_column_int(s, 0);
    return sum;
  }
  int64_t Ranges() {
    int64_t sum = 0;
    for (int n = 0; n < ::Ranges; ++n) {
      sqlite3_stmt* s = Statement("SELECT * FROM invoices WHERE day BETWEEN ? AND ? ORDER BY day");
      sqlite3_bind_int(s, 1, RangeStart(n));
      sqlite3_bind_int(s, 2, RangeStart(n) + RangeDays - 1);
      while (sqlite3_step(s) == SQLITE_ROW)
        sum += sqlite3_column_int(s, 0);
    }
    return sum;
  }
  int64_t FindKey() {
    int64_t sum = 0;
    for (int n = 0; n < Keys; ++n) {
      sqlite3_stmt* s = Statement("SELECT * FROM invoices WHERE no=?");
      sqlite3_bind_int(s, 1, KeyOf(n));
      if (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_double(s, 3) > 500 ? 1 : 0;
    }
    return sum;
  }
  int64_t Locate() {
    int64_t sum = 0;
    for (int n = 0; n < Searches; ++n) {
      // The order by number settles which of a partner's five invoices is taken.
      sqlite3_stmt* s = Statement("SELECT * FROM invoices WHERE partner=? ORDER BY no LIMIT 1");
      const std::string partner = Located(n);
      sqlite3_bind_text(s, 1, partner.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_int(s, 0);
    }
    return sum;
  }
  int64_t FindNearest() {
    int64_t sum = 0;
    for (int n = 0; n < Searches; ++n) {
      sqlite3_stmt* s =
          Statement("SELECT * FROM invoices WHERE partner>=? ORDER BY partner, no LIMIT 1");
      const std::string partner = Nearest(n);
      sqlite3_bind_text(s, 1, partner.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_int(s, 0);
    }
    return sum;
  }
  int64_t GroupBy() {
    sqlite3_stmt* s = Statement(GroupBySql);
    int64_t sum = 0;
    while (sqlite3_step(s) == SQLITE_ROW)
      sum += 1 + sqlite3_column_int(s, 1);
    return sum;
  }
  int64_t Filter() {
    sqlite3_stmt* count = Statement("SELECT count(*) FROM invoices WHERE amount > 900");
    int64_t sum = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : 0;
    sqlite3_stmt* rows = Statement("SELECT * FROM invoices WHERE amount > 900");
    while (sqlite3_step(rows) == SQLITE_ROW)
      sum += sqlite3_column_int(rows, 0);
    return sum;
  }
  int64_t MasterDetail() {
    sqlite3_stmt* heads = Statement("SELECT * FROM invoices ORDER BY no LIMIT ?");
    sqlite3_bind_int(heads, 1, Heads);
    int64_t sum = 0;
    while (sqlite3_step(heads) == SQLITE_ROW) {
      // A different text from the heads' query, hence a different statement: resetting and
      // stepping it leaves the outer loop's row in place.
      sqlite3_stmt* items = Statement("SELECT * FROM items WHERE invno=?");
      sqlite3_bind_int(items, 1, sqlite3_column_int(heads, 0));
      while (sqlite3_step(items) == SQLITE_ROW)
        sum += sqlite3_column_int(items, 2);
    }
    return sum;
  }
  int64_t SetRecNo(const std::vector<int>& positions) {
    int64_t sum = 0;
    for (int p : positions) {
      sqlite3_stmt* s = Statement("SELECT * FROM invoices ORDER BY partner LIMIT 1 OFFSET ?");
      // SetRecNo counts from 1 and OFFSET from 0: position 1 skips no row. SQLite has to step over
      // the skipped rows to get there.
      sqlite3_bind_int(s, 1, p - 1);
      if (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_int(s, 0);
    }
    return sum;
  }

private:
  sqlite3* FDb = nullptr;
  std::map<std::string, sqlite3_stmt*> FStatements;
};

// ---- one stored invoice, durable and not --------------------------------------------------

// The cost of one invoice stored: Append and Post on a fresh invoice table (three indexes,
// a memo) in a transaction whose commit writes the table's pages at once (without one the
// deferred unlock writes them 10 ms later). One database component flushes durably (every
// flush forced to the device: it survives a power cut), the other does not (it survives a
// killed process only); both in the same run, in turn.
class TStoredPosts {
public:
  TStoredPosts(const std::string& dir, const std::string& name, bool durable) : FName(name) {
    const int16_t sess = QvlCreateSession(Utf8ToWide(dir).c_str());
    if (sess <= 0 || QvlSessCreateDatabase(sess, 0, Utf8ToWide(dir).c_str(), 0, 0, u"") != 0)
      throw std::runtime_error("cannot create the database");
    QvlSessDelete(sess);
    // The name must differ between objects alive together, since the table finds its database by
    // it; the durability is set before the connection is opened.
    FDb.SetDatabaseName(name);
    FDb.SetLocation(dir);
    FDb.DurableFlush = durable;
    FDb.SetConnected(true);
    FTable = std::make_unique<TQvlTable>();
    FTable->SetDatabaseName(name);
    FTable->SetTableName("invoices");
    CreateInvoices(*FTable);
    FTable->Open();
  }
  ~TStoredPosts() {
    FTable.reset();
    FDb.SetConnected(false);
  }
  void Post(int count) {
    for (int i = 0; i < count; ++i) {
      // The number runs on over all calls, so the primary key stays unique: with 200 posts a
      // round, the second round begins at 201.
      ++FNext;
      FDb.StartTransaction();
      FTable->Append();
      FTable->FieldByName("NO")->SetAsInteger(FNext);
      FTable->FieldByName("PARTNER")->SetAsString(Partner(FNext));
      FTable->FieldByName("DAY")->SetAsInteger(Day(FNext));
      FTable->FieldByName("AMOUNT")->SetAsFloat(Amount(FNext));
      FTable->FieldByName("NOTE")->SetAsString("note of invoice " + std::to_string(FNext));
      FTable->Post();
      FDb.Commit();
    }
  }

private:
  std::string FName;
  TQvlDatabase FDb;
  std::unique_ptr<TQvlTable> FTable;
  int FNext = 0;
};

void StoredPosts() {
  constexpr int Posts = 200;
  // Declared before the two stores and so destroyed after them: tables and databases are closed
  // before their directories are removed.
  TBenchDir plainDir, durableDir;
  TStoredPosts plain(plainDir.Path(), "Plain", false), durable(durableDir.Path(), "Durable", true);
  std::vector<double> plainUs, durableUs, ratios;
  for (int round = 0; round < Rounds; ++round) {
    const TTimes p = Measure([&] { plain.Post(Posts); });
    const TTimes d = Measure([&] { durable.Post(Posts); });
    // Only wall time is used, because waiting for the device costs the thread hardly any processor
    // time. A round of 0.02 s for 200 posts gives 100 us each.
    plainUs.push_back(p.Wall * 1e6 / Posts);
    durableUs.push_back(d.Wall * 1e6 / Posts);
    // The ratio is taken within a round, so a machine that slows down between rounds affects both
    // of its sides. The lower bound avoids dividing by zero.
    ratios.push_back(d.Wall / std::max(p.Wall, 1e-9));
  }
  std::printf("\n%-42s %12s %12s %9s\n", "one stored invoice (medians)", "durable us", "plain us",
              "ratio");
  std::printf("%-42s %12.1f %12.1f %9.2f\n", "Append+Post+Commit", Median(durableUs),
              Median(plainUs), Median(ratios));
}

// ORMIDAL_BENCH_ONLY may name several texts separated by '|'; a phase runs when its name
// contains any of them.
bool Selected(const std::string& name) {
  if (Only.empty()) return true;
  // For "FindKey|Locate" the first part ends at the bar at 7 and the second starts at 8 and runs
  // to the end. The match minds case, and it sees the suffix too: "+300" picks only the second
  // pass.
  for (size_t from = 0;;) {
    const size_t bar = Only.find('|', from);
    const std::string part = Only.substr(from, bar == std::string::npos ? bar : bar - from);
    // An empty part, as in "Append|", is skipped; an empty text is found in any name and would
    // select all phases.
    if (!part.empty() && name.find(part) != std::string::npos) return true;
    if (bar == std::string::npos) return false;
    from = bar + 1;
  }
}

// Runs ours, then SQLite, and stores one time for each, which keeps the two lists equally long. A
// phase not selected runs on neither side, so it gets no row in the report and the two sums stay
// comparable.
template <class A, class B> void Run(const std::string& name, int operations, A ours, B theirs) {
  if (!Selected(name)) return;
  TPhase& phase = PhaseNamed(name, operations);
  phase.Ours.push_back(Measure(ours));
  phase.Theirs.push_back(Measure(theirs));
}

void Report() {
  std::printf("\n%-42s %12s %12s %9s %9s\n", "phase (medians)", "ours us/op", "sqlite us/op",
              "cpu ratio", "wall ratio");
  for (const TPhase& p : Phases) {
    std::vector<double> ours, cpu, wall;
    std::vector<double> theirs;
    for (size_t r = 0; r < p.Ours.size(); ++r) {
      // Seconds become microseconds per operation: 0.5 s for a walk of 100,000 invoices is 5 us.
      ours.push_back(p.Ours[r].Wall * 1e6 / p.Operations);
      theirs.push_back(p.Theirs[r].Wall * 1e6 / p.Operations);
      // The lower bound guards against a processor time of zero when a phase is shorter than the
      // clock can tell. The median is later taken of these per-round ratios, so it need not equal
      // the ratio of the two medians printed beside it.
      cpu.push_back(p.Ours[r].Cpu / std::max(p.Theirs[r].Cpu, 1e-9));
      wall.push_back(p.Ours[r].Wall / std::max(p.Theirs[r].Wall, 1e-9));
    }
    std::printf("%-42s %12.2f %12.2f %9.2f %9.2f\n", p.Name.c_str(), Median(ours), Median(theirs),
                Median(cpu), Median(wall));
  }
}

} // namespace

int main() {
  if (const char* rounds = std::getenv("ORMIDAL_BENCH_ROUNDS"); rounds && *rounds)
    Rounds = std::clamp(std::atoi(rounds), 1, 100);
  if (const char* only = std::getenv("ORMIDAL_BENCH_ONLY")) Only = only;
  // Outside the try block, so that the tables and connections within it are closed before the
  // directories go, also when an exception ends the run.
  TBenchDir ourDir, theirDir;
  try {
    if (Selected("one stored invoice")) StoredPosts();
    // Only that one: the 400,000 rows of the other phases are not made.
    if (Only == "one stored invoice") return 0;
    TOurs ours(ourDir.Path());
    TTheirs theirs(theirDir.Path());
    ours.Fill();
    theirs.Fill();
    // The seed is constant, so the positions are the same in each run and for both sides.
    std::mt19937 random(76);
    std::vector<int> positions;
    for (int i = 0; i < Positions; ++i)
      positions.push_back(1 + int(random() % Invoices));
    // Ours in the first, SQLite's in the second, added up over all phases and rounds. A difference
    // shows that some phase disagreed, not which one.
    int64_t sums[2] = {};
    // One pass over the phases, Rounds times. The suffix gives the second pass report rows of its
    // own. The order inside a round matters: Delete takes away what Append added, and the amounts
    // written by Edit+Post are what the next round's filter sees.
    auto rounds = [&](const std::string& suffix) {
      auto both = [&](const std::string& name, int operations, auto ours, auto theirs) {
        Run(
            name + suffix, operations, [&] { sums[0] += ours(); }, [&] { sums[1] += theirs(); });
      };
      for (int round = 0; round < Rounds; ++round) {
        both(
            "walk in natural order", Invoices, [&] { return ours.Walk(""); },
            [&] { return theirs.Walk("SELECT * FROM invoices"); });
        both(
            "walk in partner order", Invoices, [&] { return ours.Walk("PARTNERIDX"); },
            [&] { return theirs.Walk("SELECT * FROM invoices ORDER BY partner"); });
        // Counted as one operation, so the report shows the time of the whole phase.
        both(
            "filter + RecordCount + walk", 1, [&] { return ours.Filter(); },
            [&] { return theirs.Filter(); });
        both(
            "SetRange of days + walk", Ranges, [&] { return ours.Ranges(); },
            [&] { return theirs.Ranges(); });
        both(
            "FindKey by number", Keys, [&] { return ours.FindKey(); },
            [&] { return theirs.FindKey(); });
        both(
            "Locate by partner", Searches, [&] { return ours.Locate(); },
            [&] { return theirs.Locate(); });
        both(
            "FindNearest by partner", Searches, [&] { return ours.FindNearest(); },
            [&] { return theirs.FindNearest(); });
        both(
            "master move + detail walk", Heads, [&] { return ours.MasterDetail(); },
            [&] { return theirs.MasterDetail(); });
        // The changing phases return nothing; the comma expression supplies a 0 to add to the sum.
        // What they wrote is compared indirectly, through the reading phases that run later.
        both(
            "Edit+Post", Changes, [&] { return ours.EditPost(round), int64_t(0); },
            [&] { return theirs.EditPost(round), int64_t(0); });
        both(
            "Append", Changes, [&] { return ours.Append(), int64_t(0); },
            [&] { return theirs.Append(), int64_t(0); });
        both(
            "Delete", Changes, [&] { return ours.Delete(), int64_t(0); },
            [&] { return theirs.Delete(), int64_t(0); });
        both(
            "query GROUP BY", 1, [&] { return ours.GroupBy(); }, [&] { return theirs.GroupBy(); });
        both(
            "SetRecNo in index order", Positions, [&] { return ours.SetRecNo(positions); },
            [&] { return theirs.SetRecNo(positions); });
      }
    };
    rounds("");
    ours.MakeExtraTables();
    theirs.MakeExtraTables();
    rounds(" (+300 tables)");
    Report();
    // Only reported: the exit code stays 0, while an exception gives 1.
    if (sums[0] != sums[1])
      std::printf("\nresults differ: %lld against %lld\n", (long long)sums[0], (long long)sums[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_dataset: %s\n", e.what());
    return 1;
  }
  return 0;
}
