/*
 * Runs the query component against real tables in a test database, from binding parameters to
 * giving handles back. Most tests follow one path: Stock fills a table with predictable rows,
 * Query builds a component on database "Test", parameters are set, and Open or ExecSQL is judged
 * by the rows or the count it yields. Others call ParamValue directly to see the text and size a
 * value is turned into. Rows changed through a query are often read back through a table
 * component, which shows that the change reached the table and not just the result set.
 */
#include "DataSetFixture.h"

#include "DataSource.h"
#include "QvlDbQuery.h"
#include "SysConvert.h"

#include <algorithm>

namespace {

class QueryTest : public DataSetTest {
protected:
  // The returned query is closed and unprepared. Its name matters, since error texts asserted
  // later begin with or contain "Qry".
  std::unique_ptr<TQvlDbQuery> Query(const std::string& sql) {
    auto query = std::make_unique<TQvlDbQuery>();
    query->SetName("Qry");
    query->SetDatabaseName("Test");
    query->SetSQLW(sql);
    return query;
  }

  // Items with names and quantities 1, 2, ... plus a date column: day n of 2024-03.
  void Stock(const std::vector<std::string>& names) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the test would go
    // on without its rows.
    ASSERT_TRUE(CreateTable(
        "Stock", {MakeField("Name", 1, 20), MakeField("Qty", 16, 0), MakeField("Added", 6, 0)}));
    auto table = OpenTable("Stock");
    int qty = 1;
    for (const std::string& name : names) {
      table->Append();
      table->FieldByName("Name")->SetAsString(name);
      table->FieldByName("Qty")->SetAsInteger(qty);
      // The quantity doubles as the day of March, so the third name gets Qty 3 and 2024-03-03; a
      // list of more than 31 names would ask for an impossible date.
      table->FieldByName("Added")->SetAsDateTime(EncodeDate(2024, 3, qty));
      table->Post();
      ++qty;
    }
  }
};

} // namespace

TEST_F(QueryTest, ANewQueryAsksForALiveResult) {
  TQvlDbQuery query;
  EXPECT_TRUE(query.Local());
  EXPECT_TRUE(query.RequestLive());
  EXPECT_FALSE(query.RequestStable());
  EXPECT_TRUE(query.ParamCheck());
  // The kind follows the two flags: live alone gives 2, live and stable gives 1, and with live
  // switched off it is 0 although stable is still set.
  EXPECT_EQ(query.CursorKind(), 2);
  query.SetRequestStable(true);
  EXPECT_EQ(query.CursorKind(), 1);
  query.SetRequestLive(false);
  EXPECT_EQ(query.CursorKind(), 0);
}

TEST_F(QueryTest, ParametersSelectTheRowsByNameTypeAndNull) {
  Stock({"apple", "pear", "plum", "fig"});
  auto query = Query("select Name from Stock where Qty >= :Low and Name <> :Skip order by Name");
  ASSERT_EQ(query->Params().Count(), 2);
  // Text() is what is left after parsing: each named parameter has become a question mark, and the
  // line list has added its line end.
  EXPECT_EQ(query->Text(), "select Name from Stock where Qty >= ? and Name <> ? order by Name\r\n");
  query->ParamByName("Low")->SetAsInteger(2);
  // The statement spells it :Skip; finding it as "skip" shows that the name lookup ignores case.
  query->ParamByName("skip")->SetAsString("plum");
  query->Open();
  // Apple has quantity 1 and falls below 2, plum is skipped by name, which leaves pear (2) and fig
  // (4) in name order.
  EXPECT_EQ(Column(*query, "Name"), (std::vector<std::string>{"fig", "pear"}));
  // Not prepared before opening: the statement is out of sight, the result readable.
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(query->StmtHandle(), 0);
  EXPECT_EQ(query->RecordCount(), 2);
  query->Close();

  // A null parameter compares unknown: no row.
  query->ParamByName("Skip")->Clear();
  query->Open();
  EXPECT_TRUE(query->IsEmpty());
  query->Close();

  // A prepared query keeps its statement while open; closing gives it back.
  query->ParamByName("Skip")->SetAsString("x");
  query->Prepare();
  EXPECT_TRUE(query->Prepared());
  EXPECT_GT(query->StmtHandle(), 0);
  query->Open();
  // Skip is now "x", which matches no name, so plum (3) comes back into the result.
  EXPECT_EQ(Column(*query, "Name"), (std::vector<std::string>{"fig", "pear", "plum"}));
  query->Close();
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(query->StmtHandle(), 0);
}

