// Text, number and date conversions and the variant value.
#include "AnsiCodePage.h"
#include "ErrorText.h"
#include "SysConvert.h"
#include "Variants.h"

#include <cmath>
#include <gtest/gtest.h>

// A placeholder has to agree with its argument in both type and number, and a call that fails
// raises EConvertError instead of returning partly filled text.
TEST(Format, FillsTextAndNumbersAndRefusesMismatches) {
  EXPECT_EQ(Format("%s: %s. %s", {"Op", "text", "reason"}), "Op: text. reason");
  // %s takes a number as well as text, and a doubled percent sign prints one: 5 with "%s%%" gives
  // "5%".
  EXPECT_EQ(Format("Record %d not found, %s%%", {17, 5}), "Record 17 not found, 5%");
  // A wrong type and a missing argument share one message. It quotes the whole format string, so
  // the text "%s %s" appears in full although only its second placeholder lacks a value.
  EXPECT_EQ(ErrorText([] { Format("%d", {"x"}); }),
            "Format '%d' invalid or incompatible with argument");
  EXPECT_EQ(ErrorText([] { Format("%s %s", {"one"}); }),
            "Format '%s %s' invalid or incompatible with argument");
  // %x is refused even though an integer is supplied, and a percent sign that ends the string is
  // an error rather than printed text.
  EXPECT_THROW(Format("%x", {1}), EConvertError);
  EXPECT_THROW(Format("trailing %", {}), EConvertError);
}

