// INSERT, UPDATE and DELETE against foreign keys: a child row needs its parent (179), a
// parent with children is refused by a rejecting rule (180), cascade and SET NULL are
// carried out, and a statement stopped part-way reports -60 with the rows it changed,
// each row's change (with what its rules did) whole.
#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "SqlTestSupport.h"

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class WriteForeignKeyTest : public SqlTest {
protected:
  void SetUp() override {
    SqlTest::SetUp();
    // Tables find their parents among the catalog's open tables, as in a session.
    Services->OnFindRltnIdx = [this](const std::string& name) {
      return Catalog->FindRltnIdx(name);
    };
    Services->OnCalcRltnHdl = [this](TQvlRltnIdx r) { return Catalog->CalcRltnHdl(r); };
  }
  // CUST 1, 2, 3 (in that record order); ORD 10 and 11 of customer 1, 20 of customer 2,
  // 30 without customer; ORD's key names CUST with the rules given ("" for none).
  void MakeOrders(const std::string& rules) {
    ASSERT_EQ(Exec("CREATE TABLE CUST (ID INTEGER NOT NULL, NAME VARCHAR(10), "
                   "CONSTRAINT PK PRIMARY KEY (ID))"),
              "0");
    ASSERT_EQ(Exec("CREATE TABLE ORD (ID INTEGER NOT NULL, C INTEGER, CONSTRAINT PK PRIMARY KEY "
                   "(ID), CONSTRAINT TO_CUST FOREIGN KEY (C) REFERENCES CUST (ID)" +
                   rules + ")"),
              "0");
    ASSERT_EQ(Exec("INSERT INTO CUST VALUES (1, 'one'); INSERT INTO CUST VALUES (2, 'two'); "
                   "INSERT INTO CUST VALUES (3, 'three')"),
              "3");
    ASSERT_EQ(Exec("INSERT INTO ORD VALUES (10, 1); INSERT INTO ORD VALUES (11, 1); INSERT INTO "
                   "ORD VALUES (20, 2); INSERT INTO ORD VALUES (30, NULL)"),
              "4");
  }
  std::vector<std::string> All(const std::string& table) {
    return Sorted(Query("SELECT * FROM " + table));
  }
  const std::vector<std::string> Customers = {"1|one", "2|two", "3|three"};
  const std::vector<std::string> Orders = {"10|1", "11|1", "20|2", "30|NULL"};
};

TEST_F(WriteForeignKeyTest, AChildRowNeedsItsParent) {
  MakeOrders("");
  EXPECT_EQ(Exec("INSERT INTO ORD VALUES (40, 9)"), "fail 179");
  EXPECT_EQ(Exec("INSERT INTO ORD VALUES (40, 3)"), "1");
  EXPECT_EQ(Exec("UPDATE ORD SET C = 9 WHERE ID = 40"), "fail 179");
  // A copy stops at its first orphan: the rows before it stay and are counted.
  EXPECT_EQ(Exec("INSERT INTO ORD (ID, C) SELECT ID + 100, 3 - ID FROM CUST"), "fail 179 after 2");
  EXPECT_EQ(Exec("UPDATE ORD SET C = C + (ID - 10) * 5 WHERE ID < 12"), "fail 179 after 1");
  EXPECT_EQ(All("ORD"), (std::vector<std::string>{"101|2", "102|1", "10|1", "11|1", "20|2",
                                                  "30|NULL", "40|3"}));
}

TEST_F(WriteForeignKeyTest, ARejectingRuleKeepsParentsWithChildren) {
  MakeOrders("");
  EXPECT_EQ(Exec("DELETE FROM CUST WHERE ID = 1"), "fail 180");
  EXPECT_EQ(Exec("UPDATE CUST SET ID = 5 WHERE ID = 2"), "fail 180");
  EXPECT_EQ(Exec("UPDATE CUST SET NAME = 'uno' WHERE ID = 1"), "1");
  // Records go from the highest record number down: 3 (no child) goes first.
  EXPECT_EQ(Exec("DELETE FROM CUST WHERE ID > 1"), "fail 180 after 1");
  // Without WHERE too: the table is not simply emptied past the rule.
  EXPECT_EQ(Exec("DELETE FROM CUST"), "fail 180");
  EXPECT_EQ(All("CUST"), (std::vector<std::string>{"1|uno", "2|two"}));
  EXPECT_EQ(All("ORD"), Orders);
  EXPECT_EQ(Exec("DELETE FROM ORD WHERE C IS NOT NULL"), "3");
  EXPECT_EQ(Exec("DELETE FROM CUST"), "2");
}

