// Every refusal of the parser: the exact engine code, message, row and column of the
// offending token, for statements, conditions, expressions and definitions.
#include "AnsiCodePage.h"
#include "ExpressionTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct TErrorCase {
  // Fed to ParseAll as it stands. It also serves as the trace label and, once its passwords are
  // masked, as the source line the exception has to carry.
  const char* Text;
  // In this table 56 goes with the messages of the form "X expected but Y found". The other codes
  // belong to refusals where a token has an acceptable place but a bad value, such as 50 for an
  // unknown identifier, 158 for a bad timestamp and 150 for too many values.
  int Code;
  // Compared as a whole. The found token appears with its original letter case but without string
  // quotes: CONTAINS 'x' reports "x" found, and running out of text reports <end of statement>.
  const char* Message;
  // Counted from 1 and pointing at the first character of the offending token, which for a string
  // literal is its opening quote. At the end of the text it is one past the last character:
  // "SELECT A FROM T WHERE A" has 23 characters, so the missing comparison is reported at 24.
  int Column;
};

// Reads every statement of text; the error it ends in.
void ParseAll(const std::string& text) {
  // A new parser for each call keeps the cases independent: nothing left over from a text that
  // failed halfway can reach the next one.
  TSqlParser parser;
  // The text has to be set before the first statement is asked for, since the parse calls take no
  // text themselves.
  parser.SetStatementText(text);
  // The body is empty because only the parsing matters. Each command is dropped when the next one
  // replaces it, and a null result ends the loop. An error leaves through the exception, so a
  // normal return means the whole text was accepted.
  for (auto command = parser.ParseFirstStatement(nullptr); command;
       command = parser.ParseNextStatement(nullptr)) {
  }
}