// Names compare without regard to case, ASCII and accented letters alike, also where an
// ASCII start runs into accented letters; a prefix or a different letter is another name.
TEST(SameText, FoldsCaseOfPlainAndAccentedLetters) {
  // Two rows guard the borders of the folding. The Kelvin sign U+212A folds to k under Unicode
  // rules but must stay different from K here, and "ab" against "abő" has equal ASCII starts with
  // an accented letter left over on one side.
  const struct {
    const char* A;
    const char* B;
    bool Same;
  } cases[] = {
      {"QTY", "qty", true},           {"Invno", "INVNO", true},
      {"QTY", "QTX", false},          {"QTY", "QT", false},
      {"", "", true},                 {"SZÁMLA", "számla", true},
      {"TÉTEL_Ő", "tétel_ő", true},   {"ÁRFOLYAM", "arfolyam", false},
      {"NÉV1", "név2", false},        {"K", "\u212a", false},
      {"ŐSZ", "ősz", true},           {"ab", "abő", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SameText(c.A, c.B), c.Same) << c.A << " / " << c.B;
}

TEST(Integers, ReadDecimalAndHexAndRefuseOverflow) {
  // Blanks at the ends are ignored and a dollar sign introduces hexadecimal digits: $FF is 15 * 16
  // + 15 = 255.
  EXPECT_EQ(StrToInt(" -12 "), -12);
  EXPECT_EQ(StrToInt("$FF"), 255);
  // Both ends of the 64-bit range must be readable. The minimum has no positive counterpart, so
  // code that builds the positive number first and then negates it would overflow.
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  // The value is one above the 32-bit maximum. It would fit StrToInt64, so the narrower function
  // has to check its range instead of cutting bits off.
  EXPECT_EQ(ErrorText([] { StrToInt("2147483648"); }), "'2147483648' is not a valid integer value");
  // "1 2" shows that blanks are allowed at the ends but not between digits, and the last text is
  // one above INT64_MAX.
  for (const char* bad : {"", "abc", "12x", "1 2", "-", "9223372036854775808"})
    EXPECT_THROW(StrToInt64(bad), EConvertError) << bad;
}

TEST(Floats, UseTheUserDecimalSeparator) {
  // The rows are used in both directions, value to text and text back to value. The text carries
  // at most 15 significant digits, so 2/3 ends in a rounded 7.
  const struct {
    double value;
    const char* text;
  } cases[] = {{12.5, "12,5"}, {-3, "-3"},
               {0.1, "0,1"},   {1e20, "1E20"},
               {1e-5, "1E-5"}, {123456789012345678.0, "1,23456789012346E17"},
               {0, "0"},       {2.0 / 3, "0,666666666666667"}};
  for (const auto& c : cases) {
    EXPECT_EQ(FloatToStr(c.value), c.text);
    // The tolerance is relative because the text is rounded. The 18-digit value comes back 322 too
    // large, within its allowance of about 1235, while zero has no allowance and must return
    // exactly.
    EXPECT_NEAR(StrToFloat(c.text), c.value, std::fabs(c.value) * 1e-14) << c.text;
  }
  EXPECT_DOUBLE_EQ(StrToFloat(" -2,5 "), -2.5);
  EXPECT_DOUBLE_EQ(StrToFloat("1E3"), 1000);
  // The decimal separator in force is the comma, so a point is an error and not a second accepted
  // spelling.
  EXPECT_EQ(ErrorText([] { StrToFloat("12.5"); }), "'12.5' is not a valid floating point value");
  // "inf" and "nan" are words the C library parser accepts, and "1e999" exceeds the range of a
  // double; all three must be refused.
  for (const char* bad : {"", "inf", "nan", "1,2,3", "1e999", "--1", "1 000"})
    EXPECT_THROW(StrToFloat(bad), EConvertError) << bad;
}

TEST(Dates, EncodeAndDecodeAcrossTheRange) {
  // Day 0 is 30 December 1899 and earlier days are negative. 1 March 1900 is 61: 1 January is day
  // 2, then 31 days of January and 28 of February follow, as 1900 was no leap year.
  const struct {
    int y, m, d;
    double value;
  } cases[] = {{1899, 12, 30, 0},    {1900, 3, 1, 61},   {2000, 2, 29, 36585},
               {1800, 1, 1, -36522}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(EncodeDate(c.y, c.m, c.d), c.value);
    int y, m, d;
    DecodeDate(c.value, y, m, d);
    // Packing the parts into one number checks them together: 29 February 2000 becomes 20000229.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
  }
  EXPECT_EQ(ErrorText([] { EncodeDate(2023, 2, 29); }), "Invalid argument to date encode");
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  int y, m, d;
  EXPECT_THROW(DecodeDate(1e12, y, m, d), EConvertError);
}

TEST(Dates, TimeStampsCountTheFractionForwardBeforeDayZero) {
  // -1.25: one day back, then a quarter day forward in absolute value (6 hours).
  const TTimeStamp stamp = DateTimeToTimeStamp(-1.25);
  EXPECT_EQ(stamp.Date, DateDelta - 1);
  EXPECT_EQ(stamp.Time, 6 * 3600 * 1000);
  // The fraction has to be subtracted for days before zero: -1 - 0.25 gives -1.25, whereas adding
  // it would give -0.75.
  EXPECT_DOUBLE_EQ(TimeStampToDateTime(stamp), -1.25);
  const TDateTime value = EncodeDate(2024, 3, 15) + EncodeTime(9, 5, 7, 250);
  // The tolerance of 1e-9 days is about 0.09 milliseconds, so losing a single millisecond on the
  // way through the four conversions fails the test.
  EXPECT_NEAR(TimeStampToDateTime(MSecsToTimeStamp(TimeStampToMSecs(DateTimeToTimeStamp(value)))),
              value, 1e-9);
  // The message shows the second initializer before the first, hence 5.-1 for {-1, 5}.
  EXPECT_EQ(ErrorText([] {
              TimeStampToDateTime(TTimeStamp{-1, 5});
            }),
            "'5.-1' is not a valid timestamp");
  EXPECT_THROW(MSecsToTimeStamp(-1), EConvertError);
  // NaN compares false with any bound, so a test for values outside the range would let it pass;
  // it needs its own refusal.
  EXPECT_THROW(DateTimeToTimeStamp(NAN), EConvertError);
}

TEST(Dates, TextsFollowTheUserFormat) {
  const TDateTime day = EncodeDate(2024, 3, 5);
  EXPECT_EQ(DateToStr(day), "2024.03.05");
  // A value at midnight is written without its time part. The next check shows that the hour is
  // not padded, while minutes and seconds are.
  EXPECT_EQ(DateTimeToStr(day), "2024.03.05");
  EXPECT_EQ(DateTimeToStr(day + EncodeTime(9, 5, 7, 0)), "2024.03.05 9:05:07");
  EXPECT_EQ(TimeToStr(EncodeTime(12, 30, 5, 0)), "12:30:05");
  // In the pattern mm is the month and nn the minute, so the two cannot be swapped.
  EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", day + EncodeTime(1, 2, 3, 4)),
            "05.03.2024 01:02:03.004");

  // The count of digits decides the century, not the value: "24" becomes 2024 and "99" becomes
  // 1999, but "0024" stays the year 24. A closing point, hyphens and outer blanks are accepted.
  const struct {
    const char* text;
    int y, m, d;
  } good[] = {{"2024.03.05", 2024, 3, 5}, {"2024.3.5.", 2024, 3, 5}, {" 2024-03-05 ", 2024, 3, 5},
              {"24.03.05", 2024, 3, 5},   {"99.1.2", 1999, 1, 2},    {"0024.03.05", 24, 3, 5}};
  for (const auto& c : good)
    EXPECT_DOUBLE_EQ(StrToDate(c.text), EncodeDate(c.y, c.m, c.d)) << c.text;
  for (const char* bad :
       {"", "abc", "2024.13.01", "2024.02.30", "1.2.3.4", "2024.03.05x", "1234567890.1.1"})
    EXPECT_THROW(StrToDate(bad), EConvertError) << bad;
  EXPECT_EQ(ErrorText([] { StrToDate("2024.02.30"); }), "'2024.02.30' is not a valid date");

  EXPECT_DOUBLE_EQ(StrToTime("9:05"), EncodeTime(9, 5, 0, 0));
  EXPECT_DOUBLE_EQ(StrToTime("09:05:07.250"), EncodeTime(9, 5, 7, 250));
  EXPECT_EQ(ErrorText([] { StrToTime("25:00"); }), "'25:00' is not a valid time");
  // An hour alone is not a time; at least the minutes must follow.
  EXPECT_THROW(StrToTime("12"), EConvertError);
  EXPECT_DOUBLE_EQ(StrToDateTime("2024.03.05 9:05:07"), day + EncodeTime(9, 5, 7, 0));
  EXPECT_DOUBLE_EQ(StrToDateTime("2024.03.05"), day);
  // The error quotes the complete input although only the part after the date is wrong.
  EXPECT_EQ(ErrorText([] { StrToDateTime("2024.03.05 x"); }),
            "'2024.03.05 x' is not a valid date and time");
}

