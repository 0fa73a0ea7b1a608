// The archive's file list, and the restore's and the backup's behaviour when killed.
#include "DatabaseArchive.h"

#include "AppFixture.h"
#include "KillHarness.h"
#include "QvlDatabase.h"
#include "QvlTable.h"
#include "Schema.h"
#include "TestDir.h"
#include "ZipArchive.h"
#include "ZipFixtures.h"

#include <csignal>
#include <filesystem>
#include <set>
#include <sys/stat.h>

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
    // The archive holds a database with a partner more, so a restored file is told from a
    // live one.
    Source = FDir / "source";
    AppTest::CopyTemplate(Source);
    AppTest::AppendRow(Source, "Partner", "NEV", "Archív Kft.");
    Archive = FDir / "backup.zip";
    DatabaseArchive::WriteBackup(Source, Archive, {});
    for (const std::string& name : DatabaseArchive::FileNames()) {
      Live[name] = ReadBytes(Data + "/" + name);
      Archived[name] = ReadBytes(Source + "/" + name);
    }
    ASSERT_NE(Live["Partner.qvlt"], Archived["Partner.qvlt"]);
  }
  // Whether every file of the database holds its archived (true) or live (false) bytes,
  // with nothing of the restore left.
  void ExpectAll(bool archived) {
    for (const std::string& name : DatabaseArchive::FileNames())
      EXPECT_EQ(ReadBytes(Data + "/" + name), archived ? Archived[name] : Live[name]) << name;
    for (const char* left : {".ormidal-restore", ".ormidal-restore-old", ".ormidal-restore.commit",
                             ".ormidal-restore.undo"})
      EXPECT_FALSE(fs::exists(Data + "/" + left)) << left;
    EXPECT_FALSE(DatabaseArchive::RestorePending(Data));
  }
  void ResetLive() {
    for (const auto& [name, bytes] : Live)
      WriteBytes(Data + "/" + name, bytes);
  }

  TTestDir FDir;
  std::string Data, Source, Archive;
  std::map<std::string, std::string> Live, Archived;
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
    EXPECT_TRUE(DatabaseArchive::RestorePending(Data));
    DatabaseArchive::FinishPendingRestore(Data);
    ExpectAll(true);
    ResetLive(); // the next round starts from the live files
  }
}

// The restored files are kept apart from the replaced ones until the tables open: an undo
// puts every replaced file back, also when it is itself cut short.
TEST_F(DatabaseArchiveKillTest, AnUndoneRestorePutsTheReplacedFilesBack) {
  DatabaseArchive::Restore(Data, Archive);
  EXPECT_EQ(ReadBytes(Data + "/Partner.qvlt"), Archived["Partner.qvlt"]);
  EXPECT_TRUE(DatabaseArchive::RestorePending(Data)) << "the replaced files are kept";
  DatabaseArchive::UndoRestore(Data);
  ExpectAll(false);

  DatabaseArchive::Restore(Data, Archive);
  DatabaseArchive::CompleteRestore(Data);
  ExpectAll(true);
  ResetLive();

  // An undo killed after its mark: the next start carries it to its end.
  DatabaseArchive::Restore(Data, Archive);
  const TKillOutcome outcome = RunUntilKilled([&] {
    fs::rename(Data + "/.ormidal-restore.commit", Data + "/.ormidal-restore.undo");
    fs::rename(Data + "/.ormidal-restore-old/Partner.qvlt", Data + "/Partner.qvlt");
    ::kill(::getpid(), SIGKILL);
    return 0;
  });
  ASSERT_TRUE(outcome.Killed);
  DatabaseArchive::FinishPendingRestore(Data);
  ExpectAll(false);
}

