// Table handles and statements through the flat interface: the record cycle, navigation,
// filters, marks, search and replace, ranges, order, master-detail links, statements, two
// processes on one table, and every routine with a handle that is no handle.
#include "ExecChild.h"
#include "FieldSpecs.h"
#include "QvlInterface.h"

#include "AnsiCodePage.h"
#include "QvlInterfaceFrame.h"
#include "QvlRelation.h"
#include "TestDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string SessionError(int16_t sess) {
  char16_t buffer[512] = {};
  int16_t code = 0;
  QvlSessGetLastError(sess, &code, buffer, 511);
  return std::to_string(code) + " " + WideToUtf8(buffer);
}

int16_t LastErrorCode(int16_t sess) {
  char16_t buffer[512] = {};
  int16_t code = 0;
  QvlSessGetLastError(sess, &code, buffer, 511);
  return code;
}

TQvlFieldSpec Spec(const std::string& name, int16_t type, int32_t param, uint8_t options = 0,
                   const std::string& formula = "") {
  return MakeFieldSpec(name, type, param, options, "", formula);
}

// A session on a directory database in a fresh directory, and tables made through the
// interface. Values are written into the caller's record copy by the relation's own field
// access, and read back the same way.
class TablesTest : public OsTestDir {
protected:
  void SetUp() override {
    OsTestDir::SetUp();
    Sess = QvlCreateSession(U(Dir).c_str());
    ASSERT_GE(Sess, 1);
    ASSERT_EQ(QvlSessOpenDb(Sess, U(Dir).c_str(), u"", u"", 0, 0), 0) << SessionError(Sess);
  }
  void TearDown() override {
    if (Sess > 0) QvlSessDelete(Sess);
    OsTestDir::TearDown();
  }

  // A table made (level 6 unless said) and opened: its relation handle (0 when not opened).
  int16_t MakeTable(const std::string& name, std::vector<TQvlFieldSpec> fields, int16_t level = 6,
                    bool open = true) {
    TQvlTableInfo info{};
    QvlFillField(info.FileName, name);
    info.Level = level;
    info.Capacity = 1000;
    EXPECT_EQ(QvlSessCreateTable(Sess, &info, u"", int16_t(fields.size()), fields.data(), 0,
                                 nullptr, 0, nullptr, 0, nullptr),
              0)
        << name << ": " << SessionError(Sess);
    if (!open) return 0;
    const int16_t rltn = QvlSessOpenTable(Sess, U(name).c_str(), u"", 15, true, false);
    EXPECT_GT(rltn, 0) << SessionError(Sess);
    return rltn;
  }
  // Items: ID (record id), Name, Qty (nullable, 1 by default), Grp, Note (memo).
  int16_t MakeItems(const std::string& name = "Items") {
    return MakeTable(name, {Spec("ID", 9, 1), Spec("Name", 1, 20), Spec("Qty", 3, 2, 32, "1"),
                            Spec("Grp", 16, 0, 32), Spec("Note", 7, 0, 32)});
  }

  std::vector<uint8_t> Record(int16_t table) {
    std::vector<uint8_t> buffer(size_t(QvlTableGetRecordSize(table)));
    EXPECT_EQ(QvlTableGetRecord(table, buffer.data(), int32_t(buffer.size())), 0)
        << SessionError(Sess);
    return buffer;
  }
  TQvlRelation& RelationOf(int16_t table) { return *RelationOfHandle(QvlTableGetRltnHdl(table)); }
  std::string Get(int16_t table, const std::string& column) {
    TQvlRelation& r = RelationOf(table);
    std::vector<uint8_t> buffer = Record(table);
    WideString s;
    if (r.GetAsStringW(buffer.data(), r.FindColumn(column, false), s) <= 0) return "NULL";
    return WideToUtf8(s);
  }
  void Set(std::vector<uint8_t>& buffer, int16_t table, const std::string& column,
           const std::string& value) {
    TQvlRelation& r = RelationOf(table);
    const WideString text = U(value);
    r.SetAsStringW(buffer.data(), r.FindColumn(column, false), &text, false);
  }
  // Appends one record with the given values (column, text) through the write cycle.
  void Add(int16_t table, const std::map<std::string, std::string>& values) {
    ASSERT_EQ(QvlTableAppend(table), 0);
    std::vector<uint8_t> buffer = Record(table);
    for (const auto& [column, value] : values)
      Set(buffer, table, column, value);
    ASSERT_EQ(QvlTableSetRecord(table, buffer.data(), int32_t(buffer.size())), 0);
    ASSERT_EQ(QvlTableAppendConfirm(table), 0) << SessionError(Sess);
  }
  // The values of a column along the table's order, from its first record.
  std::vector<std::string> Walk(int16_t table, const std::string& column = "Name") {
    std::vector<std::string> out;
    for (int32_t r = QvlTableFirst(table); r == 1; r = QvlTableMoveBy(table, 1) == 0 ? 1 : 0)
      out.push_back(Get(table, column));
    return out;
  }
  int16_t Items() {
    const int16_t rltn = MakeItems();
    const int16_t t = QvlTableCreate(rltn, u"Test");
    EXPECT_GT(t, 0);
    const std::vector<std::tuple<std::string, std::string, std::string>> rows = {
        {"pear", "3", "1"},
        {"apple", "5", "2"},
        {"fig", "2", "1"},
        {"plum", "7", "2"},
        {"kiwi", "4", "1"}};
    for (const auto& [name, qty, grp] : rows)
      Add(t, {{"Name", name}, {"Qty", qty}, {"Grp", grp}});
    return t;
  }

  int16_t Sess = 0;
};

TEST_F(TablesTest, ASuccessfulCreateOrOpenLeavesNoLastError) {
  // A session error from before the calls is not what they leave behind either.
  QvlSessOpenTable(Sess, u"missing", u"", 15, true, false);
  ASSERT_NE(LastErrorCode(Sess), 0);
  int16_t rltn = MakeItems();
  ASSERT_GT(rltn, 0);
  EXPECT_EQ(LastErrorCode(Sess), 0) << SessionError(Sess);
  // The automatic index files gone: the open rebuilds them and reports nothing.
  ASSERT_EQ(QvlRltnClose(rltn), 0);
  int removed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Dir))
    if (entry.path().extension() == ".qvli") removed += std::filesystem::remove(entry.path());
  ASSERT_GT(removed, 0);
  rltn = QvlSessOpenTable(Sess, u"Items", u"", 15, true, false);
  ASSERT_GT(rltn, 0) << SessionError(Sess);
  EXPECT_EQ(LastErrorCode(Sess), 0) << SessionError(Sess);
}

using Strings = std::vector<std::string>;

// A delete may move the last record into the freed number: orders of record numbers are
// compared as sorted lists.
Strings Sorted(Strings values) {
  std::sort(values.begin(), values.end());
  return values;
}

} // namespace

