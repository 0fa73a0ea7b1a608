/*
 * Moves records between engine tables and to and from files, through TQvlBatchMove, the table
 * component's BatchMove and SaveToFile, and compares the resulting rows, counts, progress and
 * error texts with expected ones. An import writes the data set given to SetQvlDataSet; an export
 * reads that one and writes the data set given to SetDataSet, or the named file. TKeyTable serves
 * as a target that can be searched by key and created anew: SetKey and GotoKey share a key buffer
 * that lives only while the table is open. The fixture builds tables keyed on Code and reads
 * tables back as strings.
 */
#include "DataSetFixture.h"

#include "DbConsts.h"
#include "QvlBatchMove.h"
#include "QvlDbTypes.h"
#include "QvlTable.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

// A test table that can be a batch move's target in every mode: it searches keys in the
// index IndexName and creates its table from its column definitions and Keys through the
// flat interface.
class TKeyTable : public TTestTable, public TQvlBatchMoveTable {
public:
  TKeyTable() { SetName("Keyed"); }
  // Closes here and not in the base destructor: once this body ends, virtual calls no longer reach
  // this class's InternalClose, and the key buffer would not be released.
  ~TKeyTable() override {
    Destroying();
    Close();
  }
  // The index that GotoKey searches and OpenHandle selects; when empty, OpenHandle selects none.
  std::string IndexName;
  struct TKey {
    std::string Name, Fields;
    bool Primary = false;
  };
  // Read only by CreateTable, so changing it has no effect on a table that already exists.
  std::vector<TKey> Keys;
  int32_t Level = 6;

  // Opens the same kiLookup buffer for editing that GotoKey later reads, so the key values have to
  // be set between the two calls.
  void SetKey() override { EnterKeyMode(kiLookup, true); }
  // Looks for the key buffer's values in the index IndexName. An error result goes to
  // CheckDataSetResult first; a result of 0 means no match and returns false before the cursor is
  // synchronised. A positive result is handed to SyncCursor, and Resync then reloads the record
  // buffers around the new position.
  bool GotoKey() override {
    CheckBrowseMode();
    CursorPosChanged();
    bool exact = true;
    const int32_t r =
        QvlTableLocateRec2(Handle(), U(IndexName).c_str(), KeyBuffer(kiLookup), 256, &exact);
    CheckDataSetResult(r, "Searching record by key");
    if (r <= 0) return false;
    SyncCursor(r);
    Resync(TResyncMode(rmExact | rmCenter));
    return true;
  }
  // Compares with exactly 1, so an error code from the engine also counts as "does not exist".
  bool Exists() override {
    return QvlSessExistsTable(Database()->Handle(), U(TableName).c_str()) == 1;
  }
  void DeleteTable() override {
    CheckDataSetResult(QvlSessDeleteTable(Database()->Handle(), U(TableName).c_str(), u""),
                       "Deleting table");
  }
  int32_t DeclaredTableLevel() const override { return Level; }
  void SetTableLevel(int32_t level) override { Level = level; }
  // Leaves Keys and Level as they are, so CreateTable still makes the keys a test has set; a test
  // that wants a table without keys clears Keys itself.
  void ClearTableDefinitions() override {}
  // Translates the column definitions and Keys into the engine's specifications and creates the
  // table under TableName. The table is not opened here.
  void CreateTable() override {
    std::vector<TQvlFieldSpec> fields;
    for (int i = 0; i < FieldDefsQvl().Count(); ++i) {
      TQvlFieldDef& def = *FieldDefsQvl().Items(i);
      const TQvlDbDataType type = def.DataTypeQvl();
      // The meaning of this number depends on the column type: a text column passes its length (20
      // for a text of 20), a float or time its precision, an auto-increment column 1, and other
      // types 0.
      const int32_t param = type == dtString || type == dtWideString ? def.Size()
                            : type == dtFloat || type == dtTime      ? def.Precision()
                            : type == dtAutoInc                      ? 1
                                                                     : 0;
      // Options already present in the definition win. Only when they are 0 does Required decide:
      // a required column gets 0, an optional one 32, which is also MakeField's default.
      fields.push_back(
          MakeField(def.Name(), DataTypeToColumnType(type), param,
                    def.Options() ? uint8_t(def.Options()) : uint8_t(def.Required() ? 0 : 32),
                    def.Specification()));
    }
    std::vector<TQvlKeySpec> keys;
    for (const TKey& key : Keys) {
      keys.push_back(PrimaryKey(key.Name, key.Fields));
      // Overwrites the flag of the specification just added, so a TKey counts as primary only when
      // its Primary was set to true.
      keys.back().IsPrimaryKey = key.Primary;
    }
    TQvlTableInfo info{};
    FillSpecText(info.FileName, TableName);
    info.Level = uint8_t(Level);
    info.Capacity = 100;
    CheckDataSetResult(QvlSessCreateTable(Database()->Handle(), &info, u"", int16_t(fields.size()),
                                          fields.data(), int16_t(keys.size()), keys.data(), 0,
                                          nullptr, 0, nullptr),
                       "Creating table");
  }

protected:
  // Selects the index on each open, so IndexName must name an index the table really has. After a
  // copy that makes no keys it has to be empty.
  void OpenHandle() override {
    TTestTable::OpenHandle();
    if (!IndexName.empty())
      CheckDataSetResult(QvlTableSetIndex(Handle(), U(IndexName).c_str(), false), "Setting index");
  }
  // The key buffer is allocated after the base class has opened the table and freed before it
  // closes, so each open pairs with one buffer.
  void InternalOpen() override {
    TTestTable::InternalOpen();
    SetKeyBuffer(kiLookup, AllocRecordBuffer());
  }
  void InternalClose() override {
    TRecordBuffer key = KeyBuffer(kiLookup);
    FreeRecordBuffer(key);
    // The local variable key is only a copy of the pointer; without this call the slot would go on
    // pointing at the freed buffer.
    SetKeyBuffer(kiLookup, nullptr);
    TTestTable::InternalClose();
  }
};

