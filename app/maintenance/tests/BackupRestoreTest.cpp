#include "AppDates.h"
#include "AppFixture.h"
#include "DatabaseArchive.h"
#include "DbGrid.h"
#include "EarlierStatTmp.h"
#include "FormDriver.h"
#include "LockHolder.h"
#include "ProgramData.h"
#include "ProgramDatabase.h"
#include "QvlDatabase.h"
#include "QvlTable.h"
#include "Unit333.h"
#include "Unit334.h"
#include "Unit335.h"
#include "ZipArchive.h"
#include "ZipFixtures.h"

#include <QProgressBar>
#include <QTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using ZipTest::ReadBytes;
using ZipTest::WriteBytes;

const QString Attention = "Figyelem:";
const QString Procedure = "Eljárás:";
const QString BackupDone = "Adatmentés véget ért, az archív állomány elkészült !!!";
const QString Overwrite = "A megadott állomány már létezik. Felülírjuk ?";
const QString CannotAdd = "A tömörítvényhez nem adhatók az állományok !!!";
const QString RestoreQuestion =
    "A jelenlegi adatok felülíródnak. Biztosan visszaállítja a mentést ?";
const QString RestoreDone = "Adatvisszaállítás véget ért !!!";
const QString Invalid = "Nem elérhető, vagy hibás a megadott fájl !!!";
const QString RestoreFailed = "Hiba történt adatvisszaállítás közben !!!";
const QString InUse =
    "Az adatbázist más felhasználó is használja, a művelet most nem végezhető el !!!";

struct TLogRow {
  std::string Dat, Muc, Cfall;
  int Meret;
  bool Vedelem;
  std::string Eredm;
};

class BackupRestoreTest : public AppFixture {
protected:
  void SetUp() override {
    AppFixture::SetUp();
    SetDataModule2(DataModule.get());
    AppClock::SetNow([] { return QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7)); });
    Outside = fs::path(DataDir).parent_path().string();
  }
  void TearDown() override {
    Forms::Clear();
    AppClock::SetNow({});
    SetDataModule2(nullptr);
    AppFixture::TearDown();
  }

  // Shows the form and chooses name in its dialog (nothing: the dialog is cancelled).
  template <typename TForm> FormDriver Choose(TForm& form, std::optional<QString> name) {
    FormDriver driver(form);
    driver.Show();
    GuiTest::AnswerFileDialog(name);
    driver.Press("SpeedButton1");
    return driver;
  }

  // A complete backup through TForm333 into path.
  void Backup(const std::string& path) {
    TForm333& form =
        Forms::IsRegistered("TForm333") ? Forms::Get<TForm333>() : Forms::Register<TForm333>();
    FormDriver driver = Choose(form, QString::fromStdString(path));
    if (fs::exists(path)) GuiTest::ExpectMessage(Attention, Overwrite, mrYes);
    GuiTest::ExpectMessage(Procedure, BackupDone, mrOk);
    driver.Press("BitBtn2");
    form.Close();
  }

  // Restores path through TForm334, expecting the messages of the outcome.
  void Restore(const std::string& path, const std::vector<QString>& failureMessages = {}) {
    TForm334& form =
        Forms::IsRegistered("TForm334") ? Forms::Get<TForm334>() : Forms::Register<TForm334>();
    form.SetEntrySizeCap(EntryCap);
    FormDriver driver = Choose(form, QString::fromStdString(path));
    GuiTest::ExpectMessage(Attention, RestoreQuestion, mrYes);
    for (const QString& message : failureMessages)
      GuiTest::ExpectMessage(message == RestoreFailed ? Procedure : Attention, message, mrOk);
    if (failureMessages.empty()) GuiTest::ExpectMessage(Procedure, RestoreDone, mrOk);
    driver.Press("BitBtn2");
    form.Close();
  }

  std::vector<TLogRow> LogRows() {
    std::vector<TLogRow> rows;
    TQvlTable& log = *DataModule->tbl_M_naplo;
    log.Refresh();
    for (log.First(); !log.Eof(); log.Next())
      rows.push_back({log.FieldByName("DAT")->AsString(), log.FieldByName("MUC")->AsString(),
                      log.FieldByName("CFALL")->AsString(), log.FieldByName("MERET")->AsInteger(),
                      log.FieldByName("VEDELEM")->AsBoolean(),
                      log.FieldByName("EREDM")->AsString()});
    return rows;
  }

  // The bytes of every database file, and the names beside the database directory.
  std::map<std::string, std::string> Files(bool withLog = true) {
    std::map<std::string, std::string> files;
    for (const std::string& name : DatabaseArchive::FileNames())
      if (withLog || name.rfind("M_naplo", 0) != 0) files[name] = ReadBytes(DataDir + "/" + name);
    return files;
  }
  std::set<std::string> Around() {
    // The log's last row reaches its files when the engine's deferred unlock flushes them;
    // the flush's own files are there until then.
    SettleLocks(*DataModule->tbl_M_naplo);
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(Outside))
      if (entry.path().string().rfind(DataDir, 0) != 0 || entry.path() == DataDir ||
          entry.path().parent_path() == DataDir)
        names.insert(entry.path().string());
    return names;
  }
  bool AllOpen() {
    for (TQvlTable* table : DataModule->Tables())
      if (!table->Active()) return false;
    return true;
  }

  // The entries of the archive at path, in order.
  std::vector<ZipTest::TRawEntry> Entries(const std::string& path) {
    std::vector<ZipTest::TRawEntry> entries;
    TZipReader reader(path);
    for (size_t i = 0; i < reader.Entries().size(); ++i) {
      const std::string out = Outside + "/e";
      reader.Extract(i, out, 1 << 30);
      entries.push_back({reader.Entries()[i].Name, ReadBytes(out)});
      fs::remove(out);
    }
    return entries;
  }

  std::string Outside;
  uint64_t EntryCap = DatabaseArchive::DefaultEntrySizeCap;
};

