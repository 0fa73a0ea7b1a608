#include "AccessorTestSupport.h"

#include "QvlStack.h"

#include <algorithm>

namespace {

// Every path over both data-file kinds, after deletions (a heap file moves its last
// record into the hole, a B+tree data file leaves a gap).
class AccessorPaths : public AccessorTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    AccessorTest::SetUp();
    MakeOrders(12, GetParam());
    DeleteOrder(3);
    DeleteOrder(8);
  }
};

struct TPathCase {
  const char* Name;
  TQvlSortNo Access; // -1: the NAME index
  bool Reverse;
  const char* Lower; // index range as texts, or null
  const char* Upper;
  const char* Filter; // test condition, or null
  std::vector<int32_t> Bookmarks;
  std::vector<int32_t> Expected; // N along the path; empty for record order (checked apart)
};

TEST_P(AccessorPaths, WalkEachPathBothWaysWithinRangesAndFilters) {
  const std::vector<TPathCase> cases = {
      {"index", -1, false, nullptr, nullptr, nullptr, {}, {12, 11, 10, 9, 7, 6, 5, 4, 2, 1}},
      {"index reversed",
       -1,
       true,
       nullptr,
       nullptr,
       nullptr,
       {},
       {1, 2, 4, 5, 6, 7, 9, 10, 11, 12}},
      {"index range", -1, false, "n090", "n095", nullptr, {}, {10, 9, 7, 6, 5}},
      {"index range open above", -1, false, "n096", nullptr, nullptr, {}, {4, 2, 1}},
      {"index range and filter", -1, false, "n090", "n095", "N <> 6", {}, {10, 9, 7, 5}},
      {"index range reversed", -1, true, "n090", "n095", nullptr, {}, {5, 6, 7, 9, 10}},
      {"empty index range", -1, false, "n0951", "n0952", nullptr, {}, {}},
      {"bookmarks", QvlBookmarkAccess, false, nullptr, nullptr, nullptr, {5, 1, 9}, {5, 1, 9}},
      {"bookmarks filtered",
       QvlBookmarkAccess,
       false,
       nullptr,
       nullptr,
       "N > 1",
       {5, 1, 9},
       {5, 9}},
      {"filter rejects all", QvlRecordNoAccess, false, nullptr, nullptr, "N > 99", {}, {}},
  };
  for (const TPathCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TQvlAccessor a(Table.get(), "test");
    for (int32_t n : c.Bookmarks)
      a.Bookmarks().Append(RecordOf(n));
    a.SetAccess(c.Access < 0 ? TQvlSortNo(ByName) : c.Access, c.Reverse);
    if (c.Lower || c.Upper) {
      const std::string lower = c.Lower ? c.Lower : "", upper = c.Upper ? c.Upper : "";
      ASSERT_EQ(a.SetRange(c.Lower ? &lower : nullptr, c.Upper ? &upper : nullptr, ','), 0);
    }
    if (c.Filter) a.SetFilter(TestCondition(c.Filter));
    EXPECT_EQ(Forward(a), c.Expected);
    std::vector<int32_t> backward = c.Expected;
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(Backward(a), backward);
    EXPECT_EQ(a.RecordCount(), int32_t(c.Expected.size()));
    if (c.Expected.empty()) {
      // Nothing visible: every step answers -19 and records no error.
      Services->ClearLastError();
      EXPECT_EQ(a.First(), -19);
      EXPECT_EQ(a.Next(), -19);
      EXPECT_EQ(Services->LastErrorCode(), 0);
    }
  }
}

