// How the database component's writes reach the disk. Posts onto a disk that fills up:
// every posted record is found by a later connection, or a Post or the disconnect raises
// with the engine's message (the disconnect's naming the table whose changes were lost).
// Durable flushes: the component's DurableFlush forces the written files to the device.
#include "DataSetFixture.h"
#include "FaultFileSystem.h"
#include "QvlInterfaceFrame.h"
#include "QvlLocalSession.h"
#include "QvlServices.h"
#include "hvFileSystem.h"

#include <gtest/gtest.h>

#include <set>

namespace {

constexpr int Rows = 200;
constexpr int MemoBytes = 2100;

std::string MemoOf(int k) {
  return std::string(MemoBytes, char('a' + k % 26));
}

class DatabaseFullDisk : public DataSetTest {
protected:
  // The keys a fresh connection finds, each record's memo checked whole.
  std::set<int> KeysFound() {
    TQvlDatabase db;
    db.SetDatabaseName("Check");
    db.SetLocation(Dir);
    db.SetConnected(true);
    TTestTable table;
    table.TableName = "T";
    table.SetDatabaseName("Check");
    table.Open();
    std::set<int> keys;
    for (table.First(); !table.Eof(); table.Next()) {
      const int k = table.FieldByName("K")->AsInteger();
      EXPECT_EQ(table.FieldByName("M")->AsString(), MemoOf(k)) << k;
      keys.insert(k);
    }
    table.Close();
    db.SetConnected(false);
    return keys;
  }
};

// 200 records of a 2,100-byte memo where 300 KB are free: the posts answered and the
// disconnect together tell the truth about what was stored.
TEST_F(DatabaseFullDisk, PostedRecordsAreFoundOrTheDisconnectRaises) {
  ASSERT_TRUE(CreateTable("T", {MakeField("K", 16, 0), MakeField("M", 7, 0)}));
  ThvOSFileSystem inner(Dir);
  auto owned = std::make_unique<TFullDiskFileSystem>(inner, 0);
  owned->SetRoom(owned->Used() + 300 * 1024);
  LocalSessionOfHandle(Db.Handle())->Services()->SetDataFileSystem(std::move(owned));
  std::set<int> posted;
  int refused = 0;
  {
    auto table = OpenTable("T");
    for (int k = 1; k <= Rows; ++k) {
      table->Append();
      table->FieldByName("K")->SetAsInteger(k);
      table->FieldByName("M")->SetAsString(MemoOf(k));
      try {
        table->Post();
        posted.insert(k);
      } catch (const EDatabaseError& e) {
        ++refused;
        EXPECT_NE(std::string(e.what()).find("Error while writing to file"), std::string::npos)
            << e.what();
        table->Cancel();
      }
    }
  }
  std::string failure;
  try {
    Db.SetConnected(false);
  } catch (const EDatabaseError& e) {
    failure = e.what();
  }
  EXPECT_FALSE(Db.Connected());
  const std::set<int> found = KeysFound();
  for (int k : found)
    EXPECT_TRUE(posted.count(k)) << k << " was refused, yet stored";
  if (found != posted) {
    EXPECT_NE(failure.find("the changes to table \"T\" were lost"), std::string::npos)
        << "found " << found.size() << " of " << posted.size() << "; raised: " << failure;
  }
  EXPECT_TRUE(refused > 0 || !failure.empty()) << "every post succeeded, none could be stored";
  RecordProperty("posted", int(posted.size()));
  RecordProperty("refused", refused);
  RecordProperty("found", int(found.size()));
  RecordProperty("disconnect", failure);
}

// A disconnect whose close writes nothing it could not: no exception, the records found.
TEST_F(DatabaseFullDisk, ADisconnectWithRoomRaisesNothing) {
  ASSERT_TRUE(CreateTable("T", {MakeField("K", 16, 0), MakeField("M", 7, 0)}));
  {
    auto table = OpenTable("T");
    table->Append();
    table->FieldByName("K")->SetAsInteger(7);
    table->FieldByName("M")->SetAsString(MemoOf(7));
    table->Post();
  }
  EXPECT_NO_THROW(Db.SetConnected(false));
  EXPECT_EQ(KeysFound(), std::set<int>{7});
}

// A file system that counts the calls forcing a file or directory to the device.
class TForcingCounter : public TFaultFileSystem {
public:
  TForcingCounter(ThvFileSystem& inner, int& forced) : TFaultFileSystem(inner), FForced(forced) {}
  bool FileFlush(int32_t handle) override {
    ++FForced;
    return TFaultFileSystem::FileFlush(handle);
  }
  bool DirectoryFlush(const std::string& dirPath) override {
    ++FForced;
    return TFaultFileSystem::DirectoryFlush(dirPath);
  }

private:
  int& FForced;
};

// A posted record is written at the disconnect at the latest: forced to the device when
// the component flushes durably, left to the system's cache otherwise.
TEST_F(DatabaseFullDisk, DurableFlushForcesTheWrittenFilesToTheDevice) {
  ASSERT_TRUE(CreateTable("T", {MakeField("K", 16, 0), MakeField("M", 7, 0)}));
  Db.SetConnected(false);
  ThvOSFileSystem inner(Dir);
  for (const bool durable : {false, true}) {
    SCOPED_TRACE(durable);
    int forced = 0;
    Db.DurableFlush = durable;
    Db.SetConnected(true);
    LocalSessionOfHandle(Db.Handle())
        ->Services()
        ->SetDataFileSystem(std::make_unique<TForcingCounter>(inner, forced));
    {
      auto table = OpenTable("T");
      table->Append();
      const int k = durable ? 2 : 1;
      table->FieldByName("K")->SetAsInteger(k);
      table->FieldByName("M")->SetAsString(MemoOf(k));
      table->Post();
    }
    Db.SetConnected(false);
    if (durable)
      EXPECT_GE(forced, 3); // the journal, the file, the directory
    else
      EXPECT_EQ(forced, 0);
  }
  EXPECT_EQ(KeysFound(), (std::set<int>{1, 2}));
}

} // namespace
