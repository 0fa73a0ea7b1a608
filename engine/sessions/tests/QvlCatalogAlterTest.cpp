#include "AccessorTestSupport.h"

#include "CatalogKillSupport.h"
#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "QvlCatalog.h"
#include "QvlColumnDefs.h"

#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;

class AlterTest : public CatalogTest {
protected:
  void SetUp() override {
    CatalogTest::SetUp();
    Catalog->Open();
  }
  void TearDown() override {
    if (Catalog) Catalog->Close();
    CatalogTest::TearDown();
  }
  // The orders columns with NAME renamed to TITLE, CITY dropped, AMOUNT retyped to a
  // long integer and a new column EXTRA.
  std::unique_ptr<TQvlBaseTable> NewLayout() {
    auto t = std::make_unique<TQvlBaseTable>(Services.get());
    t->SetLevel(6);
    const std::vector<TColumnSpec> columns = {
        {"ID", qctRecordId, 1, 0, "ID", ""},       {"TITLE", qctString, 30, qcoNullable, "", ""},
        {"N", qctLongInt, 0, 0, "", ""},           {"AMOUNT", qctLongInt, 0, 0, "", ""},
        {"D", qctDate, 0, qcoNullable, "", ""},    {"NOTE", qctMemo, 0, 0, "", ""},
        {"EXTRA", qctString, 10, qcoNullable, "", ""},
    };
    for (const TColumnSpec& c : columns)
      EXPECT_EQ(t->AddColumn(c.Name, c.Type, c.Size, c.Options, c.Specification, c.Formula), 0);
    return t;
  }
  // Old column -> new column: ID, NAME->TITLE, N, AMOUNT, D.
  static TQvlTransferVector Mapping() {
    TQvlTransferVector v;
    const std::pair<int16_t, int16_t> pairs[] = {{1, 1}, {2, 2}, {4, 3}, {5, 4}, {6, 5}};
    for (const auto& [from, to] : pairs) {
      ++v.Size;
      v.FieldNos[0][v.Size] = from;
      v.FieldNos[1][v.Size] = to;
    }
    return v;
  }
  // orders with n records and a NAME index "byname".
  void MakeIndexedOrders(int n) {
    MakeTable("orders", n);
    const TQvlRltnIdx r = Open("orders");
    ASSERT_GT(r, 0);
    auto* t = dynamic_cast<TQvlBaseTable*>(Catalog->GetRelation(r));
    ASSERT_GE(t->CreateUserIndex("byname", "NAME", true, 1000, nullptr), 0)
        << Services->LastErrorMsg();
    ASSERT_EQ(Catalog->TryCloseRelation(r, true, true), 0);
  }
  int16_t Alter(TQvlRltnIdx r, const TQvlProgFun& progFun = nullptr) {
    auto layout = NewLayout();
    return Catalog->AlterTable(r, "", temDefault, "", 6, 1000, layout->ColumnDefs(), nullptr,
                               nullptr, nullptr, Mapping(), progFun);
  }
  // (text of column c, N) of every record in record-number order.
  std::vector<std::pair<std::string, std::string>> Rows(TQvlRltnIdx r, int16_t c, int16_t n) {
    TQvlAccessor* a = Catalog->GetAccessor(r);
    a->SetAccess(QvlRecordNoAccess, false);
    std::vector<std::pair<std::string, std::string>> rows;
    for (int16_t s = a->First(); s == 0; s = a->Next()) {
      AnsiString text, number;
      a->GetAsString(c, text);
      a->GetAsString(n, number);
      rows.emplace_back(text, number);
    }
    return rows;
  }
};

