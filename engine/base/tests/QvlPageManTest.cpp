#include "QvlPageMan.h"
#include "MemoryFileSystem.h"
#include "hvCrypt.h"
#include "hvMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

namespace {

// A cipher that adds a key to every byte and remembers which buffers it enciphered.
class TAddCipher : public TQvlEncryption {
public:
  explicit TAddCipher(uint8_t key, std::set<const void*>* seen) : FKey(key), FSeen(seen) {}
  void EncryptBlock(void* data, int32_t size) override {
    if (FSeen) FSeen->insert(data);
    for (int32_t i = 0; i < size; ++i)
      static_cast<uint8_t*>(data)[i] += FKey;
  }
  void DecryptBlock(void* data, int32_t size) override {
    for (int32_t i = 0; i < size; ++i)
      static_cast<uint8_t*>(data)[i] -= FKey;
  }
  uint8_t FKey;
  std::set<const void*>* FSeen;
};

class TAddCryptor : public ThvCryptor {
public:
  explicit TAddCryptor(uint8_t key) : FKey(key) {}
  std::unique_ptr<TQvlEncryption> CreateEncryption() const override {
    return std::make_unique<TAddCipher>(FKey, &Enciphered);
  }
  bool IsCorrectEncryption(TQvlEncryption* e) const override {
    auto* c = dynamic_cast<TAddCipher*>(e);
    return c && c->FKey == FKey;
  }
  mutable std::set<const void*> Enciphered;
  uint8_t FKey;
};

class PageManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    PM.RegisterClient(1, 40960);
    PM.SetLog([this](int32_t severity, const std::string&, const std::string& text) {
      LogLines.push_back(std::to_string(severity) + " " + text);
    });
  }
  std::unique_ptr<TQvlClientStorage> Client(int32_t clientHdl = 1, ThvCryptor* cryptor = nullptr,
                                            TMemoryFileSystem* fs = nullptr) {
    auto c = std::make_unique<TQvlClientStorage>(&PM, cryptor, clientHdl, fs ? fs : &FS);
    c->SetName("Partner.dat");
    return c;
  }
  std::unique_ptr<TQvlClientStorage> NewFile(int32_t pageSize, ThvCryptor* cryptor = nullptr) {
    auto c = Client(1, cryptor);
    if (pageSize) c->SetPageSize(pageSize);
    c->NewStorage();
    return c;
  }
  std::vector<uint8_t>& File() { return FS.File("Partner.dat"); }

  TQvlPageManager PM;
  TMemoryFileSystem FS;
  std::vector<std::string> LogLines;
};

std::string FailureText(const std::function<void()>& f) {
  try {
    f();
  } catch (const EQvlPageManager& e) {
    return e.what();
  }
  return "no failure";
}

} // namespace

TEST_F(PageManagerTest, SmallPagesShareATileAndLargePagesSpanTiles) {
  auto c = NewFile(4096);
  auto site = c->NewPage(2);
  EXPECT_EQ(c->PageCount(), 4);
  auto a = c->NewPage(3);
  a->WriteInt32(100, 0x01020304);
  auto b = c->ReadPage(3);
  EXPECT_EQ(b->ReadInt32(100), 0x01020304);
  EXPECT_EQ(a->Memory(), site->Memory() + 4096); // one tile, two pages

  auto big = Client(2);
  big->SetName("Big.dat");
  big->SetPageSize(16384);
  big->NewStorage();
  auto p1 = big->NewPage(1);
  EXPECT_EQ(big->Size(), 4 * 8192);
  p1->WriteInt8(16383, 7);
  big->Flush();
  ASSERT_EQ(FS.File("Big.dat").size(), 4u * 8192);
  EXPECT_EQ(FS.File("Big.dat")[2 * 8192 + 16383], 7);
}

