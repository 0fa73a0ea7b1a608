#include "DataSetFixture.h"

#include "QvlTable.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

class TableMaintenanceTest : public DataSetTest {
protected:
  std::unique_ptr<TQvlTable> NewTable(const std::string& tableName) {
    auto table = std::make_unique<TQvlTable>();
    table->SetName("tblX");
    table->SetDatabaseName("Test");
    table->SetTableName(tableName);
    return table;
  }

  // A table "Cikk" with a unique index on NEV and a plain index on AR, filled.
  std::unique_ptr<TQvlTable> Articles() {
    auto table = NewTable("Cikk");
    table->FieldDefsQvl().Add("NEV", dtString, 20, true);
    table->FieldDefsQvl().Add("AR", dtInteger, 0, false);
    table->IndexDefs().Add("NEVIDX", "NEV", ixUnique);
    table->IndexDefs().Add("ARIDX", "AR", 0);
    table->CreateTable();
    table->Open();
    int price = 300;
    for (const char* name : {"csavar", "anya", "alátét", "szeg", "kampó"}) {
      table->AppendRecord({Variant(name), Variant(price)});
      price -= 50;
    }
    return table;
  }

  std::vector<std::string> FilesOf(const std::string& stem) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Dir))
      if (entry.path().filename().string().rfind(stem, 0) == 0)
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Overwrites the tree pages (all but the first page, the header with the index's
  // definition) of every file whose name holds part.
  void Damage(const std::string& part) {
    int damaged = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Dir)) {
      const std::string name = entry.path().filename().string();
      if (name.find(part) == std::string::npos) continue;
      std::fstream file(entry.path(), std::ios::in | std::ios::out | std::ios::binary);
      const auto size = std::filesystem::file_size(entry.path());
      ASSERT_GT(size, 4096u) << name;
      const std::string garbage(size - 4096, '\xA5');
      file.seekp(4096);
      file.write(garbage.data(), std::streamsize(garbage.size()));
      ++damaged;
    }
    ASSERT_GT(damaged, 0) << part;
  }
};

TEST_F(TableMaintenanceTest, IndexColumnTexts) {
  EXPECT_EQ(TQvlTable::IndexFieldSpec("NEV;DAT", 0, "DAT"), "${NEV},-${DAT}");
  EXPECT_EQ(TQvlTable::IndexFieldSpec("\"A B\";C", 0, ""), "${A B},${C}");
  EXPECT_EQ(TQvlTable::IndexFieldSpec("Upper(NEV)", ixExpression, ""), "(Upper(NEV))");
  EXPECT_EQ(TQvlTable::NormaliseIndexName("SZLASZ.ind"), "SZLASZ");
  EXPECT_EQ(TQvlTable::NormaliseIndexName("SZLASZ.QVLI"), "SZLASZ");
  EXPECT_EQ(TQvlTable::NormaliseIndexName("SZLASZ.in3"), "SZLASZ.in3");
}

// Unique and primary definitions travel as keys of the create; the engine's own index
// names (sys_..., .in1 to .in9, .id, .inr) are not created again; the others are made
// after the create.
TEST_F(TableMaintenanceTest, CreateTableSendsKeysAndCreatesTheOtherIndexes) {
  auto table = NewTable("Partner");
  table->FieldDefsQvl().Add("KOD", dtInteger, 0, true);
  table->FieldDefsQvl().Add("NEV", dtString, 30, false);
  table->FieldDefsQvl().Add("MEGJ", dtMemo, 0, false);
  table->IndexDefs().Add("PK", "KOD", ixPrimary);
  table->IndexDefs().Add("NEVUNIQ", "NEV", ixUnique);
  table->IndexDefs().Add("sys_x", "NEV", 0);
  table->IndexDefs().Add("Partner.in3", "NEV", 0);
  table->IndexDefs().Add("NEVDESC", "NEV", ixDescending)->SetDescFields("NEV");
  table->CreateTable();
  table->Open();
  TStringList names;
  table->GetIndexNames(names);
  EXPECT_GE(names.IndexOf("NEVUNIQ"), 0);
  EXPECT_GE(names.IndexOf("NEVDESC"), 0);
  EXPECT_LT(names.IndexOf("sys_x"), 0);
  EXPECT_LT(names.IndexOf("Partner.in3"), 0);
  TIndexDef* unique = table->IndexDefs().Find("NEVUNIQ");
  EXPECT_EQ(unique->Fields(), "NEV");
  EXPECT_TRUE(unique->Options() & ixUnique);
  TIndexDef* desc = table->IndexDefs().Find("NEVDESC");
  EXPECT_EQ(desc->DescFields(), "NEV");
  EXPECT_FALSE(desc->Options() & ixUnique);
  // The unique key holds.
  table->AppendRecord({Variant(1), Variant("Kovács")});
  EXPECT_THROW(table->AppendRecord({Variant(2), Variant("Kovács")}), EDatabaseError);
}

