/*
 * Runs the table maintenance forms TForm302 (re-index) and TForm303 (repair) through their widgets
 * and compares the memo's whole report, line by line, with one built from a table of texts. A test
 * seeds rows or damages a table's file on disk, shows the form, presses its start button, then
 * checks the report and the tables. Where only the reporting matters, SetOperation puts a lambda
 * in place of the work on the tables, so failures can be made at chosen steps. The text tables
 * must keep the order of the forms' steps, because failed steps are named by their zero-based
 * position.
 */
#include "AppFormFixture.h"
#include "FormDriver.h"
#include "ProgramData.h"
#include "ProgramInstances.h"
#include "QvlTable.h"
#include "TableMaintenanceForm.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

// Run is a template because the two forms are separate types that share only their widget names:
// BitBtn2 starts the run and Memo1 takes the report. A form whose widgets are named otherwise
// cannot be driven by it.
class TableMaintenanceTest : public AppFormFixture {
protected:
  // Shows the form, presses "Indul" and answers the memo's lines.
  template <typename TForm> QStringList Run(TForm& form) {
    // The form must be shown before the press, and the memo is read as soon as Press returns, so
    // Run relies on the whole run being finished by then.
    FormDriver driver(form);
    driver.Show();
    driver.Press("BitBtn2");
    // split keeps empty parts, so the two blank lines before the error total stay in the list and
    // match the two empty strings that Expected adds.
    return driver.Find<QPlainTextEdit>("Memo1").toPlainText().split('\n');
  }
};

// A step's lines as the report writes them: subject, error subject and, where the success
// line differs, its own subject.
struct TStepText {
  // Opens the step's first line, as in "Partner adatok újraindexelése...", and its success line
  // too when SuccessSubject is null.
  const char* Subject;
  // Stands in the middle of the error sentence, so it carries its own article: "Hiba történt a
  // partner adatok újraindexelése közben !".
  const char* ErrorSubject;
  // Null for a step whose success line repeats Subject; an entry with two strings gets this
  // default.
  const char* SuccessSubject = nullptr;
};

// The re-index report's subjects, in step order.
const std::vector<TStepText> ReindexTexts{
    {"Konfigurációs adatok", "a konfigurációs adatok"},
    {"Címtár adatok", "a címtár adatok"},
    {"Címtár típus adatok", "a címtár típus adatok"},
    {"Irányítószám adatok", "az irányítószám adatok"},
    {"Ország adatok", "az ország adatok"},
    {"Határidő napló adatok", "a határidő napló adatok"},
    {"Névnap adatok", "a névnap adatok"},
    {"Mentés adatok", "a mentés adatok"},
    {"Partner adatok", "a partner adatok"},
    {"Termék adatok", "a termék adatok"},
    {"Termék típus adatok", "a termék típus adatok"},
    {"Termék gyártó adatok", "a termék gyártó adatok"},
    {"Szigorú számadású nyomtatvány adatok", "a szigorú számadású nyomtatvány adatok"},
    {"Raktár mozgás adattábla", "a raktár mozgás adattábla"},
    {"Bejövő számla adattábla", "a bejövő számla adattábla"},
    {"Bejövő számla tétel adattábla", "a bejövő számla tétel adattábla"},
    {"Kimenő számla adattábla", "a kimenő számla adattábla"},
    {"Kimenő számla tétel adattábla", "a kimenő számla tétel adattábla"},
    {"Vevőkkel szembeni követelés adattábla", "a vevőkkel szembeni követelés adattábla"},
    {"Vevőkkel szembeni követelés tétel adattábla",
     "a vevőkkel szembeni követelés tétel adattábla"},
    {"Szállítókkal szembeni tartozás adattábla", "a szállítókkal szembeni tartozás adattábla"},
    {"Szállítókkal szembeni tartozás tétel adattábla",
     "a szállítókkal szembeni tartozás tétel adattábla"},
    {"Alvállalkozói teljesítmények adattábla", "az alvállalkozói teljesítmények adattábla"},
    {"Alvállalkozói teljesítmények tétel adattábla",
     "az alvállalkozói teljesítmények tétel adattábla"},
    {"Egyéb követelések, kötelezettségek adattábla",
     "az egyéb követelések, kötelezettségek adattábla"},
    {"Egyéb követelések, kötelezettségek tétel adattábla",
     "az egyéb követelések, kötelezettségek tétel adattábla"},
    {"Iktatás adattábla", "az iktatás adattábla"},
    {"Érkezési mód adattábla", "az érkezési mód adattábla"},
    {"Irány adattábla", "az irány adattábla"},
    {"Iktatás partner adattábla", "az iktatás partner adattábla"},
    {"Iktatás típus adattábla", "az iktatás típus adattábla"},
    {"Kisértékű tárgyi eszköz adattábla", "a kisértékű tárgyi eszköz adattábla"},
    {"Kisértékű tárgyi eszköz felhasználási hely adattábla",
     "a kisértékű tárgyi eszköz felhasználási hely adattábla"},
    {"Kisértékű tárgyi eszköz típus adattábla", "a kisértékű tárgyi eszköz típus adattábla"},
    {"MNB árfolyam adattábla", "az MNB árfolyam adattábla"},
    {"Segéd adattábla 1", "a segéd adattábla 1"},
    {"Segéd adattábla 2", "a segéd adattábla 2"},
};

