#include "DataSetFixture.h"

#include "QvlTable.h"

#include <filesystem>
#include <fstream>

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