// For ftDateTime the value picks the form: a pure date or a pure time is written alone with
// leading zeros, while both together are joined by an underscore with day, month and hour unpadded
// in front, as in 5.3.2024_17:08:09.010. ftDate and ftTime take just their own half of the same
// value.
TEST_F(QueryTest, DateAndTimeParametersReachTheEngineAsTheirTexts) {
  struct Case {
    TFieldType type;
    TDateTime value;
    std::string text;
  } cases[] = {
      {ftDateTime, EncodeDate(2024, 3, 5), "05.03.2024"},
      {ftDateTime, EncodeTime(7, 8, 9, 10), "07:08:09.010"},
      {ftDateTime, EncodeDate(2024, 3, 5) + EncodeTime(17, 8, 9, 10), "5.3.2024_17:08:09.010"},
      {ftDate, EncodeDate(2024, 3, 5) + EncodeTime(17, 8, 9, 10), "05.03.2024"},
      {ftTime, EncodeDate(2024, 3, 5) + EncodeTime(17, 8, 9, 10), "17:08:09.010"},
  };
  for (const Case& c : cases) {
    TParams params;
    TParam* p = params.CreateParam(c.type, "P", ptInput);
    p->SetValue(Variant::FromDateTime(c.value));
    // Set once more after the value, so that ParamValue sees the type of the case whatever
    // assigning the value did to it.
    p->SetDataType(c.type);
    const TQvlParamValue v = TQvlDbQuery::ParamValue(*p);
    EXPECT_EQ(WideToUtf8(v.Text), c.text);
    EXPECT_EQ(v.Size, int32_t(c.text.size()));
  }

  // A whole day selects the records of that date.
  Stock({"a", "b", "c"});
  auto query = Query("select Name from Stock where Added = :Day");
  query->ParamByName("Day")->SetAsDate(EncodeDate(2024, 3, 2));
  query->Open();
  EXPECT_EQ(Column(*query, "Name"), (std::vector<std::string>{"b"}));
  query->Close();

  // Times and timestamps are read back by the engine as the values they stand for.
  ASSERT_TRUE(CreateTable(
      "Log", {MakeField("Name", 1, 20), MakeField("Clock", 13, 3), MakeField("Stamp", 17, 0)}));
  auto log = OpenTable("Log");
  log->AppendRecord({Variant("x"), Variant::FromDateTime(EncodeTime(7, 8, 9, 0)),
                     Variant::FromDateTime(EncodeDate(2024, 3, 5) + EncodeTime(17, 8, 9, 0))});
  log->AppendRecord({Variant("y"), Variant::FromDateTime(EncodeTime(7, 8, 10, 0)),
                     Variant::FromDateTime(EncodeDate(2024, 3, 5))});
  log->Close();
  auto times = Query("select Name from Log where Clock = :T or Stamp = :S");
  times->ParamByName("T")->SetAsTime(EncodeTime(7, 8, 9, 0));
  times->ParamByName("S")->SetAsDateTime(EncodeDate(2024, 3, 5));
  times->Open();
  // Row x matches by its clock and row y by its stamp, midnight of March 5; x has the same date
  // but a time of 17:08:09, so its stamp does not match.
  EXPECT_EQ(Column(*times, "Name"), (std::vector<std::string>{"x", "y"}));
  times->Close();
  times->ParamByName("T")->SetAsTime(EncodeTime(1, 0, 0, 0));
  times->ParamByName("S")->SetAsDateTime(EncodeDate(2024, 3, 5) + EncodeTime(17, 8, 9, 0));
  times->Open();
  // No row has the clock 01:00, so x can only come from the full timestamp comparison.
  EXPECT_EQ(Column(*times, "Name"), (std::vector<std::string>{"x"}));
}