// The repair report's subjects, in step order, with its written quirks: step 7 starts in
// lower case and its success line says "kiemnő", step 12 "a alvállalkozói", steps 14 and
// 15 "követelésk", step 29 "az Irányítószám", step 40 "a 5.".
const std::vector<TStepText> RepairTexts{
    {"Konfigurációs adatállomány", "a konfigurációs adatállomány"},
    {"Mentési napló", "a mentési napló"},
    {"Raktár mozgás adattábla", "a raktár mozgás adattábla"},
    {"Bejövő számla adattábla", "a bejövő számla adattábla"},
    {"Bejövő számla tétel adattábla", "a bejövő számla tétel adattábla"},
    {"Kimenő számla adattábla", "a kimenő számla adattábla"},
    {"kimenő számla tétel adattábla", "a kimenő számla tétel adattábla",
     "kiemnő számla tétel adattábla"},
    {"Vevőkkel szembeni követelés adattábla", "a vevőkkel szembeni követelés adattábla"},
    {"Vevőkkel szembeni követelés tétel adattábla",
     "a vevőkkel szembeni követelés tétel adattábla"},
    {"Szállítókkal szembeni tartozás adattábla", "a szállítókkal szembeni tartozás adattábla"},
    {"Szállítókkal szembeni tartozás tétel adattábla",
     "a szállítókkal szembeni tartozás tétel adattábla"},
    {"Alvállalkozói teljesítmények adattábla", "a alvállalkozói teljesítmények adattábla"},
    {"Alvállalkozói teljesítmények tétel adattábla",
     "az alvállalkozói teljesítmények tétel adattábla"},
    {"Egyéb követelésk, kötelezettségek adattábla",
     "az egyéb követelésk, kötelezettségek adattábla"},
    {"Egyéb követelésk, kötelezettségek tétel adattábla",
     "az egyéb követelésk, kötelezettségek tétel adattábla"},
    {"Partner adattábla", "a partner adattábla"},
    {"Szigorú számadású nyomtatvány adattábla", "a szigorú számadású nyomtatvány adattábla"},
    {"Termék adattábla", "a termék adattábla"},
    {"Termék típus adattábla", "a termék típus adattábla"},
    {"Termék gyártó adattábla", "a termék gyártó adattábla"},
    {"Iktatás adattábla", "az iktatás adattábla"},
    {"Érkezési mód adattábla", "az érkezési mód adattábla"},
    {"Irány adattábla", "az irány adattábla"},
    {"Iktatás partner adattábla", "az iktatás partner adattábla"},
    {"Iktatás típus adattábla", "az iktatás típus adattábla"},
    {"Címtár adattábla", "a címtár adattábla"},
    {"Címtár típus adattábla", "a címtár típus adattábla"},
    {"Ország adattábla", "az ország adattábla"},
    {"Irányítószám adattábla", "az Irányítószám adattábla"},
    {"Határidő napló adattábla", "a határidő napló adattábla"},
    {"Névnap adattábla", "a névnap adattábla"},
    {"Kisértékű tárgyi eszköz adattábla", "a kisértékű tárgyi eszköz adattábla"},
    {"Kisértékű tárgyi eszköz felhasználási hely adattábla",
     "a kisértékű tárgyi eszköz felhasználási hely adattábla"},
    {"Kisértékű tárgyi eszköz típus adattábla", "a kisértékű tárgyi eszköz típus adattábla"},
    {"MNB árfolyam adattábla", "az MNB árfolyam adattábla"},
    {"1. segéd adattábla", "az 1. segéd adattábla"},
    {"2. segéd adattábla", "a 2. segéd adattábla"},
    {"3. segéd adattábla", "a 3. segéd adattábla"},
    {"4. segéd adattábla", "a 4. segéd adattábla"},
    {"5. segéd adattábla", "a 5. segéd adattábla"},
    {"6. segéd adattábla", "a 6. segéd adattábla"},
    {"7. segéd adattábla", "a 7. segéd adattábla"},
    {"8. segéd adattábla", "a 8. segéd adattábla"},
    {"9. segéd adattábla", "a 9. segéd adattábla"},
    {"10. segéd adattábla", "a 10. segéd adattábla"},
};