// Runs each row through the same checks, so a new refusal needs only a new row. The position is as
// much a part of the contract as the message, because one message can arise at different places in
// a text.
TEST(ParserErrors, EveryFormRefusesWithItsCodeMessageAndPosition) {
  // The reported token is the one where reading finally stopped, which is not always where a
  // reader would look. "WHERE (A = 1" lacks its closing parenthesis at the end, yet the error
  // names "=" at column 26: the attempt at a parenthesised condition fails, the text is read again
  // as a parenthesised expression, and that one wants ")" right after A. In the same way "INSERT
  // INTO T (A + 1)" is refused at the ")" in column 21, after the full expression has been read
  // and turned out not to be a plain column name.
  const TErrorCase cases[] = {
      {"SELECT * FROM T SELECT", 56, "\"<end of statement>\" expected but \"SELECT\" found", 17},
      {"SELECT *, A FROM T", 56, "\"FROM\" expected but \",\" found", 9},
      {"FOO", 56, "\"SELECT\" expected but \"FOO\" found", 1},
      {"CREATE VIEW V", 56, "\"TABLE\" expected but \"VIEW\" found", 8},
      {"ALTER INDEX I", 56, "\"TABLE\" expected but \"INDEX\" found", 7},
      {"SELECT A FROM T LEFT OUTER X", 56, "\"JOIN\" expected but \"X\" found", 28},
      {"SELECT A FROM T CROSS T2", 56, "\"JOIN\" expected but \"T2\" found", 23},
      {"SELECT A FROM (A JOIN B ON A.X = B.Y", 56,
       "\")\" expected but \"<end of statement>\" found", 37},
      {"SELECT A FROM ,", 56, "\"<identifier>\" expected but \",\" found", 15},
      {"SELECT FROM T", 56, "\"<identifier>\" expected but \"FROM\" found", 8},
      {"SELECT A AS x., B FROM T", 56, "\"<identifier>\" expected but \",\" found", 15},
      {"SELECT TOP 1.5 A FROM T", 25, "Syntax error in expression \"1.5\"", 12},
      {"SELECT TOP X A FROM T", 25, "Syntax error in expression \"X\"", 12},
      {"SELECT A FROM T ORDER A", 56, "\"BY\" expected but \"A\" found", 23},
      {"SELECT A FROM T UNION CORRESPONDING BY A SELECT B FROM U", 56,
       "\"(\" expected but \"A\" found", 40},
      {"SELECT A FROM T WHERE A = 1 B", 56, "\"<end of statement>\" expected but \"B\" found", 29},
      {"SELECT A FROM T WHERE A", 56, "\"=\" expected but \"<end of statement>\" found", 24},
      {"SELECT A FROM T WHERE A LIKE 'x' ESCAPE '!!'", 25, "Syntax error in expression \"!!\"", 41},
      {"SELECT A FROM T WHERE A LIKE 'x' ESCAPE 5", 56, "\"<string>\" expected but \"5\" found",
       41},
      {"SELECT A FROM T WHERE A BETWEEN 1 OR 2", 56, "\"AND\" expected but \"OR\" found", 35},
      {"SELECT A FROM T WHERE A IN 1", 56, "\"(\" expected but \"1\" found", 28},
      {"SELECT A FROM T WHERE A IS 5", 56, "\"NULL\" expected but \"5\" found", 28},
      {"SELECT A FROM T WHERE D = DATE 5", 56, "\"<string>\" expected but \"5\" found", 32},
      {"SELECT A FROM T WHERE (A = 1", 56, "\")\" expected but \"=\" found", 26},
      {"SELECT 1.2.3.4 FROM T", 41, "Expression not complete", 8},
      {"SELECT 32.13.2015 FROM T", 158, "\"32.13.2015\" is not a valid timestamp", 8},
      {"SELECT 12:99 FROM T", 158, "\"12:99\" is not a valid timestamp", 8},
      {"SELECT 1_2 FROM T", 158, "\"1_2\" is not a valid timestamp", 8},
      {"SELECT 1E FROM T", 46, "\"1E\" is not a valid number", 8},
      {"SELECT EXTRACT(QUARTER FROM D) FROM T", 50, "Unknown identifier \"QUARTER\"", 16},
      {"SELECT EXTRACT(1 FROM D) FROM T", 56, "\"<identifier>\" expected but \"1\" found", 16},
      {"SELECT EXTRACT(YEAR OF D) FROM T", 56, "\"FROM\" expected but \"OF\" found", 21},
      {"SELECT SUBSTRING(N FROM 2 TO 3) FROM T", 56, "\"FOR\" expected but \"TO\" found", 27},
      {"SELECT SUBSTRING(N , 2) FROM T", 56, "\"FROM\" expected but \",\" found", 20},
      {"SELECT TRIM(LEADING 'x' N) FROM T", 56, "\"FROM\" expected but \"N\" found", 25},
      {"SELECT CAST(A TO INTEGER) FROM T", 56, "\"AS\" expected but \"TO\" found", 15},
      {"SELECT CAST(A AS FOO) FROM T", 56, "\"<data type>\" expected but \"FOO\" found", 18},
      {"SELECT ROUND(1) FROM T", 56, "\",\" expected but \")\" found", 15},
      {"SELECT ABS(1, 2) FROM T", 56, "\")\" expected but \"2\" found", 15},
      {"SELECT UPPER(A B) FROM T", 56, "\")\" expected but \"B\" found", 16},
      {"SELECT COUNT(*, 1) FROM T", 56, "\")\" expected but \",\" found", 15},
      {"SELECT LeftStr(A) FROM T", 56, "\",\" expected but \")\" found", 17},
      {"SELECT CASE WHEN A = 1 THEN 2 FROM T", 56, "\"END\" expected but \"FROM\" found", 31},
      {"SELECT CASE A THEN 1 END FROM T", 56, "\"WHEN\" expected but \"THEN\" found", 15},
      {"SELECT CASE WHEN A = 1 ELSE 2 END FROM T", 56, "\"THEN\" expected but \"ELSE\" found", 24},
      {"SELECT A FROM T WHERE CONTAINS(NAME IN NAME)", 56,
       "\"<string>\" expected but \"NAME\" found", 32},
      {"SELECT A FROM T WHERE CONTAINS('x' NAME)", 56, "\"IN\" expected but \"NAME\" found", 36},
      {"SELECT A FROM T WHERE CONTAINS 'x'", 56, "\"(\" expected but \"x\" found", 32},
      {"SELECT A FROM T WHERE CONTAINS('x' IN 5)", 56, "\"<identifier>\" expected but \"5\" found",
       39},
      {"SELECT A FROM T WHERE CONTAINS('x' IN A", 56,
       "\")\" expected but \"<end of statement>\" found", 40},
      {"SELECT A FROM T WHERE A > ALL SELECT B FROM U", 56, "\"(\" expected but \"SELECT\" found",
       31},
      {"SELECT A FROM T WHERE EXISTS SELECT", 56, "\"(\" expected but \"SELECT\" found", 30},
      {"SELECT A FROM T WHERE A IN (SELECT B FROM U", 56,
       "\")\" expected but \"<end of statement>\" found", 44},
      {"INSERT T VALUES (1)", 56, "\"INTO\" expected but \"T\" found", 8},
      {"INSERT INTO (A) VALUES (1)", 56, "\"<identifier>\" expected but \"(\" found", 13},
      {"INSERT INTO T (A + 1) VALUES (2)", 56,
       "\"<name of table, index, column etc.>\" expected but \")\" found", 21},
      {"INSERT INTO T (A) VALUES (1, 2)", 150,
       "The value list contains more items the the column list", 28},
      {"INSERT INTO T X", 56, "\"(\" expected but \"X\" found", 15},
      {"INSERT INTO T VALUES X", 56, "\"(\" expected but \"X\" found", 22},
      {"INSERT INTO T (A) X", 56, "\"VALUES\" expected but \"X\" found", 19},
      {"INSERT INTO T (A B)", 56, "\",\" expected but \"B\" found", 18},
      {"INSERT INTO T VALUES (1", 56, "\")\" expected but \"<end of statement>\" found", 24},
      {"UPDATE T A = 1", 56, "\"SET\" expected but \"A\" found", 10},
      {"UPDATE T SET A 1", 56, "\"=\" expected but \"1\" found", 16},
      {"UPDATE T SET A + 1 = 2", 56,
       "\"<name of table, index, column etc.>\" expected but \"=\" found", 20},
      {"UPDATE T SET A = (A + 1)", 56, "\"SELECT\" expected but \"A\" found", 19},
      {"DELETE T", 56, "\"FROM\" expected but \"T\" found", 8},
      {"DELETE FROM (", 56, "\"<identifier>\" expected but \"(\" found", 13},
      {"CREATE TABLE T ENCRYPTION Blowfish (A INTEGER)", 56,
       "\"PASSWORD\" expected but \"(\" found", 36},
      {"CREATE TABLE T PASSWORD 'x' (A INTEGER)", 56, "\"ENCRYPTION\" expected but \"(\" found",
       29},
      {"CREATE TABLE T ENCRYPTION Foo PASSWORD 'x' (A INTEGER)", 50, "Unknown identifier \"Foo\"",
       27},
      {"CREATE TABLE T ENCRYPTION 5 (A INTEGER)", 56, "\"<string>\" expected but \"5\" found", 27},
      {"CREATE TABLE T LEVEL x (A INTEGER)", 56, "\"<number>\" expected but \"x\" found", 22},
      {"CREATE TABLE T COLLATE 'x' (A INTEGER)", 56, "\"<identifier>\" expected but \"x\" found",
       24},
      {"CREATE TABLE T PASSWORD x (A INTEGER)", 56, "\"<string>\" expected but \"********\" found",
       25},
      {"CREATE TABLE T A INTEGER", 56, "\"(\" expected but \"A\" found", 16},
      {"CREATE TABLE T (A FOO)", 56, "\"<data type>\" expected but \"FOO\" found", 19},
      {"CREATE TABLE T (A 5)", 56, "\"<identifier>\" expected but \"5\" found", 19},
      {"CREATE TABLE T (A VARCHAR 10)", 56, "\"(\" expected but \"10\" found", 27},
      {"CREATE TABLE T (A VARCHAR(x))", 56, "\"<number>\" expected but \"x\" found", 27},
      {"CREATE TABLE T (A TIME(1.5))", 56, "\"<number>\" expected but \"1.5\" found", 24},
      {"CREATE TABLE T (A DOUBLE(x))", 56, "\"<number>\" expected but \"x\" found", 26},
      {"CREATE TABLE T (A LINK T2)", 56, "\"(\" expected but \"T2\" found", 24},
      {"CREATE TABLE T (A LINK(5))", 56, "\"<identifier>\" expected but \"5\" found", 24},
      {"CREATE TABLE T (A ENUM(Red 5))", 56, "\")\" expected but \"5\" found", 28},
      {"CREATE TABLE T (A ENUM(Red, [Green, Blue]))", 45, "The character \",\" is not allowed here",
       29},
      {"CREATE TABLE T (A ENUM(\"x\"\"y\"))", 45, "The character \"\"\" is not allowed here", 24},
      {"CREATE TABLE T (A ENUM(Red, $))", 56, "\"<identifier>\" expected but \"\" found", 29},
      {"CREATE TABLE T (A AUTOINC(x))", 56, "\"<number>\" expected but \"x\" found", 27},
      {"CREATE TABLE T (A INTEGER NOT 5)", 56, "\"NULL\" expected but \"5\" found", 31},
      {"CREATE TABLE T (A INTEGER 5)", 56, "\")\" expected but \"5\" found", 27},
      {"CREATE TABLE T (CONSTRAINT C FOO)", 56, "\"PRIMARY\" expected but \"FOO\" found", 30},
      {"CREATE TABLE T (5)", 56, "\"<identifier>\" expected but \"5\" found", 17},
      {"CREATE TABLE T (CONSTRAINT 5 CHECK (A > 0))", 56,
       "\"<identifier>\" expected but \"5\" found", 28},
      {"CREATE TABLE T (PRIMARY KEY ())", 56, "\"<identifier>\" expected but \")\" found", 30},
      {"CREATE TABLE T (PRIMARY (A))", 56, "\"KEY\" expected but \"(\" found", 25},
      {"CREATE TABLE T (CHECK A > 0)", 56, "\"(\" expected but \"A\" found", 23},
      {"CREATE TABLE T (FOREIGN KEY (A) PARENT (ID))", 56,
       "\"REFERENCES\" expected but \"PARENT\" found", 33},
      {"CREATE TABLE T (FOREIGN KEY (A) REFERENCES 5)", 56,
       "\"<identifier>\" expected but \"5\" found", 44},
      {"CREATE TABLE T (FOREIGN KEY (A) REFERENCES P ON INSERT CASCADE)", 56,
       "\"DELETE\" expected but \"INSERT\" found", 49},
      {"CREATE TABLE T (FOREIGN KEY (A) REFERENCES P ON DELETE RESTRICT)", 56,
       "\"CASCADE\" expected but \"RESTRICT\" found", 56},
      {"CREATE TABLE T (FOREIGN KEY (A) REFERENCES P ON DELETE SET ZERO)", 56,
       "\"DEFAULT\" expected but \"ZERO\" found", 60},
      {"CREATE TABLE T (FOREIGN KEY (A) REFERENCES P ON UPDATE NO WAY)", 56,
       "\"ACTION\" expected but \"WAY\" found", 59},
      {"CREATE INDEX IX T (A)", 56, "\"ON\" expected but \"T\" found", 17},
      {"CREATE INDEX 5 ON T (A)", 56,
       "\"<name of table, index, column etc.>\" expected but \"5\" found", 14},
      {"CREATE INDEX IX ON 5 (A)", 56, "\"<identifier>\" expected but \"5\" found", 20},
      {"CREATE INDEX IX ON T (A 5)", 56, "\")\" expected but \"5\" found", 25},
      {"CREATE UNIQUE TABLE T", 56, "\"INDEX\" expected but \"TABLE\" found", 15},
      {"CREATE FULLTEXTINDEX F ON T (A) D", 56, "\"DICTIONARY\" expected but \"D\" found", 33},
      {"CREATE FULLTEXTINDEX F ON T ('A') DICTIONARY D", 56,
       "\"<identifier>\" expected but \"A\" found", 30},
      {"CREATE FULLTEXTINDEX F ON T (A) DICTIONARY 'D'", 56,
       "\"<identifier>\" expected but \"D\" found", 44},
      {"CREATE FULLTEXTINDEX F ON T (A) DICTIONARY D separators 5", 56,
       "\"<string>\" expected but \"5\" found", 57},
      {"DROP VIEW V", 56, "\"TABLE\" expected but \"VIEW\" found", 6},
      {"DROP INDEX T IX", 56, "\".\" expected but \"IX\" found", 14},
      {"DROP TABLE 5", 56, "\"<identifier>\" expected but \"5\" found", 12},
      {"UPDATE INDEX T IX", 56, "\".\" expected but \"IX\" found", 16},
      {"UPDATE FULLTEXTINDEX T.5", 56,
       "\"<name of table, index, column etc.>\" expected but \"5\" found", 24},
      {"ALTER TABLE T ADD 5", 56, "\"<identifier>\" expected but \"5\" found", 19},
      {"ALTER TABLE T ADD CONSTRAINT C X INTEGER", 56, "\"<identifier>\" expected but \"X\" found",
       32},
      {"ALTER TABLE T RENAME A B", 56, "\"TO\" expected but \"B\" found", 24},
      {"ALTER TABLE T DROP CONSTRAINT 5", 56, "\"<identifier>\" expected but \"5\" found", 31},
      {"ALTER TABLE T MODIFY A FOO", 56, "\"<data type>\" expected but \"FOO\" found", 24},
      {"ALTER TABLE T 5", 56, "\"<end of statement>\" expected but \"5\" found", 15},
  };
  // The array takes its length from its rows, so nothing else has to be adjusted when one is added
  // or removed.
  for (const TErrorCase& c : cases) {
    // The expectations below are shared by all rows, so without this trace a failure would not
    // tell which text caused it.
    SCOPED_TRACE(c.Text);
    // Only ESqlParser is caught. An exception of another type escapes the loop and fails the whole
    // test, which is why errors of other types are tested separately further down.
    try {
      ParseAll(c.Text);
      // Reached only when ParseAll returned without throwing. The failure is not fatal, so the
      // remaining rows are still checked.
      ADD_FAILURE() << "accepted";
    } catch (const ESqlParser& e) {
      // The checks are EXPECT and not ASSERT, so a row with a wrong code still shows its message
      // and column as well.
      EXPECT_EQ(e.Code(), c.Code);
      EXPECT_EQ(e.Message(), c.Message);
      // Holds for the whole table because no text contains a line break. Positions after line
      // breaks have their own test.
      EXPECT_EQ(e.ErrorLineNo, 1);
      EXPECT_EQ(e.ErrorCharNo, c.Column);
      // A password shows masked.
      EXPECT_EQ(Utf8ToWide(e.ErrorLine), MaskSqlPasswords(Utf8ToWide(c.Text)));
      // The comparison above relies on MaskSqlPasswords for its expected value, so it would also
      // pass if that function masked nothing. This check does not depend on it: in the rows that
      // mention PASSWORD, the literal 'x' must be gone from the reported line. The search is case
      // sensitive and relies on the rows writing the keyword in capitals.
      if (std::string(c.Text).find("PASSWORD") != std::string::npos) {
        EXPECT_EQ(e.ErrorLine.find("'x'"), std::string::npos);
      }
      // The unit name is the same for each row, whatever kind of statement was being read.
      EXPECT_EQ(e.ErrorUnitName, "SQL command");
    }
  }
}