TEST_F(BackupRestoreTest, ABackupWritesEveryFileInOrderAndLogsIt) {
  Seed("Partner", {"NEV", "TELEP"}, {{"Kovács Kft.", "Pécs"}});
  const std::string path = Outside + "/mentes.zip";
  TForm333& form = Forms::Register<TForm333>();
  FormDriver driver = Choose(form, QString::fromStdString(Outside + "/mentes"));
  EXPECT_EQ(driver.Label("Label2"), QString::fromStdString(path));
  EXPECT_EQ(driver.Label("Label4"), "ZIP állomány.");
  EXPECT_EQ(driver.Label("Label8"), "-");
  EXPECT_EQ(driver.Find<QProgressBar>("ProgressBar1").maximum(), 140);
  GuiTest::ExpectMessage(Procedure, BackupDone, mrOk);
  const std::map<std::string, std::string> before = Files(false);
  driver.Press("BitBtn2");
  EXPECT_TRUE(AllOpen());
  EXPECT_EQ(driver.Find<QProgressBar>("ProgressBar1").value(), 140);

  TZipReader reader(path);
  ASSERT_EQ(reader.Entries().size(), 140u);
  for (size_t i = 0; i < 140; ++i) {
    const TZipEntry& entry = reader.Entries()[i];
    EXPECT_EQ(entry.Name, DatabaseArchive::FileNames()[i]);
    EXPECT_EQ(entry.Method, ZipMethodDeflate) << entry.Name;
    if (!before.count(entry.Name)) continue; // the log gained its row since
    const std::string extracted = Outside + "/x" + std::to_string(i);
    reader.Extract(i, extracted, 1 << 30);
    EXPECT_EQ(ReadBytes(extracted), before.at(entry.Name)) << entry.Name;
    fs::remove(extracted);
  }
  const std::vector<TLogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Dat, "2026.03.04 09:05:07");
  EXPECT_EQ(rows[0].Muc, "Mentés készítése");
  EXPECT_EQ(rows[0].Cfall, path);
  EXPECT_EQ(rows[0].Meret, int(fs::file_size(path)));
  EXPECT_FALSE(rows[0].Vedelem);
  EXPECT_EQ(rows[0].Eredm, "140 állomány tömörítve !");
}

