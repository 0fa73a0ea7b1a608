// The fixture of the program's GUI tests that work on data: a fresh program database per
// test (a copy of one made by ProgramDatabase::Create once and kept below
// $ORMIDAL_TEST_TMP for every test process of the same schema), the data module on it
// with every table open, and rows seeded from C++ tables.
//
//   class PartnerTest : public AppFixture {};
//   TEST_F(PartnerTest, ...) {
//     Seed("Partner", {"NEV", "TELEP"}, {{"Kovács Kft.", "Budapest"}});
//     DataModule->tbl_Partner->...
//   }
#pragma once

#include "DataModule2.h"
#include "GuiTestKit.h"
#include "ProgramDatabase.h"
#include "QvlDatabase.h"
#include "QvlTable.h"
#include "TestDir.h"
#include "Variants.h"

#include <QApplication>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace AppTest {

// A name that changes with the schema and the reference data, so a kept database is
// never one of an older shape.
inline std::string SchemaStamp() {
  std::string text;
  for (const Schema::TTable& table : Schema::Tables()) {
    text += table.Name + "|" + table.DatabaseName();
    for (const Schema::TColumn& column : table.Columns)
      text += column.Name + char('0' + int(column.Kind)) + std::to_string(column.Size);
    for (const Schema::TIndex& index : table.Indexes)
      text += index.Name + "=" + index.Column;
  }
  for (const ProgramDatabase::TReferenceRows& rows : ProgramDatabase::ReferenceRows())
    for (const std::vector<std::string>& row : rows.Rows)
      for (const std::string& value : row)
        text += value + ";";
  return std::to_string(std::hash<std::string>()(text));
}

// The directory of an empty program database for this schema, made on first use: built
// in a directory of its own and renamed into place, so test processes running side by
// side never see half of one.
inline std::string TemplateDatabase() {
  namespace fs = std::filesystem;
  const char* root = std::getenv("ORMIDAL_TEST_TMP");
  const std::string base = std::string(root && *root ? root : "/tmp");
  const std::string dir = base + "/appdb-" + SchemaStamp();
  if (fs::is_directory(dir)) return dir;
  const std::string building = dir + ".building-" + std::to_string(getpid());
  std::error_code ec;
  fs::remove_all(building, ec);
  ProgramDatabase::Create(building);
  fs::rename(building, dir, ec);
  if (ec) fs::remove_all(building, ec); // another process was first
  return dir;
}

// Copies the template's table files into target (not the template's control file: the
// engine writes one of its own for the copy).
inline void CopyTemplate(const std::string& target) {
  namespace fs = std::filesystem;
  fs::create_directories(target);
  for (const auto& entry : fs::directory_iterator(TemplateDatabase()))
    if (entry.path().extension() != ".qvld")
      fs::copy_file(entry.path(), fs::path(target) / entry.path().filename());
}

// Appends a row with one text column set to the table of the database in dir, through a
// connection of its own (no data module needed).
inline void AppendRow(const std::string& dir, const std::string& tableName,
                      const std::string& column, const std::string& value) {
  TQvlDatabase database;
  database.SetDatabaseName("AppTestRows");
  database.SetLocation(dir);
  database.SetConnected(true);
  TQvlTable table;
  table.SetDatabaseName("AppTestRows");
  table.SetTableName(tableName);
  table.Open();
  table.Append();
  table.FieldByName(column)->SetAsString(value);
  table.Post();
  table.Close();
  database.SetConnected(false);
}

} // namespace AppTest

class AppFixture : public GuiTest::Fixture {
protected:
  void SetUp() override {
    GuiTest::Fixture::SetUp();
    ASSERT_FALSE(FTemp.Path().empty());
    DataDir = FTemp.Path() + "/data";
    AppTest::CopyTemplate(DataDir);
    DataModule = std::make_unique<TDataModule2>(DataDir);
    DataModule->OpenAll();
  }
  void TearDown() override {
    DataModule.reset();
    GuiTest::Fixture::TearDown();
  }

  // Appends rows to a table through its component (its events run as for a user's
  // posts) and makes the first record current.
  void Seed(const std::string& shortName, const std::vector<std::string>& columns,
            const std::vector<std::vector<Variant>>& rows) {
    TQvlTable* table = DataModule->TableByShortName(shortName);
    ASSERT_NE(table, nullptr) << shortName;
    for (const std::vector<Variant>& row : rows) {
      ASSERT_EQ(row.size(), columns.size()) << shortName;
      table->Append();
      for (size_t i = 0; i < columns.size(); ++i)
        table->FieldByName(columns[i])->SetAsVariant(row[i]);
      table->Post();
    }
    table->First();
    SettleLocks(*table);
  }

  // Waits until the engine's deferred unlock has given back the write lock that the last
  // posts left held, so that a test's next change never meets the unlock thread busy
  // flushing (the data module waits only 10 ms for a lock).
  static void SettleLocks(TQvlTable& table) {
    auto usage = std::make_unique<TQvlDbTableUsage>();
    for (int attempt = 0; attempt < 2000; ++attempt) {
      table.GetUsage(*usage);
      if (usage->WriteCount == 0 && usage->UpgradeCount == 0) return;
      usleep(5000);
    }
    ADD_FAILURE() << table.TableName() << " keeps its write lock";
  }

  // Every row of a table whatever its filter lets through (a staging table's rows of
  // every key); the filter text and flag are put back.
  static int AllStagedRows(TQvlTable& table) {
    const std::string filter = table.Filter();
    const bool filtered = table.Filtered();
    table.SetFiltered(false);
    table.Refresh();
    const int rows = table.RecordCount();
    table.SetFilter(filter);
    table.SetFiltered(filtered);
    return rows;
  }

  // The values of one column over the table's current view, in its order.
  static std::vector<std::string> ColumnOf(TQvlTable& table, const std::string& column) {
    std::vector<std::string> values;
    for (table.First(); !table.Eof(); table.Next())
      values.push_back(table.FieldByName(column)->AsString());
    table.First();
    return values;
  }

  std::string DataDir;
  std::unique_ptr<TDataModule2> DataModule;

private:
  TTestDir FTemp;
};
