/*
 * Checks how an engine error turns a message code and its arguments into text, how negative
 * results become exceptions, and which placeholder forms the formatter takes. The tests reach the
 * same formatter from two sides: through the exception and its table of texts by code, and by
 * direct calls with a format. Arguments that do not fit are not an error of their own: the
 * unformatted text comes out instead, so several expected strings hold a literal %s or %d.
 */
#include "QvlCommon.h"
#include "QvlMessages.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(EngineError, FormatsTableTextWithArguments) {
  EQvlEngine e(1, "Partner.dat");
  EXPECT_EQ(e.Code(), 1);
  EXPECT_STREQ(e.what(), "Cannot open file \"Partner.dat\"");
}

// A missing argument and one of the wrong kind end alike: 42 is not converted to text for %s.
TEST(EngineError, MismatchedArgumentsKeepTheRawText) {
  EXPECT_STREQ(EQvlEngine(1, TQvlArgs{}).what(), "Cannot open file \"%s\"");
  EXPECT_STREQ(EQvlEngine(1, {42}).what(), "Cannot open file \"%s\"");
}

// Code 9999 has no table text, so the silent message takes its place, while CreateMsg takes its
// text as given and looks nothing up.
TEST(EngineError, SilentConditionAndExactMessages) {
  EXPECT_EQ(std::string(EQvlEngine(9999, "").what()), QvlSilentErrorMessage);
  EXPECT_STREQ(EQvlEngine::CreateMsg(7, "as recorded").what(), "as recorded");
  EXPECT_EQ(CheckResult(5), 5);
  try {
    CheckResult(-2, {"x.dat"});
    // Reached when CheckResult returns instead of throwing; FAIL leaves the test by return, so the
    // catch below cannot swallow it.
    FAIL();
  } catch (const EQvlEngine& e) {
    EXPECT_EQ(e.Code(), 2);
  }
  EXPECT_THROW(CheckResultInternal(-1), EQvlEngine);
}

TEST(MessageTable, TextsByCodeFormattedWithTheirArguments) {
  struct Case {
    int16_t Code;
    TQvlArgs Args;
    const char* Expected;
  };
  // Formatting is all or nothing: code 189 with the text "300" for its first %d keeps all three
  // placeholders, though the other two arguments fit. Surplus arguments are ignored, as for code
  // 19.
  const Case cases[] = {
      {14, {"NEV"}, "\"NEV\" is not a data field"},
      {19, {""}, "Record not found"},
      {56, {"FROM", "WHERE"}, "\"FROM\" expected but \"WHERE\" found"},
      {56, {"FROM"}, "\"%s\" expected but \"%s\" found"},
      {81,
       {"300", "Byte", "0", "255"},
       "Value 300 of type Byte exceeds the allowed range from 0 to 255"},
      {117,
       {"T", "Exlusive"},
       "\"T\" uses a feature that is not supported by tables of this level: Exlusive"},
      {135, {"free text"}, "free text"},
      {173,
       {"a b"},
       "\"a b\" is not a valid identifier (maximum length is 40 and column names for level 3 and "
       "below may not contain spaces or other special characters)"},
      {176,
       {"sysX"},
       "\"sysX\" is not a valid index name. Index names must be valid Quorvel identifiers and must "
       "not start with \"sys\" or \"tmpIdx\""},
      {189,
       {300, 1, 255},
       "String type has a length of 300, which is outside the allowed range of 1 to 255"},
      {189,
       {"300", 1, 255},
       "String type has a length of %d, which is outside the allowed range of %d to %d"},
      {190, {}, "Ungültige Relationstabelle"},
      {20,
       {"M"},
       "Module \"M\" not found. (If this is a call to ExcecMacro, please replace it with a direct "
       "call, since ExecMacro is not recommended. Read the online-help on ExecMacro)"},
  };
  for (const Case& c : cases) {
    EQvlEngine e(c.Code, c.Args);
    EXPECT_EQ(e.Code(), c.Code);
    EXPECT_STREQ(e.what(), c.Expected) << "code " << c.Code;
  }
}