TEST_F(PageManagerTest, PageNumbersOutsideTheStorageAndOffsetsOutsideThePage) {
  auto c = NewFile(4096);
  c->NewPage(1);
  auto site = c->CreatePageSite();
  EXPECT_EQ(FailureText([&] { site->LoadPage(2); }),
            "Loading page 2 of storage \"Partner.dat\": Page no is invalid");
  EXPECT_EQ(FailureText([&] { site->LoadPage(-1); }),
            "Loading page -1 of storage \"Partner.dat\": Page no is invalid");
  site->InitPage(2);
  EXPECT_EQ(c->PageCount(), 4);
  EXPECT_THROW(site->ReadInt32(4093), EQvlPageManager);
  EXPECT_THROW(site->WriteInt16(-1, 0), EQvlPageManager);
  EXPECT_THROW(site->Copy(0, 4000, 100), EQvlPageManager);
  site->WriteInt16(4094, 0xBEEF);
  EXPECT_EQ(site->ReadInt16(4094), 0xBEEFu);
}

TEST_F(PageManagerTest, TypedValuesAndStringsArePinnedLittleEndian) {
  auto c = NewFile(4096);
  auto site = c->NewPage(0);
  site->WriteInt32(0, -2);
  site->WriteInt16(4, 0x1234);
  int32_t offset = 6;
  site->WriteWPWideString(u"Ab\u0151", offset);
  EXPECT_EQ(offset, 14);
  site->WriteWPAnsiString("xy", offset);
  EXPECT_EQ(offset, 18);
  c->Flush();
  std::vector<uint8_t> expected = {0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 3, 0,   'A',
                                   0,    'b',  0,    0x51, 0x01, 2,    0, 'x', 'y'};
  EXPECT_EQ(std::vector<uint8_t>(File().begin(), File().begin() + 18), expected);
  EXPECT_EQ(site->ReadWPWideString(6), u"Ab\u0151");
  EXPECT_EQ(site->ReadWPAnsiString(14), "xy");
  EXPECT_EQ(site->ReadInt8(0), 0xFEu); // zero-extended
  site->WriteInt16(20, 0x8000);        // negative length
  EXPECT_EQ(site->ReadWPAnsiString(20), "");
}

TEST_F(PageManagerTest, FlushWritesModifiedTilesAndSetsTheFileSize) {
  auto c = NewFile(4096);
  auto site = c->NewPage(0);
  c->NewPage(5); // extends to 3 tiles, written only when modified
  site->WriteInt32(8, 42);
  EXPECT_TRUE(File().empty());
  c->Flush();
  EXPECT_EQ(File().size(), 8192u);
  EXPECT_EQ(File()[8], 42);
  int32_t writes = FS.Writes;
  c->Flush(); // nothing modified any more
  EXPECT_EQ(FS.Writes, writes);
  site->LoadPage(5);
  site->WriteInt8(0, 1);
  c->Flush();
  EXPECT_EQ(File().size(), 3u * 8192);
}

TEST_F(PageManagerTest, NewTilesAreZeroFilledAfterRecycling) {
  auto c = NewFile(8192);
  {
    auto site = c->NewPage(0);
    std::memset(site->Memory(), 0xAB, 8192);
    site->Modify();
  }
  c->Undo(); // the dirty buffer goes back to the pool
  EXPECT_GT(PM.PooledTileCount(), 0);
  auto site = c->NewPage(0);
  for (int i = 0; i < 8192; i += 512)
    ASSERT_EQ(site->ReadInt8(i), 0u);
}

TEST_F(PageManagerTest, UndoRestoresFileContentsAndTileCount) {
  auto c = NewFile(4096);
  auto site = c->NewPage(0);
  site->WriteInt32(0, 1);
  c->Flush();
  site->WriteInt32(0, 2);
  auto other = c->NewPage(4); // appended, never flushed
  other->WriteInt32(0, 9);
  c->Undo();
  EXPECT_EQ(c->PageCount(), 2);
  EXPECT_EQ(site->ReadInt32(0), 1); // the pinned tile was invalid and is read again
  EXPECT_THROW(other->ReadInt32(0), EQvlPageManager);
  c->Flush();
  EXPECT_EQ(File().size(), 8192u);
}

