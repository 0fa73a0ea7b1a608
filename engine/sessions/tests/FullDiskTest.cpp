// A disk that fills up under a session's writes, through the flat interface: every row a
// write answered ok is found by a later session, or the failure reaches the caller (a later
// write on the table, the database's close, the session's deletion). The database lies
// behind a file system of limited room (TFullDiskFileSystem), so the deferred flush of the
// table's files is what fails, as on a small file system that filled up.
#include "QvlInterface.h"

#include "AnsiCodePage.h"
#include "FaultFileSystem.h"
#include "OsTime.h"
#include "QvlCatalog.h"
#include "QvlInterfaceFrame.h"
#include "QvlLocalSession.h"
#include "QvlRelation.h"
#include "QvlServices.h"
#include "StatementSupport.h"
#include "TestDir.h"
#include "hvFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fulldisk {

constexpr int Rows = 200;
constexpr int MemoBytes = 2100;
constexpr int64_t Room = 300 * 1024; // beyond the empty table's files

std::string LastErrorOf(int16_t sess, int16_t* code = nullptr) {
  char16_t buffer[1024] = {};
  int16_t c = 0;
  QvlSessGetLastError(sess, &c, buffer, 1023);
  if (code) *code = c;
  return WideToUtf8(buffer);
}

int32_t Exec(int16_t sess, const std::string& sql) {
  return ExecStatement(sess, sql);
}

std::string InsertOf(int k) {
  return "INSERT INTO T VALUES (" + std::to_string(k) + ", '" +
         std::string(MemoBytes, char('a' + k % 26)) + "')";
}

class FullDisk : public OsTestDir {
protected:
  std::u16string Location() const { return Utf8ToWide(Dir); }

  void SetUp() override {
    OsTestDir::SetUp();
    const int16_t sess = QvlCreateSession(Location().c_str());
    ASSERT_GT(sess, 0);
    ASSERT_EQ(QvlSessOpenDb(sess, Location().c_str(), u"", u"", 0, 0), 0);
    ASSERT_GE(Exec(sess, "CREATE TABLE T (K INTEGER, M LONGVARCHAR)"), 0) << LastErrorOf(sess);
    ASSERT_EQ(QvlSessDelete(sess), 0);
  }

  // A session on the database whose data files lie on the disk of limited room; without
  // its unlock thread the test sweeps by hand (Sweep).
  int16_t OpenOnFullDisk(ThvFileSystem& inner, TFullDiskFileSystem*& disk,
                         bool unlockThread = true) {
    const int16_t sess = QvlCreateSession(Location().c_str());
    LocalSessionOfHandle(sess)->Catalog()->StartUnlockThread = unlockThread;
    EXPECT_EQ(QvlSessOpenDb(sess, Location().c_str(), u"", u"", 0, 0), 0);
    auto owned = std::make_unique<TFullDiskFileSystem>(inner, 0);
    disk = owned.get();
    disk->SetRoom(disk->Used() + Room);
    LocalSessionOfHandle(sess)->Services()->SetDataFileSystem(std::move(owned));
    return sess;
  }
  // The deferred unlock of every table of the session, as the unlock thread makes it once
  // the tables have been idle long enough.
  static void Sweep(int16_t sess) {
    LocalSessionOfHandle(sess)->Catalog()->UnlockSweep(OsCoarseTickCount() + 1000);
  }

  // The keys a fresh session finds, each row's memo checked whole.
  std::set<int> KeysFound() {
    std::set<int> keys;
    const int16_t sess = QvlCreateSession(Location().c_str());
    EXPECT_EQ(QvlSessOpenDb(sess, Location().c_str(), u"", u"", 0, 0), 0);
    TQvlRelation* table = RelationOfHandle(QvlSessOpenTable(sess, u"T", u"", 15, true, false));
    EXPECT_NE(table, nullptr) << LastErrorOf(sess);
    if (!table) return keys;
    std::vector<uint8_t> record(size_t(table->RecordSize()));
    for (int32_t n = table->GetFirstRecordNo(); n >= 1; n = table->GetNextRecordNo(n)) {
      EXPECT_GE(table->ReadRecord(n, record.data()), 0);
      WideString key;
      AnsiString memo;
      EXPECT_GT(table->GetAsStringW(record.data(), 1, key), 0);
      EXPECT_GE(table->ReadMemoStringOf(record.data(), 2, memo, -1, false), 0);
      const int k = std::stoi(WideToUtf8(key));
      EXPECT_EQ(std::string(memo.begin(), memo.end()), std::string(MemoBytes, char('a' + k % 26)))
          << k;
      keys.insert(k);
    }
    EXPECT_EQ(QvlSessDelete(sess), 0);
    return keys;
  }
};

