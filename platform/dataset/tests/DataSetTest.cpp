// The dataset's states, moves, changes, events and their order, error actions,
// bookmarks, filters through the filter-record event, calculated fields, locate and
// lookup.
#include "ErrorText.h"
#include "MemDataSet.h"

#include <gtest/gtest.h>

namespace {

// A table of ID and NAME with rows 1 "a" .. n, every event written into Log.
class DataSetTest : public ::testing::Test {
protected:
  // Only the name and the definitions are set. The dataset stays closed so that a test can still
  // add fields, definitions or handlers that must exist before the open.
  void SetUp() override {
    ds.SetName("DS");
    ds.DefineField("ID", ftInteger);
    ds.DefineField("NAME", ftString, 10);
  }
  // Row i gets the i-th letter as its name, so row 3 is "c"; more than 26 rows would run past "z".
  // The dataset is left on the first record.
  void OpenWith(int rows) {
    ds.Open();
    for (int i = 1; i <= rows; ++i)
      ds.AddRow({i, std::string(1, char('a' + i - 1))});
    ds.First();
    // The cursor calls made so far are dropped, so Calls holds only what the test itself causes.
    ds.Calls.clear();
  }
  // Called before an open, this records the opening events too; called after OpenWith, it leaves
  // the preparation out of Log.
  void LogEvents() {
    // The handler keeps the pointer to the name, not a copy, so names must outlive it. String
    // literals do.
    auto on = [this](const char* name) { return [this, name](TDataSet&) { Log.push_back(name); }; };
    ds.BeforeOpen = on("BeforeOpen");
    ds.AfterOpen = on("AfterOpen");
    ds.BeforeClose = on("BeforeClose");
    ds.AfterClose = on("AfterClose");
    ds.BeforeInsert = on("BeforeInsert");
    ds.AfterInsert = on("AfterInsert");
    ds.BeforeEdit = on("BeforeEdit");
    ds.AfterEdit = on("AfterEdit");
    ds.BeforePost = on("BeforePost");
    ds.AfterPost = on("AfterPost");
    ds.BeforeCancel = on("BeforeCancel");
    ds.AfterCancel = on("AfterCancel");
    ds.BeforeDelete = on("BeforeDelete");
    ds.AfterDelete = on("AfterDelete");
    ds.BeforeScroll = on("BeforeScroll");
    ds.AfterScroll = on("AfterScroll");
    ds.BeforeRefresh = on("BeforeRefresh");
    ds.AfterRefresh = on("AfterRefresh");
    ds.OnNewRecord = on("OnNewRecord");
  }
  int Id() { return ds.FieldByName("ID")->AsInteger(); }
  // Reads the IDs by walking the real cursor. This ends a pending edit, fires the scroll events
  // and leaves the dataset at its end, so a test must position it again before checking a
  // particular current record.
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (ds.First(); !ds.Eof(); ds.Next())
      ids.push_back(Id());
    return ids;
  }
  using Strings = std::vector<std::string>;

  TMemDataSet ds;
  Strings Log;
};

} // namespace

