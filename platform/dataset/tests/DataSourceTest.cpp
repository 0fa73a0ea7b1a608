// Data sources and links: the buffer ring as a grid sees it, what links hear and when,
// a control's field link, disabled controls, lifetimes, and master-detail through the
// master data link.
#include "ErrorText.h"
#include "MemDataSet.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// Writes each notification into Log, so a test can compare both their kind and their order.
// OnUpdate lets a test play the control that hands back its value when the dataset asks for it.
class TRecordingLink : public TDataLink {
public:
  Strings Log;
  std::function<void()> OnUpdate;

protected:
  void ActiveChanged() override { Log.push_back(Active() ? "active" : "inactive"); }
  void EditingChanged() override { Log.push_back(Editing() ? "editing" : "not editing"); }
  // A null field means that the record as a whole changed; it is logged as "record " with nothing
  // after the blank.
  void RecordChanged(TField* field) override {
    Log.push_back("record " + (field ? field->FieldName() : std::string()));
  }
  void DataSetChanged() override { Log.push_back("changed"); }
  void DataSetScrolled(int distance) override {
    Log.push_back("scrolled " + std::to_string(distance));
  }
  void LayoutChanged() override { Log.push_back("layout"); }
  void UpdateData() override {
    // The entry is made before the callback runs, so whatever the callback sets off is logged
    // behind it.
    Log.push_back("update");
    if (OnUpdate) OnUpdate();
  }
  void CheckBrowseMode() override { Log.push_back("check"); }
};

class DataSourceTest : public ::testing::Test {
protected:
  void SetUp() override {
    ds.DefineField("ID", ftInteger);
    ds.DefineField("NAME", ftString, 10);
    // RO can be read but not changed and REQ must have a value at post; the field link test relies
    // on both.
    ds.DefineField("RO", ftInteger, 0, false, faReadonly);
    ds.DefineField("REQ", ftInteger, 0, true);
    source.SetDataSet(&ds);
  }
  // RO stays unassigned in the rows, while REQ gets the row number so that a later edit can be
  // posted.
  void Fill(int rows) {
    ds.Open();
    for (int i = 1; i <= rows; ++i)
      ds.AddRow({i, std::string(1, char('a' + i - 1)), Variant(), i});
    ds.First();
  }
  // The IDs a grid over the link shows, read the way a grid paints its rows.
  std::vector<int> Window(TDataLink& link) {
    std::vector<int> ids;
    // Choosing a buffered row only redirects what the fields read; the dataset itself does not
    // move.
    const int active = link.ActiveRecord();
    for (int row = 0; row < link.RecordCount(); ++row) {
      link.SetActiveRecord(row);
      ids.push_back(ds.FieldByName("ID")->AsInteger());
    }
    // Without this the fields would go on reading the last row of the window, and Id() would give
    // the wrong record.
    link.SetActiveRecord(active);
    return ids;
  }
  int Id() { return ds.FieldByName("ID")->AsInteger(); }

  TMemDataSet ds;
  // Members are destroyed in reverse order, so the source goes before the dataset it refers to.
  TDataSource source;
};

} // namespace