TEST_F(QueryTest, OtherParameterValuesBecomeTextsOrNull) {
  TParams params;
  TParam* p = params.CreateParam(ftUnknown, "P", ptInput);
  // A negative Size is how a null is told from a text; an empty text would have size 0 and not
  // show as "(null)".
  const auto text = [&](const Variant& value) {
    p->SetValue(value);
    const TQvlParamValue v = TQvlDbQuery::ParamValue(*p);
    return v.Size < 0 ? std::string("(null)") : WideToUtf8(v.Text);
  };
  EXPECT_EQ(text(Variant(int32_t(-42))), "-42");
  EXPECT_EQ(text(Variant(int64_t(1) << 40)), "1099511627776");
  EXPECT_EQ(text(Variant(2.5)), "2.5");
  EXPECT_EQ(text(Variant(true)), "true");
  EXPECT_EQ(text(Variant(std::string("árvíz"))), "árvíz");
  EXPECT_EQ(text(Null()), "(null)");
  p->SetDataType(ftBlob);
  p->SetValue(Variant::FromBytes({1, 2, 200}));
  const TQvlParamValue blob = TQvlDbQuery::ParamValue(*p);
  EXPECT_EQ(blob.Size, 5);
  // The bytes follow a leading zero unit and are packed two to a unit, low byte first: 1 and 2
  // become 0x0201, and the odd 200 fills a unit alone. The size of 5 counts bytes, two for the
  // leading unit and three of data.
  EXPECT_EQ(blob.Text, (std::u16string{0, 0x0201, 200}));
  p->SetValue(Variant::FromArray({Variant(1), Variant(2)}));
  EXPECT_EQ(ErrorOf([&] { TQvlDbQuery::ParamValue(*p); }), "Unknown SQL parameter type.");
}

// A Blob parameter's bytes reach the engine as they are: every byte value, an even and an
// odd count, written by INSERT and read back through the table component.
TEST_F(QueryTest, ABlobParameterCarriesEveryByteValue) {
  ASSERT_TRUE(CreateTable("Pics", {MakeField("Name", 1, 20), MakeField("Pic", 11, 0)}));
  // Holds 255 down to 0. Dropping the last element for the "odd" case leaves 255 bytes without the
  // zero, while "one" is a single zero byte, which would be lost if the data were treated as
  // terminated text.
  std::vector<uint8_t> all(256);
  for (size_t i = 0; i < all.size(); ++i)
    all[i] = uint8_t(255 - i);
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> blobs = {
      {"even", all}, {"odd", std::vector<uint8_t>(all.begin(), all.end() - 1)}, {"one", {0}}};
  auto query = Query("insert into Pics (Name, Pic) values (:N, :B)");
  for (const auto& [name, data] : blobs) {
    query->ParamByName("N")->SetAsString(name);
    TParam* blob = query->ParamByName("B");
    blob->SetDataType(ftBlob);
    blob->SetValue(Variant::FromBytes(data));
    query->ExecSQL();
    EXPECT_EQ(query->RowsAffected(), 1);
  }
  auto table = OpenTable("Pics");
  size_t n = 0;
  for (table->First(); !table->Eof(); table->Next(), ++n) {
    // Must stop the test, not just record a failure, because blobs[n] is read next. Rows are
    // expected in the order they were inserted.
    ASSERT_LT(n, blobs.size());
    EXPECT_EQ(table->FieldByName("Name")->AsString(), blobs[n].first);
    EXPECT_EQ(static_cast<TBlobField*>(table->FieldByName("Pic"))->AsBytes(), blobs[n].second)
        << blobs[n].first;
  }
  EXPECT_EQ(n, blobs.size());
}

