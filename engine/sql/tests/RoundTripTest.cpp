// Printed SQL reads back as the same tree: parse, print, parse again and compare the
// canonical dumps (which ignore the parentheses the printing adds around the rest of an
// additive chain).
#include "ExpressionTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Each entry is a complete condition, parsed on its own with no table behind it, so names such as
// NEV or T.B need not exist. Adjacent literals join into one string: an entry may span several
// source lines, and a forgotten comma silently merges two cases into one. Several entries turn on
// small differences: 8 / 4 / 2 is 1 grouped from the left but 4 grouped from the right, and [T.A]
// is one name holding a dot while T.B is a qualified one. In the last entry the \n ends the --
// comment; without it the rest of the condition would belong to the comment.
const char* const Conditions[] = {
    "TIP <> '' and CTIP > 0",
    "NEV = 'Kovács Ödön' AND VAROS = 'Győr'",
    "SZLASZ LIKE 'A%' AND FIZHI >= '2015.01.01' OR TOROLT = 'true'",
    "A = B OR (A IS NULL AND B IS NULL)",
    "NOT (A < 5) AND NOT ((B > 1 OR C < 2))",
    "X IN (1, NULL, 'x''y') AND Y NOT IN (2.5, -3)",
    "X NOT BETWEEN 1 AND 10 AND Y BETWEEN -A AND A * 2",
    "A LIKE 'x!%' ESCAPE '!' AND NOT A NOT LIKE B",
    "(A + 1) > 2 AND ((A + 1) * 2) > 3",
    "A - B + C = 2 - 3 + 4 - 5",
    "8 / 4 / 2 = A * B MOD C DIV 2 % 3 AND A || B = 'ab'",
    "D = DATE '2015.01.31' AND T > TIME '12:30' AND S < TIMESTAMP '31.01.2015_12:00'",
    "1.2.2015 < D AND 12:30 > T AND 2015.08.09_12:30:00 <> S AND 1E5 = 1.5E-3",
    "-A = +B AND -(A + B) < -5 AND -(-(A)) = 1",
    "UPPER(NEV) = 'X' AND SUBSTRING(N FROM 2 FOR 3) = 'y' AND SUBSTRING(N FROM 2) = 'z'",
    "TRIM(N) = '' AND TRIM(LEADING 'x' FROM N) = '' AND TRIM(TRAILING FROM N) = '' AND "
    "TRIM(' a ') = 'a' AND RTRIM(N) = LTRIM(N) AND LTRIM(N, 'x') = UPPER",
    "EXTRACT(YEAR FROM D) = 2015 AND EXTRACT(weekdayname FROM D) = 'x'",
    "CAST(A AS VARCHAR(10) COLLATE English NOT NULL) = 'x' AND CAST(B AS DOUBLE PRECISION(2)) > 1 "
    "AND CAST(C AS TIME(3)) > TIME '1:00' AND CAST(D AS ENUM(Red, Green)) = 1",
    "CASE WHEN A > 0 THEN 'pos' WHEN A < 0 THEN 'neg' ELSE 'zero' END = 'pos'",
    "CASE A WHEN 1 THEN 'one' WHEN 2 THEN 'two' END IS NULL AND -CASE WHEN X = 1 THEN 1 END > 0",
    "LeftStr(NEV, 3) = 'Kov' AND NewGuid <> NewGuid",
    "[My Column] = 1 AND \"Odd]Name\" = 2 AND $Name = 3 AND [T.A] = T.B AND [a[[b] = 4",
    "[C:\\Data\\Partner.dat].NEV = 'x'",
    "A HAS 'x' AND :P = 1 AND :Q IS NULL",
    "A IN (SELECT B FROM T WHERE C = 1) AND EXISTS (SELECT * FROM U) AND A > ALL (SELECT B FROM T) "
    "AND NOT A = ANY (SELECT B FROM T) AND A <= SOME (SELECT B FROM T ORDER BY B)",
    "CONTAINS('word' IN *) AND NOT CONTAINS(:w IN P.NAME, P.CITY) AND CONTAINS('x' || 'y' IN P.*)",
    "COUNT(*) > 1 AND SUM(A) > 2 AND CHAR_LENGTH(N) = LEN(N) AND COUNT(A) < AVG(B)",
    "A = 'it''s' AND B = 'ő' AND C = 'Ω' AND D = ''",
    "NOW < CURRENT_TIMESTAMP AND TODAY = CURRENT_DATE AND CURRENTRECORDID(T) > 0",
    "STR(A, 10, 2) = 'x' AND EXCHANGE(A, 'a', 'b') = FILLSTR(A, '-', 10) AND ROUND(A, 2) = 1",
    "A = TRUE AND B <> false AND C = NULL AND D = numeric",
    "A = 1 -- a comment\n AND /* another */ B = 2 // end",
};

