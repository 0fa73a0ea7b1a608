// The start-up's hold on the data directory: a directory it cannot list is never taken for
// an empty one, a restore running in another process is never torn apart, and why a start
// fails is shown in a box.
#include "AppFixture.h"
#include "ChildProcess.h"
#include "DataDirectory.h"
#include "DataModule2.h"
#include "DatabaseArchive.h"
#include "FormDriver.h"
#include "ProgramData.h"
#include "QvlDatabase.h"
#include "QvlTable.h"
#include "TableMaintenanceForm.h"
#include "TestDir.h"
#include "UiDialogs.h"
#include "Unit1.h"
#include "ZipFixtures.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using ZipTest::ReadBytes;
using ZipTest::WriteBytes;

const std::string InUse =
    "Az adatbázist más felhasználó is használja, a program most nem indítható el !!!";

// Every file of dir with its bytes (the restore's own entries included).
std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), dir).string()] = ReadBytes(entry.path().string());
  return files;
}

// The current directory comes back after a test that prepared a data directory.
// A start while another process restores archive into data, paused after pauseAt files
// moved in ("0": while it still checks the archive): the start is refused as the database
// is in use, changes nothing, and the restore then ends whole.
void StartDuringRestore(const std::string& data, const std::string& archive,
                        const char* pauseAt) {
  TChildProcess restore(
      {"--restore", QString::fromStdString(data), QString::fromStdString(archive), pauseAt});
  ASSERT_EQ(restore.ReadLine(), "paused");
  const std::map<std::string, std::string> during = Contents(data);
  try {
    PrepareDataDirectory(data);
    ADD_FAILURE() << "the start went on while the restore held the database";
  } catch (const EStartFailure& failure) {
    EXPECT_EQ(failure.Text, InUse) << failure.what();
  }
  EXPECT_TRUE(Contents(data) == during) << "the start changed the restore's files";
  restore.WriteLast("go");
  EXPECT_EQ(restore.ReadLine(), "restored");
  EXPECT_TRUE(restore.EndedWell());
}

class StartUpTest : public ::testing::Test {
protected:
  void TearDown() override { fs::current_path(FStart); }
  TTestDir Dir;

private:
  fs::path FStart = fs::current_path();
};