class BatchMoveTest : public DataSetTest {
protected:
  // A table Code (text 10, unique key "ByCode"), Name (text 20), Qty (integer) holding rows.
  void CodeTable(const std::string& name,
                 const std::vector<std::tuple<std::string, std::string, int>>& rows) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the test would go
    // on without the rows.
    ASSERT_TRUE(CreateTable(
        name, {MakeField("Code", 1, 10), MakeField("Name", 1, 20), MakeField("Qty", 16, 0)},
        {PrimaryKey("ByCode", "Code")}));
    auto table = OpenTable(name);
    for (const auto& [code, text, qty] : rows) {
      table->Append();
      table->FieldByName("Code")->SetAsString(code);
      table->FieldByName("Name")->SetAsString(text);
      table->FieldByName("Qty")->SetAsInteger(qty);
      table->Post();
    }
  }

  // IndexName and Keys use the same name, so a table created from Keys has the index that
  // OpenHandle asks for. Pass open = false to change either one before the first open.
  std::unique_ptr<TKeyTable> Keyed(const std::string& name, bool open = true) {
    auto table = std::make_unique<TKeyTable>();
    table->TableName = name;
    table->IndexName = "ByCode";
    table->Keys = {{"ByCode", "Code", true}};
    table->SetDatabaseName("Test");
    if (open) table->Open();
    return table;
  }

  // "code name qty" of every record in record order.
  static std::vector<std::string> Rows(TDataSet& table) {
    // Field texts are joined by single spaces, so an empty last field leaves a trailing space, as
    // in "1 Other ". The data set is left at its end.
    std::vector<std::string> rows;
    table.First();
    while (!table.Eof()) {
      std::string row;
      for (int i = 0; i < table.FieldCount(); ++i)
        row += (i ? " " : "") + table.Fields()[i]->AsString();
      rows.push_back(row);
      table.Next();
    }
    return rows;
  }

  std::vector<std::string> RowsOf(const std::string& name) {
    auto table = OpenTable(name);
    return Rows(*table);
  }
};