TEST_F(WriteForeignKeyTest, CascadeAndSetNullAreCarriedOut) {
  MakeOrders(" ON DELETE CASCADE ON UPDATE CASCADE");
  EXPECT_EQ(Exec("UPDATE CUST SET ID = ID * 10 WHERE ID < 3"), "2");
  EXPECT_EQ(All("ORD"), (std::vector<std::string>{"10|10", "11|10", "20|20", "30|NULL"}));
  EXPECT_EQ(Exec("DELETE FROM CUST WHERE ID = 10"), "1");
  EXPECT_EQ(All("ORD"), (std::vector<std::string>{"20|20", "30|NULL"}));
  // Without WHERE every customer goes with its orders.
  EXPECT_EQ(Exec("DELETE FROM CUST"), "2");
  EXPECT_EQ(All("CUST"), (std::vector<std::string>{}));
  EXPECT_EQ(All("ORD"), (std::vector<std::string>{"30|NULL"}));
}

TEST_F(WriteForeignKeyTest, SetNullEmptiesTheChildrensKeys) {
  MakeOrders(" ON DELETE SET NULL ON UPDATE SET NULL");
  EXPECT_EQ(Exec("UPDATE CUST SET ID = 7 WHERE ID = 2"), "1");
  EXPECT_EQ(Exec("DELETE FROM CUST WHERE ID = 1"), "1");
  EXPECT_EQ(All("CUST"), (std::vector<std::string>{"3|three", "7|two"}));
  EXPECT_EQ(All("ORD"), (std::vector<std::string>{"10|NULL", "11|NULL", "20|NULL", "30|NULL"}));
}

// A cascade that meets a rejecting rule further down takes back that parent's whole
// change (its orders deleted before the refusal come back); the parents deleted before
// it stay deleted and are counted.
TEST_F(WriteForeignKeyTest, ACascadeRefusedFurtherDownTakesBackItsParentOnly) {
  MakeOrders(" ON DELETE CASCADE");
  ASSERT_EQ(Exec("CREATE TABLE LINE (ID INTEGER NOT NULL, O INTEGER, CONSTRAINT PK PRIMARY KEY "
                 "(ID), CONSTRAINT TO_ORD FOREIGN KEY (O) REFERENCES ORD (ID))"),
            "0");
  ASSERT_EQ(Exec("INSERT INTO LINE VALUES (100, 11)"), "1");
  EXPECT_EQ(Exec("DELETE FROM CUST"), "fail 180 after 2");
  EXPECT_EQ(Exec("UPDATE CUST SET NAME = 'x'"), "1");
  EXPECT_EQ(Exec("DELETE FROM CUST WHERE ID < 3"), "fail 180");
  EXPECT_EQ(All("CUST"), (std::vector<std::string>{"1|x"}));
  EXPECT_EQ(All("ORD"), (std::vector<std::string>{"10|1", "11|1", "30|NULL"}));
  EXPECT_EQ(All("LINE"), (std::vector<std::string>{"100|11"}));
  // The same inside a transaction of the caller's: the rolled-back transaction takes
  // everything back.
  OpenCatalog();
  ASSERT_EQ(Catalog->BeginTransaction(), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Exec("DELETE FROM LINE"), "1");
  EXPECT_EQ(Exec("DELETE FROM CUST"), "1");
  EXPECT_EQ(All("ORD"), (std::vector<std::string>{"30|NULL"}));
  ASSERT_EQ(Catalog->EndTransaction(false), 0) << Services->LastErrorMsg();
  EXPECT_EQ(All("CUST"), (std::vector<std::string>{"1|x"}));
  EXPECT_EQ(All("ORD"), (std::vector<std::string>{"10|1", "11|1", "30|NULL"}));
  EXPECT_EQ(All("LINE"), (std::vector<std::string>{"100|11"}));
}

