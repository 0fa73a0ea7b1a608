// The flush journal: its bytes, what a reopen does with a complete, an incomplete or a
// damaged one, the recovery hook, durability and journals inside a container.
#include "QvlPageManJournal.h"
#include "ExecChild.h"
#include "FaultFileSystem.h"
#include "MemoryFileSystem.h"
#include "QvlPageMan.h"
#include "TestDir.h"
#include "hvCompoundFile.h"
#include "hvFileSystem.h"
#include "hvMemory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

const std::string Name = "Partner.dat";
const std::string JournalName = "Partner.dat-journal";
constexpr int32_t Tile = 256; // small tiles keep the pinned bytes short

// The in-memory file system, recording the calls that matter to durability and able to
// refuse deleting files.
class TPageRecordingFileSystem : public TMemoryFileSystem {
public:
  using TMemoryFileSystem::TMemoryFileSystem;
  bool RefuseDelete = false;
  std::vector<std::string> Events;

  int32_t CreateFile(const std::string& path) override {
    return Named(TMemoryFileSystem::CreateFile(path), path);
  }
  int32_t OpenFile(const std::string& path, uint32_t mode) override {
    return Named(TMemoryFileSystem::OpenFile(path, mode), path);
  }
  int32_t FileWrite(int32_t h, int64_t pos, const void* data, int32_t count) override {
    Events.push_back("write " + FNames[h] + " " + std::to_string(pos));
    return TMemoryFileSystem::FileWrite(h, pos, data, count);
  }
  bool FileFlush(int32_t h) override {
    Events.push_back("flush " + FNames[h]);
    return true;
  }
  bool DirectoryFlush(const std::string& dir) override {
    Events.push_back("dirflush " + dir);
    return true;
  }
  bool DeleteFile(const std::string& name) override {
    if (RefuseDelete) return SetLastError(5), false;
    Events.push_back("delete " + name);
    return TMemoryFileSystem::DeleteFile(name);
  }

private:
  int32_t Named(int32_t h, const std::string& path) {
    if (h >= 0) FNames[h] = path;
    return h;
  }
  std::map<int32_t, std::string> FNames;
};

class JournalTest : public ::testing::Test {
protected:
  void SetUp() override {
    PM.RegisterClient(1, 40960);
    PM.SetLog([this](int32_t severity, const std::string&, const std::string& text) {
      Log.push_back(std::to_string(severity) + " " + text);
    });
  }
  std::unique_ptr<TQvlClientStorage> Client(TQvlPageManager& pm, ThvFileSystem& fs) {
    auto c = std::make_unique<TQvlClientStorage>(&pm, nullptr, 1, &fs);
    c->SetName(Name);
    c->SetPageSize(Tile);
    return c;
  }
  // A file of two tiles: tile k filled with 'a' + k.
  void MakeOldFile() { MakeOldFile(FS); }
  void MakeOldFile(ThvFileSystem& fs) {
    auto c = Client(PM, fs);
    c->NewStorage();
    for (int32_t t = 0; t < 2; ++t) {
      auto site = c->NewPage(t);
      std::memset(site->Memory(), 'a' + t, Tile);
      site->Modify();
    }
    c->Flush();
  }
  // The change every test makes: tile 0 becomes 'X's, tile 2 (beyond the old end) 'Y's.
  void Change(TQvlClientStorage& c) {
    auto site = c.ReadPage(0);
    std::memset(site->Memory(), 'X', Tile);
    site->Modify();
    auto tail = c.NewPage(2);
    std::memset(tail->Memory(), 'Y', Tile);
    tail->Modify();
  }
  // The committed journal of that change, kept by refusing its deletion.
  std::vector<uint8_t> CommittedJournal() {
    MakeOldFile();
    auto c = Client(PM, FS);
    c->Open(false, false);
    Change(*c);
    FS.RefuseDelete = true;
    EXPECT_THROW(c->Flush(), EQvlPageManager);
    std::vector<uint8_t> journal = FS.File(JournalName);
    FS.RefuseDelete = false;
    c->Flush(); // finishes: removes the journal
    EXPECT_FALSE(FS.FileExists(JournalName));
    return journal;
  }
  // Sets the file tile by tile from text.
  void SetFile(const std::string& text) {
    auto& file = FS.File(Name);
    file.assign(text.size() * Tile, 0);
    for (size_t t = 0; t < text.size(); ++t)
      std::memset(file.data() + t * Tile, text[t], Tile);
  }
  std::string FileText() {
    auto& f = FS.File(Name);
    std::string text;
    for (size_t pos = 0; pos < f.size(); pos += Tile)
      text += char(f[pos]);
    return text;
  }