TEST_F(TableMaintenanceTest, DefinitionErrorsComeBeforeAnyEngineCall) {
  struct TCase {
    TQvlDbDataType Type;
    std::string Message;
  };
  for (const TCase& c : std::vector<TCase>{
           {dtEnum, "Enumeration field must specify enumeration values in Specification property."},
           {dtLink,
            "Link and relation fields must specify linked table in Specification property."},
           {dtRelation,
            "Link and relation fields must specify linked table in Specification property."},
           {dtUnknown, "Data type of field BAD is not available with Quorvel tables."}}) {
    auto table = NewTable("Hibas");
    table->FieldDefsQvl().Add("BAD", c.Type, 0, false);
    EXPECT_EQ(ErrorOf([&] { table->CreateTable(); }), c.Message);
    EXPECT_FALSE(table->Exists());
  }
  auto table = Articles();
  EXPECT_EQ(ErrorOf([&] { table->CreateTable(); }),
            "tblX: Cannot perform this operation on an open dataset");
  table->Close();
  EXPECT_EQ(ErrorOf([&] { table->RenameTable("sub/Cikk2"); }),
            "Renaming a table cannot move it. Omit directory");
  EXPECT_EQ(ErrorOf([&] { table->RepairTable(); }),
            "tblX: Cannot perform this operation on a closed dataset");
  EXPECT_EQ(ErrorOf([&] { table->UpdateIndex("NEVIDX"); }),
            "tblX: Cannot perform this operation on a closed dataset");
}

TEST_F(TableMaintenanceTest, AlterTableAddsAColumnAndKeepsTheRecords) {
  auto table = Articles();
  table->FieldDefsQvl().Add("RAKTAR", dtSmallInt, 0, false);
  table->AlterTable();
  EXPECT_TRUE(table->Active());
  EXPECT_EQ(table->RecordCount(), 5);
  ASSERT_NE(table->FindField("RAKTAR"), nullptr);
  EXPECT_TRUE(table->FieldByName("RAKTAR")->IsNull());
  EXPECT_EQ(table->FieldByName("NEV")->AsString(), "csavar");
  // A calculated column written for level 6 cannot go down to level 4 without "@".
  table->FieldDefsQvl().Add("DUPLA", dtInteger, 0, false)->SetCalcExpression("AR * 2");
  table->SetTableLevel(4);
  EXPECT_EQ(ErrorOf([&] { table->AlterTable(); }),
            "Altering table Cikk: Expression for calculated field \"DUPLA\" can not be translated "
            "to QuorvelPL. "
            "Translate it manually, prefix it with \"@\" and try again");
  EXPECT_TRUE(table->Active());
}

// Going up from level 4 a calculation gets the "@" of a QuorvelPL expression.
TEST_F(TableMaintenanceTest, AlterTableMarksCalculationsGoingAboveLevelFour) {
  auto table = NewTable("Regi");
  table->SetTableLevel(4);
  table->FieldDefsQvl().Add("AR", dtInteger, 0, false);
  TQvlFieldDef* calc = table->FieldDefsQvl().Add("DUPLA", dtLargeInt, 0, false);
  calc->SetCalcExpression("AR * 2");
  calc->SetInternalCalcField(true);
  table->CreateTable();
  table->Open();
  EXPECT_EQ(table->TableLevel(), 4);
  table->AppendRecord({Variant(21)});
  table->SetTableLevel(6);
  table->AlterTable();
  EXPECT_EQ(table->TableLevel(), 6);
  EXPECT_EQ(table->FieldDefsQvl().FieldByName("DUPLA")->CalcExpression(), "@AR * 2");
  EXPECT_EQ(table->FieldByName("DUPLA")->AsInteger(), 42);
}

