/*
 * Feeds short source strings to TQPlScanner and compares the tokens, positions and error details
 * it gives back, in program text through ReadNextToken and in format text through ReadNextFormat.
 * A scanner is used in a fixed order: Initialize hands over the source and a unit name, a read
 * call moves to a token, and the Current functions describe it until tptNone marks the end.
 * ReadAll and ReadAllFormat wrap that loop for comparing whole token lists. Tests of positions,
 * saved state or error details drive a scanner of their own, and the identifier helpers are called
 * as static functions.
 */
#include "QplScanner.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using TTokens = std::vector<std::pair<TQplTokenType, std::string>>;

// Collects type and text up to the end marker. The closing tptNone is not stored, so a source
// without tokens gives an empty list. With lineBreakIsToken set, line breaks appear in the list as
// tptNewLine; otherwise they separate tokens as blanks do. A scanner exception passes through to
// the caller.
TTokens ReadAll(const std::string& source, bool lineBreakIsToken = false) {
  TQPlScanner scanner;
  scanner.Initialize(source, "unit");
  TTokens tokens;
  for (scanner.ReadNextToken(lineBreakIsToken); scanner.CurrentTokenType() != tptNone;
       scanner.ReadNextToken(lineBreakIsToken))
    tokens.emplace_back(scanner.CurrentTokenType(), scanner.CurrentTokenString());
  return tokens;
}

// Format mode has no switch for line breaks: they come out as tptNewLine, so expected lists have
// to contain them.
TTokens ReadAllFormat(const std::string& source) {
  TQPlScanner scanner;
  scanner.Initialize(source, "job");
  TTokens tokens;
  for (scanner.ReadNextFormat(); scanner.CurrentTokenType() != tptNone; scanner.ReadNextFormat())
    tokens.emplace_back(scanner.CurrentTokenType(), scanner.CurrentTokenString());
  return tokens;
}

// Checks that the source is exactly one token and returns its type, so a text that splits into two
// tokens is reported even if the first has the expected type.
TQplTokenType Single(const std::string& source) {
  const TTokens tokens = ReadAll(source);
  EXPECT_EQ(tokens.size(), 1u) << source;
  // EXPECT_EQ records a failure but carries on, so an empty list can reach this line and must not
  // be indexed.
  return tokens.empty() ? tptNone : tokens[0].first;
}

} // namespace

// Keywords match in any letter case, as AND, Not and CJUST show. Some types have two spellings:
// "<>" and "#" both give tptNotEqual, "elseif" and "elsif" both give tptElseif. Code that needs
// the spelling has to look at the token text.
TEST(QplScanner, EveryProgramModeTokenKind) {
  const std::pair<const char*, TQplTokenType> cases[] = {
      {"(", tptLeftParenthesis},
      {")", tptRightParenthesis},
      {"[", tptLeftBracket},
      {"]", tptRightBracket},
      {".", tptDot},
      {",", tptComma},
      {";", tptSemicolon},
      {":", tptColon},
      {"+", tptPlus},
      {"-", tptMinus},
      {"*", tptAsterisk},
      {"/", tptSlash},
      {"or", tptOr},
      {"AND", tptAnd},
      {"Not", tptNot},
      {"=", tptEqual},
      {"<", tptLessThan},
      {"<=", tptLessOrEqual},
      {">", tptGreaterThan},
      {">=", tptGreaterOrEqual},
      {"<>", tptNotEqual},
      {"#", tptNotEqual},
      {"name", tptIdentifier},
      {"string", tptString},
      {"boolean", tptBoolean},
      {"integer", tptInteger},
      {"real", tptReal},
      {"time", tptTime},
      {"date", tptDate},
      {"datetime", tptDateTime},
      {"true", tptTrue},
      {"FALSE", tptFalse},
      {"12", tptNumericLiteral},
      {"'x'", tptStringLiteral},
      {":=", tptAssignment},
      {"procedure", tptProcedure},
      {"endproc", tptEndProcedure},
      {"vardef", tptVarDef},
      {"var", tptVar},
      {"record", tptRecord},
      {"end", tptEnd},
      {"if", tptIf},
      {"then", tptThen},
      {"else", tptElse},
      {"elseif", tptElseif},
      {"elsif", tptElseif},
      {"while", tptWhile},
      {"repeat", tptRepeat},
      {"until", tptUntil},
      {"for", tptFor},
      {"to", tptTo},
      {"next", tptNext},
      {"try", tptTry},
      {"except", tptExcept},
      {"finally", tptFinally},
      {"update", tptUpdate},
      {"select", tptSelect},
      {"rjust", tptRForm},
      {"LJust", tptLForm},
      {"CJUST", tptCForm},
      // not keywords: the compiler reads them by their text
      {"each", tptIdentifier},
      {"from", tptIdentifier},
      {"where", tptIdentifier},
      {"do", tptIdentifier},
      {"set", tptIdentifier},
  };
  for (const auto& [text, type] : cases)
    EXPECT_EQ(Single(text), type) << text;
}