TEST(Variant, ConvertsBetweenTypesAsTheToolkit) {
  // Each row gives one value and its expected reading as text, integer, double and boolean. True
  // counts as -1, and halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and "1,5" gives
  // 2. An unassigned variant reads as empty, zero and false.
  const struct {
    Variant value;
    const char* text;
    int64_t integer;
    double number;
    bool boolean;
  } cases[] = {
      {Variant(true), "True", -1, -1, true},
      {Variant(42), "42", 42, 42, true},
      {Variant(2.5), "2,5", 2, 2.5, true},
      {Variant(3.5), "3,5", 4, 3.5, true},
      {Variant("17"), "17", 17, 17, true},
      {Variant(u"1,5"), "1,5", 2, 1.5, true},
      {Variant(int64_t(1) << 40), "1099511627776", int64_t(1) << 40, 1099511627776.0, true},
      {Variant(), "", 0, 0, false},
      {Variant("False"), "False", -1, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.AsString(), c.text);
    // The text "False" is checked as text and boolean only; the numbers in its row are not
    // compared.
    if (c.value.VarType() != varString || std::string(c.text) != "False") {
      EXPECT_EQ(c.value.AsInt64(), c.integer) << c.text;
      EXPECT_DOUBLE_EQ(c.value.AsDouble(), c.number) << c.text;
    }
    EXPECT_EQ(c.value.AsBoolean(), c.boolean) << c.text;
  }
  // The C++ type of the argument selects the tag, not the size of the value: the same 5 gets four
  // different tags here.
  EXPECT_EQ(Variant(int16_t(5)).VarType(), varSmallint);
  EXPECT_EQ(Variant(uint8_t(5)).VarType(), varByte);
  EXPECT_EQ(Variant(5u).VarType(), varLongWord);
  EXPECT_EQ(Variant(5L).VarType(), varInt64);
  // Currency keeps four decimals, so 1.23456 is rounded to 1.2346 when the variant is made or
  // read.
  EXPECT_EQ(Variant::FromCurrency(1.23456).AsDouble(), 1.2346);
  EXPECT_EQ(Variant::FromDateTime(EncodeDate(2024, 3, 5)).AsString(), "2024.03.05");
  EXPECT_EQ(Variant(u"árvíztűrő").AsString(), "árvíztűrő");
  EXPECT_EQ(Variant("árvíztűrő").AsWideString(), u"árvíztűrő");
}