// These are only parsed and printed, never executed, so no tables are set up for them. Nesting and
// quoting matter here: in A JOIN B JOIN C ON B.X = C.X ON A.Y = B.Y the first ON belongs to the
// inner join of B and C, the second to the outer one. In the last entry the brackets let keywords
// such as Order and Where serve as names, so the printed text has to keep them.
const char* const Statements[] = {
    "SELECT * FROM T",
    "SELECT DISTINCT A, B X FROM T Y WHERE A > 1",
    "SELECT TOP 10 DISTINCT A AS 'Total', T.*, [My Label].x \"Odd Label\", B AS x.y FROM T",
    "SELECT A FROM T1 JOIN T2 ON T1.X = T2.Y LEFT JOIN T3 ON T2.Z = T3.Z",
    "SELECT A FROM A JOIN B JOIN C ON B.X = C.X ON A.Y = B.Y",
    "SELECT A FROM (A CROSS JOIN B) INNER JOIN C ON A.X = C.X",
    "SELECT A FROM A CROSS JOIN B CROSS JOIN C, (D FULL OUTER JOIN E ON D.X = E.X) RIGHT JOIN F "
    "ON E.Y = F.Y",
    "SELECT A, COUNT(*) FROM T GROUP BY A HAVING COUNT(*) > 1 ORDER BY 2 DESC, A, T.B ASCENDING",
    "SELECT A FROM T UNION ALL SELECT B FROM U EXCEPT CORRESPONDING BY (A, U.B) SELECT C FROM V "
    "INTERSECT ALL TABLE W",
    "(SELECT A FROM T UNION SELECT B FROM U) ORDER BY 1",
    "SELECT COUNT(DISTINCT A), SUM(DISTINCT B + 1) FROM T",
    "SELECT COUNT(A), COUNT(DISTINCT A) FROM T GROUP BY B HAVING COUNT(DISTINCT A) > 1",
    "TABLE T UNION CORRESPONDING TABLE U EXCEPT ALL CORRESPONDING TABLE V",
    "SELECT A FROM T WHERE A IN (SELECT B FROM U WHERE U.C = T.C) AND EXISTS (TABLE V)",
    "INSERT INTO T (A, B) VALUES (1, 2)",
    "INSERT INTO T VALUES (1, 'x', NULL, DATE '1.2.2015')",
    "INSERT INTO T SELECT * FROM U",
    "INSERT INTO T (A) VALUES SELECT B FROM U",
    "INSERT INTO [My Table] ([My Column]) VALUES ('x')",
    "UPDATE T SET A = A + 1, B = (SELECT MAX(C) FROM U) WHERE D = 1",
    "UPDATE [T 2] SET [A B] = :P",
    "DELETE FROM T WHERE A > 1",
    "DELETE FROM [My Table]",
    "SELECT [Order] FROM [Select] [Where] WHERE [Where].[Order] = 1",
};

// The plain comparison has to come before Optimize, which changes the first tree in place;
// afterwards the tree as parsed is no longer there to compare with.
TEST(RoundTrip, FilterTextsReadBackAsTheSameTree) {
  for (const char* text : Conditions) {
    SCOPED_TRACE(text);
    auto first = ParseConditionText(text);
    const std::string printed = first->SqlText();
    // With both traces in scope a failure shows the input and its printed form, which helps tell a
    // printing fault from a parsing one.
    SCOPED_TRACE(printed);
    auto second = ParseConditionText(printed);
    EXPECT_EQ(Dump(second.get()), Dump(first.get()));
    // The normalised tree prints and reads back as itself too.
    first->Optimize();
    auto third = ParseConditionText(first->SqlText());
    // A fresh parse yields a tree that is not normalised, so it gets the same step before it is
    // compared with the normalised first tree.
    third->Optimize();
    EXPECT_EQ(Dump(third.get()), Dump(first.get()));
  }
}

TEST(RoundTrip, StatementsReadBackAsTheSameTree) {
  for (const char* text : Statements) {
    SCOPED_TRACE(text);
    auto first = ParseStatementText(text);
    const std::string printed = first->SqlText();
    SCOPED_TRACE(printed);
    auto second = ParseStatementText(printed);
    // Equal dumps alone would also result if parser or dump dropped a detail on both sides, which
    // is why the checks after the loop look at DISTINCT directly.
    EXPECT_EQ(DumpCommand(second.get()), DumpCommand(first.get()));
  }
  // The distinct flag shows in the tree's dump and in the text.
  EXPECT_NE(DumpCommand(ParseStatementText("SELECT COUNT(DISTINCT A) FROM T").get()),
            DumpCommand(ParseStatementText("SELECT COUNT(A) FROM T").get()));
  // find gives npos when the text is absent, so this requires the exact printed spelling, capitals
  // and single space included.
  EXPECT_NE(
      ParseStatementText("SELECT COUNT(DISTINCT A) FROM T")->SqlText().find("COUNT(DISTINCT "),
      std::string::npos);
}

} // namespace