TEST_F(AlterTest, KeepsEveryRecordAndTheIndexUnderTheRenamedColumn) {
  MakeIndexedOrders(4);
  const TQvlRltnIdx r = Open("orders");
  ASSERT_GT(r, 0);
  // Amounts 10, 20, ... that the retyped column keeps as whole numbers.
  TQvlAccessor* edit = Catalog->GetAccessor(r);
  edit->SetAccess(QvlRecordNoAccess, false);
  for (int16_t s = edit->First(); s == 0; s = edit->Next()) {
    ASSERT_EQ(edit->Edit(), 0);
    ASSERT_GE(edit->SetAsStringA(5, std::to_string(10 * N(*edit)), false), 0);
    ASSERT_EQ(edit->Post(), 0) << Services->LastErrorMsg();
  }
  const auto before = Rows(r, 2, 4);
  ASSERT_EQ(Alter(r), 0) << Services->LastErrorMsg();
  // Same slot, the new layout, every value.
  TQvlRelation* table = Catalog->GetRelation(r);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->IsSameTableName("orders"));
  EXPECT_EQ(table->ColumnCount(), 7);
  EXPECT_EQ(table->FindColumn("CITY", false), 0);
  EXPECT_EQ(Rows(r, 2, 3), before);
  EXPECT_EQ(Rows(r, 4, 3), (std::vector<std::pair<std::string, std::string>>{
                               {"10", "1"}, {"20", "2"}, {"30", "3"}, {"40", "4"}}));
  // The index on NAME is now on TITLE and orders by it.
  const TQvlIndexNo byname = table->GetIndexNo("byname");
  ASSERT_GE(byname, 0);
  EXPECT_EQ(table->GetIndexSpecification(byname, true, false, 0, false), "TITLE");
  TQvlAccessor* a = Catalog->GetAccessor(r);
  a->SetAccess(byname, false);
  std::vector<int32_t> byName;
  for (int16_t s = a->First(); s == 0; s = a->Next()) {
    AnsiString n;
    a->GetAsString(3, n);
    byName.push_back(std::stoi(n));
  }
  EXPECT_EQ(byName, (std::vector<int32_t>{4, 3, 2, 1}));
  // Nothing of the working table or the plan is left (the database's tables counter and
  // foreign-key graph, made by the edits' rule lookups, stay); the table survives a reopen.
  EXPECT_EQ(Files(), (std::vector<std::string>{"orders!byname.qvli", "orders!sys_Inr.qvli",
                                               "orders.qvlm", "orders.qvlt", "qvltables.qvlc",
                                               "qvltables.qvlg"}));
  ASSERT_EQ(Catalog->TryCloseRelation(r, true, true), 0);
  const TQvlRltnIdx again = Open("orders");
  ASSERT_GT(again, 0);
  EXPECT_EQ(Rows(again, 2, 3), before);
  // The index renamed on the new table keeps its order over every record.
  auto* t = dynamic_cast<TQvlBaseTable*>(Catalog->GetRelation(again));
  ASSERT_EQ(t->RenameIndex(t->GetIndexNo("byname"), "bytitle"), 0) << Services->LastErrorMsg();
  a = Catalog->GetAccessor(again);
  a->SetAccess(t->GetIndexNo("bytitle"), false);
  byName.clear();
  for (int16_t s = a->First(); s == 0; s = a->Next()) {
    AnsiString n;
    a->GetAsString(3, n);
    byName.push_back(std::stoi(n));
  }
  EXPECT_EQ(byName, (std::vector<int32_t>{4, 3, 2, 1}));
  EXPECT_EQ(Rows(again, 2, 3), before);
}

// Below level 4 an index file is named after the index alone ("byname.ind"): the working
// table's index files must not meet the old table's, nor those an earlier attempt left.
TEST_F(AlterTest, AtALowLevelTheIndexFilesOfBothTablesStayApart) {
  MakeTable("orders", 4, 3);
  TQvlRltnIdx r = Open("orders");
  ASSERT_GT(r, 0);
  auto* old = dynamic_cast<TQvlBaseTable*>(Catalog->GetRelation(r));
  ASSERT_GE(old->CreateUserIndex("byname", "NAME", true, 1000, nullptr), 0)
      << Services->LastErrorMsg();
  ASSERT_TRUE(fs::exists(Path("byname.ind")));
  std::ofstream(Path("byname.$$i")) << "left by a killed restructure";
  auto layout = std::make_unique<TQvlBaseTable>(Services.get());
  layout->SetLevel(3);
  std::vector<TColumnSpec> columns = OrderColumns(3, false);
  columns.push_back({"EXTRA", qctString, 10, 0, "", ""});
  for (const TColumnSpec& c : columns)
    ASSERT_EQ(layout->AddColumn(c.Name, c.Type, c.Size, c.Options, c.Specification, c.Formula), 0);
  TQvlTransferVector same;
  for (int16_t c = 1; c <= 6; ++c) {
    ++same.Size;
    same.FieldNos[0][same.Size] = same.FieldNos[1][same.Size] = c;
  }
  ASSERT_EQ(Catalog->AlterTable(r, "", temDefault, "", 3, 1000, layout->ColumnDefs(), nullptr,
                                nullptr, nullptr, same, nullptr),
            0)
      << Services->LastErrorMsg() << testing::PrintToString(Files());
  for (int pass = 0; pass < 2; ++pass) {
    TQvlRelation* table = Catalog->GetRelation(r);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->ColumnCount(), 7);
    const TQvlIndexNo byname = table->GetIndexNo("byname.ind");
    ASSERT_GE(byname, 0) << pass;
    TQvlAccessor* a = Catalog->GetAccessor(r);
    a->SetAccess(byname, false);
    std::vector<int32_t> byName;
    for (int16_t s = a->First(); s == 0; s = a->Next())
      byName.push_back(N(*a));
    EXPECT_EQ(byName, (std::vector<int32_t>{4, 3, 2, 1})) << pass;
    for (const std::string& f : Files())
      EXPECT_TRUE(f.find('~') == std::string::npos && f.find("$$") == std::string::npos &&
                  f.find(".alter") == std::string::npos)
          << f;
    ASSERT_EQ(Catalog->TryCloseRelation(r, true, true), 0);
    r = Open("orders");
    ASSERT_GT(r, 0);
  }
}

