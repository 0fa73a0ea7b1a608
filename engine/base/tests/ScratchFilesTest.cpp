// Scratch files: the file system of temporary tables (exact names, optional exclusive
// creates, no crash safety), its files held in memory until they outgrow a budget, and the
// page manager's in-place flushes for such files.
#include "FaultFileSystem.h"
#include "MemoryFileSystem.h"
#include "OsFile.h"
#include "QvlPageMan.h"
#include "TestDir.h"
#include "hvFileSystem.h"
#include "hvMemory.h"
#include "hvScratchFileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class ScratchFileSystemTest : public OsTestDir {};

TEST_F(ScratchFileSystemTest, NamesAreExactAndExclusiveCreatesRefuseWhatExists) {
  Put("Result_abc.qvlt", "old");
  std::filesystem::create_directory(Path("Dir.qvlt"));
  ThvOSFileSystem os(Dir);
  ThvScratchFileSystem scratch(false);
  scratch.SetBaseDirectory(Dir);
  ThvScratchFileSystem exclusive(true);
  exclusive.SetBaseDirectory(Dir);
  EXPECT_TRUE(os.NeedsCrashSafety());
  EXPECT_FALSE(scratch.NeedsCrashSafety());
  // The operating system's file system finds another letter case, the scratch one only
  // the name itself; neither takes a directory for a file.
  EXPECT_TRUE(os.FileExists("Result_abc.qvlt"));
  EXPECT_TRUE(os.FileExists("RESULT_ABC.QVLT"));
  EXPECT_TRUE(scratch.FileExists("Result_abc.qvlt"));
  EXPECT_FALSE(scratch.FileExists("result_abc.qvlt"));
  EXPECT_FALSE(scratch.FileExists("Dir.qvlt"));
  EXPECT_FALSE(os.FileExists("Dir.qvlt"));
  EXPECT_EQ(scratch.ExpandFileName("result_abc.qvlt"), Path("result_abc.qvlt"));
  EXPECT_EQ(os.ExpandFileName("result_abc.qvlt"), Path("Result_abc.qvlt"));

  // An exclusive create leaves an existing file alone; a plain one makes it afresh.
  EXPECT_FALSE(ThvFileSystem::IsValidHandle(exclusive.CreateFile("Result_abc.qvlt")));
  EXPECT_EQ(exclusive.LastError(), 183);
  EXPECT_EQ(Get("Result_abc.qvlt"), "old");
  const int32_t h = scratch.CreateFile("Result_abc.qvlt");
  ASSERT_TRUE(ThvFileSystem::IsValidHandle(h));
  scratch.CloseFile(h);
  EXPECT_EQ(Get("Result_abc.qvlt"), "");
  const int32_t fresh = exclusive.CreateFile("New_abc.qvlt");
  ASSERT_TRUE(ThvFileSystem::IsValidHandle(fresh));
  exclusive.CloseFile(fresh);
  EXPECT_TRUE(scratch.DeleteFile("New_abc.qvlt"));
  EXPECT_FALSE(scratch.FileExists("New_abc.qvlt"));
}

// An in-memory file system whose files need no crash safety; counts the journals made.
class TScratchMemoryFileSystem : public TMemoryFileSystem {
public:
  bool NeedsCrashSafety() const override { return false; }
  int32_t CreateFile(const std::string& path) override {
    if (path.find("-journal") != std::string::npos) ++Journals;
    return TMemoryFileSystem::CreateFile(path);
  }
  int32_t Journals = 0;
};

class ScratchStorageTest : public ::testing::Test {
protected:
  void SetUp() override { PM.RegisterClient(1, 32); } // four tiles of 8 KB
  std::unique_ptr<TQvlClientStorage> NewFile() {
    auto c = std::make_unique<TQvlClientStorage>(&PM, nullptr, 1, &FS);
    c->SetName("Result.qvlt");
    c->SetPageSize(8192);
    c->NewStorage();
    return c;
  }
  int32_t At(int32_t page) { return LoadLE<int32_t>(FS.File("Result.qvlt").data() + page * 8192); }

