/*
 * Checks how a dataset narrows down and finds its records: by filter text, by an OnFilterRecord
 * handler, by Locate and Lookup, and by marked selections, and how Replace changes the records of
 * a filter. The tables come from Items, which numbers the given names in Qty from 1, and Column
 * gathers one column over the records that show. A filter text or handler waits until Filtered is
 * switched on, while the Find methods and Replace use a filter text without it.
 */
#include "DataSetFixture.h"

// The options change a mode by fixed amounts: ignoring case adds 0x10 and foNoPartialCompare takes
// away 0x20, so the incremental 0x6F becomes 0x5F with both.
TEST_F(DataSetTest, FilterModesFollowTheMethodAndTheOptions) {
  auto table = Items({});
  struct {
    TQvlFilterMethod Method;
    TFilterOptions Options;
    int16_t Mode;
  } cases[] = {
      {tfeDefault, 0, 0x61},
      {tfeAuto, 0, 0x61},
      {tfeStatic, foNoPartialCompare, 0x41},
      {tfeDefault, foCaseInsensitive, 0x71},
      {tfeIncremental, 0, 0x6F},
      {tfeIncremental, foCaseInsensitive | foNoPartialCompare, 0x5F},
  };
  for (const auto& c : cases) {
    table->SetFilterMethod(c.Method);
    EXPECT_EQ(table->FilterMode(c.Options), c.Mode) << int(c.Method) << " " << int(c.Options);
  }
  struct {
    TLocateOptions Options;
    int16_t Mode;
  } locates[] = {{0, 5}, {loCaseInsensitive, 0x15}, {loPartialKey, 0x25}, {loCaseInsensitive | loPartialKey, 0x35}};
  for (const auto& c : locates)
    EXPECT_EQ(table->LocateMode(c.Options), c.Mode);
  table->SetFiltered(true);
  table->SetOnFilterRecord([](TDataSet&, bool&) {});
  // With an event filter active the low digit falls from 5 to 1, while the 0x20 of the partial key
  // stays.
  EXPECT_EQ(table->LocateMode(loPartialKey), 0x21);
}

TEST_F(DataSetTest, TheFilterTextReachesTheCursorWhenFilteringStarts) {
  auto table = Items({"apple", "banana", "avocado", "cherry"});
  table->SetFilter("Name = 'a*'");
  // Not filtered: the text waits, every record shows.
  EXPECT_EQ(table->RecordCount(), 4);
  table->SetFiltered(true);
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "apple");
  EXPECT_EQ(Column(*table, "Name"), (std::vector<std::string>{"apple", "avocado"}));
  EXPECT_EQ(table->RecordCount(), 2);
  // Without partial compare '*' is no wildcard.
  table->SetFilterOptions(foNoPartialCompare);
  // Now the text asks for a name that is literally "a*", and no record has it.
  EXPECT_TRUE(table->IsEmpty());
  table->SetFilterOptions(0);
  // An incremental filter shows the same records.
  table->SetFiltered(false);
  // Method and text change while Filtered is off, so they take effect together when it is switched
  // on.
  table->SetFilterMethod(tfeIncremental);
  table->SetFilter("Qty > 2");
  table->SetFiltered(true);
  EXPECT_EQ(Column(*table, "Name"), (std::vector<std::string>{"avocado", "cherry"}));
  table->SetFiltered(false);
  EXPECT_EQ(table->RecordCount(), 4);
  // A text the parser refuses raises at the cursor with the operation.
  table->SetFilter("Name like");
  // SetFilter took the unfinished text without complaint; it is parsed only when filtering starts.
  EXPECT_EQ(ErrorOf([&] { table->SetFiltered(true); }).rfind("Setting filter", 0), 0u);
}

TEST_F(DataSetTest, FindFirstWalksTheFilterTextWithoutFiltering) {
  auto table = Items({"apple", "banana", "avocado"});
  table->SetFilter("Name = 'a*'");
  ASSERT_TRUE(table->FindFirst());
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "apple");
  ASSERT_TRUE(table->FindNext());
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "avocado");
  // A search without a result returns false and leaves the current record alone, so FindPrior
  // below still starts from avocado.
  EXPECT_FALSE(table->FindNext());
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "avocado");
  ASSERT_TRUE(table->FindPrior());
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "apple");
}