TEST_F(TableMaintenanceTest, IndexesAreAddedDeletedAndReadBack) {
  auto table = Articles();
  table->AddIndex("ARNEV", "AR;NEV", 0, "AR");
  TStringList names;
  table->GetIndexNames(names);
  ASSERT_GE(names.IndexOf("ARNEV"), 0);
  TIndexDef* def = table->IndexDefs().Find("ARNEV");
  EXPECT_EQ(def->Fields(), "AR;NEV");
  EXPECT_EQ(def->DescFields(), "AR");
  table->SetIndexName("ARNEV");
  EXPECT_EQ(Column(*table, "NEV"),
            (std::vector<std::string>{"csavar", "anya", "alátét", "szeg", "kampó"}));
  table->SetIndexName("");
  table->Close();
  table->DeleteIndex("ARNEV.ind");
  names.Clear();
  table->GetIndexNames(names);
  EXPECT_LT(names.IndexOf("ARNEV"), 0);
  EXPECT_EQ(ErrorOf([&] { table->DeleteIndex("ARNEV"); }).rfind("Deleting index \"ARNEV\"", 0), 0u);
}

// A user index whose tree pages are damaged cannot be chosen; UpdateIndex builds it anew
// from the records (the engine never reads the damaged tree), and so does RepairTable,
// which builds the whole table again.
TEST_F(TableMaintenanceTest, UpdateIndexAndRepairTableMendADamagedIndex) {
  for (bool repair : {false, true}) {
    SCOPED_TRACE(repair ? "RepairTable" : "UpdateIndex");
    auto table = Articles();
    table->Close();
    Db.SetConnected(false);
    Damage("!ARIDX");
    Db.SetConnected(true);
    table->SetIndexName("ARIDX");
    EXPECT_THROW(table->Open(), EDatabaseError);
    EXPECT_FALSE(table->Active());
    table->SetIndexName("");
    table->Open();
    if (repair)
      table->RepairTable();
    else
      table->UpdateIndex("ARIDX");
    table->SetIndexName("ARIDX");
    EXPECT_EQ(Column(*table, "NEV"),
              (std::vector<std::string>{"kampó", "szeg", "alátét", "anya", "csavar"}));
    EXPECT_TRUE(table->FindKey({Variant(200)}));
    EXPECT_EQ(table->FieldByName("NEV")->AsString(), "alátét");
    // A sound index is rebuilt the same way; an empty name rebuilds them all.
    table->UpdateIndex("ARIDX");
    table->UpdateIndex("");
    EXPECT_EQ(table->RecordCount(), 5);
    table->Close();
    table->DeleteTable();
  }
  auto table = Articles();
  EXPECT_EQ(ErrorOf([&] { table->UpdateIndex("NINCS"); }).rfind("Updating index NINCS: ", 0), 0u);
}