// A record outside the range can be current (GotoRecord tests no range): a step towards the
// range lands on its first (or last) record, never on a record between the position and the
// range; a step away from it finds nothing.
TEST_P(AccessorPaths, StepsFromOutsideARangeLandOnlyWithinIt) {
  // Name order: 12 11 | 10 9 7 6 5 | 4 2 1 within n090..n095.
  enum TStep { Next, Prior, Stay };
  struct TCase {
    bool Reverse;
    const char* Lower;
    const char* Upper;
    int32_t From;
    TStep Step;
    int32_t Expected; // N, or 0 for no record (-19)
  };
  const std::vector<TCase> cases = {
      {false, "n090", "n095", 12, Next, 10},  {false, "n090", "n095", 11, Next, 10},
      {false, "n090", "n095", 11, Stay, 10},  {false, "n090", "n095", 11, Prior, 0},
      {false, "n090", "n095", 4, Prior, 5},   {false, "n090", "n095", 1, Prior, 5},
      {false, "n090", "n095", 2, Stay, 5},    {false, "n090", "n095", 4, Next, 0},
      {true, "n090", "n095", 1, Next, 5},     {true, "n090", "n095", 4, Next, 5},
      {true, "n090", "n095", 12, Prior, 10},  {true, "n090", "n095", 11, Next, 0},
      {false, "n0951", "n0952", 12, Next, 0}, {false, "n0951", "n0952", 7, Next, 0},
      {false, "n0951", "n0952", 1, Prior, 0}, {false, "n0951", "n0952", 6, Stay, 0},
      {false, "n080", "n0885", 12, Next, 0},  {false, "n100", "n101", 1, Prior, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Lower) + ".." + c.Upper + (c.Reverse ? " reversed" : "") + " from " +
                 std::to_string(c.From) + " step " + std::to_string(int(c.Step)));
    TQvlAccessor a(Table.get(), "test");
    a.SetAccess(TQvlSortNo(ByName), c.Reverse);
    const std::string lower = c.Lower, upper = c.Upper;
    ASSERT_EQ(a.SetRange(&lower, &upper, ','), 0);
    ASSERT_EQ(a.GotoRecord(RecordOf(c.From)), 0);
    const int16_t r = c.Step == Next ? a.Next() : c.Step == Prior ? a.Prior() : a.MoveBy(0);
    if (c.Expected == 0) {
      EXPECT_EQ(r, -19);
    } else {
      ASSERT_EQ(r, 0);
      EXPECT_EQ(N(a), c.Expected);
    }
  }
}

TEST_P(AccessorPaths, RecordNumberOrderVisitsEveryLiveRecordOnce) {
  TQvlAccessor a(Table.get(), "test");
  std::vector<int32_t> numbers;
  // Sequence numbers count the steps (a B+tree data file's gaps are no steps).
  for (int16_t r = a.First(); r == 0 && numbers.size() < 100; r = a.Next()) {
    numbers.push_back(a.RecordNo());
    EXPECT_EQ(a.SequenceNo(), int32_t(numbers.size()));
  }
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
  std::vector<int32_t> seen;
  for (int32_t r : numbers) {
    ASSERT_EQ(a.GotoRecord(r), 0);
    seen.push_back(N(a));
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 4, 5, 6, 7, 9, 10, 11, 12}));
  // Last and Prior give the same numbers backwards.
  std::vector<int32_t> back;
  for (int16_t r = a.Last(); r == 0 && back.size() < 100; r = a.Prior())
    back.push_back(a.RecordNo());
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, numbers);
  EXPECT_EQ(a.RecordCount(), 10);
}

TEST_P(AccessorPaths, SequenceNumbersCountRejectedRecordsAndGotoSequenceNoFindsThem) {
  TQvlAccessor a(Table.get(), "test");
  a.SetAccess(TQvlSortNo(ByName), false);
  // Index order: 12 11 10 9 7 6 5 4 2 1; the filter hides 12 and 11.
  a.SetFilter(TestCondition("N < 11"));
  ASSERT_EQ(a.First(), 0);
  EXPECT_EQ(N(a), 10);
  EXPECT_EQ(a.SequenceNo(), 3);
  ASSERT_EQ(a.Next(), 0);
  EXPECT_EQ(a.SequenceNo(), 4);
  // From BoT, Next lands where First lands, with First's sequence number; Prior where
  // Last lands.
  a.ToBoT();
  ASSERT_EQ(a.Next(), 0);
  EXPECT_EQ(N(a), 10);
  EXPECT_EQ(a.SequenceNo(), 3);
  a.ToBoT();
  ASSERT_EQ(a.Prior(), 0);
  EXPECT_EQ(N(a), 1);
  EXPECT_EQ(a.SequenceNo(), 10);
  // Without a filter the index's own positions: from the first, the last or here.
  a.SetFilter(nullptr);
  for (int32_t seq : {1, 2, 5, 9, 10, 12}) {
    const int32_t recordNo = a.GotoSequenceNo(seq);
    ASSERT_GT(recordNo, 0) << seq;
    const std::vector<int32_t> order = {12, 11, 10, 9, 7, 6, 5, 4, 2, 1};
    EXPECT_EQ(N(a), order[size_t(std::min(seq, 10) - 1)]) << seq;
    a.InvalidateRecBuf();
    EXPECT_EQ(a.SequenceNo(), std::min(seq, 10)) << seq;
  }
  EXPECT_EQ(a.GotoSequenceNo(0) > 0, true); // at or below 1: the first record
  EXPECT_EQ(N(a), 12);
}

