// Hostile nesting: every recursive form is refused beyond the nesting limit with a parse
// error (never a stack overflow), nesting within the limit parses, prints and frees, and
// re-reading after a failed "(" condition does not grow exponentially.
#include "ExpressionTestSupport.h"

#include <gtest/gtest.h>

namespace {

std::string Repeat(const std::string& part, int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += part;
  return s;
}

void ExpectNestingRefused(const std::string& text) {
  try {
    ParseStatementText(text);
    ADD_FAILURE() << "accepted: " << text.substr(0, 60);
  } catch (const ESqlParser& e) {
    EXPECT_EQ(e.Code(), 187);
    EXPECT_EQ(e.Message(), "This feature is not supported: nesting deeper than 1000 levels");
  }
}

TEST(Nesting, DeepFormsAreRefusedWithAParseError) {
  const int n = QvlSqlMaxNesting + 10;
  ExpectNestingRefused("SELECT " + Repeat("(", n) + "1" + Repeat(")", n) + " FROM T");
  ExpectNestingRefused("SELECT A FROM T WHERE " + Repeat("(", n) + "A = 1" + Repeat(")", n));
  ExpectNestingRefused("SELECT A FROM T WHERE " + Repeat("NOT (", n) + "A = 1" + Repeat(")", n));
  ExpectNestingRefused("SELECT 1" + Repeat(" + 1", n) + " FROM T");
  ExpectNestingRefused("SELECT 1" + Repeat(" * 1", n) + " FROM T");
  ExpectNestingRefused("SELECT A FROM T WHERE A = 1" + Repeat(" AND A = 1", n));
  ExpectNestingRefused("SELECT A FROM T WHERE A = 1" + Repeat(" OR A = 1", n));
  ExpectNestingRefused("SELECT A FROM T" + Repeat(" JOIN T ON A = 1", n));
  ExpectNestingRefused("SELECT A FROM " + Repeat("(", n) + "T" + Repeat(")", n));
  ExpectNestingRefused(Repeat("SELECT A FROM T UNION ", n) + "SELECT A FROM T");
  ExpectNestingRefused(Repeat("(", n) + "SELECT A FROM T" + Repeat(")", n));
  ExpectNestingRefused(Repeat("SELECT A FROM T WHERE A IN (", n) + "SELECT A FROM T" +
                       Repeat(")", n));
  ExpectNestingRefused("SELECT " + Repeat("CASE WHEN A = 1 THEN ", n) + "1" + Repeat(" END", n) +
                       " FROM T");
  ExpectNestingRefused("SELECT " + Repeat("UPPER(", n) + "A" + Repeat(")", n) + " FROM T");
  ExpectNestingRefused("SELECT " + Repeat("LeftStr(", n) + "A" + Repeat(", 1)", n) + " FROM T");
}

TEST(Nesting, NestingWithinTheLimitParsesPrintsAndFrees) {
  const int n = 200;
  auto deep = ParseConditionText(Repeat("(", n) + "A + 1" + Repeat(")", n) + " > 2 AND " +
                                 Repeat("(", n) + "B = 1" + Repeat(")", n));
  ASSERT_NE(deep, nullptr);
  auto again = ParseConditionText(deep->SqlText());
  EXPECT_EQ(Dump(again.get()), Dump(deep.get()));
  deep->Optimize();
  EXPECT_EQ(deep->SqlText().substr(deep->SqlText().find(" AND ")), " AND [B] = 1");
  auto chain = ParseExpressionText("1" + Repeat(" - 1", 100));
  TEvaluator evaluator;
  auto prepared = evaluator.PrepareExpression(chain->SqlText());
  TQvlDataValue value;
  prepared->Calculate(value);
  EXPECT_EQ(DataValueToString(value, prepared->DataType()), "-99");
}

TEST(Nesting, ReReadingAfterAFailedParenthesisedConditionStaysLinear) {
  // Each level first tries "(" condition ")", fails at the "+", and reads a predicate; the
  // CASE inside makes every level read the level below again. Without remembering the
  // failed attempts this takes 2^depth readings.
  const int n = 60;
  std::string text = "A = 1";
  for (int i = 0; i < n; ++i)
    text = "(CASE WHEN " + text + " THEN 1 END + 1) > 2";
  auto condition = ParseConditionText(text);
  ASSERT_NE(condition, nullptr);
  EXPECT_EQ(Dump(ParseConditionText(condition->SqlText()).get()), Dump(condition.get()));
}

} // namespace
