// Field and index definitions, check constraints, parameters and the connection base.
#include "CustomConnection.h"
#include "DbParams.h"
#include "ErrorText.h"
#include "MemDataSet.h"

#include <gtest/gtest.h>

namespace {

// A dataset whose index definitions come from a reader that counts its runs and may fail.
class TIndexedDataSet : public TMemDataSet {
public:
  // Indexes gets this dataset as its owner, which is how its Update reaches UpdateIndexDefs below
  // and how its error texts come to start with "Tbl: ".
  TIndexedDataSet() : Indexes(this) { SetName("Tbl"); }
  TIndexDefs Indexes;
  int Reads = 0;
  bool FailRead = false;
  int DefChanges = 0;

protected:
  // Counts the run before it can fail, so Reads includes failed reads, and raises before Clear, so
  // a failed read leaves the earlier definitions in place. Clear is needed because a repeated read
  // would otherwise add every name a second time.
  void UpdateIndexDefs() override {
    ++Reads;
    if (FailRead) DatabaseError("index file damaged");
    Indexes.Clear();
    Indexes.Add("SZLASZ", "SZLASZ", ixPrimary | ixUnique);
    Indexes.Add("NEVDAT", "NEV;DAT", 0);
    // DESC stands ahead of NEVCI on the same field on purpose: a search for NEV has to pass over
    // the descending index to reach NEVCI.
    Indexes.Add("DESC", "NEV", ixDescending);
    Indexes.Add("NEVCI", "NEV", ixCaseInsensitive);
    Indexes.Add("KODNEV", "KOD;NEV", 0);
  }
  // Only counts. The test asks for more than zero, so it doesn't depend on how many notifications
  // one refill sends.
  void DefChanged(TDefCollection*) override { ++DefChanges; }
};

} // namespace

TEST(FieldDefs, AreReadFromTheCursorAndFoundByName) {
  TMemDataSet ds;
  ds.SetName("Partner");
  ds.DefineField("NEV", ftString, 40, true);
  ds.DefineField("MEGJ", ftMemo);
  ds.FieldDefs().Update(); // a closed dataset opens for information only
  EXPECT_FALSE(ds.Active());
  ASSERT_EQ(ds.FieldDefs().Count(), 2);
  // The lookup ignores case: "nev" finds NEV. Field numbers start at 1 while Items starts at 0, so
  // Items(1) carries field number 2.
  const TFieldDef* name = ds.FieldDefs().Find("nev");
  EXPECT_EQ(name->DataType(), ftString);
  EXPECT_EQ(name->Size(), 40);
  EXPECT_TRUE(name->Required());
  EXPECT_EQ(name->FieldNo(), 1);
  EXPECT_EQ(ds.FieldDefs().Items(1)->FieldNo(), 2);
  EXPECT_EQ(ErrorText([&] { ds.FieldDefs().Find("X"); }), "Partner: Field 'X' not found");
  // Uniqueness ignores case too: renaming MEGJ to "Nev" collides with the existing NEV.
  EXPECT_EQ(ErrorText([&] { ds.FieldDefs().Items(1)->SetName("Nev"); }),
            "Duplicate name 'Nev' in TFieldDefs");

  TStringList names;
  ds.GetFieldNames(names);
  EXPECT_EQ(names.CommaText(), "NEV,MEGJ");
  // A collection without a dataset can still take a copy. Assign carries over size and the
  // required flag as well as the name.
  TFieldDefs copy(nullptr);
  copy.Assign(ds.FieldDefs());
  EXPECT_EQ(copy.Items(0)->Name(), "NEV");
  EXPECT_EQ(copy.Items(0)->Size(), 40);
  EXPECT_TRUE(copy.Items(0)->Required());
}