// The expected lines of a run over texts in which the steps of failedSteps (indexes) fail
// with the message why.
QStringList Expected(const std::vector<TStepText>& texts, const char* verb,
                     const std::set<size_t>& failedSteps, const QString& why = QString()) {
  // A good step gives two lines and a failed one three, and the closing part adds three more. The
  // 37 re-index steps without a failure therefore make 37 * 2 + 3 = 77 lines, and 45 failed repair
  // steps make 45 * 3 + 3 = 138. Tests that pick a line by number depend on this layout.
  QStringList lines;
  for (size_t i = 0; i < texts.size(); ++i) {
    const QString subject = QString::fromUtf8(texts[i].Subject);
    lines << subject + " " + verb + "...";
    // A failed step gets its error line and then the message on a line of its own, and no success
    // line. The same message is used for each failed step, so one call cannot describe failures
    // with different causes.
    if (failedSteps.count(i))
      lines << "Hiba történt " + QString::fromUtf8(texts[i].ErrorSubject) + " " + verb + " közben !"
            << why;
    else
      lines << QString::fromUtf8(texts[i].SuccessSubject ? texts[i].SuccessSubject
                                                         : texts[i].Subject) +
                   " " + verb + " rendben megtörtént.";
  }
  // The total counts failed steps, not failed indexes, since a step ends at its first failure.
  lines << ""
        << ""
        << "Fellépett hibák száma: " + QString::number(failedSteps.size());
  return lines;
}

