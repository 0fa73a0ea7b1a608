#include "BaseTableTestSupport.h"

#include <filesystem>
#include <random>

namespace {

class BaseTableIndexes : public BaseTableTest, public ::testing::WithParamInterface<int16_t> {
protected:
  int16_t Level() const { return GetParam(); }

  // 300 records in a shuffled order with repeated names, cities and numbers, some deleted
  // (so heap gaps were filled) and some replaced.
  std::unique_ptr<TQvlBaseTable> Filled() {
    auto t = Create("people", Level(), OrderColumns(Level(), false));
    std::mt19937 random(7);
    std::vector<uint8_t> rec(size_t(t->RecordSize()));
    for (int i = 0; i < 300; ++i) {
      t->InitRecord(rec.data(), true);
      const int n = int(random() % 50) - 10;
      SetOrder(*t, rec.data(), "p" + std::to_string(random() % 120), "c" + std::to_string(n % 7),
               n);
      EXPECT_GT(t->AppendRecord(rec.data(), {}), 0) << Services->LastErrorMsg();
    }
    for (int i = 0; i < 40; ++i) {
      const int32_t recNo = int32_t(1 + random() % uint32_t(t->RecordCount()));
      EXPECT_EQ(t->ReadRecord(recNo, rec.data()), 0);
      EXPECT_EQ(t->DeleteRecord(rec.data(), recNo), 0) << Services->LastErrorMsg();
    }
    EXPECT_EQ(t->RecordCount(), 260);
    return t;
  }
  void ExpectAll(TQvlBaseTable& t) {
    for (TQvlIndexNo i = 0; i < t.IndexCount(); ++i)
      ExpectIndexMatchesRecords(t, i);
  }
};

TEST_P(BaseTableIndexes, UserIndexesOnAFilledTableStayInKeyOrder) {
  auto t = Filled();
  const std::vector<std::pair<std::string, std::string>> specs = {
      {"byname", "NAME"},        {"bycity", "CITY, -N"},      {"bynumber", "-N, NAME, ID"},
      {"byamount", "AMOUNT, D"}, {"bylength", "(len(NAME))"}, {"bytext", "(CITY + NAME)"}};
  for (const auto& [name, spec] : specs)
    ASSERT_GE(t->CreateIndex(name, spec, false, 0, nullptr), 0)
        << name << ": " << Services->LastErrorMsg();
  // A new index file is closed after it is made and opened again at its first use: the
  // definition its users hold stays the same object.
  std::vector<const TQvlSortDef*> defs;
  for (TQvlIndexNo i = 0; i < t->IndexCount(); ++i)
    defs.push_back(&t->GetIndexFile(i)->IndexDef());
  ExpectAll(*t);
  // Changes keep every index up to date.
  std::vector<uint8_t> rec(size_t(t->RecordSize())), orig(rec.size());
  for (int32_t recNo = 1; recNo <= t->RecordCount(); recNo += 7) {
    ASSERT_EQ(t->ReadRecord(recNo, orig.data()), 0);
    rec = orig;
    SetOrder(*t, rec.data(), "q" + std::to_string(recNo % 13), "d", recNo % 11);
    ASSERT_EQ(t->ReplaceRecord(rec.data(), orig.data(), {}, recNo), 0) << Services->LastErrorMsg();
  }
  for (int32_t recNo = 3; recNo <= t->RecordCount(); recNo += 17) {
    ASSERT_EQ(t->ReadRecord(recNo, rec.data()), 0);
    ASSERT_EQ(t->DeleteRecord(rec.data(), recNo), 0);
  }
  ExpectAll(*t);
  for (TQvlIndexNo i = 0; i < t->IndexCount(); ++i)
    EXPECT_EQ(&t->GetIndexFile(i)->IndexDef(), defs[size_t(i)]) << int(i);
  // Deleting indexes moves the higher ones down; the rest stay sound.
  TRecordingListener listener;
  t->AddAccessor(&listener);
  const int16_t count = t->IndexCount();
  const int16_t bycity = t->GetIndexNo("bycity");
  ASSERT_EQ(t->DeleteIndex(TQvlIndexNo(bycity)), 0);
  EXPECT_EQ(t->IndexCount(), count - 1);
  EXPECT_EQ(listener.Events.back(), "index removed " + std::to_string(bycity));
  EXPECT_FALSE(
      std::filesystem::exists(Path(Level() >= 6 ? "people!bycity.qvli" : "people!bycity.ind")));
  EXPECT_EQ(t->GetIndexNo("bycity"), -36);
  t->RemoveAccessor(&listener);
  // Rebuilding gives the same order.
  ASSERT_EQ(t->RegenIndex(nullptr), 0);
  ExpectAll(*t);
  // After close and reopen the list in the header attaches the same indexes.
  ASSERT_EQ(t->Close(), 0);
  t = OpenTable("people", Level());
  EXPECT_EQ(t->IndexCount(), count - 1);
  EXPECT_GE(t->GetIndexNo("bytext"), 0);
  ExpectAll(*t);
}

TEST_P(BaseTableIndexes, MissingSystemIndexIsRebuiltAtOpenAndAUserIndexIsNot) {
  {
    auto t = Filled();
    ASSERT_GE(t->CreateIndex("byname", "NAME", false, 0, nullptr), 0);
    ASSERT_EQ(t->Close(), 0);
  }
  const std::string ext = Level() >= 6 ? ".qvli" : ".ind";
  ASSERT_TRUE(std::filesystem::remove(Path("people!sys_Inr" + ext)));
  ASSERT_TRUE(std::filesystem::remove(Path("people!byname" + ext)));
  auto t = OpenTable("people", Level());
  EXPECT_TRUE(std::filesystem::exists(Path("people!sys_Inr" + ext)));
  ExpectIndexMatchesRecords(*t, t->InrIndexNo());
  const int16_t byname = t->GetIndexNo("byname");
  ASSERT_GE(byname, 0);
  EXPECT_FALSE(t->CheckIndexOpen(TQvlIndexNo(byname), false));
  EXPECT_FALSE(t->GetIndexFile(byname)->IsLost);
  EXPECT_EQ(Services->LastErrorCode(), 37);
}

INSTANTIATE_TEST_SUITE_P(Levels, BaseTableIndexes, ::testing::Values(4, 5, 6),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

TEST_F(BaseTableTest, IndexNamesAndSlots) {
  auto t = Create("orders", 6, OrderColumns(6), {},
                  {{true, "NAME"}, {false, "CITY"}, {false, "N, CITY"}});
  // Unnamed keys get the names of their kind and position.
  EXPECT_GE(t->GetIndexNo("sys_Primary"), 0);
  EXPECT_EQ(t->PrimIndexNo(), t->GetIndexNo("sys_Primary"));
  EXPECT_GE(t->GetIndexNo("sys_Unique1"), 0);
  EXPECT_GE(t->GetIndexNo("sys_Unique2"), 0);
  EXPECT_TRUE(t->GetIndexFile(t->GetIndexNo("sys_Unique2"))->MustBeUnique());
  EXPECT_EQ(t->DecodeAccessName("nummer"), -1);
  EXPECT_EQ(t->DecodeAccessName("MARKIERUNG"), -2);
  EXPECT_EQ(t->GetRealIndexName("sys_Inr"), "sys_Inr");
  EXPECT_EQ(t->GetRealIndexName("sys_Primary"), "sys_Primary");
  // A name that is not a user index name, or that would leave the table's directory.
  for (const std::string bad : {"sys_mine", "tmp001", "../escape", "a/b", ""}) {
    EXPECT_EQ(t->CreateUserIndex(bad, "NAME", false, 0, nullptr), -176) << bad;
    EXPECT_EQ(Services->LastErrorCode(), 176);
  }
  ASSERT_GE(t->CreateUserIndex("bycity", "CITY", false, 0, nullptr), 0);
  EXPECT_EQ(t->CreateUserIndex("bycity", "N", false, 0, nullptr), -23);
  // Renaming: the header lists the new name and the old file is gone.
  const TQvlIndexNo byCity = TQvlIndexNo(t->GetIndexNo("bycity"));
  ASSERT_EQ(t->RenameIndex(byCity, "bytown"), 0);
  EXPECT_EQ(t->DataFile()->IndexNames(), std::vector<std::string>{"bytown"});
  EXPECT_FALSE(std::filesystem::exists(Path("orders!bycity.qvli")));
  EXPECT_TRUE(std::filesystem::exists(Path("orders!bytown.qvli")));
  // Slots run out at 51 indexes (0 to 50).
  int16_t last = 0;
  for (int i = 0; last >= 0 && i < 60; ++i)
    last = t->CreateUserIndex("x" + std::to_string(i), "N", false, 0, nullptr);
  EXPECT_EQ(last, -67);
  EXPECT_EQ(t->IndexCount(), 51);
  // A table without the index right creates only temporary indexes.
  t->SetRights(tarAppend | tarEdit);
  EXPECT_EQ(t->DeleteIndex(byCity), -34);
}

TEST_F(BaseTableTest, FindIndexCoversAndCreatesTemporaryIndexes) {
  auto t = Create("orders", 6, OrderColumns(6));
  ASSERT_GE(t->CreateIndex("bycitynum", "CITY, N", false, 0, nullptr), 0);
  bool reverse = true;
  EXPECT_EQ(t->FindIndex("CITY", 0, reverse), t->GetIndexNo("bycitynum"));
  EXPECT_FALSE(reverse);
  EXPECT_EQ(t->FindIndex("-CITY, -N", 0, reverse), t->GetIndexNo("bycitynum"));
  EXPECT_TRUE(reverse);
  EXPECT_EQ(t->FindIndex("-CITY", tifoNoReverse, reverse), -1);
  EXPECT_EQ(t->FindIndex("CITY", tifoExact), -1);
  const TQvlSortNo made = t->FindIndex("AMOUNT", tifoCreate);
  ASSERT_GE(made, 0);
  EXPECT_EQ(t->GetIndexFile(made)->Name(), "tmp001");
  EXPECT_EQ(t->GetIndexFile(made)->Kind(), tikTemporary);
  // Temporary indexes go when the table is closed.
  ASSERT_EQ(t->Close(), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("orders!tmp001.qvli")));
}

TEST_F(BaseTableTest, ReadOnlyTableCreatesNoUserIndex) {
  Create("orders", 6, OrderColumns(6))->Close();
  auto t = OpenTable("orders", 6, 0);
  EXPECT_TRUE(t->ReadOnly());
  EXPECT_EQ(t->CreateUserIndex("bycity", "CITY", false, 0, nullptr), -149);
}

} // namespace