TEST_P(AccessorPaths, GotoRecordMoveByAndThePositionStack) {
  TQvlAccessor a(Table.get(), "test");
  EXPECT_EQ(a.GotoRecord(0), -19); // not appending
  EXPECT_EQ(a.GotoRecord(-2), -19);
  EXPECT_EQ(a.GotoRecord(Table->GetLastRecordNo() + 1), -19);
  ASSERT_EQ(a.GotoRecord(-1), 0);
  EXPECT_EQ(a.RecordNo(), -1);
  a.SetAccess(TQvlSortNo(ByName), false);
  ASSERT_EQ(a.GotoRecord(RecordOf(7)), 0);
  ASSERT_EQ(a.MoveBy(2), 0);
  EXPECT_EQ(N(a), 5);
  ASSERT_EQ(a.MoveBy(-3), 0);
  EXPECT_EQ(N(a), 9);
  EXPECT_EQ(a.MoveBy(-10), -19);
  // Push, wander off on another path, Pop: the same place on the same path.
  ASSERT_EQ(a.GotoRecord(RecordOf(6)), 0);
  const std::string lower = "n090", upper = "n095";
  ASSERT_EQ(a.SetRange(&lower, &upper, ','), 0);
  a.Push();
  a.SetAccess(QvlRecordNoAccess, false);
  ASSERT_EQ(a.Last(), 0);
  a.Pop();
  EXPECT_TRUE(Services->Stack().IsEmpty());
  EXPECT_EQ(a.AccessType(), tatIndex);
  EXPECT_TRUE(a.HasRange());
  EXPECT_EQ(N(a), 6);
  ASSERT_EQ(a.Next(), 0);
  EXPECT_EQ(N(a), 5);
  EXPECT_EQ(a.Next(), -19); // the range ends at n095
  // MoveBy(0) keeps a valid record and moves off an invalid one.
  ASSERT_EQ(a.GotoRecord(RecordOf(6)), 0);
  EXPECT_EQ(a.MoveBy(0), 0);
  EXPECT_EQ(N(a), 6);
  ASSERT_EQ(a.GotoRecord(RecordOf(4)), 0); // beyond the range: back to its last record
  EXPECT_FALSE(a.IsValidRecord());
  EXPECT_EQ(a.MoveBy(0), 0);
  EXPECT_EQ(N(a), 5);
}

