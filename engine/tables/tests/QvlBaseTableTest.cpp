#include "BaseTableTestSupport.h"

#include "QvlBPlusDataFile.h"
#include "hvDateUtils.h"

#include <filesystem>
#include <fstream>

namespace {

// The same behaviour at every table level the program writes.
class BaseTableLevels : public BaseTableTest, public ::testing::WithParamInterface<int16_t> {
protected:
  int16_t Level() const { return GetParam(); }

  // A table of orders with n records ("name<i>", city by i % 3, N = i) and a unique index
  // on NAME; the memo of record i is "note <i>".
  std::unique_ptr<TQvlBaseTable> Orders(int n, bool memo = true) {
    auto t = Create("orders", Level(), OrderColumns(Level(), memo));
    EXPECT_GE(t->CreateIndex("byname", "NAME", true, 0, nullptr), 0) << Services->LastErrorMsg();
    for (int i = 1; i <= n; ++i)
      Append(*t, "name" + std::to_string(i), i, memo);
    return t;
  }
  int32_t Append(TQvlBaseTable& t, const std::string& name, int32_t n, bool memo = true) {
    std::vector<uint8_t> rec(size_t(t.RecordSize()));
    EXPECT_EQ(t.InitRecord(rec.data(), true), 0);
    SetOrder(t, rec.data(), name, "city" + std::to_string(n % 3), n);
    TQvlBlobDataList blobs;
    if (memo) blobs.push_back({7, Utf8ToAnsi("note " + std::to_string(n)), u""});
    return t.AppendRecord(rec.data(), blobs);
  }
  std::vector<uint8_t> Read(TQvlBaseTable& t, int32_t recNo) {
    std::vector<uint8_t> rec(size_t(t.RecordSize()));
    EXPECT_EQ(t.ReadRecord(recNo, rec.data()), 0);
    return rec;
  }
  std::string Memo(TQvlBaseTable& t, const std::vector<uint8_t>& rec) {
    AnsiString memo;
    EXPECT_EQ(t.ReadMemoStringOf(rec.data(), 7, memo, -1, false), 0);
    return AnsiToUtf8(memo);
  }
  void ExpectAllIndexesMatch(TQvlBaseTable& t) {
    for (TQvlIndexNo i = 0; i < t.IndexCount(); ++i)
      if (t.GetIndexFile(i)) ExpectIndexMatchesRecords(t, i);
  }
};

TEST_P(BaseTableLevels, CreatedTableOpensAgainWithItsFilesAndDefinitions) {
  {
    auto t = Orders(3);
    EXPECT_EQ(t->Close(), 0);
  }
  const std::string stem = "orders";
  EXPECT_TRUE(std::filesystem::exists(Path(DataName(stem, Level()))));
  EXPECT_TRUE(std::filesystem::exists(Path(Level() >= 6 ? "orders.qvlm" : "orders.mmo")));
  EXPECT_TRUE(
      std::filesystem::exists(Path(Level() >= 6 ? "orders!byname.qvli" : "orders!byname.ind")));
  EXPECT_FALSE(std::filesystem::exists(Path(DataName(stem, Level()) + "-flush")));
  auto t = OpenTable("orders", Level());
  EXPECT_EQ(t->Level(), Level());
  EXPECT_EQ(t->ColumnCount(), 7);
  EXPECT_EQ(t->RecordCount(), 3);
  EXPECT_TRUE(t->HasMemo());
  EXPECT_EQ(t->RecordIdFieldNo(), 1);
  EXPECT_GE(t->InrIndexNo(), 0);
  EXPECT_GE(t->GetIndexNo("byname"), 0);
  const auto rec = Read(*t, 2);
  EXPECT_EQ(FieldText(*t, rec.data(), 2), "name2");
  EXPECT_EQ(Memo(*t, rec), "note 2");
  ExpectAllIndexesMatch(*t);
}

TEST_P(BaseTableLevels, ReplaceAndDeleteKeepRecordsMemosAndIndexes) {
  auto t = Orders(10);
  TRecordingListener listener;
  t->AddAccessor(&listener);
  // Replace record 4: a new name and memo.
  auto orig = Read(*t, 4);
  auto rec = orig;
  const AnsiString name = "zeta";
  ASSERT_EQ(t->SetAsStringA(rec.data(), 2, &name, false), 0);
  ASSERT_EQ(t->ReplaceRecord(rec.data(), orig.data(), {{7, "changed", u""}}, 4), 0)
      << Services->LastErrorMsg();
  EXPECT_EQ(FieldText(*t, Read(*t, 4).data(), 2), "zeta");
  EXPECT_EQ(Memo(*t, Read(*t, 4)), "changed");
  // A replace whose blob list is empty keeps the chains.
  orig = Read(*t, 5);
  rec = orig;
  ASSERT_EQ(t->ReplaceRecord(rec.data(), orig.data(), {}, 5), 0);
  EXPECT_EQ(Memo(*t, Read(*t, 5)), "note 5");
  // Deleting record 3 of 10 moves record 10 into its place.
  rec = Read(*t, 3);
  ASSERT_EQ(t->DeleteRecord(rec.data(), 3), 0) << Services->LastErrorMsg();
  EXPECT_EQ(t->RecordCount(), 9);
  EXPECT_EQ(FieldText(*t, Read(*t, 3).data(), 2), "name10");
  EXPECT_EQ(Memo(*t, Read(*t, 3)), "note 10");
  // Deleting the last record moves nothing.
  rec = Read(*t, 9);
  ASSERT_EQ(t->DeleteRecord(rec.data(), 9), 0);
  for (int32_t bad : {0, 9}) {
    EXPECT_EQ(t->DeleteRecord(rec.data(), bad), -19);
    EXPECT_EQ(Services->LastErrorCode(), 19);
  }
  EXPECT_EQ(listener.Events, (std::vector<std::string>{"changed 4", "changed 5",
                                                       "deleted 3 moved 10", "deleted 9 moved 0"}));
  ExpectAllIndexesMatch(*t);
  // The gap's record is found by its key at its new number.
  auto info = std::make_unique<TQvlLongIndexInfo>();
  ASSERT_EQ(t->StringToIndex(t->GetIndexNo("byname"), "name10", 1, ',', *info), 0);
  auto found = std::make_unique<TQvlLongIndexInfo>();
  EXPECT_EQ(t->FindSortInfo(t->GetIndexNo("byname"), *info, *found), 3);
  EXPECT_EQ(found->DateiVerweis, 3);
  t->RemoveAccessor(&listener);
  // Every chain in use is found by the check; none is lost or shared.
  EXPECT_EQ(t->Check(nullptr, nullptr), 0);
}

TEST_P(BaseTableLevels, UniqueKeyViolationChangesNothing) {
  auto t = Orders(8);
  const int32_t next = t->ReadNextRecordId();
  std::vector<uint8_t> rec(size_t(t->RecordSize()));
  ASSERT_EQ(t->InitRecord(rec.data(), false), 0);
  SetOrder(*t, rec.data(), "name7", "x", 99);
  EXPECT_EQ(t->AppendRecord(rec.data(), {{7, "memo", u""}}), -30);
  EXPECT_EQ(Services->LastErrorCode(), 30);
  EXPECT_NE(Services->LastErrorMsg().find("NAME"), std::string::npos);
  EXPECT_EQ(t->RecordCount(), 8);
  EXPECT_EQ(t->ReadNextRecordId(), next);
  // Replacing record 7 with its own key unchanged succeeds; with record 2's key fails.
  auto orig = Read(*t, 7);
  rec = orig;
  const AnsiString city = "elsewhere";
  t->SetAsStringA(rec.data(), 3, &city, false);
  EXPECT_EQ(t->ReplaceRecord(rec.data(), orig.data(), {}, 7), 0) << Services->LastErrorMsg();
  const AnsiString taken = "name2";
  t->SetAsStringA(rec.data(), 2, &taken, false);
  orig = Read(*t, 7);
  EXPECT_EQ(t->ReplaceRecord(rec.data(), orig.data(), {}, 7), -30);
  EXPECT_EQ(FieldText(*t, Read(*t, 7).data(), 2), "name7");
  ExpectAllIndexesMatch(*t);
  EXPECT_EQ(t->Check(nullptr, nullptr), 0);
}

TEST_P(BaseTableLevels, ConstraintFailuresAndRefusedKeysTakeEverythingBack) {
  auto t = Create("orders", Level(), OrderColumns(Level()), {"N >= 0"});
  ASSERT_GE(t->CreateIndex("byname", "NAME", true, 0, nullptr), 0);
  // An expression index whose key cannot be built for N = 0 refuses the record after the
  // indexes before it took their keys.
  ASSERT_GE(t->CreateIndex("ratio", "(100 / N)", false, 0, nullptr), 0) << Services->LastErrorMsg();
  for (int i = 1; i <= 5; ++i) {
    std::vector<uint8_t> rec(size_t(t->RecordSize()));
    t->InitRecord(rec.data(), true);
    SetOrder(*t, rec.data(), "n" + std::to_string(i), "c", i);
    ASSERT_GT(t->AppendRecord(rec.data(), {{7, "memo", u""}}), 0) << Services->LastErrorMsg();
  }
  ASSERT_EQ(t->Flush(0), 0);
  const int32_t memoBlocks = t->MemoFile()->LastBlock();
  std::vector<uint8_t> rec(size_t(t->RecordSize()));
  t->InitRecord(rec.data(), true);
  SetOrder(*t, rec.data(), "negative", "c", -1);
  EXPECT_EQ(t->AppendRecord(rec.data(), {{7, "memo", u""}}), -167);
  EXPECT_EQ(Services->LastErrorCode(), 167);
  EXPECT_EQ(Services->LastErrorMsg(), "The record violates a constraint: \"N >= 0\"");
  SetOrder(*t, rec.data(), "zero", "c", 0);
  EXPECT_EQ(t->AppendRecord(rec.data(), {{7, "memo", u""}}), -4);
  EXPECT_EQ(Services->LastErrorCode(), 4);
  EXPECT_EQ(t->RecordCount(), 5);
  EXPECT_EQ(LoadLE<int32_t>(rec.data() + t->GetColumnDef(7)->Position), 0);
  ExpectAllIndexesMatch(*t);
  // The chain written for the refused record is free again: nothing leaked, nothing used.
  ASSERT_EQ(t->Flush(0), 0);
  EXPECT_EQ(t->MemoFile()->LastBlock(), memoBlocks + 1);
  std::unique_ptr<TQvlBaseTable> report = Create("report", 6, ReportColumns());
  testexpr::Relation() = t.get();
  EXPECT_EQ(t->Check(report.get(), nullptr), 0);
  EXPECT_EQ(report->RecordCount(), 0);
}

TEST_P(BaseTableLevels, RecordIdsGoOnAfterReopen) {
  {
    auto t = Orders(3);
    std::vector<uint8_t> rec(size_t(t->RecordSize()));
    int32_t id = 0;
    ASSERT_EQ(t->SetAutoNum(rec.data()), 0);
    t->GetRecordId(rec.data(), id);
    EXPECT_EQ(id, 4);
    t->CancelAutoNum(id); // given back: the next draw gets it again
    EXPECT_EQ(t->ReadNextRecordId(), 4);
    // An explicit id above the next one moves it; one below does not.
    t->SetRecordId(rec.data(), 500);
    EXPECT_EQ(t->AdjustRecordId(rec.data()), 0);
    EXPECT_EQ(t->ReadNextRecordId(), 501);
    t->SetRecordId(rec.data(), 50);
    t->AdjustRecordId(rec.data());
    EXPECT_EQ(t->ReadNextRecordId(), 501);
    EXPECT_EQ(t->Close(), 0);
  }
  auto t = OpenTable("orders", Level());
  EXPECT_EQ(t->ReadNextRecordId(), 501);
  std::vector<uint8_t> rec(size_t(t->RecordSize()));
  ASSERT_EQ(t->InitRecord(rec.data(), true), 0);
  int32_t id = 0;
  t->GetRecordId(rec.data(), id);
  EXPECT_EQ(id, 501);
  // The record-number index gives the next id back after it was set wrong.
  ASSERT_EQ(t->SetNextRecordId(2), 0);
  ASSERT_EQ(t->RecalcAutoInc(), 0);
  EXPECT_EQ(t->ReadNextRecordId(), 4);
  // Without the append right no id is drawn.
  t->SetRights(tarEdit);
  EXPECT_EQ(t->SetAutoNum(rec.data()), -160);
}

TEST_P(BaseTableLevels, CalculatedColumnsSettleBeforeThePost) {
  const uint32_t onAppend = qcoCalcWhen | qcoCalcOnAppend;
  const int16_t number = Level() >= 3 ? qctLongInt : qctInt16;
  auto t =
      Create("calc", Level(),
             {{"B", number, 0, onAppend, "", "A + 1"},
              {"A", number, 0, onAppend, "", "C * 2"},
              {"C", number, 0, 0, "", ""},
              {"U", qctString, 20, onAppend | (Level() >= 4 ? qcoNullable : 0u), "", "upper(S)"},
              {"S", qctString, 20, Level() >= 4 ? qcoNullable : 0u, "", ""}});
  std::vector<uint8_t> rec(size_t(t->RecordSize()));
  t->InitRecord(rec.data(), false);
  const AnsiString c = "5", s = "abc";
  t->SetAsStringA(rec.data(), 3, &c, false);
  t->SetAsStringA(rec.data(), 5, &s, false);
  // Purposes that no column has leave the record as it is.
  const auto before = rec;
  EXPECT_EQ(t->BerechneFormeln(rec.data(), clpUpdating), 0);
  EXPECT_EQ(rec, before);
  testexpr::Evaluations() = 0;
  ASSERT_EQ(t->BerechneFormeln(rec.data(), clpAppending), 0) << Services->LastErrorMsg();
  // B is computed from the old A in the first pass, both agree in the second, the third
  // finds nothing changed.
  EXPECT_EQ(testexpr::Evaluations(), 9);
  const int32_t recNo = t->AppendRecord(rec.data(), {});
  ASSERT_GT(recNo, 0);
  const auto stored = Read(*t, recNo);
  EXPECT_EQ(FieldText(*t, stored.data(), 1), "11");
  EXPECT_EQ(FieldText(*t, stored.data(), 2), "10");
  EXPECT_EQ(FieldText(*t, stored.data(), 4), "ABC");
}

TEST_P(BaseTableLevels, ClearDatEmptiesRecordsIndexesAndMemos) {
  auto t = Orders(6);
  TRecordingListener listener;
  t->AddAccessor(&listener);
  EXPECT_EQ(t->ClearDat(), 6);
  EXPECT_EQ(t->RecordCount(), 0);
  EXPECT_EQ(t->MemoFile()->LastBlock(), 0);
  EXPECT_EQ(t->ReadNextRecordId(), 1);
  EXPECT_EQ(listener.Events, std::vector<std::string>{"emptied"});
  ExpectAllIndexesMatch(*t);
  t->RemoveAccessor(&listener);
  EXPECT_EQ(Append(*t, "again", 1), 1);
  ExpectAllIndexesMatch(*t);
}

TEST_P(BaseTableLevels, RenameMovesEveryFileOrNone) {
  auto t = Orders(3);
  const bool current = Level() >= 6;
  ASSERT_EQ(t->Rename("sales"), 0) << Services->LastErrorMsg();
  EXPECT_EQ(t->Name(), "sales");
  EXPECT_TRUE(std::filesystem::exists(Path(DataName("sales", Level()))));
  EXPECT_TRUE(std::filesystem::exists(Path(current ? "sales.qvlm" : "sales.mmo")));
  EXPECT_TRUE(std::filesystem::exists(Path(current ? "sales!byname.qvli" : "sales!byname.ind")));
  EXPECT_FALSE(std::filesystem::exists(Path(DataName("orders", Level()))));
  EXPECT_EQ(t->RecordCount(), 3);
  ExpectAllIndexesMatch(*t);
  // A name already taken by one of the files makes the rename fail whole.
  std::ofstream(Path(current ? "stock!byname.qvli" : "stock!byname.ind")) << "x";
  EXPECT_LT(t->Rename("stock"), 0);
  EXPECT_EQ(t->Name(), "sales");
  EXPECT_TRUE(t->Active());
  EXPECT_FALSE(std::filesystem::exists(Path(DataName("stock", Level()))));
  EXPECT_FALSE(std::filesystem::exists(Path(current ? "stock.qvlm" : "stock.mmo")));
  EXPECT_EQ(FieldText(*t, Read(*t, 2).data(), 2), "name2");
}

INSTANTIATE_TEST_SUITE_P(Levels, BaseTableLevels, ::testing::Values(4, 5, 6),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

} // namespace

namespace {

TEST_F(BaseTableTest, ReplaceReportsAnIndexThatCouldNotFollow) {
  auto t = Create("orders", 6, OrderColumns(6, false));
  // An expression index whose key cannot be built for N = 0.
  ASSERT_GE(t->CreateIndex("ratio", "(100 / N)", false, 0, nullptr), 0);
  std::vector<uint8_t> rec(size_t(t->RecordSize())), orig(rec.size());
  for (int i = 1; i <= 3; ++i) {
    t->InitRecord(rec.data(), true);
    SetOrder(*t, rec.data(), "n" + std::to_string(i), "c", i);
    ASSERT_GT(t->AppendRecord(rec.data(), {}), 0);
  }
  ASSERT_EQ(t->ReadRecord(2, orig.data()), 0);
  rec = orig;
  SetOrder(*t, rec.data(), "zero", "c", 0);
  EXPECT_EQ(t->ReplaceRecord(rec.data(), orig.data(), {}, 2), -4);
  EXPECT_EQ(Services->LastErrorCode(), 4);
  // The record is written; the index that cannot hold it is not used any more.
  ASSERT_EQ(t->ReadRecord(2, rec.data()), 0);
  EXPECT_EQ(FieldText(*t, rec.data(), 2), "zero");
  const TQvlIndexNo ratio = TQvlIndexNo(t->GetIndexNo("ratio"));
  EXPECT_TRUE(t->GetIndexFile(ratio)->IsLost);
  for (TQvlIndexNo i = 0; i < t->IndexCount(); ++i)
    if (i != ratio) ExpectIndexMatchesRecords(*t, i);
}

TEST_F(BaseTableTest, IntegrityRulesAfterADeleteAreHeard) {
  auto t = Create("orders", 6, OrderColumns(6, false));
  std::vector<uint8_t> rec(size_t(t->RecordSize()));
  for (int i = 1; i <= 2; ++i) {
    t->InitRecord(rec.data(), true);
    SetOrder(*t, rec.data(), "n" + std::to_string(i), "c", i);
    ASSERT_GT(t->AppendRecord(rec.data(), {}), 0);
  }
  std::vector<bool> calls;
  t->OnExecuteDeleteIntegrityRules = [&](TQvlRelation*, uint8_t*, uint8_t*, bool before) {
    calls.push_back(before);
    return before ? int16_t(0) : Services->SetLastError(180, TQvlArgs{"children"});
  };
  ASSERT_EQ(t->ReadRecord(1, rec.data()), 0);
  EXPECT_EQ(t->DeleteRecord(rec.data(), 1), -180);
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  // A refusal before the delete keeps the record.
  t->OnExecuteDeleteIntegrityRules = [&](TQvlRelation*, uint8_t*, uint8_t*, bool) {
    return Services->SetLastError(180, TQvlArgs{"children"});
  };
  ASSERT_EQ(t->ReadRecord(1, rec.data()), 0);
  EXPECT_EQ(t->DeleteRecord(rec.data(), 1), -180);
  EXPECT_EQ(t->RecordCount(), 1);
}

} // namespace
