// Bulk changes through a table handle, killed at changes spread over the run or with writes
// failing from some change on: the table opens afterwards, checks clean and its index holds
// exactly its records. Deleting the marked records leaves a first part of the marks gone;
// a search and replace leaves every record either as it was or replaced, never both or lost.
#include "QvlInterface.h"

#include "AnsiCodePage.h"
#include "FaultFileSystem.h"
#include "ItemsTableSupport.h"
#include "KillHarness.h"
#include "QvlInterfaceFrame.h"
#include "QvlLocalSession.h"
#include "QvlRelation.h"
#include "QvlServices.h"
#include "TestDir.h"
#include "hvFileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

namespace {

namespace fs = std::filesystem;

constexpr int RecordCount = 40;
// Every third record is marked, from the last one down: the walk deletes in that order.
std::vector<int> MarkedOrder() {
  std::vector<int> marks;
  for (int n = RecordCount; n >= 1; --n)
    if (n % 3 == 0) marks.push_back(n);
  return marks;
}

// The bulk operations a run makes on its table handle: 0 when complete.
int16_t DeleteMarkedOperation(int16_t t) {
  for (int n : MarkedOrder())
    QvlTableAddMark(t, n);
  return QvlTableDeleteMarkedRecs(t, nullptr, false);
}
int16_t ReplaceOperation(int16_t t) {
  const int32_t n = QvlTableReplace(t, u"", u"Name := 'x' + Name;", nullptr, false);
  return n == RecordCount ? int16_t(0) : n < 0 ? int16_t(n) : int16_t(-1);
}
using TOperation = int16_t (*)(int16_t t);

class BulkChangeCrash : public OsTestDir {
public:
  std::u16string Location() const { return Utf8ToWide(Dir); }

  // A fresh table of RecordCount records with an index on Name.
  void Build() {
    for (const auto& entry : fs::directory_iterator(Dir))
      fs::remove_all(entry.path());
    const int16_t sess = QvlCreateSession(Location().c_str());
    ASSERT_GT(sess, 0);
    ASSERT_EQ(QvlSessOpenDb(sess, Location().c_str(), u"", u"", 0, 0), 0);
    int16_t rltn = 0;
    CreateItemsTable(sess, rltn);
    if (HasFatalFailure()) return;
    const int16_t t = QvlTableCreate(rltn, u"Fill");
    TQvlRelation& r = *RelationOfHandle(rltn);
    std::vector<uint8_t> buffer(size_t(QvlTableGetRecordSize(t)));
    for (int n = 1; n <= RecordCount; ++n) {
      ASSERT_EQ(QvlTableAppend(t), 0);
      ASSERT_EQ(QvlTableGetRecord(t, buffer.data(), int32_t(buffer.size())), 0);
      const WideString name = Utf8ToWide(NameOf(n));
      r.SetAsStringW(buffer.data(), 1, &name, false);
      ASSERT_EQ(QvlTableSetRecord(t, buffer.data(), int32_t(buffer.size())), 0);
      ASSERT_EQ(QvlTableAppendConfirm(t), 0);
    }
    ASSERT_EQ(QvlSessDelete(sess), 0);
  }

  // Opens the database with the session's data files behind the failing file system, runs
  // the operation on a table handle and closes: the operation's result.
  int16_t Run(TOperation operation, ThvFileSystem& inner, int64_t killAt, int64_t failFrom,
              int64_t* changes = nullptr) {
    TItemsUnderFaults run;
    const int16_t t = OpenItemsUnderFaults(Location(), std::make_unique<TFaultFileSystem>(inner),
                                           u"Bulk", killAt, failFrom, run);
    const int16_t sess = run.Sess, rltn = run.Rltn;
    TFaultFileSystem* faulty = run.Faulty;
    if (t < 1) return t;
    const int16_t result = operation(t);
    // The table's cached pages are written here, so that the count (taken while the session,
    // which owns the file system, still exists) holds nearly every change of the run.
    if (TQvlRelation* relation = RelationOfHandle(rltn)) relation->Flush(0);
    if (changes) *changes = faulty->Changes();
    // Closing writes what is still cached: the kill or the failures reach it too.
    QvlSessDelete(sess);
    return result;
  }