TEST_F(PageManagerTest, SetPageCountTruncatesAndDropsTilesBeyondTheEnd) {
  auto c = NewFile(4096);
  auto first = c->NewPage(0);
  first->WriteInt32(0, 5);
  auto last = c->NewPage(7);
  last->WriteInt32(0, 6);
  c->Flush();
  EXPECT_EQ(File().size(), 4u * 8192);
  last->WriteInt32(0, 7); // modified beyond the new end: never written
  c->SetPageCount(3);
  EXPECT_EQ(c->PageCount(), 4);
  c->Flush();
  EXPECT_EQ(File().size(), 2u * 8192);
  EXPECT_THROW(last->ReadInt32(0), EQvlPageManager);
  c->SetPageCount(0);
  c->Flush();
  EXPECT_EQ(File().size(), 8192u); // a page count of 0 keeps one tile
  EXPECT_EQ(first->ReadInt32(0), 5);
}

TEST_F(PageManagerTest, SessionsShareTilesAndFlushEachOthersWrites) {
  auto s1 = NewFile(4096);
  s1->Flush();
  auto s2 = Client(2);
  s2->Open(false, false);
  EXPECT_EQ(s2->PageSize(), 4096);
  auto w = s2->NewPage(1);
  w->WriteInt32(0, 77);
  auto r = s1->ReadPage(1);
  EXPECT_EQ(r->ReadInt32(0), 77);
  s1->Flush(); // writes session 2's tile too
  EXPECT_EQ(File()[4096], 77);

  // Another process: its own page manager over the same files.
  TQvlPageManager other;
  other.RegisterClient(1, 1024);
  TMemoryFileSystem otherFs(FS.Store());
  TQvlClientStorage o(&other, nullptr, 1, &otherFs);
  o.SetName("Partner.dat");
  o.SetPageSize(4096);
  o.Open(false, false);
  auto os = o.ReadPage(1);
  EXPECT_EQ(os->ReadInt32(0), 77);
  os->WriteInt32(0, 88);
  o.Flush();
  EXPECT_EQ(r->ReadInt32(0), 77); // cached until invalidated
  s1->Invalidate();
  EXPECT_EQ(r->ReadInt32(0), 88);
}

TEST_F(PageManagerTest, LastCloseWritesModifiedTiles) {
  auto c = NewFile(4096);
  c->NewPage(0)->WriteInt32(0, 31);
  c->Close();
  EXPECT_EQ(File().size(), 8192u);
  EXPECT_EQ(File()[0], 31);
  EXPECT_EQ(FS.OpenHandles(), 0);

  auto again = Client();
  again->Open(false, false);
  again->ReadPage(0)->WriteInt32(0, 32);
  FS.FailWritesAfter = 0;
  EXPECT_EQ(FailureText([&] { again->Close(); }),
            "Saving tile: Cannot write journal \"Partner.dat-journal\"");
  EXPECT_TRUE(again->IsOpen());
  FS.FailWritesAfter = -1;
  again->Close();
  EXPECT_EQ(File()[0], 32);
}

TEST_F(PageManagerTest, FailedWriteKeepsTheTileModifiedAndFailedReadCachesNothing) {
  auto c = Client();
  c->SetPageSize(8192);
  c->NewStorage(true);
  c->NewPage(0)->WriteInt32(0, 1);
  c->NewPage(1)->WriteInt32(0, 2);
  // A fresh file's first flush has no earlier state to keep: its tiles go in place, in one
  // write, without a journal.
  FS.FailWritesAfter = 0;
  EXPECT_THROW(c->Flush(), EQvlPageManager);
  EXPECT_EQ(LogLines.back(), "3 Saving tile: Cannot write tile to storage");
  EXPECT_TRUE(File().empty());
  FS.FailWritesAfter = -1;
  const int32_t writes = FS.Writes;
  c->Flush();
  EXPECT_EQ(FS.Writes, writes + 1);
  EXPECT_EQ(File()[0], 1);
  EXPECT_EQ(File()[8192], 2);
  EXPECT_FALSE(FS.FileExists("Partner.dat-journal"));
  // Once flushed whole, its state is kept by a journal: the header is written, the tiles
  // are not, and the file stays as it was until a flush gets through.
  auto changed = c->CreatePageSite();
  changed->LoadPage(0);
  changed->WriteInt32(0, 5);
  FS.FailWritesAfter = 1;
  EXPECT_THROW(c->Flush(), EQvlPageManager);
  EXPECT_EQ(File()[0], 1);
  FS.FailWritesAfter = -1;
  c->Flush();
  EXPECT_EQ(File()[0], 5);
  EXPECT_FALSE(FS.FileExists("Partner.dat-journal"));
  changed.reset();

  c->Invalidate();
  FS.FailReads = true;
  auto site = c->CreatePageSite();
  EXPECT_EQ(FailureText([&] { site->LoadPage(0); }), "Loading tile: Cannot read tile from storage");
  FS.FailReads = false;
  site->LoadPage(0);
  EXPECT_EQ(site->ReadInt32(0), 5);
}

