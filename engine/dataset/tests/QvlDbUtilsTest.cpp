/*
 * Checks how variant values become engine literals, how field lists are split and how evaluated
 * buffers turn back into variants, then how engine callbacks find the component they concern. The
 * callbacks carry a session handle, a table handle or nothing but the current table, so the tests
 * pair each call that should arrive with one that should not. The list of databases, the current
 * table and the default password handler outlive a single test, so each test compares counts
 * relatively or puts the state back.
 */
#include "QvlDbUtils.h"
#include "DataSet.h"
#include "DatasetTestSupport.h"
#include "QvlDatabase.h"
#include "QvlDbErrors.h"
#include "QvlFieldCodecs.h"

#include <gtest/gtest.h>

#include "StubDataSet.h"
#include "hvDateUtils.h"

TEST(QvlLiterals, ValuesByColumnType) {
  // One moment with a non-zero part at every level, so each precision shows where it stops: 3
  // drops the 250 milliseconds, while 4 and 0 both keep them.
  const TDateTime moment = EncodeDate(2024, 3, 7) + EncodeTime(12, 30, 5, 250);
  struct TCase {
    Variant Value;
    TQvlDbDataType Type;
    // In these rows it changes the result for dtTime alone.
    int Precision;
    std::string Literal;
  };
  const TCase cases[] = {
      {Variant("O'Brien"), dtString, 0, "'O''Brien'"},
      {Variant(u"Árvíztűrő"), dtWideString, 0, "'Árvíztűrő'"},
      {Variant("x"), dtMemo, 0, "'x'"},
      {Variant(""), dtWideMemo, 0, "''"},
      {Variant("{00000000-0000-0000-0000-000000000001}"), dtGuid, 0,
       "'{00000000-0000-0000-0000-000000000001}'"},
      {Variant(2.5), dtFloat, 0, "2.5"},
      {Variant("2,5"), dtFloat, 0, "2.5"}, // a text in the user's format
      {Variant(true), dtBoolean, 0, "True"},
      {Variant(false), dtBoolean, 0, "False"},
      {Variant(-1), dtBoolean, 0, "True"},
      {Variant(0), dtBoolean, 0, "False"},
      {Variant(1), dtBoolean, 0, "True"},
      {Variant::FromDateTime(moment), dtDate, 0, "07.03.2024"},
      {Variant::FromDateTime(moment), dtTime, 1, "12"},
      {Variant::FromDateTime(moment), dtTime, 2, "12:30"},
      {Variant::FromDateTime(moment), dtTime, 3, "12:30:05"},
      {Variant::FromDateTime(moment), dtTime, 4, "12:30:05.250"},
      {Variant::FromDateTime(moment), dtTime, 0, "12:30:05.250"},
      {Variant::FromDateTime(moment), dtDateTime, 0, "07.03.2024_12:30:05.250"},
      {Variant(42), dtInteger, 0, "42"},
      {Variant("-7"), dtSmallInt, 0, "-7"},
      {Variant(int64_t(1) << 40), dtLargeInt, 0, "1099511627776"},
      {Variant(9), dtAutoInc, 0, "9"},
      // Enumeration values and links are texts: a value never extends the condition.
      {Variant("Nyitott' OR 'a'='a"), dtEnum, 0, "'Nyitott'' OR ''a''=''a'"},
      {Variant("Partner 12"), dtLink, 0, "'Partner 12'"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Literal);
    EXPECT_EQ(VariantToLiteral(c.Value, c.Type, c.Precision), c.Literal);
  }
}

// Number literals carry no quotes, so a text must convert to a number before it may enter the
// condition. Text such as "1 OR 1=1" raises instead of being passed on as it stands.
TEST(QvlLiterals, NumberColumnRefusesATextThatIsNoNumber) {
  EXPECT_THROW(VariantToLiteral(Variant("1 OR 1=1"), dtInteger, 0), EVariantError);
  EXPECT_THROW(VariantToLiteral(Variant("1) OR (1"), dtFloat, 0), EVariantError);
}

// A list already in parentheses comes back unchanged, its space included. Otherwise semicolons
// become commas and the space after one is dropped, so "Amount; Date" gives "Amount,Date".
TEST(QvlFieldLists, FieldListToEngineAndNextExpression) {
  EXPECT_EQ(FieldListToEngine(""), "");
  EXPECT_EQ(FieldListToEngine("(Name, Amount)"), "(Name, Amount)");
  EXPECT_EQ(FieldListToEngine("Name;Amount; Date"), "Name,Amount,Date");

  // Single and double quotes toggle independently: the single quote inside the double
  // quotes is still open after them, so the rest is one item.
  const std::string text = "a,'b,c',,\"d,e\",\"f,'g\",h";
  // Read and advanced by NextExpression. The loop ends only because each call moves it forward,
  // even over an empty item.
  size_t position = 0;
  std::string item;
  std::vector<std::string> items;
  // A false result means an empty item, not the end: the gap between the two commas gives false
  // and two more items follow. That is why the loop tests the position and not the result.
  std::vector<bool> taken;
  while (position < text.size()) {
    taken.push_back(NextExpression(text, position, item));
    items.push_back(item);
  }
  EXPECT_EQ(items, (std::vector<std::string>{"a", "'b,c'", "", "\"d,e\"", "\"f,'g\",h"}));
  EXPECT_EQ(taken, (std::vector<bool>{true, true, false, true, true}));
  EXPECT_FALSE(NextExpression(text, position, item));
}