TEST(Variant, RefusesWhatDoesNotConvert) {
  // Null is stricter than an unassigned variant, which reads as an empty string. Code that wants
  // empty text for Null has to use VarToStr.
  EXPECT_EQ(ErrorText([] { Null().AsString(); }),
            "Could not convert variant of type (Null) into type (String)");
  EXPECT_EQ(VarToStr(Null()), "");
  EXPECT_THROW(Null().AsInteger(), EVariantTypeCastError);
  EXPECT_THROW(Variant("x").AsInt64(), EVariantTypeCastError);
  EXPECT_THROW(Variant("x").AsDateTime(), EVariantTypeCastError);
  EXPECT_THROW(Variant(true).AsDateTime(), EVariantTypeCastError);
  // 3e9 is a valid number that is too large for 32 bits, so this is reported as an overflow and
  // not as a failed cast.
  EXPECT_EQ(ErrorText([] { Variant(3e9).AsInteger(); }),
            "Overflow while converting variant of type (Double) into type (Integer)");
  EXPECT_THROW(Variant(1e300).AsInt64(), EVariantOverflowError);
  EXPECT_THROW(Variant(NAN).AsInt64(), EVariantOverflowError);
  EXPECT_THROW(VarArrayOf({1, 2}).AsString(), EVariantTypeCastError);
  // Array items count from zero, so index 1 is already outside an array of one.
  EXPECT_THROW(VarArrayOf({1}).ArrayItem(1), EVariantError);
}

TEST(Variant, ArraysBytesAndSameValue) {
  const Variant array = VarArrayOf({1, "two", Null()});
  ASSERT_TRUE(array.IsArray());
  EXPECT_EQ(array.ArrayCount(), 3);
  EXPECT_EQ(array.ArrayItem(1).AsString(), "two");
  const Variant bytes = Variant::FromBytes({1, 2, 255});
  EXPECT_TRUE(bytes.IsBytes());
  EXPECT_EQ(bytes.ArrayItem(2).AsInteger(), 255);
  // The bytes of wide text are its 16-bit units with the low byte first, two per letter.
  EXPECT_EQ(Variant(u"AB").AsBytes(), (std::vector<uint8_t>{'A', 0, 'B', 0}));

  // Unlike in SQL, Null equals Null. Neither Null nor an unassigned variant equals 0, even though
  // the unassigned one converts to 0.
  EXPECT_TRUE(Null() == Null());
  EXPECT_FALSE(Null() == Variant(0));
  EXPECT_FALSE(Variant() == Variant(0));
  EXPECT_TRUE(Variant(1) == Variant(1.0));
  EXPECT_TRUE(Variant("a") == Variant(u"a"));
  // Values of different types are compared after conversion, with the decimal comma understood.
  // Text that is no number, as in the next check, makes the two unequal instead of raising an
  // error.
  EXPECT_TRUE(Variant("1,5") == Variant(1.5));
  EXPECT_FALSE(Variant("a") == Variant(1));
  EXPECT_TRUE(array == VarArrayOf({1, "two", Null()}));
  // Arrays of different length are unequal even when the shorter one matches the start of the
  // longer.
  EXPECT_FALSE(array == VarArrayOf({1, "two"}));
  EXPECT_TRUE(bytes == Variant::FromBytes({1, 2, 255}));
}