// Operators separate tokens without blanks around them, and the longest one wins: "a<>b" is three
// tokens, not four. The text keeps the spelling from the source, so "#" and "<>" differ in text
// though they share a type.
TEST(QplScanner, TokenTextsAndSeparation) {
  EXPECT_EQ(ReadAll("a<>b"),
            (TTokens{{tptIdentifier, "a"}, {tptNotEqual, "<>"}, {tptIdentifier, "b"}}));
  EXPECT_EQ(ReadAll("a#b"),
            (TTokens{{tptIdentifier, "a"}, {tptNotEqual, "#"}, {tptIdentifier, "b"}}));
  // A hyphen belongs to an identifier: a subtraction needs blanks.
  EXPECT_EQ(ReadAll("x-1"), (TTokens{{tptIdentifier, "x-1"}}));
  EXPECT_EQ(ReadAll("x - 1"),
            (TTokens{{tptIdentifier, "x"}, {tptMinus, "-"}, {tptNumericLiteral, "1"}}));
  EXPECT_EQ(
      ReadAll("a:=b;"),
      (TTokens{
          {tptIdentifier, "a"}, {tptAssignment, ":="}, {tptIdentifier, "b"}, {tptSemicolon, ";"}}));
}

TEST(QplScanner, Numbers) {
  // Digits, full stops and colons: dates and times are numeric literals too.
  EXPECT_EQ(ReadAll("12 1.5 31.12.2015 12:30 2015.08.09"),
            (TTokens{{tptNumericLiteral, "12"},
                     {tptNumericLiteral, "1.5"},
                     {tptNumericLiteral, "31.12.2015"},
                     {tptNumericLiteral, "12:30"},
                     {tptNumericLiteral, "2015.08.09"}}));
  // A number ends at a letter; the sign is a token of its own.
  EXPECT_EQ(ReadAll("-3e"),
            (TTokens{{tptMinus, "-"}, {tptNumericLiteral, "3"}, {tptIdentifier, "e"}}));
  // tptNumericLiteral says nothing about the kind of number. 42 and 1.5 share that type, and only
  // GetCurrentInteger tells them apart, by throwing when the text is not an integer.
  TQPlScanner scanner;
  scanner.Initialize("42 1.5 x", "u");
  scanner.ReadNextToken();
  EXPECT_EQ(scanner.GetCurrentInteger(), 42);
  scanner.ReadNextToken();
  try {
    scanner.GetCurrentInteger();
    // FAIL returns from the test function, so a missing exception ends the test here; the catch
    // block runs only when the scanner has thrown.
    FAIL();
  } catch (const EQplUnexpectedToken& e) {
    EXPECT_EQ(std::string(e.what()), "\"Integer\" expected but \"1.5\" found");
  }
}