// An index file cut in half no longer opens; RepairTable builds it anew from the
// definition its intact first page holds, and the index sorts and finds again. A file
// whose first page is gone too cannot tell its definition: RepairTable repairs the rest
// of the table and reports that index as lost, naming it, its table and its file.
TEST_F(TableMaintenanceTest, RepairTableRebuildsACutIndexAndReportsOneWithoutDefinition) {
  const std::filesystem::path index = std::filesystem::path(Dir) / "Cikk!ARIDX.qvli";
  for (bool firstPageLost : {false, true}) {
    SCOPED_TRACE(firstPageLost ? "first page lost" : "cut in half");
    auto table = Articles();
    table->Close();
    Db.SetConnected(false);
    const auto size = std::filesystem::file_size(index);
    ASSERT_GT(size, 4096u);
    if (firstPageLost) {
      std::fstream file(index, std::ios::in | std::ios::out | std::ios::binary);
      const std::string garbage(size, '\xA5');
      file.write(garbage.data(), std::streamsize(garbage.size()));
    } else {
      std::filesystem::resize_file(index, size / 2);
    }
    Db.SetConnected(true);
    table->SetIndexName("ARIDX");
    EXPECT_THROW(table->Open(), EDatabaseError);
    table->SetIndexName("");
    table->Open();
    if (firstPageLost) {
      const std::string error = ErrorOf([&] { table->RepairTable(); });
      EXPECT_NE(error.find("Index \"ARIDX\" is corrupt"), std::string::npos) << error;
      EXPECT_NE(error.find("table \"Cikk\", file \"Cikk!ARIDX.qvli\""), std::string::npos) << error;
      EXPECT_NE(error.find("the index is lost"), std::string::npos) << error;
      // The rest of the table is whole: its records and its other index.
      table->SetIndexName("NEVIDX");
      EXPECT_EQ(Column(*table, "NEV"),
                (std::vector<std::string>{"alátét", "anya", "csavar", "kampó", "szeg"}));
    } else {
      table->RepairTable();
      EXPECT_EQ(std::filesystem::file_size(index), size);
      table->SetIndexName("ARIDX");
      EXPECT_EQ(Column(*table, "NEV"),
                (std::vector<std::string>{"kampó", "szeg", "alátét", "anya", "csavar"}));
      EXPECT_TRUE(table->FindKey({Variant(200)}));
      EXPECT_EQ(table->FieldByName("NEV")->AsString(), "alátét");
    }
    table->Close();
    table->DeleteTable();
  }
}

TEST_F(TableMaintenanceTest, TablesAreRenamedAndDeletedThroughTheComponent) {
  auto table = Articles();
  table->Close();
  table->RenameTable("Aru");
  EXPECT_EQ(table->TableName(), "Aru");
  EXPECT_FALSE(NewTable("Cikk")->Exists());
  table->Open();
  EXPECT_EQ(table->RecordCount(), 5);
  EXPECT_EQ(ErrorOf([&] { table->DeleteTable(); }),
            "tblX: Cannot perform this operation on an open dataset");
  table->Close();
  table->DeleteTable();
  EXPECT_FALSE(table->Exists());
  EXPECT_EQ(ErrorOf([&] { table->Open(); }).rfind("Opening table \"Aru\"", 0), 0u);
}

// The database component compiles a program from the database directory, selects its module
// "StoredProcs" and runs a procedure by name; the procedure's table statements reach the
// component's tables. Failures name the operation; no arguments travel.
TEST_F(TableMaintenanceTest, DatabaseLoadsAProgramAndRunsItsProcedures) {
  auto table = Articles();
  std::ofstream(std::filesystem::path(Dir) / "StoredProcs.qpl")
      << "procedure Cheaper;\r\n  update Cikk set AR = AR - 1;\r\nendproc;\r\n";
  Db.LoadProgram("StoredProcs.qpl");
  std::vector<Variant> out{Variant(1), Variant("x")};
  Db.ExecuteProcedure("Cheaper", {Variant(5)}, out);
  EXPECT_TRUE(out.empty());
  table->Refresh();
  table->First();
  EXPECT_EQ(table->FieldByName("AR")->AsInteger(), 299);

  EXPECT_EQ(ErrorOf([&] { Db.ExecuteProcedure("Nincs", {}, out); })
                .rfind("Executing procedure \"Nincs\": ", 0),
            0u);
  EXPECT_EQ(ErrorOf([&] { Db.LoadProgram("Hianyzik.qpl"); }).rfind("Loading program \"Hianyzik.qpl\": ", 0),
            0u);
  // The failed load left no program: the procedure is gone.
  EXPECT_NE(ErrorOf([&] { Db.ExecuteProcedure("Cheaper", {}, out); }), "(no error)");
  table->Close();
  Db.SetConnected(false);
  EXPECT_EQ(ErrorOf([&] { Db.LoadProgram("StoredProcs.qpl"); }),
            "Cannot perform this action on a disconnected database");
  EXPECT_EQ(ErrorOf([&] { Db.ExecuteProcedure("Cheaper", {}, out); }),
            "Cannot perform this action on a disconnected database");
}

