// The SQL forms inside expressions and conditions: standard function calls with their
// SQL and QuorvelPL texts, CASE, the sub-query comparisons and the full-text predicate.
#include "ExpressionTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Each case is parsed once and printed two ways, so a change to the parser or to either printer
// shows up here. Different spellings may share one printed form: LEN, LENGTH and CHAR_LENGTH with
// an argument all print as CHAR_LENGTH, and LTRIM with a second argument prints as TRIM(LEADING
// ...), while LTRIM(N) alone keeps its name. Chains of + and || are grouped to the right with
// parentheses and || prints as +; a chain of * gets no parentheses.
TEST(FunctionSyntax, StandardFunctionsPrintAsSqlAndAsTheLanguageCall) {
  struct TCase {
    const char* Text;
    // Column names are bracketed here, and written as ${...} in the language text.
    const char* Sql;
    // SUBSTRING is built from RightStr and LeftStr. For a five-character N, FROM 2 asks RightStr
    // for 5 - 2 + 1 = 4 characters, which drops the first; FOR 3 then keeps the left three of
    // those.
    const char* Qpl;
  } cases[] = {
      {"SUBSTRING(N FROM 2)", "SUBSTRING([N] FROM 2)", "RightStr(${N}, Length(${N}) - 2 + 1)"},
      {"SUBSTRING(N FROM 2 FOR 3)", "SUBSTRING([N] FROM 2 FOR 3)",
       "LeftStr(RightStr(${N}, Length(${N}) - 2 + 1),3)"},
      {"TRIM(N)", "TRIM(BOTH ' ' FROM [N])", "LTrim(RTrim(${N}, ' '), ' ')"},
      {"TRIM(LEADING 'x' FROM N)", "TRIM(LEADING 'x' FROM [N])", "LTrim(${N}, 'x')"},
      {"TRIM(TRAILING FROM N)", "TRIM(TRAILING ' ' FROM [N])", "RTrim(${N}, ' ')"},
      {"TRIM('x' FROM N)", "TRIM(BOTH 'x' FROM [N])", "LTrim(RTrim(${N}, 'x'), 'x')"},
      {"LTRIM(N, '-')", "TRIM(LEADING '-' FROM [N])", "LTrim(${N}, '-')"},
      {"LTRIM(N) || RTRIM(N)", "LTRIM([N]) + (RTRIM([N]))", "LTrim(${N}) + (RTrim(${N}))"},
      {"CURRENT_TIMESTAMP", "CURRENT_TIMESTAMP", "CombineDateTime(Today, Now)"},
      {"NOW", "CURRENT_TIME", "Now"},
      {"TODAY", "CURRENT_DATE", "Today"},
      {"COUNT(*)", "COUNT(*)", "COUNT(0)"},
      {"COUNT(A)", "COUNT([A])", "COUNT(${A})"},
      {"SUM(A) + AVG(B) + MAX(C) + MIN(D) + FIRST(E) + LAST(F)",
       "SUM([A]) + (AVG([B]) + (MAX([C]) + (MIN([D]) + (FIRST([E]) + (LAST([F]))))))",
       "SUM(${A}) + (AVG(${B}) + (MAX(${C}) + (MIN(${D}) + (FIRST(${E}) + (LAST(${F}))))))"},
      {"CAST(D AS CHAR(10))", "CAST([D] AS CHAR(10))", "(${D} AS String)"},
      {"CAST(D AS INTEGER NOT NULL)", "CAST([D] AS INTEGER NOT NULL)", "(${D} AS Integer)"},
      {"EXTRACT(WEEKDAY FROM D)", "EXTRACT(WEEKDAY FROM [D])", "WeekDayNo(${D})"},
      {"EXTRACT(weekdayname FROM D)", "EXTRACT(WEEKDAYNAME FROM [D])", "DayOfWeek(${D})"},
      {"EXTRACT(Millisecond FROM T)", "EXTRACT(MILLISECOND FROM [T])", "Millisecond(${T})"},
      {"LEN(N) + LENGTH(N) + CHAR_LENGTH(N)",
       "CHAR_LENGTH([N]) + (CHAR_LENGTH([N]) + (CHAR_LENGTH([N])))",
       "Length(${N}) + (Length(${N}) + (Length(${N})))"},
      {"ROUND(A, 2)", "ROUND([A], 2)", "Round(${A}, 2)"},
      {"CEILING(A) * FLOOR(A) * LOG(A) * EXP(A) * SQRT(A)",
       "CEILING([A])*FLOOR([A])*LOG([A])*EXP([A])*SQRT([A])",
       "Ceil(${A}) * Floor(${A}) * Log(${A}) * Exp(${A}) * Sqrt(${A})"},
      {"STR(A, 10)", "STR([A], 10)", "Str(${A}, 10)"},
      {"EXCHANGE(A, 'a', 'b')", "EXCHANGE([A], 'a', 'b')", "Exchange(${A}, 'a', 'b')"},
      {"NTIMES('-', 3) || DIGITSTR(7)", "NTIMES('-', 3) + (DIGITSTR(7))",
       "NTimes('-', 3) + (DigitStr(7))"},
      {"CURRENTRECORDID(T)", "CURRENTRECORDID(T)", "CurrentRecordId(T)"},
      {"CURRENTRECORDID([Order Items])", "CURRENTRECORDID([Order Items])",
       "CurrentRecordId(Order Items)"},
      {"-ABS(A)", "-ABS([A])", "-Abs(${A})"},
      {"UPPER(LOWER(A))", "UPPER(LOWER([A]))", "UPPER(LOWER(${A}))"},
      {"LeftStr(A, 2) || newguid", "LEFTSTR([A], 2) + (NEWGUID)", "LeftStr(${A}, 2) + (NewGuid)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    auto expression = ParseExpressionText(c.Text);
    EXPECT_EQ(expression->SqlText(), c.Sql);
    EXPECT_EQ(expression->QplText(), c.Qpl);
  }
  auto count = ParseExpressionText("COUNT(*)");
  // The static_cast is unchecked and relies on COUNT(*) parsing to a simple factor. The
  // dynamic_cast gives null for another kind of function, so the assertion has to come before the
  // first use.
  const auto* function = dynamic_cast<const TSqlStdFunction*>(
      static_cast<TQvlSimpleFactor*>(count->FirstFactor())->SqlFunction());
  ASSERT_NE(function, nullptr);
  EXPECT_TRUE(function->IsAggregation());
  // The expression reports an aggregate wherever it stands among the terms: in 1 + MAX(A) it is
  // not the first one.
  EXPECT_TRUE(count->IsAggregated());
  EXPECT_FALSE(ParseExpressionText("UPPER(A)")->IsAggregated());
  EXPECT_TRUE(ParseExpressionText("1 + MAX(A)")->IsAggregated());
}

TEST(FunctionSyntax, FunctionNamesAndArgumentCounts) {
  // Lookup by name ignores case and accepts aliases: "length" leads to the entry whose id is
  // sftLen. The result is what FunctionEntry takes, or -1 when nothing is found.
  EXPECT_EQ(FunctionEntry(FindFunctionId("length")).Id, sftLen);
  EXPECT_EQ(FindFunctionId("PICK"), -1);
  // Lookup by id and lookup by name must agree on the same entry.
  EXPECT_EQ(FindFunction(sftCurrent_Time), FindFunctionId("CURRENT_TIME"));
  // sftPick exists as an id but has no entry, so both kinds of lookup give -1 for it.
  EXPECT_EQ(FindFunction(sftPick), -1);
  // A name without parentheses is a call without arguments.
  auto bare = ParseExpressionText("UPPER || LEN || ROUND || count || LTRIM");
  // Without parentheses the name itself is kept in upper case: LEN stays LEN here, although LEN(N)
  // prints as CHAR_LENGTH.
  EXPECT_EQ(bare->SqlText(), "UPPER + (LEN + (ROUND + (COUNT + (LTRIM))))");
}

TEST(FunctionSyntax, CaseTextsAndValues) {
  auto searched =
      ParseExpressionText("CASE WHEN A > 0 THEN 'pos' WHEN A < 0 THEN 'neg' ELSE 'zero' END");
  EXPECT_EQ(searched->SqlText(),
            "CASE WHEN [A] > 0 THEN 'pos' WHEN [A] < 0 THEN 'neg' ELSE 'zero' END");
  // Each WHEN becomes a Choice whose last argument holds the rest of the CASE, so the conditions
  // are tried in order and the ELSE value ends up innermost.
  EXPECT_EQ(searched->QplText(),
            "Choice(Sel(${A} > 0), 'pos', Choice(Sel(${A} < 0), 'neg', 'zero'))");
  // A CASE with an operand is turned into the searched form by repeating the operand in an
  // equality for each WHEN. A missing ELSE becomes NULL in the language text but is not added to
  // the SQL text. The leading minus applies to the whole result.
  auto simple = ParseExpressionText("-CASE A WHEN 1 THEN 'one' WHEN 2 THEN 'two' END");
  EXPECT_EQ(simple->SqlText(), "-CASE WHEN [A] = 1 THEN 'one' WHEN [A] = 2 THEN 'two' END");
  EXPECT_EQ(simple->QplText(), "-Choice(Sel(${A} = 1), 'one', Choice(Sel(${A} = 2), 'two', NULL))");

  // One evaluator serves the rest of the test and keeps the value of A between calls, so each
  // result depends on the last SetInt or SetNull before it.
  TEvaluator evaluator;
  const char* sign = "CASE WHEN :A > 0 THEN 'pos' WHEN :A < 0 THEN 'neg' ELSE 'zero' END";
  const std::pair<int64_t, const char*> signs[] = {{5, "pos"}, {-3, "neg"}, {0, "zero"}};
  for (const auto& [a, expected] : signs) {
    evaluator.SetInt("A", a);
    EXPECT_EQ(evaluator.Value(sign), expected);
  }
  // With A null neither comparison counts as true, so the ELSE branch is taken, just as for 0.
  evaluator.SetNull("A", qctInt64);
  EXPECT_EQ(evaluator.Value(sign), "zero");
  const char* words = "CASE :A WHEN 1 THEN 'one' WHEN 2 THEN 'two' END";
  evaluator.SetInt("A", 2);
  EXPECT_EQ(evaluator.Value(words), "two");
  evaluator.SetInt("A", 3);
  EXPECT_EQ(evaluator.Value(words), "<null>");
  // A is still 3 from the step above, so the first branch gives 1 and the sign makes it -1.
  EXPECT_EQ(evaluator.Value("-CASE WHEN :A = 3 THEN 1 ELSE 2 END"), "-1");
  // The common type of the branches: an integer and a float give a float.
  auto mixed = evaluator.PrepareExpression("CASE WHEN :A = 1 THEN 1 ELSE 2.5 END");
  EXPECT_EQ(mixed->DataType()->ColumnType(), qctFloat);
  // A is 3, not 1, so the ELSE value is the one returned.
  EXPECT_EQ(evaluator.Value("CASE WHEN :A = 1 THEN 1 ELSE 2.5 END"), "2.5");
  // Branches without a common type are refused while the expression is prepared, before any value
  // is computed.
  ExpectMessage<ESqlCommand>(
      [&] { evaluator.PrepareExpression("CASE WHEN :A = 1 THEN 1 ELSE 'x' END"); },
      "Type mismatch: BigInt->VARCHAR(10)");
}

// Optimize rewrites = ANY and = SOME to IN, and an IN sub-query is ordered by its first column in
// place of any ORDER BY it had. = ALL and > ANY keep their operator and gain no ordering. The
// expected texts end in a space, which the exact comparison needs.
TEST(FunctionSyntax, SubQueryComparisonsNormalise) {
  struct TCase {
    const char* Text;
    const char* Optimized;
  } cases[] = {
      {"A = ANY (SELECT B FROM T)", "[A] IN (SELECT [B] FROM T ORDER BY [1]) "},
      {"A = SOME (SELECT B FROM T ORDER BY C DESC)", "[A] IN (SELECT [B] FROM T ORDER BY [1]) "},
      {"A IN (SELECT B FROM T ORDER BY C)", "[A] IN (SELECT [B] FROM T ORDER BY [1]) "},
      {"A = ALL (SELECT B FROM T)", "[A] = ALL (SELECT [B] FROM T) "},
      {"NOT A > ANY (SELECT B FROM T)", "NOT [A] > ANY (SELECT [B] FROM T) "},
      {"NOT EXISTS (SELECT * FROM T)", "NOT Exists(TABLE T) "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    auto condition = ParseConditionText(c.Text);
    condition->Optimize();
    EXPECT_EQ(condition->SqlText(), c.Optimized);
    EXPECT_EQ(condition->EasyText(), "NOT YET IMPLEMENTED");
  }
  // Parsing accepts TOP; only Optimize refuses it, so the parse stays outside the checked call.
  // Replacing ORDER BY C would change which three rows TOP keeps.
  auto top = ParseConditionText("A IN (SELECT TOP 3 B FROM T ORDER BY C)");
  ExpectMessage<EQvlEngine>([&] { top->Optimize(); },
                            "This feature is not supported: TOP in sub-query");
  auto equalAll = ParseConditionText("A = ALL (SELECT B FROM T)");
  equalAll->Optimize();
  const auto* all =
      dynamic_cast<const TQvlSqlSubQueryComparison*>(equalAll->BooleanTerm()->BooleanFactor());
  ASSERT_NE(all, nullptr);
  // Only the ALL flag tells this comparison from = ANY, so it has to survive Optimize along with
  // the operator.
  EXPECT_EQ(all->ComparisonOperator(), tcoEqual);
  EXPECT_TRUE(all->IsAll());
}

TEST(FunctionSyntax, SubQueriesFollowTheNewNameOfAnOuterTable) {
  auto condition = ParseConditionText("T.A IN (SELECT B FROM U WHERE U.C = T.C AND T.D > 1)");
  // The new name must reach the outer column and both references to T inside the sub-query, while
  // U.C stays as it is.
  condition->ReplaceAlias("T", "T_1");
  EXPECT_EQ(condition->SqlText(),
            "[T_1.A] IN (SELECT [B] FROM U WHERE [U.C] = [T_1.C] AND [T_1.D] > 1) ");
  // The parsed predicate owns its sub-query until the statement takes it over; a copy made
  // before that owns a copy of its own.
  auto* comparison =
      dynamic_cast<TQvlSqlSubQueryComparison*>(condition->BooleanTerm()->BooleanFactor());
  // The order matters: comparison points into condition, so the copy and the extraction must come
  // before the reset that destroys it. Once the original sub-query is gone too, the copy can print
  // its text only from what it owns.
  auto copy = comparison->Clone();
  std::unique_ptr<TQvlSqlQuery> taken = comparison->ExtractSubQuery();
  condition.reset();
  taken.reset();
  EXPECT_EQ(copy->SqlText(),
            "[T_1.A] IN (SELECT [B] FROM U WHERE [U.C] = [T_1.C] AND [T_1.D] > 1) ");
}

TEST(FunctionSyntax, FullTextPredicatesKeepTheirNegation) {
  struct TCase {
    const char* Text;
    const char* Table;
    // A star gives a list with one entry, not an empty list; named columns are listed without
    // their table prefix or brackets.
    std::vector<std::string> Columns;
    // The negation is kept in the predicate itself, and its own SQL text prints the NOT.
    bool IsNot;
    const char* Sql;
  } cases[] = {
      {"CONTAINS('word' IN *)", "", {""}, false, "CONTAINS('word' IN *)"},
      {"NOT CONTAINS('word' IN P.NAME, P.CITY)",
       "P",
       {"NAME", "CITY"},
       true,
       "NOT CONTAINS('word' IN [P].[NAME], [P].[CITY])"},
      {"CONTAINS(:w || ' x' IN P.*)", "P", {""}, false, "CONTAINS(:w + (' x') IN [P].*)"},
      {"CONTAINS('w' IN NAME, [My Column])",
       "",
       {"NAME", "My Column"},
       false,
       "CONTAINS('w' IN [NAME], [My Column])"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    auto condition = ParseConditionText(c.Text);
    const auto* predicate =
        dynamic_cast<const TQvlSqlFulltextPredicate*>(condition->BooleanTerm()->BooleanFactor());
    // A failed assertion leaves the whole test, so the cases after it are not run.
    ASSERT_NE(predicate, nullptr);
    EXPECT_EQ(predicate->FullTextTable(), c.Table);
    EXPECT_EQ(predicate->SearchColumnNames(), c.Columns);
    EXPECT_EQ(predicate->IsNot(), c.IsNot);
    EXPECT_TRUE(predicate->IsFullText());
    EXPECT_EQ(predicate->SqlText(), c.Sql);
    EXPECT_EQ(predicate->EasyText(), "<Not yet implemented>");
  }
  auto aliased = ParseConditionText("NOT CONTAINS('w' IN p.NAME)");
  // The alias is matched without regard to case: P finds the p in the text, and the new name is
  // printed as given.
  aliased->ReplaceAlias("P", "P_1");
  EXPECT_EQ(aliased->SqlText(), "NOT CONTAINS('w' IN [P_1].[NAME])");
}

} // namespace
