// The database tool: an empty program database with exactly the schema's files and the
// reference rows, refusing a directory that holds tables, and its check.
#include "ProgramDatabase.h"

#include "EarlierStatTmp.h"
#include "KillHarness.h"
#include "QvlDatabase.h"
#include "QvlTable.h"
#include "TestDir.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Runs the tool with arguments, each quoted for the shell (paths may hold spaces); answers
// its exit status and fills output.
int RunMkdb(std::initializer_list<std::string> arguments, std::string& output) {
  auto quoted = [](const std::string& text) {
    std::string q = "'";
    for (char c : text)
      q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  std::string command = quoted(ORMIDAL_MKDB);
  for (const std::string& argument : arguments)
    command += " " + quoted(argument);
  command += " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  output.clear();
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
    output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::map<std::string, fs::file_time_type> Snapshot(const std::string& dir) {
  std::map<std::string, fs::file_time_type> files;
  for (const auto& entry : fs::directory_iterator(dir))
    files[entry.path().filename().string()] = entry.last_write_time();
  return files;
}

class ProgramDatabaseTest : public OsTestDir {
protected:
  void SetUp() override {
    OsTestDir::SetUp();
    Db = Dir + "/data";
  }
  std::string Db;
};

} // namespace

TEST_F(ProgramDatabaseTest, MakesExactlyTheTableFilesAndTheReferenceRows) {
  std::string output;
  ASSERT_EQ(RunMkdb({Db}, output), 0) << output;

  std::set<std::string> expected, extras;
  for (const Schema::TTable& table : Schema::Tables())
    for (const std::string& name : table.FileNames())
      expected.insert(name);
  ASSERT_EQ(expected.size(), 140u);
  std::set<std::string> tableFiles;
  for (const auto& entry : fs::directory_iterator(Db)) {
    const std::string name = entry.path().filename().string();
    (expected.count(name) ? tableFiles : extras).insert(name);
  }
  EXPECT_EQ(tableFiles, expected);
  // The engine's own files: the directory's control file, and the shared counter file
  // once anything counts (with the foreign-key graph once a change looked for children).
  for (const std::string& extra : extras)
    EXPECT_TRUE(extra == "data.qvld" || extra == "qvltables.qvlc" || extra == "qvltables.qvlg")
        << extra;

  TQvlDatabase database;
  database.SetDatabaseName("Check");
  database.SetLocation(Db);
  database.SetConnected(true);
  auto open = [&](const std::string& name) {
    auto table = std::make_unique<TQvlTable>();
    table->SetDatabaseName("Check");
    table->SetTableName(name);
    table->Open();
    return table;
  };
  EXPECT_EQ(open("Irsz")->RecordCount(), 3574);
  auto names = open("Nevn");
  EXPECT_EQ(names->RecordCount(), 365);
  names->SetIndexName("DAT");
  EXPECT_FALSE(names->FindKey({Variant("02.29")}));
  ASSERT_TRUE(names->FindKey({Variant("01.02")}));
  EXPECT_EQ(names->FieldByName("NEV")->AsString(), "Ábel");
  EXPECT_EQ(names->FieldByName("LEIR")->AsString(), "");
  auto countries = open("Orsz");
  EXPECT_EQ(countries->RecordCount(), 249);
  countries->SetIndexName("KOD");
  ASSERT_TRUE(countries->FindKey({Variant("HUN")}));
  EXPECT_EQ(countries->FieldByName("JEL")->AsString(), "HU");
  EXPECT_EQ(countries->FieldByName("MEGNEV")->AsString(), "Magyarország");
  auto postcodes = open("Irsz");
  postcodes->SetIndexName("IRSZ");
  ASSERT_TRUE(postcodes->FindKey({Variant("1011")}));
  EXPECT_EQ(postcodes->FieldByName("TELEP")->AsString(), "Budapest");
  EXPECT_EQ(postcodes->FieldByName("TELK")->AsString(), "");
  for (const char* empty : {"Partner", "Config", "MNB_Arfolyam", "Termek"})
    EXPECT_EQ(open(empty)->RecordCount(), 0) << empty;

  EXPECT_EQ(RunMkdb({"--check", Db}, output), 0) << output;
}

TEST_F(ProgramDatabaseTest, ADirectoryHoldingAnyTableIsRefusedUntouched) {
  fs::create_directories(Db);
  std::ofstream(Db + "/notes.txt") << "keep";
  std::string output;
  ASSERT_EQ(RunMkdb({Db}, output), 0) << output; // other files do not stand in the way
  const auto before = Snapshot(Db);
  EXPECT_EQ(RunMkdb({Db}, output), 1);
  EXPECT_NE(output.find("already holds tables"), std::string::npos) << output;
  EXPECT_EQ(Snapshot(Db), before);

  // One table file alone, in other letters, is enough.
  const std::string other = Dir + "/other";
  fs::create_directories(other);
  std::ofstream(other + "/irsz.QVLT") << "x";
  EXPECT_EQ(RunMkdb({other}, output), 1);
  EXPECT_EQ(Snapshot(other).size(), 1u);
}

TEST_F(ProgramDatabaseTest, TheCheckReportsWhatDiffersFromTheSchema) {
  ProgramDatabase::Create(Db);
  EXPECT_EQ(ProgramDatabase::Check(Db), std::vector<std::string>{});
  fs::remove(Db + "/Orsz!KOD.qvli");
  fs::remove(Db + "/Cimtar.qvlm");
  std::string output;
  EXPECT_EQ(RunMkdb({"--check", Db}, output), 1);
  EXPECT_NE(output.find("Orsz: missing index KOD"), std::string::npos) << output;
  EXPECT_NE(output.find("Cimtar: missing file Cimtar.qvlm"), std::string::npos) << output;

  // A table of another shape: a text of another width, a missing column.
  {
    TQvlDatabase database;
    database.SetDatabaseName("Alter");
    database.SetLocation(Db);
    database.SetConnected(true);
    auto remake = [](const char* name, const char* column, int width, const char* index) {
      TQvlTable table;
      table.SetDatabaseName("Alter");
      table.SetTableName(name);
      table.DeleteTable();
      table.FieldDefsQvl().Add(column, dtString, width, Schema::TextCollation, false);
      table.IndexDefs().Add(index, column, 0);
      table.CreateTable();
    };
    remake("T_I_tip", "TIP", 12, "TIP");
    remake("T_I_irany", "IRANYX", 25, "IRANY");
  }
  const std::vector<std::string> problems = ProgramDatabase::Check(Db);
  for (const char* expected :
       {"T_I_tip.TIP: text of 12 in place of 25", "T_I_irany: missing column IRANY",
        "T_I_irany: index IRANY on IRANYX in place of IRANY"})
    EXPECT_NE(std::find(problems.begin(), problems.end(), expected), problems.end()) << expected;
}

// Texts sort in Hungarian order (accented and double letters in their places) and a key
// is found only in its own letter case.
TEST_F(ProgramDatabaseTest, TextIndexesSortHungarianAndFindExactly) {
  ProgramDatabase::Create(Db);
  TQvlDatabase database;
  database.SetDatabaseName("Sort");
  database.SetLocation(Db);
  database.SetConnected(true);
  TQvlTable table;
  table.SetDatabaseName("Sort");
  table.SetTableName("T_I_partner");
  table.Open();
  for (const char* name :
       {"Zoltán", "kovács", "Csaba", "Kovács", "Ágnes", "Cukor", "Ödön", "Oszkár"})
    table.AppendRecord({Variant(name)});
  table.SetIndexName("PARTNER");
  std::vector<std::string> order;
  for (table.First(); !table.Eof(); table.Next())
    order.push_back(table.FieldByName("PARTNER")->AsString());
  EXPECT_EQ(order, (std::vector<std::string>{"Ágnes", "Cukor", "Csaba", "kovács", "Kovács",
                                             "Oszkár", "Ödön", "Zoltán"}));
  ASSERT_TRUE(table.FindKey({Variant("Kovács")}));
  EXPECT_EQ(table.FieldByName("PARTNER")->AsString(), "Kovács");
  ASSERT_TRUE(table.FindKey({Variant("kovács")}));
  EXPECT_EQ(table.FieldByName("PARTNER")->AsString(), "kovács");
  EXPECT_FALSE(table.FindKey({Variant("KOVÁCS")}));
}

// A run killed at any moment leaves either no database or a complete one, never a half
// one that the next run would refuse; the next run then succeeds.
TEST_F(ProgramDatabaseTest, AKilledRunLeavesNoHalfDatabase) {
  if (!LongTestsWanted()) GTEST_SKIP() << "long test (ORMIDAL_LONG_TESTS=1)";
  for (int delay : {2000, 50000, 200000, 400000, 700000, 1000000, 1500000}) {
    SCOPED_TRACE(delay);
    const TKillOutcome outcome = KillAfter(
        [&] {
          ProgramDatabase::Create(Db);
          return 0;
        },
        std::chrono::microseconds(delay));
    EXPECT_TRUE(outcome.Killed || outcome.ExitCode == 0);
    if (fs::exists(Db)) {
      EXPECT_EQ(ProgramDatabase::Check(Db), std::vector<std::string>{});
      fs::remove_all(Db);
    }
    for (const auto& entry : fs::directory_iterator(Dir))
      fs::remove_all(entry.path());
  }
  ProgramDatabase::Create(Db);
  EXPECT_EQ(ProgramDatabase::Check(Db), std::vector<std::string>{});
}

TEST_F(ProgramDatabaseTest, NothingIsLeftBesideTheDatabase) {
  ProgramDatabase::Create(Db); // a new directory
  const std::string existing = Dir + "/existing/";
  fs::create_directories(existing);
  ProgramDatabase::Create(existing); // an existing one, named with a trailing separator
  EXPECT_EQ(ProgramDatabase::ExistingTableFiles(existing).size(), 140u);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(Dir))
    names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"data", "existing"}));
  // The staging directory's control file did not come along.
  for (const auto& entry : fs::directory_iterator(Db))
    EXPECT_EQ(entry.path().filename().string().find(".mkdb-"), std::string::npos);
}