TEST(QplScanner, Strings) {
  // A doubled delimiter stands for one such character, while the other kind of quote is plain
  // content. The token text holds the unescaped value without its delimiters, so '' gives a
  // literal with empty text rather than no token.
  EXPECT_EQ(ReadAll("'it''s' \"say \"\"hi\"\"\" 'a\"b' ''"),
            (TTokens{{tptStringLiteral, "it's"},
                     {tptStringLiteral, "say \"hi\""},
                     {tptStringLiteral, "a\"b"},
                     {tptStringLiteral, ""}}));
  EXPECT_EQ(ReadAll("'Árvíztűrő tükörfúrógép'"),
            (TTokens{{tptStringLiteral, "Árvíztűrő tükörfúrógép"}}));
  // Three ways to stay open: the input ends, a line break comes before the closing quote, or only
  // quotes of the other kind follow. A literal cannot span lines, so the quote after def does not
  // close the second one.
  for (const char* text : {"'abc", "'abc\r\ndef'", "\"x''"}) {
    TQPlScanner scanner;
    scanner.Initialize(text, "u");
    try {
      scanner.ReadNextToken();
      FAIL() << text;
    } catch (const EQplParserError& e) {
      EXPECT_EQ(std::string(e.what()), "Unterminated string");
      EXPECT_EQ(e.ErrorLineNo, 1);
      EXPECT_EQ(e.ErrorCharNo, 1);
    }
  }
}

TEST(QplScanner, CommentsAndLineBreaks) {
  // Two full stops start a comment that runs to the end of the line, so the semicolon and the
  // quotes in it produce nothing. A single full stop between blanks is still tptDot.
  EXPECT_EQ(
      ReadAll("a .. comment; 'x' b\r\nc . d"),
      (TTokens{{tptIdentifier, "a"}, {tptIdentifier, "c"}, {tptDot, "."}, {tptIdentifier, "d"}}));
  // CR LF is one break, while a lone LF or CR is a break of its own. The sequence CR LF LF
  // therefore gives two tokens, and the empty line between them is not merged away.
  EXPECT_EQ(ReadAll("a\r\n\nb\rc", true), (TTokens{{tptIdentifier, "a"},
                                                   {tptNewLine, "\r\n"},
                                                   {tptNewLine, "\n"},
                                                   {tptIdentifier, "b"},
                                                   {tptNewLine, "\r"},
                                                   {tptIdentifier, "c"}}));
  TQPlScanner scanner;
  scanner.Initialize("a\r\n\r\n  b\nc", "u");
  scanner.ReadNextToken();
  // The flag tells whether a line break was passed on the way to the current token. The first
  // token starts a line too, but nothing was passed before it.
  EXPECT_FALSE(scanner.CurrentIsNewLine());
  scanner.ReadNextToken();
  EXPECT_TRUE(scanner.CurrentIsNewLine());
  // Line and column count from 1, and the empty second line counts as well. The two leading blanks
  // put b in column 3.
  EXPECT_EQ(scanner.SourceLineNo(), 3);
  EXPECT_EQ(scanner.SourceCharNo(), 3);
  EXPECT_EQ(scanner.CurrentLine(), "  b");
  // This position runs through the whole source and counts line break characters: a, then CR LF
  // twice, then two blanks make seven characters, so b is the eighth.
  EXPECT_EQ(scanner.CurrentTokenPosition(), 8);
  scanner.ReadNextToken();
  EXPECT_EQ(scanner.SourceLineNo(), 4);
  EXPECT_EQ(scanner.SourceCharNo(), 1);
}

