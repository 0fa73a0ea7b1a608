#include "QvlIndexFile.h"
#include "QvlColumnDefs.h"
#include "QvlFieldCodecs.h"
#include "QvlServices.h"
#include "TablesTestSupport.h"

#include <functional>
#include <random>
#include <set>

namespace {

struct IndexFiles : TTableFilesFixture, ::testing::Test {
  IndexFiles() {
    Columns.Add(TQvlColumnDef::CreateStringColumnDef(
        "NAME", TQvlDataType::GetStringType(qctString, true, 20, "Quorvel", 6), "Quorvel",
        qcoNullable));
    Columns.Add("N", TQvlDataType::GetDataType(qctLongInt, false, 6), 0);
  }
  std::unique_ptr<TQvlIndexFile> NewIndex(int16_t level, const std::string& spec,
                                          const std::string& file, int16_t expect = 0) {
    Order.Level = level;
    auto def = std::make_unique<TQvlSortDef>("byname");
    EXPECT_EQ(BuildFieldListDefinition(spec, Columns, level, false, *def), 0);
    auto f = std::make_unique<TQvlIndexFile>(&Services, level, Storage(file));
    f->SetName("byname");
    EXPECT_EQ(f->SetIndexDefinition(std::move(def)), 0);
    f->SetCompareFunction(TVglFun{&IndexLessFunction, &Order});
    EXPECT_EQ(f->NewStorage(level, 4096), expect);
    return f;
  }
  std::unique_ptr<TQvlIndexFile> OpenIndex(const std::string& file, int16_t expect = 0) {
    auto f = std::make_unique<TQvlIndexFile>(&Services, 6, Storage(file));
    f->SetName("byname");
    f->SetCompareFunction(TVglFun{&IndexLessFunction, &Order});
    EXPECT_EQ(f->Open(), expect);
    return f;
  }
  // The key of a record (name, n) with record number recNo, at the index's full size.
  std::vector<uint8_t> Key(TQvlIndexFile& f, const std::string& name, int32_t n, int32_t recNo,
                           int32_t& size) {
    std::vector<uint8_t> record(size_t(Columns.RecordSize()), 0);
    const TQvlColumnDef* c = Columns.GetColumnDef(0);
    SetAnsiStrField(record.data(), 0, c->Size, false, name.data(), int32_t(name.size()),
                    Order.Level, true);
    SetInt32Field(record.data(), Columns.GetColumnDef(1)->Position, 4, false, n, Order.Level,
                  false);
    TQvlLongIndexInfo info;
    size = CalcIndexInfoH(record.data(), f.IndexDef(), recNo, info, Columns, Order.Level);
    std::vector<uint8_t> key(static_cast<size_t>(f.IndSize()), 0);
    std::memcpy(key.data(), &info, size_t(size));
    return key;
  }
  TQvlServices Services{1};
  TQvlColumnDefs Columns;
  TQvlKeyOrder Order{&Columns, 6, 0, QuorvelLocale, {}};
};

TEST_F(IndexFiles, TagsAndTrailersByLevel) {
  struct Case {
    int16_t level;
    uint32_t tag; // 0: none
    int32_t trailer;
  };
  const Case cases[] = {{6, TQvlIndexFile::BPlusTag, 6 + 22},
                        {5, TQvlIndexFile::BTreeTag, 6 + 24},
                        {4, TQvlIndexFile::BTreeTag, 6 + 24},
                        {3, 0, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const std::string file = "i" + std::to_string(c.level);
    auto f = NewIndex(c.level, "-NAME,N", file);
    int32_t size;
    const auto key = Key(*f, "b", 2, 7, size);
    ASSERT_EQ(f->Add_Index(key.data(), size), 0);
    ASSERT_EQ(f->Flush(), 0);
    auto& b = Bytes(file);
    const int32_t h = c.trailer;
    if (c.tag) {
      EXPECT_EQ(uint32_t(I32(b, 0)), c.tag);
      EXPECT_EQ(I16(b, 4), c.level);
      EXPECT_EQ(I32(b, h), 1); // item count
      EXPECT_EQ(b[h + 5], 0);  // not calculated
      EXPECT_EQ(b[h + 6], 0);  // not unique
      EXPECT_EQ(I16(b, h + 7), 2);
      EXPECT_EQ(uint16_t(I16(b, h + 9)), 0x8001); // column 1, descending
      EXPECT_EQ(I16(b, h + 11), Columns.GetColumnDef(0)->Size);
      EXPECT_EQ(b[h + 13], qctString);
      EXPECT_EQ(I16(b, h + 14), 2);
      EXPECT_EQ(I16(b, h + 16), 4);
      EXPECT_EQ(b[h + 18], qctLongInt);
      EXPECT_EQ(I16(b, h + 19), f->IndSize());
    } else {
      EXPECT_EQ(I16(b, 0), 4096); // the classic tree's page size at 0
      EXPECT_EQ(I32(b, h + 51), 1);
      EXPECT_EQ(I16(b, h + 55), f->IndSize());
    }
    f->Close();
    auto g = OpenIndex(file);
    EXPECT_EQ(g->Version(), c.level >= 4 ? c.level : 1);
    EXPECT_EQ(g->ItemCount(), 1);
    EXPECT_EQ(g->IndexDef().LevelCount, 2);
    EXPECT_TRUE(g->IndexDef().Items[1].Descending);
    EXPECT_EQ(g->IndexDef().IsVarSize, c.level == 6);
  }
}

TEST_F(IndexFiles, KeysAreAddedSearchedSteppedAndDeleted) {
  for (int16_t level : {6, 5}) {
    SCOPED_TRACE(level);
    auto f = NewIndex(level, "NAME,N", "k" + std::to_string(level));
    const std::vector<std::pair<std::string, int32_t>> rows = {
        {"cat", 1}, {"ant", 2}, {"dog", 3}, {"bee", 4}, {"ant", 1}};
    for (size_t i = 0; i < rows.size(); ++i) {
      int32_t size;
      auto key = Key(*f, rows[i].first, rows[i].second, int32_t(i + 1), size);
      ASSERT_EQ(f->Add_Index(key.data(), size), 0);
    }
    EXPECT_EQ(f->ItemCount(), 5);
    int32_t size;
    auto key = Key(*f, "", 0, 0, size);
    ASSERT_EQ(f->Erster_Index(key.data()), 0);
    std::vector<int32_t> order;
    do
      order.push_back(LoadLE<int32_t>(key.data()));
    while (f->Naechster_Index(key.data()) == 0);
    EXPECT_EQ(order, (std::vector<int32_t>{5, 2, 4, 1, 3}));
    auto probe = Key(*f, "b", 0, 0, size);
    ASSERT_EQ(f->Suche_Index(probe.data()), 0);
    EXPECT_EQ(LoadLE<int32_t>(probe.data()), 4); // the first key not less than "b"
    ASSERT_EQ(f->Vorheriger_Index(probe.data()), 0);
    EXPECT_EQ(LoadLE<int32_t>(probe.data()), 2);
    // Deleting a key that is not there leaves the count as it was.
    auto absent = Key(*f, "emu", 9, 9, size);
    EXPECT_EQ(f->Loesche_Index(absent.data()), 0);
    EXPECT_EQ(f->ItemCount(), 5);
    auto cat = Key(*f, "cat", 1, 1, size);
    EXPECT_EQ(f->Loesche_Index(cat.data()), 0);
    EXPECT_EQ(f->ItemCount(), 4);
    EXPECT_EQ(f->Clear_Index(), 0);
    EXPECT_EQ(f->ItemCount(), 0);
    EXPECT_EQ(f->Erster_Index(key.data()), 1);
  }
}

// Index files of 40 keys (a B+tree over "NAME" and a classic B-tree over "N", level 6):
// their root is page 1, bytes 4096 to 8191. A file cut inside that page, or 512 zero bytes
// written over it, would read as a tree without those keys: the open refuses it (28), so
// no search answers "not there" for a key the records hold. Keys added and deleted at
// random, the file closed and opened between rounds, always open and keep every key.
TEST_F(IndexFiles, AnIndexCutOrZeroedInsideItsTreeIsRefusedAndASoundOneAlwaysOpens) {
  for (const std::string spec : {"NAME", "N"}) {
    SCOPED_TRACE(spec);
    const std::string file = "d" + spec;
    std::vector<std::vector<uint8_t>> keys;
    {
      auto f = NewIndex(6, spec, file);
      for (int32_t i = 1; i <= 40; ++i) {
        int32_t size;
        auto key = Key(*f, "nev " + std::to_string(1000 + i), i, i, size);
        ASSERT_EQ(f->Add_Index(key.data(), size), 0);
      }
      ASSERT_EQ(f->Flush(), 0);
      f->Close();
    }
    auto& b = Bytes(file);
    ASSERT_EQ(b.size(), 8192u);
    const auto good = b;
    struct Case {
      std::string what;
      std::function<void()> damage;
    };
    const std::vector<Case> cases = {
        {"cut to 5003", [&] { b.resize(5003); }},
        {"cut to 4097", [&] { b.resize(4097); }},
        {"cut to 8191", [&] { b.resize(8191); }},
        {"512 zeros over the root's start", [&] { std::fill_n(b.begin() + 4096, 512, 0); }},
        {"512 zeros inside the root", [&] { std::fill_n(b.begin() + 4196, 512, 0); }},
        {"the root zeroed", [&] { std::fill_n(b.begin() + 4096, 4096, 0); }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      b = good;
      c.damage();
      auto f = OpenIndex(file, -28);
      EXPECT_TRUE(f->IsLost);
    }
    b = good;
    std::mt19937 random(7);
    std::set<int32_t> held;
    for (int32_t i = 1; i <= 40; ++i)
      held.insert(i);
    for (int round = 0; round < 30; ++round) {
      SCOPED_TRACE(round);
      auto f = OpenIndex(file);
      ASSERT_TRUE(f->IsOpen);
      for (int change = 0; change < 25; ++change) {
        const int32_t n = int32_t(random() % 300) + 1;
        int32_t size;
        auto key = Key(*f, "nev " + std::to_string(1000 + n), n, n, size);
        if (held.count(n)) {
          ASSERT_EQ(f->Loesche_Index(key.data()), 0);
          held.erase(n);
        } else {
          ASSERT_EQ(f->Add_Index(key.data(), size), 0);
          held.insert(n);
        }
      }
      EXPECT_EQ(f->ItemCount(), int32_t(held.size()));
      ASSERT_EQ(f->Flush(), 0);
      f->Close();
      auto g = OpenIndex(file);
      ASSERT_TRUE(g->IsOpen);
      int32_t size;
      auto key = Key(*g, "", 0, 0, size);
      std::set<int32_t> walked;
      ASSERT_EQ(g->WalkKeys(key.data(),
                            [&] {
                              walked.insert(LoadLE<int32_t>(key.data()));
                              return true;
                            }),
                0);
      EXPECT_EQ(walked, held);
      g->Close();
    }
  }
}

// A leaf of a variable-size index whose item table puts its last item 4 bytes before the
// table: the item holds a record number and nothing else, and the bytes after it (the
// table itself, then the page's end) would read as a text part of 15 characters. Every
// search, step and change compares with that item; each ends in a result or the index's
// read or write error, and no comparison reads beyond the item.
TEST_F(IndexFiles, AnItemShorterThanItsKeyPartsIsComparedWithinItsBytes) {
  auto f = NewIndex(6, "NAME,N", "short");
  for (int32_t i = 1; i <= 12; ++i) {
    int32_t size;
    const auto key = Key(*f, "name" + std::to_string(i), i, i, size);
    ASSERT_EQ(f->Add_Index(key.data(), size), 0);
  }
  ASSERT_EQ(f->Flush(), 0);
  f->Close();
  // The tree has one level: page 1 is its leaf, the last page of the file's first tile.
  auto& b = Bytes("short");
  ASSERT_EQ(b.size(), 2u * 4096);
  ASSERT_EQ(I16(b, 6 + 4), 1);
  const size_t end = b.size();
  const auto put16 = [&](size_t at, int32_t v) { StoreLE<uint16_t>(b.data() + at, uint16_t(v)); };
  put16(end - 2, 2);         // two items
  put16(end - 4, 4096 - 10); // the first ends 10 bytes before the page's end
  put16(end - 6, 4096 - 6);  // the second: 4 bytes, up to the table (whose bytes FA 0F
                             // would be a present text part of 15 characters)
  auto g = OpenIndex("short");
  std::vector<int16_t> reported;
  g->SetOnError([&](int16_t code, const TQvlArgs&) { reported.push_back(code); });
  const auto acceptable = [](int16_t r) { return r == 0 || r == 1 || r == -1 || r == -91; };
  int32_t size;
  auto key = Key(*g, "", 0, 0, size);
  for (const char* name : {"a", "name5", "zz"}) {
    auto probe = Key(*g, name, 3, 3, size);
    EXPECT_PRED1(acceptable, g->Suche_Index(probe.data())) << name;
  }
  // Steps are bounded here: a damaged order may lead a walk in circles.
  int16_t r = g->Erster_Index(key.data());
  for (int steps = 0; r == 0 && steps < 10; ++steps)
    r = g->Naechster_Index(key.data());
  EXPECT_PRED1(acceptable, r);
  r = g->Letzter_Index(key.data());
  for (int steps = 0; r == 0 && steps < 10; ++steps)
    r = g->Vorheriger_Index(key.data());
  EXPECT_PRED1(acceptable, r);
  auto added = Key(*g, "name7", 1, 99, size);
  EXPECT_PRED1([](int16_t r) { return r == 0 || r == -90; }, g->Add_Index(added.data(), size));
  EXPECT_PRED1([](int16_t r) { return r == 0 || r == -90; }, g->Loesche_Index(added.data()));
  int32_t items, wrongOrder;
  g->BTree->Check(items, wrongOrder); // sound or not, the walk compares every item
  for (int16_t code : reported)
    EXPECT_TRUE(code == 90 || code == 91) << code;
}

TEST_F(IndexFiles, DefinitionLimitsNamesAndUnreadableFiles) {
  auto eleven = [] {
    auto d = std::make_unique<TQvlSortDef>("x");
    for (int i = 0; i < 11; ++i)
      d->AddLevel(qctInt16, 1, 2, false);
    return d;
  };
  TQvlIndexFile old(&Services, 3, Storage("x3"));
  EXPECT_EQ(old.SetIndexDefinition(eleven()), -61);
  TQvlIndexFile current(&Services, 4, Storage("x4"));
  EXPECT_EQ(current.SetIndexDefinition(eleven()), 0);
  current.SetName("byname");
  for (const char* same : {"byname", "byname.ind", "BYNAME.QVLI", "ByName"})
    EXPECT_TRUE(current.IsSameName(same)) << same;
  for (const char* other : {"byname.txt", "bynam", "byname.qvli.ind"})
    EXPECT_FALSE(current.IsSameName(other)) << other;

  std::vector<int16_t> reported;
  auto missing = std::make_unique<TQvlIndexFile>(&Services, 6, Storage("none"));
  missing->SetOnError([&](int16_t code, const TQvlArgs&) { reported.push_back(code); });
  EXPECT_EQ(missing->Open(), -37);
  EXPECT_TRUE(missing->IsLost);
  // A file without a tag is taken for a classic tree of an old level; garbage fails to
  // open with 28, never a crash.
  FS.Store()->Files["junk"] = std::make_shared<std::vector<uint8_t>>(8192, 0x5A);
  auto junk = OpenIndex("junk", -28);
  EXPECT_TRUE(junk->IsLost);
  EXPECT_EQ(Services.LastErrorCode(), 28);
  EXPECT_EQ(reported, std::vector<int16_t>{37});
  // Without a key order no tree is made.
  TQvlIndexFile unordered(&Services, 6, Storage("u"));
  unordered.SetName("u");
  EXPECT_EQ(unordered.NewStorage(6, 4096), -4);
}

} // namespace