// An older database's Stat_tmp holds its sums in 32 bits: the start remakes it with the
// schema's columns, empty (it is scratch), and leaves it alone while another user has it
// open or once it matches.
TEST_F(ProgramDatabaseTest, ANarrowStatTmpIsRemadeEmptyWhenNoOneHasItOpen) {
  ProgramDatabase::Create(Db);
  TQvlDatabase database;
  database.SetDatabaseName("Old");
  database.SetLocation(Db);
  database.SetConnected(true);
  MakeEarlierStatTmp("Old");
  const auto sumsOf = [&] {
    TQvlTable table;
    table.SetDatabaseName("Old");
    table.SetTableName("Stat_tmp");
    table.Open();
    std::string types = std::to_string(table.RecordCount());
    for (const char* name : {"BAR", "AR", "ERT"})
      types += std::string(" ") +
               (table.FieldByName(name)->DataType() == ftLargeint ? "64" : "32");
    table.Close();
    return types;
  };
  ASSERT_EQ(sumsOf(), "1 32 32 32");
  {
    // Another user has it open: nothing changes.
    TQvlTable other;
    other.SetDatabaseName("Old");
    other.SetTableName("Stat_tmp");
    other.Open();
    EXPECT_FALSE(ProgramDatabase::RemakeStatTmp(Db));
    other.Close();
  }
  EXPECT_EQ(sumsOf(), "1 32 32 32");
  database.SetConnected(false);
  EXPECT_TRUE(ProgramDatabase::RemakeStatTmp(Db));
  database.SetConnected(true);
  EXPECT_EQ(sumsOf(), "0 64 64 64");
  database.SetConnected(false);
  EXPECT_FALSE(ProgramDatabase::RemakeStatTmp(Db));
  EXPECT_EQ(ProgramDatabase::Check(Db), std::vector<std::string>{});
}

