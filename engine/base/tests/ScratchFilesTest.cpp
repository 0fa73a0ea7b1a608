// Scratch files: the file system of temporary tables (exact names, optional exclusive
// creates, no crash safety) and the page manager's in-place flushes for such files.
#include "MemoryFileSystem.h"
#include "OsFile.h"
#include "QvlPageMan.h"
#include "TestDir.h"
#include "hvFileSystem.h"
#include "hvMemory.h"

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

} // namespace