TEST(QplScanner, IdentifierCharacters) {
  // Ü, ä and Ö can start an identifier, while ß is accepted only further on. Braces allow blanks
  // and punctuation in a name and are dropped from the text. A leading "$" is dropped too, and
  // what follows is still checked for keywords, so $date gives tptDate.
  EXPECT_EQ(ReadAll("Ügyfel_2 ärger-ß Öt {any name!} $Nev $date"),
            (TTokens{{tptIdentifier, "Ügyfel_2"},
                     {tptIdentifier, "ärger-ß"},
                     {tptIdentifier, "Öt"},
                     {tptIdentifier, "any name!"},
                     {tptIdentifier, "Nev"},
                     {tptDate, "date"}}));
  // A character that starts no token.
  for (const auto& [text, found] : std::vector<std::pair<std::string, std::string>>{
           {"é", "é"}, {"ßa", "ß"}, {"@", "@"}, {"$1", "1"}}) {
    TQPlScanner scanner;
    // The valid token in front puts the offending text at column 3, so the check below cannot pass
    // by reporting the start of the line.
    scanner.Initialize("x " + text, "u");
    scanner.ReadNextToken();
    try {
      scanner.ReadNextToken();
      FAIL() << text;
    } catch (const EQplUnexpectedToken& e) {
      // The message quotes one whole character, even where it takes several bytes, and not the
      // rest of the word: "ßa" reports "ß". For "$1" it names the 1, because the "$" itself was
      // acceptable, yet the column remains that of the "$".
      EXPECT_EQ(std::string(e.what()), "\"Identifier\" expected but \"" + found + "\" found");
      EXPECT_EQ(e.ErrorCharNo, 3) << text;
      EXPECT_EQ(e.ErrorUnitName, "u");
    }
  }
  TQPlScanner scanner;
  scanner.Initialize("{open", "u");
  try {
    scanner.ReadNextToken();
    FAIL();
  } catch (const EQplUnexpectedToken& e) {
    // An unclosed brace is reported as a missing identifier, with EOL in place of the found text.
    EXPECT_EQ(std::string(e.what()), "\"Identifier\" expected but \"EOL\" found");
  }
}

TEST(QplScanner, ExpectedTokenTexts) {
  EXPECT_EQ(TQPlScanner::ExpectedTokenText(tptNone), "End of input");
  EXPECT_EQ(TQPlScanner::ExpectedTokenText(tptIdentifier), "Identifier");
  EXPECT_EQ(TQPlScanner::ExpectedTokenText(tptNumericLiteral), "Number");
  EXPECT_EQ(TQPlScanner::ExpectedTokenText(tptStringLiteral), "String");
  EXPECT_EQ(TQPlScanner::ExpectedTokenText(tptElseif), "elseif");
  EXPECT_EQ(TQPlScanner::ExpectedTokenText(tptEndProcedure), "endproc");
  // A type without a display text gives an empty string, so callers have to expect one.
  EXPECT_EQ(TQPlScanner::ExpectedTokenText(tptSemicolon), "");

  TQPlScanner scanner;
  scanner.Initialize("if x\r\n  then y", "Modul1");
  scanner.ReadNextToken();
  // SkipToken accepts the current tptIf and moves on to x, so the next read lands on "then" in the
  // second line.
  scanner.SkipToken(tptIf);
  scanner.ReadNextToken();
  try {
    // CheckTokenType compares the current token and does not advance. After the exception the
    // scanner still stands on "then", which MemberExpected uses further down.
    scanner.CheckTokenType(tptEnd);
    FAIL();
  } catch (const EQplUnexpectedToken& e) {
    EXPECT_EQ(std::string(e.what()), "\"end\" expected but \"then\" found");
    EXPECT_EQ(e.Code(), 56);
    EXPECT_EQ(e.ErrorUnitName, "Modul1");
    // The exception carries the complete source line with its indentation, so column 3 can be
    // applied to it directly.
    EXPECT_EQ(e.ErrorLine, "  then y");
    EXPECT_EQ(e.ErrorLineNo, 2);
    EXPECT_EQ(e.ErrorCharNo, 3);
  }
  // CreateSyntaxError and MemberExpected build the exception and return it; throwing it is left to
  // the caller.
  const EQplSyntaxError syntax = scanner.CreateSyntaxError("Table name expected");
  EXPECT_EQ(std::string(syntax.what()), "Syntax error in expression \"Table name expected\"");
  EXPECT_EQ(syntax.Code(), 25);
  const EQplMemberExpected member = scanner.MemberExpected("System", true, 5);
  EXPECT_EQ(std::string(member.what()), "\"then\" is not a method or property of class \"System\"");
  EXPECT_TRUE(member.IsStatic());
  EXPECT_EQ(member.ClassId(), 5);
}

