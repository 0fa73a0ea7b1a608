// Foreign keys between the catalog's tables: a child row needs its parent row; deleting a
// parent row or changing its key rejects, cascades or empties the children's keys; a
// change whose rules fail part-way is taken back whole, also when writes fail or the
// process is killed.
#include "AccessorTestSupport.h"
#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "QvlIndexDefs.h"
#include "QvlNamedDefs.h"
#include "QvlTableGraphFile.h"

#include <map>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Rows as (N, P) texts; P is empty for null.
using TRows = std::vector<std::pair<int32_t, std::string>>;

// Three tables over one layout (the order columns and a nullable foreign key P):
// "customers" keyed by N, "orders" whose P names a customer's N, and "lines" whose P
// names an order (its N, or its P for the chain of key changes).
class IntegrityTest : public SessionCatalogTest {
protected:
  // Creates and opens a table; with a parent, P names the parent's parentColumn.
  TQvlRltnIdx Make(const std::string& name, const std::string& parent = "",
                   TQvlReferentialAction onUpdate = traNone,
                   TQvlReferentialAction onDelete = traNone,
                   const std::string& parentColumn = "N") {
    const int16_t made =
        MakeIn(*Catalog, *Services, name, parent, onUpdate, onDelete, parentColumn);
    if (made < 0) return made;
    return Open(name);
  }
  // Creates the table through catalog (closed afterwards): 0 or negative.
  static int16_t MakeIn(TQvlCatalog& catalog, TQvlServices& services, const std::string& name,
                        const std::string& parent = "", TQvlReferentialAction onUpdate = traNone,
                        TQvlReferentialAction onDelete = traNone,
                        const std::string& parentColumn = "N") {
    TQvlBaseTable layout(&services);
    layout.SetLevel(6);
    std::vector<TColumnSpec> columns = OrderColumns(6, false);
    columns.push_back({"P", qctLongInt, 0, qcoNullable, "", ""});
    for (const TColumnSpec& c : columns)
      EXPECT_EQ(layout.AddColumn(c.Name, c.Type, c.Size, c.Options, c.Specification, c.Formula), 0);
    TQvlNamedDefs keys, fks;
    keys.Add(new TQvlCandidateKeyDef("", true, "N"));
    if (!parent.empty())
      fks.Add(new TQvlForeignKeyDef("to_" + parent, "P", parent, parentColumn, onUpdate, onDelete));
    return catalog.CreateTable(name, "", temDefault, "", 6, 1000, layout.ColumnDefs(), &keys,
                               nullptr, &fks, nullptr, rfmNone, nullptr);
  }
  // Appends (N, P) through the table's default accessor; p < 0 leaves P null.
  int16_t Add(TQvlRltnIdx r, int32_t n, int32_t p = -1) {
    TQvlAccessor* a = Catalog->GetAccessor(r);
    int16_t s = a->Append();
    const AnsiString name = Utf8ToAnsi(OrderName(n)), num = IntText(n), parent = IntText(p);
    if (s == 0) s = a->SetAsStringA(2, name, false);
    if (s == 0) s = a->SetAsStringA(3, "c", false);
    if (s == 0) s = a->SetAsStringA(4, num, false);
    if (s == 0 && p >= 0) s = a->SetAsStringA(7, parent, false);
    if (s == 0) s = a->Post();
    if (s < 0) a->Cancel();
    return s;
  }
  // Positions the default accessor on the row of N = n.
  TQvlAccessor* At(TQvlRltnIdx r, int32_t n) {
    TQvlAccessor* a = Catalog->GetAccessor(r);
    a->SetAccess(QvlRecordNoAccess, false);
    for (int16_t s = a->First(); s == 0; s = a->Next())
      if (N(*a) == n) return a;
    ADD_FAILURE() << "no row " << n;
    return a;
  }
  int16_t Delete(TQvlRltnIdx r, int32_t n) { return At(r, n)->DeleteRecord(); }
  // Sets column field of the row of N = n to value.
  int16_t Change(TQvlRltnIdx r, int32_t n, int16_t field, const std::string& value) {
    TQvlAccessor* a = At(r, n);
    int16_t s = a->Edit();
    if (s == 0) s = a->SetAsStringA(field, Utf8ToAnsi(value), false);
    if (s == 0) s = a->Post();
    if (s < 0) a->Cancel();
    return s;
  }
  TRows Rows(TQvlRltnIdx r) {
    TRows rows;
    TQvlAccessor* a = Catalog->GetAccessor(r);
    a->SetAccess(QvlRecordNoAccess, false);
    for (int16_t s = a->First(); s == 0; s = a->Next()) {
      AnsiString p;
      a->GetAsString(7, p);
      rows.emplace_back(N(*a), AnsiToUtf8(p));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // customers 1, 2; orders 10 and 11 of customer 1, 12 of customer 2; lines 100 and 101
  // of order 10, 102 of order 11, 103 of order 12 (by the order's N unless linesByP,
  // then by the order's P: lines 100..102 of P 1, 103 of P 2).
  // The lines' delete rule is onDelete unless linesOnDelete (an action) is given.
  void MakeThree(TQvlReferentialAction onUpdate, TQvlReferentialAction onDelete,
                 bool linesByP = false, int linesOnDelete = -1) {
    C = Make("customers");
    O = Make("orders", "customers", onUpdate, onDelete);
    L = Make("lines", "orders", onUpdate,
             linesOnDelete < 0 ? onDelete : TQvlReferentialAction(linesOnDelete),
             linesByP ? "P" : "N");
    ASSERT_GT(C, 0) << Services->LastErrorMsg();
    ASSERT_GT(O, 0) << Services->LastErrorMsg();
    ASSERT_GT(L, 0) << Services->LastErrorMsg();
    for (int32_t n : {1, 2})
      ASSERT_EQ(Add(C, n), 0) << Services->LastErrorMsg();
    for (auto [n, p] : std::vector<std::pair<int, int>>{{10, 1}, {11, 1}, {12, 2}})
      ASSERT_EQ(Add(O, n, p), 0) << Services->LastErrorMsg();
    const std::vector<std::pair<int, int>> lines =
        linesByP ? std::vector<std::pair<int, int>>{{100, 1}, {101, 1}, {102, 1}, {103, 2}}
                 : std::vector<std::pair<int, int>>{{100, 10}, {101, 10}, {102, 11}, {103, 12}};
    for (auto [n, p] : lines)
      ASSERT_EQ(Add(L, n, p), 0) << Services->LastErrorMsg();
  }
  TQvlRltnIdx C = 0, O = 0, L = 0;
};

const TRows ThreeCustomers = {{1, ""}, {2, ""}};
const TRows ThreeOrders = {{10, "1"}, {11, "1"}, {12, "2"}};
const TRows ThreeLines = {{100, "10"}, {101, "10"}, {102, "11"}, {103, "12"}};

TEST_F(IntegrityTest, AChildRowNeedsItsParentRowUnlessItsKeyIsNull) {
  MakeThree(traNone, traNone);
  EXPECT_EQ(Add(O, 13, 7), -179);
  EXPECT_NE(Services->LastErrorMsg().find("to_customers"), std::string::npos);
  EXPECT_EQ(Add(O, 14), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Change(O, 12, 7, "9"), -179);
  EXPECT_EQ(Change(O, 12, 7, "1"), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Rows(O), (TRows{{10, "1"}, {11, "1"}, {12, "1"}, {14, ""}}));
}

TEST_F(IntegrityTest, RejectingRulesRefuseWhileChildrenExist) {
  MakeThree(traNone, traNone);
  EXPECT_EQ(Delete(C, 1), -180);
  EXPECT_NE(Services->LastErrorMsg().find("to_customers"), std::string::npos);
  EXPECT_EQ(Change(C, 2, 4, "5"), -180);
  // A column outside the key changes freely; a row without children goes.
  EXPECT_EQ(Change(C, 2, 3, "elsewhere"), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Delete(L, 103), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Delete(O, 12), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Delete(C, 2), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Rows(C), (TRows{{1, ""}}));
  EXPECT_EQ(Rows(O), (TRows{{10, "1"}, {11, "1"}}));
}

TEST_F(IntegrityTest, CascadingDeleteAcrossThreeTables) {
  MakeThree(traNone, traCascade);
  ASSERT_EQ(Delete(C, 1), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Rows(C), (TRows{{2, ""}}));
  EXPECT_EQ(Rows(O), (TRows{{12, "2"}}));
  EXPECT_EQ(Rows(L), (TRows{{103, "12"}}));
  // The key rule still rejects: cascading deletes, rejecting key changes.
  EXPECT_EQ(Change(C, 2, 4, "3"), -180);
}

TEST_F(IntegrityTest, CascadingKeyChangeAcrossThreeTables) {
  MakeThree(traCascade, traNone, true);
  ASSERT_EQ(Change(C, 1, 4, "5"), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Rows(C), (TRows{{2, ""}, {5, ""}}));
  EXPECT_EQ(Rows(O), (TRows{{10, "5"}, {11, "5"}, {12, "2"}}));
  EXPECT_EQ(Rows(L), (TRows{{100, "5"}, {101, "5"}, {102, "5"}, {103, "2"}}));
  // Deleting still rejects under this rule.
  EXPECT_EQ(Delete(C, 5), -180);
}

TEST_F(IntegrityTest, SetNullEmptiesTheChildrensKeys) {
  MakeThree(traSetNull, traSetNull);
  ASSERT_EQ(Change(C, 2, 4, "7"), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Rows(O), (TRows{{10, "1"}, {11, "1"}, {12, ""}}));
  ASSERT_EQ(Delete(C, 1), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Rows(C), (TRows{{7, ""}}));
  EXPECT_EQ(Rows(O), (TRows{{10, ""}, {11, ""}, {12, ""}}));
  EXPECT_EQ(Rows(L), ThreeLines);
}

TEST_F(IntegrityTest, SetDefaultIsRefusedWhenTheTableIsMade) {
  ASSERT_GT(Make("customers"), 0);
  for (auto [onUpdate, onDelete] : {std::pair{traSetDefault, traNone}, {traNone, traSetDefault}}) {
    EXPECT_EQ(Make("orders", "customers", onUpdate, onDelete), -187);
    EXPECT_FALSE(fs::exists(Path("orders.qvlt")));
  }
}

// A child made while its parent is closed: the catalog opens the parent for the check, and
// the rule holds. A parent that does not exist is still refused.
TEST_F(IntegrityTest, AChildIsMadeWhileItsParentIsClosed) {
  C = Make("customers");
  ASSERT_GT(C, 0) << Services->LastErrorMsg();
  ASSERT_EQ(Add(C, 1), 0);
  ASSERT_EQ(Catalog->CloseRelation(C, false, true), 0);
  ASSERT_LT(Catalog->FindRltnIdx("customers"), 1);
  O = Make("orders", "customers");
  ASSERT_GT(O, 0) << Services->LastErrorMsg();
  EXPECT_EQ(Add(O, 10, 1), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Add(O, 11, 2), -179);
  EXPECT_EQ(Make("lines", "nosuch"), -88);
  EXPECT_NE(Services->LastErrorMsg().find("nosuch"), std::string::npos);
  EXPECT_FALSE(fs::exists(Path("lines.qvlt")));
}

// The child tables of a parent change come from the database's foreign-key graph, made from
// one listing of the directory and made again only when the tables' change counter moved:
// steady writes, whose flushes make and remove journal files in the directory, never list
// it again. A child made by another process after the first change moves the counter,
// and its rule holds at the next change.
TEST_F(IntegrityTest, AChildMadeByAnotherProcessIsFoundThroughTheTablesCounter) {
  MakeThree(traNone, traNone);
  ASSERT_EQ(Add(C, 3), 0);
  for (TQvlRltnIdx r : {O, L})
    ASSERT_EQ(Catalog->CloseRelation(r, false, true), 0);
  EXPECT_EQ(Delete(C, 1), -180);
  const int64_t listed = Catalog->RuleDirectoryListings();
  EXPECT_TRUE(fs::exists(Path("qvltables.qvlc")));
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(Change(C, 3, 2, "name " + std::to_string(i)), 0) << Services->LastErrorMsg();
    Clock += 1000;
    Catalog->UnlockSweep(Clock); // the write lock given back: the pages flushed
  }
  EXPECT_EQ(Change(C, 2, 4, "5"), -180);
  EXPECT_EQ(Delete(C, 2), -180);
  EXPECT_EQ(Catalog->RuleDirectoryListings(), listed);
  Clock += 1000;
  Catalog->UnlockSweep(Clock);
  // Another process makes a child of customers.
  EXPECT_EQ(InChildProcess([&] {
              TQvlServices services(3);
              services.SetDataFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
              services.StationId = 9;
              TQvlCatalog other(&services);
              services.OnFindRltnIdx = [&](const std::string& name) {
                return other.FindRltnIdx(name);
              };
              services.OnCalcRltnHdl = [&](TQvlRltnIdx r) { return other.CalcRltnHdl(r); };
              other.StartUnlockThread = false;
              other.Open();
              if (other.OpenTable("customers", "", 15, true, false, false) < 1) return 1;
              if (MakeIn(other, services, "returns", "customers") == 0) return 0;
              std::fprintf(stderr, "%s\n", services.LastErrorMsg().c_str());
              return 2;
            }),
            0);
  const TQvlRltnIdx returns = Open("returns");
  ASSERT_GT(returns, 0) << Services->LastErrorMsg();
  ASSERT_EQ(Add(returns, 50, 3), 0) << Services->LastErrorMsg();
  ASSERT_EQ(Catalog->CloseRelation(returns, false, true), 0);
  EXPECT_EQ(Delete(C, 3), -180);
  EXPECT_EQ(Catalog->RuleDirectoryListings(), listed + 1);
  EXPECT_EQ(Rows(C), (TRows{{1, ""}, {2, ""}, {3, ""}}));
}

// Where the directory has no tables counter (it cannot be made there), the directory's stamp
// decides: a new child is found at once, and stamps as recent as the clock's granularity
// are not trusted, so every change lists then.
TEST_F(IntegrityTest, WithoutACounterTheDirectoryIsListedAgainWhenItChanged) {
  // A directory where the counter's name is taken cannot have one.
  ASSERT_TRUE(fs::create_directory(Path("qvltables.qvlc")));
  struct stat st {};
  auto directoryModified = [&] {
    EXPECT_EQ(::stat(Dir.Path().c_str(), &st), 0);
    return int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  };
  // A clock long past every stamp.
  Catalog->WallClockNs = [&] { return directoryModified() + 3'600'000'000'000; };
  MakeThree(traNone, traNone);
  ASSERT_EQ(Add(C, 3), 0);
  for (TQvlRltnIdx r : {O, L})
    ASSERT_EQ(Catalog->CloseRelation(r, false, true), 0);
  const int64_t before = Catalog->RuleDirectoryListings();
  EXPECT_EQ(Delete(C, 1), -180);
  const int64_t listed = Catalog->RuleDirectoryListings();
  EXPECT_EQ(listed, before + 1);
  EXPECT_EQ(Change(C, 2, 4, "5"), -180);
  EXPECT_EQ(Delete(C, 2), -180);
  EXPECT_EQ(Catalog->RuleDirectoryListings(), listed);
  const TQvlRltnIdx returns = Make("returns", "customers");
  ASSERT_GT(returns, 0) << Services->LastErrorMsg();
  ASSERT_EQ(Add(returns, 50, 3), 0) << Services->LastErrorMsg();
  ASSERT_EQ(Catalog->CloseRelation(returns, false, true), 0);
  EXPECT_EQ(Delete(C, 3), -180);
  EXPECT_EQ(Catalog->RuleDirectoryListings(), listed + 1);
  // A clock a millisecond past the stamps: within the tick of any file system's clock.
  Catalog->WallClockNs = [&] { return directoryModified() + 1'000'000; };
  ASSERT_GT(Make("notes"), 0);
  EXPECT_EQ(Delete(C, 3), -180);
  EXPECT_EQ(Delete(C, 3), -180);
  EXPECT_EQ(Catalog->RuleDirectoryListings(), listed + 3);
  EXPECT_EQ(Rows(C), (TRows{{1, ""}, {2, ""}, {3, ""}}));
}

// A cascade that meets a rejecting rule below it fails: the parent row and the children
// already deleted come back.
TEST_F(IntegrityTest, ACascadeThatFailsPartWayIsTakenBackWhole) {
  MakeThree(traNone, traCascade, false, traNone);
  ASSERT_EQ(Delete(L, 100), 0);
  ASSERT_EQ(Delete(L, 101), 0);
  // Order 10 has no lines now and goes; order 11 still has line 102 and refuses.
  EXPECT_EQ(Delete(C, 1), -180);
  EXPECT_EQ(Rows(C), ThreeCustomers);
  EXPECT_EQ(Rows(O), ThreeOrders);
  EXPECT_EQ(Rows(L), (TRows{{102, "11"}, {103, "12"}}));
  // Nothing of the attempt is left behind after a reopen either.
  Catalog->Close();
  Catalog->Open();
  C = Open("customers"), O = Open("orders"), L = Open("lines");
  ASSERT_GT(L, 0) << Services->LastErrorMsg();
  EXPECT_EQ(Rows(C), ThreeCustomers);
  EXPECT_EQ(Rows(O), ThreeOrders);
  // A transaction of the caller's keeps running through the rules.
  ASSERT_EQ(Catalog->BeginTransaction(), 0);
  EXPECT_EQ(Delete(L, 102), 0);
  EXPECT_EQ(Delete(C, 1), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Services->IsolationLevel(), tilReadCommited);
  ASSERT_EQ(Catalog->EndTransaction(false), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Rows(C), ThreeCustomers);
  EXPECT_EQ(Rows(O), ThreeOrders);
}

// The three tables after a cascading delete of customer 1 that failed, was killed or
// succeeded: every table whole, and no row naming a parent that is gone.
void ExpectBeforeOrAfter(const TRows& c, const TRows& o, const TRows& l) {
  const TRows afterC = {{2, ""}}, afterO = {{12, "2"}}, afterL = {{103, "12"}};
  EXPECT_TRUE(c == ThreeCustomers || c == afterC);
  EXPECT_TRUE(o == ThreeOrders || o == afterO);
  EXPECT_TRUE(l == ThreeLines || l == afterL);
  std::map<std::string, bool> customers, orders;
  for (const auto& row : c)
    customers[std::to_string(row.first)] = true;
  for (const auto& row : o) {
    orders[std::to_string(row.first)] = true;
    EXPECT_TRUE(customers.count(row.second)) << "order " << row.first;
  }
  for (const auto& row : l)
    EXPECT_TRUE(orders.count(row.second)) << "line " << row.first;
}

class IntegrityCrashTest : public IntegrityTest {
protected:
  void Fresh() {
    for (const auto& e : fs::directory_iterator(Dir.Path()))
      fs::remove_all(e.path());
    Services->SetPrivateDir(Path("private") + "/");
    Catalog->Open();
    MakeThree(traNone, traCascade);
  }
  void Reopen() {
    Catalog->Close();
    Catalog->Open();
    C = Open("customers"), O = Open("orders"), L = Open("lines");
    ASSERT_GT(C, 0) << Services->LastErrorMsg();
    ASSERT_GT(O, 0) << Services->LastErrorMsg();
    ASSERT_GT(L, 0) << Services->LastErrorMsg();
  }
};

TEST_F(IntegrityCrashTest, FailingWritesLeaveTheWholeDeleteOrNone) {
  Catalog->Close();
  ThvOSFileSystem inner(Dir.Path());
  auto owned = std::make_unique<TFaultFileSystem>(inner);
  TFaultFileSystem* faulty = owned.get();
  Services->SetDataFileSystem(std::move(owned));
  Fresh();
  int64_t start = faulty->Changes();
  ASSERT_EQ(Delete(C, 1), 0) << Services->LastErrorMsg();
  const int64_t total = faulty->Changes() - start;
  Catalog->Close();
  const int64_t stride = LongTestsWanted() ? 1 : std::max<int64_t>(1, total / 16);
  for (int64_t n = 0; n < total; n += stride) {
    SCOPED_TRACE("failing from change " + std::to_string(n));
    Fresh();
    start = faulty->Changes();
    faulty->FailFrom(start + n);
    const int16_t result = Delete(C, 1);
    faulty->Heal();
    Reopen();
    const TRows c = Rows(C), o = Rows(O), l = Rows(L);
    ExpectBeforeOrAfter(c, o, l);
    if (result == 0) {
      EXPECT_EQ(c, (TRows{{2, ""}}));
    }
    Catalog->Close();
  }
}

TEST_F(IntegrityCrashTest, AKillAtAnyMomentLeavesTheWholeDeleteOrNone) {
  Catalog->Close();
  auto run = [&](int64_t killAt, bool count) -> int64_t {
    Fresh();
    Catalog->Close();
    ThvOSFileSystem inner(Dir.Path());
    auto owned = std::make_unique<TFaultFileSystem>(inner);
    TFaultFileSystem* faulty = owned.get();
    if (count) {
      Services->SetDataFileSystem(std::move(owned));
      Reopen();
      const int64_t start = faulty->Changes();
      EXPECT_EQ(Delete(C, 1), 0) << Services->LastErrorMsg();
      const int64_t changes = faulty->Changes() - start;
      Catalog->Close();
      Services->SetDataFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
      return changes;
    }
    const TKillOutcome out = RunUntilKilled([&] {
      Services->SetDataFileSystem(std::move(owned));
      Reopen();
      faulty->KillAt(faulty->Changes() + killAt);
      Delete(C, 1);
      return 0;
    });
    EXPECT_TRUE(out.Killed);
    return 0;
  };
  const int64_t total = run(0, true);
  ASSERT_GT(total, 5);
  const int64_t stride = LongTestsWanted() ? 1 : std::max<int64_t>(1, total / 12);
  for (int64_t at = 0; at < total; at += stride) {
    SCOPED_TRACE("kill at change " + std::to_string(at));
    run(at, false);
    Reopen();
    ExpectBeforeOrAfter(Rows(C), Rows(O), Rows(L));
    for (TQvlRltnIdx r : {C, O, L}) {
      const TQvlRltnIdx report = Catalog->CheckTable(r, nullptr);
      ASSERT_GT(report, 0) << Services->LastErrorMsg();
      EXPECT_EQ(Catalog->GetRelation(report)->GetRecordCount(), 0) << r;
      Catalog->TryCloseRelation(report, true, true);
    }
    Catalog->Close();
  }
}

// The kept graph's bytes carry their checksum: what Compose writes parses back to the same
// graph, and a change of any single bit of it, anywhere, is refused whole.
TEST(StoredTableGraph, EverySingleBitChangeIsRefused) {
  TQvlStoredTableGraph graph;
  graph.Count = 41;
  graph.Entries = {{"P.qvlt", "65024:11:1797503118724577561:16384", {}},
                   {"K.qvlt", "65024:12:1797503118724577562:24576", {"P", "Q"}}};
  const std::string bytes = graph.Compose();
  TQvlStoredTableGraph read;
  ASSERT_TRUE(read.Parse(bytes)) << bytes;
  EXPECT_EQ(read.Count, 41);
  EXPECT_EQ(read.Entries, graph.Entries);
  for (size_t at = 0; at < bytes.size(); ++at)
    for (int bit = 0; bit < 8; ++bit) {
      std::string damaged = bytes;
      damaged[at] = char(damaged[at] ^ (1 << bit));
      ASSERT_FALSE(read.Parse(damaged)) << "byte " << at << " bit " << bit;
      ASSERT_TRUE(read.Entries.empty());
    }
  // Cut anywhere, or the form before the checksum: refused.
  for (size_t size = 0; size < bytes.size(); ++size)
    ASSERT_FALSE(read.Parse(bytes.substr(0, size))) << size;
  EXPECT_FALSE(read.Parse("QVLGRAPH 1\nCOUNT 41\nT\tK.qvlt\t65024:12\tP\nEND\n"));
}

} // namespace