// No operation is set here, so the form's own re-index works on the fixture's real tables.
TEST_F(TableMaintenanceTest, ReindexRebuildsEveryIndexAndReportsEachStep) {
  // The rows go in with Zoltán first and are expected back with Ádám first. Neither the order of
  // entry nor a plain byte order gives that: in UTF-8 "Á" begins with 0xC3, above "Z" at 0x5A. The
  // last check therefore needs an index that sorts by letter.
  Seed("Partner", {"NEV"}, {{"Zoltán Kft."}, {"Ádám Bt."}});
  TForm302& form = Forms::Register<TForm302>();
  // Must equal the number of entries in ReindexTexts; a step added to the form needs its texts at
  // the same position there.
  ASSERT_EQ(form.Steps().size(), 37u);
  const QStringList lines = Run(form);
  EXPECT_EQ(lines, Expected(ReindexTexts, "újraindexelése", {}));
  EXPECT_EQ(lines.first(), "Konfigurációs adatok újraindexelése...");
  EXPECT_EQ(lines[1], "Konfigurációs adatok újraindexelése rendben megtörtént.");
  EXPECT_EQ(lines.last(), "Fellépett hibák száma: 0");
  EXPECT_EQ(FormDriver(form).Label("Label2"), "44");
  EXPECT_EQ(FormDriver(form).Find<QPushButton>("BitBtn2").toolTip(),
            "Újraindexelési eljárás elindítása !");
  EXPECT_EQ(FormDriver(form).Find<QPushButton>("BitBtn1").toolTip(), "Befejezés !");

  // Every index of the tables that have them is rebuilt, KSZO last of Iktatas.
  size_t indexes = 0;
  // Each step's index count is held against the schema, so an index added to a table's definition
  // but not to the form's step fails here under the table's name.
  for (const TMaintenanceStep& step : form.Steps()) {
    const Schema::TTable* table = Schema::FindTable(step.Table);
    ASSERT_NE(table, nullptr) << step.Table;
    EXPECT_EQ(step.Indexes.size(), table->Indexes.size()) << step.Table;
    indexes += step.Indexes.size();
  }
  // The next test builds on this total: it expects 85 calls to succeed when one of the 86 throws.
  EXPECT_EQ(indexes, 86u);
  // Positions count from zero, so 26 is the 27th step, the one reported as "Iktatás adattábla".
  EXPECT_STREQ(form.Steps()[26].Indexes.back(), "KSZO");

  // The rebuilt index still finds the seeded rows.
  EXPECT_EQ(ColumnOf(*DataModule->tbl_Partner, "NEV"),
            (std::vector<std::string>{"Ádám Bt.", "Zoltán Kft."}));
}

TEST_F(TableMaintenanceTest, AFailedIndexEndsItsStepAndIsCounted) {
  TForm302& form = Forms::Register<TForm302>();
  std::vector<std::string> rebuilt;
  // The operation is called once for each index, with the table and the index name. Throwing from
  // it is how a step fails, and the exception's text becomes the line under the error line.
  form.SetOperation([&](TQvlTable& table, const std::string& index) {
    if (table.TableName() == "Irsz" && index == "TELEP")
      throw std::runtime_error("Updating index TELEP");
    rebuilt.push_back(table.TableName() + "." + index);
  });
  const QStringList lines = Run(form);
  // Step 3, counted from zero, is "Irányítószám adatok", the step of table Irsz.
  EXPECT_EQ(lines, Expected(ReindexTexts, "újraindexelése", {3}, "Updating index TELEP"));
  EXPECT_TRUE(lines.contains("Hiba történt az irányítószám adatok újraindexelése közben !"));
  EXPECT_FALSE(lines.contains("Irányítószám adatok újraindexelése rendben megtörtént."));
  EXPECT_EQ(lines.last(), "Fellépett hibák száma: 1");
  // IRSZ is handled before TELEP in the same step, so work done before the failure stands although
  // the step is reported as failed.
  EXPECT_NE(std::find(rebuilt.begin(), rebuilt.end(), "Irsz.IRSZ"), rebuilt.end());
  // The 86 indexes less the one that threw: the steps after Irsz still ran in full.
  EXPECT_EQ(rebuilt.size(), 85u);
}