TEST_F(QueryTest, ExecSqlReportsTheRowsAffected) {
  Stock({"a", "b", "c", "d"});
  auto query = Query("update Stock set Qty = Qty * 10 where Qty > :N");
  query->ParamByName("N")->SetAsInteger(1);
  query->ExecSQL();
  // Quantities 2, 3 and 4 become 20, 30 and 40; the row with 1 is left out. The delete that
  // follows then finds exactly one row with 20.
  EXPECT_EQ(query->RowsAffected(), 3);
  EXPECT_FALSE(query->Active());
  EXPECT_FALSE(query->Prepared());

  query->SetSQLW("delete from Stock where Qty = 20");
  query->ExecSQL();
  EXPECT_EQ(query->RowsAffected(), 1);
  auto table = OpenTable("Stock");
  std::vector<std::string> quantities = Column(*table, "Qty");
  // The values are compared as texts after sorting, so the check does not depend on the order in
  // which the table returns its rows.
  std::sort(quantities.begin(), quantities.end());
  EXPECT_EQ(quantities, (std::vector<std::string>{"1", "30", "40"}));
  table->Close();

  // A statement the engine refuses while executing (a second record of one key) leaves -1.
  ASSERT_TRUE(CreateTable("Codes", {MakeField("Code", 1, 10)}, {PrimaryKey("ByCode", "Code")}));
  query->SetSQLW("insert into Codes (Code) values ('a')");
  query->ExecSQL();
  EXPECT_EQ(query->RowsAffected(), 1);
  // The same insert ran a moment ago, so this second run repeats the key 'a'. Only the start of
  // the message is checked, as the rest comes from the engine.
  const std::string error = ErrorOf([&] { query->ExecSQL(); });
  EXPECT_EQ(error.rfind("Executing SQL statement", 0), 0u) << error;
  EXPECT_EQ(query->RowsAffected(), -1);

  // ExecSQL wants a closed query; an empty text is refused.
  query->SetSQLW("select * from Stock");
  query->Open();
  EXPECT_NE(ErrorOf([&] { query->ExecSQL(); }), "(no error)");
  query->Close();
  query->SetSQLW("");
  EXPECT_EQ(ErrorOf([&] { query->ExecSQL(); }), "Qry: The SQL statement contains no text");
  EXPECT_EQ(ErrorOf([&] { query->Open(); }), "Qry: The SQL statement contains no text");
}

TEST_F(QueryTest, AStatementThatDoesNotParseRaisesItsRowAndColumn) {
  Stock({"a"});
  auto query = Query("select Name\nfrom Stock\nwhere Qty >< 3");
  try {
    query->Open();
    FAIL() << "no error";
  } catch (const EQuorvelSQLError& e) {
    EXPECT_EQ(e.QvlError(), -59);
    EXPECT_EQ(e.ErrorRow(), 3);
    // The part "where Qty >" is 11 characters long, so an error at the operator cannot be reported
    // further left than column 11.
    EXPECT_GE(e.ErrorCol(), 11);
    EXPECT_NE(e.Reason(), 0);
    const std::string head = Format(
        "The SQL command has an error at row 3, column %d: \r\nwhere Qty >", {int(e.ErrorCol())});
    EXPECT_EQ(e.Message().substr(0, head.size()), head) << e.Message();
  }
  EXPECT_FALSE(query->Active());
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(query->StmtHandle(), 0);

  // Preparing fails the same way, and gives its statement back every time.
  for (int i = 0; i < 300; ++i)
    EXPECT_THROW(query->Prepare(), EQuorvelSQLError);
  // The same component has to work again after all those failures, with no parse error or handle
  // left behind.
  query->SetSQLW("select Name from Stock");
  query->Open();
  EXPECT_EQ(query->RecordCount(), 1);
}

TEST_F(QueryTest, AStatementWithoutResultCannotBeOpened) {
  Stock({"a", "b"});
  auto query = Query("update Stock set Qty = 0");
  try {
    query->Open();
    FAIL() << "no error";
  } catch (const ENoResultSet& e) {
    // The message is the statement itself, with nothing put in front of it.
    EXPECT_EQ(e.Message(), "update Stock set Qty = 0");
  }
  EXPECT_FALSE(query->Active());
}