TEST_F(BackupRestoreTest, TheChosenNameSetsTheLabels) {
  struct TCase {
    QString Chosen, Label2, Label4;
  };
  const QString base = QString::fromStdString(Outside);
  for (const TCase& c :
       std::vector<TCase>{{base + "/adat", base + "/adat.zip", "ZIP állomány."},
                          {base + "/adat.zip", base + "/adat.zip", "ZIP állomány."},
                          {base + "/adat.rar", base + "/adat.rar", "RAR állomány."}}) {
    TForm333& form =
        Forms::IsRegistered("TForm333") ? Forms::Get<TForm333>() : Forms::Register<TForm333>();
    FormDriver driver = Choose(form, c.Chosen);
    EXPECT_EQ(driver.Label("Label2"), c.Label2);
    EXPECT_EQ(driver.Label("Label4"), c.Label4);
    EXPECT_TRUE(driver.Find<QPushButton>("BitBtn2").isEnabled());
    driver.Press("BitBtn3");
    EXPECT_EQ(driver.Label("Label2"), "Nem megadott.");
    EXPECT_EQ(driver.Label("Label8"), "0%");
    EXPECT_FALSE(driver.Find<QPushButton>("BitBtn2").isEnabled());
    form.Close();
  }
  // A ".rar" name still gets a ZIP archive.
  Backup(Outside + "/adat.rar");
  EXPECT_EQ(TZipReader(Outside + "/adat.rar").Entries().size(), 140u);
}

TEST_F(BackupRestoreTest, AFailedBackupKeepsTheEarlierArchiveAndLogsNothing) {
  const std::string path = Outside + "/mentes.zip";
  WriteBytes(path, "the earlier archive");
  TForm333& form = Forms::Register<TForm333>();

  // No to the question: nothing happens.
  FormDriver driver = Choose(form, QString::fromStdString(path));
  GuiTest::ExpectMessage(Attention, Overwrite, mrNo);
  driver.Press("BitBtn2");
  EXPECT_EQ(ReadBytes(path), "the earlier archive");

  // A missing index file stops the backup.
  fs::remove(DataDir + "/Tmp!NUMA.qvli");
  GuiTest::ExpectMessage(Attention, Overwrite, mrYes);
  GuiTest::ExpectMessage(Attention, CannotAdd, mrOk);
  driver.Press("BitBtn2");
  EXPECT_EQ(ReadBytes(path), "the earlier archive");
  EXPECT_TRUE(AllOpen());
  EXPECT_TRUE(LogRows().empty());
  for (const auto& entry : fs::directory_iterator(Outside))
    EXPECT_EQ(entry.path().filename().string().find("mentes.zip.tmp"), std::string::npos);

  // A directory that does not exist.
  form.Close();
  FormDriver again = Choose(form, QString::fromStdString(Outside + "/nincs/mentes.zip"));
  GuiTest::ExpectMessage(Attention, "Tömörítvény nem hozható létre !!!", mrOk);
  again.Press("BitBtn2");
  EXPECT_TRUE(AllOpen());
  EXPECT_TRUE(LogRows().empty());
}

// A table file that became a FIFO or a link while the program runs: the backup does not
// wait on it and does not follow it; it refuses the file with its message, logs nothing,
// opens every table it can again (the one whose file is no plain file is reported, as at
// start-up), and the program goes on: once the file is back, the log and a backup work.
TEST_F(BackupRestoreTest, AFifoOrALinkInPlaceOfATableFileIsRefusedAndTheProgramGoesOn) {
  const std::string path = Outside + "/mentes.zip";
  const std::string file = DataDir + "/Termek.qvlb";
  const std::string aside = Outside + "/Termek.qvlb";
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "FIFO" : "link");
    fs::rename(file, aside);
    if (fifo)
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    else
      fs::create_symlink(aside, file);
    // Should the backup block on the FIFO, a writer opening it lets the test fail instead
    // of hanging.
    std::atomic<bool> finished = false, blocked = false;
    std::thread watchdog([&] {
      for (int i = 0; i < 3000 && !finished; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (finished || !fifo) return;
      blocked = true;
      const int fd = ::open(file.c_str(), O_WRONLY);
      if (fd >= 0) ::close(fd);
    });
    TForm333& form =
        Forms::IsRegistered("TForm333") ? Forms::Get<TForm333>() : Forms::Register<TForm333>();
    FormDriver driver = Choose(form, QString::fromStdString(path));
    // The refusal, then the table that did not open again, named beneath the program's text.
    std::vector<TMessageRequest> shown;
    SetMessageHook([&shown](const TMessageRequest& request) {
      shown.push_back(request);
      return int(mrOk);
    });
    driver.Press("BitBtn2");
    SetMessageHook(&GuiTest::Detail::AnswerMessage);
    finished = true;
    watchdog.join();
    form.Close();
    EXPECT_FALSE(blocked);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Title, Attention);
    EXPECT_EQ(shown[0].Text, CannotAdd);
    EXPECT_EQ(shown[1].Title, "Hiba történt:");
    EXPECT_TRUE(shown[1].Text.startsWith("Az adatbázis nem nyitható meg !!!\n\n"))
        << shown[1].Text.toStdString();
    EXPECT_TRUE(shown[1].Text.contains("Termek")) << shown[1].Text.toStdString();
    // A link is called one, not an invalid name.
    if (!fifo) {
      EXPECT_TRUE(shown[1].Text.contains("Termek.qvlb\" is a symbolic link"))
          << shown[1].Text.toStdString();
    }
    // Every other table is open again; the log can be read.
    for (TQvlTable* table : DataModule->Tables())
      EXPECT_EQ(table->Active(), table != DataModule->tbl_Termek) << table->TableName();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(LogRows().empty());
    fs::remove(file);
    fs::rename(aside, file);
    DataModule->tbl_Termek->Open();
  }
  Backup(path);
  EXPECT_TRUE(AllOpen());
  EXPECT_EQ(LogRows().size(), 1u);
}