TEST_F(DataSetTest, AnEventFilterCountsTheRecordsItAccepts) {
  auto table = Items({"a", "b", "c", "d", "e"});
  int calls = 0;
  table->SetOnFilterRecord([&](TDataSet& ds, bool& accept) {
    ++calls;
    accept = ds.FieldByName("Qty")->AsInteger() % 2 == 1;
  });
  EXPECT_EQ(table->RecordCount(), 5); // not filtered yet
  table->SetFiltered(true);
  EXPECT_EQ(Column(*table, "Name"), (std::vector<std::string>{"a", "c", "e"}));
  table->First();
  table->Next();
  // Counting has to ask the handler about the records, since only the handler knows which ones it
  // accepts.
  EXPECT_EQ(table->RecordCount(), 3);
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "c"); // the count leaves the record current
  calls = 0;
  EXPECT_EQ(table->RecordCount(), 3); // kept until something changes
  EXPECT_EQ(calls, 0);
  // The current record is c. Its Qty goes from 3 to 2, the handler no longer accepts it, and Post
  // discards the kept count, which falls to 2.
  table->Edit();
  table->FieldByName("Qty")->SetAsInteger(2);
  table->Post();
  EXPECT_EQ(table->RecordCount(), 2);
  // The event filter and a filter text together.
  table->SetFilter("Name <> 'a'");
  // The handler still accepts a and e, and the text takes away a.
  EXPECT_EQ(Column(*table, "Name"), (std::vector<std::string>{"e"}));
  EXPECT_EQ(table->RecordCount(), 1);
}

TEST_F(DataSetTest, LocateBuildsConditionsWhoseValuesCannotChangeThem) {
  ASSERT_TRUE(CreateTable("Items", {MakeField("Name", 1, 20), MakeField("Qty", 16, 0),
                                    MakeField("Kind", 8, 0, 32, "firm,person")}));
  auto table = OpenTable("Items");
  struct {
    const char* Fields;
    Variant Values;
    TLocateOptions Options;
    // Compared character by character, so the spacing counts: enumerations and null tests are
    // written with blanks, the others as "$Name=". Quotes inside a value are doubled, which keeps
    // x' or Qty > '0 one single text. Field names are split at semicolons and trimmed, and take
    // the array's values in order.
    std::string Condition;
  } cases[] = {
      {"Name", Variant("ab"), loPartialKey, "$Name like 'ab%'"},
      {"Name", Variant("ab"), 0, "$Name='ab'"},
      {"Name", Null(), 0, " Name is null"},
      {"Qty", Variant(12), 0, "$Qty=12"},
      {"Kind", Variant("person"), 0, " Kind = 'person'"},
      {"Kind", Variant("x' or Qty > '0"), 0, " Kind = 'x'' or Qty > ''0'"},
      {"Name", Variant("O'Brien"), 0, "$Name='O''Brien'"},
      {" Name ; Qty", VarArrayOf({Variant("a"), Variant(3)}), 0, "$Name='a' and $Qty=3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(table->LocateCondition(c.Fields, c.Values, c.Options), c.Condition) << c.Fields;
  // A number column takes numbers only; an unknown name is no column.
  EXPECT_ANY_THROW(table->LocateCondition("Qty", Variant("1 or 1=1"), 0));
  EXPECT_EQ(ErrorOf([&] { table->LocateCondition("Name) or (1=1", Variant("a"), 0); }),
            "Tbl: Field 'Name) or (1=1' not found");
}

TEST_F(DataSetTest, LocateAndLookupFindRecordsThroughTheCursor) {
  auto table = Items({"apple", "banana", "Cherry"});
  EXPECT_TRUE(table->Locate("Name", Variant("banana"), 0));
  EXPECT_EQ(table->FieldByName("Qty")->AsInteger(), 2);
  // Needs both options: "cher" is only the beginning of the name and differs in case.
  EXPECT_TRUE(table->Locate("Name", Variant("cher"), loPartialKey | loCaseInsensitive));
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "Cherry");
  EXPECT_FALSE(table->Locate("Name", Variant("durian"), 0));
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "Cherry");
  // Lookup reads another record's values and leaves the current record.
  table->First();
  EXPECT_EQ(table->Lookup("Qty", Variant(2), "Name").AsString(), "banana");
  EXPECT_TRUE(table->Lookup("Qty", Variant(9), "Name").IsNull());
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "apple");
  // Moving on from apple to banana shows that Lookup left the cursor's position alone too, not
  // just the field values.
  table->Next();
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "banana");
  // Under an event filter Locate walks the matches until the handler accepts one.
  table->SetOnFilterRecord([](TDataSet& ds, bool& accept) { accept = ds.FieldByName("Qty")->AsInteger() != 1; });
  table->SetFiltered(true);
  // The name matches, but apple has Qty 1, which the handler rejects.
  EXPECT_FALSE(table->Locate("Name", Variant("apple"), 0));
  EXPECT_TRUE(table->Locate("Name", Variant("Cherry"), 0));
  EXPECT_EQ(table->FieldByName("Qty")->AsInteger(), 3);
}