TEST_F(DataSetTest, OpenAndCloseRunTheirEventsAndManageDefaultFields) {
  LogEvents();
  ds.Open();
  EXPECT_EQ(ds.State(), dsBrowse);
  // With no fields of its own, the dataset makes one for each definition while opening and removes
  // them on close, which is why the count goes from 2 to 0. Field pointers must not be kept across
  // a close.
  EXPECT_TRUE(ds.DefaultFields());
  EXPECT_EQ(ds.FieldCount(), 2);
  EXPECT_EQ(Log, (Strings{"BeforeOpen", "AfterOpen"})) << "no AfterScroll when empty";
  ds.Close();
  EXPECT_EQ(ds.State(), dsInactive);
  EXPECT_EQ(ds.FieldCount(), 0);
  EXPECT_EQ(Log, (Strings{"BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose"}));
  EXPECT_EQ(ErrorText([&] { ds.First(); }),
            "DS: Cannot perform this operation on a closed dataset");

  // Fields made before the open stay, calculated ones beside the data fields.
  auto calc = std::make_unique<TIntegerField>();
  calc->SetFieldName("TWICE");
  calc->SetFieldKind(fkCalculated);
  // The definitions contain NAME as well, but fields made by hand replace the default set
  // entirely: the count of 2 is ID and TWICE.
  ds.Fields().Add(std::make_unique<TIntegerField>())->SetFieldName("ID");
  ds.Fields().Add(std::move(calc));
  ds.Open();
  EXPECT_FALSE(ds.DefaultFields());
  EXPECT_EQ(ds.FieldCount(), 2);
  // A calculated field has no column behind it, so it gets -1 as its number and needs no
  // definition to bind to.
  EXPECT_EQ(ds.FieldByName("TWICE")->FieldNo(), -1);
  EXPECT_EQ(ErrorText([&] { ds.Fields().Add(std::make_unique<TIntegerField>()); }),
            "DS: Cannot perform this operation on an open dataset");
  ds.Close();
  EXPECT_EQ(ds.FieldCount(), 2);

  // GONE is an ordinary data field without a matching definition, so binding it during the open
  // fails.
  ds.Fields().Add(std::make_unique<TIntegerField>())->SetFieldName("GONE");
  EXPECT_EQ(ErrorText([&] { ds.Open(); }), "DS: Field 'GONE' not found");
  EXPECT_FALSE(ds.Active()) << "a failed open leaves the dataset closed";
  // The field would make the next open fail in the same way, so it has to go before the loading
  // part.
  ds.Fields().Remove(ds.FieldByName("GONE"));

  // Read as from a form file: the stored Active opens once loading ends.
  ds.BeginLoading();
  ds.Open();
  EXPECT_FALSE(ds.Active());
  ds.EndLoading();
  EXPECT_TRUE(ds.Active());
}

TEST_F(DataSetTest, AnEmptyDatasetStandsAtBothEnds) {
  OpenWith(0);
  EXPECT_TRUE(ds.Bof());
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_EQ(ds.RecordCount(), 0);
  // With no current record the record number is -1, a move covers a distance of 0 and a field
  // reads as null. Only an operation that needs a record, such as Delete, raises an error.
  EXPECT_EQ(ds.RecNo(), -1);
  EXPECT_EQ(ds.MoveBy(1), 0);
  EXPECT_TRUE(ds.GetBookmark().empty());
  EXPECT_TRUE(ds.FieldByName("ID")->IsNull());
  EXPECT_EQ(ErrorText([&] { ds.Delete(); }),
            "DS: Cannot perform this operation on an empty dataset");
  ds.Edit(); // an empty dataset inserts instead
  EXPECT_EQ(ds.State(), dsInsert);
  // Cancelling leaves no record behind, so the dataset is back at both ends.
  ds.Cancel();
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.IsEmpty());
}

TEST_F(DataSetTest, MovesStopAtTheEnds) {
  OpenWith(5);
  EXPECT_TRUE(ds.Bof());
  EXPECT_FALSE(ds.Eof());
  // The steps build on each other, starting from record 1. MoveBy returns the signed distance
  // really covered: from 4 a request for 10 moves 1 and sets Eof, and from 3 a request for -10
  // moves -2 and sets Bof. Asking again at an end moves 0 and keeps the flag.
  const struct {
    int distance, moved, id;
    bool bof, eof;
  } steps[] = {{3, 3, 4, false, false},   {10, 1, 5, false, true},   {1, 0, 5, false, true},
               {-2, -2, 3, false, false}, {-10, -2, 1, true, false}, {-1, 0, 1, true, false}};
  for (const auto& s : steps) {
    EXPECT_EQ(ds.MoveBy(s.distance), s.moved) << s.distance;
    EXPECT_EQ(Id(), s.id);
    EXPECT_EQ(ds.Bof(), s.bof);
    EXPECT_EQ(ds.Eof(), s.eof);
    // Record numbers start at 1, as the IDs do, so both must agree after any step.
    EXPECT_EQ(ds.RecNo(), s.id);
  }
  ds.Last();
  EXPECT_EQ(Id(), 5);
  EXPECT_TRUE(ds.Eof());
  ds.SetRecNo(2);
  EXPECT_EQ(Id(), 2);
  EXPECT_EQ(ds.RecordCount(), 5);
}