TEST_F(TableMaintenanceTest, RepairRunsEveryTableAndCountsEveryFailure) {
  TForm303& form = Forms::Register<TForm303>();
  ASSERT_EQ(form.Steps().size(), 45u);
  std::set<std::string> tables;
  for (const TMaintenanceStep& step : form.Steps())
    tables.insert(step.Table);
  // The set drops repeats, so 45 names from 45 steps mean that no table is repaired twice.
  EXPECT_EQ(tables.size(), 45u);

  // Each step fails, which shows that a failure does not end the run and brings every ErrorSubject
  // of RepairTexts into the comparison.
  form.SetOperation([](TQvlTable&, const std::string&) { throw std::runtime_error("refused"); });
  std::set<size_t> all;
  for (size_t i = 0; i < 45; ++i)
    all.insert(i);
  const QStringList lines = Run(form);
  EXPECT_EQ(lines, Expected(RepairTexts, "helyreállítása", all, "refused"));
  EXPECT_EQ(lines.last(), "Fellépett hibák száma: 45");
  EXPECT_EQ(lines[18], "kimenő számla tétel adattábla helyreállítása...");
  EXPECT_TRUE(lines.contains("Hiba történt a alvállalkozói teljesítmények adattábla "
                             "helyreállítása közben !"));
  EXPECT_TRUE(lines.contains("Hiba történt a 5. segéd adattábla helyreállítása közben !"));
  EXPECT_EQ(FormDriver(form).Label("Label2"), "44");
  EXPECT_EQ(FormDriver(form).Find<QPushButton>("BitBtn2").toolTip(),
            "Újraindexelési eljárás elindítása !");
}

// The counterpart of the test above: the form's own repair runs on sound tables, so the success
// lines are compared, among them the one SuccessSubject in use.
TEST_F(TableMaintenanceTest, RepairOnRealTablesKeepsTheirRows) {
  Seed("Partner", {"NEV", "TELEP"}, {{"Kovács Kft.", "Pécs"}});
  TForm303& form = Forms::Register<TForm303>();
  const QStringList lines = Run(form);
  EXPECT_EQ(lines, Expected(RepairTexts, "helyreállítása", {}));
  EXPECT_EQ(lines[13], "kiemnő számla tétel adattábla helyreállítása rendben megtörtént.");
  EXPECT_EQ(ColumnOf(*DataModule->tbl_Partner, "NEV"), std::vector<std::string>{"Kovács Kft."});
}

// The product table's blob file cut inside the last photo: the repair keeps every row and
// every value it can read, empties the cut photo, and the report says under the step's
// error line which table and file lost how many values, and why.
TEST_F(TableMaintenanceTest, RepairOfACutBlobFileEmptiesTheLostPhotoAndSaysSo) {
  // The long value belongs to the row seeded last and spans far more than the part cut off below,
  // so the cut is meant to reach this photo alone.
  const std::string photo(300, 'a'), lost(20000, 'b');
  Seed("Termek", {"MEGNEV", "LEIRAS", "FOTO"},
       {{Variant("csavar"), Variant("hosszú leírás"), Variant(photo)},
        {Variant("anya"), Variant("rövid"), Variant(lost)}});
  // The tables are closed first, so that the header read below is the one on disk and no open
  // table works on the file while it is cut.
  DataModule->CloseAll();
  const std::string blob = DataDir + "/Termek.qvlb";
  {
    // The header: LastBlock at 4, the block size at 8; the file may be longer, in pages.
    std::ifstream in(blob, std::ios::binary);
    // Three 32-bit numbers cover bytes 0 to 11, which puts LastBlock in head[1] and the block size
    // in head[2].
    int32_t head[3] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    // Blocks count from zero, hence the + 1. With LastBlock 9 and blocks of 512 bytes the used
    // part ends at 5120.
    const int64_t end = (int64_t(head[1]) + 1) * head[2];
    // resize_file would lengthen a file shorter than the target, so the computed end must lie
    // within the file before the cut is made from it.
    ASSERT_LE(end, int64_t(std::filesystem::file_size(blob)));
    // One and a half blocks go, measured from the end of the used part and not of the file, whose
    // spare pages could otherwise absorb the cut. In the example 5120 - 768 = 4352: the last block
    // is lost whole and the one before it by half.
    std::filesystem::resize_file(blob, uintmax_t(end - head[2] * 3 / 2));
  }
  // A cut blob file does not stop the open, unlike the cut data file in the next test; an
  // exception here would fail the test.
  DataModule->OpenAll();
  TForm303& form = Forms::Register<TForm303>();
  const QStringList lines = Run(form);
  // indexOf answers -1 for a missing line, so the check that follows must come before at + 1 is
  // used.
  const qsizetype at = lines.indexOf("Hiba történt a termék adattábla helyreállítása közben !");
  ASSERT_GE(at, 0) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[at + 1], "Repairing table Termek: Table \"Termek\" is repaired, but values "
                           "could not be read and are now empty: 1 value of file "
                           "\"Termek.qvlb\" (the file is cut short)");
  EXPECT_EQ(lines.last(), "Fellépett hibák száma: 1");
  TQvlTable& table = *DataModule->TableByShortName("Termek");
  // Rows come back ordered by MEGNEV, "anya" before "csavar", and the descriptions below follow
  // that same row order.
  EXPECT_EQ(ColumnOf(table, "MEGNEV"), (std::vector<std::string>{"anya", "csavar"}));
  EXPECT_EQ(ColumnOf(table, "LEIRAS"), (std::vector<std::string>{"rövid", "hosszú leírás"}));
  // Locate moves the table to the row found, and FieldByName then reads from that row, so each
  // Locate must succeed before its photo is checked.
  ASSERT_TRUE(table.Locate("MEGNEV", Variant("csavar"), {}));
  EXPECT_EQ(table.FieldByName("FOTO")->AsString(), photo);
  ASSERT_TRUE(table.Locate("MEGNEV", Variant("anya"), {}));
  // The damaged value becomes null as a whole; the readable beginning of the 20000 bytes is not
  // kept as a shortened photo.
  EXPECT_TRUE(table.FieldByName("FOTO")->IsNull());
}

