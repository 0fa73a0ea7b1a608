// The container's journal: its bytes, its replay, damaged journals, the order of a durable
// flush, and a writer that dies while another process has the container open.
#include "CompoundTestSupport.h"
#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "hvCompoundFileParts.h"
#include "hvCrc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

namespace {

class CompoundJournalTest : public CompoundFileTestBase {
protected:
  std::string Journal() const { return FName + hvCompoundJournalSuffix; }

  // A container with \x (20000 bytes, tiles 2 to 4) and \y (tile 5, the last), then a
  // flush that changes \x's last 5000 bytes and deletes \y, failing at its first write in
  // place: the journal is complete and the container untouched. FBefore/FAfter: the files before
  // and after that flush; FOldBytes: the container's bytes.
  void LeaveJournal() {
    {
      auto cf = OpenContainer();
      PutFile(*cf, "\\x", Pattern(20000, 1));
      PutFile(*cf, "\\y", Pattern(100, 2));
    }
    FBefore = {{"\\x", Pattern(20000, 1)}, {"\\y", Pattern(100, 2)}};
    FAfter = {{"\\x", Pattern(20000, 1)}};
    const auto part = Pattern(5000, 9);
    std::copy(part.begin(), part.end(), FAfter["\\x"].begin() + 15000);
    FOldBytes = FileBytes(FName);

    ThvOSFileSystem os;
    TFaultFileSystem fault(os);
    ThvCompoundFileIntf cf(FName);
    cf.SetExclusive(true);
    cf.SetHostFileSystem(&fault);
    cf.Open();
    ASSERT_TRUE(cf.BeginWrite()); // keeps the lock thread out
    int32_t h = cf.OpenFile("\\x", 0);
    ASSERT_EQ(cf.FileWrite(h, 15000, part.data(), 5000), 5000);
    cf.CloseFile(h);
    ASSERT_TRUE(cf.DeleteFile("\\y"));
    // The journal takes four changes (create, head, tiles, commit record).
    fault.FailFrom(fault.Changes() + 4);
    EXPECT_THROW(cf.Flush(), EhvCompoundFileError);
    cf.EndWrite();
    EXPECT_THROW(cf.Close(), EhvCompoundFileError); // the disk is still failing
    ASSERT_EQ(FileBytes(FName), FOldBytes);
    ASSERT_TRUE(std::filesystem::exists(Journal()));
  }

  TContainerFiles Files() {
    auto cf = OpenContainer();
    TContainerFiles files;
    ReadContainerFiles(*cf, "", files);
    return files;
  }