TEST_F(BackupRestoreTest, ARestoreBringsTheArchivedDataBack) {
  // The log row of a backup is written after its archive: the second archive holds the
  // first backup's row only.
  Backup(Outside + "/elso.zip");
  Seed("Partner", {"NEV", "TELEP"}, {{"Régi Bt.", "Eger"}});
  const std::string path = Outside + "/mentes.zip";
  Backup(path);
  DataModule->tbl_Partner->First();
  GuiTest::ExpectMessage(Attention, "Biztosan töröljük ?", mrYes);
  DataModule->tbl_Partner->Delete();
  Seed("Partner", {"NEV", "TELEP"}, {{"Új Kft.", "Győr"}});

  Restore(path);
  EXPECT_TRUE(AllOpen());
  EXPECT_EQ(ColumnOf(*DataModule->tbl_Partner, "NEV"), std::vector<std::string>{"Régi Bt."});
  const std::vector<TLogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Cfall, Outside + "/elso.zip");
  EXPECT_EQ(rows[1].Muc, "Mentés visszaállítása");
  EXPECT_EQ(rows[1].Eredm, "Adatállományok visszaállítva !");
  EXPECT_EQ(rows[1].Meret, int(fs::file_size(path)));
  // The restored tables take changes again.
  Seed("Partner", {"NEV"}, {{"Harmadik Zrt."}});
  EXPECT_EQ(ColumnOf(*DataModule->tbl_Partner, "NEV").size(), 2u);
}

// Every row of every table but the backup log, table by table in the tables' order.
std::vector<std::string> AllRows(TDataModule2& module) {
  std::vector<std::string> rows;
  for (TQvlTable* table : module.Tables()) {
    if (table == module.tbl_M_naplo) continue;
    table->Refresh();
    for (table->First(); !table->Eof(); table->Next()) {
      std::string row = table->TableName() + ":";
      for (int i = 0; i < table->FieldCount(); ++i)
        row += " " + table->Fields().Fields(i)->AsString();
      rows.push_back(row);
    }
  }
  return rows;
}

// The user's own archive of an edited database restores, its rows as they were: names
// changed to shorter and longer ones (a key's bytes behind a shorter name's end are the
// longer one's) and a row deleted.
TEST_F(BackupRestoreTest, AnEditedDatabasesArchiveRestoresItsRows) {
  Seed("Partner", {"NEV", "TELEP"},
       {{"Kovács és Társa Kft.", "Budapest"}, {"Alma Bt", "Eger"}, {"Ács Zrt", "Pécs"}});
  TQvlTable& partner = *DataModule->tbl_Partner;
  const auto rename = [&](const std::string& from, const std::string& to) {
    ASSERT_TRUE(partner.FindKey({Variant(from)})) << from;
    partner.Edit();
    partner.FieldByName("NEV")->SetAsString(to);
    partner.Post();
    SettleLocks(partner);
  };
  rename("Kovács és Társa Kft.", "Kovács");
  rename("Alma Bt", "Alma és Körte Kft. Eger");
  ASSERT_TRUE(partner.FindKey({Variant(std::string("Ács Zrt"))}));
  GuiTest::ExpectMessage(Attention, "Biztosan töröljük ?", mrYes);
  partner.Delete();
  SettleLocks(partner);
  const std::vector<std::string> before = AllRows(*DataModule);
  const std::string path = Outside + "/mentes.zip";
  Backup(path);
  rename("Kovács", "Kovács és Fia");
  Seed("Partner", {"NEV"}, {{"Később Kft."}});

  Restore(path);
  EXPECT_TRUE(AllOpen());
  EXPECT_EQ(AllRows(*DataModule), before);
  EXPECT_EQ(ColumnOf(partner, "NEV"),
            (std::vector<std::string>{"Alma és Körte Kft. Eger", "Kovács"}));
  EXPECT_EQ(LogRows().back().Eredm, "Adatállományok visszaállítva !");
}