INSTANTIATE_TEST_SUITE_P(DataFiles, AccessorPaths, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BPlus" : "Heap"; });

TEST_F(AccessorTest, EmptyRelationAndFailingFilters) {
  MakeOrders(0);
  TQvlAccessor a(Table.get(), "test");
  for (TQvlSortNo access : {QvlRecordNoAccess, TQvlSortNo(ByName), QvlBookmarkAccess}) {
    a.SetAccess(access, false);
    EXPECT_EQ(a.First(), -19);
    EXPECT_EQ(a.Last(), -19);
    EXPECT_EQ(a.RecordNo(), -1); // First leaves the position unchanged
    EXPECT_EQ(a.RecordCount(), 0);
  }
  // A condition that fails: First, Last and Next answer the condition's error, never an
  // empty relation in its place.
  for (int i = 1; i <= 3; ++i)
    AppendOrder(i);
  a.SetAccess(QvlRecordNoAccess, false);
  ASSERT_EQ(a.First(), 0);
  a.SetFilter(TestCondition("NOSUCH = 1"));
  EXPECT_EQ(a.Next(), -50);
  EXPECT_EQ(a.First(), -50);
  EXPECT_EQ(a.Last(), -50);
}

// A filtered walk in record order reads ahead: long runs of rejected records, records
// that pass often, the last record, and records appended while the walk goes on are each
// reached once, with the sequence numbers of the unfiltered walk.
TEST_F(AccessorTest, FilteredRecordOrderWalksReachEachPassingRecordOnce) {
  MakeOrders(600);
  TQvlAccessor a(Table.get(), "test");
  struct TCase {
    const char* Filter;
    int32_t From, To;
  };
  for (const TCase& c : {TCase{"N > 590", 591, 600}, TCase{"N < 300", 1, 299}, TCase{"N = 1", 1, 1},
                         TCase{"N = 600", 600, 600}}) {
    SCOPED_TRACE(c.Filter);
    a.SetFilter(TestCondition(c.Filter));
    std::vector<int32_t> expected, seen, sequence;
    for (int32_t n = c.From; n <= c.To; ++n)
      expected.push_back(n);
    for (int16_t r = a.First(); r == 0 && seen.size() < 1000; r = a.Next()) {
      seen.push_back(N(a));
      sequence.push_back(a.SequenceNo());
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(sequence, expected); // record i holds N = i
    EXPECT_EQ(a.Next(), -19);
  }
  a.SetFilter(TestCondition("N > 598"));
  ASSERT_EQ(a.First(), 0);
  EXPECT_EQ(N(a), 599);
  AppendOrder(601);
  ASSERT_EQ(a.Next(), 0);
  EXPECT_EQ(N(a), 600);
  ASSERT_EQ(a.Next(), 0);
  EXPECT_EQ(N(a), 601);
  EXPECT_EQ(a.RecordNo(), 601);
  EXPECT_EQ(a.Next(), -19);
}

TEST_F(AccessorTest, FilteredCountsAreCountedBelowTheLimitAndUnknownFromIt) {
  MakeOrders(0);
  TQvlAccessor a(Table.get(), "test");
  a.SetFilter(TestCondition("N > 0"));
  EXPECT_EQ(a.RecordCount(), 0);
  for (int i = 1; i < QvlMaxCountedRecords; ++i)
    AppendOrder(i);
  // Below the limit the filtered records are counted, leaving the position alone.
  a.SetFilter(TestCondition("N > 9990"));
  ASSERT_EQ(a.GotoRecord(5), 0);
  EXPECT_EQ(a.RecordCount(), 9);
  EXPECT_EQ(a.RecordNo(), 5);
  AppendOrder(QvlMaxCountedRecords);
  EXPECT_EQ(a.RecordCount(), -1);
  // An index range counts the same way; the plain index and record order are exact.
  a.SetFilter(nullptr);
  EXPECT_EQ(a.RecordCount(), QvlMaxCountedRecords);
  a.SetAccess(TQvlSortNo(ByName), false);
  EXPECT_EQ(a.RecordCount(), QvlMaxCountedRecords);
  const std::string lower = "n050", upper = "n060";
  ASSERT_EQ(a.SetRange(&lower, &upper, ','), 0);
  EXPECT_EQ(a.RecordCount(), -1);
}

TEST_F(AccessorTest, NotificationsMoveAccessorsOffDeletedRecords) {
  MakeOrders(10);
  TQvlAccessor byNumber(Table.get(), "a"), byIndex(Table.get(), "b"), byList(Table.get(), "c"),
      onMoved(Table.get(), "d");
  byIndex.SetAccess(TQvlSortNo(ByName), false);
  for (int32_t r : {4, 3, 7})
    byList.Bookmarks().Append(r);
  byList.SetAccess(QvlBookmarkAccess, false);
  ASSERT_EQ(byNumber.GotoRecord(3), 0);
  ASSERT_EQ(byIndex.GotoRecord(3), 0);
  ASSERT_EQ(byList.GotoRecord(3), 0);
  ASSERT_EQ(onMoved.GotoRecord(10), 0);
  std::vector<std::pair<int32_t, int32_t>> events;
  byNumber.OnRecordDeleted = [&](TQvlAccessor*, int32_t d, int32_t m) { events.push_back({d, m}); };
  // Deleting record 3 of the heap moves record 10 into number 3.
  ASSERT_EQ(byNumber.DeleteRecord(), 0) << Services->LastErrorMsg();
  EXPECT_EQ(events, (std::vector<std::pair<int32_t, int32_t>>{{3, 10}}));
  EXPECT_EQ(byNumber.RecordNo(), 3); // the same number, now holding N = 10
  EXPECT_EQ(N(byNumber), 10);
  EXPECT_EQ(onMoved.RecordNo(), 3); // followed its record
  EXPECT_EQ(N(onMoved), 10);
  EXPECT_EQ(N(byIndex), 2); // the next key after n097
  ASSERT_EQ(byIndex.Next(), 0);
  EXPECT_EQ(N(byIndex), 1);
  EXPECT_EQ(N(byList), 7); // the next live entry
  std::vector<int32_t> list;
  for (int32_t i = byList.Bookmarks().FindFirst(); i >= 0; i = byList.Bookmarks().FindNext(i))
    list.push_back(byList.Bookmarks().GetItem(i));
  EXPECT_EQ(list, (std::vector<int32_t>{4, 7}));
  // Emptying the relation sends everyone to BoT.
  bool emptied = false;
  byNumber.OnRelationEmptied = [&] { emptied = true; };
  ASSERT_GE(Table->ClearDat(), 0);
  EXPECT_TRUE(emptied);
  EXPECT_EQ(byNumber.RecordNo(), -1);
  EXPECT_EQ(byList.Bookmarks().Count(), 0);
}

TEST_F(AccessorTest, RemovedIndexesAreGivenUpOrRenumbered) {
  MakeOrders(5);
  ASSERT_GE(Table->CreateIndex("bycity", "CITY", false, 0, nullptr), 0);
  const TQvlIndexNo byCity = Table->GetIndexNo("bycity");
  TQvlAccessor onName(Table.get(), "a"), onCity(Table.get(), "b");
  onName.SetAccess(TQvlSortNo(ByName), false);
  onCity.SetAccess(TQvlSortNo(byCity), false);
  bool allowed = true;
  onCity.CanRemoveIndex(byCity, allowed);
  EXPECT_FALSE(allowed);
  onName.IndexRemoved(byCity);
  EXPECT_EQ(onName.CurrentIndexNo(), ByName);
  onCity.IndexRemoved(ByName); // a lower number: the walked index moves down one
  EXPECT_EQ(onCity.CurrentIndexNo(), byCity - 1);
  onCity.IndexRemoved(byCity - 1);
  EXPECT_EQ(onCity.AccessType(), tatRecordNo);
  EXPECT_THROW(onName.SetAccess(TQvlSortNo(40), false), EQvlEngine);
}

TEST_F(AccessorTest, BookmarkSetsAndSearches) {
  MakeOrders(8);
  TQvlAccessor a(Table.get(), "a");
  TQvlBookmarkList list;
  auto big = TestCondition("N > 4");
  a.AppendBookmarks(*big, nullptr, list);
  EXPECT_EQ(list.Count(), 4);
  a.RemoveBookmarks(*TestCondition("N = 6"), list);
  EXPECT_EQ(list.Count(), 3);
  // Keep those of the list for which the condition holds; the accessor's own list is
  // untouched.
  a.Bookmarks().Append(1);
  a.IntersectBookmarks(*TestCondition("N < 8"), list);
  std::vector<int32_t> kept;
  for (int32_t i = list.FindFirst(); i >= 0; i = list.FindNext(i))
    kept.push_back(list.GetItem(i));
  EXPECT_EQ(kept, (std::vector<int32_t>{5, 7}));
  EXPECT_EQ(a.Bookmarks().Count(), 1);
  EXPECT_EQ(a.AccessType(), tatRecordNo);
  TQvlBookmarkList none;
  a.IntersectBookmarks(*big, none);
  EXPECT_EQ(none.Count(), 0);
  // A reference accessor limits what is appended to what it sees.
  TQvlAccessor reference(Table.get(), "r");
  reference.SetFilter(TestCondition("N <> 5"));
  TQvlBookmarkList limited;
  a.AppendBookmarks(*big, &reference, limited);
  EXPECT_EQ(limited.Count(), 3);
  // LocateRecord by key text; LocateRecord2 by key, within what the accessor sees.
  EXPECT_EQ(a.LocateRecord(ByName, "n095", ','), 1);
  EXPECT_EQ(N(a), 5);
  EXPECT_EQ(a.LocateRecord(ByName, "n0955", ','), 0);
  EXPECT_EQ(a.LocateRecord(TQvlIndexNo(40), "x", ','), -95);
  auto key = std::make_unique<TQvlLongIndexInfo>();
  ASSERT_EQ(Table->StringToIndex(ByName, "n094", 0, ',', *key), 0);
  a.SetFilter(TestCondition("N <> 6"));
  bool exact = false;
  EXPECT_EQ(a.LocateRecord2(ByName, reinterpret_cast<uint8_t*>(key.get()), 1, exact),
            RecordOf(5)); // 6 (n094) is filtered out: the next key's record
  EXPECT_FALSE(exact);
  exact = true;
  EXPECT_EQ(a.LocateRecord2(ByName, reinterpret_cast<uint8_t*>(key.get()), 1, exact), 0);
  // The first record of another path that is valid here.
  TQvlAccessor other(Table.get(), "o");
  other.SetAccess(TQvlSortNo(ByName), false); // 8 7 6 ...
  a.SetFilter(TestCondition("N < 7"));
  EXPECT_TRUE(a.FindFirstCommonRecord(other, true));
  EXPECT_EQ(N(a), 6);
}

} // namespace