  // Opened again: the table checks clean and its index walk and record walk agree; the
  // names found go to the check.
  void CheckAfter(const std::function<void(const std::multiset<std::string>&)>& checkNames) {
    int16_t sess = 0, rltn = 0, t = 0;
    ASSERT_NO_FATAL_FAILURE(OpenItemsForCheck(Location(), sess, rltn, t));
    TQvlRelation& r = *RelationOfHandle(rltn);
    auto walk = [&] {
      std::multiset<std::string> names;
      std::vector<uint8_t> buffer(size_t(QvlTableGetRecordSize(t)));
      for (int32_t s = QvlTableFirst(t); s == 1; s = QvlTableMoveBy(t, 1) == 0 ? 1 : 0) {
        QvlTableGetRecord(t, buffer.data(), int32_t(buffer.size()));
        WideString name;
        r.GetAsStringW(buffer.data(), 1, name);
        names.insert(WideToUtf8(name));
      }
      return names;
    };
    const std::multiset<std::string> byNumber = walk();
    ASSERT_EQ(QvlTableSetIndex(t, u"ByName", false), 0);
    EXPECT_EQ(walk(), byNumber);
    checkNames(byNumber);
    const int16_t check = QvlSessCheckTable(sess, rltn, nullptr);
    EXPECT_GT(check, 0);
    EXPECT_EQ(QvlRltnRecordCount(rltn), int32_t(byNumber.size()));
    QvlSessDelete(sess);
  }

  // The names gone are the first k of the marks.
  void CheckDeleted(bool mustBeComplete) {
    CheckAfter([&](const std::multiset<std::string>& byNumber) {
      size_t gone = 0;
      const std::vector<int> marks = MarkedOrder();
      while (gone < marks.size() && !byNumber.count(NameOf(marks[gone])))
        ++gone;
      std::multiset<std::string> expected;
      for (int n = 1; n <= RecordCount; ++n)
        expected.insert(NameOf(n));
      for (size_t i = 0; i < gone; ++i)
        expected.erase(NameOf(marks[i]));
      EXPECT_EQ(byNumber, expected) << gone << " marked records gone";
      if (mustBeComplete) {
        EXPECT_EQ(gone, marks.size());
      }
    });
  }

  // Every record once, as it was or replaced.
  void CheckReplaced(bool mustBeComplete) {
    CheckAfter([&](const std::multiset<std::string>& byNumber) {
      EXPECT_EQ(byNumber.size(), size_t(RecordCount));
      size_t replaced = 0;
      for (int n = 1; n <= RecordCount; ++n) {
        const size_t before = byNumber.count(NameOf(n)), after = byNumber.count("x" + NameOf(n));
        EXPECT_EQ(before + after, 1u) << NameOf(n);
        replaced += after;
      }
      if (mustBeComplete) {
        EXPECT_EQ(replaced, size_t(RecordCount));
      }
    });
  }

  // A whole run, then runs killed at changes spread over it (every change with long tests).
  void KillSweep(TOperation operation, void (BulkChangeCrash::*check)(bool)) {
    Build();
    ThvOSFileSystem inner(Dir);
    ASSERT_EQ(Run(operation, inner, 0, -1), 0);
    (this->*check)(true);
    // The number of changes a whole run makes, counted in a child on a fresh table.
    Build();
    TKillLog log(Dir + "/changes.log");
    const TKillOutcome counted = RunUntilKilled([&] {
      int64_t changes = 0;
      const int16_t r = Run(operation, inner, 0, -1, &changes);
      log.Mark(changes);
      return r == 0 ? 0 : 1;
    });
    ASSERT_EQ(counted.ExitCode, 0);
    const int64_t total = log.Last();
    log.Reset();
    ASSERT_GT(total, 4);
    const int64_t stride = LongTestsWanted() ? 1 : std::max<int64_t>(1, total / 10);
    int killed = 0;
    // The closing writes come after the count: a few kills reach into them.
    for (int64_t at = 1; at < total + 4; at += stride) {
      SCOPED_TRACE("kill at change " + std::to_string(at));
      Build();
      const TKillOutcome out = RunUntilKilled([&] {
        Run(operation, inner, at, -1);
        return 0;
      });
      EXPECT_TRUE(out.Killed || out.ExitCode == 0);
      killed += out.Killed ? 1 : 0;
      (this->*check)(false);
    }
    EXPECT_GT(killed, 0);
  }

  void FailSweep(TOperation operation, void (BulkChangeCrash::*check)(bool)) {
    ThvOSFileSystem inner(Dir);
    for (int64_t from : {0, 1, 3, 8, 20}) {
      SCOPED_TRACE("failing from change " + std::to_string(from));
      Build();
      Run(operation, inner, 0, from);
      (this->*check)(false);
    }
  }
};

} // namespace

TEST_F(BulkChangeCrash, AKillAtAnyChangeLeavesAFirstPartOfTheMarksDeleted) {
  KillSweep(DeleteMarkedOperation, &BulkChangeCrash::CheckDeleted);
}

TEST_F(BulkChangeCrash, FailingWritesLoseNothingButTheDeletes) {
  FailSweep(DeleteMarkedOperation, &BulkChangeCrash::CheckDeleted);
}

TEST_F(BulkChangeCrash, AKillDuringSearchAndReplaceLeavesEveryRecordOldOrNew) {
  KillSweep(ReplaceOperation, &BulkChangeCrash::CheckReplaced);
}

TEST_F(BulkChangeCrash, FailingWritesDuringSearchAndReplaceLoseNoRecord) {
  FailSweep(ReplaceOperation, &BulkChangeCrash::CheckReplaced);
}