TEST(IndexDefs, AreRefilledOnceAndAnswerFieldQueries) {
  TIndexedDataSet ds;
  ds.Indexes.Update();
  ds.Indexes.Update();
  EXPECT_EQ(ds.Reads, 1) << "up to date after the first read";
  // Dropping the mark makes the next Update run the reader again. That run raises, and the mark
  // must stay off, or the following Update would skip the read and keep stale definitions.
  ds.Indexes.SetUpdated(false);
  ds.FailRead = true;
  EXPECT_THROW(ds.Indexes.Update(), EDatabaseError);
  EXPECT_FALSE(ds.Indexes.Updated()) << "a failed read is tried again";
  ds.FailRead = false;
  ds.Indexes.Update();
  EXPECT_TRUE(ds.Indexes.Updated());
  EXPECT_GT(ds.DefChanges, 0) << "changes of the definitions tell the dataset";

  EXPECT_EQ(ds.Indexes.GetIndexForFields("NEV;DAT", false)->Name(), "NEVDAT");
  // NEVDAT also begins with NEV and was added first, yet the index on exactly that field wins,
  // whatever the case of the requested name.
  EXPECT_EQ(ds.Indexes.GetIndexForFields("nev", false)->Name(), "NEVCI") << "an exact match first";
  EXPECT_EQ(ds.Indexes.GetIndexForFields("KOD", false)->Name(), "KODNEV") << "else a leading part";
  EXPECT_EQ(ds.Indexes.GetIndexForFields("NEV", true)->Name(), "NEVCI");
  // DAT is only the second field of NEVDAT, and a match has to begin at an index's first field.
  // GetIndexForFields answers with null here, while FindIndexForFields raises for the same
  // request.
  EXPECT_EQ(ds.Indexes.GetIndexForFields("DAT", false), nullptr);
  EXPECT_EQ(ErrorText([&] { ds.Indexes.FindIndexForFields("DAT"); }),
            "Tbl: No index for fields 'DAT'");
  EXPECT_EQ(ErrorText([&] { ds.Indexes.Find("X"); }), "Tbl: Index 'X' not found");
  EXPECT_EQ(ds.Indexes.Find("szlasz")->Options(), ixPrimary | ixUnique);
  // With ixExpression the second argument is kept as the expression and the field list stays
  // empty, so code that reads Fields must allow for an index without any.
  const TIndexDef* expression = ds.Indexes.Add("EXP", "UPPER(NEV)", ixExpression);
  EXPECT_EQ(expression->Expression(), "UPPER(NEV)");
  EXPECT_EQ(expression->Fields(), "");
}

TEST(CheckConstraints, ShowTheirNameElseTheirCondition) {
  TMemDataSet ds;
  TCheckConstraint* check = ds.Constraints().Add();
  // Until a display name is set, the condition itself serves as the name. Setting one changes only
  // what is shown: the copy below still carries both texts.
  check->SetImportedConstraint("OSSZEG >= 0");
  EXPECT_EQ(check->DisplayName(), "OSSZEG >= 0");
  check->SetDisplayName("POSITIVE");
  EXPECT_EQ(check->DisplayName(), "POSITIVE");
  TCheckConstraints copy(nullptr);
  copy.Assign(ds.Constraints());
  EXPECT_EQ(copy.Items(0)->DisplayName(), "POSITIVE");
  EXPECT_EQ(copy.Items(0)->ImportedConstraint(), "OSSZEG >= 0");
}

// Each case gives the SQL, the text expected back and the parameter names expected in the list. A
// doubled colon becomes a single one, ":=" is left alone, and a colon inside either kind of quotes
// is plain text. An unclosed quote runs to the end of the text, so a marker after it isn't
// replaced.
TEST(Params, ParseSqlReplacesMarkersOutsideQuotes) {
  const struct {
    const char* sql;
    const char* text;
    // In order of first appearance, with repeats that differ only in case merged under the first
    // spelling: ":a + :A" yields two question marks but the single name "a".
    std::vector<std::string> names;
  } cases[] = {
      {"SELECT * FROM T WHERE A = :A AND B=:b_2",
       "SELECT * FROM T WHERE A = ? AND B=?",
       {"A", "b_2"}},
      {"WHERE T = '12:30' AND N = \":X\" AND C = :C",
       "WHERE T = '12:30' AND N = \":X\" AND C = ?",
       {"C"}},
      {"A :: B", "A : B", {}},
      {"WHERE X = :\"my name\"", "WHERE X = ?", {"my name"}},
      {"X := 1; :a + :A", "X := 1; ? + ?", {"a"}},
      {"WHERE NEV = :név", "WHERE NEV = ?", {"név"}},
      {"ends with :", "ends with :", {}},
      {"unterminated 'quote :A", "unterminated 'quote :A", {}},
      {"unterminated :\"name", "unterminated ?", {"name"}},
  };
  for (const auto& c : cases) {
    // A new list for each case, so names from one case can't show up in the next.
    TParams params;
    EXPECT_EQ(params.ParseSQL(c.sql, true), c.text) << c.sql;
    std::vector<std::string> names;
    for (int i = 0; i < params.Count(); ++i)
      names.push_back(params.Items(i)->Name());
    EXPECT_EQ(names, c.names) << c.sql;
  }
  // With false as the second argument the markers are still replaced, but no parameters are
  // created.
  TParams none;
  EXPECT_EQ(none.ParseSQL("WHERE A = :A", false), "WHERE A = ?");
  EXPECT_EQ(none.Count(), 0);
}