  TContainerFiles FBefore, FAfter;
  std::vector<uint8_t> FOldBytes;
};

TEST(CompoundJournalFormat, HeaderTileListAndCommitRecordArePinned) {
  ThvJournalInfo info;
  info.TileCount = 5;
  info.CounterBefore = 7;
  info.CounterAfter = 8;
  info.Entries = {{0, 0x11223344}, {3, 0xAABBCCDD}};
  const std::vector<uint8_t> head = EncodeJournalHead(info);
  const std::vector<uint8_t> expected = {
      'Q',  'V',  'L',  'D',  'J',  'R',  'N',  'L',  // magic
      1,    0,    0,    0,                            // version
      0,    0x20, 0,    0,                            // tile size 8192
      5,    0,    0,    0,                            // tile count after the flush
      7,    0,    0,    0,                            // change counter before
      8,    0,    0,    0,                            // and after
      2,    0,    0,    0,                            // tiles
      0x0F, 0x52, 0x07, 0x78,                         // CRC-32C of the 32 bytes above
      0,    0,    0,    0,    0x44, 0x33, 0x22, 0x11, // tile 0 and its CRC-32C
      3,    0,    0,    0,    0xDD, 0xCC, 0xBB, 0xAA, // tile 3
  };
  EXPECT_EQ(head, expected);
  const std::vector<uint8_t> commit = {'Q', 'V', 'L', 'D', 'C',  'M',  'I',  'T',
                                       2,   0,   0,   0,   0xFF, 0xFA, 0x87, 0xE1};
  EXPECT_EQ(EncodeJournalCommit(head), commit);
  EXPECT_EQ(info.TileOffset(1), 52 + 8192);
  EXPECT_EQ(info.TotalSize(), 52 + 2 * 8200);
}

// What a real flush leaves is that layout, byte for byte.
TEST_F(CompoundJournalTest, AFlushWritesTheJournalInTheDocumentedLayout) {
  LeaveJournal();
  const auto j = FileBytes(Journal());
  ASSERT_GE(j.size(), 52u);
  const uint32_t n = static_cast<uint32_t>(IntAt(j, 28));
  ASSERT_EQ(j.size(), 52u + 8200u * n);
  EXPECT_EQ(std::string(j.begin(), j.begin() + 8), "QVLDJRNL");
  EXPECT_EQ(IntAt(j, 8), 1);
  EXPECT_EQ(IntAt(j, 12), 8192);
  EXPECT_EQ(IntAt(j, 16), 5); // tiles 0 to 4: \y's tile 5 is given back and cut off
  EXPECT_EQ(IntAt(j, 20), IntAt(FOldBytes, 24));
  EXPECT_EQ(IntAt(j, 24), IntAt(FOldBytes, 24) + 1);
  EXPECT_EQ(static_cast<uint32_t>(IntAt(j, 32)), Crc32c(j.data(), 32));
  // The header with the allocation table, the root directory and \x's last two tiles, in
  // the order of their numbers, each with the checksum of its bytes.
  std::vector<int32_t> tiles;
  for (uint32_t i = 0; i < n; ++i) {
    tiles.push_back(IntAt(j, 36 + 8 * i));
    const uint8_t* data = j.data() + 36 + 8 * n + 8192 * i;
    EXPECT_EQ(static_cast<uint32_t>(IntAt(j, 40 + 8 * i)), Crc32c(data, 8192)) << i;
  }
  EXPECT_EQ(tiles, (std::vector<int32_t>{0, 1, 3, 4}));
  const uint8_t* header = j.data() + 36 + 8 * n;
  EXPECT_EQ(LoadLE<uint32_t>(header), hvCompoundFileMagic);
  EXPECT_EQ(static_cast<int32_t>(LoadLE<uint32_t>(header + 12)), 5);
  const size_t commit = j.size() - 16;
  EXPECT_EQ(std::string(j.begin() + commit, j.begin() + commit + 8), "QVLDCMIT");
  EXPECT_EQ(static_cast<uint32_t>(IntAt(j, commit + 8)), n);
  EXPECT_EQ(static_cast<uint32_t>(IntAt(j, commit + 12)), Crc32c(j.data(), 36 + 8 * n));
}

TEST_F(CompoundJournalTest, OnlyASoundJournalOfThisContainerIsReplayed) {
  LeaveJournal();
  const auto journal = FileBytes(Journal());
  const size_t n = static_cast<size_t>(IntAt(journal, 28));
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool replayed;
    const char* report;
  } cases[] = {
      {"sound", [](auto&) {}, true, "was completed"},
      {"cut short", [](auto& j) { j.pop_back(); }, false, "it is incomplete"},
      {"empty", [](auto& j) { j.clear(); }, false, "it is too short"},
      {"header", [](auto& j) { j[16] ^= 1; }, false, "its header checksum is wrong"},
      {"tile list", [](auto& j) { j[40] ^= 1; }, false, "its tile list checksum is wrong"},
      {"tile bytes", [n](auto& j) { j[36 + 8 * n + 100] ^= 1; }, false, "checksum of tile 0"},
      {"commit record", [](auto& j) { j[j.size() - 12] ^= 1; }, false, "no commit record"},
      {"another container", [](auto&) {}, false, "belongs to another state"},
  };
  for (const auto& c : cases) {
    TCompoundLogCapture log;
    PutFileBytes(FName, FOldBytes);
    auto damaged = journal;
    c.damage(damaged);
    PutFileBytes(Journal(), damaged);
    if (std::string(c.what) == "another container") PokeInt(FName, 24, 12345);
    EXPECT_EQ(Files(), c.replayed ? FAfter : FBefore) << c.what;
    EXPECT_FALSE(std::filesystem::exists(Journal())) << c.what;
    EXPECT_TRUE(log.Contains(c.report)) << c.what;
    EXPECT_EQ(Check(), 0) << c.what;
  }
}