TEST_F(TablesTest, AppendEditDeleteAndTheirWrongStates) {
  const int16_t rltn = MakeItems();
  const int16_t t = QvlTableCreate(rltn, u"Test");
  ASSERT_GT(t, 0);
  // Confirming or cancelling what was never started.
  EXPECT_EQ(QvlTableAppendConfirm(t), QVL_ERR_NOT_EDITING);
  EXPECT_EQ(QvlTableAppendCancel(t), QVL_ERR_NOT_EDITING);
  EXPECT_EQ(QvlTableEditConfirm(t), QVL_ERR_NOT_EDITING);
  // An empty table: First records nothing, Last records error 19.
  EXPECT_EQ(QvlTableFirst(t), QVL_ERR_RECORD_NOT_FOUND);
  EXPECT_EQ(QvlTableLast(t), QVL_ERR_RECORD_NOT_FOUND);
  EXPECT_EQ(LastErrorCode(Sess), -19);

  // Append with defaults: the record id and the column's initial value are there.
  ASSERT_EQ(QvlTableAppend(t), 0);
  EXPECT_EQ(Get(t, "Qty"), "1");
  EXPECT_EQ(Get(t, "Name"), "");
  std::vector<uint8_t> buffer = Record(t);
  // A buffer smaller than the record is refused and not written.
  std::vector<uint8_t> small(buffer.size() - 1, 0xEE);
  EXPECT_EQ(QvlTableGetRecord(t, small.data(), int32_t(small.size())), QVL_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(std::count(small.begin(), small.end(), 0xEE), int(small.size()));
  EXPECT_EQ(QvlTableSetRecord(t, small.data(), int32_t(small.size())), QVL_ERR_BUFFER_TOO_SMALL);
  Set(buffer, t, "Name", "first");
  ASSERT_EQ(QvlTableSetRecord(t, buffer.data(), int32_t(buffer.size())), 0);
  // A memo given while appending shows as -1 in the caller's copy and is stored as 0.
  const std::string memo = "a note of some length";
  ASSERT_EQ(QvlTableSetBlob(t, 5, memo.data(), int32_t(memo.size())), 0);
  std::vector<uint8_t> copy = Record(t);
  int32_t ref = 0;
  RelationOf(t).GetBlockIdx(copy.data(), 5, ref);
  EXPECT_EQ(ref, -1);
  ASSERT_EQ(QvlTableSetRecord(t, copy.data(), int32_t(copy.size())), 0);
  ASSERT_EQ(QvlTableAppendConfirm(t), 0) << SessionError(Sess);
  EXPECT_EQ(QvlTableGetRecNo(t), 1);
  EXPECT_EQ(QvlTableGetAutoNo(t), 1);
  uint16_t blobType = 99;
  ASSERT_EQ(QvlTableInitGetBlob(t, 5, -1, &blobType), int32_t(memo.size()));
  std::string read(memo.size(), '\0');
  EXPECT_EQ(QvlTablePerformGetBlob(t, read.data(), int32_t(read.size())), 0);
  EXPECT_EQ(read, memo);
  // Blobs only while writing; a column that holds none.
  EXPECT_EQ(QvlTableSetBlob(t, 5, "x", 1), QVL_ERR_NOT_EDITING);
  ASSERT_EQ(QvlTableEdit(t), 0);
  EXPECT_EQ(QvlTableSetBlob(t, 2, "x", 1), QVL_ERR_UNKNOWN_COLUMN);
  EXPECT_EQ(QvlTableSetBlob(t, 77, "x", 1), QVL_ERR_UNKNOWN_COLUMN);
  buffer = Record(t);
  Set(buffer, t, "Name", "changed");
  ASSERT_EQ(QvlTableSetRecord(t, buffer.data(), int32_t(buffer.size())), 0);
  EXPECT_EQ(QvlTableAppendConfirm(t), QVL_ERR_NOT_EDITING); // editing, not appending
  ASSERT_EQ(QvlTableEditConfirm(t), 0);
  EXPECT_EQ(Get(t, "Name"), "changed");
  // A copy whose memo reference points elsewhere cannot make the record share a chain: the
  // record keeps its own value.
  ASSERT_EQ(QvlTableEdit(t), 0);
  buffer = Record(t);
  RelationOf(t).SetBlockIdx(buffer.data(), 5, 7);
  ASSERT_EQ(QvlTableSetRecord(t, buffer.data(), int32_t(buffer.size())), 0);
  ASSERT_EQ(QvlTableEditConfirm(t), 0);
  ASSERT_EQ(QvlTableInitGetBlob(t, 5, -1, &blobType), int32_t(memo.size()));
  EXPECT_EQ(QvlTablePerformGetBlob(t, read.data(), int32_t(read.size())), 0);
  EXPECT_EQ(read, memo);
  EXPECT_EQ(QvlTableSetRecord(t, buffer.data(), int32_t(buffer.size())), QVL_ERR_NOT_EDITING);
  // A cancelled append leaves nothing; a cancelled edit keeps the record.
  ASSERT_EQ(QvlTableAppend(t), 0);
  ASSERT_EQ(QvlTableAppendCancel(t), 0);
  ASSERT_EQ(QvlTableEdit(t), 0);
  ASSERT_EQ(QvlTableEditCancel(t), 0);
  EXPECT_EQ(QvlTableGetRowCount(t), 1);
  Add(t, {{"Name", "second"}});
  EXPECT_EQ(QvlTableGetRowCount(t), 2);
  ASSERT_EQ(QvlTableSetRecNo(t, 1), 1);
  ASSERT_EQ(QvlTableDeleteRecord(t), 0);
  EXPECT_EQ(Walk(t), Strings({"second"}));
  ASSERT_EQ(QvlTableDelete(t), 0);
  EXPECT_EQ(QvlTableFirst(t), QVL_ERR_INVALID_TABLE_HANDLE);
}

TEST_F(TablesTest, NavigationPositionsAndFields) {
  const int16_t t = Items();
  EXPECT_EQ(QvlTableGetNumFields(t), 5);
  EXPECT_EQ(QvlTableGetDataType(t, 3), 3);
  EXPECT_EQ(QvlTableGetDataType(t, 9), QVL_ERR_UNKNOWN_COLUMN);
  EXPECT_EQ(QvlTableGetFieldNo(t, u"qty"), 3);
  EXPECT_EQ(QvlTableGetFieldNo(t, u"Items.Qty"), 0); // a name with a dot
  TQvlFieldSpec spec{};
  ASSERT_EQ(QvlTableGetFieldSpec(t, 2, &spec), 0);
  EXPECT_EQ(QvlFieldText(spec.Name), "Name");
  EXPECT_EQ(QvlTableGetFieldSpec(t, 0, &spec), QVL_ERR_UNKNOWN_COLUMN);
  char16_t name[8];
  ASSERT_EQ(QvlTableGetFieldName(t, 2, name, 2), 0);
  EXPECT_EQ(std::u16string(name), u"Na");
  EXPECT_EQ(QvlTableCanModify(t), 1);
  EXPECT_EQ(QvlTableIsSequenced(t), 1);
  EXPECT_EQ(QvlTableGetRltnVersion(t), 6);

  struct TStep {
    const char* What;
    std::function<int32_t()> Call;
    int32_t Result;
    int32_t RecNo;
  };
  const std::vector<TStep> steps = {
      {"First", [&] { return QvlTableFirst(t); }, 1, 1},
      {"MoveBy 2", [&] { return QvlTableMoveBy(t, 2); }, 0, 3},
      {"MoveBy 5 beyond the end", [&] { return QvlTableMoveBy(t, 5); }, QVL_ERR_RECORD_NOT_FOUND,
       -2},
      {"Last", [&] { return QvlTableLast(t); }, 1, 5},
      {"MoveBy -1", [&] { return QvlTableMoveBy(t, -1); }, 0, 4},
      {"SetRecNo 2", [&] { return QvlTableSetRecNo(t, 2); }, 2, 2},
      {"SetRecNo -1 (before the first)", [&] { return QvlTableSetRecNo(t, -1); }, 0, -1},
      {"SetRecNo -5", [&] { return QvlTableSetRecNo(t, -5); }, QVL_ERR_RECORD_NOT_FOUND, -1},
      {"SetRecNo 99", [&] { return QvlTableSetRecNo(t, 99); }, QVL_ERR_RECORD_NOT_FOUND, -2},
      {"SetSequenceNo 4", [&] { return QvlTableSetSequenceNo(t, 4); }, 4, 4},
      {"SetSequenceNo 40", [&] { return QvlTableSetSequenceNo(t, 40); }, QVL_ERR_RECORD_NOT_FOUND,
       -2},
  };
  for (const TStep& step : steps) {
    EXPECT_EQ(step.Call(), step.Result) << step.What;
    if (step.RecNo != -2) {
      EXPECT_EQ(QvlTableGetRecNo(t), step.RecNo) << step.What;
    }
  }
  ASSERT_EQ(QvlTableSetRecNo(t, 3), 3);
  EXPECT_EQ(QvlTableGetSequenceNo(t), 3);
  EXPECT_EQ(QvlTableGetRowCount(t), 5);
  // Bookmarks in record-number order.
  EXPECT_EQ(QvlTableCompareBookmarks(t, u"", 7, 7), 1);
  EXPECT_EQ(QvlTableCompareBookmarks(t, u"", 9, 7), 2);
  EXPECT_EQ(QvlTableCompareBookmarks(t, u"", 2, 7), 0);
}

TEST_F(TablesTest, FiltersHideRecordsAndAPostUnderAFilterMovesToAVisibleRecord) {
  const int16_t t = Items();
  struct TCase {
    const char* Filter;
    int16_t Mode;
    Strings Visible;
  };
  const std::vector<TCase> cases = {
      {"Qty > 3", 1, {"apple", "plum", "kiwi"}},
      {"Qty > 3", 15, {"apple", "plum", "kiwi"}},
      {"Name = 'FIG' OR Grp = 2", 1 + 16, {"apple", "fig", "plum"}},
      {"Name = 'p*'", 1 + 32, {"pear", "plum"}},
      {"", 1, {"pear", "apple", "fig", "plum", "kiwi"}},
  };
  for (const TCase& c : cases) {
    ASSERT_EQ(QvlTableSetSQLFilter(t, U(c.Filter).c_str(), c.Mode, false), 0)
        << c.Filter << ": " << SessionError(Sess);
    EXPECT_EQ(Walk(t), c.Visible) << c.Filter << " mode " << c.Mode;
    ASSERT_EQ(QvlTableActivateFilter(t, false), 0);
  }
  EXPECT_EQ(QvlTableSetSQLFilter(t, u"Qty >", 1, false), QVL_ERR_INVALID_SEARCH_CONDITION);
  EXPECT_EQ(LastErrorCode(Sess), -25);
  EXPECT_EQ(QvlTableSetSQLFilter(t, u"NoSuch = 1", 15, false), QVL_ERR_INVALID_SEARCH_CONDITION);

  for (int16_t mode : {1, 15}) {
    ASSERT_EQ(QvlTableSetSQLFilter(t, u"Qty > 3", mode, false), 0);
    ASSERT_EQ(QvlTableSetRecNo(t, 4), 4); // plum
    // The new record does not pass: the post succeeds and the cursor stands on a visible
    // record next to it.
    Add(t, {{"Name", "lime" + std::to_string(mode)}, {"Qty", "1"}});
    const int32_t at = QvlTableGetRecNo(t);
    EXPECT_TRUE(at == 2 || at == 4 || at == 5) << at;
    EXPECT_EQ(Walk(t), Strings({"apple", "plum", "kiwi"})) << mode;
    // One that passes is visible at once.
    Add(t, {{"Name", "melon" + std::to_string(mode)}, {"Qty", "9"}});
    EXPECT_EQ(Get(t, "Name"), "melon" + std::to_string(mode));
    EXPECT_EQ(Walk(t).size(), 4u) << mode;
    // An edit that lets a record drop out of a static filter.
    ASSERT_EQ(QvlTableEdit(t), 0);
    std::vector<uint8_t> buffer = Record(t);
    Set(buffer, t, "Qty", "0");
    ASSERT_EQ(QvlTableSetRecord(t, buffer.data(), int32_t(buffer.size())), 0);
    ASSERT_EQ(QvlTableEditConfirm(t), 0);
    EXPECT_EQ(Walk(t), Strings({"apple", "plum", "kiwi"})) << mode;
    ASSERT_EQ(QvlTableActivateFilter(t, false), 0);
  }
  // A record outside the filter cannot be reached by number; the position stays.
  ASSERT_EQ(QvlTableSetSQLFilter(t, u"Qty > 3", 1, false), 0);
  ASSERT_EQ(QvlTableSetRecNo(t, 2), 2);
  EXPECT_EQ(QvlTableSetRecNo(t, 1), QVL_ERR_RECORD_NOT_FOUND);
  EXPECT_EQ(QvlTableGetRecNo(t), 2);
}

TEST_F(TablesTest, PendingFiltersMarksAndActivation) {
  const int16_t t = Items();
  // A pending static filter fills the marks; activating it walks them and leaves no marks.
  ASSERT_EQ(QvlTableSetSQLFilter(t, u"Grp = 1", 1, true), 0);
  EXPECT_EQ(QvlTableGetNumMarks(t), 3);
  EXPECT_EQ(QvlTableIsMarked(t, 1), 1);
  EXPECT_EQ(Walk(t).size(), 5u); // not active yet
  ASSERT_EQ(QvlTableActivateFilter(t, true), 0);
  EXPECT_EQ(Walk(t), Strings({"pear", "fig", "kiwi"}));
  EXPECT_EQ(QvlTableGetNumMarks(t), 0);
  // Deactivating makes the result the marks again.
  ASSERT_EQ(QvlTableActivateFilter(t, false), 0);
  EXPECT_EQ(QvlTableGetNumMarks(t), 3);
  EXPECT_EQ(Walk(t).size(), 5u);

  // Marks by condition: keep, remove, add (only what the cursor shows).
  struct TCase {
    const char* Condition;
    int16_t Mode;
    std::set<int32_t> Marks;
  };
  const std::vector<TCase> cases = {
      {"Qty >= 3", 6, {1, 5}},    // keep: pear 3, kiwi 4
      {"Name = 'kiwi'", 3, {1}},  // remove
      {"Qty >= 5", 7, {1, 2, 4}}, // add apple, plum
      {"Qty >= 0", 3, {}},        // remove all
  };
  for (const TCase& c : cases) {
    ASSERT_EQ(QvlTableSetSQLFilter(t, U(c.Condition).c_str(), c.Mode, true), 0) << c.Condition;
    std::set<int32_t> marks;
    for (int32_t r = 1; r <= 5; ++r)
      if (QvlTableIsMarked(t, r) == 1) marks.insert(r);
    EXPECT_EQ(marks, c.Marks) << c.Condition;
  }
  // Mode 7 adds only records visible in the cursor.
  ASSERT_EQ(QvlTableSetSQLFilter(t, u"Grp = 2", 1, false), 0);
  ASSERT_EQ(QvlTableSetSQLFilter(t, u"Qty >= 4", 7, true), 0);
  EXPECT_EQ(QvlTableGetNumMarks(t), 2); // apple, plum; kiwi is hidden
  ASSERT_EQ(QvlTableActivateFilter(t, false), 0);

  // Marks by hand, and walking them.
  ASSERT_EQ(QvlTableUnmark(t), 0);
  EXPECT_EQ(QvlTableGotoMark(t, 1, true), QVL_ERR_RECORD_NOT_FOUND); // no marks
  EXPECT_EQ(QvlTableAddMark(t, 0), QVL_ERR_ENGINE);
  EXPECT_EQ(QvlTableAddMark(t, 6), QVL_ERR_ENGINE);
  ASSERT_EQ(QvlTableAddMark(t, 2), 0);
  ASSERT_EQ(QvlTableAddMark(t, 4), 0);
  ASSERT_EQ(QvlTableAddMark(t, 5), 0);
  ASSERT_EQ(QvlTableRemoveMark(t, 5), 0);
  EXPECT_EQ(QvlTableGotoMark(t, -1, true), 1);
  EXPECT_EQ(QvlTableGetRecNo(t), 4);
  EXPECT_EQ(QvlTableGotoMark(t, -1, false), 1);
  EXPECT_EQ(QvlTableGetRecNo(t), 2);
  EXPECT_EQ(QvlTableGotoMark(t, -1, false), QVL_ERR_RECORD_NOT_FOUND);
  // The marks as the walked list, and back.
  EXPECT_EQ(QvlTableSetAccess(t, u"Markierung", false), QVL_ERR_INVALID_ACCESS);
  EXPECT_EQ(QvlTableSetAccess(t, u"NoIndex", true), QVL_ERR_INVALID_ACCESS);
  ASSERT_EQ(QvlTableSetAccess(t, u"markierung", true), 0);
  char16_t access[32];
  ASSERT_EQ(QvlTableGetAccess(t, access, 31), 0);
  EXPECT_EQ(std::u16string(access), u"Markierung");
  EXPECT_EQ(Walk(t), Strings({"apple", "plum"}));
  EXPECT_EQ(QvlTableGetNumMarks(t), 0);
  EXPECT_EQ(QvlTableCompareBookmarks(t, u"", 4, 2), 2);
  ASSERT_EQ(QvlTableSetAccess(t, u"Nummer", true), 0);
  EXPECT_EQ(QvlTableGetNumMarks(t), 2);
  EXPECT_EQ(Walk(t).size(), 5u);
}

TEST_F(TablesTest, WordFiltersListTheRecordsHoldingTheWords) {
  const int16_t t = Items();
  Add(t, {{"Name", "red apple"}, {"Grp", "3"}});
  Add(t, {{"Name", "green plum"}, {"Grp", "3"}});
  const int16_t dict = MakeTable("items_dict", {Spec("WORD", 1, 40), Spec("ID", 9, 1)});
  ASSERT_EQ(QvlRltnCreateIndex(dict, u"byword", u"WORD", false, 0, nullptr), 0);
  ASSERT_EQ(QvlRltnCreateFullTextIndex2(QvlTableGetRltnHdl(t), u"words", u"Name", u"items_dict",
                                        u"", nullptr, nullptr),
            0)
      << SessionError(Sess);
  // No filter active: the word filter starts at once.
  ASSERT_EQ(QvlTableSetWordFilter(t, u"", u"plum", 1), 0) << SessionError(Sess);
  EXPECT_EQ(Sorted(Walk(t)), Strings({"green plum", "plum"}));
  // With a filter active it waits as the pending filter, its hits the marks.
  ASSERT_EQ(QvlTableSetWordFilter(t, u"", u"apple", 1), 0);
  EXPECT_EQ(QvlTableGetNumMarks(t), 2);
  EXPECT_EQ(Sorted(Walk(t)), Strings({"green plum", "plum"}));
  ASSERT_EQ(QvlTableActivateFilter(t, true), 0);
  EXPECT_EQ(Sorted(Walk(t)), Strings({"apple", "red apple"}));
  // A new record with the word shows once the dirty cursor is refreshed.
  Add(t, {{"Name", "apple pie"}});
  EXPECT_EQ(Sorted(Walk(t)), Strings({"apple", "apple pie", "red apple"}));
  ASSERT_EQ(QvlTableActivateFilter(t, false), 0);
  EXPECT_EQ(Walk(t).size(), 8u);
  // The same from a full-text search record.
  TQvlFullTextSearch search{};
  QvlFillField(search.Expression, "red");
  ASSERT_EQ(QvlTableMarkFullText(t, &search, false, nullptr), 0);
  EXPECT_EQ(Walk(t), Strings({"red apple"}));
  EXPECT_EQ(QvlTableMarkFullText(t, nullptr, false, nullptr), QVL_ERR_BUFFER_TOO_SMALL);
  // Mode 6 keeps of the filter's records only the hits. The condition pending (a dataset
  // switched to filtered): the words join it and wait with it.
  ASSERT_EQ(QvlTableActivateFilter(t, false), 0);
  ASSERT_EQ(QvlTableSetSQLFilter(t, u"Grp = 3", 0x41, true), 0) << SessionError(Sess);
  ASSERT_EQ(QvlTableSetWordFilter(t, u"", u"apple", 6), 0) << SessionError(Sess);
  EXPECT_EQ(Walk(t).size(), 8u);
  ASSERT_EQ(QvlTableActivateFilter(t, true), 0);
  EXPECT_EQ(Walk(t), Strings({"red apple"}));
  // The condition active (a filtered dataset's new settings): the words join it at once.
  ASSERT_EQ(QvlTableActivateFilter(t, false), 0);
  ASSERT_EQ(QvlTableSetSQLFilter(t, u"", 0x41, true), 0);
  ASSERT_EQ(QvlTableSetSQLFilter(t, u"Grp = 2", 0x41, true), 0);
  ASSERT_EQ(QvlTableActivateFilter(t, true), 0);
  ASSERT_EQ(QvlTableSetWordFilter(t, u"", u"plum", 6), 0);
  EXPECT_EQ(Walk(t), Strings({"plum"}));
  // An incremental condition becomes a static one of both.
  ASSERT_EQ(QvlTableSetSQLFilter(t, u"Grp = 2", 0x4F, false), 0);
  EXPECT_EQ(Sorted(Walk(t)), Strings({"apple", "plum"}));
  ASSERT_EQ(QvlTableSetWordFilter(t, u"", u"apple", 6), 0);
  EXPECT_EQ(Walk(t), Strings({"apple"}));
  // Mode 1 makes the hits the filter whatever the condition.
  ASSERT_EQ(QvlTableSetWordFilter(t, u"", u"apple", 1), 0);
  ASSERT_EQ(QvlTableActivateFilter(t, true), 0);
  EXPECT_EQ(Sorted(Walk(t)), Strings({"apple", "apple pie", "red apple"}));
}

namespace {
int16_t StopAtOnce(int32_t, int32_t) {
  return 1;
}
int GProgressCalls = 0;
int16_t CountProgress(int32_t, int32_t) {
  ++GProgressCalls;
  return 0;
}
int GChanges = 0;
void CountChange(int16_t, int16_t, int32_t, int32_t) {
  ++GChanges;
}
} // namespace

TEST_F(TablesTest, DeletingMarkedRecordsLocateAndReplace) {
  const int16_t t = Items();
  const int16_t other = QvlTableCreate(QvlTableGetRltnHdl(t), u"Other");
  ASSERT_GT(other, 0);
  // A marked record deleted through another cursor leaves the marks and is reported.
  GChanges = 0;
  ASSERT_EQ(QvlTableSetOnChangeProc(t, CountChange), 0);
  ASSERT_EQ(QvlTableAddMark(t, 3), 0);
  ASSERT_EQ(QvlTableSetRecNo(other, 3), 3);
  ASSERT_EQ(QvlTableDeleteRecord(other), 0);
  EXPECT_EQ(QvlTableIsMarked(t, 3), 0);
  EXPECT_EQ(GChanges, 1);
  ASSERT_EQ(QvlTableDelete(other), 0);

  ASSERT_EQ(QvlTableAddMark(t, 1), 0);
  ASSERT_EQ(QvlTableAddMark(t, 2), 0);
  // A progress function that stops at its first call deletes nothing.
  EXPECT_EQ(QvlTableDeleteMarkedRecs(t, StopAtOnce, false), 0);
  EXPECT_EQ(QvlTableGetRowCount(t), 4);
  GProgressCalls = 0;
  EXPECT_EQ(QvlTableDeleteMarkedRecs(t, CountProgress, false), 0);
  EXPECT_GE(GProgressCalls, 2);
  EXPECT_EQ(QvlTableGetNumMarks(t), 0);
  EXPECT_EQ(Sorted(Walk(t)), Strings({"kiwi", "plum"}));
  for (const auto& [name, qty] : std::vector<std::pair<std::string, std::string>>{
           {"apple", "5"}, {"fig", "2"}, {"pear", "3"}})
    Add(t, {{"Name", name}, {"Qty", qty}, {"Grp", "3"}});

  // Locate: mode 5 moves, another mode only answers.
  struct TLocate {
    const char* Condition;
    int16_t Mode;
    int16_t Result;
    std::string At;
  };
  ASSERT_EQ(QvlTableFirst(t), 1);
  const std::string first = Get(t, "Name");
  const std::vector<TLocate> locates = {
      {"Name = 'fig'", 1, 1, first},     {"Name = 'fig'", 5, 1, "fig"},
      {"Name = 'nothing'", 5, 0, "fig"}, {"Name = 'KIWI'", 5 + 16, 1, "kiwi"},
      {"Qty > 100", 5, 0, "kiwi"},       {"Qty >", 5, QVL_ERR_INVALID_SEARCH_CONDITION, "kiwi"},
  };
  for (const TLocate& l : locates) {
    EXPECT_EQ(QvlTableLocateRec3(t, U(l.Condition).c_str(), l.Mode), l.Result) << l.Condition;
    EXPECT_EQ(Get(t, "Name"), l.At) << l.Condition;
  }
  // Locate respects the cursor's own filter.
  ASSERT_EQ(QvlTableSetSQLFilter(t, u"Grp = 3", 1, false), 0);
  EXPECT_EQ(QvlTableLocateRec3(t, u"Name = 'plum'", 5), 0);
  ASSERT_EQ(QvlTableActivateFilter(t, false), 0);

  // Search and replace: a QuorvelPL condition and QuorvelPL statements per record.
  struct TCheck {
    const char16_t* Replacement;
    int16_t Result;
  };
  for (const TCheck& c : std::vector<TCheck>{{u"Qty := Qty * 10;", 0},
                                             {u"Qty := Qty * 10; Name := Upper(Name);", 0},
                                             {u"NoSuch := 1;", QVL_ERR_INVALID_EXPRESSION},
                                             {u"Qty := ;", QVL_ERR_INVALID_EXPRESSION}})
    EXPECT_EQ(QvlTableCheckReplacement(t, c.Replacement), c.Result)
        << WideToUtf8(c.Replacement) << ": " << SessionError(Sess);
  EXPECT_EQ(QvlTableReplace(t, u"Grp = 3", u"Qty := Qty * 10; Name := 'x' + Name;", nullptr, false),
            3);
  EXPECT_EQ(Sorted(Walk(t, "Qty")), Strings({"20", "30", "4", "50", "7"}));
  EXPECT_EQ(Sorted(Walk(t)), Strings({"kiwi", "plum", "xapple", "xfig", "xpear"}));
  GProgressCalls = 0;
  EXPECT_EQ(QvlTableReplace(t, u"Qty > 1000", u"Qty := 0;", CountProgress, false), 0);
  EXPECT_EQ(GProgressCalls, 1); // the closing call
  EXPECT_EQ(QvlTableReplace(t, u"", u"Grp := 8;", nullptr, false), 5);
  EXPECT_EQ(Walk(t, "Grp"), Strings(5, "8"));
  EXPECT_EQ(QvlTableReplace(t, u"Qty >", u"Grp := 1;", nullptr, false), QVL_ERR_SQL_CANNOT_EXECUTE);
  EXPECT_EQ(Walk(t, "Grp"), Strings(5, "8"));
}

TEST_F(TablesTest, SortOrderIndexesAndRanges) {
  const int16_t t = Items();
  const int16_t rltn = QvlTableGetRltnHdl(t);
  ASSERT_EQ(QvlRltnCreateIndex(rltn, u"ByGrpName", u"Grp, Name", false, 100, nullptr), 0)
      << SessionError(Sess);
  struct TCase {
    const char* Order;
    Strings Names;
  };
  const std::vector<TCase> orders = {
      {"Name", {"apple", "fig", "kiwi", "pear", "plum"}},
      {"-Qty", {"plum", "apple", "kiwi", "pear", "fig"}},
      {"Grp, Name", {"fig", "kiwi", "pear", "apple", "plum"}},
      {"", {"pear", "apple", "fig", "plum", "kiwi"}},
  };
  for (const TCase& c : orders) {
    ASSERT_EQ(QvlTableSetSortOrder(t, U(c.Order).c_str()), 0) << c.Order << SessionError(Sess);
    EXPECT_EQ(Walk(t), c.Names) << c.Order;
  }
  EXPECT_EQ(QvlTableSetSortOrder(t, u"NoSuch"), QVL_ERR_INVALID_INDEX_DEF);
  // A filter keeps the order.
  ASSERT_EQ(QvlTableSetSortOrder(t, u"Name"), 0);
  ASSERT_EQ(QvlTableSetSQLFilter(t, u"Grp = 1", 1, false), 0);
  EXPECT_EQ(Walk(t), Strings({"fig", "kiwi", "pear"}));
  Add(t, {{"Name", "grape"}, {"Grp", "1"}});
  EXPECT_EQ(Walk(t), Strings({"fig", "grape", "kiwi", "pear"}));
  ASSERT_EQ(QvlTableActivateFilter(t, false), 0);

  // Ranges on an index: the first level only, then both.
  EXPECT_EQ(QvlTableSetIndex(t, u"NoIndex", false), QVL_ERR_NO_INDEX);
  ASSERT_EQ(QvlTableSetIndex(t, u"ByGrpName", false), 0);
  char16_t access[32];
  ASSERT_EQ(QvlTableGetAccess(t, access, 31), 0);
  EXPECT_EQ(std::u16string(access), u"ByGrpName");
  const int32_t size = QvlTableGetRecordSize(t);
  std::vector<uint8_t> low(size_t(size), 0), high(size_t(size), 0);
  Set(low, t, "Grp", "1");
  Set(low, t, "Name", "h");
  Set(high, t, "Grp", "1");
  Set(high, t, "Name", "l");
  struct TRange {
    int16_t Start, End;
    Strings Names;
  };
  const std::vector<TRange> ranges = {
      {1, 1, {"fig", "grape", "kiwi", "pear"}},
      {2, 2, {"kiwi"}},
      {0, 0, {"kiwi"}},
      {1, 2, {"fig", "grape", "kiwi"}},
  };
  for (const TRange& r : ranges) {
    ASSERT_EQ(QvlTableSetRange(t, low.data(), high.data(), size, r.Start, r.End), 0);
    EXPECT_EQ(Walk(t), r.Names) << r.Start << "," << r.End;
  }
  EXPECT_EQ(QvlTableSetRange(t, low.data(), high.data(), size - 1, 1, 1), QVL_ERR_BUFFER_TOO_SMALL);
  ASSERT_EQ(QvlTableClearRange(t), 0);
  EXPECT_EQ(Walk(t).size(), 6u);
  // Locating a key in an index.
  bool exact = false;
  std::vector<uint8_t> key(size_t(size), 0);
  Set(key, t, "Grp", "2");
  Set(key, t, "Name", "plum");
  EXPECT_EQ(QvlTableLocateRec2(t, u"ByGrpName", key.data(), 2, &exact), 4);
  EXPECT_TRUE(exact);
  EXPECT_EQ(QvlTableLocateRec2(t, u"NoIndex", key.data(), 2, &exact), QVL_ERR_NO_INDEX);
  // Bookmarks in the index's order.
  EXPECT_EQ(QvlTableCompareBookmarks(t, u"", 2, 3), 2); // apple (2) after fig (1)
  EXPECT_EQ(QvlTableCompareBookmarks(t, u"ByGrpName", 3, 5), 0);
  // A range needs index access.
  ASSERT_EQ(QvlTableSetIndex(t, u"", false), 0);
  EXPECT_EQ(QvlTableSetRange(t, low.data(), high.data(), size, 1, 1), QVL_ERR_INVALID_ACCESS);
}

// A range is applied while the cursor stands on a record: one without records leaves the
// cursor before the first record (no record of the former position shows), and the steps
// that a dataset takes after a failed First find nothing either.
TEST_F(TablesTest, ARangeWithoutRecordsLeavesTheCursorOnNone) {
  const int16_t t = Items(); // names in index order: apple fig kiwi pear plum
  ASSERT_EQ(QvlRltnCreateIndex(QvlTableGetRltnHdl(t), u"ByName", u"Name", false, 0, nullptr), 0)
      << SessionError(Sess);
  ASSERT_EQ(QvlTableSetIndex(t, u"ByName", false), 0);
  const int32_t size = QvlTableGetRecordSize(t);
  struct TCase {
    const char* Low;
    const char* High;
    Strings Names;
  };
  const std::vector<TCase> cases = {
      {"zz", "zz", {}},
      {"a", "a", {}},
      {"grape", "grape", {}},
      {"kiwi", "kiwi", {"kiwi"}},
      {"b", "l", {"fig", "kiwi"}},
      {"pea", "zz", {"pear", "plum"}},
  };
  for (const TCase& c : cases) {
    for (const char* from : {"apple", "kiwi", "plum"}) {
      SCOPED_TRACE(std::string(c.Low) + ".." + c.High + " from " + from);
      ASSERT_EQ(QvlTableClearRange(t), 0);
      std::vector<uint8_t> key(size_t(size), 0), low(size_t(size), 0), high(size_t(size), 0);
      Set(key, t, "Name", from);
      bool exact = true;
      ASSERT_GT(QvlTableLocateRec2(t, u"ByName", key.data(), 1, &exact), 0);
      Set(low, t, "Name", c.Low);
      Set(high, t, "Name", c.High);
      ASSERT_EQ(QvlTableSetRange(t, low.data(), high.data(), size, 1, 1), 0);
      if (c.Names.empty()) {
        EXPECT_EQ(QvlTableGetRecNo(t), -1);
        EXPECT_EQ(QvlTableFirst(t), QVL_ERR_RECORD_NOT_FOUND);
        EXPECT_EQ(QvlTableMoveBy(t, 1), QVL_ERR_RECORD_NOT_FOUND);
        EXPECT_EQ(QvlTableLast(t), QVL_ERR_RECORD_NOT_FOUND);
        EXPECT_EQ(QvlTableMoveBy(t, -1), QVL_ERR_RECORD_NOT_FOUND);
        EXPECT_EQ(QvlTableMoveBy(t, 0), QVL_ERR_RECORD_NOT_FOUND);
      } else {
        EXPECT_EQ(Get(t, "Name"), c.Names.front());
      }
      EXPECT_EQ(QvlTableGetRowCount(t), int32_t(c.Names.size()));
      EXPECT_EQ(Walk(t), c.Names);
    }
  }
}

TEST_F(TablesTest, DetailsFollowTheirMastersMoves) {
  const int16_t master = Items();
  const int16_t lines =
      MakeTable("Lines", {Spec("ID", 9, 1), Spec("ItemNo", 16, 0, 32), Spec("Text", 1, 20)});
  const int16_t detail = QvlTableCreate(lines, u"Detail");
  ASSERT_GT(detail, 0);
  const std::vector<std::pair<int, std::string>> rows = {{1, "p-b"}, {2, "a-1"}, {1, "p-a"},
                                                         {4, "l-1"}, {1, "p-c"}, {2, "a-2"}};
  for (const auto& [item, text] : rows)
    Add(detail, {{"ItemNo", std::to_string(item)}, {"Text", text}});
  struct TCase {
    int32_t MasterRecNo;
    const char16_t* SortBy;
    Strings Texts;
  };
  const std::vector<TCase> cases = {
      {1, u"", {"p-b", "p-a", "p-c"}}, {1, u"Text", {"p-a", "p-b", "p-c"}},
      {2, u"", {"a-1", "a-2"}},        {3, u"", {}},
      {4, u"-Text", {"l-1"}},          {0, u"", {}},
  };
  // The catalog's equate join and the older "Table.Column" form.
  for (const std::u16string link : {u"Lines[ItemNo]=Items[ID]", u"Lines.ItemNo = Items.ID"}) {
    for (const TCase& c : cases) {
      if (c.MasterRecNo > 0) {
        ASSERT_EQ(QvlTableSetRecNo(master, c.MasterRecNo), c.MasterRecNo);
      }
      ASSERT_EQ(QvlTableLink(detail, master, c.MasterRecNo, link.c_str(), c.SortBy), 0)
          << SessionError(Sess);
      EXPECT_EQ(Walk(detail, "Text"), c.Texts) << c.MasterRecNo;
    }
  }
  // With no link text and no Link column the link model knows no link: every record.
  EXPECT_EQ(QvlTableLink(detail, master, 1, u"", u""), 0);
  EXPECT_EQ(Walk(detail, "Text").size(), rows.size());
  // Refused: no master, a text that is no link, columns that do not match.
  const std::u16string link = u"Lines[ItemNo]=Items[ID]";
  EXPECT_EQ(QvlTableLink(detail, 250, 1, link.c_str(), u""), QVL_ERR_INVALID_EQUATE_JOIN);
  EXPECT_EQ(QvlTableLink(detail, master, 1, u"Lines[ItemNo]", u""), QVL_ERR_INVALID_EQUATE_JOIN);
  EXPECT_EQ(QvlTableLink(detail, master, 1, u"Lines[ItemNo, Text]=Items[ID]", u""),
            QVL_ERR_INVALID_EQUATE_JOIN);
  // A new detail record takes the master's key.
  ASSERT_EQ(QvlTableSetRecNo(master, 3), 3);
  ASSERT_EQ(QvlTableLink(detail, master, 3, link.c_str(), u""), 0);
  ASSERT_EQ(QvlTableAppendLinked(detail, master), 0);
  std::vector<uint8_t> buffer = Record(detail);
  Set(buffer, detail, "Text", "f-1");
  ASSERT_EQ(QvlTableSetRecord(detail, buffer.data(), int32_t(buffer.size())), 0);
  ASSERT_EQ(QvlTableAppendConfirm(detail), 0);
  EXPECT_EQ(Get(detail, "ItemNo"), "3");
  ASSERT_EQ(QvlTableLink(detail, master, 3, link.c_str(), u""), 0);
  EXPECT_EQ(Walk(detail, "Text"), Strings({"f-1"}));
}

// A detail that walks only its link takes a new master record by replacing its list; one
// with a filter of its own is rebuilt whole. Either way rows written between the moves
// count, and the order is the sort order asked for.
TEST_F(TablesTest, ADetailsListFollowsEveryMoveAndEveryChangeBetween) {
  const int16_t master = Items();
  const int16_t lines =
      MakeTable("Lines", {Spec("ID", 9, 1), Spec("ItemNo", 16, 0, 32), Spec("Text", 1, 20)});
  const int16_t detail = QvlTableCreate(lines, u"Detail");
  ASSERT_GT(detail, 0);
  for (const auto& [item, text] : std::vector<std::pair<int, std::string>>{
           {1, "p-b"}, {2, "a-1"}, {1, "p-a"}, {2, "a-2"}, {1, "p-c"}})
    Add(detail, {{"ItemNo", std::to_string(item)}, {"Text", text}});
  ASSERT_EQ(QvlRltnCreateIndex(lines, u"ByItem", u"ItemNo", false, 0, nullptr), 0)
      << SessionError(Sess);
  char16_t spec[64] = {};
  ASSERT_GE(QvlRltnGetIndexDesc(lines, u"ByItem", spec, 63, false, false), 0) << SessionError(Sess);
  const std::u16string link = u"Lines[ItemNo]=Items[ID]";
  auto linkTo = [&](int32_t recNo, const char16_t* sortBy) {
    EXPECT_EQ(QvlTableSetRecNo(master, recNo), recNo);
    EXPECT_EQ(QvlTableLink(detail, master, recNo, link.c_str(), sortBy), 0) << SessionError(Sess);
  };
  // In the link index's own order: the record numbers within one key.
  for (int round = 0; round < 2; ++round) {
    linkTo(1, spec);
    EXPECT_EQ(Walk(detail, "Text"), Strings({"p-b", "p-a", "p-c"}));
    linkTo(2, spec);
    EXPECT_EQ(Walk(detail, "Text"), Strings({"a-1", "a-2"}));
  }
  linkTo(1, u"Text");
  EXPECT_EQ(Walk(detail, "Text"), Strings({"p-a", "p-b", "p-c"}));
  // A row added through another cursor, and one deleted, between two moves.
  const int16_t other = QvlTableCreate(lines, u"Other");
  ASSERT_GT(other, 0);
  Add(other, {{"ItemNo", "2"}, {"Text", "a-0"}});
  linkTo(2, u"Text");
  EXPECT_EQ(Walk(detail, "Text"), Strings({"a-0", "a-1", "a-2"}));
  ASSERT_EQ(QvlTableFirst(detail), 1);
  ASSERT_EQ(QvlTableDeleteRecord(detail), 0) << SessionError(Sess);
  linkTo(1, u"Text");
  linkTo(2, u"Text");
  EXPECT_EQ(Walk(detail, "Text"), Strings({"a-1", "a-2"}));
  // A filter of the detail's own: the link's records that pass it.
  ASSERT_EQ(QvlTableSetSQLFilter(detail, u"Text <> 'p-b'", 1, false), 0) << SessionError(Sess);
  linkTo(1, u"Text");
  EXPECT_EQ(Walk(detail, "Text"), Strings({"p-a", "p-c"}));
  linkTo(2, u"Text");
  EXPECT_EQ(Walk(detail, "Text"), Strings({"a-1", "a-2"}));
  ASSERT_EQ(QvlTableDelete(other), 0);
}

TEST_F(TablesTest, StatementsPreparedExecutedAndOpened) {
  Items();
  const int16_t st = QvlSessCreateStatement(Sess);
  ASSERT_GT(st, 0) << SessionError(Sess);
  // A syntax error keeps its position.
  EXPECT_EQ(QvlStmtSetSqlText(st, u"SELECT Name\nFROM Items WHERE"), QVL_ERR_SQL_SYNTAX);
  int32_t row = 0, col = 0;
  ASSERT_EQ(QvlStmtGetErrorPos(st, &row, &col), 0);
  EXPECT_EQ(row, 2);
  EXPECT_GT(col, 0);
  ASSERT_EQ(QvlStmtSetSqlText(st, u"SELECT Name, Qty FROM Items WHERE Qty > :low ORDER BY Name"),
            0);
  ASSERT_EQ(QvlStmtAddParam(st, u"low", 3, 2), 0);
  EXPECT_EQ(QvlStmtAddParam(st, u"LOW", 3, 2), -71);
  EXPECT_EQ(QvlStmtIsPrepared(st), 0);
  ASSERT_EQ(QvlStmtPrepare(st, 0), 0) << SessionError(Sess);
  EXPECT_EQ(QvlStmtIsPrepared(st), 1);
  struct TCase {
    const char16_t* Low;
    int32_t Count;
    Strings Names;
  };
  const std::vector<TCase> cases = {
      {u"3", 3, {"apple", "kiwi", "plum"}}, {u"6", 1, {"plum"}}, {u"10", 0, {}}};
  for (const TCase& c : cases) {
    ASSERT_EQ(QvlStmtSetParam(st, u"low", c.Low, int32_t(std::u16string(c.Low).size())), 0);
    EXPECT_EQ(QvlStmtExecute(st), c.Count);
    const int16_t result = QvlStmtCreateResultTableHdl(st);
    ASSERT_GT(result, 0) << SessionError(Sess);
    EXPECT_EQ(QvlTableGetNumFields(result), 2);
    EXPECT_EQ(Walk(result), c.Names);
    ASSERT_EQ(QvlTableDelete(result), 0);
  }
  EXPECT_EQ(QvlStmtSetParam(st, u"nosuch", u"1", 1), -43);
  // A result handle left open goes with its statement.
  const int16_t open = QvlStmtCreateResultTableHdl(st);
  ASSERT_GT(open, 0);
  ASSERT_EQ(QvlStmtUnprepare(st), 0);
  EXPECT_EQ(QvlTableFirst(open), QVL_ERR_INVALID_TABLE_HANDLE);
  EXPECT_EQ(QvlStmtExecute(st), -46);
  // Preparing a command that cannot be prepared.
  ASSERT_EQ(QvlStmtSetSqlText(st, u"SELECT NoSuch FROM Items"), 0);
  EXPECT_EQ(QvlStmtPrepare(st, 7), QVL_ERR_SQL_PREPARE);
  ASSERT_EQ(QvlStmtDelete(st), 0);
  EXPECT_EQ(QvlStmtExecute(st), QVL_ERR_INVALID_STATEMENT_HANDLE);
  // The freed handle is the next one's.
  EXPECT_EQ(QvlSessCreateStatement(Sess), st);
  // Closing the database deletes statements and table handles.
  const int16_t t = QvlTableCreate(QvlSessFindRltnHdl(Sess, u"Items"), u"X");
  ASSERT_GT(t, 0);
  ASSERT_EQ(QvlSessCloseDb(Sess), 0);
  EXPECT_EQ(QvlStmtPrepare(st, 0), QVL_ERR_INVALID_STATEMENT_HANDLE);
  EXPECT_EQ(QvlTableFirst(t), QVL_ERR_INVALID_TABLE_HANDLE);
  EXPECT_EQ(QvlSessCreateStatement(Sess), QVL_ERR_INVALID_SESSION_HANDLE);
}

TEST_F(TablesTest, CheckTableOpensItsResultAsATable) {
  const int16_t t = Items();
  const int16_t result = QvlSessCheckTable(Sess, QvlTableGetRltnHdl(t), nullptr);
  ASSERT_GT(result, 0) << SessionError(Sess);
  EXPECT_GE(QvlTableGetNumFields(result), 1);
  EXPECT_EQ(QvlTableDelete(result), 0);
  EXPECT_EQ(QvlSessCheckTable(Sess, 9999, nullptr), QVL_ERR_INVALID_RELATION_HANDLE);
}

TEST_F(TablesTest, TableHandleLimitAndReuse) {
  const int16_t rltn = MakeItems();
  std::vector<int16_t> handles;
  for (int i = 0; i < 255; ++i) {
    const int16_t h = QvlTableCreate(rltn, u"Many");
    ASSERT_EQ(h, i + 1);
    handles.push_back(h);
  }
  EXPECT_EQ(QvlTableCreate(rltn, u"Many"), QVL_ERR_OUT_OF_MEMORY);
  ASSERT_EQ(QvlTableDelete(100), 0);
  EXPECT_EQ(QvlTableCreate(rltn, u"Many"), 100);
  for (int16_t h : handles)
    EXPECT_EQ(QvlTableDelete(h), 0);
  EXPECT_EQ(QvlTableCreate(int16_t(rltn + 77), u"Bad"), QVL_ERR_INVALID_RELATION_HANDLE);
}

// Every table and statement routine with a handle that is none (0, negative, released, of a
// local session beyond 255): the kind's code, nothing crashes, nothing is written.
TEST_F(TablesTest, EveryRoutineRefusesHandlesThatAreNone) {
  const int16_t t = Items();
  ASSERT_EQ(QvlTableDelete(t), 0);
  const int16_t st = QvlSessCreateStatement(Sess);
  ASSERT_EQ(QvlStmtDelete(st), 0);
  uint8_t buffer[64] = {};
  char16_t text[16] = {};
  TQvlFieldSpec spec{};
  int16_t kind = 0;
  bool exact = false;
  uint16_t blobType = 0;
  int32_t row = 0, col = 0;
  const std::vector<std::function<int32_t(int16_t)>> tables = {
      [&](int16_t h) { return QvlTableDelete(h); },
      [&](int16_t h) { return QvlTableAppend(h); },
      [&](int16_t h) { return QvlTableAppendDuplicate(h); },
      [&](int16_t h) { return QvlTableAppendLinked(h, 1); },
      [&](int16_t h) { return QvlTableAppendWithIDInfo(h, u"1"); },
      [&](int16_t h) { return QvlTableAppendConfirm(h); },
      [&](int16_t h) { return QvlTableAppendCancel(h); },
      [&](int16_t h) { return QvlTableEdit(h); },
      [&](int16_t h) { return QvlTableEditConfirm(h); },
      [&](int16_t h) { return QvlTableEditCancel(h); },
      [&](int16_t h) { return QvlTableDeleteRecord(h); },
      [&](int16_t h) { return QvlTableGetRecord(h, buffer, 64); },
      [&](int16_t h) { return QvlTableSetRecord(h, buffer, 64); },
      [&](int16_t h) { return QvlTableGetRecordSize(h); },
      [&](int16_t h) { return QvlTableFirst(h); },
      [&](int16_t h) { return QvlTableLast(h); },
      [&](int16_t h) { return QvlTableMoveBy(h, 1); },
      [&](int16_t h) { return QvlTableGetRecNo(h); },
      [&](int16_t h) { return QvlTableSetRecNo(h, 1); },
      [&](int16_t h) { return QvlTableGetRowCount(h); },
      [&](int16_t h) { return QvlTableGetSequenceNo(h); },
      [&](int16_t h) { return QvlTableSetSequenceNo(h, 1); },
      [&](int16_t h) { return QvlTableIsSequenced(h); },
      [&](int16_t h) { return QvlTableGetNumFields(h); },
      [&](int16_t h) { return QvlTableGetDataType(h, 1); },
      [&](int16_t h) { return QvlTableGetFieldSpec(h, 1, &spec); },
      [&](int16_t h) { return QvlTableGetFieldNo(h, u"Name"); },
      [&](int16_t h) { return QvlTableGetFieldName(h, 1, text, 15); },
      [&](int16_t h) { return QvlTableGetEnumValue(h, 1, u"x"); },
      [&](int16_t h) { return QvlTableRefresh(h, true); },
      [&](int16_t h) { return QvlTableCanModify(h); },
      [&](int16_t h) { return QvlTableEmpty(h); },
      [&](int16_t h) { return QvlTableGetAccess(h, text, 15); },
      [&](int16_t h) { return QvlTableSetAccess(h, u"Nummer", true); },
      [&](int16_t h) { return QvlTableSetAutoNo(h, 1); },
      [&](int16_t h) { return QvlTableGetAutoNo(h); },
      [&](int16_t h) { return QvlTableSetNextRecordId(h, 1, 5); },
      [&](int16_t h) { return QvlTableInitGetBlob(h, 5, -1, &blobType); },
      [&](int16_t h) { return QvlTablePerformGetBlob(h, buffer, 4); },
      [&](int16_t h) { return QvlTableSetBlob(h, 5, buffer, 4); },
      [&](int16_t h) { return QvlTableSetOnChangeProc(h, nullptr); },
      [&](int16_t h) { return QvlTableSetIndex(h, u"", false); },
      [&](int16_t h) { return QvlTableSetSortOrder(h, u"Name"); },
      [&](int16_t h) { return QvlTableSetRange(h, buffer, buffer, 64, 1, 1); },
      [&](int16_t h) { return QvlTableClearRange(h); },
      [&](int16_t h) { return QvlTableSetSQLFilter(h, u"Qty > 1", 1, false); },
      [&](int16_t h) { return QvlTableActivateFilter(h, true); },
      [&](int16_t h) { return QvlTableSetWordFilter(h, u"", u"x", 1); },
      [&](int16_t h) { return QvlTableMarkFullText(h, nullptr, false, nullptr); },
      [&](int16_t h) { return QvlTableAddMark(h, 1); },
      [&](int16_t h) { return QvlTableRemoveMark(h, 1); },
      [&](int16_t h) { return QvlTableIsMarked(h, 1); },
      [&](int16_t h) { return QvlTableUnmark(h); },
      [&](int16_t h) { return QvlTableGetNumMarks(h); },
      [&](int16_t h) { return QvlTableGotoMark(h, 1, true); },
      [&](int16_t h) { return QvlTableDeleteMarkedRecs(h, nullptr, false); },
      [&](int16_t h) { return QvlTableSortMarkedRecs(h, u"Name"); },
      [&](int16_t h) { return QvlTableGetRltnHdl(h); },
      [&](int16_t h) { return QvlTableGetRltnName(h, text, 15, false); },
      [&](int16_t h) { return QvlTableGetRltnVersion(h); },
      [&](int16_t h) { return QvlTableGetLinkInfo1(h, 1, 1, text, 15); },
      [&](int16_t h) { return QvlTableFindLinkedRecordId(h, 1, u"1", &kind); },
      [&](int16_t h) { return QvlTableCheckReplacement(h, u"Qty := 1"); },
      [&](int16_t h) { return QvlTableReplace(h, u"", u"Qty := 1", nullptr, false); },
      [&](int16_t h) { return QvlTableLocateRec2(h, u"i", buffer, 1, &exact); },
      [&](int16_t h) { return QvlTableLocateRec3(h, u"Qty > 1", 5); },
      [&](int16_t h) { return QvlTableLink(h, 1, 1, u"", u""); },
      [&](int16_t h) { return QvlTableGetUsage(h, nullptr); },
      [&](int16_t h) { return QvlTableLock(h, 1, 0); },
      [&](int16_t h) { return QvlTableUnlock(h, 1); },
      [&](int16_t h) { return QvlTableCompareBookmarks(h, u"", 1, 2); },
      [&](int16_t h) { return QvlTableClone(h); },
      [&](int16_t h) { return QvlTableLocateRec1(h, u"i", u"1", 1, &kind); },
      [&](int16_t h) { return QvlTableGotoAutoNo(h, 1); },
      [&](int16_t h) { return QvlTableSetWideBlob(h, 1, text, 2); },
      [&](int16_t h) { return QvlTableGetWideBlob(h, 1, buffer, 64); },
      [&](int16_t h) { return QvlTableGetBaseField(h, 1, text, 15, text, 15); },
      [&](int16_t h) { return QvlTableCreateRelTable(h, nullptr, u"Name"); },
      [&](int16_t h) { return QvlTableChangeRelEntry(h, 1, 0, 2); },
  };
  const std::vector<std::function<int32_t(int16_t)>> statements = {
      [&](int16_t h) { return QvlStmtSetSqlText(h, u"SELECT 1 FROM Items"); },
      [&](int16_t h) { return QvlStmtAddParam(h, u"p", 3, 2); },
      [&](int16_t h) { return QvlStmtSetParam(h, u"p", u"1", 1); },
      [&](int16_t h) { return QvlStmtClearParams(h); },
      [&](int16_t h) { return QvlStmtPrepare(h, 0); },
      [&](int16_t h) { return QvlStmtExecute(h); },
      [&](int16_t h) { return QvlStmtCreateResultTableHdl(h); },
      [&](int16_t h) { return QvlStmtGetErrorPos(h, &row, &col); },
      [&](int16_t h) { return QvlStmtUnprepare(h); },
      [&](int16_t h) { return QvlStmtIsPrepared(h); },
      [&](int16_t h) { return QvlStmtSetCompat(h, 1); },
      [&](int16_t h) { return QvlStmtDelete(h); },
  };
  // 300 names session 1, a local session: no remote handle there.
  const std::vector<int16_t> none = {0, -1, t, 100, 255, 256, 300, 32767};
  for (size_t i = 0; i < tables.size(); ++i)
    for (int16_t h : none)
      EXPECT_EQ(tables[i](h), QVL_ERR_INVALID_TABLE_HANDLE) << "table routine " << i << " " << h;
  for (size_t i = 0; i < statements.size(); ++i)
    for (int16_t h : {int16_t(0), int16_t(-1), st, int16_t(200), int16_t(300)})
      EXPECT_EQ(statements[i](h), QVL_ERR_INVALID_STATEMENT_HANDLE)
          << "statement routine " << i << " " << h;
  EXPECT_EQ(std::count(std::begin(buffer), std::end(buffer), 0), 64);
  EXPECT_EQ(QvlSessCreateStatement(0), QVL_ERR_INVALID_SESSION_HANDLE);
  EXPECT_EQ(QvlSessCheckTable(0, 1, nullptr), QVL_ERR_INVALID_SESSION_HANDLE);
  // A remote session's table handles that the server does not offer.
  EXPECT_EQ(QvlTableCreate(0, u"x"), QVL_ERR_INVALID_RELATION_HANDLE);
}

// A master walking the detail's own relation: the link's right side is a second name of the
// relation, closed again after each computation (300 links would use up the relation slots).
TEST_F(TablesTest, SelfLinksThroughASecondNameOfTheRelation) {
  const int16_t staff =
      MakeTable("Staff", {Spec("ID", 9, 1), Spec("Name", 1, 20), Spec("Boss", 16, 0, 32)});
  const int16_t all = QvlTableCreate(staff, u"All");
  const int16_t team = QvlTableCreate(staff, u"Team");
  ASSERT_GT(team, 0);
  for (const auto& [name, boss] : std::vector<std::pair<std::string, std::string>>{
           {"ann", "0"}, {"dan", "1"}, {"bob", "1"}, {"cid", "2"}})
    Add(all, {{"Name", name}, {"Boss", boss}});
  struct TCase {
    int32_t BossRecNo;
    Strings Team;
  };
  const std::vector<TCase> cases = {{1, {"bob", "dan"}}, {2, {"cid"}}, {4, {}}};
  for (int round = 0; round < 100; ++round)
    for (const TCase& c : cases) {
      ASSERT_EQ(QvlTableLink(team, all, c.BossRecNo, u"Staff[Boss]=Staff[ID]", u"Name"), 0)
          << SessionError(Sess);
      ASSERT_EQ(Walk(team), c.Team) << c.BossRecNo;
    }
}

// An n:m link through a Relation column: the link table's rows for one record through a
// link-table handle, and the related records of a master through three relations.
TEST_F(TablesTest, RelationTablesAndManyToManyLinks) {
  auto field = [](const std::string& name, int16_t type, int32_t param,
                  const std::string& selectOrLink) {
    TQvlFieldSpec f = Spec(name, type, param);
    QvlFillField(f.SelectOrLink, selectOrLink);
    return f;
  };
  const int16_t kw = QvlTableCreate(
      MakeTable("keywords", {Spec("WORD", 1, 30), field("ID", 9, 1, "ID")}, 3), u"K");
  // The catalog makes the Relation column's link table "WORDS.rel" (Link columns "O-docs",
  // "R-keywords") with "docs".
  const int16_t docs = QvlTableCreate(
      MakeTable("docs",
                {field("ID", 9, 1, "ID"), Spec("TITLE", 1, 40), field("WORDS", 12, 0, "keywords")},
                3),
      u"D");
  ASSERT_GT(kw, 0) << SessionError(Sess);
  ASSERT_GT(docs, 0) << SessionError(Sess);
  for (const char* word : {"red", "green", "apple"}) // ids 1, 2, 3
    Add(kw, {{"WORD", word}});
  for (const char* title : {"red apple", "green apple"}) // ids 1, 2
    Add(docs, {{"TITLE", title}});

  // The links of document 1: one written by ChangeRelEntry, one by the write cycle, which
  // takes the document's id.
  ASSERT_EQ(QvlTableSetRecNo(docs, 1), 1);
  const int16_t links1 = QvlTableCreateRelTable(docs, nullptr, u"WORDS");
  ASSERT_GT(links1, 0) << SessionError(Sess);
  EXPECT_EQ(QvlTableChangeRelEntry(links1, 1, 0, 1), 0) << SessionError(Sess);
  ASSERT_EQ(QvlTableAppend(links1), 0);
  std::vector<uint8_t> buffer = Record(links1);
  Set(buffer, links1, "R-keywords", "3");
  ASSERT_EQ(QvlTableSetRecord(links1, buffer.data(), int32_t(buffer.size())), 0);
  ASSERT_EQ(QvlTableAppendConfirm(links1), 0) << SessionError(Sess);
  // Document 2: added, changed, deleted and added again.
  ASSERT_EQ(QvlTableSetRecNo(docs, 2), 2);
  const std::vector<uint8_t> record2 = Record(docs);
  ASSERT_EQ(QvlTableSetRecNo(docs, 1), 1);
  const int16_t links2 = QvlTableCreateRelTable(docs, record2.data(), u"WORDS");
  ASSERT_GT(links2, 0);
  EXPECT_EQ(QvlTableChangeRelEntry(links2, 2, 0, 2), 0);
  EXPECT_EQ(QvlTableChangeRelEntry(links2, 2, 0, 1), 0);
  EXPECT_EQ(QvlTableChangeRelEntry(links2, 2, 1, 3), 0);
  EXPECT_EQ(QvlTableChangeRelEntry(links2, 2, 9, 1), QVL_ERR_RECORD_NOT_FOUND);
  EXPECT_EQ(QvlTableChangeRelEntry(links2, 2, 2, 0), 0);
  EXPECT_EQ(QvlTableChangeRelEntry(links2, 2, 3, 3), 0);
  EXPECT_EQ(QvlTableChangeRelEntry(links2, 2, 0, 2), 0);
  ASSERT_GE(QvlTableRefresh(links1, true), 0);
  EXPECT_EQ(Sorted(Walk(links1, "R-keywords")), Strings({"1", "3"}));
  EXPECT_EQ(Sorted(Walk(links2, "R-keywords")), Strings({"2", "3"}));
  EXPECT_EQ(Walk(links2, "O-docs"), Strings(2, "2"));
  // Refused: no such column, a column that is no Relation column, a handle on no link table.
  EXPECT_EQ(QvlTableCreateRelTable(docs, nullptr, u"NoSuch"), QVL_ERR_UNKNOWN_COLUMN);
  EXPECT_EQ(QvlTableCreateRelTable(docs, nullptr, u"TITLE"), QVL_ERR_UNKNOWN_COLUMN);
  EXPECT_EQ(QvlTableChangeRelEntry(docs, 1, 0, 2), QVL_ERR_WRONG_CONTEXT);

  // The keywords of a document: keywords, the link table and docs.
  struct TCase {
    int32_t DocRecNo;
    Strings Words;
  };
  for (const TCase& c : std::vector<TCase>{{1, {"apple", "red"}}, {2, {"apple", "green"}}}) {
    ASSERT_EQ(QvlTableSetRecNo(docs, c.DocRecNo), c.DocRecNo);
    ASSERT_EQ(QvlTableLink(kw, docs, c.DocRecNo, u"keywords[]=docs[WORDS]", u"WORD"), 0)
        << SessionError(Sess);
    EXPECT_EQ(Walk(kw, "WORD"), c.Words) << c.DocRecNo;
  }
  EXPECT_EQ(QvlTableLink(kw, docs, 1, u"keywords[]=docs[TITLE]", u""), QVL_ERR_INVALID_EQUATE_JOIN);
  EXPECT_EQ(LastErrorCode(Sess), -154);
}

// Clones, keys given as text, record ids, wide texts and base columns.
TEST_F(TablesTest, ClonesKeysRecordIdsWideTextsAndBaseColumns) {
  const int16_t rltn =
      MakeTable("Notes", {Spec("ID", 9, 1), Spec("Name", 1, 20), Spec("Text", 19, 0, 32)});
  ASSERT_EQ(QvlRltnCreateIndex(rltn, u"ByName", u"Name", false, 0, nullptr), 0)
      << SessionError(Sess);
  const int16_t t = QvlTableCreate(rltn, u"Notes");
  for (const char* name : {"b", "a", "c"})
    Add(t, {{"Name", name}});
  ASSERT_EQ(QvlTableSetRecNo(t, 2), 2);
  const int16_t clone = QvlTableClone(t);
  ASSERT_GT(clone, 0);
  EXPECT_NE(clone, t);
  EXPECT_EQ(QvlTableGetRowCount(clone), 3);
  EXPECT_EQ(QvlTableSetRecNo(clone, 3), 3);
  EXPECT_EQ(QvlTableGetRecNo(t), 2);
  EXPECT_EQ(QvlTableDelete(clone), 0);

  struct TLocate {
    const char16_t* Key;
    int32_t RecNo;
    int16_t Exact;
  };
  for (const TLocate& l : std::vector<TLocate>{{u"b", 1, 1}, {u"bb", 3, 0}, {u"a", 2, 1}}) {
    int16_t exact = -1;
    EXPECT_EQ(QvlTableLocateRec1(t, u"ByName", l.Key, 1, &exact), l.RecNo);
    EXPECT_EQ(exact, l.Exact);
    EXPECT_EQ(QvlTableGetRecNo(t), l.RecNo);
  }
  int16_t exact = 0;
  EXPECT_EQ(QvlTableLocateRec1(t, u"NoIndex", u"b", 1, &exact), QVL_ERR_NO_INDEX);

  EXPECT_EQ(QvlTableGotoAutoNo(t, 3), 3);
  EXPECT_EQ(Get(t, "Name"), "c");
  EXPECT_EQ(QvlTableGotoAutoNo(t, 99), QVL_ERR_RECORD_NOT_FOUND);
  // The record must be visible in the cursor.
  ASSERT_EQ(QvlTableSetSQLFilter(t, u"Name <> 'a'", 1, false), 0);
  const std::string at = Get(t, "Name");
  EXPECT_EQ(QvlTableGotoAutoNo(t, 2), QVL_ERR_RECORD_NOT_FOUND);
  EXPECT_EQ(Get(t, "Name"), at);
  ASSERT_EQ(QvlTableActivateFilter(t, false), 0);

  const std::u16string wide = u"Ünnep \u2713 \U0001F600";
  ASSERT_EQ(QvlTableSetRecNo(t, 1), 1);
  ASSERT_EQ(QvlTableEdit(t), 0);
  EXPECT_EQ(QvlTableSetWideBlob(t, 3, wide.data(), int32_t(wide.size())), 0) << SessionError(Sess);
  EXPECT_EQ(QvlTableSetWideBlob(t, 2, wide.data(), 2), QVL_ERR_UNKNOWN_COLUMN);
  ASSERT_EQ(QvlTableEditConfirm(t), 0);
  const int32_t bytes = int32_t(wide.size() * 2);
  std::u16string back(wide.size() + 4, u'#');
  EXPECT_EQ(QvlTableGetWideBlob(t, 3, back.data(), int32_t(back.size() * 2)), bytes);
  EXPECT_EQ(back.substr(0, wide.size()), wide);
  // A short buffer gets its size and no more; the size is the whole value's.
  std::u16string part(4, u'#');
  EXPECT_EQ(QvlTableGetWideBlob(t, 3, part.data(), 4), bytes);
  EXPECT_EQ(part, std::u16string(u"Ün##"));
  EXPECT_EQ(QvlTableGetWideBlob(t, 2, part.data(), 4), QVL_ERR_UNKNOWN_COLUMN);

  char16_t table[8] = {}, column[3] = {};
  EXPECT_EQ(QvlTableGetBaseField(t, 2, table, 7, column, 2), 0);
  EXPECT_EQ(WideToUtf8(table), "Notes");
  EXPECT_EQ(WideToUtf8(column), "Na");
  EXPECT_EQ(QvlTableGetBaseField(t, 9, table, 7, column, 2), QVL_ERR_UNKNOWN_COLUMN);
}

// Expressions and conditions compiled for an editor: the token string behind its length,
// the buffer's size honoured, compile errors recorded.
TEST_F(TablesTest, TokenizeCompilesForTheGivenTables) {
  const int16_t t = Items();
  std::vector<uint8_t> tokens(512, 0xEE);
  const TQvlTableHdlList hdls[] = {t};
  auto length = [&] {
    int32_t n = 0;
    std::memcpy(&n, tokens.data(), 4);
    return n;
  };
  EXPECT_GT(QvlSessTokenize(Sess, 0, hdls, 1, tokens.data(), u"Qty * 2", 512), 0)
      << SessionError(Sess);
  const int32_t n = length();
  EXPECT_GT(n, 0);
  EXPECT_EQ(tokens[size_t(4 + n)], 0xEE); // nothing past the token string
  EXPECT_EQ(QvlSessTokenize(Sess, 0, hdls, 1, tokens.data(), u"Qty * 2", 3),
            QVL_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(QvlSessTokenize(Sess, 0, hdls, 1, tokens.data(), u"Qty * 2", n + 3),
            QVL_ERR_BUFFER_TOO_SMALL);
  EXPECT_GT(QvlSessTokenize(Sess, 0, nullptr, 0, tokens.data(), u"Qty * 2", 512), 0);
  EXPECT_EQ(QvlSessTokenize(Sess, 0, hdls, 1, tokens.data(), u"Qty *", 512),
            QVL_ERR_INVALID_EXPRESSION);
  EXPECT_NE(LastErrorCode(Sess), 0);
  const TQvlTableHdlList bad[] = {t, 250};
  EXPECT_EQ(QvlSessTokenize(Sess, 0, bad, 2, tokens.data(), u"Qty", 512),
            QVL_ERR_INVALID_TABLE_HANDLE);

  EXPECT_EQ(QvlSessTokenizeSelection(Sess, hdls, 1, 0, tokens.data(), u"Qty > 2 and Grp = 1", 512),
            0)
      << SessionError(Sess);
  EXPECT_GT(length(), 0);
  EXPECT_EQ(QvlSessTokenizeSelection(Sess, hdls, 1, 0, tokens.data(), u"", 512), 0);
  EXPECT_EQ(length(), 0);
  EXPECT_EQ(QvlSessTokenizeSelection(Sess, hdls, 1, 0, tokens.data(), u"Qty >", 512),
            QVL_ERR_ENGINE);
  EXPECT_EQ(QvlSessTokenize(0, 0, hdls, 1, tokens.data(), u"Qty", 512),
            QVL_ERR_INVALID_SESSION_HANDLE);
}

// Two processes on one table: a cursor in one sees the other's posts once the other's
// deferred unlock let the table go (its read lock waits for that, within the sessions' locking
// time-out, which a table takes when it is opened), and a record edited in one is refused for
// editing in the other.
TEST_F(TablesTest, TwoProcessesSeeEachOthersPostsAndEditLocks) {
  constexpr int32_t LockingTimeout = 1000;
  if (const auto side = TExecChild::Side()) {
    // The child: its own session and table handle on the first one's database.
    const std::u16string dir = U(side->Text);
    const int16_t sess = QvlCreateSession(dir.c_str());
    ASSERT_GE(sess, 1);
    ASSERT_EQ(QvlSessOpenDb(sess, dir.c_str(), u"", u"", 0, 0), 0);
    QvlSessSetSettings(sess, false, false, true, LockingTimeout);
    const int16_t rltn = QvlSessOpenTable(sess, u"Items", u"", 15, true, false);
    const int16_t table = QvlTableCreate(rltn, u"Child");
    ASSERT_GE(table, 1);
    // Post a record.
    ASSERT_EQ(QvlTableAppend(table), 0);
    std::vector<uint8_t> buffer(size_t(QvlTableGetRecordSize(table)));
    QvlTableGetRecord(table, buffer.data(), int32_t(buffer.size()));
    TQvlRelation& r = *RelationOfHandle(rltn);
    const WideString name = u"child";
    r.SetAsStringW(buffer.data(), r.FindColumn("Name", false), &name, false);
    QvlTableSetRecord(table, buffer.data(), int32_t(buffer.size()));
    ASSERT_EQ(QvlTableAppendConfirm(table), 0);
    ASSERT_TRUE(side->Send('p'));
    ASSERT_EQ(side->Receive(), 'e');
    // Hold record 1 for editing while the parent tries.
    ASSERT_EQ(QvlTableSetRecNo(table, 1), 1);
    ASSERT_EQ(QvlTableEdit(table), 0);
    ASSERT_TRUE(side->Send('h'));
    ASSERT_EQ(side->Receive(), 'x');
    QvlTableEditCancel(table);
    QvlSessDelete(sess);
    return;
  }
  ASSERT_EQ(QvlSessSetSettings(Sess, false, false, true, LockingTimeout), 0);
  const int16_t t = Items();
  TExecChild child(Dir);
  ASSERT_TRUE(child.Started());
  // A child that ends early gives end of file here.
  ASSERT_EQ(child.Receive(), 'p') << "child ended with " << child.Wait();
  // The child's post is seen once its table is let go (the read lock waits for that).
  EXPECT_EQ(Walk(t), Strings({"pear", "apple", "fig", "plum", "kiwi", "child"}));
  ASSERT_TRUE(child.Send('e'));
  ASSERT_EQ(child.Receive(), 'h') << "child ended with " << child.Wait();
  ASSERT_EQ(QvlTableSetRecNo(t, 1), 1);
  EXPECT_EQ(QvlTableEdit(t), QVL_ERR_TABLE_ACCESS);
  ASSERT_EQ(QvlTableSetRecNo(t, 2), 2);
  EXPECT_EQ(QvlTableEdit(t), 0);
  EXPECT_EQ(QvlTableEditCancel(t), 0);
  ASSERT_TRUE(child.Send('x'));
  EXPECT_EQ(child.Wait(), 0);
}

// A parent's change meets the rules of child tables that are not open (the catalog opens
// them for the change, down the cascades, and closes them again), and a child table opens
// before its parent, bringing the parent along for its checks.
TEST_F(TablesTest, ForeignKeysOfChildTablesThatAreNotOpen) {
  // CUST(ID); ORD(ID, C) with C naming CUST.ID, deletes cascading; LINE(ID, O) with O naming
  // ORD.ID, deletes refused while lines exist.
  auto make = [&](const std::string& name, const std::string& column, const std::string& parent,
                  int16_t onDelete) {
    std::vector<TQvlFieldSpec> fields = {Spec("ID", 16, 0)};
    if (!column.empty()) fields.push_back(Spec(column, 16, 0, 32));
    TQvlKeySpec key{};
    key.IsPrimaryKey = true;
    QvlFillField(key.Fields, "ID");
    TQvlIntegrityRuleSpec rule{};
    QvlFillField(rule.Name, "to_" + parent);
    QvlFillField(rule.MasterTable, parent);
    QvlFillField(rule.MasterIndexSpec, "ID");
    QvlFillField(rule.IndexSpec, column);
    rule.DeleteAction = onDelete;
    TQvlTableInfo info{};
    QvlFillField(info.FileName, name);
    info.Level = 6;
    info.Capacity = 1000;
    ASSERT_EQ(QvlSessCreateTable(Sess, &info, u"", int16_t(fields.size()), fields.data(), 1, &key,
                                 0, nullptr, parent.empty() ? 0 : 1, &rule),
              0)
        << name << ": " << SessionError(Sess);
  };
  auto open = [&](const char16_t* name) {
    const int16_t rltn = QvlSessOpenTable(Sess, name, u"", 15, true, false);
    EXPECT_GT(rltn, 0) << SessionError(Sess);
    return QvlTableCreate(rltn, u"Test");
  };
  auto reopen = [&] {
    ASSERT_EQ(QvlSessCloseDb(Sess), 0);
    ASSERT_EQ(QvlSessOpenDb(Sess, U(Dir).c_str(), u"", u"", 0, 0), 0) << SessionError(Sess);
  };
  // A table with a foreign key is made while its parent is open.
  make("CUST", "", "", 0);
  const int16_t customers = open(u"CUST");
  make("ORD", "C", "CUST", 3);
  const int16_t orders = open(u"ORD");
  make("LINE", "O", "ORD", 0);
  const int16_t lines = open(u"LINE");
  for (const char* id : {"1", "2"})
    Add(customers, {{"ID", id}});
  for (const auto& [id, c] :
       std::vector<std::pair<std::string, std::string>>{{"10", "1"}, {"11", "1"}, {"20", "2"}})
    Add(orders, {{"ID", id}, {"C", c}});
  Add(lines, {{"ID", "100"}, {"O", "11"}});
  // The lines' table alone: it opens the orders and customers its rule needs.
  reopen();
  const int16_t onlyLines = open(u"LINE");
  ASSERT_EQ(QvlTableAppend(onlyLines), 0);
  std::vector<uint8_t> line = Record(onlyLines);
  Set(line, onlyLines, "ID", "300");
  Set(line, onlyLines, "O", "99");
  ASSERT_EQ(QvlTableSetRecord(onlyLines, line.data(), int32_t(line.size())), 0);
  EXPECT_LT(QvlTableAppendConfirm(onlyLines), 0);
  EXPECT_EQ(SessionError(Sess), "-179 No row could be found in the parent table for integrity rule "
                                "\"to_ORD\"");
  QvlTableAppendCancel(onlyLines);

  // Customer 1's orders cascade into an order with a line: the delete is refused whole.
  reopen();
  const int16_t onlyCustomers = open(u"CUST");
  ASSERT_EQ(QvlTableFirst(onlyCustomers), 1);
  ASSERT_EQ(Get(onlyCustomers, "ID"), "1");
  EXPECT_LT(QvlTableDeleteRecord(onlyCustomers), 0);
  EXPECT_EQ(SessionError(Sess), "-180 The operation violates integrity rule \"to_ORD\"");
  // Customer 2's order goes with it.
  ASSERT_EQ(QvlTableFirst(onlyCustomers), 1);
  ASSERT_EQ(QvlTableMoveBy(onlyCustomers, 1), 0);
  ASSERT_EQ(Get(onlyCustomers, "ID"), "2");
  EXPECT_EQ(QvlTableDeleteRecord(onlyCustomers), 0) << SessionError(Sess);
  EXPECT_EQ(Walk(onlyCustomers, "ID"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(Walk(open(u"ORD"), "ID"), (std::vector<std::string>{"10", "11"}));
  EXPECT_EQ(Walk(open(u"LINE"), "ID"), (std::vector<std::string>{"100"}));
}