TEST_F(DataSetTest, EventsComeInTheToolkitOrder) {
  OpenWith(3);
  LogEvents();
  // The cases share one dataset and depend on their order. Starting on 1, "next" goes to 2, the
  // cancelled insert returns there, the delete makes 3 current, the edit of 3 is posted by moving
  // to 1, and the unchanged edit of 1 is cancelled by moving to 3.
  const struct {
    const char* what;
    std::function<void()> run;
    Strings events;
  } cases[] = {
      {"next", [&] { ds.Next(); }, {"BeforeScroll", "AfterScroll"}},
      {"edit and post",
       [&] {
         ds.Edit();
         ds.FieldByName("NAME")->SetAsString("x");
         ds.Post();
       },
       {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}},
      {"insert and cancel",
       [&] {
         // An insert counts as leaving the current record, so the scroll events enclose
         // OnNewRecord. The cancel returns to the old record without scroll events of its own.
         ds.Insert();
         ds.Cancel();
       },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforeCancel",
        "AfterCancel"}},
      {"delete",
       [&] { ds.Delete(); },
       {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
      {"refresh", [&] { ds.Refresh(); }, {"BeforeRefresh", "AfterRefresh"}},
      {"edit, then move posts the change",
       [&] {
         // A move settles an open edit before BeforeScroll fires. The assignment marks the record
         // as modified, and that makes the move post.
         ds.Edit();
         ds.FieldByName("NAME")->SetAsString("y");
         ds.First();
       },
       {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}},
      {"edit without change, then move cancels",
       [&] {
         // No field is assigned here, so there is nothing to store and the same kind of move
         // cancels instead.
         ds.Edit();
         ds.Next();
       },
       {"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel", "BeforeScroll", "AfterScroll"}},
      {"close", [&] { ds.Close(); }, {"BeforeClose", "AfterClose"}},
  };
  for (const auto& c : cases) {
    Log.clear();
    c.run();
    EXPECT_EQ(Log, c.events) << c.what;
  }
}

TEST_F(DataSetTest, InsertAppendPostAndCancelPlaceRecordsAndStates) {
  OpenWith(3);
  ds.Next(); // on 2
  // The new record goes in front of the current one: with 2 current, 10 lands between 1 and 2.
  ds.Insert();
  EXPECT_EQ(ds.State(), dsInsert);
  // Entering the insert state alone is no modification; the first assignment to a field sets the
  // flag.
  EXPECT_FALSE(ds.Modified());
  ds.FieldByName("ID")->SetAsInteger(10);
  EXPECT_TRUE(ds.Modified());
  ds.Post();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(Id(), 10);
  // Append places its record at the end wherever the cursor stands.
  ds.Append();
  ds.FieldByName("ID")->SetAsInteger(20);
  ds.Post();
  EXPECT_EQ(Id(), 20);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 10, 2, 3, 20}));

  // The order is now 1, 10, 2, 3, 20, so record number 3 holds ID 2. Reading Ids() had left the
  // cursor at the end.
  ds.SetRecNo(3); // on 2
  ds.Insert();
  ds.Cancel();
  EXPECT_EQ(Id(), 2) << "cancelling an insert returns to the record it was made before";
  ds.Edit();
  ds.FieldByName("ID")->SetAsInteger(99);
  ds.Cancel();
  EXPECT_EQ(Id(), 2);
  ds.Delete();
  EXPECT_EQ(Id(), 3) << "the next record follows a deleted one";
  EXPECT_FALSE(ds.Eof());
  // The last record is 20. Removing it leaves 1, 10 and 3, so the cursor has to step back instead
  // of forward.
  ds.Last();
  ds.Delete();
  EXPECT_EQ(Id(), 3) << "deleting the last record makes the one before current";
  EXPECT_TRUE(ds.Eof()) << "and no record follows";
  // The list shows which operations reached the cursor, in order. Moves leave no entry, and the
  // cancelled insert and edit appear with their Cancel.
  EXPECT_EQ(ds.Calls, (std::vector<std::string>{"Insert", "Post", "Insert", "Post", "Insert",
                                                "Cancel", "Edit", "Cancel", "Delete", "Delete"}));
  EXPECT_EQ(ErrorText([&] { ds.Post(); }), "DS: Dataset not in edit or insert mode");
}