// A read-only open cannot replay: it refuses while a sound journal waits, and reads past a
// damaged one (which it leaves for a writer to remove).
TEST_F(CompoundJournalTest, AReadOnlyOpenNeverReadsAHalfWrittenFlush) {
  LeaveJournal();
  const auto journal = FileBytes(Journal());
  for (bool sound : {true, false}) {
    PutFileBytes(FName, FOldBytes);
    auto bytes = journal;
    if (!sound) bytes.pop_back();
    PutFileBytes(Journal(), bytes);
    for (bool exclusive : {false, true}) {
      ThvCompoundFileIntf cf(FName);
      cf.SetReadOnly(true);
      cf.SetExclusive(exclusive);
      if (sound) {
        try {
          cf.Open();
          ADD_FAILURE() << "opened";
        } catch (const EhvCompoundFileError& e) {
          EXPECT_NE(std::string(e.what()).find("unfinished update"), std::string::npos);
        }
        continue;
      }
      cf.Open();
      TContainerFiles files;
      ReadContainerFiles(cf, "", files);
      EXPECT_EQ(files, FBefore);
      cf.Close();
      EXPECT_TRUE(std::filesystem::exists(Journal()));
    }
  }
  // The check opens the container for writing when a journal waits, and sees it complete.
  PutFileBytes(Journal(), journal);
  EXPECT_EQ(Check(), 0);
  EXPECT_FALSE(std::filesystem::exists(Journal()));
  EXPECT_EQ(Files(), FAfter);
}

// Records the changing calls by file ("journal" or "container"), runs of one call merged.
class TCompoundRecordingFileSystem : public TFaultFileSystem {
public:
  using TFaultFileSystem::TFaultFileSystem;
  std::vector<std::string> Calls;

  int32_t CreateNewFile(const std::string& path) override {
    int32_t h = TFaultFileSystem::CreateNewFile(path);
    FNames[h] = Kind(path);
    Record("create " + Kind(path));
    return h;
  }
  int32_t OpenFile(const std::string& path, uint32_t mode) override {
    int32_t h = TFaultFileSystem::OpenFile(path, mode);
    FNames[h] = Kind(path);
    return h;
  }
  int32_t FileWrite(int32_t h, int64_t pos, const void* data, int32_t count) override {
    Record("write " + FNames[h]);
    return TFaultFileSystem::FileWrite(h, pos, data, count);
  }
  void SetFileSize(int32_t h, int64_t size) override {
    Record("cut " + FNames[h]);
    TFaultFileSystem::SetFileSize(h, size);
  }
  bool FileFlush(int32_t h) override {
    Record("flush " + FNames[h]);
    return TFaultFileSystem::FileFlush(h);
  }
  bool DirectoryFlush(const std::string& dir) override {
    Record("flush directory");
    return TFaultFileSystem::DirectoryFlush(dir);
  }
  bool DeleteFile(const std::string& path) override {
    Record("delete " + Kind(path));
    return TFaultFileSystem::DeleteFile(path);
  }

private:
  static std::string Kind(const std::string& path) {
    return path.ends_with(hvCompoundJournalSuffix) ? "journal" : "container";
  }
  void Record(const std::string& call) {
    if (Calls.empty() || Calls.back() != call) Calls.push_back(call);
  }
  std::map<int32_t, std::string> FNames;
};

// Durable: the journal and its name reach the device before the first tile is written in
// place, and the container (cut included) before the journal goes, whose removal is made
// durable too. Not durable: nothing is forced.
TEST_F(CompoundJournalTest, ADurableFlushForcesTheJournalFirstAndTheContainerLast) {
  const std::vector<std::string> durable = {
      "create journal", "write journal",   "flush journal",  "flush directory", "write container",
      "cut container",  "flush container", "delete journal", "flush directory"};
  const std::vector<std::string> plain = {"create journal", "write journal", "write container",
                                          "cut container", "delete journal"};
  std::vector<std::string> fileFlush = durable;
  fileFlush.push_back("flush container"); // and whatever earlier flushes left unforced
  const struct {
    const char* what;
    bool setting;
    bool byFileFlush;
    const std::vector<std::string>& calls;
  } cases[] = {
      {"setting off", false, false, plain},
      {"setting on", true, false, durable},
      {"FileFlush", false, true, fileFlush},
  };
  for (const auto& c : cases) {
    ThvCompoundFileImpl::NewFile(FName);
    {
      auto cf = OpenContainer();
      PutFile(*cf, "\\x", Pattern(100, 1));
      PutFile(*cf, "\\y", Pattern(100, 2));
    }
    ThvOSFileSystem os;
    TCompoundRecordingFileSystem recorder(os);
    ThvCompoundFileIntf cf(FName);
    cf.SetExclusive(true);
    cf.SetHostFileSystem(&recorder);
    cf.SetDurableFlush(c.setting);
    cf.Open();
    ASSERT_TRUE(cf.BeginWrite());
    int32_t h = cf.OpenFile("\\x", 0);
    ASSERT_EQ(cf.FileWrite(h, 0, "changed", 7), 7);
    ASSERT_TRUE(cf.DeleteFile("\\y")); // the last tile: the flush cuts the file
    if (c.byFileFlush)
      EXPECT_TRUE(cf.FileFlush(h));
    else
      cf.Flush();
    cf.EndWrite();
    EXPECT_EQ(recorder.Calls, c.calls) << c.what;
    cf.CloseFile(h);
    cf.Close();
  }
}