// A partner's note holding Ctrl-Z is one chain of memo blocks (its text reads up to the
// Ctrl-Z): the user's own archive of it restores. The same archive with the last link of
// another note's chain changed is refused, and the data stays as it was.
TEST_F(BackupRestoreTest, NotesAreCheckedAsTheyAreRead) {
  std::string note = "Szállítási cím: \x1a";
  for (int i = 0; i < 30; ++i)
    note += "hosszú megjegyzés ";
  Seed("Partner", {"NEV", "TIP", "MEGJ"},
       {{"Kovács és Társa Kft.", "Vevő", note}, {"Alma Bt.", "Szállító", std::string(600, 'm')}});
  const std::string path = Outside + "/mentes.zip";
  Backup(path);
  Seed("Partner", {"NEV"}, {{"Később Kft."}});
  Restore(path);
  EXPECT_TRUE(AllOpen());
  TQvlTable& partner = *DataModule->tbl_Partner;
  EXPECT_EQ(ColumnOf(partner, "NEV"),
            (std::vector<std::string>{"Alma Bt.", "Kovács és Társa Kft."}));
  EXPECT_EQ(ColumnOf(partner, "MEGJ"),
            (std::vector<std::string>{std::string(600, 'm'), "Szállítási cím: "}));
  EXPECT_EQ(LogRows().back().Eredm, "Adatállományok visszaállítva !");

  // The memo file's blocks are 256 bytes, each starting with its link; the last block of
  // the second note's chain is the highest block that ends a chain (-1).
  std::vector<ZipTest::TRawEntry> entries = Entries(path);
  const auto memo = std::find_if(entries.begin(), entries.end(),
                                 [](const auto& e) { return e.Name == "Partner.qvlm"; });
  ASSERT_NE(memo, entries.end());
  size_t last = 0;
  for (size_t at = 256; at + 256 <= memo->Content.size(); at += 256)
    if (memo->Content.compare(at, 4, std::string(4, '\xFF')) == 0) last = at;
  ASSERT_GT(last, 256u);
  memo->Content.replace(last, 4, std::string(4, '\0'));
  const std::string damaged = Outside + "/serult.zip";
  ZipTest::WriteRawZip(damaged, entries);
  Seed("Partner", {"NEV"}, {{"Új Kft."}});
  const std::vector<std::string> names = ColumnOf(partner, "NEV");
  const std::vector<std::string> notes = ColumnOf(partner, "MEGJ");
  Restore(damaged, {Invalid, RestoreFailed});
  EXPECT_TRUE(AllOpen());
  EXPECT_EQ(ColumnOf(partner, "NEV"), names);
  EXPECT_EQ(ColumnOf(partner, "MEGJ"), notes);
}