TEST(QvlEvaluation, EvaluatedValuesBecomeVariants) {
  // Reused from offset 0 by every case. Numbers take nine bytes, the null indicator and eight of
  // value; dates take four bytes with no indicator, so a packed 0 is their null.
  uint8_t buffer[64] = {};
  SetDoubleField(buffer, 0, 9, false, 2.75, 6, true);
  EXPECT_EQ(EvaluatedValueToVariant(qctFloat, buffer, 64).AsDouble(), 2.75);
  SetDoubleField(buffer, 0, 9, true, 0, 6, true);
  EXPECT_TRUE(EvaluatedValueToVariant(qctFloat, buffer, 64).IsNull());
  SetInt64Field(buffer, 0, 9, false, -5, 6, true);
  EXPECT_EQ(EvaluatedValueToVariant(qctInt64, buffer, 64).AsInt64(), -5);
  SetInt32Field(buffer, 0, 4, false, PackDate(2024, 3, 7), 6, false);
  EXPECT_EQ(EvaluatedValueToVariant(qctDate, buffer, 64).AsDateTime(), EncodeDate(2024, 3, 7));
  SetInt32Field(buffer, 0, 4, false, 0, 6, false);
  EXPECT_TRUE(EvaluatedValueToVariant(qctDate, buffer, 64).IsNull());
  // Null and Empty are different answers: Null is a known type without a value, Empty means that
  // nothing was converted, as for this type code or for a missing buffer.
  EXPECT_TRUE(EvaluatedValueToVariant(qctBoolean, buffer, 64).IsEmpty());
  EXPECT_TRUE(EvaluatedValueToVariant(qctFloat, nullptr, 0).IsEmpty());
}

// The expression lacks its right operand. EXPECT_THROW catches the exception, so the session is
// still deleted afterwards.
TEST(QvlEvaluation, FailedEvaluationRaisesTheExpressionError) {
  TTestDir dir;
  const int16_t sess = QvlCreateSession(U(dir.Path()).c_str());
  ASSERT_GT(sess, 0);
  EXPECT_THROW(EvaluateExpression(sess, {}, "1 +"), EQuorvelExpressionError);
  QvlSessDelete(sess);
}

// --- DatabaseList, CurrentTable and the callbacks --------------------------------------

TEST(QvlDatabaseList, ComponentsEnterAndLeaveAndAreFoundIgnoringCase) {
  // The list is shared by the whole process, so the test compares with the count found at the
  // start and not with zero.
  const int before = DatabaseList().Count();
  {
    TQvlDatabase a, b;
    a.SetDatabaseName("Firm");
    b.SetDatabaseName("Other");
    EXPECT_EQ(DatabaseList().Count(), before + 2);
    EXPECT_EQ(FindDatabase("FIRM"), &a);
    // The second argument is a component to leave out of the search, so a database can look for
    // others of its own name.
    EXPECT_EQ(FindDatabase("firm", &a), nullptr);
    EXPECT_EQ(FindDatabaseIndex("nothing", nullptr), -1);
    TQvlDatabase c;
    // Giving a second component the same name is accepted; the clash is raised only by a lookup
    // that meets both.
    c.SetDatabaseName("fIRM");
    try {
      FindDatabaseIndex("Firm", nullptr);
      FAIL();
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), "Database name \"Firm\" is not unique");
    }
    EXPECT_EQ(FindDatabase("Firm", &c), &a); // the one skipped does not count
  }
  EXPECT_EQ(DatabaseList().Count(), before);
}

