/*
 * Drives the table dataset through its public calls and pins the cursor position, edit states,
 * bookmarks, field rules, locking between two processes and the life of the automatic database
 * component. Tests usually build a table with the fixture's helpers, change it through the cursor
 * and read whole columns back, sometimes through a second cursor, so that both the cursor's state
 * and the stored records are checked. Refusals are mostly compared as full text, so rewording a
 * message breaks these tests.
 */
#include "DataSetFixture.h"

#include "QvlDbFields.h"

#include <unistd.h>

TEST_F(DataSetTest, AnEmptyTableHasNoRecordAndStandsAfterTheLast) {
  auto table = Items({});
  EXPECT_TRUE(table->Bof());
  EXPECT_TRUE(table->Eof());
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_EQ(table->RecordCount(), 0);
  EXPECT_EQ(table->RecordNo(), -1);
  EXPECT_EQ(table->RecNo(), -1);
  EXPECT_TRUE(table->FieldByName("Name")->IsNull());
  // Fetching forward from before the first record ends after the last.
  table->First();
  EXPECT_EQ(table->GetRecord(table->TempBuffer(), gmNext, true), grEOF);
  EXPECT_EQ(table->OutOfTableState(), ootEOT);
  EXPECT_EQ(ErrorOf([&] { table->Delete(); }),
            "Tbl: Cannot perform this operation on an empty dataset");
}

TEST_F(DataSetTest, BrowsesInsertsEditsAndDeletesRecords) {
  auto table = Items({"alpha", "beta", "gamma"});
  EXPECT_EQ(Column(*table, "Name"), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_EQ(table->RecordCount(), 3);
  table->Last();
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "gamma");
  EXPECT_EQ(table->RecNo(), 3);
  table->Prior();
  EXPECT_EQ(table->RecordNo(), 2);

  // Edit and post reach the table; a cancelled edit leaves the stored value.
  table->Edit();
  table->FieldByName("Name")->SetAsString("BETA");
  table->Post();
  // This edit starts from the posted BETA, so the check below tells a cancel that restores the
  // last posted value from one that goes back to the original beta.
  table->Edit();
  table->FieldByName("Name")->SetAsString("lost");
  table->Cancel();
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "BETA");
  EXPECT_EQ(table->State(), dsBrowse);

  // Delete the middle record: the next one becomes current.
  table->Delete();
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "gamma");
  EXPECT_EQ(table->RecordCount(), 2);

  // Another cursor sees what was posted.
  table->Close();
  auto again = OpenTable("Items");
  EXPECT_EQ(Column(*again, "Name"), (std::vector<std::string>{"alpha", "gamma"}));
  EXPECT_EQ(Column(*again, "Qty"), (std::vector<std::string>{"1", "3"}));
}

// A comparison gives -1 when the first bookmark stands earlier, 1 when it stands later and 0 for
// the same place. An empty bookmark counts as later than a real one, and two empty ones are equal.
TEST_F(DataSetTest, BookmarksFindTheirRecordsAndCompareInTheTableOrder) {
  auto table = Items({"a", "b", "c"});
  table->Next();
  const TBookmark b = table->GetBookmark();
  table->Last();
  const TBookmark c = table->GetBookmark();
  EXPECT_EQ(table->CompareBookmarks(b, c), -1);
  EXPECT_EQ(table->CompareBookmarks(c, b), 1);
  EXPECT_EQ(table->CompareBookmarks(b, b), 0);
  EXPECT_EQ(table->CompareBookmarks(b, {}), -1);
  EXPECT_EQ(table->CompareBookmarks({}, b), 1);
  EXPECT_EQ(table->CompareBookmarks({}, {}), 0);
  EXPECT_TRUE(table->BookmarkValid(b));
  EXPECT_FALSE(table->BookmarkValid({9, 0, 0, 0}));
  EXPECT_FALSE(table->BookmarkValid({0, 0, 0, 0}));
  table->GotoBookmark(b);
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "b");
  table->SetRecordNo(3);
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "c");
  EXPECT_NE(ErrorOf([&] { table->SetRecordNo(17); }), "(no error)");
}

TEST_F(DataSetTest, DeletingTheLastRemainingRecordLeavesTheCursorAfterTheEnd) {
  auto table = Items({"only"});
  table->Delete();
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_TRUE(table->Eof());
  EXPECT_EQ(table->OutOfTableState(), ootEOT);
  EXPECT_EQ(table->RecordCount(), 0);
  EXPECT_EQ(table->RecordNo(), -1);
  // The table still takes new records.
  table->Append();
  table->FieldByName("Name")->SetAsString("new");
  table->Post();
  EXPECT_EQ(Column(*table, "Name"), (std::vector<std::string>{"new"}));
}