TEST_F(QueryTest, ChangingTheSqlClosesTheQueryAndKeepsTheValuesOfParametersOfTheSameName) {
  Stock({"a", "b", "c"});
  auto query = Query("select * from Stock where Qty > :A and Qty < :B");
  query->ParamByName("A")->SetAsInteger(0);
  query->ParamByName("B")->SetAsInteger(3);
  query->Open();
  EXPECT_EQ(query->RecordCount(), 2);
  // The bracket lets Clear and Add count as one change. Handled on its own, the emptied list would
  // contain no :B, and the value 3 could not be carried over.
  query->SQL().BeginUpdate();
  query->SQL().Clear();
  query->SQL().Add("select * from Stock where Qty < :B");
  query->SQL().EndUpdate();
  EXPECT_FALSE(query->Active());
  ASSERT_EQ(query->Params().Count(), 1);
  EXPECT_EQ(query->Params().Items(0)->AsInteger(), 3);
  // Text edited through the SQL() list reads back with a line end after its last line.
  EXPECT_EQ(query->SQLW(), "select * from Stock where Qty < :B\r\n");
  query->Open();
  EXPECT_EQ(query->RecordCount(), 2);

  // Without ParamCheck the parameters stay as they are.
  query->SetParamCheck(false);
  query->SetSQLW("select * from Stock");
  EXPECT_EQ(query->Params().Count(), 1);
  // The parameter list still holds B although the new text has no parameter, because parsing for
  // names is switched off.
  EXPECT_EQ(query->Text(), "select * from Stock\r\n");
}

TEST_F(QueryTest, ALiveResultEditsTheTableAndAStaticOneCannotBeChanged) {
  Stock({"a", "b"});
  auto query = Query("select Name, Qty from Stock where Qty = 2");
  query->Open();
  EXPECT_TRUE(query->CanModify());
  query->Edit();
  query->FieldByName("Name")->SetAsString("B");
  query->Post();
  query->Close();
  auto table = OpenTable("Stock");
  // Read through a separate table component after the query has closed, so the edit is seen in the
  // stored record.
  EXPECT_EQ(Column(*table, "Name"), (std::vector<std::string>{"a", "B"}));
  table->Close();

  query->SetRequestLive(false);
  query->Open();
  EXPECT_FALSE(query->CanModify());
  EXPECT_EQ(query->PSGetTableName().empty(), false);
}

TEST_F(QueryTest, AMasterDataSourceSuppliesUnboundParametersAndMovesTheQuery) {
  auto items = Items({"b", "c"});
  Stock({"a", "b", "c", "b"});
  TDataSource source;
  source.SetDataSet(items.get());
  auto query = Query("select Qty from Stock where Name = :Name");
  query->SetDataSource(&source);
  query->Open();
  // The master stands on "b", which the second and fourth stock rows carry. Moving it to "c"
  // selects the third row without the query being closed or opened by the test.
  EXPECT_EQ(Column(*query, "Qty"), (std::vector<std::string>{"2", "4"}));
  items->Next();
  EXPECT_EQ(Column(*query, "Qty"), (std::vector<std::string>{"3"}));
  // Taking a value from the master does not count as binding; otherwise the next move of the
  // master could no longer supply a new one.
  EXPECT_FALSE(query->ParamByName("Name")->Bound());

  // A value set on the parameter wins over the master's.
  query->ParamByName("Name")->SetAsString("a");
  items->First();
  // The master is back on "b", which would give 2 and 4; the single 1 proves that the explicit "a"
  // was used.
  EXPECT_EQ(Column(*query, "Qty"), (std::vector<std::string>{"1"}));
  query->Close();

  // A source whose dataset follows the query is refused.
  TDataSource querySource;
  querySource.SetDataSet(query.get());
  auto detail = Query("select * from Stock where Name = :Name");
  detail->SetName("Detail");
  detail->SetDataSource(&querySource);
  EXPECT_EQ(
      ErrorOf([&] { query->SetDataSource(&querySource); }),
      "DataSource property of query Qry refers to a data source that is itself linked to Qry");
  detail->SetDataSource(nullptr);
  {
    // A source that goes away is forgotten.
    TDataSource gone;
    gone.SetDataSet(items.get());
    detail->SetDataSource(&gone);
  }
  EXPECT_EQ(detail->DataSource(), nullptr);
}