TEST_F(DataSetTest, InsertRecordAndAppendRecordStoreInOneStep) {
  OpenWith(2);
  LogEvents();
  ds.InsertRecord({7, "g"});
  EXPECT_EQ(Id(), 7);
  // Fewer values than fields are allowed; the fields left over stay null.
  ds.AppendRecord({8});
  EXPECT_EQ(Id(), 8);
  EXPECT_TRUE(ds.FieldByName("NAME")->IsNull());
  EXPECT_EQ(Ids(), (std::vector<int>{7, 1, 2, 8}));
  // The cursor gets the finished record in a single call, not as an Insert followed by a Post.
  EXPECT_EQ(ds.Calls, (std::vector<std::string>{"AddRecord insert", "AddRecord append"}));
  // More values than fields are refused: the table has two fields and three values are given.
  EXPECT_THROW(ds.AppendRecord({1, "a", 3}), EDatabaseError);
}

// Each failing operation goes to its error event; the event's answer decides.
TEST_F(DataSetTest, ErrorActionsFailAbortOrRetry) {
  OpenWith(3);
  // The pointers to members select the failure counter and the error event, so one loop can check
  // edit, post and delete by the same rules.
  struct Case {
    const char* what;
    int TMemDataSet::*counter;
    TDataSetErrorEvent TDataSet::*event;
    std::function<void()> run;
  };
  const Case operations[] = {
      {"edit", &TMemDataSet::FailEdit, &TDataSet::OnEditError, [&] { ds.Edit(); }},
      {"post", &TMemDataSet::FailPost, &TDataSet::OnPostError,
       [&] {
         if (ds.State() != dsEdit) ds.Edit();
         ds.FieldByName("NAME")->SetAsString("p");
         ds.Post();
       }},
      {"delete", &TMemDataSet::FailDelete, &TDataSet::OnDeleteError, [&] { ds.Delete(); }},
  };
  for (const Case& op : operations) {
    for (TDataAction answer : {daFail, daAbort, daRetry}) {
      // An earlier round can leave an edit open. A retried edit is unchanged and is dropped here;
      // a failed post still holds its change, which is stored now because the counter is back at
      // 0.
      ds.CheckBrowseMode();
      if (ds.State() != dsBrowse) ds.Cancel();
      ds.First();
      // The count is taken anew in each round, since only the retried delete removes a record.
      const int records = ds.RecordCount();
      // The operation fails twice before it can succeed. With daRetry the event is asked twice and
      // the third attempt goes through; daFail and daAbort end the matter after the first
      // question.
      ds.*op.counter = 2;
      int asked = 0;
      ds.*op.event = [&](TDataSet&, EDatabaseError& e, TDataAction& action) {
        ++asked;
        EXPECT_NE(e.Message().find("Record locked"), std::string::npos);
        action = answer;
      };
      if (answer == daFail) {
        // daFail passes the database error on to the caller, while daAbort replaces it with
        // EAbort.
        EXPECT_THROW(op.run(), EDatabaseError) << op.what;
        EXPECT_EQ(asked, 1);
      } else if (answer == daAbort) {
        EXPECT_THROW(op.run(), EAbort) << op.what;
        EXPECT_EQ(asked, 1);
      } else {
        EXPECT_NO_THROW(op.run()) << op.what;
        EXPECT_EQ(asked, 2) << op.what << ": retried until it went through";
      }
      const bool done = answer == daRetry;
      if (op.counter == &TMemDataSet::FailEdit) {
        EXPECT_EQ(ds.State(), done ? dsEdit : dsBrowse);
      } else if (op.counter == &TMemDataSet::FailPost) {
        EXPECT_EQ(ds.State(), done ? dsBrowse : dsEdit) << "a failed post keeps the change";
      } else {
        EXPECT_EQ(ds.RecordCount(), done ? records - 1 : records);
      }
      // An operation that was not retried can leave failures outstanding, and these would disturb
      // the CheckBrowseMode of the next round.
      ds.*op.counter = 0;
      // The handler refers to variables of this round, so it must be removed before they go out of
      // scope.
      ds.*op.event = nullptr;
    }
  }
}