// Another user, whose directory this user may write and enter but not list (mode 0733),
// holds a database: the start is refused and not one of its files changes.
TEST_F(StartUpTest, ADirectoryThatCannotBeListedIsRefusedWithItsFilesUnchanged) {
  if (::geteuid() != 0) GTEST_SKIP() << "the test plays a second user through setuid";
  // The other user must reach the directory, and a checkout in root's home (mode 0700) is
  // closed to it: the directory lies in a fresh folder under /tmp.
  std::string around = "/tmp/ormidal-startup-XXXXXX";
  ASSERT_NE(::mkdtemp(around.data()), nullptr);
  struct TRemoved {
    std::string Path;
    ~TRemoved() {
      std::error_code ignored;
      fs::remove_all(Path, ignored);
    }
  } removed{around};
  const std::string data = around + "/data";
  AppTest::CopyTemplate(data);
  AppTest::AppendRow(data, "Partner", "NEV", "Hat Partner Kft.");
  fs::permissions(around, fs::perms(0777));
  fs::permissions(data, fs::perms(0733));
  const std::map<std::string, std::string> before = Contents(data);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other user: nobody.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    try {
      PrepareDataDirectory(data);
      ::_exit(1); // taken as usable
    } catch (const EStartFailure&) {
      ::_exit(0);
    } catch (...) {
      ::_exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the start went on, 2: another error, 3: no setuid";
  fs::permissions(data, fs::perms(0755));
  EXPECT_TRUE(Contents(data) == before) << "a database file changed";
  std::set<std::string> beside;
  for (const auto& entry : fs::directory_iterator(around))
    beside.insert(entry.path().filename().string());
  EXPECT_EQ(beside, std::set<std::string>{"data"}) << "a database was made beside it";
}

// A second start while a restore in another process has moved some of its files: the start
// refuses (the database is held), changes nothing, and the restore ends whole.
TEST_F(StartUpTest, AStartRacingARestoreLeavesItWhole) {
  const std::string data = Dir / "data";
  const std::string source = Dir / "source";
  const std::string archive = Dir / "mentes.zip";
  AppTest::CopyTemplate(data);
  AppTest::CopyTemplate(source);
  AppTest::AppendRow(source, "Partner", "NEV", "Archív Kft.");
  DatabaseArchive::WriteBackup(source, archive, {});

  StartDuringRestore(data, archive, "28");

  for (const std::string& name : DatabaseArchive::FileNames())
    EXPECT_EQ(ReadBytes(data + "/" + name), ReadBytes(source + "/" + name)) << name;
  EXPECT_FALSE(PrepareDataDirectory(data)) << "the restored database is used, not a new one";
}

// A second start while a restore holds the database and still checks its archive: the
// program's "used by another user" text, with the engine's beneath, and nothing changed.
TEST_F(StartUpTest, AStartWhileARestoreChecksItsArchiveIsToldTheDatabaseIsInUse) {
  const std::string data = Dir / "data";
  const std::string archive = Dir / "mentes.zip";
  AppTest::CopyTemplate(data);
  DatabaseArchive::WriteBackup(data, archive, {});
  StartDuringRestore(data, archive, "0");
}

// A restore killed once it checked its archive, or after it moved some files in: the next
// start leaves the old files or carries the new ones in and, once the tables open, logs
// the attempt in M_naplo, failed or completed, one row, as the restore form would have.
TEST_F(StartUpTest, ARestoreCutShortByAKillIsLoggedAtTheNextStart) {
  struct {
    const char* PauseAt;
    const char* Result;
  } cases[] = {{"0", "Hiba történt adatvisszaállítás közben !!!"},
               {"28", "Adatállományok visszaállítva !"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.PauseAt);
    const std::string data = Dir / (std::string("data") + c.PauseAt);
    const std::string source = Dir / (std::string("source") + c.PauseAt);
    const std::string archive = Dir / (std::string("mentes") + c.PauseAt + ".zip");
    AppTest::CopyTemplate(data);
    AppTest::CopyTemplate(source);
    AppTest::AppendRow(source, "Partner", "NEV", "Archív Kft.");
    DatabaseArchive::WriteBackup(source, archive, {});
    const std::string before = ReadBytes(data + "/Partner.qvlt");
    {
      TChildProcess restore(
          {"--restore", QString::fromStdString(data), QString::fromStdString(archive), c.PauseAt});
      ASSERT_EQ(restore.ReadLine(), "paused");
    } // killed
    PrepareDataDirectory(data);
    EXPECT_EQ(ReadBytes(data + "/Partner.qvlt"),
              c.Result[0] == 'H' ? before : ReadBytes(source + "/Partner.qvlt"));
    std::vector<std::string> rows;
    {
      TForm1& form = Forms::Register<TForm1>();
      auto module = std::make_unique<TDataModule2>(data);
      SetDataModule2(module.get());
      form.show();
      QCoreApplication::processEvents();
      TQvlTable& log = *module->tbl_M_naplo;
      for (log.First(); !log.Eof(); log.Next())
        rows.push_back(log.FieldByName("MUC")->AsString() + "|" +
                       log.FieldByName("CFALL")->AsString() + "|" +
                       log.FieldByName("MERET")->AsString() + "|" +
                       log.FieldByName("EREDM")->AsString());
      Forms::Clear();
      SetDataModule2(nullptr);
    }
    EXPECT_EQ(rows, std::vector<std::string>{"Mentés visszaállítása|" + archive + "|" +
                                             std::to_string(fs::file_size(archive)) + "|" +
                                             c.Result});
    // Logged once: nothing is left for the next start.
    EXPECT_FALSE(DatabaseArchive::PendingRestoreNote(data));
  }
}

// A checkout of the program's sources is no data directory: the start is refused and not
// one table is made among the sources. A directory that merely holds a file of that name
// is a data directory as any other.
TEST_F(StartUpTest, ASourceCheckoutIsRefusedAsTheDataDirectory) {
  const struct {
    const char* Name;
    std::vector<const char*> Files; // a name ending with '/' is a folder
    bool Refused;
  } cases[] = {
      {"clone", {"CMakeLists.txt", ".git/", "scripts/run"}, true},
      {"worktree", {"CMakeLists.txt", ".git"}, true},
      {"exported", {"CMakeLists.txt", "scripts/run"}, true},
      {"notes", {"CMakeLists.txt"}, false},
      {"repository", {".git/"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string dir = Dir / c.Name;
    for (const std::string name : c.Files) {
      if (name.ends_with('/')) {
        fs::create_directories(dir + "/" + name);
      } else {
        fs::create_directories(fs::path(dir + "/" + name).parent_path());
        WriteBytes(dir + "/" + name, "x");
      }
    }
    const std::map<std::string, std::string> before = Contents(dir);
    try {
      PrepareDataDirectory(dir);
      EXPECT_FALSE(c.Refused) << "a checkout was taken as the data directory";
      EXPECT_TRUE(fs::exists(dir + "/Partner.qvlt"));
    } catch (const EStartFailure& failure) {
      EXPECT_TRUE(c.Refused) << failure.what();
      EXPECT_EQ(failure.Text,
                "Az adatkönyvtár nem lehet a program forráskönyvtára, a program nem indítható el "
                "!!!");
      EXPECT_NE(std::string(failure.what()).find(dir), std::string::npos) << failure.what();
      EXPECT_TRUE(Contents(dir) == before);
    }
  }
}

// A start whose directory cannot be used says so in a box: the program's message, then the
// system's own text.
TEST_F(StartUpTest, AFailedStartIsShownInABox) {
  std::vector<TMessageRequest> shown;
  SetMessageHook([&shown](const TMessageRequest& request) {
    shown.push_back(request);
    return int(mrOk);
  });
  const std::string file = Dir / "adat.txt";
  WriteBytes(file, "not a directory");
  try {
    PrepareDataDirectory(ChooseDataDirectory({"ormidal", "--data", QString::fromStdString(file)}));
    ADD_FAILURE() << "a file was taken as the data directory";
  } catch (const std::exception& error) {
    ReportStartFailure(error);
  }
  try {
    ChooseDataDirectory({"ormidal", "--data"});
    ADD_FAILURE() << "--data without a directory was taken";
  } catch (const std::exception& error) {
    ReportStartFailure(error);
  }
  SetMessageHook({});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].Title, "Hiba történt:");
  EXPECT_TRUE(shown[0].Text.startsWith(
      "Az adatkönyvtár nem hozható létre, a program nem indítható el !!!\n\n"))
      << shown[0].Text.toStdString();
  EXPECT_TRUE(shown[0].Text.contains(QString::fromStdString(file))) << shown[0].Text.toStdString();
  EXPECT_EQ(
      shown[1].Text,
      "Hibás parancssori paraméter, a program nem indítható el !!!\n\n--data needs a directory");
  EXPECT_EQ(ReadBytes(file), "not a directory");
}

// The boxes the main window shows when it opens on the database in data, then (when given)
// while then works in the started program.
std::vector<TMessageRequest> BoxesOfAStartOn(const std::string& data,
                                             const std::function<void(TDataModule2&)>& then = {}) {
  std::vector<TMessageRequest> shown;
  SetMessageHook([&shown](const TMessageRequest& request) {
    shown.push_back(request);
    return int(mrOk);
  });
  std::unique_ptr<TDataModule2> module;
  try {
    TForm1& form = Forms::Register<TForm1>();
    module = std::make_unique<TDataModule2>(data);
    SetDataModule2(module.get());
    form.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.isVisible());
    if (then) then(*module);
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what();
  }
  Forms::Clear();
  SetDataModule2(nullptr);
  module.reset();
  SetMessageHook({});
  return shown;
}