TEST_F(PageManagerTest, OpeningRules) {
  auto c = NewFile(4096);
  c->Flush();
  EXPECT_THROW(Client()->Open(false, true), EQvlPMStorageAccessDenied);
  TAddCryptor cryptor(3);
  auto e = Client(1, &cryptor);
  EXPECT_EQ(FailureText([&] { e->Open(false, false); }), "Wrong encryption");
  auto missing = Client();
  missing->SetName("Missing.dat");
  EXPECT_EQ(FailureText([&] { missing->Open(false, false); }), "Storage \"Missing.dat\" not found");
  EXPECT_THROW(missing->Open(false, false), EQvlPMStorageNotFound);
  EXPECT_THROW(Client()->NewStorage(), EQvlPMStorageAccessDenied); // open: not re-created
  c->Close();

  auto x = Client();
  x->Open(true, true);
  EXPECT_EQ(FS.OpenModes.back(), 16u);
  EXPECT_EQ(FailureText([&] { Client()->Open(false, false); }),
            "Cannot open storage \"Partner.dat\": May not be opened twice if one is exclusive");
  x->Close();
  Client()->Open(false, false);
  EXPECT_EQ(FS.OpenModes.back(), 66u);
}

TEST_F(PageManagerTest, StoragesAreMatchedByExactPath) {
  auto a = Client();
  a->SetName("M\xC3\xBCller.dat");
  a->NewStorage();
  auto b = Client();
  b->SetName("Muller.dat");
  b->NewStorage();
  a->NewPage(0)->WriteInt32(0, 1);
  b->NewPage(0)->WriteInt32(0, 2);
  EXPECT_NE(a->StorageHdl(), b->StorageHdl());
  a->Flush();
  b->Flush();
  EXPECT_EQ(FS.File("M\xC3\xBCller.dat")[0], 1);
  EXPECT_EQ(FS.File("Muller.dat")[0], 2);
}

TEST_F(PageManagerTest, EncryptedTilesAreEncipheredInTheFileOnly) {
  TAddCryptor cryptor(5);
  auto c = NewFile(4096, &cryptor);
  auto site = c->NewPage(1);
  site->WriteInt32(0, 0x10);
  c->Flush();
  EXPECT_EQ(File()[4096], 0x15);
  EXPECT_EQ(File()[0], 5); // untouched zeros are enciphered too
  EXPECT_EQ(site->ReadInt32(0), 0x10);
  EXPECT_EQ(cryptor.Enciphered.count(site->Memory() - 4096), 0u); // never the shared tile
  c->Invalidate();
  EXPECT_EQ(site->ReadInt32(0), 0x10); // read back and deciphered
  TAddCryptor wrongKey(6);
  EXPECT_EQ(FailureText([&] { Client(1, &wrongKey)->Open(false, false); }), "Wrong encryption");
  EXPECT_THROW(Client()->Open(false, false), EQvlPMStorageAccessDenied);
  auto same = Client(2, &cryptor);
  same->Open(false, false);
  site->WriteInt32(0, 0x20);
  same->Undo();
  EXPECT_EQ(site->ReadInt32(0), 0x10);
}