// An archive of the previous version, whose Stat_tmp holds its sums in 32 bits, restores:
// its data comes back and Stat_tmp is in the current form, empty, as after a start.
TEST_F(BackupRestoreTest, AnArchiveOfThePreviousTableLayoutRestoresInTheCurrentOne) {
  Seed("Partner", {"NEV"}, {{"Régi Bt."}});
  const std::string sound = Outside + "/sound.zip";
  Backup(sound);
  const std::string earlier = Outside + "/earlier";
  fs::create_directories(earlier);
  for (const ZipTest::TRawEntry& entry : Entries(sound))
    WriteBytes(earlier + "/" + entry.Name, entry.Content);
  {
    TQvlDatabase database;
    database.SetDatabaseName("Earlier");
    database.SetLocation(earlier);
    database.SetConnected(true);
    MakeEarlierStatTmp("Earlier");
    database.SetConnected(false);
  }
  const std::vector<std::string> differences = ProgramDatabase::Check(earlier);
  ASSERT_NE(std::find(differences.begin(), differences.end(),
                      "Stat_tmp.BAR: integer in place of 64-bit integer"),
            differences.end());
  std::vector<ZipTest::TRawEntry> entries;
  for (const std::string& name : DatabaseArchive::FileNames())
    entries.push_back({name, ReadBytes(earlier + "/" + name)});
  const std::string path = Outside + "/regi.zip";
  ZipTest::WriteRawZip(path, entries);
  Seed("Partner", {"NEV"}, {{"Új Kft."}});

  Restore(path);
  EXPECT_TRUE(AllOpen());
  EXPECT_EQ(ColumnOf(*DataModule->tbl_Partner, "NEV"), std::vector<std::string>{"Régi Bt."});
  TQvlTable& stat = *DataModule->tbl_Stat_tmp;
  for (const char* name : {"BAR", "AR", "ERT"})
    EXPECT_EQ(stat.FieldByName(name)->DataType(), ftLargeint) << name;
  EXPECT_EQ(AllStagedRows(stat), 0);
  EXPECT_EQ(LogRows().back().Eredm, "Adatállományok visszaállítva !");
  // The restored files are the directory's own: no staging left, the schema's form.
  EXPECT_FALSE(DatabaseArchive::RestorePending(DataDir));
  DataModule->CloseAll();
  EXPECT_EQ(ProgramDatabase::Check(DataDir), std::vector<std::string>{});
  DataModule->OpenAll();
}

TEST_F(BackupRestoreTest, NoArchiveOrNoFileIsRefused) {
  const std::string text = Outside + "/level.zip";
  WriteBytes(text, "Kedves Partnerünk!\n");
  Restore(text, {Invalid, RestoreFailed});
  EXPECT_TRUE(AllOpen());
  std::vector<TLogRow> rows = LogRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Eredm, "Hiba történt adatvisszaállítás közben !!!");
  EXPECT_EQ(rows[0].Meret, int(fs::file_size(text)));

  TForm334& form = Forms::Get<TForm334>();
  GuiTest::ExpectMessage("Hiba:", "A megadott állomány nem található !!!", mrOk);
  FormDriver driver = Choose(form, std::nullopt);
  EXPECT_EQ(driver.Label("Label2"), "Nem megadott.");
  EXPECT_FALSE(driver.Find<QPushButton>("BitBtn2").isEnabled());
}