// Check opens its result table on the check's report: of the open table given, or of the
// whole database when the table given is closed; an open result table is closed first.
TEST_F(TableMaintenanceTest, DatabaseCheckOpensTheReportInTheResultTable) {
  auto table = Articles();
  auto result = NewTable("");
  result->SetName("tblResult");
  Db.Check(*table, *result);
  ASSERT_TRUE(result->Active());
  EXPECT_FALSE(result->TableName().empty());
  const int32_t rows = result->RecordCount();
  EXPECT_GE(rows, 0);
  auto closed = NewTable("Cikk");
  closed->SetName("tblClosed");
  Db.Check(*closed, *result);
  EXPECT_TRUE(result->Active());
  result->Close();
  Db.SetConnected(false);
  EXPECT_EQ(ErrorOf([&] { Db.Check(*closed, *result); }),
            "Cannot perform this action on a disconnected database");
}

namespace {

// A row of the product table as text: ID, name, memo, blob and wide memo ("<null>" for a
// null value).
using TProductRow = std::array<std::string, 5>;

std::string Filler(char c, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i)
    text += char(c + i % 7);
  return text;
}

int32_t LoadInt32(const std::filesystem::path& file, int64_t at) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(at);
  unsigned char b[4] = {};
  in.read(reinterpret_cast<char*>(b), 4);
  return int32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
}

// Cuts a memo or blob file (header: LastBlock at 4, the blob file's block size at 8) so
// many bytes before the end of its last block; the file itself is longer, in whole pages.
void CutBeforeLastBlockEnd(const std::filesystem::path& file, int32_t blockSize, int64_t bytes) {
  const int64_t end = (int64_t(LoadInt32(file, 4)) + 1) * blockSize;
  ASSERT_LE(end, int64_t(std::filesystem::file_size(file)));
  std::filesystem::resize_file(file, uintmax_t(end - bytes));
}

void StoreInt32(const std::filesystem::path& file, int64_t at, int32_t value) {
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(at);
  const char b[4] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
  out.write(b, 4);
}

} // namespace

class RepairLargeValuesTest : public TableMaintenanceTest {
protected:
  // "Termek": ID, NEV, MEGJ memo, KEP blob, LEIRAS wide memo (kept in the blob file).
  std::unique_ptr<TQvlTable> Products() {
    auto table = NewTable("Termek");
    table->FieldDefsQvl().Add("ID", dtInteger, 0, true);
    table->FieldDefsQvl().Add("NEV", dtString, 30, false);
    table->FieldDefsQvl().Add("MEGJ", dtMemo, 0, false);
    table->FieldDefsQvl().Add("KEP", dtBlob, 0, false);
    table->FieldDefsQvl().Add("LEIRAS", dtWideMemo, 0, false);
    table->IndexDefs().Add("PK", "ID", ixPrimary);
    table->CreateTable();
    table->Open();
    return table;
  }

  static void Put(TQvlTable& table, const TProductRow& row) {
    table.FieldByName("NEV")->SetAsString(row[1]);
    const char* names[] = {"MEGJ", "KEP", "LEIRAS"};
    for (int i = 0; i < 3; ++i)
      if (row[size_t(2 + i)] == "<null>")
        table.FieldByName(names[i])->Clear();
      else
        table.FieldByName(names[i])->SetAsString(row[size_t(2 + i)]);
  }

  static void Append(TQvlTable& table, const TProductRow& row) {
    table.Append();
    table.FieldByName("ID")->SetAsInteger(std::stoi(row[0]));
    Put(table, row);
    table.Post();
  }

