// Search conditions as trees: the normalisation after parsing, their SQL and QuorvelPL
// texts, editing (conjunction, removing a predicate), the full-text predicate walk,
// copies, syntactic equality and the operator tables.
#include "ExpressionTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Parses condition and expression texts into trees and compares what the trees print, answer or
// become after an edit. Most tests need no context, since printing, normalising and editing work
// on the parsed tree alone; only the test of a prepared copy evaluates, over the evaluator's
// variables. Expected SQL texts are the printed form, not the source: names come out bracketed and
// in upper case, and the right operand of a plus is put in parentheses.
std::string Optimized(const std::string& text) {
  auto condition = ParseConditionText(text);
  condition->Optimize();
  return condition->SqlText();
}

// Turns an engine error into its text, so that a condition with no QuorvelPL form can be compared
// like any other string. The tree is not optimized first.
std::string QplOf(const std::string& text) {
  return TextOrEngineError([&] { return ParseConditionText(text)->EasyText(); });
}

// A = B OR (A IS NULL AND B IS NULL) becomes one null-safe predicate, whichever null test comes
// first and also when the equality is written NOT A <> B. Another column in a null test, or a NOT
// before one, prevents this. Elsewhere parentheses go only where precedence gives the same
// meaning: NOT (A = 1 AND B = 2) keeps them, as NOT would otherwise bind to A = 1 alone.
TEST(Conditions, NormalisationRemovesRedundantParenthesesAndFindsNullSafeEquality) {
  struct TCase {
    const char* Text;
    const char* Optimized;
  } cases[] = {
      {"A = B OR (A IS NULL AND B IS NULL)", "([A] = [B] OR ([A] IS NULL AND [B] IS NULL))"},
      {"A = B OR (B IS NULL AND A IS NULL)", "([A] = [B] OR ([A] IS NULL AND [B] IS NULL))"},
      {"NOT A <> B OR (a IS NULL AND b IS NULL)", "([A] = [B] OR ([A] IS NULL AND [B] IS NULL))"},
      {"A = B OR (NOT A IS NULL AND B IS NULL)", "[A] = [B] OR NOT [A] IS NULL AND [B] IS NULL"},
      {"A = B OR (A IS NULL AND C IS NULL)", "[A] = [B] OR [A] IS NULL AND [C] IS NULL"},
      {"A = B OR (A IS NULL AND B IS NULL) OR C = 1",
       "[A] = [B] OR ([A] IS NULL AND [B] IS NULL) OR [C] = 1"},
      {"NOT (A < 5)", "NOT [A] < 5"},
      {"NOT (NOT (A < 5))", "[A] < 5"},
      {"((A = 1 OR B = 2))", "[A] = 1 OR [B] = 2"},
      {"(A = 1 AND B = 2)", "[A] = 1 AND [B] = 2"},
      {"NOT (A = 1 AND B = 2)", "NOT ([A] = 1 AND [B] = 2)"},
      {"C = 3 OR ((A = 1) AND (B = 2))", "[C] = 3 OR [A] = 1 AND [B] = 2"},
      {"(A + 1) > 2", "([A] + (1)) > 2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Optimized(c.Text), c.Optimized);
  }
  // The merged predicate still prints as an OR, so the tree is checked too: one factor, with no
  // further OR alternative and no further AND predicate behind it.
  auto equalNull = ParseConditionText("A = B OR (A IS NULL AND B IS NULL)");
  equalNull->Optimize();
  const TQvlBooleanFactor* only = equalNull->BooleanTerm()->BooleanFactor();
  EXPECT_EQ(only->ComparisonOperator(), tcoEqualNull);
  EXPECT_FALSE(only->IsNot());
  EXPECT_EQ(equalNull->SearchCondition(), nullptr);
  EXPECT_EQ(equalNull->BooleanTerm()->BooleanTerm(), nullptr);
}

// The trees are printed as parsed, without Optimize. NOT IN is held as a negated IN and prints
// with NOT in front, while IS NOT NULL has its own operator. In QuorvelPL the LIKE wildcards % and
// _ become * and ?, and an escaped character loses its escape sign.
TEST(Conditions, SqlAndQuorvelPLTexts) {
  struct TCase {
    const char* Text;
    const char* Sql;
    const char* Qpl;
  } cases[] = {
      {"X BETWEEN 1 AND 10", "[X] BETWEEN 1 AND 10", "${X} VON 1 BIS 10"},
      {"X NOT IN (1, 2)", "NOT [X] IN (1, 2)", "NOT ${X} in [1, 2]"},
      {"NAME LIKE 'Kov%_'", "[NAME] LIKE 'Kov%_'", "${NAME} LIKE 'Kov*?'"},
      {"NAME LIKE 'x!%' ESCAPE '!'", "[NAME] LIKE 'x!%' ESCAPE '!'", "${NAME} LIKE 'x!*'"},
      {"A IS NULL", "[A] IS NULL", "IsUndef(${A})"},
      {"A IS NOT NULL", "[A] IS NOT NULL", "NOT IsUndef (${A})"},
      {"NOT (A = 1 OR B = 2)", "NOT ([A] = 1 OR [B] = 2)", "NOT (${A} = 1 OR ${B} = 2)"},
      {"A = 'it''s' AND B <> ''", "[A] = 'it''s' AND [B] <> ''", "${A} = \"it's\" AND ${B} <> ''"},
      {"D = DATE '2015.01.31'", "[D] = DATE'2015.01.31'", "${D} = 31.01.2015"},
      {"T = TIME '12:30' OR S = TIMESTAMP '1.2.2015_1:00'",
       "[T] = TIME'12:30' OR [S] = TIMESTAMP'1.2.2015_1:00'",
       "${T} = 12:30:00.000 OR ${S} = 01.02.2015_01:00:00.000"},
      {"B = TRUE AND F = 1.50 AND N = NULL", "[B] = TRUE AND [F] = 1.5 AND [N] = NULL",
       "${B} = True AND ${F} = 1.5 AND ${N} = null"},
      {"A HAS 'x'", "[A] HAS 'x'", "${A} HAS 'x'"},
      {":P = A", ":P = [A]", "NOT ${A}"},
      {"A <> :P", "[A] <> :P", "${A}"},
      {"-A < -(B + 1)", "-[A] < -([B] + (1))", "-${A} < -(${B} + (1))"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    auto condition = ParseConditionText(c.Text);
    EXPECT_EQ(condition->SqlText(), c.Sql);
    // A parameter has no QuorvelPL text here, so an equality with one shrinks to the other
    // operand: = gives NOT ${A} and <> gives ${A}.
    EXPECT_EQ(condition->EasyText(), c.Qpl);
  }
  // An ordering comparison has no such short form, so asking for its text raises the type
  // mismatch.
  EXPECT_EQ(QplOf("A < :P"), "#44: Type mismatch: NULL < ${A}");
  EXPECT_EQ(QplOf(":P < A"), "#44: Type mismatch: ${A} < NULL");
}

TEST(Conditions, ConjunctionAndRemovingPredicates) {
  // Both sides are wrapped before they are joined. Without the parentheses, A = 1 OR B = 2 AND C =
  // 3 would bind B = 2 to C = 3 and change the meaning.
  auto both = TQvlSearchCondition::AppendFactor(ParseConditionText("A = 1 OR B = 2"),
                                                ParseConditionText("C = 3"));
  EXPECT_EQ(both->SqlText(), "([A] = 1 OR [B] = 2) AND ([C] = 3)");

  auto condition = ParseConditionText("A = 1 AND B = 2 OR C = 3");
  const TQvlBooleanFactor* b = condition->BooleanTerm()->BooleanTerm()->BooleanFactor();
  // The result tells whether the condition has become empty, not whether something was removed:
  // false comes back here with C = 3 and A = 1 left, and also below for a predicate of another
  // tree.
  EXPECT_FALSE(condition->DeleteFactor(b));
  EXPECT_EQ(condition->SqlText(), "[A] = 1 OR [C] = 3");
  // Removing A = 1 empties the first AND list, so the alternative C = 3 moves up. The first factor
  // must therefore be fetched again for the next call, which removes the last predicate and
  // returns true.
  EXPECT_FALSE(condition->DeleteFactor(condition->BooleanTerm()->BooleanFactor()));
  EXPECT_EQ(condition->SqlText(), "[C] = 3");
  EXPECT_TRUE(condition->DeleteFactor(condition->BooleanTerm()->BooleanFactor()));
  // A predicate that is not in the lists changes nothing.
  auto other = ParseConditionText("D = 4");
  auto kept = ParseConditionText("E = 5 AND F = 6");
  EXPECT_FALSE(kept->DeleteFactor(other->BooleanTerm()->BooleanFactor()));
  EXPECT_EQ(kept->SqlText(), "[E] = 5 AND [F] = 6");
}

TEST(Conditions, FullTextPredicatesAreFoundDepthFirst) {
  auto condition = ParseConditionText(
      "CONTAINS('a' IN *) AND (X = 1 OR CONTAINS('b' IN *)) OR CONTAINS('c' IN *)");
  // The walk counts in the caller's variable, which starts at 0, and the wanted position counts
  // from 1. It stops at the match: 'b', inside the parentheses, is reached before 'c', leaving the
  // counter at 2. A position past the end returns null with the counter at the number found, here
  // 3.
  int32_t counter = 0;
  const TQvlBooleanFactor* second = condition->GetFullTextSearchCondition(2, counter);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->ExpressionLeft()->SqlText(), "'b'");
  EXPECT_EQ(counter, 2);
  counter = 0;
  EXPECT_EQ(condition->GetFullTextSearchCondition(5, counter), nullptr);
  EXPECT_EQ(counter, 3);
}

TEST(Conditions, APreparedCopyEvaluatesWithoutPreparingAgain) {
  TEvaluator evaluator;
  evaluator.SetInt("A", 3);
  auto condition = evaluator.Prepare(":A IN (1, 2, 3) AND NOT :A BETWEEN 5 AND 9");
  auto copy = condition->Clone();
  // The original goes first, so the copy must not lean on its nodes. It still reads the
  // evaluator's variable: 3 is in the list and outside 5 to 9, while 6 is not in the list.
  condition.reset();
  EXPECT_TRUE(copy->Evaluate());
  evaluator.SetInt("A", 6);
  EXPECT_FALSE(copy->Evaluate());
}

// Equality follows the structure, including the target type of a CAST. CASE expressions count as
// different even when their texts are identical, so a false answer does not prove that two
// expressions differ.
TEST(Conditions, SyntacticEqualityComparesNamesWithoutCaseAndFunctionsByIdentity) {
  auto equal = [](const char* a, const char* b) {
    return ParseExpressionText(a)->IsSyntacticallyEqual(*ParseExpressionText(b));
  };
  EXPECT_TRUE(equal("[A] + 1", "a + 1"));
  EXPECT_TRUE(equal("Müller.X * 2", "MULLER.x * 2"));
  EXPECT_FALSE(equal("-A", "A"));
  EXPECT_FALSE(equal("A + 1", "A - 1"));
  EXPECT_FALSE(equal("A + 1", "A + 1 + 2"));
  EXPECT_TRUE(equal("UPPER(A)", "upper(a)"));
  EXPECT_FALSE(equal("UPPER(A)", "LOWER(A)"));
  EXPECT_FALSE(equal("LeftStr(A, 1)", "RightStr(A, 1)"));
  EXPECT_FALSE(equal("CAST(A AS INTEGER)", "CAST(A AS SMALLINT)"));
  EXPECT_FALSE(equal("CASE WHEN A = 1 THEN 1 END", "CASE WHEN A = 1 THEN 1 END"));
}

TEST(Conditions, InvolvedTablesAndAliases) {
  auto expression = ParseExpressionText("T.A + U.B * t.C + D + LeftStr(V.E, 1)");
  EXPECT_EQ(expression->InvolvedTables(), "T,U,V");
  EXPECT_EQ(ParseExpressionText("A + B")->InvolvedTables(), "");
  auto condition = ParseConditionText("x.A = 1 AND XY.B IN (x.C, 2) AND UPPER(X.D) = 'a'");
  // Only a whole qualifier is replaced, without regard to case: x and X change, XY stays. The
  // replacement reaches into IN lists and function arguments.
  condition->ReplaceAlias("X", "T_1");
  EXPECT_EQ(condition->SqlText(),
            "[T_1.A] = 1 AND [XY.B] IN ([T_1.C], 2) AND UPPER([T_1.D]) = 'a'");
}

TEST(Conditions, OperatorTables) {
  struct TCase {
    TQvlComparisonOperator Op;
    const char* Sql;
    // The negation holds where the operator is false (< and >=); the mirror keeps the meaning when
    // the operands change sides (A < B is B > A). tcoNone means that no single operator does this,
    // so a caller has to handle that result.
    TQvlComparisonOperator Negation, Mirror;
  } cases[] = {
      {tcoNone, "<unknown op>", tcoNone, tcoNone},
      {tcoIsNull, "IS NULL", tcoIsNotNull, tcoNone},
      {tcoIsNotNull, "IS NOT NULL", tcoIsNull, tcoNone},
      {tcoEqual, "=", tcoUnequal, tcoEqual},
      {tcoEqualNull, "<unknown op>", tcoNone, tcoEqualNull},
      {tcoUnequal, "<>", tcoEqual, tcoUnequal},
      {tcoLess, "<", tcoGreaterOrEqual, tcoGreater},
      {tcoLessOrEqual, "<=", tcoGreater, tcoGreaterOrEqual},
      {tcoGreater, ">", tcoLessOrEqual, tcoLess},
      {tcoGreaterOrEqual, ">=", tcoLess, tcoLessOrEqual},
      {tcoIn, "IN", tcoNone, tcoNone},
      {tcoBetween, "BETWEEN", tcoNone, tcoNone},
      {tcoLike, "LIKE", tcoNone, tcoNone},
      {tcoHas, "HAS", tcoNone, tcoNone},
      {tcoContains, "CONTAINS", tcoNone, tcoNone},
      {tcoFullTextRank, "FULLTEXTRANK", tcoNone, tcoNone},
      {tcoExists, "<unknown op>", tcoNone, tcoNone},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Op));
    EXPECT_EQ(ComparisonOperatorToSql(c.Op), c.Sql);
    EXPECT_EQ(NegateComparisonOperator(c.Op), c.Negation);
    EXPECT_EQ(MirrorComparisonOperator(c.Op), c.Mirror);
    // The top bit of the operator byte is ignored.
    const auto flagged = static_cast<TQvlComparisonOperator>(c.Op | 0x80);
    EXPECT_EQ(ComparisonOperatorToSql(flagged), c.Sql);
    EXPECT_EQ(MirrorComparisonOperator(flagged), c.Mirror);
  }
}

} // namespace