TEST_F(DataSetTest, AFailingNewRecordHandlerDropsTheInsert) {
  OpenWith(2);
  ds.Next();
  // The handler raises after the cursor has already begun its insert, so the dataset has to undo
  // that step as well as its own state.
  ds.OnNewRecord = [](TDataSet&) { DatabaseError("no"); };
  EXPECT_THROW(ds.Insert(), EDatabaseError);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.Calls, (std::vector<std::string>{"Insert", "Cancel"}))
      << "the cursor's insert is cancelled";
  EXPECT_EQ(Id(), 2);
  // The handler is removed so that the next failure comes from the cursor's insert itself. It must
  // end the same way, in browse state on record 2.
  ds.OnNewRecord = nullptr;
  ds.FailInsert = 1;
  EXPECT_THROW(ds.Insert(), EDatabaseError);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(Id(), 2);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
}

TEST_F(DataSetTest, ReadOnlyDatasetsRefuseChanges) {
  OpenWith(1);
  ds.SetReadOnly(true);
  for (auto run : std::vector<std::function<void()>>{[&] { ds.Edit(); }, [&] { ds.Insert(); },
                                                     [&] { ds.Append(); }, [&] { ds.Delete(); }})
    EXPECT_EQ(ErrorText(run), "DS: Cannot modify a read-only dataset");
  // The refusal comes before the cursor is asked, so no half-started operation needs undoing.
  EXPECT_TRUE(ds.Calls.empty());
}

TEST_F(DataSetTest, BookmarksFindRecordsAgain) {
  OpenWith(5);
  ds.MoveBy(2);
  TBookmark third = ds.GetBookmark();
  ASSERT_EQ(third.size(), 4u);
  ds.Last();
  TBookmark fifth = ds.GetBookmark();
  ds.GotoBookmark(third);
  EXPECT_EQ(Id(), 3);
  EXPECT_EQ(ds.CompareBookmarks(third, fifth), -1);
  EXPECT_EQ(ds.CompareBookmarks(fifth, third), 1);
  // An empty bookmark sorts after a real one, and two empty ones are equal.
  EXPECT_EQ(ds.CompareBookmarks(third, TBookmark()), -1);
  EXPECT_EQ(ds.CompareBookmarks(TBookmark(), third), 1);
  EXPECT_EQ(ds.CompareBookmarks(TBookmark(), TBookmark()), 0);
  EXPECT_TRUE(ds.BookmarkValid(third));
  // The current record is the third, so its bookmark now points to nothing. It keeps its proper
  // size and therefore gives "Record not found", while the two-byte bookmark below is refused as
  // invalid.
  ds.Delete();
  EXPECT_FALSE(ds.BookmarkValid(third));
  EXPECT_EQ(ErrorText([&] { ds.GotoBookmark(third); }), "DS: Record not found");
  EXPECT_EQ(ErrorText([&] { ds.GotoBookmark(TBookmark{1, 2}); }), "DS: Invalid bookmark");
  // The bookmark follows the record and not its position: ID 5 has become the fourth record and is
  // still found.
  ds.GotoBookmark(fifth);
  EXPECT_EQ(Id(), 5);
  ds.Insert();
  EXPECT_TRUE(ds.GetBookmark().empty()) << "a record being inserted has no bookmark";
  ds.Cancel();
  ds.FreeBookmark(fifth);
  EXPECT_TRUE(fifth.empty());
}

TEST_F(DataSetTest, TheFilterRecordEventChoosesTheRecords) {
  OpenWith(6);
  int calls = 0;
  ds.SetOnFilterRecord([&](TDataSet& d, bool& accept) {
    ++calls;
    // During the event the fields read the record being tested, not the current one. The dsFilter
    // state marks this and has to be left again before the caller goes on.
    EXPECT_EQ(d.State(), dsFilter);
    accept = d.FieldByName("ID")->AsInteger() % 2 == 0;
  });
  EXPECT_EQ(calls, 0) << "nothing happens while not filtered";
  ds.SetFiltered(true);
  EXPECT_EQ(ds.State(), dsBrowse);
  // Turning the filter on moves to the first accepted record; ID 1 is odd, so 2 becomes current.
  EXPECT_EQ(Id(), 2);
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(Ids(), (std::vector<int>{2, 4, 6}));
  ds.Last();
  // Moves step over refused records: from 6 the prior one is 4, not 5.
  ds.Prior();
  EXPECT_EQ(Id(), 4);
  ds.SetOnFilterRecord(
      [](TDataSet& d, bool& accept) { accept = d.FieldByName("ID")->AsInteger() > 4; });
  EXPECT_EQ(Id(), 5) << "a new handler of a filtered dataset goes to the first record";
  // Removing the filter also goes back to the first record instead of staying on 5.
  ds.SetFiltered(false);
  EXPECT_EQ(ds.RecordCount(), 6);
  EXPECT_EQ(Id(), 1);
}

