// Literal texts into typed values: the literal reading of numbers, dates, times and
// Booleans, the conversion of a text by column type, and the engine text of a value.
#include "ExpressionTestSupport.h"
#include "QplCompiler.h"
#include "QvlExpression.h"
#include "QvlFieldCodecs.h"
#include "QvlMessages.h"
#include "QvlNumericTypes.h"

#include <gtest/gtest.h>

namespace {

// The engine text of a converted literal, or "#<code>: <message>" of its error.
std::string Literal(const std::string& text, int16_t* typeCode = nullptr) {
  // Success and failure both come back as one string, so a test can compare a value and an
  // expected error with the same EXPECT_EQ.
  return TextOrEngineError([&] {
    TQvlDataValue value;
    // ParseLiteralDescription chooses the type from the text and hands it back through this
    // pointer, so the pointer may be read only after the call has succeeded.
    const TQvlDataType* type = nullptr;
    ParseLiteralDescription(text, value, type);
    // Reached only when parsing succeeded; after an engine error the caller's variable keeps its
    // old content.
    if (typeCode) *typeCode = type->ColumnType();
    return DataValueToString(value, type);
  });
}

// The column type steers the conversion here, not the look of the text. The type pointer is taken
// by value, so the conversion can fill in or replace it without touching the caller's pointer; an
// enumeration passes its own type to make its names known.
std::string Converted(const std::string& text, int16_t columnType, bool local = false,
                      const TQvlDataType* type = nullptr) {
  return TextOrEngineError([&] {
    TQvlDataValue value;
    StringToDataValue(text, columnType, value, local, type);
    // A type still null after the call means the conversion found none for this column type and
    // raised no error; formatting needs a type, so a fixed marker stands in for the text.
    return type ? DataValueToString(value, type) : std::string("(no type)");
  });
}

TEST(Literals, TheCharactersOfALiteralDecideItsType) {
  // The integer rows sit on the 64-bit limit: 9223372036854775807 still fits, while one more
  // becomes a float. That float prints all its digits because 2^63 is a power of two and has an
  // exact binary form.
  struct TCase {
    const char* Text;
    int16_t Type;
    const char* Value;
  } cases[] = {
      {"2015.08.09", qctDate, "09.08.2015"},
      {"09.08.2015", qctDate, "09.08.2015"},
      {"1.2.15", qctDate, "01.02.2015"},
      {"2015.08.09_12:30:00", qctDateTime, "09.08.2015_12:30:00.000"},
      {"9.8.2015_7:05", qctDateTime, "09.08.2015_07:05:00.000"},
      {"12:30", qctTime, "12:30:00.000"},
      {"23:59:59.999", qctTime, "23:59:59.999"},
      {"TRUE", qctBoolean, "True"},
      {"false", qctBoolean, "False"},
      {"12", qctInt64, "12"},
      {"9223372036854775807", qctInt64, "9223372036854775807"},
      {"9223372036854775808", qctFloat, "9223372036854775808"},
      {"1.5", qctFloat, "1.5"},
      {"1E5", qctFloat, "100000"},
      {"2.5e-3", qctFloat, "0.0025"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // Keeps this start value if the literal raises an error, so the type check below does not pick
    // up a result from the previous case.
    int16_t type = -9;
    EXPECT_EQ(Literal(c.Text, &type), c.Value);
    EXPECT_EQ(type, c.Type);
  }
}

TEST(Literals, UnreadableLiteralsRaiseTheirCodes) {
  EXPECT_EQ(Literal("1.2.3.4"), "#41: Expression not complete");
  EXPECT_EQ(Literal("abc"), "#46: \"abc\" is not a valid number");
  EXPECT_EQ(Literal("1E"), "#46: \"1E\" is not a valid number");
  // A date or time that fails in literal reading reports the timestamp code 158, whereas
  // conversion by column type reports 137 for a date and 140 for a time.
  EXPECT_EQ(Literal("32.13.2015"), "#158: \"32.13.2015\" is not a valid timestamp");
  EXPECT_EQ(Literal("25:00"), "#158: \"25:00\" is not a valid timestamp");
  // The underscore joins date and time, so this fails as a timestamp and not as a number the way
  // "abc" does.
  EXPECT_EQ(Literal("1_x"), "#158: \"1_x\" is not a valid timestamp");
  // 2015 is not a leap year, so the day is checked against the month and year and not just against
  // 31.
  EXPECT_EQ(Literal("2015.02.29"), "#158: \"2015.02.29\" is not a valid timestamp");
}

TEST(Literals, TextsConvertByColumnType) {
  struct TCase {
    const char* Text;
    int16_t ColumnType;
    bool Local;
    // Holds the engine text of the value or, for rows that must fail, the complete error text.
    const char* Value;
  } cases[] = {
      // Dates: the engine's forms and the fixed user form; with local formats the user's
      // yyyy.MM.dd only.
      {"2015.01.31", qctDate, false, "31.01.2015"},
      {"31.01.2015", qctDate, false, "31.01.2015"},
      {"1/31/2015", qctDate, false, "31.01.2015"},
      {"2015-01-31", qctDate, false, "31.01.2015"},
      {"2015.13.01", qctDate, false, "#137: \"2015.13.01\" is not a valid date"},
      {"2015.01.31", qctDate, true, "31.01.2015"},
      {"31.01.2015", qctDate, true, "#137: \"31.01.2015\" is not a valid date"},
      {"12:30", qctTime, false, "12:30:00.000"},
      {"24:01", qctTime, false, "#140: \"24:01\" is not a valid time"},
      {"2015.01.31_12:00", qctDateTime, false, "31.01.2015_12:00:00.000"},
      {"31.01.2015 12:00", qctDateTime, false, "31.01.2015_12:00:00.000"},
      {"2015.01.31 12:00", qctDateTime, true, "31.01.2015_12:00:00.000"},
      {"31.01.2015_x", qctDateTime, false, "#158: \"31.01.2015_x\" is not a valid timestamp"},
      // Numbers: the engine format; the user's decimal comma only with local formats.
      {"1.5", qctFloat, false, "1.5"},
      {"1,5", qctFloat, true, "1.5"},
      {"1,5", qctFloat, false, "#46: \"1,5\" is not a valid number"},
      {"x", qctFloat, true, "#46: \"x\" is not a valid number"},
      {"42", qctLongInt, false, "42"},
      {"-7", qctInt16, false, "-7"},
      {"4x", qctInt64, false, "#46: \"4x\" is not a valid number"},
      // Booleans: Ja / True, Nein / False in any case.
      {"ja", qctBoolean, false, "True"},
      {"TRUE", qctBoolean, false, "True"},
      {"nein", qctBoolean, false, "False"},
      {"False", qctBoolean, false, "False"},
      {"yes", qctBoolean, false, "#44: Type mismatch: \"yes\"->Boolean"},
      // Texts as they are.
      {"it's", qctString, false, "it's"},
      {"Ωmega", qctWideString, false, "Ωmega"},
      {"3", qctEnum, false, "3"},
      {"{00000000-0000-0000-0000-000000000001}", qctGuid, false,
       "{00000000-0000-0000-0000-000000000001}"},
      {"{x}", qctGuid, false, "#46: \"{x}\" is not a valid number"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // No type is passed, so each row also shows that the conversion supplies one from the column
    // type alone.
    EXPECT_EQ(Converted(c.Text, c.ColumnType, c.Local), c.Value);
  }
}

TEST(Literals, EnumerationNamesConvertThroughTheGivenType) {
  const TQvlDataType* colours =
      TQvlDataType::GetEnumType(true, false, "Red,Green,Blue", ',', '"', 6);
  EXPECT_EQ(Converted("Green", qctEnum, false, colours), "Green");
  // Digits are taken as a position counted from one: 2 in Red, Green, Blue is Green.
  EXPECT_EQ(Converted("2", qctEnum, false, colours), "Green");
  EXPECT_EQ(Converted("Purple", qctEnum, false, colours), "#50: Unknown identifier \"Purple\"");
  // Without an enumeration type there are no names to search, so any name fails like an unknown
  // one, while digits such as "3" in the table above still convert and print as digits.
  EXPECT_EQ(Converted("Purple", qctEnum), "#50: Unknown identifier \"Purple\"");
}

TEST(Literals, ColumnTypesWithoutAValueTypeGiveNothing) {
  EXPECT_EQ(Converted("x", 14), "(no type)");
  EXPECT_EQ(Converted("x", 22), "(no type)");
  const TQvlDataType* integer = TQvlDataType::GetQuorvelPLDataType(qctInt64);
  TQvlDataValue value;
  // The same value is formatted twice, and the order matters: freshly constructed it gives an
  // empty text, and only after SetNull does it give the null marker.
  EXPECT_EQ(DataValueToString(value, integer), "");
  integer->SetNull(value);
  EXPECT_EQ(DataValueToString(value, integer), "<null>");
}

} // namespace
