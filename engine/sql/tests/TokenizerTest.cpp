// The tokenizer: token kinds and texts, keywords, comments, numbers, quoted names and
// strings, parameters, positions, and the type-name table.
#include "QvlSqlParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test feeds a text to a parser and compares what it reads with hand-written expectations.
// Most go through the helper that collects the tokens as pairs of kind and text up to the end of
// the statement, or through the one that catches the parse error of such a run. Tests of saved
// states and positions drive a parser directly, because a list of pairs keeps neither.
struct TToken {
  TSqlTokenType Kind;
  std::string Text;
  bool operator==(const TToken&) const = default;
};

// Lets a failed comparison print its tokens readably; the kind appears as its enum number.
std::ostream& operator<<(std::ostream& out, const TToken& t) {
  return out << int(t.Kind) << ":" << t.Text;
}

std::vector<TToken> Tokens(const std::string& text, bool odbc = false, bool local = false) {
  TSqlParser parser;
  parser.SetIsOdbcCompatible(odbc);
  parser.SetAllowLocalFormats(local);
  parser.SetStatementText(text);
  // InitParsing already reads the first token, so the loop stores the current token before it asks
  // for the next. Calling NextToken first would lose the first one.
  parser.InitParsing(nullptr);
  std::vector<TToken> tokens;
  // The end token is not stored, so an empty list means that the text held no tokens. An exception
  // from the parser passes through to the caller, and the tokens read before it are lost.
  while (parser.LastTokenType() != sqltEndOfStatement) {
    tokens.push_back({parser.LastTokenType(), parser.LastTokenString()});
    parser.NextToken();
  }
  return tokens;
}

// The parse error of reading every token of text.
ESqlParser TokenError(const std::string& text, bool odbc = false) {
  try {
    Tokens(text, odbc);
  } catch (const ESqlParser& e) {
    return e;
  }
  ADD_FAILURE() << "no error for " << text;
  // Reached only when nothing was thrown. The placeholder lets the caller's checks run on and fail
  // as well.
  return ESqlParser(0, 0, 0, "", "");
}

// Blanks decide some cases: "A-B" is a single name, while "A - B" is three tokens. Texts come
// without quotes and with doubled quotes undone, so 'It''s' gives It's. In brackets a doubled [
// stands for one, whereas a single [ ends the name and begins another, which makes "[a[b]" two
// references. A comment left open runs to the end of the text.
TEST(Tokenizer, ReadsTheTokenKindsAndTexts) {
  struct TCase {
    std::string Text;
    std::vector<TToken> Expected;
  } cases[] = {
      {"SELECT A-B FROM T",
       {{sqltSelect, "SELECT"},
        {sqltIdentifier, "A-B"},
        {sqltFrom, "FROM"},
        {sqltIdentifier, "T"}}},
      {"A - B", {{sqltIdentifier, "A"}, {sqltMinus, "-"}, {sqltIdentifier, "B"}}},
      {"5 - 3", {{sqltNumber, "5"}, {sqltMinus, "-"}, {sqltNumber, "3"}}},
      {"1E5 1e+5 2.5E-3 1.2.2015 12:30 2020.01.01_12:00",
       {{sqltNumber, "1E5"},
        {sqltNumber, "1e+5"},
        {sqltNumber, "2.5E-3"},
        {sqltNumber, "1.2.2015"},
        {sqltNumber, "12:30"},
        {sqltNumber, "2020.01.01_12:00"}}},
      {"'It''s' \"A\"\"B\" [My Table] [a[[b]",
       {{sqltString, "It's"},
        {sqltReference, "A\"B"},
        {sqltReference, "My Table"},
        {sqltReference, "a[b"}}},
      {"[a[b]", {{sqltReference, "a"}, {sqltReference, "b"}}},
      {"$Name :Name $", {{sqltReference, "Name"}, {sqltParameter, "Name"}, {sqltReference, ""}}},
      {"select Select SELECT ascending DESCENDING numeric Ähnlich",
       {{sqltSelect, "select"},
        {sqltSelect, "Select"},
        {sqltSelect, "SELECT"},
        {sqltAsc, "ascending"},
        {sqltDesc, "DESCENDING"},
        {sqltNull, "numeric"},
        {sqltIdentifier, "Ähnlich"}}},
      // Key words are whole names: a longer name, one that only starts as a key word, or
      // one with a letter beyond ASCII in it is a name.
      {"corresponding CORRESPONDINGCORRESPONDING_X Selected fröm_x_table_name_longer_than_24",
       {{sqltCorresponding, "corresponding"},
        {sqltIdentifier, "CORRESPONDINGCORRESPONDING_X"},
        {sqltIdentifier, "Selected"},
        {sqltIdentifier, "fröm_x_table_name_longer_than_24"}}},
      {"A||B", {{sqltIdentifier, "A"}, {sqltPlus, "||"}, {sqltIdentifier, "B"}}},
      {"a -- to the line end\nb // also\nc /* a **/ d /* open",
       {{sqltIdentifier, "a"},
        {sqltIdentifier, "b"},
        {sqltIdentifier, "c"},
        {sqltIdentifier, "d"}}},
      {"<> != < <= > >= = ! %",
       {{sqltNotEqual, "<>"},
        {sqltNotEqual, "!="},
        {sqltLess, "<"},
        {sqltEqualOrLess, "<="},
        {sqltGreater, ">"},
        {sqltEqualOrGreater, ">="},
        {sqltEqual, "="},
        {sqltExclamationMark, "!"},
        {sqltMod, "%"}}},
      {"(),;*+./",
       {{sqltLeftParenthesis, "("},
        {sqltRightParenthesis, ")"},
        {sqltComma, ","},
        {sqltSemicolon, ";"},
        {sqltAsterisk, "*"},
        {sqltPlus, "+"},
        {sqltDot, "."},
        {sqltDivisor, "/"}}},
  };
  for (const TCase& c : cases) {
    // All cases share one check, so the trace tells which text failed.
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Tokens(c.Text), c.Expected);
  }
}