// Which of the first n tiles of the storage are cached.
std::string CachedTiles(TQvlClientStorage& c, int32_t n) {
  std::string cached;
  for (int32_t t = 0; t < n; ++t)
    if (c.Storage()->FindCachedTile(t)) cached += char('0' + t);
  return cached;
}

TEST_F(PageManagerTest, CleanTilesLeaveTheCacheLeastRecentlyUsedFirst) {
  PM.UnregisterClient(1, 40960);
  PM.RegisterClient(1, 32); // four tiles
  auto c = NewFile(8192);
  for (int i = 0; i < 8; ++i)
    c->NewPage(i)->WriteInt32(0, i);
  c->Flush();
  c->Invalidate();
  auto site = c->CreatePageSite();
  for (int32_t t : {0, 1, 2, 3, 0, 4}) { // tile 0 is used again before tile 4 comes
    site->LoadPage(t);
    EXPECT_EQ(site->ReadInt32(0), t);
    EXPECT_LE(PM.CacheSize(), 32768);
  }
  site->UnloadPage();
  EXPECT_EQ(CachedTiles(*c, 8), "0234");
  site->LoadPage(5);
  site->LoadPage(6); // tiles 2 and then 3 go
  EXPECT_EQ(CachedTiles(*c, 8), "0456");
  EXPECT_EQ(PM.PooledTileCount(), 0);
  EXPECT_EQ(PM.CacheSize(), 32768);
  site->UnloadPage();

  // Pinned modified tiles cannot go anywhere: the cache grows beyond its limit, once
  // reported.
  std::vector<std::unique_ptr<TQvlStoragePageSite>> sites;
  for (int i = 0; i < 6; ++i) {
    sites.push_back(c->ReadPage(i));
    sites.back()->WriteInt32(4, i);
  }
  EXPECT_EQ(PM.CacheSize(), 6 * 8192);
  EXPECT_EQ(std::count(LogLines.begin(), LogLines.end(),
                       "2 Cache size is over limit (32768) but cannot be reduced"),
            1);
  c->Flush();
  sites.clear();
  site->LoadPage(7); // back within the limit
  EXPECT_EQ(PM.CacheSize(), 32768);
  PM.UnregisterClient(1, 32);
  EXPECT_EQ(PM.PooledTileCount(), 0);
  EXPECT_EQ(PM.CacheSize(), 8192); // the pinned tile only
}

// Every cached tile of the storage is found by its number, and nothing else is: checks
// the storage's table against its count of cached tiles.
void ExpectTableHoldsExactlyTheCachedTiles(TQvlClientStorage& c, int32_t tiles) {
  int32_t found = 0;
  for (int32_t t = 0; t < tiles; ++t)
    if (TQvlStoragePage* tile = c.Storage()->FindCachedTile(t)) {
      EXPECT_EQ(tile->FTileNo, t);
      ++found;
    }
  EXPECT_EQ(found, c.Storage()->FCachedCount);
}

TEST_F(PageManagerTest, TheTileTableFindsEveryCachedTileThroughGrowthAndEviction) {
  // 300 tiles through a cache of 40: the table grows from its first length, and entries
  // leave from the middle of runs of neighbours again and again.
  PM.UnregisterClient(1, 40960);
  PM.RegisterClient(1, 40 * 8);
  auto c = NewFile(8192);
  constexpr int32_t Tiles = 300;
  for (int32_t i = 0; i < Tiles; ++i)
    c->NewPage(i)->WriteInt32(0, i);
  c->Flush();
  c->Invalidate();
  auto site = c->CreatePageSite();
  uint32_t seed = 7;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int32_t t = int32_t((seed >> 8) % Tiles);
    site->LoadPage(t);
    ASSERT_EQ(site->ReadInt32(0), t);
    if (i % 250 == 0) ExpectTableHoldsExactlyTheCachedTiles(*c, Tiles);
  }
  site->UnloadPage();
  ExpectTableHoldsExactlyTheCachedTiles(*c, Tiles);
  EXPECT_EQ(c->Storage()->FCachedCount, 40);
}