// Only the previous version's layout is taken for an earlier Stat_tmp: a table with a
// column missing, one more, or a text where the schema has a number stays as it is, and the
// check names its differences.
TEST_F(ProgramDatabaseTest, AStatTmpOfAnotherLayoutIsLeftAsItIs) {
  struct TCase {
    const char* What;
    std::vector<std::pair<std::string, TQvlDbDataType>> Columns;
  };
  const TCase cases[] = {
      {"ERT missing",
       {{"SZOV", dtString},
        {"TAR", dtInteger},
        {"BAR", dtInteger},
        {"AR", dtInteger},
        {"SZUR", dtInteger}}},
      {"a column more",
       {{"SZOV", dtString},
        {"TAR", dtInteger},
        {"BAR", dtInteger},
        {"AR", dtInteger},
        {"ERT", dtInteger},
        {"SZUR", dtInteger},
        {"MAS", dtInteger}}},
      {"SZOV a number",
       {{"SZOV", dtInteger},
        {"TAR", dtInteger},
        {"BAR", dtInteger},
        {"AR", dtInteger},
        {"ERT", dtInteger},
        {"SZUR", dtInteger}}},
      {"BAR a text",
       {{"SZOV", dtString},
        {"TAR", dtInteger},
        {"BAR", dtString},
        {"AR", dtLargeInt},
        {"ERT", dtLargeInt},
        {"SZUR", dtInteger}}},
  };
  ProgramDatabase::Create(Db);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    {
      TQvlDatabase database;
      database.SetDatabaseName("Other");
      database.SetLocation(Db);
      database.SetConnected(true);
      TQvlTable table;
      table.SetDatabaseName("Other");
      table.SetTableName("Stat_tmp");
      table.DeleteTable();
      for (const auto& [name, type] : c.Columns)
        table.FieldDefsQvl().Add(name, type, type == dtString ? 30 : 0,
                                 type == dtString ? Schema::TextCollation : "", false);
      table.IndexDefs().Add("SZOV", "SZOV", 0);
      table.CreateTable();
      database.SetConnected(false);
    }
    const std::vector<std::string> before = ProgramDatabase::Check(Db);
    ASSERT_FALSE(before.empty());
    EXPECT_FALSE(ProgramDatabase::RemakeStatTmp(Db));
    EXPECT_EQ(ProgramDatabase::Check(Db), before);
  }
}