TEST_F(DataSetTest, CalculatedFieldsFollowRecordsAndEdits) {
  auto calc = std::make_unique<TIntegerField>();
  calc->SetFieldName("TWICE");
  calc->SetFieldKind(fkCalculated);
  auto text = std::make_unique<TStringField>();
  text->SetFieldName("LABEL");
  text->SetSize(20);
  text->SetFieldKind(fkCalculated);
  // Once the dataset has a field of its own, no default ones are made, so the data fields have to
  // be added by hand beside the calculated ones.
  for (const char* name : {"ID", "NAME"}) {
    // Comparing with a std::string compares the text and not the pointers. Both branches are
    // converted to the base pointer because the conditional needs one common type.
    auto field = name == std::string("ID")
                     ? std::unique_ptr<TField>(std::make_unique<TIntegerField>())
                     : std::unique_ptr<TField>(std::make_unique<TStringField>());
    field->SetFieldName(name);
    if (auto* s = dynamic_cast<TStringField*>(field.get())) s->SetSize(10);
    ds.Fields().Add(std::move(field));
  }
  // The list takes over ownership, so calc and text are empty from here on and the fields are
  // reached by name.
  ds.Fields().Add(std::move(calc));
  ds.Fields().Add(std::move(text));
  int runs = 0;
  ds.OnCalcFields = [&](TDataSet& d) {
    ++runs;
    // Calculated fields can be assigned in this state although the dataset is not being edited.
    EXPECT_EQ(d.State(), dsCalcFields);
    TField* id = d.FieldByName("ID");
    if (!id->IsNull()) d.FieldByName("TWICE")->SetAsInteger(2 * id->AsInteger());
    d.FieldByName("LABEL")->SetAsString(d.FieldByName("NAME")->AsString() + "!");
  };
  OpenWith(3);
  EXPECT_EQ(ds.FieldByName("TWICE")->AsInteger(), 2);
  ds.Last();
  EXPECT_EQ(ds.FieldByName("TWICE")->AsInteger(), 6);
  EXPECT_EQ(ds.FieldByName("LABEL")->AsString(), "c!");
  ds.Edit();
  ds.FieldByName("ID")->SetAsInteger(10);
  EXPECT_EQ(ds.FieldByName("TWICE")->AsInteger(), 20) << "recalculated after the change";
  // Without automatic calculation an assignment no longer runs the event: TWICE keeps 20 although
  // ID is 11. Posting fetches the record again and gives 2 * 11 = 22.
  ds.SetAutoCalcFields(false);
  ds.FieldByName("ID")->SetAsInteger(11);
  EXPECT_EQ(ds.FieldByName("TWICE")->AsInteger(), 20);
  ds.Post();
  EXPECT_EQ(ds.FieldByName("TWICE")->AsInteger(), 22) << "a fetched record is always calculated";

  // The event may fill calculated fields only. Writing the data field ID is refused as outside an
  // edit, and the error reaches the caller of First.
  ds.OnCalcFields = [](TDataSet& d) { d.FieldByName("ID")->SetAsInteger(0); };
  EXPECT_EQ(ErrorText([&] { ds.First(); }), "DS: Dataset not in edit or insert mode");
  EXPECT_GT(runs, 0);
}