// A table with a Relation column: its link rows go with the records into the new table's
// link table, which takes the old one's name.
TEST_F(AlterTest, LinkRowsOfARelationColumnFollowTheRestructure) {
  MakeTable("tags", 2);
  auto layout = [&](bool extra) {
    auto t = std::make_unique<TQvlBaseTable>(Services.get());
    t->SetLevel(6);
    std::vector<TColumnSpec> columns = OrderColumns(6, false);
    columns.push_back({"TAGS", qctRelation, 0, 0, "tags", ""});
    if (extra) columns.push_back({"EXTRA", qctString, 10, qcoNullable, "", ""});
    for (const TColumnSpec& c : columns)
      EXPECT_EQ(t->AddColumn(c.Name, c.Type, c.Size, c.Options, c.Specification, c.Formula), 0);
    return t;
  };
  ASSERT_EQ(Catalog->CreateTable("docs", "", temDefault, "", 6, 1000, layout(false)->ColumnDefs(),
                                 nullptr, nullptr, nullptr, nullptr, rfmAll, nullptr),
            0)
      << Services->LastErrorMsg();
  TQvlRltnIdx r = Open("docs");
  ASSERT_GT(r, 0) << Services->LastErrorMsg();
  auto links = [&]() -> TQvlAccessor* {
    TQvlRelation* table = Catalog->GetRelation(r);
    auto* c =
        dynamic_cast<TQvlAdlColumnDef*>(table->GetColumnDef(table->FindColumn("TAGS", false)));
    return c && c->LinkedRltnIdx > 0 ? Catalog->GetAccessor(c->LinkedRltnIdx) : nullptr;
  };
  auto rows = [&] {
    std::set<std::pair<int32_t, int32_t>> seen;
    TQvlAccessor* a = links();
    if (!a) return seen;
    a->SetAccess(QvlRecordNoAccess, false);
    for (int16_t s = a->First(); s == 0; s = a->Next()) {
      int32_t owner = 0, related = 0;
      EXPECT_TRUE(a->ReadInt32(1, owner) && a->ReadInt32(2, related));
      seen.emplace(owner, related);
    }
    return seen;
  };
  TQvlAccessor* a = Catalog->GetAccessor(r);
  for (int32_t n : {1, 2}) {
    ASSERT_GE(a->InitRecord(true), 0);
    ASSERT_GE(a->SetAsStringA(2, OrderName(n), false), 0);
    ASSERT_GE(a->AppendRecord(), 0) << Services->LastErrorMsg();
  }
  for (const auto& [owner, related] : {std::pair{1, 1}, {1, 2}, {2, 2}}) {
    TQvlAccessor* l = links();
    ASSERT_NE(l, nullptr);
    ASSERT_GE(l->InitRecord(true), 0);
    l->WriteInt32(1, owner, false);
    l->WriteInt32(2, related, false);
    ASSERT_GE(l->AppendRecord(), 0) << Services->LastErrorMsg();
  }
  const std::set<std::pair<int32_t, int32_t>> before = rows();
  TQvlTransferVector same;
  for (int16_t c = 1; c <= 7; ++c) {
    ++same.Size;
    same.FieldNos[0][same.Size] = same.FieldNos[1][same.Size] = c;
  }
  ASSERT_EQ(Catalog->AlterTable(r, "", temDefault, "", 6, 1000, layout(true)->ColumnDefs(), nullptr,
                                nullptr, nullptr, same, nullptr),
            0)
      << Services->LastErrorMsg();
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(Catalog->GetRelation(r)->ColumnCount(), 8) << pass;
    EXPECT_EQ(rows(), before) << pass;
    for (const std::string& f : Files())
      EXPECT_TRUE(f.find('~') == std::string::npos && f.find(".alter") == std::string::npos) << f;
    ASSERT_EQ(Catalog->TryCloseRelation(r, true, true), 0);
    r = Open("docs");
    ASSERT_GT(r, 0) << Services->LastErrorMsg();
  }
}