using Strings = std::vector<std::string>;

// A file that cannot be opened gives an empty string, so a search in the result then fails the
// test.
std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(BatchMoveProgress, PercentagesRoundHalvesToEven) {
  // The ties are 1 of 8, which is 12.5 and goes down to 12, and 3 of 8, which is 37.5 and goes up
  // to 38. A total of 0 gives 0 when nothing is done and 100 otherwise.
  struct Case {
    int32_t done, total;
    int percent;
  } cases[] = {{0, 0, 0}, {5, 0, 100}, {1, 3, 33}, {2, 3, 67}, {1, 8, 12}, {3, 8, 38}, {4, 4, 100}};
  for (const Case& c : cases)
    EXPECT_EQ(TQvlBatchMove::ProgressPercent(c.done, c.total), c.percent)
        << c.done << "/" << c.total;
  // Without a running batch move the engine is never stopped.
  EXPECT_EQ(TQvlBatchMove::EngineProgress(1, 2), 0);
}

TEST_F(BatchMoveTest, AppendMovesTheFilteredRecordsThroughMappingsAndReportsProgress) {
  CodeTable("Src", {{"a", "apple", 1}, {"b", "pear", 2}, {"c", "plum", 3}, {"d", "fig", 4}});
  CodeTable("Dst", {});
  auto source = OpenTable("Src");
  // A filter that is set but switched off: the move has to apply its own filter and then put back
  // both the text and the switched-off state.
  source->SetFilterW("Qty > 0");
  source->SetFiltered(false);
  auto target = Keyed("Dst");
  TQvlBatchMove move;
  move.SetName("Move");
  move.SetQvlDataSet(source.get());
  move.SetDataSet(target.get());
  move.Direction = bmdExport;
  move.Filter = "Qty <> 2";
  // A mapping reads target=source, and $3 stands for the third column on either side. Name and Qty
  // are therefore both filled from Qty, which turns "a apple 1" into "a 1 1".
  move.Mappings().Add("Code=Code");
  move.Mappings().Add("Name=$3");
  move.Mappings().Add("$3=Qty");
  std::vector<int> percents;
  move.OnProgress = [&](TQvlBatchMove&, int percent, bool&) { percents.push_back(percent); };
  move.Execute();
  EXPECT_EQ(move.MovedCount(), 3);
  // The filter leaves three records, with one report before the first and one after each. Two of
  // three is expected as 66 here, although ProgressPercent gives 67 for the same pair.
  EXPECT_EQ(percents, (std::vector<int>{0, 33, 66, 100}));
  EXPECT_EQ(Rows(*target), (Strings{"a 1 1", "c 3 3", "d 4 4"}));
  // The source keeps its own filter.
  EXPECT_EQ(source->FilterW(), "Qty > 0");
  EXPECT_FALSE(source->Filtered());

  // A handler that stops ends the move after the record it was told of.
  target->Close();
  move.Filter.clear();
  move.Mode = tbmDelete;
  // With the filter cleared the source has four records, so the first one reports 25 and stops the
  // move. Only "a" is deleted from the target, and deletions do not add to MovedCount.
  move.OnProgress = [&](TQvlBatchMove&, int percent, bool& stop) { stop = percent >= 25; };
  move.Execute();
  EXPECT_EQ(move.MovedCount(), 0);
  EXPECT_EQ(Rows(*target), (Strings{"c 3 3", "d 4 4"}));
}