// The restored files take the database directory's mode (without execution), whatever
// the archive or the process's mask would give them.
TEST_F(DatabaseArchiveKillTest, RestoredFilesTakeTheDirectorysMode) {
  fs::permissions(Data, fs::perms(0700));
  const mode_t mask = ::umask(0);
  DatabaseArchive::Restore(Data, Archive);
  ::umask(mask);
  DatabaseArchive::CompleteRestore(Data);
  for (const std::string& name : DatabaseArchive::FileNames())
    EXPECT_EQ(fs::status(Data + "/" + name).permissions(), fs::perms(0600)) << name;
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

// The files of a killed backup go with the next backup to the same target; files of other
// names, of other targets, links, and the files of a backup still running stay.
TEST_F(DatabaseArchiveKillTest, TheNextBackupRemovesWhatAKilledOneLeftAndNothingElse) {
  const fs::path target = FDir / "earlier.zip";
  const auto tmpFiles = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(FDir.Path()))
      if (entry.path().filename().string().find(".tmp-") != std::string::npos)
        names.insert(entry.path().filename().string());
    return names;
  };
  for (int run = 0; run < 2; ++run) {
    const TKillOutcome outcome = RunUntilKilled([&] {
      DatabaseArchive::WriteBackup(Data, target, [](const std::string&, int added) {
        if (added == 70) ::kill(::getpid(), SIGKILL);
      });
      return 0;
    });
    ASSERT_TRUE(outcome.Killed);
  }
  // What an earlier kind of backup left: the archive library's temporary beside the mark.
  WriteBytes(FDir / "earlier.zip.tmp-Ab12Cd", "");
  WriteBytes(FDir / "earlier.zip.tmp-Ab12Cd.x9Y8z7", "half an archive");
  const std::set<std::string> others = {"earlier.zip.tmp-Ab12C",  "earlier.zip.tmp-Ab12Cd.bak",
                                        "earlier.zip.tmp-Ab_2Cd", "earlier.zip.tmp-Ab12Cd.zip.x9",
                                        "other.zip.tmp-Ab12Cd",   "earlier.zip.tmp-link01",
                                        "earlier.zip.tmp-dir001"};
  for (const std::string& name : others)
    if (name != "earlier.zip.tmp-link01" && name != "earlier.zip.tmp-dir001")
      WriteBytes(FDir / name, "not a backup's");
  fs::create_symlink(FDir / "elsewhere", FDir / "earlier.zip.tmp-link01");
  fs::create_directory(FDir / "earlier.zip.tmp-dir001");
  const std::set<std::string> before = tmpFiles();
  // The second killed run took the first one's mark away: its own mark is left, beside the
  // earlier kind's two files.
  ASSERT_EQ(before.size(), others.size() + 1 + 2);

  // A backup that runs meanwhile (another process, stopped halfway) keeps its files.
  int toParent[2], toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  const pid_t running = killharness_detail::Spawn([&] {
    DatabaseArchive::WriteBackup(Data, target, [&](const std::string&, int added) {
      if (added != 70) return;
      char c = 'h';
      if (::write(toParent[1], &c, 1) != 1 || ::read(toChild[0], &c, 1) != 1) ::_exit(97);
    });
    return 0;
  });
  char c = 0;
  ASSERT_EQ(::read(toParent[0], &c, 1), 1);
  std::set<std::string> runningFiles = tmpFiles();
  for (const std::string& name : before)
    runningFiles.erase(name);
  ASSERT_FALSE(runningFiles.empty());

  EXPECT_EQ(DatabaseArchive::WriteBackup(Data, target, {}), 140);
  std::set<std::string> expected = others;
  expected.insert(runningFiles.begin(), runningFiles.end());
  EXPECT_EQ(tmpFiles(), expected);

  ASSERT_EQ(::write(toChild[1], &c, 1), 1);
  const TKillOutcome finished = killharness_detail::Reap(running);
  EXPECT_EQ(finished.ExitCode, 0);
  EXPECT_EQ(tmpFiles(), others);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
    ::close(fd);
  TZipReader archive(target.string());
  EXPECT_EQ(archive.Entries().size(), 140u);
}

TEST_F(DatabaseArchiveKillTest, ABackupThatCannotWriteLeavesNoFile) {
  EXPECT_THROW(DatabaseArchive::WriteBackup(Data, FDir / "missing/dir/a.zip", {}),
               DatabaseArchive::EBackupFailed);
  // The last source file vanishes just before it is added (each file is read from the
  // descriptor opened when it is added): no archive, no temporary.
  WriteBytes(FDir / "earlier.zip", "earlier archive");
  try {
    DatabaseArchive::WriteBackup(Data, FDir / "earlier.zip", [&](const std::string& name, int) {
      if (name == "Vev_sz_k_tet_tmp.qvlt") fs::remove(Data + "/" + name);
    });
    ADD_FAILURE() << "the backup succeeded without Vev_sz_k_tet_tmp.qvlt";
  } catch (const DatabaseArchive::EBackupFailed& failure) {
    EXPECT_EQ(failure.Failure, DatabaseArchive::TBackupFailure::Add);
  }
  EXPECT_EQ(ReadBytes(FDir / "earlier.zip"), "earlier archive");
  for (const auto& entry : fs::directory_iterator(FDir.Path()))
    EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
}

// A database file that is a link (to another user's private file, say) is never followed:
// the backup fails and no archive appears.
TEST_F(DatabaseArchiveKillTest, ABackupRefusesALinkedDatabaseFile) {
  WriteBytes(FDir / "id_rsa", "PRIVATE KEY");
  fs::remove(Data + "/Termek.qvlb");
  fs::create_symlink(FDir / "id_rsa", Data + "/Termek.qvlb");
  try {
    DatabaseArchive::WriteBackup(Data, FDir / "mentes.zip", {});
    ADD_FAILURE() << "the backup followed the link";
  } catch (const DatabaseArchive::EBackupFailed& failure) {
    EXPECT_EQ(failure.Failure, DatabaseArchive::TBackupFailure::Add);
  }
  EXPECT_FALSE(fs::exists(FDir / "mentes.zip"));
}

// In the database directory an archive may only be a new name or an earlier archive.
TEST_F(DatabaseArchiveKillTest, AnArchiveNeverTakesTheNameOfADatabaseFile) {
  WriteBytes(Data + "/regi.zip", "earlier archive");
  WriteBytes(Data + "/notes.txt", "notes");
  const struct {
    std::string Path;
    bool Refused;
  } cases[] = {
      {Data + "/Partner.qvlt", true},  {Data + "/partner.QVLT", true},
      {Data + "/Tmp!NUMA.qvli", true}, {Data + "/./Config.qvlt", true},
      {Data + "/notes.txt", true},     {Data + "/.ormidal-restore.commit", true},
      {Data + "/regi.zip", false},     {Data + "/uj.zip", false},
      {FDir / "Partner.qvlt", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DatabaseArchive::IsDatabaseFile(Data, c.Path), c.Refused) << c.Path;
  try {
    DatabaseArchive::WriteBackup(Data, Data + "/Partner.qvlt", {});
    ADD_FAILURE() << "the archive replaced a table file";
  } catch (const DatabaseArchive::EBackupFailed& failure) {
    EXPECT_EQ(failure.Failure, DatabaseArchive::TBackupFailure::Create);
  }
  EXPECT_EQ(ReadBytes(Data + "/Partner.qvlt"), Live["Partner.qvlt"]);
}

} // namespace