// The rules of child tables that are not open are met all the same: a statement opens them
// for its changes (down the cascades) and closes them again; a child table opens before its
// parent, bringing the parent along for its checks.
TEST_F(WriteForeignKeyTest, RulesOfChildTablesThatAreNotOpen) {
  MakeOrders(" ON DELETE CASCADE ON UPDATE SET NULL");
  ASSERT_EQ(Exec("CREATE TABLE LINE (ID INTEGER NOT NULL, O INTEGER, CONSTRAINT PK PRIMARY KEY "
                 "(ID), CONSTRAINT TO_ORD FOREIGN KEY (O) REFERENCES ORD (ID))"),
            "0");
  ASSERT_EQ(Exec("INSERT INTO LINE VALUES (100, 11)"), "1");
  auto reopen = [&] {
    Statements.clear();
    Catalog->Close();
    OpenCatalog();
  };
  reopen();
  // Customer 1's orders cascade into order 11, whose line refuses: nothing changes.
  EXPECT_EQ(Exec("DELETE FROM CUST WHERE ID = 1"), "fail 180");
  EXPECT_EQ(Catalog->FindRltnIdx("ORD"), 0);
  EXPECT_EQ(Catalog->FindRltnIdx("LINE"), 0);
  EXPECT_EQ(Exec("DELETE FROM CUST WHERE ID = 2"), "1");
  EXPECT_EQ(Exec("UPDATE CUST SET ID = 7 WHERE ID = 1"), "1");
  EXPECT_EQ(Catalog->FindRltnIdx("ORD"), 0);
  reopen();
  EXPECT_EQ(Exec("INSERT INTO LINE VALUES (300, 99)"), "fail 179");
  EXPECT_EQ(All("CUST"), (std::vector<std::string>{"3|three", "7|one"}));
  EXPECT_EQ(All("ORD"), (std::vector<std::string>{"10|NULL", "11|NULL", "30|NULL"}));
  EXPECT_EQ(All("LINE"), (std::vector<std::string>{"100|11"}));
}