TEST_F(AlterTest, AStoppedOrFailedMoveLeavesTheOldTableIntact) {
  MakeIndexedOrders(5);
  const TQvlRltnIdx r = Open("orders");
  ASSERT_GT(r, 0);
  const auto before = Rows(r, 2, 4);
  const auto files = Files();
  // Stopped by the progress callback half-way.
  EXPECT_EQ(Alter(r, [](int32_t done, int32_t) { return done == 2 ? 1 : 0; }), -114);
  // A move that fails: the new layout's unique index refuses the records' equal values.
  auto layout = NewLayout();
  TQvlTransferVector sameTitle = Mapping();
  sameTitle.FieldNos[0][2] = 3; // CITY, which repeats, into TITLE
  EXPECT_LT(Catalog->AlterTable(r, "", temDefault, "", 6, 1000, layout->ColumnDefs(), nullptr,
                                nullptr, nullptr, sameTitle, nullptr),
            0);
  TQvlRelation* table = Catalog->GetRelation(r);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->GetActive());
  EXPECT_EQ(table->ColumnCount(), 6);
  EXPECT_GE(table->FindColumn("CITY", false), 1);
  EXPECT_EQ(Rows(r, 2, 4), before);
  EXPECT_EQ(Files(), files);
  // Another session can take it exclusively again: the alter's hold is gone.
  auto* t = dynamic_cast<TQvlBaseTable*>(Catalog->GetRelation(r));
  EXPECT_EQ(t->BeginExclusive(), 0);
  t->EndExclusive();
  EXPECT_EQ(t->ExclusiveLocks(), 0);
}

// A plan a killed writer left half written under the plan's working name is passed over:
// the next restructure writes its own and leaves neither behind.
TEST_F(AlterTest, AHalfWrittenPlanLeftBehindIsReplaced) {
  MakeIndexedOrders(3);
  const TQvlRltnIdx r = Open("orders");
  ASSERT_GT(r, 0);
  const auto before = Rows(r, 2, 4);
  std::ofstream(Path("orders.alter-new")) << "QVLALTER\nD\torders";
  ASSERT_EQ(Alter(r), 0) << Services->LastErrorMsg();
  EXPECT_EQ(Rows(r, 2, 3), before);
  EXPECT_FALSE(fs::exists(Path("orders.alter-new")));
  EXPECT_FALSE(fs::exists(Path("orders.alter")));
}

TEST_F(AlterTest, RefusesAMissingRightOrATableInUse) {
  MakeTable("orders", 2);
  const TQvlRltnIdx r = Catalog->OpenTable("orders", "", tarAppend | tarEdit, true, false, false);
  ASSERT_GT(r, 0);
  EXPECT_EQ(Alter(r), -66);
  ASSERT_EQ(Catalog->TryCloseRelation(r, true, true), 0);
  const TQvlRltnIdx open = Open("orders");
  auto extra = std::make_unique<TQvlAccessor>(Catalog->GetRelation(open), "extra");
  EXPECT_EQ(Alter(open), -175);
  extra.reset();
  EXPECT_EQ(Alter(open), 0) << Services->LastErrorMsg();
}

// The swap's plan: pinned bytes, and anything but a whole plan refused.
TEST(AlterPlan, FormatAndStrictParse) {
  TQvlAlterPlan plan;
  plan.Renames = {{"~t.qvlt", "t.qvlt"}};
  plan.Deletes = {"t!old.qvli"};
  const std::string text = FormatAlterPlan(plan);
  EXPECT_EQ(text, "QVLALTER\nR\t~t.qvlt\tt.qvlt\nD\tt!old.qvli\nEND\n");
  TQvlAlterPlan back;
  ASSERT_TRUE(ParseAlterPlan(text, back));
  EXPECT_EQ(back.Renames, plan.Renames);
  EXPECT_EQ(back.Deletes, plan.Deletes);
  for (const std::string& bad :
       {text.substr(0, text.size() - 1), text.substr(0, 20), std::string("QVLALTER\nEND"),
        std::string("QVLALTER\nX\ta\nEND\n"), std::string("QVLALTER\nR\ta\nEND\n"),
        std::string("QVLALTER\nR\ta\tb\tc\nEND\n"), std::string("QVLALTER\nD\tx\nR\ta\tb\nEND\n"),
        std::string("END\n"), std::string()})
    EXPECT_FALSE(ParseAlterPlan(bad, back)) << bad;
}