TEST_F(DataSetTest, SelectionsMarkRecordsAndBecomeTheFilter) {
  auto table = Items({"a", "b", "c", "d"});
  table->AddToSelection(1);
  // Marks add up: record 1 and the matches 3 and 4 make 1, 3, 4. Removing 4 leaves 1 and 3, and
  // both pass the intersection with Qty < 4.
  table->AddToSelection("Qty >= 3");
  EXPECT_TRUE(table->IsSelected(1));
  EXPECT_FALSE(table->IsSelected(2));
  EXPECT_TRUE(table->IsSelected(4));
  table->RemoveFromSelection(4);
  table->IntersectSelection("Qty < 4");
  EXPECT_FALSE(table->Filtered());
  table->ActivateSelection(); // switches Filtered on
  EXPECT_TRUE(table->Filtered());
  EXPECT_EQ(Column(*table, "Name"), (std::vector<std::string>{"a", "c"}));
  // The activated selection is the cursor's filter now; the next selection starts anew,
  // among the records it shows.
  table->AddToSelection("Qty >= 2");
  // Only a and c show now, so Qty >= 2 marks just record 3; record 4 would match but is hidden.
  EXPECT_FALSE(table->IsSelected(1));
  EXPECT_FALSE(table->IsSelected(4));
  table->ActivateSelection();
  EXPECT_EQ(Column(*table, "Name"), (std::vector<std::string>{"c"}));
  // An id can be marked even while the active filter hides its record.
  table->AddToSelection(1);
  EXPECT_TRUE(table->IsSelected(1));
  table->ClearSelection();
  EXPECT_FALSE(table->IsSelected(1));
}

TEST_F(DataSetTest, ReplaceChangesTheRecordsOfAFilter) {
  auto table = Items({"a", "b", "c"});
  EXPECT_EQ(ErrorOf([&] { table->Replace("", "Qty, Name", "1"); }),
            "Number of fields differs from number of expressions");
  // The two lists are compared before a record is touched, so the values are unchanged.
  EXPECT_EQ(Column(*table, "Qty"), (std::vector<std::string>{"1", "2", "3"}));
  // The comma inside the quotes does not split the expressions, so there are two for two fields.
  // The result is the number of records changed.
  EXPECT_EQ(table->Replace("Qty >= 2", "Qty,Name", "Qty * 10, 'x,y'"), 2);
  EXPECT_EQ(Column(*table, "Qty"), (std::vector<std::string>{"1", "20", "30"}));
  EXPECT_EQ(Column(*table, "Name"), (std::vector<std::string>{"a", "x,y", "x,y"}));
  EXPECT_EQ(ErrorOf([&] { table->Replace("", "Nope", "1"); }), "Tbl: Field 'Nope' not found");
}