// The main window opening a database whose table has lost a file (its data file, an index
// file): the program's message with the engine's text beneath it, naming the table, and the
// window still shown.
TEST_F(StartUpTest, ATableThatDoesNotOpenAtStartIsReportedInHungarian) {
  struct {
    const char* File;
    const char* Table;
  } cases[] = {{"Config.qvlt", "\"Config\""}, {"Cimtar!NEV.qvli", "\"Cimtar\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string data = Dir / "data";
    fs::remove_all(data);
    AppTest::CopyTemplate(data);
    fs::remove(data + "/" + c.File);
    const std::vector<TMessageRequest> shown = BoxesOfAStartOn(data);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Title, "Hiba történt:");
    EXPECT_TRUE(shown[0].Text.startsWith("Az adatbázis nem nyitható meg !!!\n\n"))
        << shown[0].Text.toStdString();
    EXPECT_TRUE(shown[0].Text.contains(c.Table)) << shown[0].Text.toStdString();
  }
}

// The program starting on a database whose partner index file was cut in half: the start-up
// box names the index, its table and its file, instead of a start without a word whose
// look-ups by name miss.
TEST_F(StartUpTest, ACutIndexIsReportedAtStart) {
  const std::string data = Dir / "data";
  AppTest::CopyTemplate(data);
  AppTest::AppendRow(data, "Partner", "NEV", "Kovács Kft.");
  const std::string index = data + "/Partner!NEV.qvli";
  fs::resize_file(index, fs::file_size(index) / 2);
  const std::string cut = ReadBytes(index);
  const std::vector<TMessageRequest> shown = BoxesOfAStartOn(data);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Title, "Hiba történt:");
  EXPECT_EQ(shown[0].Text, "Az adatbázis nem nyitható meg !!!\n\nIndex NEV: Index \"NEV\" is corrupt "
                           "and must be deleted (table \"Partner\", file \"Partner!NEV.qvli\")");
  EXPECT_EQ(ReadBytes(index), cut);
}