TEST(QvlProgress, ReportsPercentToTheCurrentTable) {
  TStubQvlDataSet table;
  std::vector<int> seen;
  bool stopAt50 = false;
  // Records what the handler receives. It asks to stop only from 50 percent on and only once
  // stopAt50 is set, so the same handler serves both outcomes.
  table.Progress = [&](TDataSet& sender, int percent, bool& stop) {
    EXPECT_EQ(&sender, &table);
    seen.push_back(percent);
    stop = stopAt50 && percent >= 50;
  };
  EXPECT_EQ(ProgressOfCurrentTable(1, 2), 0); // no current table
  {
    TQvlCurrentTableScope scope(&table);
    EXPECT_EQ(CurrentTable(), &table);
    EXPECT_EQ(ProgressOfCurrentTable(1, 3), 0);
    EXPECT_EQ(ProgressOfCurrentTable(5, 0), 0);
    EXPECT_EQ(ProgressOfCurrentTable(5, -1), 0);
    stopAt50 = true;
    // 3 of 4 is 75 percent, past the handler's limit, so the stop request comes back as 1.
    EXPECT_EQ(ProgressOfCurrentTable(3, 4), 1);
    // The percentage does not overflow for large counts.
    EXPECT_EQ(ProgressOfTable(2000000000, 2000000000, &table), 1);
  }
  EXPECT_EQ(CurrentTable(), nullptr);
  // In call order: 1 of 3 gives 33, totals of 0 and -1 both count as 100, 3 of 4 gives 75 and the
  // large counts give 100. The call made without a current table left no entry.
  EXPECT_EQ(seen, (std::vector<int>{33, 100, 100, 75, 100}));
  TStubQvlDataSet silent;
  EXPECT_EQ(ProgressOfTable(1, 2, &silent), 0); // no handler
}

// Unwinding destroys the scope object, which clears the pointer. Otherwise later progress calls
// would reach a table that no longer exists.
TEST(QvlProgress, CurrentTableIsClearedWhenTheOperationFails) {
  TStubQvlDataSet table;
  try {
    TQvlCurrentTableScope scope(&table);
    throw EDatabaseError("index build failed");
  } catch (const EDatabaseError&) {
  }
  EXPECT_EQ(CurrentTable(), nullptr);
}

TEST(QvlPasswordCallback, AsksTheComponentOfTheSessionThenTheDefaultHandler) {
  TTestDir dir;
  ASSERT_TRUE(CreateDirectoryDatabase(dir.Path()));
  TQvlDatabase database;
  database.SetLocation(dir.Path());
  database.SetConnected(true);
  const int16_t sess = database.Handle();
  char16_t key[256];
  // Filled with a visible character so that the comparisons below also prove the terminating zero:
  // they read the key up to the first zero.
  std::fill(std::begin(key), std::end(key), char16_t('X'));

  // No handler anywhere: give up.
  EXPECT_EQ(DatabasePasswordCallback(sess, u"Partner", key), 1);

  std::vector<std::string> asked;
  database.OnPassword = [&](TQvlDatabase& sender, const std::string& table, std::string& k,
                            bool& retry) {
    EXPECT_EQ(&sender, &database);
    asked.push_back(table);
    k = std::string(100, 'k'); // cut to 80 characters
    retry = true;
  };
  EXPECT_EQ(DatabasePasswordCallback(sess, u"Partner", key), 0);
  EXPECT_EQ(std::u16string(key), std::u16string(80, u'k'));
  EXPECT_EQ(asked, std::vector<std::string>{"Partner"});

  database.OnPassword = [&](TQvlDatabase&, const std::string&, std::string& k, bool& retry) {
    k = "never used";
    // Refusing the retry decides the result: the callback returns 1 although a key was given.
    retry = false;
  };
  EXPECT_EQ(DatabasePasswordCallback(sess, u"Partner", key), 1);

  // Another session: only the default handler answers.
  SetDefaultPasswordHandler([](const std::string& table, std::string& k, bool& retry) {
    k = "default:" + table;
    retry = true;
  });
  // The handle differs from the component's, so its OnPassword is not asked although it is still
  // set.
  EXPECT_EQ(DatabasePasswordCallback(int16_t(sess + 50), u"Szamla", key), 0);
  EXPECT_EQ(std::u16string(key), u"default:Szamla");
  // The default handler is global; left in place it would answer in later tests.
  SetDefaultPasswordHandler(nullptr);
}

TEST(QvlNotifications, RecordMovesReachTheDataSetOfThatTableHandle) {
  TTestDir dir;
  ASSERT_TRUE(CreateDirectoryDatabase(dir.Path()));
  TQvlDatabase database;
  database.SetLocation(dir.Path());
  database.SetConnected(true);
  TStubQvlDataSet first, second;
  // Table handles are set by hand, since dispatch matches only the session and this number.
  first.Table = 3;
  second.Table = 4;
  database.RegisterClient(&first);
  database.RegisterClient(&second);
  DispatchDatabaseNotification(database.Handle(), 4, 10, 12);
  // Table 3 is the handle of first, but the session differs, so first must stay without moves.
  DispatchDatabaseNotification(int16_t(database.Handle() + 1), 3, 1, 2); // another session
  EXPECT_TRUE(first.Moves.empty());
  ASSERT_EQ(second.Moves.size(), 1u);
  EXPECT_EQ(second.Moves[0], std::make_pair(10, 12));
  // Both data sets are declared after the database and so are destroyed before it. They leave its
  // client list first, or it would keep pointers to dead objects.
  database.UnRegisterClient(&first);
  database.UnRegisterClient(&second);
}