TEST(QplScanner, BreakingSymbol) {
  TQPlScanner scanner;
  scanner.Initialize("a b\r\nc d\r\nalpha beta gamma", "u");
  // The arguments are a line and a column. Tokens on earlier lines are unaffected, whatever their
  // column, and "alpha" ends before the limit. From the first token that reaches it, the type
  // becomes tptBreakingSymbol while the text stays, and this holds for "gamma" as well.
  scanner.SetBreakingSymbol(3, 10);
  TTokens tokens;
  for (scanner.ReadNextToken(); scanner.CurrentTokenType() != tptNone; scanner.ReadNextToken())
    tokens.emplace_back(scanner.CurrentTokenType(), scanner.CurrentTokenString());
  // "beta" spans columns 7 to 10: its end lies beyond column 10.
  EXPECT_EQ(tokens, (TTokens{{tptIdentifier, "a"},
                             {tptIdentifier, "b"},
                             {tptIdentifier, "c"},
                             {tptIdentifier, "d"},
                             {tptIdentifier, "alpha"},
                             {tptBreakingSymbol, "beta"},
                             {tptBreakingSymbol, "gamma"}}));
}

TEST(QplScanner, SaveAndRestoreState) {
  TQPlScanner scanner;
  scanner.Initialize("a\r\nb c", "u");
  scanner.ReadNextToken();
  scanner.SaveState();
  scanner.ReadNextToken();
  scanner.ReadNextToken();
  EXPECT_EQ(scanner.CurrentTokenString(), "c");
  scanner.RestoreState();
  EXPECT_EQ(scanner.CurrentTokenString(), "a");
  EXPECT_EQ(scanner.SourceLineNo(), 1);
  scanner.ReadNextToken();
  EXPECT_EQ(scanner.CurrentTokenString(), "b");
  EXPECT_EQ(scanner.SourceLineNo(), 2);
  scanner.SaveState();
  // Drops saved states without going back to them, for a caller that decides to keep what it has
  // read.
  scanner.ClearState();
  EXPECT_EQ(scanner.StateDepth(), 0);
}

TEST(QplScanner, ReadToTokenCharAndNewLine) {
  TQPlScanner scanner;
  scanner.Initialize("alpha beta; rest", "u");
  // The result is put together from the tokens, each followed by one blank, and is not a slice of
  // the source: there is a blank after beta although the source has none. The semicolon is left as
  // the current token and is not part of the text.
  EXPECT_EQ(scanner.ReadToToken(tptSemicolon), "alpha beta ");
  EXPECT_EQ(scanner.CurrentTokenType(), tptSemicolon);

  scanner.Initialize("Arial Bold, 14\r\n\r\nnext", "u");
  // Everything up to the comma becomes one tptText token, inner blanks included. The comma is not
  // consumed, so the next read returns it.
  scanner.ReadToChar(u',');
  EXPECT_EQ(scanner.CurrentTokenType(), tptText);
  EXPECT_EQ(scanner.CurrentTokenString(), "Arial Bold");
  scanner.ReadNextToken();
  EXPECT_EQ(scanner.CurrentTokenType(), tptComma);
  scanner.ReadToNewLine();
  scanner.ReadNextToken();
  EXPECT_EQ(scanner.CurrentTokenString(), "next");
  EXPECT_EQ(scanner.SourceLineNo(), 3);
}