// After the start-up box about the cut partner index the user runs "Adatbázis karbantartás >
// Helyreállítás": the partner table the start left closed is repaired, its index built anew
// from its own definition, the table check finds nothing and the look-up by name finds the
// partner again.
TEST_F(StartUpTest, TheRepairFormRebuildsACutIndexLeftByTheStart) {
  const std::string data = Dir / "data";
  AppTest::CopyTemplate(data);
  AppTest::AppendRow(data, "Partner", "NEV", "Kovács Kft.");
  const std::string index = data + "/Partner!NEV.qvli";
  const auto whole = fs::file_size(index);
  fs::resize_file(index, whole / 2);
  QStringList report;
  const std::vector<TMessageRequest> shown = BoxesOfAStartOn(data, [&](TDataModule2& module) {
    TQvlTable& partner = *module.tbl_Partner;
    EXPECT_FALSE(partner.Active());
    TForm303& form = Forms::Register<TForm303>();
    FormDriver driver(form);
    driver.Show();
    driver.Press("BitBtn2");
    report = driver.Find<QPlainTextEdit>("Memo1").toPlainText().split('\n');
    ASSERT_TRUE(partner.Active());
    EXPECT_EQ(partner.IndexName(), "NEV");
    EXPECT_TRUE(partner.FindKey({Variant("Kovács Kft.")}));
    EXPECT_EQ(partner.FieldByName("NEV")->AsString(), "Kovács Kft.");
    TQvlTable problems;
    problems.SetDatabaseName(partner.DatabaseName());
    partner.Database()->Check(partner, problems);
    std::string found;
    for (problems.First(); !problems.Eof(); problems.Next())
      for (int f = 0; f < problems.Fields().Count(); ++f)
        found +=
            problems.Fields()[f]->AsString() + (f + 1 < problems.Fields().Count() ? " | " : "\n");
    EXPECT_EQ(found, "");
    problems.Close();
  });
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].Text.contains("Partner!NEV.qvli")) << shown[0].Text.toStdString();
  EXPECT_TRUE(report.contains("Partner adattábla helyreállítása rendben megtörtént."))
      << report.join('\n').toStdString();
  EXPECT_EQ(report.last(), "Fellépett hibák száma: 0");
  EXPECT_GT(fs::file_size(index), whole / 2);
}

} // namespace