TEST_F(DataSetTest, LocateAndLookupFindRecordsByValues) {
  // The third column must be defined before the open, and the rows are added here because OpenWith
  // supplies only two values.
  ds.DefineField("CITY", ftString, 20);
  ds.Open();
  ds.AddRow({1, "a", "Pécs"});
  ds.AddRow({2, "b", "Győr"});
  ds.AddRow({3, "c", "győr"});
  ds.AddRow({4, "c", "Budapest"});
  ds.First();
  LogEvents();
  // Case counts without options, so "Győr" in record 2 is passed over.
  EXPECT_TRUE(ds.Locate("CITY", Variant("győr"), 0));
  EXPECT_EQ(Id(), 3);
  EXPECT_EQ(Log, (Strings{"BeforeScroll", "AfterScroll"}));
  // Record 3 is current and would match too, but the search begins at the first record and so
  // finds 2.
  EXPECT_TRUE(ds.Locate("CITY", Variant("GYŐR"), loCaseInsensitive));
  EXPECT_EQ(Id(), 2);
  EXPECT_TRUE(ds.Locate("CITY", Variant("Bud"), loPartialKey));
  EXPECT_EQ(Id(), 4);
  // The names are separated by semicolons and the array gives the values in the same order. Both
  // must match: record 4 has the name "c" but another city.
  EXPECT_TRUE(ds.Locate("NAME;CITY", VarArrayOf({"c", "győr"}), 0));
  EXPECT_EQ(Id(), 3);
  // Without loPartialKey the beginning of a value is no match.
  EXPECT_FALSE(ds.Locate("CITY", Variant("Bud"), 0));
  EXPECT_EQ(Id(), 3) << "not found stays";
  // An unknown field name is an error, not a search without result.
  EXPECT_THROW(ds.Locate("NOPE", Variant(1), 0), EDatabaseError);

  Log.clear();
  EXPECT_EQ(ds.Lookup("ID", Variant(1), "CITY").AsString(), "Pécs");
  // One result field gives a plain value, several give an array in the order of the names. If no
  // record matches, the result is Null.
  EXPECT_EQ(ds.Lookup("ID", Variant(2), "NAME;CITY"), VarArrayOf({"b", "Győr"}));
  EXPECT_TRUE(ds.Lookup("ID", Variant(9), "CITY").IsNull());
  EXPECT_EQ(Id(), 3) << "lookup does not move";
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(ds.State(), dsBrowse);
}

TEST_F(DataSetTest, RefreshShowsOtherUsersRowsAndKeepsTheRecord) {
  OpenWith(3);
  ds.Next();
  // Another user adds a row before the current one and removes the last.
  TMemDataSet::TRow row = ds.Rows()[0];
  // The copied row still has the value 1 in its ID field, but its own Id must differ from the
  // original's so that the two stay separate records. This is why 1 appears twice at the end.
  row.Id = 100;
  ds.Rows().insert(ds.Rows().begin(), row);
  ds.Rows().pop_back();
  EXPECT_EQ(ds.RecordCount(), 3) << "not seen before the refresh";
  ds.Refresh();
  // The dataset finds its record again by identity: 2 was the second row and is now the third.
  EXPECT_EQ(Id(), 2);
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 1, 2}));
}

TEST_F(DataSetTest, KeyValuesAreEnteredInTheKeyState) {
  OpenWith(4);
  ds.SetKey();
  EXPECT_EQ(ds.State(), dsSetKey);
  // The value goes into a key buffer and not into the current record, so the assignment needs no
  // edit state.
  ds.FieldByName("ID")->SetAsInteger(3);
  EXPECT_TRUE(ds.GotoKey("ID"));
  EXPECT_EQ(ds.State(), dsBrowse) << "searching leaves the key state";
  EXPECT_EQ(Id(), 3);
  ds.SetKey();
  ds.FieldByName("ID")->SetAsInteger(1);
  // This ends the key state without searching, so the cursor stays on 3 although 1 was entered.
  ds.CheckBrowseMode();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(Id(), 3) << "key values never reach the record";
  ds.SetKey();
  ds.Delete(); // leaves the key state as a cancel
  EXPECT_EQ(ds.State(), dsBrowse);
  // The delete only discards the key entry; no record is removed.
  EXPECT_EQ(ds.RecordCount(), 4);
}

TEST_F(DataSetTest, AFailedFetchRaisesAndLeavesTheDatasetUsable) {
  OpenWith(3);
  // Exactly one fetch fails, so Last raises the error and the First below already works again.
  ds.FailFetch = 1;
  EXPECT_EQ(ErrorText([&] { ds.Last(); }), "DS: Fetch failed");
  EXPECT_EQ(ds.State(), dsBrowse);
  // The failed move may have left the buffers incomplete, so the walk has to show that all three
  // records can be read again.
  ds.First();
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
}