TEST(ParserErrors, RowAndLineOfAnErrorAfterLineBreaks) {
  try {
    // The stray B is the 13th character of its own line: WHERE takes columns 1 to 5, A is at 7,
    // "=" at 9, 1 at 11 and B at 13. The column restarts with each line and does not run on from
    // the start of the text.
    ParseAll("SELECT A\r\nFROM T\nWHERE A = 1 B\r\n");
    ADD_FAILURE();
  } catch (const EQvlSqlUnexpectedToken& e) {
    EXPECT_EQ(e.ErrorLineNo, 3);
    EXPECT_EQ(e.ErrorCharNo, 13);
    // The reported line is cut out of the text without its line break, so neither the "\r" nor the
    // "\n" that follows B may appear here.
    EXPECT_EQ(e.ErrorLine, "WHERE A = 1 B");
    // The two tokens can also be read separately, without the double quotes that the full message
    // puts around them.
    EXPECT_EQ(e.TokenExpected(), "<end of statement>");
    EXPECT_EQ(e.TokenFound(), "B");
  }
}

// These errors have other exception types than the table's, so only type and message are compared.
TEST(ParserErrors, FailuresOutsideTheParseErrors) {
  // Not a parse error of a position: a general parse failure and the integer conversion.
  ExpectMessage<EParserError>([] { ParseAll("SELECT CURRENTRECORDID(1) FROM T"); },
                              "Argument to CurrentRecordId must be a table name literal");
  // "1.5" passes as a number token and fails only when it is converted to an integer. LEVEL x
  // never gets that far and is refused in the table with code 56.
  ExpectMessage<EConvertError>([] { ParseAll("CREATE TABLE T LEVEL 1.5 (A INTEGER)"); },
                               "'1.5' is not a valid integer value");
  // A length takes the same route as LEVEL. TIME(1.5) behaves differently: the table expects it to
  // be refused as a token, with "<number>" expected, before any conversion is tried.
  ExpectMessage<EConvertError>([] { ParseAll("CREATE TABLE T (A VARCHAR(1.5))"); },
                               "'1.5' is not a valid integer value");
}