TEST(Tokenizer, OdbcParametersAreNumberedInReadingOrderAndSurviveARestore) {
  EXPECT_EQ(Tokens("? ?", true),
            (std::vector<TToken>{{sqltParameter, "Param1"}, {sqltParameter, "Param2"}}));
  TSqlParser parser;
  parser.SetIsOdbcCompatible(true);
  parser.SetStatementText("? ?");
  parser.InitParsing(nullptr);
  // The state is taken with the first ? already read as Param1. Reading on after the restore must
  // give Param2 again; a parameter counter left out of the state would give Param3.
  const TSqlParser::TState state = parser.SaveState();
  parser.NextToken();
  EXPECT_EQ(parser.LastTokenString(), "Param2");
  parser.RestoreState(state);
  parser.NextToken();
  EXPECT_EQ(parser.LastTokenString(), "Param2");
}

TEST(Tokenizer, LocalDecimalCommaBelongsToANumberButNotBeforeABlank) {
  EXPECT_EQ(Tokens("1,5", false, true), (std::vector<TToken>{{sqltNumber, "1,5"}}));
  EXPECT_EQ(Tokens("IN (1, 2)", false, true), (std::vector<TToken>{{sqltIn, "IN"},
                                                                   {sqltLeftParenthesis, "("},
                                                                   {sqltNumber, "1"},
                                                                   {sqltComma, ","},
                                                                   {sqltNumber, "2"},
                                                                   {sqltRightParenthesis, ")"}}));
  // Index 2 is the token after IN and the parenthesis. With no blank after the comma, both values
  // read as one number.
  EXPECT_EQ(Tokens("IN (1,2)", false, true)[2], (TToken{sqltNumber, "1,2"}));
  // With local formats off, the comma ends the number at 1.
  EXPECT_EQ(Tokens("1,5")[0], (TToken{sqltNumber, "1"}));
}