TEST_F(BackupRestoreTest, HostileArchivesChangeNothing) {
  const std::string sound = Outside + "/sound.zip";
  Backup(sound);
  std::vector<ZipTest::TRawEntry> entries = Entries(sound);
  fs::remove(sound);
  auto with = [&](const std::function<void(std::vector<ZipTest::TRawEntry>&)>& change) {
    std::vector<ZipTest::TRawEntry> changed = entries;
    change(changed);
    return changed;
  };
  const auto replace = [](std::vector<ZipTest::TRawEntry>& list, const std::string& name,
                          ZipTest::TRawEntry entry) {
    for (auto& e : list)
      if (e.Name == name) e = std::move(entry);
  };
  struct TCase {
    const char* What;
    std::vector<ZipTest::TRawEntry> Entries;
    bool DamageEntry70 = false;
  };
  const std::string partner = ReadBytes(DataDir + "/Partner.qvlt");
  const std::vector<TCase> cases = {
      {"a parent directory", with([](auto& l) {
         l.push_back({"../x", "x"});
       })},
      {"an absolute name", with([](auto& l) {
         l.push_back({"/abs/x", "x"});
       })},
      {"a folder", with([&, replace](auto& l) {
         replace(l, "Partner.qvlt", {"sub/Partner.qvlt", partner});
       })},
      {"a link", with([&, replace](auto& l) {
         replace(l, "Config.qvlt", {"Config.qvlt", "/etc/passwd", true});
       })},
      {"an extra file", with([](auto& l) {
         l.push_back({"Ormidal", "#!/bin/sh\n"});
       })},
      {"a missing table file", with([](auto& l) { l.pop_back(); })},
      {"a name twice", with([&](auto& l) {
         l.push_back({"partner.qvlt", partner});
       })},
      {"an entry beyond the cap", with([replace](auto& l) {
         replace(l, "AZ_tmp.qvlt", {"AZ_tmp.qvlt", std::string(3 << 20, '\0')});
       })},
      {"a CRC error in entry 70", entries, true},
      // The right names, but no database behind them.
      {"empty files", with([](auto& l) {
         for (auto& e : l)
           e.Content.clear();
       })},
      {"random bytes", with([](auto& l) {
         uint32_t state = 12345;
         for (auto& e : l)
           for (char& c : e.Content) {
             state = state * 1103515245u + 12345u;
             c = char(state >> 24);
           }
       })},
      {"two tables' files swapped", with([](auto& l) {
         auto find = [&l](const std::string& name) {
           return std::find_if(l.begin(), l.end(), [&](auto& e) { return e.Name == name; });
         };
         std::swap(find("Partner.qvlt")->Content, find("Orsz.qvlt")->Content);
       })},
      {"another table's files as Stat_tmp's", with([](auto& l) {
         auto find = [&l](const std::string& name) {
           return std::find_if(l.begin(), l.end(), [&](auto& e) { return e.Name == name; });
         };
         find("Stat_tmp.qvlt")->Content = find("Orsz.qvlt")->Content;
         find("Stat_tmp!SZOV.qvli")->Content = find("Orsz!MEGNEV.qvli")->Content;
       })},
      {"an index of another table", with([](auto& l) {
         auto find = [&l](const std::string& name) {
           return std::find_if(l.begin(), l.end(), [&](auto& e) { return e.Name == name; });
         };
         find("Partner!NEV.qvli")->Content = find("Irsz!TELEP.qvli")->Content;
       })},
  };
  EntryCap = 2 << 20;
  // The same entries, sound, are restored under that cap.
  ZipTest::WriteRawZip(Outside + "/repacked.zip", entries);
  Restore(Outside + "/repacked.zip");
  fs::remove(Outside + "/repacked.zip");
  const std::set<std::string> around = Around();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string path = Outside + "/hostile.zip";
    ZipTest::WriteRawZip(path, c.Entries);
    if (c.DamageEntry70) ZipTest::DamageEntryData(path, c.Entries[69].Name);
    const std::map<std::string, std::string> before = Files(false);
    const size_t logRows = LogRows().size();
    Restore(path, {Invalid, RestoreFailed});
    EXPECT_TRUE(Files(false) == before) << "a database file changed";
    EXPECT_EQ(LogRows().size(), logRows + 1);
    fs::remove(path);
    EXPECT_EQ(Around(), around) << "a file appeared outside the database files";
    EXPECT_FALSE(fs::exists("/abs/x"));
  }
}

// A bomb: the right names, one of them inflating to 80 MiB of zeros from some 80 KB. The
// entries may declare together at most 256 times the archive's size (or 64 MiB): refused
// before anything is inflated, the database unchanged.
TEST_F(BackupRestoreTest, AnArchiveInflatingFarBeyondItsSizeIsRefused) {
  const std::string sound = Outside + "/sound.zip";
  Backup(sound);
  std::vector<ZipTest::TRawEntry> entries = Entries(sound);
  fs::remove(sound);
  for (auto& e : entries)
    if (e.Name == "Termek.qvlm") e.Content = std::string(80 << 20, '\0');
  const std::string path = Outside + "/bomb.zip";
  ZipTest::WriteRawZip(path, entries);
  ASSERT_LT(fs::file_size(path) * 256, uint64_t(80) << 20);
  const std::map<std::string, std::string> before = Files(false);
  Restore(path, {Invalid, RestoreFailed});
  EXPECT_TRUE(Files(false) == before) << "a database file changed";
  EXPECT_FALSE(fs::exists(DataDir + "/.ormidal-restore"));
  EXPECT_TRUE(AllOpen());
  EXPECT_EQ(LogRows().back().Eredm, "Hiba történt adatvisszaállítás közben !!!");
}

// The archive never takes the place of a file of the database: choosing a table's file
// as the archive is refused before anything is written, and no log row is written.
TEST_F(BackupRestoreTest, AnArchiveNamedAsADatabaseFileIsRefused) {
  const std::string partner = ReadBytes(DataDir + "/Partner.qvlt");
  TForm333& form = Forms::Register<TForm333>();
  FormDriver driver = Choose(form, QString::fromStdString(DataDir + "/Partner.qvlt"));
  GuiTest::ExpectMessage(Attention, "Tömörítvény nem hozható létre !!!", mrOk);
  driver.Press("BitBtn2");
  EXPECT_EQ(ReadBytes(DataDir + "/Partner.qvlt"), partner);
  EXPECT_TRUE(AllOpen());
  EXPECT_TRUE(LogRows().empty());
  DataModule->tbl_Partner->Refresh();
  EXPECT_TRUE(DataModule->tbl_Partner->Active());
}

