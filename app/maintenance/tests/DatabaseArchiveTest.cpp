// The archive's file list, and the restore's and the backup's behaviour when killed.
#include "DatabaseArchive.h"

#include "AppFixture.h"
#include "KillHarness.h"
#include "Schema.h"
#include "TestDir.h"
#include "ZipArchive.h"
#include "ZipFixtures.h"

#include <csignal>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;
using ZipTest::ReadBytes;
using ZipTest::WriteBytes;

TEST(DatabaseArchiveNames, AreTheDatabaseFilesInArchiveOrder) {
  const std::vector<std::string>& names = DatabaseArchive::FileNames();
  ASSERT_EQ(names.size(), 140u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7),
            (std::vector<std::string>{"MNB_Arfolyam.qvlt", "MNB_Arfolyam!DAT.qvli",
                                      "TE_kisert!LELTSZ.qvli", "TE_kisert!MEGNEV.qvli",
                                      "TE_kisert!SORSZ.qvli", "TE_kisert.qvlm", "TE_kisert.qvlt"}));
  EXPECT_EQ(names.back(), "Vev_sz_k_tet_tmp.qvlt");
  // Termek: indexes, blob, memo, data; Tmp before T_Ctip.
  const auto at = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  EXPECT_EQ(at("Termek.qvlb") + 1, at("Termek.qvlm"));
  EXPECT_EQ(at("Termek!MEGNEV.qvli") + 1, at("Termek.qvlb"));
  EXPECT_LT(at("Tmp.qvlt"), at("T_Ctip!CIMTTIP.qvli"));
  // Every file of every table, each once.
  std::set<std::string> expected;
  for (const Schema::TTable& table : Schema::Tables())
    for (const std::string& file : table.FileNames())
      expected.insert(file);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
}

class DatabaseArchiveKillTest : public ::testing::Test {
protected:
  void SetUp() override {
    Data = FDir / "data";
    AppTest::CopyTemplate(Data);
    // The archive holds changed contents, so a restored file is told from a live one.
    Source = FDir / "source";
    fs::create_directories(Source);
    for (const std::string& name : DatabaseArchive::FileNames())
      WriteBytes(Source + "/" + name, "archived " + name);
    Archive = FDir / "backup.zip";
    DatabaseArchive::WriteBackup(Source, Archive, {});
    for (const std::string& name : DatabaseArchive::FileNames())
      Live[name] = ReadBytes(Data + "/" + name);
  }
  // Whether every file of the database holds its archived (true) or live (false) bytes.
  void ExpectAll(bool archived) {
    for (const std::string& name : DatabaseArchive::FileNames())
      EXPECT_EQ(ReadBytes(Data + "/" + name), archived ? "archived " + name : Live[name]) << name;
    EXPECT_FALSE(fs::exists(Data + "/.ormidal-restore"));
    EXPECT_FALSE(fs::exists(Data + "/.ormidal-restore.commit"));
  }

  TTestDir FDir;
  std::string Data, Source, Archive;
  std::map<std::string, std::string> Live;
};

TEST_F(DatabaseArchiveKillTest, ARestoreKilledWhileRenamingIsFinishedAtTheNextStart) {
  for (int killAt : {1, 70, 139}) {
    SCOPED_TRACE(killAt);
    const TKillOutcome outcome = RunUntilKilled([&] {
      DatabaseArchive::Restore(Data, Archive, DatabaseArchive::DefaultEntrySizeCap,
                               [killAt](int renamed) {
                                 if (renamed == killAt) ::kill(::getpid(), SIGKILL);
                               });
      return 0;
    });
    ASSERT_TRUE(outcome.Killed);
    DatabaseArchive::FinishPendingRestore(Data);
    ExpectAll(true);
    for (const auto& [name, bytes] : Live) // the next round starts from the live files
      WriteBytes(Data + "/" + name, bytes);
  }
}

TEST_F(DatabaseArchiveKillTest, ARestoreCutShortBeforeItsCommitChangesNothing) {
  // What a kill during the extraction leaves: some staged files, no commit mark.
  fs::create_directories(Data + "/.ormidal-restore");
  WriteBytes(Data + "/.ormidal-restore/Partner.qvlt", "half");
  WriteBytes(Data + "/.ormidal-restore.commit-new", "ORMIDAL");
  DatabaseArchive::FinishPendingRestore(Data);
  ExpectAll(false);
  EXPECT_FALSE(fs::exists(Data + "/.ormidal-restore.commit-new"));
}

TEST_F(DatabaseArchiveKillTest, ABackupKilledHalfwayLeavesTheEarlierArchive) {
  WriteBytes(FDir / "earlier.zip", "earlier archive");
  const TKillOutcome outcome = RunUntilKilled([&] {
    DatabaseArchive::WriteBackup(Data, FDir / "earlier.zip", [](const std::string&, int added) {
      if (added == 70) ::kill(::getpid(), SIGKILL);
    });
    return 0;
  });
  ASSERT_TRUE(outcome.Killed);
  EXPECT_EQ(ReadBytes(FDir / "earlier.zip"), "earlier archive");
}

TEST_F(DatabaseArchiveKillTest, ABackupThatCannotWriteLeavesNoFile) {
  EXPECT_THROW(DatabaseArchive::WriteBackup(Data, FDir / "missing/dir/a.zip", {}),
               DatabaseArchive::EBackupFailed);
  // A source file that vanishes while the archive is written: no archive, no temporary.
  WriteBytes(FDir / "earlier.zip", "earlier archive");
  try {
    DatabaseArchive::WriteBackup(Data, FDir / "earlier.zip", [&](const std::string& name, int) {
      if (name == "Vev_sz_k_tet_tmp.qvlt") fs::remove(Data + "/Partner.qvlt");
    });
    ADD_FAILURE() << "the backup succeeded without Partner.qvlt";
  } catch (const DatabaseArchive::EBackupFailed& failure) {
    EXPECT_EQ(failure.Failure, DatabaseArchive::TBackupFailure::Add);
  }
  EXPECT_EQ(ReadBytes(FDir / "earlier.zip"), "earlier archive");
  for (const auto& entry : fs::directory_iterator(FDir.Path()))
    EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
}

} // namespace