// 200 rows of a 2,100-byte memo where 300 KB are free: they cannot all be stored. Each row
// answered ok is found afterwards, unless the close answered the failure, naming the table
// and saying that its changes were lost; something is refused either way.
TEST_F(FullDisk, RowsAnsweredOkAreFoundOrTheCloseSaysTheyWereLost) {
  ThvOSFileSystem inner(Dir);
  TFullDiskFileSystem* disk = nullptr;
  const int16_t sess = OpenOnFullDisk(inner, disk);
  std::set<int> answered;
  int refused = 0;
  for (int k = 1; k <= Rows; ++k) {
    const int32_t r = Exec(sess, InsertOf(k));
    if (r == 1) {
      answered.insert(k);
    } else {
      ++refused;
      int16_t code = 0;
      const std::string message = LastErrorOf(sess, &code);
      EXPECT_EQ(std::abs(code), 3) << message;
      EXPECT_NE(message.find("Error while writing to file"), std::string::npos) << message;
    }
  }
  const int16_t closed = QvlSessCloseDb(sess);
  EXPECT_TRUE(closed == 0 || closed == QVL_ERR_ENGINE) << closed;
  int16_t code = 0;
  const std::string closeMessage = LastErrorOf(sess, &code);
  EXPECT_EQ(QvlSessDelete(sess), 0);
  const std::set<int> found = KeysFound();
  for (int k : found)
    EXPECT_TRUE(answered.count(k)) << k << " was refused, yet stored";
  const bool allFound = found == answered;
  EXPECT_TRUE(allFound || closed < 0) << found.size() << " of " << answered.size() << " found";
  if (!allFound) {
    EXPECT_EQ(std::abs(code), 3);
    EXPECT_NE(closeMessage.find("the changes to table \"T\" were lost"), std::string::npos)
        << closeMessage;
  }
  EXPECT_TRUE(refused > 0 || closed < 0) << "every row answered ok, none could be stored";
  RecordProperty("answered", int(answered.size()));
  RecordProperty("refused", refused);
  RecordProperty("found", int(found.size()));
  RecordProperty("close", closed < 0 ? std::to_string(closed) + " " + closeMessage : "0");
}

// The disk fills up and is freed again: the rows answered before the failure stay in memory,
// the failed flush is retried, and once there is room every row answered ok is stored.
// While it fails, each write is refused with error 3 (nothing more is accepted).
TEST_F(FullDisk, AFailedFlushIsKeptAndRetriedUntilThereIsRoom) {
  ThvOSFileSystem inner(Dir);
  TFullDiskFileSystem* disk = nullptr;
  const int16_t sess = OpenOnFullDisk(inner, disk, false);
  std::set<int> answered;
  for (int k = 1; k <= 20; ++k)
    if (Exec(sess, InsertOf(k)) == 1) answered.insert(k);
  EXPECT_EQ(answered.size(), 20u);
  disk->SetRoom(0); // nothing more fits
  Sweep(sess);      // the deferred flush fails
  for (int k = 21; k <= 23; ++k) {
    EXPECT_LT(Exec(sess, InsertOf(k)), 0) << k;
    int16_t code = 0;
    const std::string message = LastErrorOf(sess, &code);
    EXPECT_EQ(std::abs(code), 3) << message;
    Sweep(sess); // retried, and failing again
  }
  // With room again, the failure the last retry left is answered once more (as any failed
  // flush is, to the next write); then the retry writes everything and writes go on.
  disk->SetRoom(int64_t(1) << 40);
  EXPECT_LT(Exec(sess, InsertOf(999)), 0);
  EXPECT_EQ(Exec(sess, InsertOf(1000)), 1) << LastErrorOf(sess);
  answered.insert(1000);
  EXPECT_EQ(QvlSessCloseDb(sess), 0) << LastErrorOf(sess);
  EXPECT_EQ(QvlSessDelete(sess), 0);
  EXPECT_EQ(KeysFound(), answered);
}