  TQvlPageManager PM;
  TPageRecordingFileSystem FS{nullptr, Tile};
  std::vector<std::string> Log;
};

} // namespace

TEST(Crc32cTest, PublishedCheckValues) {
  EXPECT_EQ(Crc32c("", 0), 0u);
  EXPECT_EQ(Crc32c("a", 1), 0xC1D04330u);
  EXPECT_EQ(Crc32c("123456789", 9), 0xE3069283u);
  std::vector<uint8_t> zeros(32, 0);
  EXPECT_EQ(Crc32c(zeros.data(), zeros.size()), 0x8A9136AAu);
  std::string long_;
  for (int i = 0; i < 3; ++i)
    for (int b = 0; b < 256; ++b)
      long_ += char(b);
  long_ += "xyz";
  EXPECT_EQ(Crc32c(long_.data(), long_.size()), 0x665D3F04u);
  EXPECT_EQ(Crc32c(long_.data() + 5, long_.size() - 5, Crc32c(long_.data(), 5)), 0x665D3F04u);
}

// The checksum runs several streams over long inputs and joins them: every length around
// the blocks' edges, from odd starting places and continued from an earlier result, must
// give what the byte-at-a-time table gives.
TEST(Crc32cTest, LongInputsAgreeWithTheByteAtATimeTable) {
  std::vector<uint8_t> data(3 * 8192 + 64);
  uint32_t x = 12345;
  for (uint8_t& b : data) {
    x = x * 1103515245 + 12345;
    b = uint8_t(x >> 16);
  }
  std::vector<size_t> lengths;
  for (size_t edge : {size_t(0), size_t(384), size_t(4080), size_t(4096), size_t(8160),
                      size_t(8192), size_t(12240)})
    for (size_t d = 0; d < 24; ++d)
      lengths.push_back(edge + d);
  lengths.push_back(data.size() - 7);
  for (size_t start : {0, 1, 3, 7})
    for (size_t n : lengths) {
      if (start + n > data.size()) continue;
      SCOPED_TRACE("start " + std::to_string(start) + ", length " + std::to_string(n));
      EXPECT_EQ(Crc32c(data.data() + start, n), Crc32cPortable(data.data() + start, n));
      EXPECT_EQ(Crc32c(data.data() + start, n, 0xDEADBEEF),
                Crc32cPortable(data.data() + start, n, 0xDEADBEEF));
    }
  EXPECT_EQ(Crc32cPortable("123456789", 9), 0xE3069283u);
}

TEST_F(JournalTest, JournalBytesArePinned) {
  const std::vector<uint8_t> journal = CommittedJournal();
  std::vector<uint8_t> expected;
  auto put = [&](const void* p, size_t n) {
    expected.insert(expected.end(), static_cast<const uint8_t*>(p),
                    static_cast<const uint8_t*>(p) + n);
  };
  auto put32 = [&](uint32_t v) {
    uint8_t b[4];
    StoreLE(b, v);
    put(b, 4);
  };
  put("QVLJRNL\x1A", 8);
  put32(1);        // version
  put32(Tile);     // tile size
  put32(2 * Tile); // base size, 8 bytes
  put32(0);
  put32(0); // reserved
  put32(Crc32c(expected.data(), 28));
  // One entry: tile 0 ('X's); tile 2 lies beyond the base size and went in place.
  std::vector<uint8_t> data(Tile, 'X');
  const size_t head = expected.size();
  put32(0);
  put32(Crc32c(data.data(), Tile, Crc32c(expected.data() + head, 4)));
  put(data.data(), Tile);
  uint32_t chain = Crc32c(expected.data(), 32);
  chain = Crc32c(expected.data() + head, 8, chain);
  const size_t commit = expected.size();
  put("QVLCOMIT", 8);
  put32(1); // entries
  put32(3); // tile count
  put32(0);
  put32(0);
  put32(0);
  put32(Crc32c(expected.data() + commit, 28, chain));
  EXPECT_EQ(journal, expected);
  EXPECT_EQ(FileText(), "XbY");
}

