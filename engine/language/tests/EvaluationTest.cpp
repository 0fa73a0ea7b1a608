// Prepared expressions and conditions evaluated over literals and parameters: operators,
// precedence and grouping as printed, three-valued logic with nulls, literal typing by
// what a literal is compared with, and the preparation errors.
#include "ExpressionTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Evaluates texts through an evaluator whose variables supply the parameters, and compares values,
// truth values or error texts with tables of expected results. A variable's type matters as much
// as its value, because literals are typed by what they meet during preparation. Variables and
// options stay in the evaluator from one case to the next, so a test that needs a clean state
// makes a new one. Truth tells unknown from false, while Evaluate answers only whether the
// condition is true.
constexpr uint8_t T = qtvTrue, F = qtvFalse, U = qtvUnknown;

// Gives the value as text, with <null> for a null, or the engine error as text, so one table
// column can hold either outcome.
std::string ValueOf(TEvaluator& evaluator, const std::string& text) {
  return TextOrEngineError([&] { return evaluator.Value(text); });
}

// Drops the truth value and returns a fixed text on success, so a condition that unexpectedly
// evaluates fails the comparison with the expected error.
std::string TruthError(TEvaluator& evaluator, const std::string& text) {
  return TextOrEngineError([&] {
    evaluator.Truth(text);
    return std::string("no error");
  });
}

