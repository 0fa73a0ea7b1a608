// An import into an engine table killed at changes spread over the run, or with writes
// failing from some change on: the table opens afterwards and checks clean, its index
// holds exactly its records, every record is whole (its quantity belongs to its name) and
// the records are a first part of the file's rows.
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
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;

constexpr int RowCount = 40;

class ImportCrash : public OsTestDir {
protected:
  std::u16string Location() const { return Utf8ToWide(Dir + "/db"); }
  std::string SourceFile() const { return Dir + "/rows.txt"; }

  // A fresh empty table with an index on Name, and the file of RowCount rows.
  void Build() {
    fs::remove_all(Dir + "/db");
    fs::create_directory(Dir + "/db");
    std::ofstream out(SourceFile(), std::ios::binary | std::ios::trunc);
    for (int n = 1; n <= RowCount; ++n)
      out << NameOf(n) << ";" << n << "\r\n";
    out.close();
    const int16_t sess = QvlCreateSession(Location().c_str());
    ASSERT_GT(sess, 0);
    ASSERT_EQ(QvlSessOpenDb(sess, Location().c_str(), u"", u"", 0, 0), 0);
    int16_t rltn = 0;
    CreateItemsTable(sess, rltn);
    if (HasFatalFailure()) return;
    ASSERT_EQ(QvlSessDelete(sess), 0);
  }

  // Opens the database with its data files behind the failing file system, imports and
  // closes: the import's result; changes receives the changing calls of the whole run.
  int32_t Import(int64_t& changes, ThvFileSystem& inner, int64_t killAt, int64_t failFrom) {
    TItemsUnderFaults run;
    const int16_t t =
        OpenItemsUnderFaults(Location(), std::make_unique<TCountingFaultFileSystem>(inner, changes),
                             u"Import", killAt, failFrom, run);
    const int16_t sess = run.Sess;
    if (t < 1) return t;
    const int16_t map[] = {1, 2};
    int32_t problems = 0;
    const int32_t result =
        QvlTableImportFromText(t, Utf8ToWide(SourceFile()).c_str(), tbmAppend, u'"', u';', false,
                               tcsAnsi, map, 2, u"", 0, false, nullptr, &problems);
    // Closing writes what is still cached: the kill or the failures reach it too.
    QvlSessDelete(sess);
    return result;
  }

  // Opened again: the table checks clean, both walks agree, each record is whole, and the
  // names are the file's first k rows.
  void CheckAfter(bool mustBeComplete) {
    int16_t sess = 0, rltn = 0, t = 0;
    ASSERT_NO_FATAL_FAILURE(OpenItemsForCheck(Location(), sess, rltn, t));
    TQvlRelation& r = *RelationOfHandle(rltn);
    auto walk = [&] {
      std::map<std::string, std::string> records;
      std::vector<uint8_t> buffer(size_t(QvlTableGetRecordSize(t)));
      for (int32_t s = QvlTableFirst(t); s == 1; s = QvlTableMoveBy(t, 1) == 0 ? 1 : 0) {
        QvlTableGetRecord(t, buffer.data(), int32_t(buffer.size()));
        WideString name, qty;
        r.GetAsStringW(buffer.data(), 1, name);
        r.GetAsStringW(buffer.data(), 2, qty);
        EXPECT_TRUE(records.emplace(WideToUtf8(name), WideToUtf8(qty)).second) << "twice";
      }
      return records;
    };
    const std::map<std::string, std::string> byNumber = walk();
    ASSERT_EQ(QvlTableSetIndex(t, u"ByName", false), 0);
    EXPECT_EQ(walk(), byNumber);
    std::map<std::string, std::string> expected;
    for (int n = 1; n <= int(byNumber.size()); ++n)
      expected[NameOf(n)] = std::to_string(n);
    EXPECT_EQ(byNumber, expected);
    if (mustBeComplete) {
      EXPECT_EQ(byNumber.size(), size_t(RowCount));
    }
    EXPECT_GT(QvlSessCheckTable(sess, rltn, nullptr), 0);
    EXPECT_EQ(QvlRltnRecordCount(rltn), int32_t(byNumber.size()));
    QvlSessDelete(sess);
  }
};

} // namespace

TEST_F(ImportCrash, AKillAtAnyChangeLeavesWholeRecordsOfAFirstPartOfTheFile) {
  Build();
  ThvOSFileSystem inner(Dir + "/db");
  int64_t changes = 0;
  ASSERT_EQ(Import(changes, inner, 0, -1), RowCount);
  CheckAfter(true);
  const int killed = KillAtChangesOfARun(
      Dir + "/changes.log", [&] { Build(); },
      [&](int64_t killAt) -> int64_t {
        int64_t made = 0;
        const int32_t r = Import(made, inner, killAt, -1);
        return r == RowCount ? made : -1;
      },
      [&] { CheckAfter(false); }, 12);
  EXPECT_GT(killed, 0);
}

TEST_F(ImportCrash, FailingWritesEndTheImportWithAClearResult) {
  ThvOSFileSystem inner(Dir + "/db");
  for (int64_t from : {0, 1, 3, 8, 20, 60}) {
    SCOPED_TRACE("failing from change " + std::to_string(from));
    Build();
    int64_t changes = 0;
    const int32_t result = Import(changes, inner, 0, from);
    EXPECT_TRUE(result == RowCount || result == QVL_ERR_IMPORT) << result;
    CheckAfter(false);
  }
}
