// The fixture of the engine dataset tests: a directory database in a fresh directory, its
// database component "Test" (locks time out at once, so a record another process holds is
// refused instead of waited for), and tables made through the flat interface.
#pragma once

#include "ExecChild.h"
#include "TestTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// The primary key name over the columns fields.
inline TQvlKeySpec PrimaryKey(const std::string& name, const std::string& fields) {
  TQvlKeySpec key{};
  key.IsPrimaryKey = true;
  FillSpecText(key.Name, name);
  FillSpecText(key.Fields, fields);
  return key;
}

// The pipe ends one process of a two-process test reads from and writes to.
struct TPeerPipes {
  int Read = -1;
  int Write = -1;
  TPeerPipes() = default;
  TPeerPipes(const TPeerPipes&) = delete;
  TPeerPipes& operator=(const TPeerPipes&) = delete;
  // Closed when a failed step leaves the test early: the other process reads the end.
  ~TPeerPipes() { Close(); }
  void Close() {
    for (int* fd : {&Read, &Write})
      if (*fd >= 0) close(std::exchange(*fd, -1));
  }
};

class DataSetTest : public OsTestDir {
protected:
  void SetUp() override {
    OsTestDir::SetUp();
    if (const char* child = std::getenv(ChildVariable)) {
      // The second process: the database is the first one's.
      char* rest = nullptr;
      FChildPipes.Read = int(std::strtol(child, &rest, 10));
      FChildPipes.Write = int(std::strtol(rest, &rest, 10));
      Dir = rest + 1;
      return;
    }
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

  // Whether this process is the second one of a two-process test (started by StartChild).
  bool IsChild() const { return FChildPipes.Read >= 0; }

  // Starts the second process of a two-process test: this test program run afresh on the
  // current test alone, which then plays the child (IsChild). Not a fork left running: a
  // fork copies this process as it is, with the locks its other threads hold at that
  // moment (a table's unlock thread writing its pages, the memory allocator's, a
  // sanitizer's), which the copy would wait for forever. pipes receives this side's ends;
  // the child holds only its own, so either process that ends ends the other's wait.
  pid_t StartChild(TPeerPipes& pipes) {
    int toChild[2], toParent[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(toParent, O_CLOEXEC) != 0) return -1;
    const pid_t pid = StartTestProgram(ChildVariable,
                                       std::to_string(toChild[0]) + " " +
                                           std::to_string(toParent[1]) + " " + Dir,
                                       {toChild[0], toParent[1]});
    close(toChild[0]);
    close(toParent[1]);
    pipes.Read = toParent[0];
    pipes.Write = toChild[1];
    return pid;
  }

  // The body of the second process, given its pipe ends: its answer 0 is success; an
  // exception counts as 4.
  void RunChild(const std::function<int(int read, int write)>& body) {
    int code = 4;
    try {
      code = body(FChildPipes.Read, FChildPipes.Write);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the second process: " << e.what();
    } catch (...) {
    }
    EXPECT_EQ(code, 0);
    FChildPipes.Close();
  }

  // Waits for the second process and expects it to have ended with code 0; closes this
  // side's pipe ends.
  static void ExpectChildSucceeded(pid_t pid, TPeerPipes& pipes) {
    pipes.Close();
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

private:
  static constexpr const char* ChildVariable = "ORMIDAL_DATASET_CHILD";
  TPeerPipes FChildPipes;
};