TEST_F(DataSourceTest, TheBufferRingScrollsUnderAGrid) {
  TRecordingLink grid, edit;
  grid.SetDataSource(&source);
  grid.SetBufferCount(3);
  edit.SetDataSource(&source);
  Fill(10);
  // The dataset buffers as many records as the most demanding link wants: three for the grid,
  // although the other link needs one.
  EXPECT_EQ(ds.TestBufferCount(), 3);
  // The steps follow one another. The number after "scrolled" is how far the window shifted, not
  // how far the record moved: going from 5 to 3 in the window 4, 5, 6 uses the row above first and
  // shifts by only -1. Jumps such as Last and Locate refill the window and report "changed".
  const struct {
    const char* what;
    std::function<void()> move;
    std::vector<int> window;
    int active;
    Strings heard;
  } steps[] = {
      {"first", [&] { ds.First(); }, {1, 2, 3}, 0, {"changed"}},
      {"next", [&] { ds.Next(); }, {1, 2, 3}, 1, {"scrolled 0"}},
      {"next", [&] { ds.Next(); }, {1, 2, 3}, 2, {"scrolled 0"}},
      {"next past the window", [&] { ds.Next(); }, {2, 3, 4}, 2, {"scrolled 1"}},
      {"two on", [&] { ds.MoveBy(2); }, {4, 5, 6}, 2, {"scrolled 2"}},
      {"back", [&] { ds.Prior(); }, {4, 5, 6}, 1, {"scrolled 0"}},
      {"back past the window", [&] { ds.MoveBy(-2); }, {3, 4, 5}, 0, {"scrolled -1"}},
      {"last", [&] { ds.Last(); }, {8, 9, 10}, 2, {"changed"}},
      {"locate centres", [&] { ds.Locate("ID", Variant(6), 0); }, {5, 6, 7}, 1, {"changed"}},
  };
  for (const auto& s : steps) {
    grid.Log.clear();
    s.move();
    EXPECT_EQ(Window(grid), s.window) << s.what;
    EXPECT_EQ(grid.ActiveRecord(), s.active) << s.what;
    EXPECT_EQ(grid.Log, (Strings{"check", s.heard[0]}))
        << s.what; // every move ends a pending change first
    // A link with a one-row window sees just the current record, whatever the grid beside it
    // shows.
    EXPECT_EQ(edit.ActiveRecord(), 0) << s.what;
    EXPECT_EQ(edit.RecordCount(), 1) << s.what;
    EXPECT_EQ(Id(), s.window[static_cast<size_t>(s.active)]) << s.what;
  }
  // A smaller grid keeps the current record; a larger one fetches more.
  grid.SetBufferCount(2);
  EXPECT_EQ(Id(), 6);
  EXPECT_EQ(Window(grid), (std::vector<int>{5, 6}));
  // The additional rows are fetched behind the window, so the current record keeps its row 1.
  grid.SetBufferCount(4);
  EXPECT_EQ(Window(grid), (std::vector<int>{5, 6, 7, 8}));
  EXPECT_EQ(grid.ActiveRecord(), 1);
  // Once the grid lets go, the remaining link needs a single row, and the ring shrinks without
  // losing the current record.
  grid.SetDataSource(nullptr);
  EXPECT_EQ(ds.TestBufferCount(), 1);
  EXPECT_EQ(Id(), 6);
}

TEST_F(DataSourceTest, LinksHearStatesChangesAndPosts) {
  TRecordingLink link;
  link.SetDataSource(&source);
  Strings sourceLog;
  source.OnStateChange = [&](TDataSource& s) {
    sourceLog.push_back("state " + std::to_string(s.State()));
  };
  source.OnDataChange = [&](TDataSource&, TField* f) {
    sourceLog.push_back("data " + (f ? f->FieldName() : std::string()));
  };
  Fill(2);
  link.Log.clear();
  sourceLog.clear();
  ds.Edit();
  // The pending change is checked before the state switches, and the record is announced only
  // after the state is known.
  EXPECT_EQ(link.Log, (Strings{"check", "editing", "record "}));
  link.Log.clear();
  ds.FieldByName("NAME")->SetAsString("x");
  EXPECT_EQ(link.Log, (Strings{"record NAME"}));
  link.Log.clear();
  // Stands for a control that hands over its value late. Post has to ask for it before storing the
  // record.
  link.OnUpdate = [&] { ds.FieldByName("ID")->SetAsInteger(7); };
  ds.Post();
  // Setting ID during the update gives this link no "record ID" entry, although the source reports
  // "data ID" below.
  EXPECT_EQ(link.Log, (Strings{"update", "check", "not editing", "changed"}));
  EXPECT_EQ(Id(), 7) << "the value a control handed back at post was stored";
  // State 2 is dsEdit and state 1 is dsBrowse. The state is reported before the data both when the
  // edit starts and when it ends.
  EXPECT_EQ(sourceLog, (Strings{"state 2", "data ", "data NAME", "data ID", "state 1", "data "}));
  link.Log.clear();
  ds.Close();
  EXPECT_EQ(link.Log, (Strings{"inactive"}));
}