TEST_F(JournalTest, ReopeningReplaysDiscardsOrRefusesAFoundJournal) {
  const std::vector<uint8_t> committed = CommittedJournal();
  // Before: the file as the killed writer left it, tile by tile ('Y': the tile beyond the
  // old end, written before the commit); After: as a reopen leaves it. A damaged journal
  // is not applied: the file stays as it was found.
  struct TCase {
    const char* What;
    std::function<void(std::vector<uint8_t>&)> Damage;
    const char* Before;
    TQvlJournalRecovery Result;
    const char* After;
    const char* LogLine;
  };
  const TCase cases[] = {
      {"complete", [](auto&) {}, "abY", TQvlJournalRecovery::jrReplayed, "XbY",
       "2 Journal \"Partner.dat-journal\" replayed: 1 tiles"},
      {"commit record cut short", [](auto& j) { j.pop_back(); }, "abY",
       TQvlJournalRecovery::jrDiscarded, "ab",
       "2 Journal \"Partner.dat-journal\" is incomplete (there is no commit record) and was "
       "discarded"},
      {"header only", [](auto& j) { j.resize(32); }, "abY", TQvlJournalRecovery::jrDiscarded, "ab",
       "2 Journal \"Partner.dat-journal\" is incomplete (there is no commit record) and was "
       "discarded"},
      {"torn header", [](auto& j) { j.resize(20); }, "ab", TQvlJournalRecovery::jrDiscarded, "ab",
       "2 Journal \"Partner.dat-journal\" is incomplete (the header is cut short) and was "
       "discarded"},
      {"tile byte flipped", [](auto& j) { j[32 + 8 + 100] ^= 1; }, "abY",
       TQvlJournalRecovery::jrDamaged, "abY",
       "3 Journal \"Partner.dat-journal\" is damaged (entry 0 is damaged) and was not applied"},
      {"header byte flipped", [](auto& j) { j[17] ^= 1; }, "abY", TQvlJournalRecovery::jrDamaged,
       "abY",
       "3 Journal \"Partner.dat-journal\" is damaged (the header is damaged) and was not "
       "applied"},
      {"tile count changed", [](auto& j) { j[j.size() - 20] = 2; }, "abY",
       TQvlJournalRecovery::jrDamaged, "abY",
       "3 Journal \"Partner.dat-journal\" is damaged (the commit record's checksum is wrong) "
       "and was not applied"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    SetFile(c.Before);
    std::vector<uint8_t> journal = committed;
    c.Damage(journal);
    FS.Store()->Files[JournalName] = std::make_shared<std::vector<uint8_t>>(journal);
    Log.clear();
    TQvlPageManager pm;
    pm.RegisterClient(1, 1024);
    pm.SetLog([this](int32_t severity, const std::string&, const std::string& text) {
      Log.push_back(std::to_string(severity) + " " + text);
    });
    auto reopened = Client(pm, FS);
    reopened->Open(true, true); // exclusive, even read-only: no live writer
    EXPECT_EQ(FileText(), c.After);
    EXPECT_EQ(reopened->PageCount(), int32_t(std::string(c.After).size()));
    EXPECT_FALSE(FS.FileExists(JournalName));
    EXPECT_NE(std::find(Log.begin(), Log.end(), c.LogLine), Log.end()) << Log.back();
    reopened->Close();
    // The same journal through the hook of a shared open.
    FS.Store()->Files[JournalName] = std::make_shared<std::vector<uint8_t>>(journal);
    SetFile(c.Before);
    auto shared = Client(pm, FS);
    shared->Open(false, false);
    auto site = shared->ReadPage(0);
    EXPECT_EQ(site->ReadInt8(0), uint32_t('a'));
    EXPECT_TRUE(FS.FileExists(JournalName)); // a shared open never touches it
    EXPECT_EQ(shared->RecoverJournal(), c.Result);
    EXPECT_EQ(site->ReadInt8(0), uint32_t(c.After[0])); // the cached tile was dropped
    EXPECT_EQ(shared->PageCount(), int32_t(std::string(c.After).size()));
    EXPECT_FALSE(FS.FileExists(JournalName));
    EXPECT_EQ(shared->RecoverJournal(), TQvlJournalRecovery::jrNone);
  }
}

TEST_F(JournalTest, AFailedFlushKeepsItsChangesAndTheNextFlushOrAReopenFinishesIt) {
  MakeOldFile();
  auto c = Client(PM, FS);
  c->Open(false, false);
  Change(*c);
  // Writes: the journal's header, the tail tile in place, the journal's tile, its commit
  // record; the fifth, the first write in place below the old end, fails.
  FS.FailWritesAfter = 4;
  EXPECT_THROW(c->Flush(), EQvlPageManager);
  EXPECT_EQ(Log.back(), "3 Saving tile: Cannot write tile to storage");
  EXPECT_TRUE(FS.FileExists(JournalName));
  // This process's own journal is left alone by the hook.
  EXPECT_EQ(c->RecoverJournal(), TQvlJournalRecovery::jrNone);
  EXPECT_EQ(c->ReadPage(0)->ReadInt8(0), uint32_t('X')); // still in the cache
  FS.FailWritesAfter = -1;
  c->ReadPage(1)->WriteInt8(0, 'Z');
  c->Flush();
  EXPECT_EQ(FileText(), "XZY");
  EXPECT_FALSE(FS.FileExists(JournalName));

  // The same failure, and then the process ends: a reopen finishes the flush.
  Change(*c);
  c->ReadPage(1)->WriteInt8(0, 'b');
  FS.FailWritesAfter = 3; // all below the old end now: header, journal, commit; then in place
  EXPECT_THROW(c->Flush(), EQvlPageManager);
  c.reset(); // the last close cannot write either: the changes in the cache are lost
  FS.FailWritesAfter = -1;
  EXPECT_EQ(FileText(), "XZY");
  EXPECT_TRUE(FS.FileExists(JournalName));
  auto reopened = Client(PM, FS);
  reopened->Open(false, true);
  EXPECT_EQ(FileText(), "XbY");
  EXPECT_FALSE(FS.FileExists(JournalName));
}

// A flush of thousands of tiles in runs with gaps between them: its journal is read back
// in several transfers, and both the flush and a replay of the journal write every tile,
// and only those, where it belongs.
TEST_F(JournalTest, ALargeFlushWithGapsPutsEveryTileInItsPlace) {
  constexpr int32_t Count = 9000;
  auto oldByte = [](int32_t t) { return uint8_t('a' + t % 26); };
  auto changed = [](int32_t t) { return t % 5 != 3; }; // 7,200 entries
  auto newByte = [](int32_t t) { return uint8_t(t * 7 + 1); };
  {
    auto c = Client(PM, FS);
    c->NewStorage();
    for (int32_t t = 0; t < Count; ++t) {
      auto site = c->NewPage(t);
      std::memset(site->Memory(), oldByte(t), Tile);
      site->Modify();
    }
    c->Flush();
  }
  const std::vector<uint8_t> before = FS.File(Name);
  auto expectChanged = [&] {
    const std::vector<uint8_t>& f = FS.File(Name);
    ASSERT_EQ(f.size(), size_t(Count) * Tile);
    for (int32_t t = 0; t < Count; ++t) {
      const uint8_t want = changed(t) ? newByte(t) : oldByte(t);
      const auto* tile = f.data() + size_t(t) * Tile;
      ASSERT_TRUE(std::all_of(tile, tile + Tile, [&](uint8_t b) { return b == want; }))
          << "tile " << t;
    }
  };
  auto c = Client(PM, FS);
  c->Open(false, false);
  for (int32_t t = 0; t < Count; ++t)
    if (changed(t)) {
      auto site = c->ReadPage(t);
      std::memset(site->Memory(), newByte(t), Tile);
      site->Modify();
    }
  FS.RefuseDelete = true; // the journal stays beside the written file
  EXPECT_THROW(c->Flush(), EQvlPageManager);
  const std::vector<uint8_t> journal = FS.File(JournalName);
  EXPECT_EQ(journal.size(), 32 + 7200 * size_t(8 + Tile) + 32);
  expectChanged();
  FS.RefuseDelete = false;
  c->Flush();
  c.reset();
  EXPECT_FALSE(FS.FileExists(JournalName));

  // The file as it was, with that journal beside it: a reopen replays it.
  FS.File(Name) = before;
  FS.Store()->Files[JournalName] = std::make_shared<std::vector<uint8_t>>(journal);
  TQvlPageManager pm;
  pm.RegisterClient(1, 1024);
  auto reopened = Client(pm, FS);
  reopened->Open(false, true);
  expectChanged();
  EXPECT_FALSE(FS.FileExists(JournalName));
}

// The flush reads its journal back from the file before writing in place: a tile that
// the file returns otherwise than it was written stops the flush before the file is
// touched below its old end, and the change stays in the cache.
TEST_F(JournalTest, ATileTheJournalReturnsDamagedIsNotWrittenInPlace) {
  class TDamagingFileSystem : public TPageRecordingFileSystem {
  public:
    using TPageRecordingFileSystem::TPageRecordingFileSystem;
    int32_t FileWrite(int32_t h, int64_t pos, const void* data, int32_t count) override {
      const int32_t n = TPageRecordingFileSystem::FileWrite(h, pos, data, count);
      // Once the commit record is there, one byte of the first entry's tile turns.
      if (count == 32 && std::memcmp(data, "QVLCOMIT", 8) == 0) File(JournalName)[32 + 8 + 5] ^= 1;
      return n;
    }
  };
  TDamagingFileSystem fs{nullptr, Tile};
  MakeOldFile(fs);
  auto c = Client(PM, fs);
  c->Open(false, false);
  Change(*c);
  EXPECT_THAT([&] { c->Flush(); }, ThrowsMessage<EQvlPageManager>(
                                       StrEq("Loading tile: A tile is damaged in a journal")));
  const std::vector<uint8_t>& file = fs.File(Name);
  ASSERT_EQ(file.size(), 3u * Tile);
  EXPECT_EQ(file[0], 'a');
  EXPECT_EQ(file[Tile], 'b');
  EXPECT_EQ(c->ReadPage(0)->ReadInt8(0), uint32_t('X'));
}

TEST_F(JournalTest, ATileCutOffAfterAFailedFlushLeavesItsJournal) {
  MakeOldFile();
  auto c = Client(PM, FS);
  c->Open(false, false);
  c->ReadPage(1)->WriteInt8(0, 'Q');
  FS.FailWritesAfter = 2; // the header and tile 1's entry are written, the commit is not
  EXPECT_THROW(c->Flush(), EQvlPageManager);
  FS.FailWritesAfter = -1;
  c->SetPageCount(1);
  c->NewPage(1); // the storage grows again; the new tile is never written
  c->ReadPage(0)->WriteInt8(0, 'X');
  c->Flush();
  EXPECT_EQ(FileText(), "Xb"); // not tile 1's entry from before the cut
}

TEST_F(JournalTest, AJournalInTheWayIsNeverOverwrittenAndANewFileDropsIt) {
  MakeOldFile();
  FS.Store()->Files[JournalName] = std::make_shared<std::vector<uint8_t>>(40, 'j');
  auto c = Client(PM, FS);
  c->Open(false, false); // shared: the journal may be a live writer's
  Change(*c);
  EXPECT_THAT([&] { c->Flush(); },
              ThrowsMessage<EQvlPageManager>(
                  StrEq("Saving tile: Cannot create journal \"Partner.dat-journal\": Cannot "
                        "create a file when that file already exists.")));
  EXPECT_EQ(FS.File(JournalName).size(), 40u);
  c->Undo();
  c->Close();
  auto fresh = Client(PM, FS);
  fresh->NewStorage(); // the old file's journal must not reach the new one
  EXPECT_FALSE(FS.FileExists(JournalName));
}

TEST_F(JournalTest, DurableFlushesForceTheJournalBeforeWritingInPlaceAndTheFileBeforeRemovingIt) {
  for (bool durable : {false, true}) {
    SCOPED_TRACE(durable ? "durable" : "default");
    FS.Store()->Files.clear();
    MakeOldFile();
    PM.SetDurableFlush(1, durable);
    auto c = Client(PM, FS);
    c->Open(false, false);
    Change(*c);
    FS.Events.clear();
    c->Flush();
    const auto& e = FS.Events;
    auto at = [&](const std::string& event) {
      return std::find(e.begin(), e.end(), event) - e.begin();
    };
    auto last = [&](const std::string& event) {
      return e.rend() - std::find(e.rbegin(), e.rend(), event) - 1;
    };
    const auto inPlace = at("write Partner.dat 0"); // below the old end: after the commit
    const auto commit = at("write Partner.dat-journal " + std::to_string(32 + 8 + Tile));
    const auto removal = at("delete Partner.dat-journal");
    ASSERT_LT(inPlace, ptrdiff_t(e.size()));
    EXPECT_LT(commit, inPlace);
    EXPECT_LT(inPlace, removal);
    if (!durable) {
      EXPECT_EQ(
          std::count_if(e.begin(), e.end(),
                        [](auto& s) { return s.rfind("flush", 0) == 0 || s.rfind("dir", 0) == 0; }),
          0);
      continue;
    }
    // The header and its directory entry, before the tile beyond the old end.
    EXPECT_LT(at("flush Partner.dat-journal"), at("write Partner.dat 512"));
    EXPECT_LT(at("dirflush "), at("write Partner.dat 512"));
    // The tile beyond the old end, then the journal with its commit record, before the
    // first write in place.
    EXPECT_LT(at("write Partner.dat 512"), at("flush Partner.dat"));
    EXPECT_LT(at("flush Partner.dat"), commit);
    EXPECT_LT(commit, last("flush Partner.dat-journal"));
    EXPECT_LT(last("flush Partner.dat-journal"), inPlace);
    // The file, before the journal goes; then the directory.
    EXPECT_LT(inPlace, last("flush Partner.dat"));
    EXPECT_LT(last("flush Partner.dat"), removal);
    EXPECT_LT(removal, last("dirflush "));
  }
}

TEST(JournalContainerTest, AStorageInsideAContainerJournalsInsideIt) {
  TTestDir dir;
  const std::string container = dir / "db.qvld";
  ThvCompoundFileImpl::NewFile(container);
  for (int round = 0; round < 2; ++round) {
    ThvCompoundFileIntf db(container);
    db.Open();
    TFaultFileSystem fs(db);
    TQvlPageManager pm;
    pm.RegisterClient(1, 1024);
    auto c = std::make_unique<TQvlClientStorage>(&pm, nullptr, 1, &fs);
    c->SetName("t.ind");
    c->SetPageSize(4096);
    if (round == 0) {
      c->NewStorage();
      c->NewPage(3)->WriteInt32(0, 1);
      c->Flush();
      // The next flush commits its journal, then cannot write in place.
      c->ReadPage(0)->WriteInt32(0, 7);
      fs.FailFrom(fs.Changes() + 4); // create, header, tile and commit go through
      EXPECT_THROW(c->Flush(), EQvlPageManager);
      fs.Heal();
      EXPECT_TRUE(db.FileExists("t.ind-journal"));
      fs.FailFrom(fs.Changes()); // the process ends before anything more is written
      c.reset();
    } else {
      c->Open(false, true);
      EXPECT_FALSE(db.FileExists("t.ind-journal"));
      EXPECT_EQ(c->ReadPage(0)->ReadInt32(0), 7);
      EXPECT_EQ(c->ReadPage(3)->ReadInt32(0), 1);
      c.reset();
    }
    db.Close();
  }
}

// Two processes: the journal of a writer that is alive is refused, a dead one's replayed.
TEST(JournalProcessTest, ALiveWritersJournalIsRefusedAndADeadOnesReplayed) {
  if (const auto parent = TExecChild::Side()) {
    // The writer: its flush commits the journal and then cannot write in place; it stays
    // alive, holding the journal, until the parent lets it go.
    ThvOSFileSystem os(parent->Text);
    TQvlPageManager pm;
    pm.RegisterClient(1, 1024);
    TFaultFileSystem fs(os);
    TQvlClientStorage c(&pm, nullptr, 1, &fs);
    c.SetName("t.dat");
    c.Open(false, false);
    c.ReadPage(0)->WriteInt32(0, 2);
    fs.FailFrom(fs.Changes() + 5); // create, header, tile, commit, size; the tile fails
    char ok = 'n';
    try {
      c.Flush();
    } catch (const EQvlPageManager&) {
      ok = 'y';
    }
    parent->Send(ok);
    parent->Receive();
    std::_Exit(0); // dies with the journal in place
  }
  TTestDir dir;
  ThvOSFileSystem os(dir.Path());
  {
    TQvlPageManager pm;
    pm.RegisterClient(1, 1024);
    TQvlClientStorage c(&pm, nullptr, 1, &os);
    c.SetName("t.dat");
    c.NewStorage();
    c.NewPage(0)->WriteInt32(0, 1);
    c.Flush();
  }
  TExecChild writer(dir.Path());
  ASSERT_EQ(writer.Receive(), 'y');
  TQvlPageManager pm;
  pm.RegisterClient(1, 1024);
  TQvlClientStorage c(&pm, nullptr, 1, &os);
  c.SetName("t.dat");
  c.Open(false, false);
  EXPECT_EQ(c.ReadPage(0)->ReadInt32(0), 1);
  EXPECT_THAT([&] { c.RecoverJournal(); },
              ThrowsMessage<EQvlPageManager>(StartsWith("Cannot open journal \"t.dat-journal\"")));
  writer.Send('g');
  EXPECT_EQ(writer.Wait(), 0);
  EXPECT_EQ(c.RecoverJournal(), TQvlJournalRecovery::jrReplayed);
  EXPECT_EQ(c.ReadPage(0)->ReadInt32(0), 2);
}