TEST(Params, ValuesCarryTheirTypeAndBoundMark) {
  TParams params;
  // An ftUnknown parameter takes its type from the value it is given: 5 makes it ftInteger, and a
  // later SetAsString turns the same parameter into ftString.
  TParam* a = params.CreateParam(ftUnknown, "A", ptInput);
  TParam* b = params.CreateParam(ftUnknown, "B", ptInput);
  EXPECT_FALSE(a->Bound());
  a->SetValue(Variant(5));
  EXPECT_EQ(a->DataType(), ftInteger);
  EXPECT_TRUE(a->Bound());
  a->SetAsString("x");
  EXPECT_EQ(a->DataType(), ftString);
  b->SetAsDate(EncodeDate(2024, 3, 5));
  EXPECT_EQ(b->DataType(), ftDate);
  EXPECT_EQ(b->AsString(), "2024.03.05");
  // A cleared parameter is null, and reading it as an integer gives 0 instead of raising.
  b->Clear();
  EXPECT_TRUE(b->IsNull());
  EXPECT_EQ(b->AsInteger(), 0);
  EXPECT_EQ(params.ParamByName("b"), b);
  EXPECT_EQ(ErrorText([&] { params.ParamByName("C"); }), "Parameter 'C' not found");
  // The names are separated by semicolons and paired with the array elements by position: A gets 1
  // and B gets "two".
  params.SetParamValues("A;B", VarArrayOf({1, "two"}));
  EXPECT_EQ(params.ParamValues("A;B"), VarArrayOf({1, "two"}));

  TParams other;
  other.CreateParam(ftUnknown, "B", ptInput);
  other.CreateParam(ftUnknown, "Z", ptInput);
  // AssignValues matches by name: B takes "two", while Z has no counterpart in params and stays
  // null. Assign, further down, copies the whole list, which is why only that copy compares equal.
  other.AssignValues(params);
  EXPECT_EQ(other.ParamByName("B")->AsString(), "two");
  EXPECT_TRUE(other.ParamByName("Z")->IsNull());
  EXPECT_FALSE(other.IsEqual(params));
  TParams copy;
  copy.Assign(params);
  EXPECT_TRUE(copy.IsEqual(params));

  TMemDataSet ds;
  ds.DefineField("SZLASZ", ftString, 10);
  ds.Open();
  ds.AddRow({"A1"});
  TParam* fromField = params.CreateParam(ftUnknown, "", ptInput);
  // AssignField takes the name, the type and the current value from the field, so one call sets up
  // the parameter completely.
  fromField->AssignField(*ds.FieldByName("SZLASZ"));
  EXPECT_EQ(fromField->Name(), "SZLASZ");
  EXPECT_EQ(fromField->DataType(), ftString);
  EXPECT_EQ(fromField->AsString(), "A1");
}

namespace {

// A connection without a server behind it: the hooks write to the log and flip Open, and
// GetConnected reports Open, so the base class sees the state the hooks left.
class TTestConnection : public TCustomConnection {
public:
  using TCustomConnection::TCustomConnection;
  // Must be set before the first connect or disconnect, since both hooks write through it. The log
  // also has to outlive the connection, which the test gets by declaring it first.
  std::vector<std::string>* Log = nullptr;
  bool Open = false;
  using TCustomConnection::BeginLoading;

protected:
  void DoConnect() override {
    Log->push_back("DoConnect");
    Open = true;
  }
  void DoDisconnect() override {
    Log->push_back("DoDisconnect");
    Open = false;
  }
  bool GetConnected() const override { return Open; }
};

} // namespace

TEST(Connection, ConnectsWithItsEventsAndTellsItsClients) {
  std::vector<std::string> log;
  TTestConnection connection;
  connection.Log = &log;
  // Builds a handler that logs one event. The name is captured by value because the parameter is
  // gone once the outer lambda returns.
  auto on = [&](const char* name) {
    return [&log, name](TCustomConnection&) { log.push_back(name); };
  };
  connection.BeforeConnect = on("BeforeConnect");
  connection.AfterConnect = on("AfterConnect");
  connection.BeforeDisconnect = on("BeforeDisconnect");
  connection.AfterDisconnect = on("AfterDisconnect");
  TMemDataSet client;
  connection.RegisterClient(&client, [&](TCustomConnection&, bool connecting) {
    log.push_back(connecting ? "client connected" : "client disconnected");
  });
  EXPECT_EQ(connection.DataSetCount(), 1);
  EXPECT_EQ(connection.DataSets(0), &client);
  connection.SetConnected(true);
  // Connecting twice must do nothing the second time: the expected log holds a single connect
  // sequence.
  connection.SetConnected(true);
  connection.SetConnected(false);
  // Clients are told after DoConnect and before DoDisconnect, so the connection is open whenever
  // their callback runs.
  EXPECT_EQ(log,
            (std::vector<std::string>{"BeforeConnect", "DoConnect", "client connected",
                                      "AfterConnect", "BeforeDisconnect", "client disconnected",
                                      "DoDisconnect", "AfterDisconnect"}));
  connection.UnRegisterClient(&client);
  EXPECT_EQ(connection.DataSetCount(), 0);
  {
    TMemDataSet shortLived;
    connection.RegisterClient(&shortLived);
    EXPECT_EQ(connection.DataSetCount(), 1);
  }
  EXPECT_EQ(connection.DataSetCount(), 0) << "a destroyed client leaves by itself";

  log.clear();
  connection.BeginLoading();
  connection.SetConnected(true);
  EXPECT_TRUE(log.empty()) << "while loading the value is only stored";
  // EndLoading applies the stored value, so the connection opens here and not at SetConnected.
  connection.EndLoading();
  EXPECT_TRUE(connection.Connected());
}
