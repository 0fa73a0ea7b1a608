// A dataset batch move between two engine tables killed at changes spread over the run, or
// with writes failing from some change on: the target opens afterwards and checks clean,
// its index holds exactly its records, and its records are whole and the source's first
// ones in order (what was moved before the stop stays, nothing half-moved).
#include "DataSetFixture.h"
#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "QvlBatchMove.h"
#include "QvlDatabase.h"
#include "QvlInterfaceFrame.h"
#include "QvlLocalSession.h"
#include "QvlServices.h"
#include "hvFileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr int RowCount = 25;

std::string CodeOf(int n) {
  return "c" + std::to_string(100 + n);
}

class BatchMoveCrash : public OsTestDir {
protected:
  std::string Location() const { return Dir + "/db"; }

  // A fresh database: Src with RowCount records (code, its number), an empty Dst with a
  // primary key on Code.
  void Build() {
    fs::remove_all(Location());
    fs::create_directory(Location());
    ASSERT_TRUE(CreateDirectoryDatabase(Location()));
    const int16_t sess = QvlCreateSession(U(Location()).c_str());
    ASSERT_EQ(QvlSessOpenDb(sess, U(Location()).c_str(), u"", u"", 0, 0), 0);
    for (const char* name : {"Src", "Dst"}) {
      TQvlFieldSpec fields[] = {MakeField("Code", 1, 10), MakeField("Qty", 16, 0)};
      const TQvlKeySpec key = PrimaryKey("ByCode", "Code");
      TQvlTableInfo info{};
      FillSpecText(info.FileName, name);
      info.Level = 6;
      info.Capacity = 100;
      ASSERT_EQ(QvlSessCreateTable(sess, &info, u"", 2, fields, 1, &key, 0, nullptr, 0, nullptr),
                0);
    }
    const int16_t stmt = QvlSessCreateStatement(sess);
    for (int n = 1; n <= RowCount; ++n) {
      const std::u16string text =
          U("insert into Src (Code, Qty) values ('" + CodeOf(n) + "', " + std::to_string(n) + ")");
      ASSERT_EQ(QvlStmtSetSqlText(stmt, text.c_str()), 0);
      ASSERT_EQ(QvlStmtPrepare(stmt, 0), 0);
      ASSERT_EQ(QvlStmtExecute(stmt), 1);
    }
    QvlSessDelete(sess);
  }

  // Moves Src into Dst through the dataset components with the data files behind the
  // failing file system; answers the records moved (negative: the move raised) and the
  // changes of the whole run in changes.
  int32_t Move(int64_t& changes, ThvFileSystem& inner, int64_t killAt, int64_t failFrom) {
    int32_t moved = -1;
    TQvlDatabase db;
    db.SetDatabaseName("Crash");
    db.SetLocation(Location());
    db.LockingTimeout = 0;
    db.SetConnected(true);
    auto owned = std::make_unique<TCountingFaultFileSystem>(inner, changes);
    TFaultFileSystem* faulty = owned.get();
    LocalSessionOfHandle(db.Handle())->Services()->SetDataFileSystem(std::move(owned));
    if (killAt > 0) faulty->KillAt(faulty->Changes() + killAt);
    if (failFrom >= 0) faulty->FailFrom(faulty->Changes() + failFrom);
    try {
      TTestTable source, target;
      source.TableName = "Src";
      target.TableName = "Dst";
      source.SetDatabaseName("Crash");
      target.SetDatabaseName("Crash");
      source.Open();
      target.Open();
      TQvlBatchMove move;
      move.SetQvlDataSet(&target);
      move.SetDataSet(&source);
      move.Execute();
      moved = move.MovedCount();
    } catch (const std::exception&) {
      moved = -2;
    }
    try {
      // Closing writes what is still cached: the kill or the failures reach it too.
      db.SetConnected(false);
    } catch (const std::exception&) {
    }
    return moved;
  }

  // Reopened: the target checks clean, its index holds as many records as the table, and
  // the records are whole and the source's first ones.
  void CheckAfter(bool mustBeComplete) {
    TQvlDatabase db;
    db.SetDatabaseName("Check");
    db.SetLocation(Location());
    db.SetConnected(true);
    TTestTable target;
    target.TableName = "Dst";
    target.SetDatabaseName("Check");
    target.Open();
    std::vector<std::string> rows;
    for (target.First(); !target.Eof(); target.Next())
      rows.push_back(target.FieldByName("Code")->AsString() + " " +
                     target.FieldByName("Qty")->AsString());
    std::vector<std::string> expected;
    for (int n = 1; n <= int(rows.size()); ++n)
      expected.push_back(CodeOf(n) + " " + std::to_string(n));
    EXPECT_EQ(rows, expected);
    if (mustBeComplete) {
      EXPECT_EQ(rows.size(), size_t(RowCount));
    }
    const int16_t rltn = QvlTableGetRltnHdl(target.Handle());
    const int16_t byIndex = QvlTableClone(target.Handle());
    ASSERT_GT(byIndex, 0);
    ASSERT_EQ(QvlTableSetIndex(byIndex, u"ByCode", false), 0);
    size_t indexed = 0;
    for (int32_t s = QvlTableFirst(byIndex); s == 1; s = QvlTableMoveBy(byIndex, 1) == 0 ? 1 : 0)
      ++indexed;
    EXPECT_EQ(indexed, rows.size());
    QvlTableDelete(byIndex);
    EXPECT_GT(QvlSessCheckTable(db.Handle(), rltn, nullptr), 0);
  }
};

} // namespace

TEST_F(BatchMoveCrash, AKillAtAnyChangeLeavesTheSourcesFirstRecordsWhole) {
  Build();
  ThvOSFileSystem inner(Location());
  int64_t changes = 0;
  ASSERT_EQ(Move(changes, inner, 0, -1), RowCount);
  CheckAfter(true);
  const int killed = KillAtChangesOfARun(
      Dir + "/changes.log", [&] { Build(); },
      [&](int64_t killAt) -> int64_t {
        int64_t made = 0;
        const int32_t r = Move(made, inner, killAt, -1);
        return r == RowCount ? made : -1;
      },
      [&] { CheckAfter(false); }, 12);
  EXPECT_GT(killed, 0);
}

TEST_F(BatchMoveCrash, FailingWritesEndTheMoveWithAnErrorAndKeepWhatWasMoved) {
  ThvOSFileSystem inner(Location());
  for (int64_t from : {0, 1, 3, 8, 20, 60}) {
    SCOPED_TRACE("failing from change " + std::to_string(from));
    Build();
    int64_t changes = 0;
    const int32_t result = Move(changes, inner, 0, from);
    EXPECT_TRUE(result == RowCount || result == -2) << result;
    CheckAfter(false);
  }
}