// The tables whose foreign keys name a parent are learnt once for the directory: the first
// session that changes a parent reads every table's definitions and keeps what it found
// beside the tables; a later session takes that and opens only the tables a change needs,
// none of the others. The rules hold all the same; after a table was made (the tables'
// change counter moved) the next session reads only the table files that changed since,
// and a kept graph that is damaged makes it read every table again.
TEST_F(WriteForeignKeyTest, ALaterSessionTakesTheForeignKeysKeptBesideTheTables) {
  MakeOrders(" ON DELETE CASCADE");
  ASSERT_EQ(Exec("CREATE TABLE LINE (ID INTEGER NOT NULL, O INTEGER, CONSTRAINT PK PRIMARY KEY "
                 "(ID), CONSTRAINT TO_ORD FOREIGN KEY (O) REFERENCES ORD (ID))"),
            "0");
  ASSERT_EQ(Exec("INSERT INTO LINE VALUES (100, 11)"), "1");
  for (int t = 1; t <= 12; ++t)
    ASSERT_EQ(Exec("CREATE TABLE OTHER" + std::to_string(t) + " (ID INTEGER NOT NULL)"), "0");
  // The table files a session opened for their foreign keys (the count runs on over
  // sessions).
  int64_t readsBefore = 0;
  auto reopen = [&] {
    Statements.clear();
    Catalog->Close();
    OpenCatalog();
    // A clock long past the files' stamps: their identities are settled.
    Catalog->WallClockNs = [] {
      return std::chrono::duration_cast<std::chrono::nanoseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count() +
             int64_t(3600) * 1'000'000'000;
    };
    readsBefore = Catalog->RuleTableReads();
  };
  auto reads = [&] { return Catalog->RuleTableReads() - readsBefore; };
  reopen();
  // Customer 1's orders cascade into order 11, whose line refuses.
  EXPECT_EQ(Exec("DELETE FROM CUST WHERE ID = 1"), "fail 180");
  EXPECT_GE(reads(), 14);
  ASSERT_TRUE(fs::exists(Path("qvltables.qvlg")));
  reopen();
  EXPECT_EQ(Exec("DELETE FROM CUST WHERE ID = 1"), "fail 180");
  EXPECT_EQ(Exec("UPDATE ORD SET ID = 12 WHERE ID = 11"), "fail 180");
  EXPECT_EQ(Exec("DELETE FROM CUST WHERE ID = 2"), "1");
  // ORD only: the cascade refused before wrote its file and took the rows back.
  EXPECT_EQ(reads(), 1);
  EXPECT_EQ(All("ORD"), (std::vector<std::string>{"10|1", "11|1", "30|NULL"}));
  // A new child of CUST moves the counter: the kept graph no longer holds.
  ASSERT_EQ(Exec("CREATE TABLE NOTE (ID INTEGER NOT NULL, C INTEGER, CONSTRAINT TO_CUST "
                 "FOREIGN KEY (C) REFERENCES CUST (ID))"),
            "0");
  ASSERT_EQ(Exec("INSERT INTO NOTE VALUES (1, 3)"), "1");
  reopen();
  EXPECT_EQ(Exec("DELETE FROM CUST WHERE ID = 3"), "fail 180");
  // NOTE, and ORD, which the cascade wrote: not the twelve others nor LINE.
  EXPECT_GE(reads(), 1);
  EXPECT_LE(reads(), 2);
  reopen();
  EXPECT_EQ(Exec("UPDATE CUST SET ID = 4 WHERE ID = 3"), "fail 180");
  EXPECT_EQ(reads(), 0);
  // A damaged graph is not used.
  for (const std::string& damage : {std::string(), std::string("QVLGRAPH 1\nCOUNT 9999\nEND")}) {
    reopen();
    {
      std::ofstream file(Path("qvltables.qvlg"), std::ios::binary | std::ios::trunc);
      file << damage;
    }
    EXPECT_EQ(Exec("DELETE FROM CUST WHERE ID = 3"), "fail 180");
    EXPECT_GE(reads(), 15);
  }
  EXPECT_EQ(All("CUST"), (std::vector<std::string>{"1|one", "3|three"}));
  EXPECT_EQ(All("LINE"), (std::vector<std::string>{"100|11"}));
}