// The product table's data file cut inside its 120th row: the program opens without the
// table, and the repair opens it by force, keeps the 119 whole rows with their descriptions,
// and says under the step's error line how many rows of which file were lost. The table
// is then open again and takes new rows.
TEST_F(TableMaintenanceTest, RepairOfACutDataFileKeepsEveryWholeRowAndSaysHowManyWereLost) {
  // Adding 1000 gives each name four digits, so text order equals number order: "termek 1002"
  // comes before "termek 1010", while plain "termek 10" would come before "termek 2". It also
  // keeps one name from being the beginning of another, which the search for row 120 needs.
  const auto name = [](int i) { return "termek " + std::to_string(1000 + i); };
  std::vector<std::vector<Variant>> rows;
  for (int i = 1; i <= 200; ++i)
    rows.push_back({Variant(name(i)), Variant("leírás " + std::to_string(i))});
  Seed("Termek", {"MEGNEV", "LEIRAS"}, rows);
  DataModule->CloseAll();
  const std::string data = DataDir + "/Termek.qvlt";
  {
    std::ifstream in(data, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The name must occur exactly once in the file; with a second occurrence the cut could land
    // somewhere other than in the 120th row.
    const size_t at = bytes.find(name(120));
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(name(120), at + 1), std::string::npos);
    // Leaves only "ter" of the row's name, so row 120 is begun but not whole and counts among the
    // lost.
    std::filesystem::resize_file(data, at + 3);
  }
  // As at the program's start: the open stops at the table, naming its file; it and the
  // tables after it stay closed.
  try {
    // The throw is expected, and ADD_FAILURE is reached only when the open succeeds. The test goes
    // on with the table closed, the state the repair has to cope with.
    DataModule->OpenAll();
    ADD_FAILURE() << "the cut data file opened";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("file \"Termek.qvlt\""), std::string::npos) << e.what();
  }
  TQvlTable& table = *DataModule->TableByShortName("Termek");
  EXPECT_FALSE(table.Active());
  TForm303& form = Forms::Register<TForm303>();
  const QStringList lines = Run(form);
  const qsizetype at = lines.indexOf("Hiba történt a termék adattábla helyreállítása közben !");
  ASSERT_GE(at, 0) << lines.join('\n').toStdString();
  // 200 rows were seeded and 119 are whole, which leaves 81 lost, the half-written 120th included.
  EXPECT_EQ(lines[at + 1], "Repairing table Termek: Table \"Termek\" is repaired, but 81 records "
                           "of file \"Termek.qvlt\" could not be read and are lost (the file is "
                           "cut short)");
  EXPECT_EQ(lines.last(), "Fellépett hibák száma: 1");
  ASSERT_TRUE(table.Active());
  std::vector<std::string> names, texts;
  for (int i = 1; i <= 119; ++i) {
    names.push_back(name(i));
    texts.push_back("leírás " + std::to_string(i));
  }
  EXPECT_EQ(ColumnOf(table, "MEGNEV"), names);
  // Both lists are sorted because the numbers in the descriptions have no leading zeros, so
  // "leírás 10" sorts before "leírás 2". The comparison thus proves which descriptions survived,
  // not which row holds each.
  std::vector<std::string> kept = ColumnOf(table, "LEIRAS");
  std::sort(kept.begin(), kept.end());
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(kept, texts);
  table.Append();
  table.FieldByName("MEGNEV")->SetAsString(name(120));
  table.Post();
  // The 119 rows kept and the one just posted, which reuses the name of the lost 120th row.
  EXPECT_EQ(table.RecordCount(), 120);
  // Sound now: a second repair has nothing to report.
  table.RepairTable();
  EXPECT_EQ(table.RecordCount(), 120);
}