  TQvlPageManager PM;
  TScratchMemoryFileSystem FS;
};

TEST_F(ScratchStorageTest, FlushesAndEarlyWritesGoInPlaceWithoutAJournal) {
  auto c = NewFile();
  for (int i = 0; i < 12; ++i) {
    c->NewPage(i)->WriteInt32(0, 100 + i);
    EXPECT_LE(PM.CacheSize(), 32768);
  }
  EXPECT_GT(PM.SpilledTileCount(), 0);
  EXPECT_EQ(At(0), 100) << "a tile that left the cache is in the file";
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(c->ReadPage(i)->ReadInt32(0), 100 + i);
  c->ReadPage(3)->WriteInt32(0, 7);
  c->Flush();
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(At(i), i == 3 ? 7 : 100 + i);
  // Fewer pages cut the file at the next flush.
  c->SetPageCount(5);
  c->Flush();
  EXPECT_EQ(FS.File("Result.qvlt").size(), 5u * 8192);
  c->Close();
  EXPECT_EQ(FS.Journals, 0);
}

TEST_F(ScratchStorageTest, AFailedWriteKeepsTheTilesModifiedForTheNextFlush) {
  auto c = NewFile();
  c->NewPage(0)->WriteInt32(0, 1);
  c->NewPage(1)->WriteInt32(0, 2);
  FS.FailWritesAfter = 0;
  EXPECT_THROW(c->Flush(), EQvlPageManager);
  FS.FailWritesAfter = -1;
  c->Flush();
  EXPECT_EQ(At(0), 1);
  EXPECT_EQ(At(1), 2);
  c->Close();
  EXPECT_EQ(FS.Journals, 0);
}