// A cascading DELETE under failing writes and killed at changes spread over it: afterwards
// no order names a missing customer and every customer has both its orders (each
// customer's change is whole); a statement that succeeded deleted all 30.
TEST_F(WriteForeignKeyTest, ACascadeSurvivesFailingWritesAndKills) {
  ASSERT_EQ(Exec("CREATE TABLE CUST (ID INTEGER NOT NULL, CONSTRAINT PK PRIMARY KEY (ID))"), "0");
  ASSERT_EQ(Exec("CREATE TABLE ORD (ID INTEGER NOT NULL, C INTEGER, CONSTRAINT PK PRIMARY KEY "
                 "(ID), CONSTRAINT TO_CUST FOREIGN KEY (C) REFERENCES CUST (ID) ON DELETE "
                 "CASCADE)"),
            "0");
  std::string inserts;
  for (int c = 1; c <= 40; ++c)
    inserts += "INSERT INTO CUST VALUES (" + std::to_string(c) + "); INSERT INTO ORD VALUES (" +
               std::to_string(c) + ", " + std::to_string(c) + "); INSERT INTO ORD VALUES (" +
               std::to_string(100 + c) + ", " + std::to_string(c) + ");";
  ASSERT_EQ(Exec(inserts), "120");
  Statements.clear();
  Catalog->Close();
  const fs::path pristine = fs::path(Dir.Path()) / "pristine";
  fs::create_directory(pristine);
  for (const auto& e : fs::directory_iterator(Dir.Path()))
    if (e.is_regular_file()) fs::copy_file(e.path(), pristine / e.path().filename());
  auto restore = [&] {
    for (const auto& e : fs::directory_iterator(Dir.Path()))
      if (e.is_regular_file()) fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(pristine))
      fs::copy_file(e.path(), fs::path(Dir.Path()) / e.path().filename());
  };
  const std::string text = "DELETE FROM CUST WHERE ID > 10";
  // Runs the statement with the parent open and the child not: the statement opens the
  // child for its rule.
  auto run = [&](TFaultFileSystem* f, int64_t failFrom, int64_t killAt) {
    Catalog->Open();
    EXPECT_GT(Catalog->TryOpenTable("CUST", "", 15, true, true), 0) << Services->LastErrorMsg();
    TQvlStatement s(Catalog.get());
    EXPECT_EQ(s.SetText(text), 0);
    EXPECT_EQ(s.Prepare(), 0) << Services->LastErrorMsg();
    if (failFrom >= 0) f->FailFrom(f->Changes() + failFrom);
    if (killAt > 0) f->KillAt(f->Changes() + killAt);
    const int32_t r = s.Execute();
    s.Unprepare();
    Catalog->UnlockSweep(1000000);
    f->Heal();
    Catalog->Close();
    return r;
  };
  // The customers and orders as they open with a healthy file system; no orphan.
  auto check = [&] {
    Services->SetDataFileSystem(std::make_unique<ThvOSFileSystem>(Dir.Path()));
    EXPECT_EQ(Query("SELECT COUNT(*) FROM ORD o WHERE NOT EXISTS (SELECT * FROM CUST c WHERE "
                    "c.ID = o.C)"),
              (std::vector<std::string>{"0"}));
    const int customers = std::stoi(Query("SELECT COUNT(*) FROM CUST").front());
    const int orders = std::stoi(Query("SELECT COUNT(*) FROM ORD").front());
    Statements.clear();
    Catalog->Close();
    return std::pair{customers, orders};
  };
  ThvOSFileSystem inner(Dir.Path());
  auto counting = std::make_unique<TFaultFileSystem>(inner);
  TFaultFileSystem* faulty = counting.get();
  Services->SetDataFileSystem(std::move(counting));
  const int64_t start = faulty->Changes();
  ASSERT_EQ(run(faulty, -1, 0), 30) << Services->LastErrorMsg();
  const int64_t total = faulty->Changes() - start;
  ASSERT_GT(total, 5);
  EXPECT_EQ(check(), (std::pair{10, 20}));
  const int64_t stride = LongTestsWanted() ? 1 : std::max<int64_t>(1, total / 10);
  for (int64_t n = 0; n < total; n += stride) {
    SCOPED_TRACE("failing from change " + std::to_string(n));
    restore();
    auto owned = std::make_unique<TFaultFileSystem>(inner);
    TFaultFileSystem* f = owned.get();
    Services->SetDataFileSystem(std::move(owned));
    const int32_t r = run(f, n, 0);
    const auto [customers, orders] = check();
    EXPECT_EQ(orders, 2 * customers) << "result " << r;
    EXPECT_GE(customers, 10);
    if (r >= 0) {
      EXPECT_EQ(customers, 10);
    }
  }
  for (int64_t at = 1; at < total; at += stride) {
    SCOPED_TRACE("kill at change " + std::to_string(at));
    restore();
    const TKillOutcome out = RunUntilKilled([&] {
      auto owned = std::make_unique<TFaultFileSystem>(inner);
      TFaultFileSystem* f = owned.get();
      Services->SetDataFileSystem(std::move(owned));
      run(f, -1, at);
      return 0;
    });
    EXPECT_TRUE(out.Killed || out.ExitCode == 0) << out.ExitCode;
    const auto [customers, orders] = check();
    EXPECT_EQ(orders, 2 * customers);
    EXPECT_GE(customers, 10);
  }
}

} // namespace