// Chains of plus and minus are nested to the right, with the following sign turned over after a
// minus: 2 - 3 + 4 is held as 2 - (3 - 4), which is 2 - (-1) = 3, and 1 - 2 - 3 as 1 - (2 + 3) =
// -4. Chains of multiplication and division go from left to right, so 8 / 4 / 2 is 1. Changing
// either the nesting or the sign alone would change the values.
TEST(Evaluation, OperatorsPrecedenceAndGroupingAsPrinted) {
  TEvaluator evaluator;
  evaluator.SetInt("A", 5);
  evaluator.SetNull("N", qctInt64);
  struct TCase {
    const char* Text;
    const char* Value;
    const char* Sql;
    const char* Qpl;
  } cases[] = {
      {"2 - 3 + 4", "3", "2 - (3 - (4))", "2 - (3 - (4))"},
      {"1 - 2 - 3", "-4", "1 - (2 + (3))", "1 - (2 + (3))"},
      {"1 - (2 - 3)", "2", "1 - ((2 - (3)))", "1 - ((2 - (3)))"},
      {"8 / 4 / 2", "1", "8/4/2", "8 / 4 / 2"},
      {"8 / 4 * 2", "4", "8/4*2", "8 / 4 * 2"},
      {"10 DIV 3 * 3", "9", "10 DIV 3*3", "10 div 3 * 3"},
      {"10 MOD 4 * 2 + 10 % 4", "6", "10 MOD 4*2 + (10 MOD 4)", "10 mod 4 * 2 + (10 mod 4)"},
      {"2 + 3 * 4", "14", "2 + (3*4)", "2 + (3 * 4)"},
      {"(2 + 3) * 4", "20", "(2 + (3))*4", "(2 + (3)) * 4"},
      {"1 / 4", "0.25", "1/4", "1 / 4"},
      {"-:A * 2", "-10", "-:A*2", "- * 2"},
      {"-(:A - 7)", "2", "-(:A - (7))", "-( - (7))"},
      {"'a' || 'b' + 'c'", "abc", "'a' + ('b' + ('c'))", "'a' + ('b' + ('c'))"},
      {"DATE '2015.01.31' + 1", "01.02.2015", "DATE'2015.01.31' + (1)", "31.01.2015 + (1)"},
      {"DATE '1.3.2015' - DATE '1.2.2015'", "28", "DATE'1.3.2015' - (DATE'1.2.2015')",
       "01.03.2015 - (01.02.2015)"},
      {":N + 1", "<null>", ":N + (1)", " + (1)"},
      {"1.5 * 2", "3", "1.5*2", "1.5 * 2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ValueOf(evaluator, c.Text), c.Value);
    // The texts come from a fresh parse that is never prepared. Parameters have no QuorvelPL text,
    // which is why -:A * 2 prints as "- * 2".
    auto expression = ParseExpressionText(c.Text);
    EXPECT_EQ(expression->SqlText(), c.Sql);
    EXPECT_EQ(expression->QplText(), c.Qpl);
  }
}

TEST(Evaluation, ArithmeticFailuresAreEngineErrors) {
  TEvaluator evaluator;
  evaluator.Variable("E", qctInt64); // typed, never given a value
  // The product exceeds the range of a double, and the overflow is reported instead of being
  // passed on as infinity.
  EXPECT_EQ(ValueOf(evaluator, "1E308 * 10"),
            "#43: The value is outside the allowed range: \"1E308*10\"");
  // A typed variable without a value is an error, unlike one set to null, for which the same sum
  // gives null.
  EXPECT_EQ(ValueOf(evaluator, ":E + 1"), "#161: The expression does not evaluate to a value");
  EXPECT_EQ(ValueOf(evaluator, "'a' + 1"), "#44: Type mismatch: VARCHAR(10)->BigInt");
  EXPECT_EQ(ValueOf(evaluator, "1 + :Untyped"),
            "#144: Type of column, parameter or variable \":Untyped\" is not known");
  EXPECT_EQ(ValueOf(evaluator, "A + 1"), "#50: Unknown identifier \"A\"");
  TEvaluator noVariables;
  auto expression = ParseExpressionText(":P");
  // This prepares directly on a context for which no variable was set up, so the parameter already
  // fails at this step.
  EXPECT_THROW(expression->Prepare(&noVariables.Context, 0), EQvlEngine);
}

TEST(Evaluation, BuiltInFunctionCalls) {
  TEvaluator evaluator;
  evaluator.SetText("S", "Kovács");
  evaluator.SetNull("N", qctWideString);
  EXPECT_EQ(ValueOf(evaluator, "LeftStr(:S, 3)"), "Kov");
  // A null argument makes the result null.
  EXPECT_EQ(ValueOf(evaluator, "LeftStr(:N, 3)"), "<null>");
  EXPECT_EQ(ValueOf(evaluator, "Pos('á', :S)"), "4");
  // Missing optional arguments receive the parameter types' default values.
  auto call = evaluator.PrepareExpression("HexStr(255)");
  // The missing argument is filled in during preparation and becomes part of the tree, so both
  // texts show the 0.
  EXPECT_EQ(call->SqlText(), "HEXSTR(255, 0)");
  EXPECT_EQ(call->QplText(), "HexStr(255, 0)");
  // An untyped parameter takes the built-in's parameter type.
  auto typed = evaluator.PrepareExpression("LeftStr(:Fresh, 2)");
  // Preparing has a side effect on the variable: it now has the type of the parameter it was
  // passed to.
  EXPECT_EQ(evaluator.Variables.FindVariable("Fresh")->ColumnType(), qctWideString);
}

// A comparison with a null operand is unknown, even against the literal NULL, and NOT leaves
// unknown as it is. IS NULL answers true or false only.
TEST(Evaluation, ComparisonsAndNotInThreeValuedLogic) {
  TEvaluator evaluator;
  evaluator.SetInt("A", 1);
  evaluator.SetNull("N", qctInt64);
  evaluator.SetText("S", "Kovács");
  evaluator.SetNull("Z", qctWideString);
  struct TCase {
    const char* Text;
    uint8_t Result;
  } cases[] = {
      {":A = 1", T},
      {":A = 2", F},
      {":A <> 2", T},
      {":A < 2", T},
      {":A <= 1", T},
      {":A > 1", F},
      {":A >= 1", T},
      {":N = 1", U},
      {":N <> 1", U},
      {":N < 1", U},
      {"NOT :N = 1", U},
      {"NOT :A = 2", T},
      {":A = NULL", U},
      {":N IS NULL", T},
      {":A IS NULL", F},
      {":N IS NOT NULL", F},
      {"NOT :N IS NULL", F},
      {":A NOT IN (2, 3)", T},
      {":S = 'Kovács'", T},
      {":S < 'Nagy'", T},
      {":Z = 'x'", U},
      {"1.0 = 1", T},
      {"DATE '1.2.2015' < DATE '2015.02.02'", T},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(evaluator.Truth(c.Text), c.Result);
  }
}

// The order of an IN list matters. For X = 3, (NULL, 1) gives unknown and then false, so the
// result is false and its NOT is true; (1, NULL) ends in unknown, and so does its NOT. Standard
// SQL would give unknown for both. Likewise 3 BETWEEN 5 AND NULL is unknown here because the upper
// bound is read first, although the lower bound alone would rule it out.
TEST(Evaluation, InListsAndBetweenWithNulls) {
  TEvaluator evaluator;
  evaluator.SetInt("X", 3);
  evaluator.SetInt("Five", 5);
  evaluator.SetInt("Eleven", 11);
  evaluator.SetNull("N", qctInt64);
  struct TCase {
    const char* Text;
    uint8_t Result;
  } cases[] = {
      // An IN list compares its items in order until one equals the value; the last
      // comparison made decides.
      {":X IN (1, NULL)", U},
      {":X IN (NULL, 1)", F},
      {":X IN (3, NULL)", T},
      {":X IN (NULL, 3)", T},
      {":X IN (1, 2)", F},
      {":N IN (1, 2)", U},
      {"NOT :X IN (NULL, 1)", T},
      {"NOT :X IN (1, NULL)", U},
      {"NOT :X IN (1, 2)", T},
      {":X NOT IN (NULL, 1)", T},
      // BETWEEN reads the upper bound first: a null upper bound is unknown, a value above
      // it false; only within it does the lower bound decide.
      {":Five BETWEEN 1 AND 10", T},
      {":Eleven BETWEEN 1 AND 10", F},
      {":X BETWEEN 5 AND 10", F},
      {":Five BETWEEN 1 AND NULL", U},
      {":X BETWEEN 5 AND NULL", U},
      {":Eleven BETWEEN NULL AND 10", F},
      {":Five BETWEEN NULL AND 10", U},
      {"NOT :X BETWEEN 5 AND NULL", U},
      {"NOT :Eleven BETWEEN NULL AND 10", T},
      {":X NOT BETWEEN 1 AND 5", F},
      {":N BETWEEN 1 AND 5", U},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(evaluator.Truth(c.Text), c.Result);
  }
}

TEST(Evaluation, AndOrTruthTables) {
  TEvaluator evaluator;
  evaluator.SetInt("One", 1);
  evaluator.SetNull("N", qctInt64);
  const std::pair<const char*, uint8_t> values[] = {
      {":One = 1", T}, {":One = 2", F}, {":N = 1", U}};
  // Rows are the left operand and columns the right one, both in the order of the values above:
  // true, false, unknown. False decides an AND and true decides an OR, even beside an unknown.
  const uint8_t andTable[3][3] = {{T, F, U}, {F, F, F}, {U, F, U}};
  const uint8_t orTable[3][3] = {{T, T, T}, {T, F, U}, {T, U, U}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const std::string a = values[i].first, b = values[j].first;
      SCOPED_TRACE(a + " / " + b);
      EXPECT_EQ(evaluator.Truth(a + " AND " + b), andTable[i][j]);
      EXPECT_EQ(evaluator.Truth(a + " OR " + b), orTable[i][j]);
      // The parentheses make NOT apply to the whole AND; without them it would negate only the
      // left operand. True and false change places and unknown stays.
      EXPECT_EQ(evaluator.Truth("NOT (" + a + " AND " + b + ")"), andTable[i][j] == U   ? U
                                                                  : andTable[i][j] == T ? F
                                                                                        : T);
    }
  // The application's filter: a null TIP makes the first predicate unknown, so the row
  // is not selected.
  evaluator.SetNull("TIP", qctWideString);
  evaluator.SetInt("CTIP", 5);
  EXPECT_EQ(evaluator.Truth(":TIP <> '' and :CTIP > 0"), U);
  // Evaluate turns unknown into false, so a caller that selects rows cannot tell the two apart.
  EXPECT_FALSE(evaluator.Prepare(":TIP <> '' and :CTIP > 0")->Evaluate());
}

// The merged operator answers differently from the OR it replaces. With A null and B = 1 the
// written form would be unknown OR false, thus unknown, whereas null-safe equality gives false.
TEST(Evaluation, NullSafeEqualityAfterNormalisation) {
  const std::string text = ":A = :B OR (:A IS NULL AND :B IS NULL)";
  struct TCase {
    bool ANull, BNull;
    int64_t A, B;
    uint8_t Result;
  } cases[] = {{true, true, 0, 0, T},
               {true, false, 0, 1, F},
               {false, true, 1, 0, F},
               {false, false, 1, 1, T},
               {false, false, 1, 2, F}};
  for (const TCase& c : cases) {
    // A new evaluator for each case keeps nulls and values of the previous one out.
    TEvaluator evaluator;
    if (c.ANull)
      evaluator.SetNull("A", qctInt64);
    else
      evaluator.SetInt("A", c.A);
    if (c.BNull)
      evaluator.SetNull("B", qctInt64);
    else
      evaluator.SetInt("B", c.B);
    EXPECT_EQ(evaluator.Truth(text), c.Result);
    // Confirms that the answer came from the single null-safe operator, which is recognised for
    // parameters as well as for columns.
    EXPECT_EQ(evaluator.Prepare(text)->BooleanTerm()->BooleanFactor()->ComparisonOperator(),
              tcoEqualNull);
  }
}

// LIKE ignores case while HAS respects it, and HAS finds no empty text. After the escape sign a %
// stands for itself, so 'x!%' matches the stored "x%" and not "Kovács". Without the joker option a
// * in an equality is an ordinary character.
TEST(Evaluation, LikeHasAndJokers) {
  TEvaluator evaluator;
  evaluator.SetText("S", "Kovács");
  evaluator.SetText("P", "x%");
  evaluator.SetText("Star", "Kov*");
  evaluator.SetNull("Z", qctWideString);
  struct TCase {
    const char* Text;
    uint8_t Result;
  } cases[] = {
      {":S LIKE 'Kov%'", T},
      {":S LIKE 'Kov_cs'", T},
      {":S LIKE 'kov%'", T},
      {":S LIKE 'Nagy%'", F},
      // LIKE and HAS are two-valued: a null never matches.
      {":Z LIKE 'Kov%'", F},
      {"NOT :Z LIKE 'Kov%'", T},
      {":S LIKE :Z", F},
      {":S NOT LIKE 'Nagy%'", T},
      {":P LIKE 'x!%' ESCAPE '!'", T},
      {":S LIKE 'x!%' ESCAPE '!'", F},
      {":S HAS 'ová'", T},
      {":S HAS 'OVÁ'", F},
      {":S HAS ''", F},
      {":Z HAS 'a'", F},
      {"NOT :Z HAS 'a'", T},
      {":S HAS :Z", F},
      {":S = 'Kov*'", F},
      {":Star = 'Kov*'", T},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(evaluator.Truth(c.Text), c.Result);
  }
  // With the joker option = 'Kov*' means LIKE 'Kov%'.
  evaluator.Options = tpoUseJokers;
  EXPECT_EQ(evaluator.Truth(":S = 'Kov*'"), T);
  EXPECT_EQ(evaluator.Truth(":Star = 'Kov*'"), T);
  // The option takes effect during preparation by rewriting the tree, so the printed operator
  // changes too. The QuorvelPL text starts with a blank because the parameter on the left has no
  // text.
  auto rewritten = evaluator.Prepare(":S = 'Kov*'");
  EXPECT_EQ(rewritten->SqlText(), ":S LIKE 'Kov%'");
  EXPECT_EQ(rewritten->EasyText(), " LIKE 'Kov*'");
}

TEST(Evaluation, TypedLiteralsInTheFixedAndTheLocalFormats) {
  TEvaluator evaluator;
  evaluator.SetDate("D", 2015, 1, 31);
  evaluator.SetFloat("R", 1.5);
  TQvlSqlVariable& flag = evaluator.Variable("B", qctBoolean);
  TQvlDataValue yes;
  // The value is written through the variable's own type and handed over together with that type;
  // 1 stands for true.
  flag.DataType()->SetInteger(yes, 1);
  flag.SetValue(yes, flag.DataType());
  struct TCase {
    const char* Text;
    uint8_t Result;
  } fixed[] = {
      {":D = DATE '2015.01.31'", T},
      {":D = DATE '31.01.2015'", T},
      {":D = DATE '1/31/2015'", T},
      {":D = DATE '2015-01-31'", T},
      {":D = 2015.01.31", T},
      {":D > 30.01.2015", T},
      {":D = TIMESTAMP '2015.01.31_00:00'", T},
      {":R = 1.5", T},
      {":R < 15E-1", F},
      {":B = TRUE", T},
      {":B = false", F},
  };
  // The separator and the position of the year decide how a date is read: with slashes the month
  // comes first, with dots either the year or the day. A date equals a timestamp at midnight of
  // that day, and 15E-1 is exactly the stored 1.5, so "less than" is false.
  for (const TCase& c : fixed) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(evaluator.Truth(c.Text), c.Result);
  }
  EXPECT_EQ(TruthError(evaluator, ":D = DATE '2015.02.30'"),
            "#137: \"2015.02.30\" is not a valid date");
  // Local formats: the user's yyyy.MM.dd and decimal comma.
  evaluator.Options = tpoLocalFormats;
  EXPECT_EQ(evaluator.Truth(":D = DATE '2015.01.31'"), T);
  EXPECT_EQ(evaluator.Truth(":R = 1,5"), T);
  // The list is read as 1 and 1.5, since the comma directly before the 5 is the decimal sign. Read
  // as 1, 1 and 5 it would not contain R = 1.5.
  EXPECT_EQ(evaluator.Truth(":R IN (1, 1,5)"), T);
  // Local formats replace the fixed ones instead of adding to them: the day-first date accepted
  // above is now refused.
  EXPECT_EQ(TruthError(evaluator, ":D = DATE '31.01.2015'"),
            "#137: \"31.01.2015\" is not a valid date");
}