// Files held in memory over a disk that counts (and can fail) its changes: the store's
// files spill to it when they pass the budget.
class MemoryScratchTest : public OsTestDir {
protected:
  void SetUp() override {
    OsTestDir::SetUp();
    Disk.SetBaseDirectory(Dir);
    SavedBudget = ThvMemoryScratchFileSystem::MemoryBudget;
    ThvMemoryScratchFileSystem::MemoryBudget = 100;
    ThvMemoryScratchFileSystem::SpillDisk = &Faults;
    Store = ThvMemoryScratchFileSystem::NewStore();
    Exclusive = std::make_unique<ThvMemoryScratchFileSystem>(Store, true);
    Plain = std::make_unique<ThvMemoryScratchFileSystem>(Store, false);
  }
  void TearDown() override {
    ThvMemoryScratchFileSystem::MemoryBudget = SavedBudget;
    ThvMemoryScratchFileSystem::SpillDisk = nullptr;
  }
  std::string Read(ThvFileSystem& fs, int32_t h) {
    std::string bytes(size_t(fs.GetFileSize(h)), '\0');
    EXPECT_EQ(fs.FileRead(h, 0, bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
    return bytes;
  }
  bool Write(ThvFileSystem& fs, int32_t h, int64_t pos, const std::string& bytes) {
    return fs.FileWrite(h, pos, bytes.data(), int32_t(bytes.size())) == int32_t(bytes.size());
  }

  ThvScratchFileSystem Disk{true};
  TFaultFileSystem Faults{Disk};
  int64_t SavedBudget = 0;
  std::shared_ptr<ThvMemoryScratchStore> Store;
  std::unique_ptr<ThvMemoryScratchFileSystem> Exclusive, Plain;
};

TEST_F(MemoryScratchTest, SmallFilesNeverReachTheDiskAndBigOnesSpillWhole) {
  const int32_t h = Exclusive->CreateFile("R_a.qvlt");
  ASSERT_TRUE(ThvFileSystem::IsValidHandle(h));
  ASSERT_TRUE(Write(*Exclusive, h, 0, std::string(60, 'a')));
  ASSERT_TRUE(Write(*Exclusive, h, 10, "xyz"));
  Exclusive->CloseFile(h);
  // Made by one object, found and opened by the other; the directory stays empty.
  EXPECT_TRUE(Plain->FileExists("R_a.qvlt"));
  EXPECT_TRUE(Plain->InMemory("R_a.qvlt"));
  EXPECT_FALSE(std::filesystem::exists(Path("R_a.qvlt")));
  const int32_t r = Plain->OpenFile("R_a.qvlt", 2);
  ASSERT_TRUE(ThvFileSystem::IsValidHandle(r));
  EXPECT_TRUE(Plain->IsFileNamed(r, "R_a.qvlt"));
  EXPECT_EQ(Read(*Plain, r), std::string(10, 'a') + "xyz" + std::string(47, 'a'));
  Plain->SetFileSize(r, 20);
  EXPECT_EQ(ThvMemoryScratchFileSystem::MemoryUsed(*Store), 20);
  // The second file passes the budget with its first write: it goes to the disk whole.
  const int32_t big = Plain->CreateFile("R_a.qvli");
  ASSERT_TRUE(Write(*Plain, big, 0, std::string(50, 'b')));
  EXPECT_EQ(Faults.Changes(), 0);
  ASSERT_TRUE(Write(*Plain, big, 50, std::string(40, 'c')));
  EXPECT_FALSE(Plain->InMemory("R_a.qvli"));
  EXPECT_EQ(ThvMemoryScratchFileSystem::Spills(*Store), 1);
  EXPECT_EQ(ThvMemoryScratchFileSystem::MemoryUsed(*Store), 20);
  EXPECT_EQ(Get("R_a.qvli"), std::string(50, 'b') + std::string(40, 'c'));
  EXPECT_EQ(Read(*Plain, big), Get("R_a.qvli"));
  EXPECT_TRUE(Plain->InMemory("R_a.qvlt")) << "the file within the budget stays";
  // Renamed and deleted where it lives; memory given back once no handle reads the file.
  Plain->CloseFile(big);
  EXPECT_TRUE(Plain->RenameFile("R_a.qvli", "R_b.qvli"));
  EXPECT_EQ(Get("R_b.qvli"), std::string(50, 'b') + std::string(40, 'c'));
  EXPECT_TRUE(Plain->DeleteFile("R_b.qvli"));
  EXPECT_FALSE(std::filesystem::exists(Path("R_b.qvli")));
  EXPECT_TRUE(Plain->DeleteFile("R_a.qvlt"));
  EXPECT_FALSE(Plain->FileExists("R_a.qvlt"));
  EXPECT_EQ(Read(*Plain, r).size(), 20u) << "an open handle keeps a deleted file's bytes";
  Plain->CloseFile(r);
  EXPECT_EQ(ThvMemoryScratchFileSystem::MemoryUsed(*Store), 0);
  EXPECT_TRUE(std::filesystem::is_empty(Dir));
}

TEST_F(MemoryScratchTest, WritesAcrossAndPastTheEndAfterAShrinkReadAsOnADisk) {
  // A kept temporary table is emptied (its file shrinks) and filled again: the bytes that
  // come back are the ones written, and a gap left by a write past the end reads as zeros.
  const int32_t h = Plain->CreateFile("R_d.qvlt");
  ASSERT_TRUE(Write(*Plain, h, 0, std::string(40, 'a')));
  Plain->SetFileSize(h, 8);
  ASSERT_TRUE(Write(*Plain, h, 4, std::string(12, 'b')));
  EXPECT_EQ(Read(*Plain, h), std::string(4, 'a') + std::string(12, 'b'));
  ASSERT_TRUE(Write(*Plain, h, 16, "cc"));
  ASSERT_TRUE(Write(*Plain, h, 24, "dd"));
  EXPECT_EQ(Read(*Plain, h), std::string(4, 'a') + std::string(12, 'b') + "cc" +
                                 std::string(6, '\0') + "dd");
  EXPECT_EQ(ThvMemoryScratchFileSystem::MemoryUsed(*Store), 26);
  Plain->CloseFile(h);
  EXPECT_TRUE(Plain->DeleteFile("R_d.qvlt"));
}

TEST_F(MemoryScratchTest, ExclusiveCreatesRefuseNamesInMemoryAndOnDisk) {
  Put("Taken.qvlt", "planted");
  EXPECT_FALSE(Exclusive->FileExists("Taken.qvlt")) << "not a file of the store";
  const int32_t h = Exclusive->CreateFile("Mine.qvlt");
  ASSERT_TRUE(ThvFileSystem::IsValidHandle(h));
  Exclusive->CloseFile(h);
  for (const char* name : {"Taken.qvlt", "Mine.qvlt"}) {
    EXPECT_FALSE(ThvFileSystem::IsValidHandle(Exclusive->CreateFile(name))) << name;
    EXPECT_EQ(Exclusive->LastError(), 183) << name;
  }
  EXPECT_EQ(Get("Taken.qvlt"), "planted");
  // A plain create makes a file of memory afresh.
  const int32_t again = Plain->CreateFile("Mine.qvlt");
  ASSERT_TRUE(ThvFileSystem::IsValidHandle(again));
  EXPECT_EQ(Plain->GetFileSize(again), 0);
  Plain->CloseFile(again);
}

TEST_F(MemoryScratchTest, ASpillThatCannotBeWrittenLeavesTheFileWholeInMemory) {
  const int32_t h = Plain->CreateFile("R_c.qvlt");
  ASSERT_TRUE(Write(*Plain, h, 0, std::string(80, 'a')));
  // The create on the disk succeeds, its first write fails (a full disk), and so would
  // the delete of what was made: the name is given back once the disk heals.
  Faults.FailFrom(1);
  EXPECT_FALSE(Write(*Plain, h, 80, std::string(40, 'b')));
  EXPECT_EQ(Plain->LastError(), TFaultFileSystem::DiskFull);
  EXPECT_TRUE(Plain->InMemory("R_c.qvlt"));
  EXPECT_EQ(Read(*Plain, h), std::string(80, 'a'));
  EXPECT_EQ(Get("R_c.qvlt"), "") << "nothing of the file reached the disk";
  Faults.Heal();
  ASSERT_TRUE(Write(*Plain, h, 80, std::string(40, 'b')));
  EXPECT_EQ(Get("R_c.qvlt"), std::string(80, 'a') + std::string(40, 'b'));
  Plain->CloseFile(h);
  EXPECT_TRUE(Plain->DeleteFile("R_c.qvlt"));
  EXPECT_TRUE(std::filesystem::is_empty(Dir));
}

TEST_F(MemoryScratchTest, LocksOfTwoHandlesExcludeEachOther) {
  const int32_t a = Plain->CreateFile("L.qvlt");
  const int32_t b = Plain->OpenFile("L.qvlt", 2);
  EXPECT_EQ(Plain->LockFile(a, 10, 20, true), 1);
  EXPECT_EQ(Plain->LockFile(b, 15, 25, true), 0);
  EXPECT_EQ(Plain->LastError(), 33);
  EXPECT_EQ(Plain->TestLock(b, 19, 20), 1);
  EXPECT_EQ(Plain->TestLock(a, 19, 20), 0) << "a handle's own lock";
  // Unlocking the middle leaves both ends locked.
  EXPECT_EQ(Plain->UnlockFile(a, 12, 18, true), 1);
  EXPECT_EQ(Plain->LockFile(b, 12, 18, true), 1);
  EXPECT_EQ(Plain->TestLock(b, 11, 12), 1);
  EXPECT_EQ(Plain->TestLock(b, 18, 19), 1);
  // A closed handle's locks go with it, also once the file lives on the disk.
  ASSERT_TRUE(Write(*Plain, a, 0, std::string(200, 'x')));
  EXPECT_FALSE(Plain->InMemory("L.qvlt"));
  EXPECT_EQ(Plain->LockFile(b, 10, 11, true), 0);
  Plain->CloseFile(a);
  EXPECT_EQ(Plain->LockFile(b, 10, 11, true), 1);
  Plain->CloseFile(b);
  EXPECT_TRUE(Plain->DeleteFile("L.qvlt"));
}

} // namespace