TEST_F(DataSetTest, CancellingAnInsertAddsNothing) {
  {
    // From an empty table the cursor ends after the end.
    auto table = Items({});
    table->Insert();
    EXPECT_EQ(table->RecordNo(), 0);
    table->FieldByName("Name")->SetAsString("never");
    table->Cancel();
    EXPECT_TRUE(table->IsEmpty());
    EXPECT_TRUE(table->Eof());
    EXPECT_EQ(table->OutOfTableState(), ootEOT);
    EXPECT_EQ(table->RecordCount(), 0);
  }
  // Items builds the table under the same name again, so the first one has to go; its cursor went
  // out of scope with the block above.
  QvlSessDeleteTable(Db.Handle(), u"Items", u"");
  // From a record the cursor goes back to it.
  auto table = Items({"a", "b"});
  table->Next();
  table->Append();
  table->FieldByName("Name")->SetAsString("never");
  table->Cancel();
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "b");
  EXPECT_EQ(Column(*table, "Name"), (std::vector<std::string>{"a", "b"}));
}

// Insert in the middle does not shift records: the cursor stands at 2, reports 0 while the insert
// is pending, and the post stores the record behind the existing three, as number 4, where the
// cursor then stays.
TEST_F(DataSetTest, ARecordInsertedInTheMiddleIsStoredAndShown) {
  auto table = Items({"a", "b", "c"});
  table->Next();
  table->Insert();
  EXPECT_EQ(table->RecordNo(), 0);
  table->FieldByName("Name")->SetAsString("new");
  table->Post();
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "new");
  EXPECT_EQ(table->RecordNo(), 4);
  EXPECT_EQ(table->RecordCount(), 4);
  EXPECT_EQ(Column(*table, "Name"), (std::vector<std::string>{"a", "b", "c", "new"}));
}

TEST_F(DataSetTest, AppendRecordAndAppendCopyStoreWholeRecords) {
  auto table = Items({"a"});
  table->AppendRecord({Variant("b"), Variant(7)});
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "b");
  table->First();
  // AppendCopy only fills a pending insert from the current record, here the first with Qty 1, so
  // it needs a Post; AppendRecord above stored its values by itself.
  table->AppendCopy();
  table->Post(); // written although no field changed
  EXPECT_EQ(Column(*table, "Name"), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(Column(*table, "Qty"), (std::vector<std::string>{"1", "7", "1"}));
}

TEST_F(DataSetTest, RequiredAndReadOnlyFieldsAreRefusedBeforeTheEngine) {
  ASSERT_TRUE(CreateTable("Req", {MakeField("Code", 1, 10, 0), MakeField("Id", 9, 0, 64)}));
  auto table = OpenTable("Req");
  EXPECT_TRUE(table->FieldByName("Code")->Required());
  table->Append();
  EXPECT_EQ(ErrorOf([&] { table->FieldByName("Code")->Clear(); }),
            "Field 'Code' must have a value");
  EXPECT_EQ(ErrorOf([&] { table->FieldByName("Id")->SetAsInteger(5); }),
            "Field 'Id' cannot be modified");
  table->Cancel();
  EXPECT_EQ(ErrorOf([&] { table->FieldByName("Code")->SetAsString("x"); }),
            "Tbl: Dataset not in edit or insert mode");
}

TEST_F(DataSetTest, CalculatedFieldsLiveInTheRecordBuffer) {
  ASSERT_TRUE(CreateTable("Items", {MakeField("Name", 1, 20), MakeField("Qty", 16, 0)}));
  TTestTable table;
  table.TableName = "Items";
  table.SetDatabaseName("Test");
  // The fields are made by hand before Open so that the calculated one can be added beside the
  // stored ones; creating the stored ones needs the definitions that Update reads.
  table.FieldDefs().Update();
  for (int i = 0; i < table.FieldDefs().Count(); ++i)
    table.FieldDefs().Items(i)->CreateField(table);
  auto doubled = std::make_unique<TIntegerField>();
  doubled->SetFieldName("Double");
  doubled->SetFieldKind(fkCalculated);
  TField* calc = table.Fields().Add(std::move(doubled));
  table.OnCalcFields = [&](TDataSet& ds) {
    calc->SetAsInteger(ds.FieldByName("Qty")->AsInteger() * 2);
  };
  table.Open();
  table.AppendRecord({Variant("x"), Variant(21)});
  EXPECT_EQ(calc->AsInteger(), 42);
  table.Edit();
  table.FieldByName("Qty")->SetAsInteger(5);
  // The value follows the pending edit: Qty 21 gave 42, and setting Qty to 5 gives 10 before
  // anything is posted.
  EXPECT_EQ(calc->AsInteger(), 10);
  table.Post();
  EXPECT_EQ(calc->AsInteger(), 10);
}