TEST(Tokenizer, RefusesCharactersWithTheirPosition) {
  struct TCase {
    std::string Text;
    // With ODBC on, a colon is itself refused. With it off, a colon begins a parameter, so in ":1"
    // the digit is refused, and ? is refused too.
    bool Odbc;
    std::string Character;
    // Both count from 1, and the column is where the token starts, not where the refused character
    // stands. In "x 12abc" the a is the fifth character, but the number begins at column 3.
    int Row, Column;
  } cases[] = {
      {"5-3", false, "-", 1, 1},   {"x 12abc", false, "a", 1, 3}, {"a\n  :1", false, "1", 2, 3},
      {"A : B", true, ":", 1, 3},  {"A ? B", false, "?", 1, 3},   {"A | B", false, "|", 1, 3},
      {"A # B", false, "#", 1, 3}, {"A = @", false, "@", 1, 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const ESqlParser e = TokenError(c.Text, c.Odbc);
    EXPECT_EQ(e.Code(), 45);
    EXPECT_EQ(e.Message(), "The character \"" + c.Character + "\" is not allowed here");
    EXPECT_EQ(e.ErrorLineNo, c.Row);
    EXPECT_EQ(e.ErrorCharNo, c.Column);
    EXPECT_EQ(e.ErrorUnitName, "SQL command");
  }
}

TEST(Tokenizer, UnterminatedQuotesAreReportedAtTheLastCharacter) {
  struct TCase {
    // In the last case the two final quotes are a doubled one and belong to the string, so it is
    // still open at the end.
    std::string Text, Closing;
  } cases[] = {{"x = 'abc", "'"}, {"x = \"abc", "\""}, {"x = [abc", "]"}, {"x = 'it''", "'"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      Tokens(c.Text);
      ADD_FAILURE();
    } catch (const EQvlSqlUnexpectedToken& e) {
      EXPECT_EQ(e.Code(), 56);
      EXPECT_EQ(e.Message(), "\"" + c.Closing + "\" expected but \"<end of statement>\" found");
      EXPECT_EQ(e.ErrorLineNo, 1);
      // The length equals the column of the last character, counted from 1: 8 for "x = 'abc". This
      // holds because the cases are plain ASCII on one line.
      EXPECT_EQ(e.ErrorCharNo, static_cast<int>(c.Text.size()));
      EXPECT_EQ(e.ErrorLine, c.Text);
    }
  }
}

TEST(Tokenizer, PositionsCountLineFeedsAndCharacters) {
  TSqlParser at;
  // The umlauts are written as UTF-8 bytes, two for each letter. Counted in bytes, X would stand
  // at column 8 instead of 5.
  at.SetStatementText("a\r\nb\n\xc3\xb6\xc3\xbc\xc3\xa4 X tail\r\nnext");
  at.InitParsing(nullptr);
  at.NextToken();
  at.NextToken();
  at.NextToken();
  EXPECT_EQ(at.LastTokenString(), "X");
  EXPECT_EQ(at.LastTokenRow(), 3);
  EXPECT_EQ(at.LastTokenColumn(), 5); // three umlauts and a blank before it
  // The line comes whole, including the part not yet read, and without its carriage return and
  // line feed.
  EXPECT_EQ(at.CurrentStatementLine(), "öüä X tail");
  // Steps over "tail" to "next", the first token of the fourth line.
  at.NextToken();
  at.NextToken();
  EXPECT_EQ(at.LastTokenRow(), 4);
  EXPECT_EQ(at.LastTokenColumn(), 1);
  EXPECT_EQ(at.CurrentStatementLine(), "next");
}

TEST(Tokenizer, TypeNamesAndTokenTexts) {
  // Type names are found whatever their case.
  EXPECT_EQ(FindSqlType("varwchar"), sqlVarWChar);
  EXPECT_EQ(FindSqlType("NUMERIC"), sqlNone);
  EXPECT_EQ(GetSqlTypeName(sqlDouble), "DECIMAL");
  EXPECT_EQ(GetSqlTypeName(sqlNone), "");
  EXPECT_EQ(GetQvlColumnType(sqlAutoInc), 9);
  EXPECT_EQ(GetQvlColumnType(sqlWChar), 18);
  EXPECT_EQ(GetQvlColumnType(sqlNone), 255);
  EXPECT_EQ(TokenText(sqltNull), "NULL");
  EXPECT_EQ(TokenText(sqltAsc), "ASC");
  EXPECT_EQ(TokenText(sqltMod), "%");
  // A kind has one text, however it was written: "<>" reads as the same kind but is shown as "!=".
  EXPECT_EQ(TokenText(sqltNotEqual), "!=");
  // Kinds without a fixed spelling give a description in angle brackets.
  EXPECT_EQ(TokenText(sqltReference), "<name of table, index, column etc.>");
  EXPECT_EQ(TokenText(sqltDataType), "<data type>");
}

} // namespace