TEST_F(TableMaintenanceTest, StepsRefreshTheirTableAndStartOncePerShowing) {
  TForm302& form = Forms::Register<TForm302>();
  std::vector<std::string> refreshed;
  for (TQvlTable* table : DataModule->Tables())
    table->AfterRefresh = [&refreshed](TDataSet& dataSet) {
      // The cast holds because the hook is set only on the data module's own TQvlTable objects.
      refreshed.push_back(static_cast<TQvlTable&>(dataSet).TableName());
    };
  // With an operation that does nothing, the refreshes recorded come from the steps themselves and
  // not from work on an index.
  form.SetOperation([](TQvlTable&, const std::string&) {});
  FormDriver driver(form);
  driver.Show();
  driver.Press("BitBtn2");
  // Guards the access to refreshed[2] below.
  ASSERT_GE(refreshed.size(), 3u);
  EXPECT_EQ(refreshed[0], "Config");
  // Third in the list as "Címtár típus adatok" is third among the steps: one refresh for each
  // step, in step order.
  EXPECT_EQ(refreshed[2], "T_Ctip");
  // After a run the start button stays disabled; closing the form and showing it again enables it
  // and empties the memo.
  EXPECT_FALSE(driver.Find<QPushButton>("BitBtn2").isEnabled());
  form.Close();
  driver.Show();
  EXPECT_TRUE(driver.Find<QPushButton>("BitBtn2").isEnabled());
  EXPECT_TRUE(driver.Find<QPlainTextEdit>("Memo1").toPlainText().isEmpty());
}

TEST_F(TableMaintenanceTest, TheProgramRegistersTheMaintenanceForms) {
  std::unique_ptr<TDataModule2> unused;
  const TCreators creators = ProgramCreators(DataDir, unused);
  for (std::string_view id : {"TForm302", "TForm303", "TForm333", "TForm334", "TForm335"}) {
    const auto creator = creators.find(id);
    // The id must be known before the creator is called, since the end iterator cannot be
    // dereferenced.
    ASSERT_NE(creator, creators.end()) << id;
    // Calling the creator has to register the form under the same id it was looked up by, which
    // the next check confirms.
    creator->second();
    EXPECT_TRUE(Forms::IsRegistered(id)) << id;
  }
}

} // namespace