TEST_F(PageManagerTest, ATileInvalidatedWhilePinnedIsNeverFoundAndLeavesItsSuccessorCached) {
  auto c = NewFile(8192);
  for (int32_t i = 0; i < 4; ++i)
    c->NewPage(i)->WriteInt32(0, i);
  c->Flush();
  auto old = c->ReadPage(2);
  TQvlStoragePage* oldTile = c->Storage()->FindCachedTile(2);
  ASSERT_NE(oldTile, nullptr);
  c->Invalidate(); // the pinned tile becomes invalid; its site reattaches when used
  EXPECT_EQ(c->Storage()->FindCachedTile(2), nullptr);
  auto fresh = c->ReadPage(2);
  TQvlStoragePage* freshTile = c->Storage()->FindCachedTile(2);
  ASSERT_NE(freshTile, nullptr);
  EXPECT_NE(freshTile, oldTile);
  old.reset(); // letting the invalid tile go must not take its successor's entry
  EXPECT_EQ(c->Storage()->FindCachedTile(2), freshTile);
  EXPECT_EQ(fresh->ReadInt32(0), 2);
  ExpectTableHoldsExactlyTheCachedTiles(*c, 4);
}

// Modified tiles written early go to a spill file where the file system makes one, else
// into the journal; the tests below run over both.
struct TEarlyStoreCase {
  const char* Name;
  bool SpillFiles;
};
constexpr TEarlyStoreCase EarlyStores[] = {{"spill file", true}, {"journal", false}};

TEST_F(PageManagerTest, ModifiedTilesBeyondTheLimitAreWrittenEarlyNeverInPlace) {
  PM.UnregisterClient(1, 40960);
  PM.RegisterClient(1, 32); // four tiles
  for (const TEarlyStoreCase& store : EarlyStores) {
    SCOPED_TRACE(store.Name);
    FS.SpillFiles = store.SpillFiles;
    auto c = NewFile(8192);
    for (int i = 0; i < 2; ++i)
      c->NewPage(i)->WriteInt32(0, 100 + i);
    c->Flush();
    const std::vector<uint8_t> before = File();
    // One change of twelve tiles: two below the file's end, ten beyond it.
    for (int i = 0; i < 12; ++i) {
      c->NewPage(i)->WriteInt32(0, i);
      EXPECT_LE(PM.CacheSize(), 32768);
    }
    EXPECT_GT(PM.SpilledTileCount(), 0);
    ASSERT_TRUE(FS.FileExists("Partner.dat-journal"));
    // A spill file leaves the journal its header until the flush.
    EXPECT_EQ(FS.File("Partner.dat-journal").size() == 32, store.SpillFiles);
    // Below the old end the file is untouched; the tiles beyond it went in place early.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), File().begin()));
    EXPECT_EQ(LoadLE<int32_t>(File().data() + 5 * 8192), 5);
    // Read back, still part of the change.
    EXPECT_EQ(c->ReadPage(0)->ReadInt32(0), 0);
    EXPECT_EQ(c->ReadPage(1)->ReadInt32(0), 1);
    EXPECT_LE(PM.CacheSize(), 32768);

    c->Undo(); // drops the change, the early writes with it
    EXPECT_EQ(File(), before);
    EXPECT_FALSE(FS.FileExists("Partner.dat-journal"));
    EXPECT_EQ(c->PageCount(), 2);
    EXPECT_EQ(c->ReadPage(0)->ReadInt32(0), 100);

    for (int i = 0; i < 12; ++i)
      c->NewPage(i)->WriteInt32(0, 200 + i);
    c->ReadPage(0)->WriteInt32(4, 7); // modified again after it was written early
    c->Flush();
    EXPECT_FALSE(FS.FileExists("Partner.dat-journal"));
    for (int i = 0; i < 12; ++i)
      EXPECT_EQ(LoadLE<int32_t>(File().data() + i * 8192), 200 + i);
    EXPECT_EQ(LoadLE<int32_t>(File().data() + 4), 7);
    c->Close();
    EXPECT_EQ(FS.OpenHandles(), 0); // the spill file went with the flush
  }
  EXPECT_GT(FS.SpillFilesMade, 0);
}