// FileFlush reports a failing disk as its contract says; the changes stay for the next one.
TEST_F(CompoundJournalTest, FileFlushReportsAFullDiskAndWritesOnceItHasRoom) {
  ThvOSFileSystem os;
  TFaultFileSystem fault(os);
  ThvCompoundFileIntf cf(FName);
  cf.SetHostFileSystem(&fault);
  cf.Open();
  ASSERT_TRUE(cf.BeginWrite());
  int32_t h = cf.CreateFile("\\x");
  ASSERT_EQ(cf.FileWrite(h, 0, "abc", 3), 3);
  fault.FailFrom(fault.Changes());
  EXPECT_FALSE(cf.FileFlush(h));
  EXPECT_EQ(cf.GetLastError(), TFaultFileSystem::DiskFull);
  EXPECT_FALSE(cf.FileFlush(12345));
  EXPECT_EQ(cf.GetLastError(), 6);
  fault.Heal();
  EXPECT_TRUE(cf.FileFlush(h));
  EXPECT_TRUE(cf.DirectoryFlush("\\"));
  cf.EndWrite();
  // Written without closing: another open (a lock domain of its own) reads it.
  auto other = OpenContainer(false);
  auto x = GetFile(*other, "\\x");
  EXPECT_EQ(std::string(x.begin(), x.end()), "abc");
  other->Close();
  cf.CloseFile(h);
}

// A process that has the container open takes the lock after a writer died: a complete
// journal is replayed before it reads, an incomplete one is dropped.
TEST_F(CompoundJournalTest, AReaderFinishesOrDropsTheJournalOfAWriterThatDied) {
  {
    auto cf = OpenContainer();
    PutFile(*cf, "\\x", Pattern(20000, 1));
  }
  auto reader = OpenContainer(false);
  EXPECT_EQ(GetFile(*reader, "\\x"), Pattern(20000, 1)); // now cached here
  const struct {
    int32_t killAt; // changes into the flush
    bool replayed;
    const char* report;
  } cases[] = {{2, false, "it is incomplete"}, {4, true, "was completed"}};
  auto changed = Pattern(20000, 1);
  for (const auto& c : cases) {
    TCompoundLogCapture log;
    const TKillOutcome out = RunUntilKilled([&] {
      ThvOSFileSystem os;
      TFaultFileSystem fault(os);
      ThvCompoundFileIntf writer(FName);
      writer.SetSharedAccess(false);
      writer.SetHostFileSystem(&fault);
      writer.Open();
      if (!writer.BeginWrite()) return 1;
      int32_t h = writer.OpenFile("\\x", 0);
      writer.FileWrite(h, 100, "killed", 6);
      fault.KillAt(fault.Changes() + c.killAt);
      writer.Flush();
      return 2;
    });
    ASSERT_TRUE(out.Killed) << out.ExitCode;
    if (c.replayed) std::copy_n("killed", 6, changed.begin() + 100);
    ASSERT_TRUE(reader->BeginRead());
    EXPECT_EQ(GetFile(*reader, "\\x"), changed) << c.killAt;
    reader->EndRead();
    EXPECT_TRUE(log.Contains(c.report)) << c.killAt;
    EXPECT_FALSE(std::filesystem::exists(Journal()));
  }
  reader->Close();
  EXPECT_EQ(Check(), 0);
}

} // namespace
