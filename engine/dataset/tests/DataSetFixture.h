// The fixture of the engine dataset tests: a directory database in a fresh directory, its
// database component "Test" (locks time out at once, so a record another process holds is
// refused instead of waited for), and tables made through the flat interface.
#pragma once

#include "TestTable.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The primary key name over the columns fields.
inline TQvlKeySpec PrimaryKey(const std::string& name, const std::string& fields) {
  TQvlKeySpec key{};
  key.IsPrimaryKey = true;
  FillSpecText(key.Name, name);
  FillSpecText(key.Fields, fields);
  return key;
}

class DataSetTest : public OsTestDir {
protected:
  void SetUp() override {
    OsTestDir::SetUp();
    ASSERT_TRUE(CreateDirectoryDatabase(Dir));
    Db.SetDatabaseName("Test");
    Db.SetLocation(Dir);
    Db.LockingTimeout = 0;
    Db.SetConnected(true);
  }

  bool CreateTable(const std::string& name, std::vector<TQvlFieldSpec> fields,
                   std::vector<TQvlKeySpec> keys = {}) {
    TQvlFieldSpec* specs = fields.data();
    TQvlTableInfo info{};
    FillSpecText(info.FileName, name);
    info.Level = 6;
    info.Capacity = 100;
    return QvlSessCreateTable(Db.Handle(), &info, u"", int16_t(fields.size()), specs,
                              int16_t(keys.size()), keys.data(), 0, nullptr, 0, nullptr) == 0;
  }

  std::unique_ptr<TTestTable> OpenTable(const std::string& name) {
    auto table = std::make_unique<TTestTable>();
    table->SetName("Tbl");
    table->TableName = name;
    table->SetDatabaseName("Test");
    table->Open();
    return table;
  }

  // A table "Items" with a text and a number column, holding the given names in order.
  std::unique_ptr<TTestTable> Items(const std::vector<std::string>& names) {
    EXPECT_TRUE(CreateTable("Items", {MakeField("Name", 1, 20), MakeField("Qty", 16, 0)}));
    auto table = OpenTable("Items");
    int qty = 1;
    for (const std::string& name : names) {
      table->Append();
      table->FieldByName("Name")->SetAsString(name);
      table->FieldByName("Qty")->SetAsInteger(qty++);
      table->Post();
    }
    table->First();
    return table;
  }

  // Connects db, named "Child", to the test's database: the database component of a
  // forked second process (its own session), by default refusing at once what others hold.
  void ConnectChildDatabase(TQvlDatabase& db, int32_t lockingTimeout = 0) {
    db.SetDatabaseName("Child");
    db.SetLocation(Dir);
    db.LockingTimeout = lockingTimeout;
    db.SetConnected(true);
  }

  // The body of a forked second process: its answer is the process's exit code; an
  // exception ends it with 4 (never back into the test runner of the copied process).
  [[noreturn]] static void RunChild(const std::function<int()>& body) {
    int code = 4;
    try {
      code = body();
    } catch (...) {
    }
    _exit(code);
  }

  // Waits for a forked second process and expects it to have ended with code 0.
  static void ExpectChildSucceeded(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  // The values of a column from the first record to the last.
  static std::vector<std::string> Column(TDataSet& table, const std::string& name) {
    std::vector<std::string> values;
    table.First();
    while (!table.Eof()) {
      values.push_back(table.FieldByName(name)->AsString());
      table.Next();
    }
    return values;
  }

  TQvlDatabase Db;
};