// The second process holds the record in edit; this one cannot post its change until
// the other lets go.
TEST_F(DataSetTest, PostingWhileAnotherProcessHoldsTheRecordFailsAndCanBeRetried) {
  // Both processes run this test body; the child takes this branch and leaves. It sends a byte
  // once the record is in edit, waits for one before cancelling, and sends a last one after
  // disconnecting. Its result is 0 when the exchange worked, 1 when it broke off early and 2 when
  // the last write failed.
  if (IsChild()) {
    RunChild([&](int in, int out) {
      int code = 1;
      TQvlDatabase db;
      ConnectChildDatabase(db);
      TTestTable table;
      table.TableName = "Items";
      table.SetDatabaseName("Child");
      table.Open();
      table.Edit();
      table.FieldByName("Name")->SetAsString("child");
      char c = 'e';
      if (write(out, &c, 1) == 1 && read(in, &c, 1) == 1) {
        table.Cancel();
        code = 0;
      }
      table.Close();
      db.SetConnected(false);
      c = 'd';
      return write(out, &c, 1) == 1 ? code : 2;
    });
    return;
  }
  { auto table = Items({"shared"}); }
  TPeerPipes child;
  const pid_t pid = StartChild(child);
  ASSERT_GT(pid, 0);
  // A child that fails ends the wait below.
  char c = 0;
  ASSERT_EQ(read(child.Read, &c, 1), 1);
  auto table = OpenTable("Items");
  int errors = 0;
  // Answering daFail lets the error reach the catch below, and the count shows that the handler
  // was asked.
  table->OnEditError = [&](TDataSet&, EDatabaseError&, TDataAction& action) {
    ++errors;
    action = daFail;
  };
  table->OnPostError = table->OnEditError;
  // With edit locks the edit is refused; without them the post is. Either way the change
  // waits for the other process, and the record is unchanged.
  bool refused = false;
  try {
    table->Edit();
    table->FieldByName("Name")->SetAsString("parent");
    table->Post();
  } catch (const EDatabaseError&) {
    refused = true;
  }
  EXPECT_TRUE(refused);
  EXPECT_GE(errors, 1);
  // A refused post leaves the dataset in edit with the change pending, a refused edit leaves it in
  // browse; only the first needs a Cancel.
  if (table->State() == dsEdit) table->Cancel();
  // The other process lets go: the same change posts now.
  c = 'g';
  ASSERT_EQ(write(child.Write, &c, 1), 1);
  // This byte comes after the child has disconnected, so the retry cannot meet the child's lock
  // again.
  ASSERT_EQ(read(child.Read, &c, 1), 1);
  ExpectChildSucceeded(pid, child);
  table->Refresh();
  table->Edit();
  table->FieldByName("Name")->SetAsString("parent");
  table->Post();
  table->Close();
  EXPECT_EQ(Column(*OpenTable("Items"), "Name"), (std::vector<std::string>{"parent"}));
}

TEST_F(DataSetTest, TheAutomaticDatabaseComponentGoesWithItsLastDataSet) {
  ASSERT_TRUE(CreateTable("Items", {MakeField("Name", 1, 20)}));
  TTestTable table;
  table.TableName = Dir + "/Items";
  // The trailing slash is dropped from the name, which is why the lookups by Dir find the
  // component.
  table.SetDatabaseName(Dir + "/");
  EXPECT_EQ(table.DatabaseName(), Dir);
  table.Open();
  ASSERT_NE(FindDatabase(Dir), nullptr);
  EXPECT_TRUE(FindDatabase(Dir)->Automatic());
  table.Close();
  EXPECT_EQ(FindDatabase(Dir), nullptr);
}

TEST_F(DataSetTest, VersionNamesTheEngine) {
  TTestTable table;
  EXPECT_EQ(table.Version(), "6.1.9/8.1.2");
}

TEST_F(DataSetTest, ARecordRemovedByAnotherCursorCannotBeEditedOrDeleted) {
  auto table = Items({"a", "b", "c"});
  table->Last();
  // RecordMoved is called directly to play the other cursor; nothing is deleted in the table. The
  // first argument is the number that went, the second the record that took its place, so a cursor
  // at 3 follows to 2.
  table->RecordMoved(2, 3); // record 2 is gone; record 3 now stands at 2
  EXPECT_EQ(table->RecordNo(), 2);
  table->First();
  // Now the cursor stands on the removed number itself and has nothing to follow, so its record
  // counts as deleted.
  table->RecordMoved(1, 3);
  EXPECT_EQ(ErrorOf([&] { table->Edit(); }), "Tbl: This record has been deleted");
  EXPECT_EQ(ErrorOf([&] { table->Delete(); }), "Tbl: This record has been deleted");
  EXPECT_EQ(table->State(), dsBrowse);
}