// A file size limit stands for a full disk: every write beyond it fails.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t bytes) {
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &FOld);
    rlimit limit = FOld;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }

private:
  rlimit FOld{};
  void (*FOldHandler)(int) = nullptr;
};

TEST_F(BackupRestoreTest, AFullDiskLeavesTheDatabaseAndTheEarlierArchive) {
  const std::string path = Outside + "/mentes.zip";
  Backup(path);
  const std::string archive = ReadBytes(path);
  const std::map<std::string, std::string> before = Files(false);
  ASSERT_GT(before.at("Irsz.qvlt").size(), 100000u);
  ASSERT_GT(archive.size(), 100000u);
  {
    TFileSizeLimit full(100000);
    Restore(path, {"Hiba az állományok kicsomagolásakor !!!", RestoreFailed});
    EXPECT_TRUE(Files(false) == before) << "a database file changed";
    EXPECT_FALSE(fs::exists(DataDir + "/.ormidal-restore"));
    EXPECT_EQ(LogRows().back().Eredm, "Hiba történt adatvisszaállítás közben !!!");

    TForm333& form = Forms::Get<TForm333>();
    FormDriver driver = Choose(form, QString::fromStdString(path));
    GuiTest::ExpectMessage(Attention, Overwrite, mrYes);
    GuiTest::ExpectMessage(Attention, CannotAdd, mrOk);
    driver.Press("BitBtn2");
    form.Close();
  }
  EXPECT_EQ(ReadBytes(path), archive);
  EXPECT_TRUE(AllOpen());
}

TEST_F(BackupRestoreTest, AnotherUserKeepsBothOperationsOut) {
  const std::string path = Outside + "/mentes.zip";
  Backup(path);
  const size_t rows = LogRows().size();
  TOtherUser other(DataDir, "Irsz", "lock");
  ASSERT_TRUE(other.Held);

  TForm333& backup = Forms::Get<TForm333>();
  FormDriver driver = Choose(backup, QString::fromStdString(Outside + "/masik.zip"));
  GuiTest::ExpectMessage(Attention, InUse, mrOk);
  driver.Press("BitBtn2");
  EXPECT_FALSE(fs::exists(Outside + "/masik.zip"));
  backup.Close();

  TForm334& restore = Forms::Register<TForm334>();
  FormDriver restoreDriver = Choose(restore, QString::fromStdString(path));
  GuiTest::ExpectMessage(Attention, RestoreQuestion, mrYes);
  GuiTest::ExpectMessage(Attention, InUse, mrOk);
  restoreDriver.Press("BitBtn2");
  EXPECT_TRUE(AllOpen());
  EXPECT_EQ(LogRows().size(), rows);
  EXPECT_TRUE(other.Free());
}

TEST_F(BackupRestoreTest, TheLogViewerShowsTheRowsReadOnly) {
  Backup(Outside + "/mentes.zip");
  WriteBytes(Outside + "/level.zip", "no archive");
  Restore(Outside + "/level.zip", {Invalid, RestoreFailed});

  TForm335& form = Forms::Register<TForm335>();
  FormDriver driver(form);
  driver.Show();
  EXPECT_EQ(driver.Label("Label2"), "2");
  TDBGrid& grid = driver.Find<TDBGrid>("DBGrid1");
  QAbstractItemModel& model = *grid.model();
  ASSERT_GE(model.rowCount(), 2);
  EXPECT_EQ(model.index(1, 5).data().toString(), RestoreFailed);
  EXPECT_EQ(model.index(0, 4).data().toString(), "Nem"); // the flag as the other grids show it
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Dátum");
  EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Cél / Forrás állomány");
  EXPECT_EQ(grid.columnWidth(0), 110);
  EXPECT_EQ(grid.columnWidth(2), 414);

  grid.setFocus();
  grid.setCurrentIndex(model.index(0, 1));
  QTest::keyClicks(&grid, "x");
  QTest::keyClick(&grid, Qt::Key_Return);
  EXPECT_EQ(DataModule->tbl_M_naplo->State(), dsBrowse);
  EXPECT_EQ(LogRows()[0].Muc, "Mentés készítése");
}

} // namespace