// One parser object is used for both halves of the test, which also shows that setting a new text
// starts it afresh after the previous one has been read to its end.
TEST(ParserErrors, AStatementListEndsAtTheEndOrAtATrailingSemicolon) {
  TSqlParser parser;
  parser.SetStatementText("SELECT * FROM T; SELECT * FROM U;");
  auto first = parser.ParseFirstStatement(nullptr);
  auto second = parser.ParseNextStatement(nullptr);
  // Must stop the test if either is null, since the second command is dereferenced on the next
  // line.
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->TableList(), "\"U\"");
  // After the last semicolon there is nothing left to read, and that gives null and not an error
  // about a missing statement. The loop in ParseAll depends on this to finish.
  EXPECT_EQ(parser.ParseNextStatement(nullptr), nullptr);
  // A condition needs no end of the text; a calculated column does.
  parser.SetStatementText("A = 1 B");
  // Reads "A = 1" and leaves B unread without complaint. The parser stays where it stopped, which
  // is what the next call examines.
  EXPECT_NE(parser.ParseCondition(nullptr), nullptr);
  // Has to follow ParseCondition on the same parser, as it judges what is left after the
  // condition. Here that is B, so it throws. Callers that must not accept trailing text have to
  // make this call themselves.
  EXPECT_THROW(parser.ParseEnd(), EQvlSqlUnexpectedToken);
}

} // namespace