TEST_F(BatchMoveTest, UpdateAppendUpdateAndDeleteFindTheTargetRecordsByKey) {
  // One key that the target has ("b") and one that it lacks ("x"), so each mode treats the two
  // records differently: update changes only "b", append-update also adds "x", and delete removes
  // "b" and ignores "x".
  CodeTable("Src", {{"b", "pear!", 20}, {"x", "new", 9}});
  struct Case {
    TQvlBatchMode mode;
    int moved;
    Strings rows;
  } cases[] = {
      {tbmUpdate, 1, {"a apple 1", "b pear! 20", "c plum 3"}},
      {tbmAppendUpdate, 2, {"a apple 1", "b pear! 20", "c plum 3", "x new 9"}},
      {tbmDelete, 0, {"a apple 1", "c plum 3"}},
      {tbmAppend, 1, {"a apple 1", "b pear 2", "c plum 3", "x new 9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    // The result is ignored because there is no Dst in the first round.
    QvlSessDeleteTable(Db.Handle(), u"Dst", u"");
    CodeTable("Dst", {{"a", "apple", 1}, {"b", "pear", 2}, {"c", "plum", 3}});
    auto source = OpenTable("Src");
    auto target = Keyed("Dst");
    TQvlBatchMove move;
    move.SetQvlDataSet(target.get());
    move.SetDataSet(source.get());
    move.Direction = bmdImport;
    move.Mode = c.mode;
    if (c.mode == tbmAppend) {
      // Appending the key "b" again violates the key: the move stops there with the error,
      // keeping what it moved before.
      source->Close();
      QvlSessDeleteTable(Db.Handle(), u"Src", u"");
      // The order matters: "x" is moved, "b" is refused, and "y" is not reached, which gives a
      // count of 1.
      CodeTable("Src", {{"x", "new", 9}, {"b", "dup", 5}, {"y", "never", 7}});
      source->Open();
      EXPECT_NE(ErrorOf([&] { move.Execute(); }), "(no error)");
    } else {
      move.Execute();
    }
    EXPECT_EQ(move.MovedCount(), c.moved);
    std::vector<std::string> rows = Rows(*target);
    // Sorted so that the comparison does not depend on whether the target is read in record or
    // index order.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(target->State(), dsBrowse);
  }
}

TEST_F(BatchMoveTest, TheTableComponentIsATargetInEveryMode) {
  CodeTable("Src", {{"b", "pear!", 20}, {"x", "new", 9}});
  CodeTable("Dst", {{"a", "apple", 1}, {"b", "pear", 2}});
  auto source = OpenTable("Src");
  TQvlTable target;
  target.SetDatabaseName("Test");
  target.SetTableName("Dst");
  target.SetIndexName("ByCode");
  target.Open();
  int reported = -1;
  target.OnProgress = [&](TDataSet&, int percent, bool&) { reported = percent; };
  EXPECT_EQ(target.BatchMove(*source, tbmAppendUpdate), 2);
  EXPECT_EQ(reported, 100);
  std::vector<std::string> rows = Rows(target);
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (Strings{"a apple 1", "b pear! 20", "x new 9"}));

  // Copy makes the table anew after the source's columns, without the old key.
  target.Close();
  // The index disappears with the old table, so its name must not be asked for when the new one is
  // opened.
  target.SetIndexName("");
  EXPECT_EQ(target.BatchMove(*source, tbmCopy), 2);
  EXPECT_EQ(Rows(target), (Strings{"b pear! 20", "x new 9"}));
  EXPECT_EQ(target.IndexDefs().Count(), 0);
}

TEST_F(BatchMoveTest, CopyRecreatesTheTargetAfterTheSourceColumns) {
  CodeTable("Src", {{"a", "apple", 1}, {"b", "pear", 2}});
  CodeTable("Dst", {{"z", "old", 0}});
  auto source = OpenTable("Src");
  auto target = Keyed("Dst", false);
  // Both go together: without keys CreateTable makes no "ByCode", and OpenHandle would fail to
  // select it.
  target->Keys.clear();
  target->IndexName.clear();
  TQvlBatchMove move;
  move.SetQvlDataSet(source.get());
  move.SetDataSet(target.get());
  move.Direction = bmdExport;
  move.Mode = tbmCopy;
  move.Execute();
  EXPECT_EQ(move.MovedCount(), 2);
  EXPECT_EQ(Rows(*target), (Strings{"a apple 1", "b pear 2"}));
  target->Close();

  // With mappings only the mapped columns are made, under their target names.
  move.Mappings().Add("Label=Name");
  // A name without an equals sign maps a column to itself. The new columns follow the order of the
  // mappings, so Label comes before Code and a row reads "apple a".
  move.Mappings().Add("Code");
  move.Execute();
  ASSERT_EQ(target->FieldCount(), 2);
  EXPECT_EQ(target->Fields()[0]->FieldName(), "Label");
  EXPECT_EQ(Rows(*target), (Strings{"apple a", "pear b"}));
  target->Close();
  move.Mappings().Add("Gone=Missing");
  EXPECT_EQ(ErrorOf([&] { move.Execute(); }), "Unknown source column name \"Missing\".");
}

TEST_F(BatchMoveTest, RefusalsNameWhatIsMissing) {
  CodeTable("Src", {{"a", "apple", 1}});
  auto source = OpenTable("Src");
  auto plain = OpenTable("Src");
  // Direction keeps its default, which imports: the table called source is the one written to, and
  // plain supplies the records. Each step below removes the cause of the previous refusal, so the
  // next check is reached.
  TQvlBatchMove move;
  move.SetName("Move");
  EXPECT_EQ(ErrorOf([&] { move.Execute(); }), "No Quorvel data set defined for batch move Move.");
  move.SetQvlDataSet(source.get());
  EXPECT_EQ(ErrorOf([&] { move.Execute(); }),
            "Move: Either FileName or DataSet must be set for batch move.");
  move.SetDataSet(plain.get());
  move.Mode = tbmUpdate;
  EXPECT_EQ(ErrorOf([&] { move.Execute(); }),
            "Export to non-Quorvel table only works in append mode");
  move.Mode = tbmAppend;
  move.Mappings().Add("Nope=Code");
  EXPECT_EQ(ErrorOf([&] { move.Execute(); }), "Unknown target column name \"Nope\".");
  move.Mappings().Clear();
  move.Mappings().Add("Code=Nope");
  EXPECT_EQ(ErrorOf([&] { move.Execute(); }), "Unknown source column name \"Nope\".");
  plain->Close();
  move.Mappings().Clear();
  EXPECT_EQ(ErrorOf([&] { move.Execute(); }), "Source data set must be open for the batch move");
  // A dataset that goes away is forgotten.
  plain.reset();
  EXPECT_EQ(move.DataSet(), nullptr);
}

TEST_F(BatchMoveTest, FileMovesExportAndImportThroughTheEngineAndCountProblems) {
  CodeTable("Src", {{"a", "apple", 1}, {"b", "7", 2}, {"c", "plum", 3}});
  CodeTable("Dst", {{"z", "kept", 0}});
  auto source = OpenTable("Src");
  TQvlBatchMove move;
  move.SetName("Move");
  move.SetQvlDataSet(source.get());
  move.Direction = bmdExport;
  move.FileType = tffQvl;
  move.FileName = "Copy";
  // Keeps "b" and "c", so the copy holds one name that reads as a number ("7") and one that does
  // not ("plum").
  move.Filter = "Qty > 1";
  move.Execute();
  EXPECT_EQ(move.MovedCount(), 2);

  // Importing the copy with Qty filled from the name: "plum" is no number, a problem record
  // left out. (The engine reads a table file only while the session has no other use of
  // it.)
  Db.CloseCachedTables();
  auto target = OpenTable("Dst");
  move.SetQvlDataSet(target.get());
  move.Direction = bmdImport;
  move.Filter.clear();
  move.Mappings().Add("Code=$1");
  move.Mappings().Add("$2=$2");
  // The spaces around both names are deliberate: they must not count as part of the names. Record
  // "b" gets Qty 7 from its name in place of its own 2.
  move.Mappings().Add(" Qty = $2 ");
  move.Execute();
  EXPECT_EQ(move.MovedCount(), 1);
  EXPECT_EQ(move.ProblemCount(), 1);
  EXPECT_EQ(Rows(*target), (Strings{"z kept 0", "b 7 7"}));

  // Importing it again: "b" violates the key, which ends the import with the engine's error.
  const std::string violation = ErrorOf([&] { move.Execute(); });
  EXPECT_EQ(violation.rfind("Importing from file Copy into table Tbl", 0), 0u) << violation;
  EXPECT_EQ(move.ProblemCount(), 1);
  EXPECT_EQ(Rows(*target), (Strings{"z kept 0", "b 7 7"}));
  target->Close();
  EXPECT_EQ(RowsOf("Copy"), (Strings{"b 7 2", "c plum 3"}));
  target->Open();

  struct Refusal {
    std::string mapping;
    TQvlTableFormat type;
    std::string error;
  } refusals[] = {
      {"Nope=$1", tffQvl, "Wrong target column name 'Nope'"},
      {"$9=$1", tffQvl, "Wrong target column name '$9'"},
      {"Code=1", tffQvl, "Wrong source column name '1'"},
      {"", tffMyBase, "Cannot import from this table format."},
  };
  for (const Refusal& r : refusals) {
    move.Mappings().Clear();
    // An empty mapping adds nothing, so that case gets as far as the check of the file format.
    if (!r.mapping.empty()) move.Mappings().Add(r.mapping);
    move.FileType = r.type;
    EXPECT_EQ(ErrorOf([&] { move.Execute(); }), r.error);
  }
  // A source number that is no number is the platform's conversion error.
  move.Mappings().Clear();
  move.Mappings().Add("Code=$x");
  move.FileType = tffQvl;
  // ErrorOf catches only EDatabaseError, so another exception type has to be checked this way.
  EXPECT_THROW(move.Execute(), EConvertError);
  move.FileType = TQvlTableFormat(7);
  move.Direction = bmdExport;
  EXPECT_EQ(ErrorOf([&] { move.Execute(); }), "Cannot export to this data format.");
  target->Close();
  // FileType still holds the refused format, so this also shows that the open state is checked
  // before the format.
  EXPECT_EQ(ErrorOf([&] { move.Execute(); }), "Quorvel data set for batch move is not open.");
}

TEST_F(BatchMoveTest, AnAutoIncrementColumnIsNotImportedIntoWhileRecalculated) {
  ASSERT_TRUE(CreateTable("Ids", {MakeField("Id", 9, 1), MakeField("Name", 1, 20)}));
  CodeTable("Src", {{"a", "apple", 1}});
  // CodeTable has just used Src, and the import reads its table file, which the session must not
  // be using otherwise.
  Db.CloseCachedTables();
  auto ids = OpenTable("Ids");
  TQvlBatchMove move;
  move.SetQvlDataSet(ids.get());
  move.FileType = tffQvl;
  move.FileName = "Src";
  // Fills the auto-increment column from Qty. The test leaves RecalcAutoInc alone, so the refusal
  // comes from its default.
  move.Mappings().Add("Id=$3");
  EXPECT_EQ(ErrorOf([&] { move.Execute(); }),
            "Must not import into AutoInc field \"Id\" if property RecalcAutoInc is set");
  // Without mappings the id column is left to the engine.
  move.Mappings().Clear();
  // Only Name is mapped, and the engine numbers the new record 1.
  move.Mappings().Add("Name=$2");
  move.Execute();
  EXPECT_EQ(move.MovedCount(), 1);
  EXPECT_EQ(Rows(*ids), (Strings{"1 apple"}));
}

TEST_F(BatchMoveTest, SaveToFileWritesTheRecordsInTheFormatGiven) {
  CodeTable("Src", {{"a", "apple", 1}, {"b", "pear", 2}});
  auto source = OpenTable("Src");
  std::vector<int> percents;
  source->OnProgress = [&](TDataSet& sender, int percent, bool&) {
    EXPECT_EQ(&sender, source.get());
    percents.push_back(percent);
  };
  // In the engine's format the name is that of a table in the database, which RowsOf can open; the
  // other two formats below are given a full file path.
  EXPECT_EQ(source->SaveToFile("Saved", tffQvl), 2);
  EXPECT_EQ(RowsOf("Saved"), (Strings{"a apple 1", "b pear 2"}));
  EXPECT_FALSE(percents.empty());
  // Only the final report is fixed; the steps before it are left open.
  EXPECT_EQ(percents.back(), 100);

  const std::string text = Dir + "/saved.txt";
  EXPECT_EQ(source->SaveToFile(text, tffSDF), 2);
  EXPECT_NE(ReadFileText(text).find("apple"), std::string::npos);
  const std::string xml = Dir + "/saved.xml";
  EXPECT_EQ(source->SaveToFile(xml, tffMyBase), 2);
  EXPECT_NE(ReadFileText(xml).find("pear"), std::string::npos);

  // A handler that stops ends the engine's export early.
  source->OnProgress = [&](TDataSet&, int, bool& stop) { stop = true; };
  EXPECT_LT(source->SaveToFile("Stopped", tffQvl), 2);
}

TEST_F(BatchMoveTest, LinkColumnsTravelAsRecordIdsOrAsTheirTexts) {
  // A stored table's link columns link to the table itself: each partner names its parent.
  const auto partnerTable = [&](const std::string& name) {
    // Nev is the text that stands for a record of this table, and Parent links back to the table
    // by its own name. That is why each case below creates a table under a new name.
    ASSERT_TRUE(CreateTable(name, {MakeField("Id", 9, 1, 0, "Nev"), MakeField("Nev", 1, 20),
                                   MakeField("Parent", 10, 0, 32, name)}));
  };
  partnerTable("Partner");
  auto source = OpenTable("Partner");
  source->AppendRecord({Variant(), Variant("Kovacs")});
  // The link is given as the parent's text and stored as a link to that record, so a parent must
  // be appended before its children.
  source->AppendRecord({Variant(), Variant("Szabo"), Variant("Kovacs")});
  source->AppendRecord({Variant(), Variant("Szabolcs"), Variant("Szabo")});
  struct Case {
    TQvlAdlBatchMode mode;
    Strings rows;
  } cases[] = {
      // Ids travel: the new records link to the target's records 1 and 2.
      {tamRecordId, {"1 Other ", "2 Kovacs ", "3 Szabo Other", "4 Szabolcs Kovacs"}},
      // Texts travel and are found again among the target's records.
      {tamIndication, {"1 Other ", "2 Kovacs ", "3 Szabo Kovacs", "4 Szabolcs Szabo"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "Copy" + std::to_string(++n);
    partnerTable(name);
    auto target = OpenTable(name);
    // This record takes id 1 and shifts the moved ones to 2, 3 and 4. The shift is what tells the
    // modes apart: source record 2 links to id 1, which is now "Other", while its text leads to
    // record 2. In an empty target both modes would give the same rows.
    target->AppendRecord({Variant(), Variant("Other")});
    TQvlBatchMove move;
    move.SetQvlDataSet(target.get());
    move.SetDataSet(source.get());
    move.AdlBatchMode = c.mode;
    move.Execute();
    EXPECT_EQ(move.MovedCount(), 3);
    EXPECT_EQ(Rows(*target), c.rows);
  }
}