  // The rows with each long value shortened to its length and a checksum, so that a
  // difference reads in a line.
  static std::map<int, TProductRow> Rows(TQvlTable& table) {
    std::map<int, TProductRow> rows = FullRows(table);
    for (auto& [id, row] : rows)
      row = Short(row);
    return rows;
  }
  static TProductRow Short(TProductRow row) {
    for (std::string& text : row)
      if (text.size() > 40)
        text = std::to_string(text.size()) + " bytes #" +
               std::to_string(std::hash<std::string>{}(text) % 100000);
    return row;
  }
  static std::map<int, TProductRow> Short(std::map<int, TProductRow> rows) {
    for (auto& [id, row] : rows)
      row = Short(row);
    return rows;
  }
  static std::map<int, TProductRow> FullRows(TQvlTable& table) {
    std::map<int, TProductRow> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      TProductRow row;
      const char* names[] = {"ID", "NEV", "MEGJ", "KEP", "LEIRAS"};
      for (size_t i = 0; i < 5; ++i) {
        TField* field = table.FieldByName(names[i]);
        row[i] = field->IsNull() ? "<null>" : field->AsString();
      }
      rows[std::stoi(row[0])] = row;
    }
    return rows;
  }

  // The findings of the engine's check of the table, one line each.
  std::vector<std::string> Findings(TQvlTable& table) {
    TQvlTable result;
    result.SetDatabaseName("Test");
    Db.Check(table, result);
    std::vector<std::string> lines;
    for (result.First(); !result.Eof(); result.Next()) {
      std::string line;
      for (int i = 0; i < result.Fields().Count(); ++i)
        line += result.Fields()[i]->AsString() + " ";
      lines.push_back(line);
    }
    result.Close();
    return lines;
  }
};