// Deleting the session closes its database: a close that cannot write the changes answers
// the failure there too.
TEST_F(FullDisk, DeletingTheSessionAnswersChangesThatCouldNotBeWritten) {
  ThvOSFileSystem inner(Dir);
  TFullDiskFileSystem* disk = nullptr;
  const int16_t sess = OpenOnFullDisk(inner, disk, false);
  ASSERT_EQ(Exec(sess, InsertOf(1)), 1);
  disk->SetRoom(0);
  EXPECT_EQ(QvlSessDelete(sess), QVL_ERR_ENGINE);
  EXPECT_TRUE(KeysFound().empty());
}

// Each failure names the file that failed as it is stored (the table's name in its own
// letter case, with the file's extension, without a directory), in the engine's text for
// its code, whatever case the statements spell the table in: a write after a failed
// flush, a transaction whose redo log cannot be written, and, on a medium that cannot be
// written at all, a new or dropped table's "No write access" rather than a plan file.
TEST_F(FullDisk, ErrorsNameTheFailingFileAsItIsStored) {
  const std::regex written(R"(Error while writing to file "T\.[a-z]+(-[a-z]+)?")");
  {
    ThvOSFileSystem inner(Dir);
    TFullDiskFileSystem* disk = nullptr;
    const int16_t sess = OpenOnFullDisk(inner, disk, false);
    // The statements spell the table in lower case.
    auto insert = [](int k) {
      return "insert into t values (" + std::to_string(k) + ", '" +
             std::string(MemoBytes, char('a' + k % 26)) + "')";
    };
    for (int k = 1; k <= 5; ++k)
      ASSERT_EQ(Exec(sess, insert(k)), 1);
    disk->SetRoom(0);
    Sweep(sess); // the deferred flush fails
    EXPECT_LT(Exec(sess, insert(6)), 0);
    int16_t code = 0;
    std::string message = LastErrorOf(sess, &code);
    EXPECT_EQ(code, -3);
    EXPECT_TRUE(std::regex_match(message, written)) << message;
    disk->SetRoom(int64_t(1) << 40);
    Sweep(sess);
    EXPECT_EQ(Exec(sess, insert(7)), 1) << LastErrorOf(sess);
    Sweep(sess); // written
    disk->SetRoom(0);
    ASSERT_EQ(QvlSessBeginTransaction(sess), 0);
    EXPECT_LT(Exec(sess, "delete from t where k = 1"), 0);
    message = LastErrorOf(sess, &code);
    EXPECT_EQ(code, -3);
    // The redo log's name is folded to lower case, one name for every session whatever
    // case it spells the table in: that is the name it is stored under.
    EXPECT_EQ(message, "Error while writing to file \"t.qvlr\"");
    QvlSessCancelTransaction(sess);
    disk->SetRoom(int64_t(1) << 40);
    EXPECT_EQ(QvlSessDelete(sess), 0) << LastErrorOf(sess);
  }
  const int16_t sess = QvlCreateSession(Location().c_str());
  ASSERT_EQ(QvlSessOpenDb(sess, Location().c_str(), u"", u"", 0, 0), 0);
  ThvOSFileSystem inner(Dir);
  auto medium = std::make_unique<TFaultFileSystem>(inner);
  medium->FailFrom(0, 5); // every change refused: access denied, as on a read-only medium
  LocalSessionOfHandle(sess)->Services()->SetDataFileSystem(std::move(medium));
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"CREATE TABLE Q (A INTEGER)", "No write access to file \"Q.qvlt\""},
      {"DROP TABLE t", "No write access to file \"T.qvlt\""},
  };
  for (const auto& [statement, expected] : refused) {
    EXPECT_LT(Exec(sess, statement), 0) << statement;
    int16_t code = 0;
    EXPECT_EQ(LastErrorOf(sess, &code), expected) << statement;
    EXPECT_EQ(code, -115) << statement;
  }
  EXPECT_EQ(QvlSessDelete(sess), 0) << LastErrorOf(sess);
  EXPECT_EQ(KeysFound(), (std::set<int>{1, 2, 3, 4, 5, 7}));
}

} // namespace fulldisk