// Writes failing from any change number on: the restructure succeeds or fails, and after
// healing the table opens in the old or the new layout with every record.
TEST_F(AlterTest, FailingWritesLeaveTheOldOrTheNewTable) {
  Catalog->Close();
  ThvOSFileSystem inner(Dir.Path());
  auto owned = std::make_unique<TFaultFileSystem>(inner);
  TFaultFileSystem* faulty = owned.get();
  Services->SetDataFileSystem(std::move(owned));
  auto fresh = [&] {
    for (const std::string& f : Files())
      fs::remove(Path(f));
    Catalog->Open();
    MakeIndexedOrders(3);
  };
  fresh();
  int64_t start = faulty->Changes();
  ASSERT_EQ(Alter(Open("orders")), 0) << Services->LastErrorMsg();
  const int64_t total = faulty->Changes() - start;
  Catalog->Close();
  const int64_t stride = LongTestsWanted() ? 1 : std::max<int64_t>(1, total / 16);
  for (int64_t n = 0; n < total; n += stride) {
    SCOPED_TRACE("failing from change " + std::to_string(n));
    fresh();
    const TQvlRltnIdx r = Open("orders");
    ASSERT_GT(r, 0);
    start = faulty->Changes();
    faulty->FailFrom(start + n);
    const int16_t result = Alter(r);
    faulty->Heal();
    Catalog->Close();
    Catalog->Open();
    const TQvlRltnIdx again = Open("orders");
    ASSERT_GT(again, 0) << Services->LastErrorMsg();
    const bool newLayout = Catalog->GetRelation(again)->FindColumn("TITLE", false) >= 1;
    if (result == 0) {
      EXPECT_TRUE(newLayout);
    }
    EXPECT_EQ(Rows(again, 2, newLayout ? 3 : 4),
              (std::vector<std::pair<std::string, std::string>>{
                  {OrderName(1), "1"}, {OrderName(2), "2"}, {OrderName(3), "3"}}));
    Catalog->Close();
  }
}

// Killed at changes spread over a restructure: the table opens afterwards either in the
// old layout or in the new one, with all its records, and no working file stays in use.
TEST_F(AlterTest, AKillAtAnyMomentLeavesTheOldOrTheNewTable) {
  Catalog->Close();
  auto run = [&](int64_t killAt, bool count) -> int64_t {
    for (const std::string& f : Files())
      fs::remove(Path(f));
    Catalog->Open();
    MakeIndexedOrders(3);
    Catalog->Close();
    return RunCatalogOpKilled(
        *Services, *Catalog, Dir.Path(), [&] { return Alter(Open("orders")); }, count ? 0 : killAt);
  };
  const int64_t total = run(0, true);
  ASSERT_GT(total, 10);
  const int64_t stride = LongTestsWanted() ? 1 : std::max<int64_t>(1, total / 12);
  for (int64_t at = 1; at < total; at += stride) {
    SCOPED_TRACE("kill at change " + std::to_string(at));
    run(at, false);
    Catalog->Open();
    const TQvlRltnIdx r = Open("orders");
    ASSERT_GT(r, 0) << Services->LastErrorMsg();
    TQvlRelation* table = Catalog->GetRelation(r);
    const bool newLayout = table->FindColumn("TITLE", false) >= 1;
    EXPECT_EQ(Rows(r, 2, newLayout ? 3 : 4),
              (std::vector<std::pair<std::string, std::string>>{
                  {OrderName(1), "1"}, {OrderName(2), "2"}, {OrderName(3), "3"}}));
    EXPECT_GE(table->GetIndexNo("byname"), 0);
    EXPECT_FALSE(fs::exists(Path("orders.alter")));
    // A later restructure passes over what the killed one left.
    if (!newLayout) {
      EXPECT_EQ(Alter(r), 0) << Services->LastErrorMsg();
    }
    Catalog->Close();
  }
}

} // namespace