// A repair of a table whose memo or blob file is cut mid-block, or whose blob chain loops,
// keeps every value it can read, empties (NULL) those whose chain it cannot, and says after
// the repair which table, which file, how many values and why. The repaired table checks
// clean and repairs again without a word.
TEST_F(RepairLargeValuesTest, UnreadableValuesAreEmptiedAndNamedTheRestKept) {
  // Record 1 and record 6 hold only a blob of five blocks or more, so that record 1's blob
  // starts at block 1 and record 6's ends the blob file; record 6's memo ends the memo file.
  const std::map<int, TProductRow> sound = {
      {1, {"1", "csavar", "<null>", Filler('a', 3000), "<null>"}},
      {2, {"2", "anya", "rövid", "kep", "leírás"}},
      {3, {"3", "alátét", Filler('k', 700), Filler('m', 900), Filler('p', 400)}},
      {4, {"4", "szeg", "<null>", "<null>", "<null>"}},
      {5, {"5", "kampó", "megjegyzés két sor", Filler('b', 5), "x"}},
      {6, {"6", "pánt", Filler('q', 1500), Filler('c', 3000), "<null>"}},
  };
  const std::filesystem::path memo = std::filesystem::path(Dir) / "Termek.qvlm";
  const std::filesystem::path blob = std::filesystem::path(Dir) / "Termek.qvlb";
  struct TCase {
    const char* What;
    std::function<void()> Damage;
    std::set<std::pair<int, int>> Lost; // (ID, column 2 memo / 3 blob)
    std::string Report;
  };
  const std::vector<TCase> cases = {
      {"blob file cut mid-block",
       [&] {
         const int32_t block = LoadInt32(blob, 8);
         CutBeforeLastBlockEnd(blob, block, block * 5 / 2);
       },
       {{6, 3}},
       "1 value of file \"Termek.qvlb\" (the file is cut short)"},
      {"blob chain looped",
       [&] {
         const int32_t block = LoadInt32(blob, 8);
         ASSERT_EQ(LoadInt32(blob, block * 1), 2); // record 1's chain: 1, 2, 3 ...
         StoreInt32(blob, int64_t(block) * 2, 1);
       },
       {{1, 3}},
       "1 value of file \"Termek.qvlb\" (a chain of its blocks is damaged)"},
      {"memo file cut mid-block",
       [&] { CutBeforeLastBlockEnd(memo, 256, 600); },
       {{6, 2}},
       "1 value of file \"Termek.qvlm\" (the file is cut short)"},
      {"both files cut",
       [&] {
         CutBeforeLastBlockEnd(memo, 256, 600);
         const int32_t block = LoadInt32(blob, 8);
         CutBeforeLastBlockEnd(blob, block, block * 5 / 2);
       },
       {{6, 2}, {6, 3}},
       "1 value of file \"Termek.qvlm\" (the file is cut short); 1 value of file "
       "\"Termek.qvlb\" (the file is cut short)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto table = Products();
    for (const auto& [id, row] : sound)
      Append(*table, row);
    ASSERT_EQ(Rows(*table), Short(sound));
    ASSERT_GE(LoadInt32(blob, 8), 0);
    ASSERT_LT(LoadInt32(blob, 8) * 5 / 2 * 2, 3000); // record 6's blob spans 3 blocks or more
    table->Close();
    Db.SetConnected(false);
    c.Damage();
    Db.SetConnected(true);
    table->Open();
    const std::string error = ErrorOf([&] { table->RepairTable(); });
    EXPECT_EQ(error.rfind("Repairing table Termek: ", 0), 0u) << error;
    EXPECT_NE(error.find("Table \"Termek\" is repaired, but values could not be read and are "
                         "now empty: " +
                         c.Report),
              std::string::npos)
        << error;
    ASSERT_TRUE(table->Active());
    std::map<int, TProductRow> expected = sound;
    for (const auto& [id, column] : c.Lost)
      expected[id][size_t(column)] = "<null>";
    EXPECT_EQ(Rows(*table), Short(expected));
    EXPECT_EQ(Findings(*table), std::vector<std::string>{});
    // Sound now: a second repair changes nothing and says nothing.
    table->RepairTable();
    EXPECT_EQ(Rows(*table), Short(expected));
    // And the table takes new large values again.
    ASSERT_TRUE(table->Locate("ID", Variant(6), {}));
    table->Edit();
    table->FieldByName("KEP")->SetAsString(Filler('z', 2000));
    table->Post();
    expected[6][3] = Filler('z', 2000);
    EXPECT_EQ(Rows(*table), Short(expected));
    table->Close();
    table->DeleteTable();
  }
}

// A repair of a sound table changes no value, whatever ordinary edits came before it.
TEST_F(RepairLargeValuesTest, RepairOfASoundTableChangesNoValue) {
  std::mt19937 random(20261217);
  const auto pick = [&](int n) { return int(random() % uint32_t(n)); };
  const auto value = [&](char c) -> std::string {
    switch (pick(4)) {
    case 0:
      return "<null>";
    case 1:
      return Filler(c, size_t(1 + pick(20)));
    default:
      return Filler(c, size_t(200 + pick(6000)));
    }
  };
  auto table = Products();
  std::map<int, TProductRow> rows;
  int nextId = 1;
  for (int round = 0; round < 3; ++round) {
    for (int step = 0; step < 60; ++step) {
      const int action = rows.empty() ? 0 : pick(3);
      if (action == 0) {
        TProductRow row{std::to_string(nextId++), "t" + std::to_string(pick(1000)), value('a'),
                        value('h'), value('p')};
        Append(*table, row);
        rows[std::stoi(row[0])] = row;
        continue;
      }
      auto at = rows.begin();
      std::advance(at, pick(int(rows.size())));
      ASSERT_TRUE(table->Locate("ID", Variant(at->first), {}));
      if (action == 1) {
        table->Delete();
        rows.erase(at);
      } else {
        TProductRow& row = at->second;
        row = {row[0], row[1], value('c'), value('j'), value('r')};
        table->Edit();
        Put(*table, row);
        table->Post();
      }
    }
    ASSERT_EQ(Rows(*table), Short(rows));
    table->RepairTable();
    EXPECT_EQ(Rows(*table), Short(rows)) << "round " << round;
    EXPECT_EQ(Findings(*table), std::vector<std::string>{});
  }
}

// A data file cut inside its records: a forced open and a repair keep every whole record
// before the cut with its memo, and once the new table has taken the old one's place the
// repair fails naming the table, the file and how many records were lost (the header's
// count less those kept). The repaired table checks clean, takes new rows, and repairs
// again without a word. A sound table, opened the same way, loses nothing and hears nothing.
TEST_F(RepairLargeValuesTest, ADataFileCutInsideItsRecordsKeepsEveryWholeRecord) {
  const int rows = 300;
  const auto name = [](int id) {
    char text[16];
    std::snprintf(text, sizeof text, "n%04d", id);
    return std::string(text);
  };
  // Every seventh memo spans several memo blocks.
  const auto memo = [](int id) {
    return id % 7 == 0 ? Filler('a', size_t(600 + id)) : "megjegyzés " + std::to_string(id);
  };
  const std::filesystem::path data = std::filesystem::path(Dir) / "D.qvlt";
  // Where the file is cut: inside the name of a record (so that record and every later one
  // are lost), or not at all; and the rows kept, by hand from where the cut falls.
  struct TCase {
    const char* What;
    int CutInRecord; // 0: the file is left whole
    int Kept;
  };
  const std::vector<TCase> cases = {
      {"cut inside record 150", 150, 149},
      {"cut inside the first record", 1, 0},
      {"sound", 0, rows},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto table = NewTable("D");
    table->FieldDefsQvl().Add("ID", dtInteger, 0, true);
    table->FieldDefsQvl().Add("S", dtString, 20, false);
    table->FieldDefsQvl().Add("M", dtMemo, 0, false);
    table->IndexDefs().Add("PK", "ID", ixPrimary);
    table->CreateTable();
    table->Open();
    for (int id = 1; id <= rows; ++id)
      table->AppendRecord({Variant(id), Variant(name(id)), Variant(memo(id))});
    table->Close();
    Db.SetConnected(false);
    if (c.CutInRecord > 0) {
      std::ifstream in(data, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      const size_t at = bytes.find(name(c.CutInRecord));
      ASSERT_NE(at, std::string::npos);
      ASSERT_EQ(bytes.find(name(c.CutInRecord), at + 1), std::string::npos);
      std::filesystem::resize_file(data, at + 2);
      // Without force the open refuses the file, naming it.
      Db.SetConnected(true);
      const std::string refused = ErrorOf([&] { table->Open(); });
      EXPECT_NE(refused.find("file \"D.qvlt\""), std::string::npos) << refused;
      ASSERT_FALSE(table->Active());
      Db.SetConnected(false);
    }
    Db.SetConnected(true);
    table->OpenMode = tomForce;
    table->Open();
    table->OpenMode = tomDefault;
    const std::string error = ErrorOf([&] { table->RepairTable(); });
    if (c.Kept == rows) {
      EXPECT_EQ(error, "(no error)");
    } else {
      const int lost = rows - c.Kept;
      EXPECT_EQ(error, "Repairing table D: Table \"D\" is repaired, but " + std::to_string(lost) +
                           " records of file \"D.qvlt\" could not be read and are lost (the file "
                           "is cut short)");
    }
    ASSERT_TRUE(table->Active());
    std::map<int, std::pair<std::string, std::string>> expected, found;
    for (int id = 1; id <= c.Kept; ++id)
      expected[id] = {name(id), memo(id)};
    for (table->First(); !table->Eof(); table->Next())
      found[table->FieldByName("ID")->AsInteger()] = {table->FieldByName("S")->AsString(),
                                                      table->FieldByName("M")->AsString()};
    EXPECT_TRUE(found == expected) << found.size() << " rows of " << expected.size();
    EXPECT_EQ(Findings(*table), std::vector<std::string>{});
    // Sound now: new rows go in (the lost keys among them), a repair says nothing.
    if (c.Kept < rows)
      table->AppendRecord({Variant(rows), Variant(name(rows)), Variant(memo(rows))});
    table->AppendRecord({Variant(rows + 1), Variant("uj"), Variant(Filler('u', 900))});
    table->RepairTable();
    EXPECT_EQ(table->RecordCount(), c.Kept + (c.Kept < rows ? 2 : 1));
    ASSERT_TRUE(table->Locate("ID", Variant(rows + 1), {}));
    EXPECT_EQ(table->FieldByName("M")->AsString(), Filler('u', 900));
    table->Close();
    // And it opens as usual again.
    table->Open();
    table->Close();
    table->DeleteTable();
  }
}