// A literal must convert to the type of the operand it meets, and the message names source and
// target. Every item is checked before comparing: :A IN (1, 'x') fails although A = 1 already
// equals the first item. Two untyped parameters give each other no type, and the left one is
// reported.
TEST(Evaluation, PreparationErrors) {
  TEvaluator evaluator;
  evaluator.SetInt("A", 1);
  evaluator.SetText("S", "x");
  // Having a type but no value, this variable passes the type checks and fails only because there
  // is nothing to read.
  evaluator.Variable("Empty", qctInt64);
  struct TCase {
    const char* Text;
    const char* Error;
  } cases[] = {
      {":A = 'x'", "#44: Type mismatch: VARCHAR(10)->BigInt"},
      {":A + 0 = 'x'", "#44: Type mismatch: VARCHAR(10)->BigInt"},
      {":A = DATE '1.1.2015'", "#44: Type mismatch: Date->BigInt"},
      {":A IN (1, 'x')", "#44: Type mismatch: VARCHAR(10)->BigInt"},
      {":A LIKE 'x'", "#44: Type mismatch: BigInt-> String"},
      {":S HAS 1", "#44: Type mismatch: BigInt-> String"},
      {":A BETWEEN DATE '1.1.2015' AND 2", "#44: Type mismatch: Date->BigInt"},
      {":P = :Q", "#144: Type of column, parameter or variable \":P\" is not known"},
      {"A = 1", "#50: Unknown identifier \"A\""},
      {":Empty = 1", "#161: The expression does not evaluate to a value"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(TruthError(evaluator, c.Text), c.Error);
  }
}

} // namespace