TEST_F(QueryTest, TheProviderExecutionBindsQuestionMarksAndRestoresTheQuery) {
  Stock({"a", "b", "c"});
  auto query = Query("select * from Stock where Qty > :Min");
  query->ParamByName("Min")->SetAsInteger(1);
  query->Open();
  TParams given;
  given.CreateParam(ftInteger, "x", ptInput)->SetAsInteger(5);
  given.CreateParam(ftString, "y", ptInput)->SetAsString("b");
  // The given parameters are matched by position, not by their names x and y: 5 goes to Qty and
  // "b" to Name, so one row changes.
  EXPECT_EQ(query->PSExecuteStatement("update Stock set Qty = ? where Name = ?", &given), 1);
  EXPECT_TRUE(query->Active());
  EXPECT_EQ(query->SQLW(), "select * from Stock where Qty > :Min");
  ASSERT_EQ(query->Params().Count(), 1);
  EXPECT_EQ(query->Params().Items(0)->Name(), "Min");
  EXPECT_EQ(query->Params().Items(0)->AsInteger(), 1);
  std::vector<std::string> quantities = Column(*query, "Qty");
  std::sort(quantities.begin(), quantities.end());
  // The table now holds 1, 5 and 3, and the restored filter Qty > 1 keeps two of them. Seeing 5
  // shows that the reopened query reads the changed row.
  EXPECT_EQ(quantities, (std::vector<std::string>{"3", "5"}));
}

TEST_F(QueryTest, TheDatabaseComponentExecutesStatementsWithParameters) {
  Stock({"a", "b", "c"});
  TParams params;
  params.CreateParam(ftInteger, "N", ptInput)->SetAsInteger(1);
  // Rows b and c have quantities above 1 and are set to 0; the delete without parameters then
  // removes the same two rows and leaves a.
  EXPECT_EQ(Db.Execute("update Stock set Qty = 0 where Qty > :N", &params), 2);
  EXPECT_EQ(Db.Execute("delete from Stock where Qty = 0"), 2);
  auto table = OpenTable("Stock");
  EXPECT_EQ(Column(*table, "Name"), (std::vector<std::string>{"a"}));
}

TEST_F(QueryTest, AClosedQueryHasGivenBackItsStatementAndTableHandle) {
  Stock({"a", "b"});
  // More rounds than the process has statements and table handles.
  auto query = Query("select Name from Stock where Qty > :N");
  for (int i = 0; i < 300; ++i) {
    query->ParamByName("N")->SetAsInteger(i % 2);
    if (i % 3 == 0) query->Prepare();
    query->Open();
    // Even rounds use N = 0 and find both rows, odd rounds use N = 1 and find only b. Each third
    // round prepares first, so both ways of opening are repeated.
    ASSERT_EQ(query->RecordCount(), 2 - i % 2) << i;
    query->Close();
    EXPECT_FALSE(query->Prepared());
  }
  query->SetSQLW("update Stock set Qty = Qty + 1");
  for (int i = 0; i < 300; ++i)
    query->ExecSQL();
  EXPECT_EQ(query->RowsAffected(), 2);

  // A query of an automatic database component: its session goes with the last close, after
  // the query's handles.
  Db.CloseCachedTables();
  TQvlDbQuery automatic;
  automatic.SetDatabaseName(Dir);
  automatic.SetSQLW("select Name from Stock");
  // The second round has to open again after the first close has ended the session.
  for (int i = 0; i < 2; ++i) {
    automatic.Open();
    EXPECT_EQ(automatic.RecordCount(), 2);
    automatic.Close();
  }
  automatic.SetSQLW("update Stock set Qty = 0");
  automatic.ExecSQL();
  EXPECT_EQ(automatic.RowsAffected(), 2);
}