TEST_F(PageManagerTest, ATileDamagedInTheJournalIsNotReadBack) {
  PM.UnregisterClient(1, 40960);
  PM.RegisterClient(1, 32); // four tiles
  FS.SpillFiles = false;
  auto c = NewFile(8192);
  for (int i = 0; i < 12; ++i)
    c->NewPage(i)->WriteInt32(0, i);
  c->Flush();
  for (int i = 0; i < 12; ++i)
    c->ReadPage(i)->WriteInt32(0, 50 + i);
  ASSERT_GT(PM.SpilledTileCount(), 0);
  // A byte of every entry's tile changes behind the journal's back.
  std::vector<uint8_t>& journal = FS.File("Partner.dat-journal");
  const size_t entries = (journal.size() - 32) / (8 + 8192);
  ASSERT_GT(entries, 0u);
  for (size_t k = 0; k < entries; ++k)
    journal[32 + k * (8 + 8192) + 8 + 100] ^= 0x40;
  EXPECT_NE(FailureText([&] { c->ReadPage(0)->ReadInt32(0); }).find("A tile is damaged"),
            std::string::npos);
  c->Undo();
  EXPECT_EQ(c->ReadPage(0)->ReadInt32(0), 0);
}

TEST_F(PageManagerTest, ChangedBuffersOfSeveralTilesReachTheFileWholeWhenWrittenEarly) {
  // Pages of two tiles, changed below the file's end under a two-buffer cache: written
  // early tile by tile, read back, then flushed; enciphered or not.
  PM.UnregisterClient(1, 40960);
  PM.RegisterClient(1, 32);
  TAddCryptor cryptor(3);
  for (const TEarlyStoreCase& store : EarlyStores)
    for (ThvCryptor* cipher :
         {static_cast<ThvCryptor*>(nullptr), static_cast<ThvCryptor*>(&cryptor)}) {
      SCOPED_TRACE(std::string(store.Name) + (cipher ? ", enciphered" : ", plain"));
      TMemoryFileSystem fs;
      fs.SpillFiles = store.SpillFiles;
      const uint8_t key = cipher ? 3 : 0;
      auto c = Client(1, cipher, &fs);
      c->SetPageSize(16384);
      c->NewStorage();
      for (int p = 0; p < 4; ++p) {
        auto site = c->NewPage(p);
        site->WriteInt8(0, uint8_t(10 + p));
        site->WriteInt8(8192, uint8_t(20 + p));
      }
      c->Flush();
      for (int p = 0; p < 4; ++p) {
        auto site = c->ReadPage(p);
        site->WriteInt8(0, uint8_t(30 + p));
        site->WriteInt8(8192, uint8_t(40 + p));
      }
      EXPECT_GT(PM.SpilledTileCount(), 0);
      EXPECT_TRUE(fs.FileExists("Partner.dat-journal"));
      if (store.SpillFiles) {
        // The spill file holds page 0's tiles at their own places, enciphered as the file.
        ASSERT_TRUE(fs.LastSpillFile);
        ASSERT_GE(fs.LastSpillFile->size(), 2u * 8192);
        EXPECT_EQ((*fs.LastSpillFile)[0], uint8_t(30 + key));
        EXPECT_EQ((*fs.LastSpillFile)[8192], uint8_t(40 + key));
      }
      EXPECT_EQ(c->ReadPage(0)->ReadInt8(8192), 40u); // read back
      c->Flush();
      EXPECT_FALSE(fs.FileExists("Partner.dat-journal"));
      const std::vector<uint8_t>& file = fs.File("Partner.dat");
      ASSERT_EQ(file.size(), 4u * 16384);
      for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(file[size_t(p) * 16384], uint8_t(30 + p + key));
        EXPECT_EQ(file[size_t(p) * 16384 + 8192], uint8_t(40 + p + key));
        EXPECT_EQ(file[size_t(p) * 16384 + 1], key);
      }
      c->Invalidate();
      EXPECT_EQ(c->ReadPage(3)->ReadInt8(8192), 43u);
      c->Close();
    }
}

