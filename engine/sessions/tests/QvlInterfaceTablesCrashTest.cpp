// Deleting the marked records of a table handle, killed at changes spread over the run or
// with writes failing from some change on: the table opens afterwards, checks clean, its
// index holds exactly its records, and the records gone are a first part of the marks.
#include "QvlInterface.h"

#include "AnsiCodePage.h"
#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "QvlInterfaceFrame.h"
#include "QvlLocalSession.h"
#include "QvlRelation.h"
#include "QvlServices.h"
#include "TestDir.h"
#include "hvFileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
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
std::string NameOf(int n) {
  return "item" + std::to_string(1000 + n);
}

class MarkedDeleteCrash : public OsTestDir {
protected:
  std::u16string Location() const { return Utf8ToWide(Dir); }

  // A fresh table of RecordCount records with an index on Name.
  void Build() {
    for (const auto& entry : fs::directory_iterator(Dir))
      fs::remove_all(entry.path());
    const int16_t sess = QvlCreateSession(Location().c_str());
    ASSERT_GT(sess, 0);
    ASSERT_EQ(QvlSessOpenDb(sess, Location().c_str(), u"", u"", 0, 0), 0);
    TQvlFieldSpec fields[2] = {};
    QvlFillField(fields[0].Name, "Name");
    fields[0].FldType = 1;
    fields[0].Param = 20;
    QvlFillField(fields[1].Name, "Qty");
    fields[1].FldType = 16;
    TQvlTableInfo info{};
    QvlFillField(info.FileName, "Items");
    info.Level = 6;
    info.Capacity = 100;
    ASSERT_EQ(QvlSessCreateTable(sess, &info, u"", 2, fields, 0, nullptr, 0, nullptr, 0, nullptr),
              0);
    const int16_t rltn = QvlSessOpenTable(sess, u"Items", u"", 15, true, false);
    ASSERT_EQ(QvlRltnCreateIndex(rltn, u"ByName", u"Name", false, 100, nullptr), 0);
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

  // Opens the database with the session's data files behind the failing file system, marks
  // and deletes, and closes: the routine's result. The session owns (and frees at its end)
  // only a forwarder to faulty, so faulty's count still includes the writes of the close.
  int16_t DeleteMarked(TFaultFileSystem& faulty, int64_t killAt, int64_t failFrom) {
    const int16_t sess = QvlCreateSession(Location().c_str());
    if (sess < 1 || QvlSessOpenDb(sess, Location().c_str(), u"", u"", 0, 0) != 0) return -1000;
    LocalSessionOfHandle(sess)->Services()->SetDataFileSystem(
        std::make_unique<TFaultFileSystem>(static_cast<ThvFileSystem&>(faulty)));
    const int16_t rltn = QvlSessOpenTable(sess, u"Items", u"", 15, true, false);
    const int16_t t = QvlTableCreate(rltn, u"Marks");
    if (t < 1) return -1001;
    for (int n : MarkedOrder())
      QvlTableAddMark(t, n);
    if (killAt > 0) faulty.KillAt(faulty.Changes() + killAt);
    if (failFrom >= 0) faulty.FailFrom(faulty.Changes() + failFrom);
    const int16_t result = QvlTableDeleteMarkedRecs(t, nullptr, false);
    // Closing writes what is still cached: the kill or the failures reach it too.
    QvlSessDelete(sess);
    return result;
  }

  // Opened again: the table checks clean, the index walk and the record walk agree, and the
  // names gone are the first k of the marks.
  void CheckAfter(bool mustBeComplete) {
    const int16_t sess = QvlCreateSession(Location().c_str());
    ASSERT_GT(sess, 0);
    ASSERT_EQ(QvlSessOpenDb(sess, Location().c_str(), u"", u"", 0, 0), 0);
    const int16_t rltn = QvlSessOpenTable(sess, u"Items", u"", 15, true, false);
    ASSERT_GT(rltn, 0);
    const int16_t t = QvlTableCreate(rltn, u"Check");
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
    const int16_t check = QvlSessCheckTable(sess, rltn, nullptr);
    EXPECT_GT(check, 0);
    EXPECT_EQ(QvlRltnRecordCount(rltn), int32_t(expected.size()));
    QvlSessDelete(sess);
  }
};

} // namespace

TEST_F(MarkedDeleteCrash, AKillAtAnyChangeLeavesAFirstPartOfTheMarksDeleted) {
  Build();
  ThvOSFileSystem inner(Dir);
  {
    TFaultFileSystem faulty(inner);
    ASSERT_EQ(DeleteMarked(faulty, 0, -1), 0);
  }
  CheckAfter(true);
  // The number of changes a whole run makes, counted in a child on a fresh table.
  Build();
  TKillLog log(Dir + "/changes.log");
  const TKillOutcome counted = RunUntilKilled([&] {
    TFaultFileSystem f(inner);
    const int16_t r = DeleteMarked(f, 0, -1);
    log.Mark(f.Changes());
    return r == 0 ? 0 : 1;
  });
  ASSERT_EQ(counted.ExitCode, 0);
  const int64_t total = log.Last();
  log.Reset();
  ASSERT_GT(total, 4);
  const int64_t stride = LongTestsWanted() ? 1 : std::max<int64_t>(1, total / 10);
  int killed = 0;
  for (int64_t at = 1; at < total; at += stride) {
    SCOPED_TRACE("kill at change " + std::to_string(at));
    Build();
    const TKillOutcome out = RunUntilKilled([&] {
      TFaultFileSystem f(inner);
      DeleteMarked(f, at, -1);
      return 0;
    });
    EXPECT_TRUE(out.Killed || out.ExitCode == 0);
    killed += out.Killed ? 1 : 0;
    CheckAfter(false);
  }
  EXPECT_GT(killed, 0);
}

TEST_F(MarkedDeleteCrash, FailingWritesLoseNothingButTheDeletes) {
  ThvOSFileSystem inner(Dir);
  for (int64_t from : {0, 1, 3, 8, 20}) {
    SCOPED_TRACE("failing from change " + std::to_string(from));
    Build();
    TFaultFileSystem faulty(inner);
    DeleteMarked(faulty, 0, from);
    CheckAfter(false);
  }
}