TEST_F(DataSourceTest, AFieldLinkActsForAControl) {
  TFieldDataLink link;
  std::string shown, typed;
  int focused = 0;
  link.OnDataChange = [&] { shown = link.Field() ? link.Field()->AsString() : "-"; };
  link.OnUpdateData = [&] { link.Field()->SetAsString(typed); };
  // Counts the calls and returns true, since the counter is above zero after the first increment.
  link.OnFocusControl = [&] { return ++focused > 0; };
  link.SetDataSource(&source);
  // The name is given while the dataset is closed; the link finds the field when the dataset
  // opens.
  link.SetFieldName("NAME");
  Fill(3);
  EXPECT_EQ(shown, "a");
  ds.Next();
  EXPECT_EQ(shown, "b");

  EXPECT_TRUE(link.Edit()) << "typing puts the dataset into edit state";
  EXPECT_EQ(ds.State(), dsEdit);
  typed = "zz";
  // Marks the control as changed, so that Post collects the typed text through OnUpdateData.
  link.Modified();
  ds.Post();
  EXPECT_EQ(shown, "zz");
  EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "zz");

  source.SetAutoEdit(false);
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(ds.State(), dsBrowse);
  // Automatic editing is allowed again so that the next refusal can come only from the read-only
  // field.
  source.SetAutoEdit(true);
  TFieldDataLink readOnly;
  readOnly.SetDataSource(&source);
  readOnly.SetFieldName("RO");
  EXPECT_FALSE(readOnly.CanModify());
  EXPECT_FALSE(readOnly.Edit());
  EXPECT_EQ(ds.State(), dsBrowse);

  // A required field without a value focuses its control before the error.
  TFieldDataLink required;
  required.OnFocusControl = [&] { return ++focused > 0; };
  required.SetDataSource(&source);
  required.SetFieldName("REQ");
  ds.Append();
  EXPECT_THROW(ds.Post(), EDatabaseError);
  // Both links count into the same variable, so 1 shows that only the link of the missing field
  // was asked to take the focus.
  EXPECT_EQ(focused, 1);
  // The failed post leaves the dataset inserting, so the new record has to be dropped.
  ds.Cancel();

  ds.Close();
  EXPECT_EQ(link.Field(), nullptr) << "no field is kept past the close";
  EXPECT_EQ(shown, "-");
  ds.Open();
  // The field was made anew by this open, so the link must look it up by name and not reuse the
  // old pointer.
  EXPECT_EQ(link.Field(), ds.FieldByName("NAME"));
}

TEST_F(DataSourceTest, DisabledControlsHearOneChangeAtTheEnd) {
  TRecordingLink link;
  TFieldDataLink field;
  link.SetDataSource(&source);
  field.SetDataSource(&source);
  field.SetFieldName("NAME");
  Fill(4);
  link.Log.clear();
  ds.DisableControls();
  // Disabling nests: two calls need two EnableControls, and the first of these still leaves the
  // links silent.
  ds.DisableControls();
  ds.Next();
  ds.Edit();
  ds.FieldByName("NAME")->SetAsString("q");
  ds.Post();
  ds.EnableControls();
  EXPECT_TRUE(link.Log.empty());
  EXPECT_TRUE(ds.ControlsDisabled());
  ds.EnableControls();
  // The move, the edit, the assignment and the post are reported as one change.
  EXPECT_EQ(link.Log, (Strings{"changed"}));

  // A close is heard even while disabled, so no control keeps a field that goes.
  link.Log.clear();
  ds.DisableControls();
  ds.Close();
  EXPECT_EQ(link.Log, (Strings{"inactive"}));
  EXPECT_EQ(field.Field(), nullptr);
  ds.Open();
  // An open is held back, unlike a close: the link turns active only when controls are enabled.
  EXPECT_FALSE(link.Active());
  ds.EnableControls();
  EXPECT_TRUE(link.Active());
  EXPECT_EQ(field.Field(), ds.FieldByName("NAME"));
}

TEST_F(DataSourceTest, BlockReadingTellsNoControlOfMoves) {
  TRecordingLink link;
  link.SetDataSource(&source);
  Fill(5);
  ds.SetBlockReadSize(10);
  EXPECT_EQ(ds.State(), dsBlockRead);
  link.Log.clear();
  ds.Next();
  ds.Next();
  EXPECT_TRUE(link.Log.empty());
  // The records did move from 1 to 3; only the notifications were left out. Setting the size to 0
  // makes up for them with one "changed".
  EXPECT_EQ(Id(), 3);
  ds.SetBlockReadSize(0);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(link.Log, (Strings{"changed"}));
}