TEST(QplScanner, FormatMode) {
  // A full stop at the start of a line introduces a name, and the rest of that line is text with
  // its leading blank kept. "$$" puts one "$" into the surrounding text, whereas a single "$" ends
  // the text and is a token of its own. The x after it is still text, since this mode does not
  // read expressions.
  EXPECT_EQ(ReadAllFormat(".prologue\r\nPrice: $$5 $x\r\n.ML 10\r\n"),
            (TTokens{{tptPrologue, "prologue"},
                     {tptNewLine, "\r\n"},
                     {tptText, "Price: $5 "},
                     {tptOutputFormat, "$"},
                     {tptText, "x"},
                     {tptNewLine, "\r\n"},
                     {tptDottedIdentifier, "ML"},
                     {tptText, " 10"},
                     {tptNewLine, "\r\n"}}));
  // At the start of a line the name must follow the full stop directly; a blank between them is an
  // error.
  EXPECT_THROW(ReadAllFormat("x\r\n. data"), EQplUnexpectedToken);
  const std::pair<const char*, TQplTokenType> keywords[] = {
      {".data", tptData},       {".Epilogue", tptEpilogue},
      {".font", tptFont},       {".footer", tptFooter},
      {".header", tptHeader},   {".prologue", tptPrologue},
      {".setfont", tptSetFont}, {".{My Band}", tptDottedIdentifier}};
  // The expected text is cut from the source: without the full stop, and for the braced name
  // without the braces too. ".{My Band}" has 10 characters, so 7 are taken from index 2, giving
  // "My Band". Letter case is kept, as in "Epilogue".
  for (const auto& [text, type] : keywords)
    EXPECT_EQ(ReadAllFormat(text),
              (TTokens{{type, std::string(text).substr(text[1] == '{' ? 2 : 1,
                                                       std::string(text).size() -
                                                           (text[1] == '{' ? 3 : 1))}}))
        << text;
  // A full stop inside a line is text; lone CR and LF are line breaks too.
  EXPECT_EQ(ReadAllFormat("a.b\nc\r"),
            (TTokens{{tptText, "a.b"}, {tptNewLine, "\n"}, {tptText, "c"}, {tptNewLine, "\r"}}));
}

TEST(QplScanner, IdentifierServices) {
  EXPECT_TRUE(TQPlScanner::IsValidIdentifier("Ügyfel_2-ß"));
  // 40 characters is the longest valid name. Besides length, the first character is restricted
  // more than the rest: a digit or ß may follow but not lead.
  EXPECT_TRUE(TQPlScanner::IsValidIdentifier(std::string(40, 'a')));
  EXPECT_FALSE(TQPlScanner::IsValidIdentifier(std::string(41, 'a')));
  EXPECT_FALSE(TQPlScanner::IsValidIdentifier("1abc"));
  EXPECT_FALSE(TQPlScanner::IsValidIdentifier(""));
  EXPECT_FALSE(TQPlScanner::IsValidIdentifier("ßa"));
  EXPECT_FALSE(TQPlScanner::IsValidIdentifier("a b"));
  EXPECT_FALSE(TQPlScanner::IsValidIdentifier("név"));

  // Characters that are not allowed become underscores, one for each character, so é gives a
  // single one. A leading digit is kept behind the prefix "I_". An empty name stays empty, and is
  // therefore still not a valid identifier.
  EXPECT_EQ(TQPlScanner::MakeValidIdentifier("1st name"), "I_1st_name");
  EXPECT_EQ(TQPlScanner::MakeValidIdentifier("Név-ß"), "N_v-ß");
  EXPECT_EQ(TQPlScanner::MakeValidIdentifier(""), "");
}

TEST(QplScanner, ReplaceIdentifierOnlyAtTokenPositions) {
  // Names are compared as whole tokens and without regard to case, so x is not found inside the
  // identifier x-1. Braces belong to the token: they go when {Old Name} is replaced, and are added
  // when the new name needs them, as for "new col".
  const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
      // literals, comments and spacing stay; a "$" before the name stays
      {"Ar *  2 + 'Ar' ..Ar here\r\n+ $ar", "AR", "Price",
       "Price *  2 + 'Ar' ..Ar here\r\n+ $Price"},
      {"{Old Name} + OldName", "old name", "New", "New + OldName"},
      {"x-1 + x - 1", "x", "y", "x-1 + y - 1"},
      {"a.b", "b", "new col", "a.{new col}"},
      {"\"a\"\"b\" = b", "b", "c", "\"a\"\"b\" = c"},
  };
  for (const auto& [text, from, to, expected] : cases)
    EXPECT_EQ(TQPlScanner::ReplaceIdentifier(text, from, to), expected) << text;
  // The text is scanned to its end, so an open literal throws even though the name was found
  // before it.
  EXPECT_THROW(TQPlScanner::ReplaceIdentifier("a + 'open", "a", "b"), EQplParserError);
}