// Giving a text to a listed code, or emptying another one, must be matched by a change to this
// list.
TEST(MessageTable, ExactlyTheUnusedCodesAreEmpty) {
  const std::vector<int> empty = {15, 17, 21, 24, 27, 39, 40, 62, 63, 96, 100, 131, 148, 163};
  for (int code = 1; code <= QvlMaxMessageCode; ++code) {
    const bool isEmpty = std::find(empty.begin(), empty.end(), code) != empty.end();
    EXPECT_EQ(QvlMessageText(code).empty(), isEmpty) << "code " << code;
  }
  EXPECT_TRUE(QvlMessageText(0).empty());
  EXPECT_TRUE(QvlMessageText(191).empty());
  EXPECT_TRUE(QvlMessageText(9999).empty());
}

TEST(MessageFormat, PlaceholderForms) {
  struct Case {
    const char* Format;
    TQvlArgs Args;
    const char* Expected;
  };
  // Precision counts digits without the sign, so -7 under %.4d gives -0007. An index moves the
  // position for what follows: after %0:s the plain %s takes argument 1, "b". The star takes its
  // width from the arguments, 4 before the value 7.
  const Case cases[] = {
      {"Log%.4d.txt", {1}, "Log0001.txt"},
      {"%.4d", {-7}, "-0007"},
      {"%.4d", {123456}, "123456"},
      {"[%5s|%-5s]", {"ab", "cd"}, "[   ab|cd   ]"},
      {"%.2s", {"abcdef"}, "ab"},
      {"%*d", {4, 7}, "   7"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"%x %u", {255, -1}, "FF 18446744073709551615"},
      {"%f %.3f %.0f", {1.5, 2.0, 2.5}, "1.50 2.000 2"},
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%g", {0.25}, "0.25"},
      {"100%% %d", {int64_t{-9223372036854775807LL - 1}}, "100% -9223372036854775808"},
      {"no placeholder", {"ignored", 3}, "no placeholder"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_TRUE(QvlFormatMessage(c.Format, c.Args, out)) << c.Format;
    EXPECT_EQ(out, c.Expected) << c.Format;
  }
}

TEST(MessageFormat, FailuresFallBackToTheRawText) {
  // Numbers are not widened either: %f refuses the integer 1.
  const std::pair<const char*, TQvlArgs> failing[] = {
      {"%s", {}},          {"%d", {"x"}}, {"%s", {1}},       {"%f", {1}},     {"%q", {1}},
      {"trailing %", {1}}, {"%5", {1}},   {"%*d", {"w", 1}}, {"%3:s", {"a"}},
  };
  for (const auto& [format, args] : failing) {
    std::string out;
    EXPECT_FALSE(QvlFormatMessage(format, args, out)) << format;
    // The prefix marks a text that could not be formatted; a successful one comes back without it.
    EXPECT_EQ(QvlFormatOrRaw(format, args, QvlInvalidMessagePrefix),
              std::string(QvlInvalidMessagePrefix) + format);
  }
  EXPECT_EQ(QvlFormatOrRaw("%s", {"x"}, QvlInvalidMessagePrefix), "x");
}

TEST(EngineError, CheckResultNegatesIn16Bits) {
  EXPECT_EQ(CheckResult(0), 0);
  try {
    CheckResult(-19);
    FAIL();
  } catch (const EQvlEngine& e) {
    EXPECT_EQ(e.Code(), 19);
    EXPECT_STREQ(e.what(), "Record not found");
  }
  try {
    CheckResultInternal(-3);
    FAIL();
  } catch (const EQvlEngine& e) {
    // The internal variant drops the number it was given: -3 surfaces as the silent code, not as
    // 3.
    EXPECT_EQ(e.Code(), QvlSilentErrorCode);
    // rfind from position 0 is a test for the beginning, so the rest of the message is left open.
    EXPECT_EQ(
        std::string(e.what()).rfind("Non-critical internal Quorvel exception (This exception is "
                                    "not visible outside the debugger.",
                                    0),
        0u);
  }
  EQvlCompilerError ce(25, "Unit1", "x := ;", 3, 6, {"x := ;"});
  EXPECT_STREQ(ce.what(), "Syntax error in expression \"x := ;\"");
  // The position travels in fields of the exception; the text above shows neither number.
  EXPECT_EQ(ce.ErrorLineNo, 3);
  EXPECT_EQ(ce.ErrorCharNo, 6);
  // Negative values pass through and positive ones become 0.
  EXPECT_EQ(ErrorPart(-5), -5);
  EXPECT_EQ(ErrorPart(7), 0);
}