TEST_F(DataSourceTest, CircularLinksAreRefusedAndLifetimesAreSafe) {
  const char* circular = "Circular datalinks are not allowed";
  EXPECT_EQ(ErrorText([&] { ds.SetMasterSource(&source); }), circular) << "its own master";
  // The same loop is now tried from the other side: first the master source, then the dataset of
  // that source.
  source.SetDataSet(nullptr);
  ds.SetMasterSource(&source);
  EXPECT_EQ(ErrorText([&] { source.SetDataSet(&ds); }), circular);
  // A refused assignment leaves the source as it was.
  EXPECT_EQ(source.DataSet(), nullptr);
  ds.SetMasterSource(nullptr);

  TMemDataSet other;
  other.DefineField("ID", ftInteger);
  TDataSource otherSource;
  otherSource.SetDataSet(&other);
  source.SetDataSet(&ds);
  // This makes a chain in which other depends on ds through source. Giving ds a master source that
  // shows other would close the loop, so the check has to follow the whole chain and not only the
  // direct neighbour.
  other.SetMasterSource(&source);
  EXPECT_TRUE(other.IsLinkedTo(&otherSource));
  EXPECT_TRUE(source.IsLinkedTo(&other));
  EXPECT_EQ(ErrorText([&] { ds.SetMasterSource(&otherSource); }), circular) << "a loop of two";
  EXPECT_EQ(ds.DataSource(), nullptr);
  other.SetMasterSource(nullptr);

  // The source goes first: its links and its dataset forget it.
  TRecordingLink link;
  {
    TDataSource shortLived;
    shortLived.SetDataSet(&ds);
    link.SetDataSource(&shortLived);
    link.SetBufferCount(4);
    Fill(5);
    EXPECT_EQ(ds.TestBufferCount(), 4);
  }
  EXPECT_EQ(link.DataSource(), nullptr);
  EXPECT_FALSE(link.Active());
  // The four rows wanted by the link are released together with the source.
  EXPECT_EQ(ds.TestBufferCount(), 1);
  ds.Next();
  EXPECT_EQ(Id(), 2);

  // The dataset goes first: its source turns inactive.
  TDataSource orphan;
  {
    TMemDataSet temporary;
    temporary.DefineField("ID", ftInteger);
    // The dataset is destroyed at the end of this block while it is still open and the source
    // still refers to it.
    orphan.SetDataSet(&temporary);
    link.SetDataSource(&orphan);
    temporary.Open();
    EXPECT_TRUE(link.Active());
  }
  EXPECT_EQ(orphan.DataSet(), nullptr);
  EXPECT_EQ(orphan.State(), dsInactive);
  EXPECT_FALSE(link.Active());
}

TEST(MasterDetail, TheDetailFollowsItsMasterThroughTheMasterLink) {
  TMemDataSet heads, items;
  heads.DefineField("SZLASZ", ftString, 10);
  heads.DefineField("VEVO", ftString, 10);
  items.DefineField("SZLASZ", ftString, 10);
  items.DefineField("AMOUNT", ftInteger);
  TDataSource source;
  source.SetDataSet(&heads);
  items.SetMasterSource(&source);
  items.SetMasterFields("SZLASZ");
  heads.Open();
  for (const char* key : {"A1", "A2", "A3"})
    heads.AddRow({key, "v"});
  items.Open();
  // "B" belongs to no master record, so it shows up only when the detail is unrestricted.
  for (auto [key, amount] :
       std::vector<std::pair<const char*, int>>{{"A1", 10}, {"A1", 20}, {"A2", 30}, {"B", 40}})
    items.AddRow({key, amount});
  int itemScrolls = 0;
  items.AfterScroll = [&](TDataSet&) { ++itemScrolls; };
  auto amounts = [&] {
    std::vector<int> values;
    // The walk moves the detail and leaves the master in place, but it also fires AfterScroll,
    // which is why the counter is reset before it is checked.
    for (items.First(); !items.Eof(); items.Next())
      values.push_back(items.FieldByName("AMOUNT")->AsInteger());
    return values;
  };

  heads.First();
  EXPECT_EQ(amounts(), (std::vector<int>{10, 20}));
  EXPECT_EQ(items.RecordCount(), 2);
  heads.Next();
  EXPECT_EQ(amounts(), (std::vector<int>{30}));
  heads.Next();
  EXPECT_TRUE(items.IsEmpty());
  items.Append();
  EXPECT_EQ(items.FieldByName("SZLASZ")->AsString(), "A3") << "a new detail takes the master's key";
  items.FieldByName("AMOUNT")->SetAsInteger(50);
  items.Post();
  EXPECT_EQ(amounts(), (std::vector<int>{50}));

  // A changed key follows at once; another field of the master moves nothing.
  heads.Edit();
  itemScrolls = 0;
  heads.FieldByName("VEVO")->SetAsString("w");
  EXPECT_EQ(itemScrolls, 0);
  // The detail follows the value in the edit buffer before it is posted: A1 has two items.
  // Cancelling brings back A3 with its single item.
  heads.FieldByName("SZLASZ")->SetAsString("A1");
  EXPECT_EQ(items.RecordCount(), 2);
  heads.Cancel();
  EXPECT_EQ(amounts(), (std::vector<int>{50}));

  // Disabled controls hold the detail until they are enabled again.
  heads.First();
  heads.DisableControls();
  heads.Next();
  // The master is already on A2, but the detail still shows the two items of A1.
  EXPECT_EQ(items.RecordCount(), 2);
  heads.EnableControls();
  EXPECT_EQ(amounts(), (std::vector<int>{30}));

  // A closed master leaves the detail unrestricted.
  heads.Close();
  // These are the four rows added at the start and the one appended for A3.
  EXPECT_EQ(items.RecordCount(), 5);
  heads.Open();
  EXPECT_EQ(amounts(), (std::vector<int>{10, 20}));
}