TEST_F(PageManagerTest, AFlushFailingAnywhereAfterEarlyWritesLosesNothingOfTheChange) {
  // Twelve tiles changed under a four-tile cache, then a flush whose writes fail from the
  // n-th on; afterwards the change goes on (writing early again, which finishes a committed
  // journal first) and a healthy flush must leave the file exactly as changed.
  PM.UnregisterClient(1, 40960);
  PM.RegisterClient(1, 32);
  for (const TEarlyStoreCase& store : EarlyStores)
    for (int32_t n = 0; n < 40; ++n) {
      SCOPED_TRACE(std::string(store.Name) + ", writes fail after " + std::to_string(n));
      TMemoryFileSystem fs;
      fs.SpillFiles = store.SpillFiles;
      auto c = Client(1, nullptr, &fs);
      c->SetPageSize(8192);
      c->NewStorage();
      for (int i = 0; i < 12; ++i)
        c->NewPage(i)->WriteInt32(0, i);
      c->Flush();
      for (int i = 0; i < 12; ++i)
        c->ReadPage(i)->WriteInt32(0, 100 + i);
      fs.FailWritesAfter = n;
      const bool failed = FailureText([&] { c->Flush(); }) != "no failure";
      fs.FailWritesAfter = -1;
      for (int i = 0; i < 12; i += 2)
        c->ReadPage(i)->WriteInt32(4, 200 + i);
      for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(c->ReadPage(i)->ReadInt32(0), 100 + i);
        EXPECT_EQ(c->ReadPage(i)->ReadInt32(4), i % 2 ? 0 : 200 + i);
      }
      c->Flush();
      const std::vector<uint8_t>& file = fs.File("Partner.dat");
      ASSERT_EQ(file.size(), 12u * 8192);
      for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(LoadLE<int32_t>(file.data() + i * 8192), 100 + i);
        EXPECT_EQ(LoadLE<int32_t>(file.data() + i * 8192 + 4), i % 2 ? 0 : 200 + i);
      }
      EXPECT_FALSE(fs.FileExists("Partner.dat-journal"));
      c->Close();
      if (!failed) break; // every later n succeeds as well
    }
}

TEST_F(PageManagerTest, MovePageCopiesAndPageSizesMustFitTiles) {
  auto c = NewFile(4096);
  auto site = c->NewPage(1);
  site->WriteInt32(4092, 99);
  site->MovePage(6);
  EXPECT_EQ(site->PageNo(), 6);
  EXPECT_EQ(site->ReadInt32(4092), 99);
  EXPECT_EQ(c->ReadPage(1)->ReadInt32(4092), 99);
  EXPECT_THROW(c->SetPageSize(3000), EQvlPageManager);
  EXPECT_THROW(c->SetPageSize(12288), EQvlPageManager);
  c->SetPageSize(16384); // modified tiles are written before the cache is rebuilt
  EXPECT_EQ(File()[4096 + 4092], 99);
  EXPECT_EQ(c->ReadPage(0)->ReadInt32(4096 + 4092), 99);
}

TEST_F(PageManagerTest, FileSystemRegistry) {
  auto fs = std::make_unique<TMemoryFileSystem>();
  auto* raw = fs.get();
  EXPECT_TRUE(PM.AddFileSystem("C:\\Db", std::move(fs)));
  EXPECT_FALSE(PM.AddFileSystem("C:\\Db", std::make_unique<TMemoryFileSystem>()));
  EXPECT_EQ(PM.GetFileSystem("c:\\db"), nullptr); // names are matched exactly
  EXPECT_EQ(PM.GetFileSystem("C:\\Db"), raw);     // references: 2
  PM.ReleaseFileSystem(raw);
  EXPECT_EQ(raw->Closed, 0);
  PM.ReleaseFileSystem(raw);
  EXPECT_EQ(PM.GetFileSystem("C:\\Db"), nullptr);
  TMemoryFileSystem stray;
  EXPECT_EQ(FailureText([&] { PM.ReleaseFileSystem(&stray); }),
            "Releasing file system: File system \"/\" not found");
}
