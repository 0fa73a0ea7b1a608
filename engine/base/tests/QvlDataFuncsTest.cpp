/*
 * Checks the functions that compute on typed data values, both through the registry, which finds
 * them by name and works out their result types, and by calling the function bodies directly. A
 * TCall collects the values of one call with their types in parallel; a Run helper passes both to
 * a body with a result type and turns the answer into a plain C++ value, using a marker for null.
 * The result type is part of the test, since text results are cut to its length. Failures are
 * compared by error code and, where given, by the message arguments.
 */
#include "QvlDataFuncs.h"
#include "QvlNumericTypes.h"
#include "QvlStringTypes.h"

#include "ValueTestSupport.h"
#include "hvDateUtils.h"
#include "hvStrUtils.h"

#include <cmath>
#include <functional>
#include <set>

namespace {

using TBody = void (*)(TQvlDataValue&, TQvlFuncValues, TQvlFuncTypes, const TQvlDataType*);

// Tests below compare types by address, so equal arguments have to give the same object each time.
const TQvlDataType* Type(int16_t code, bool nullable = true) {
  return TQvlDataType::GetDataType(code, nullable, int16_t(6));
}
// The default length of 100 also bounds what RunWide can return, so tests of cutting pass a
// shorter type.
const TQvlDataType* WideType(int32_t length = 100) {
  return TQvlDataType::GetStringType(qctWideString, true, length, "", 6);
}
const TQvlDataType* AnsiType(int32_t length = 100) {
  return TQvlDataType::GetStringType(qctString, true, length, "", 6);
}

// The arguments of one call, built in parameter order.
struct TCall {
  std::vector<TQvlDataValue> Values;
  // Types[i] describes Values[i]; a body needs both to read an argument.
  std::vector<const TQvlDataType*> Types;

  // The reserve keeps references handed out by Next valid while more arguments are added. The
  // longest call here has seven, for MakeDateTime; a call with more than eight would move the
  // values.
  TCall() { Values.reserve(8); }
  // The only place that adds to the two vectors, so they stay the same length. The returned value
  // is still unset and the caller must store into it.
  TQvlDataValue& Next(const TQvlDataType* type) {
    Types.push_back(type);
    return Values.emplace_back();
  }
  // Returning the object allows chains such as TCall().W(u"a").Int(5); the temporary lives until
  // the end of the full expression, which covers the call of the body. Numbers beyond 32 bits are
  // passed with qctInt64.
  TCall& Int(int64_t n, int16_t code = qctLongInt) {
    Type(code)->SetInteger(Next(Type(code)), n);
    return *this;
  }
  TCall& Float(double x) {
    Type(qctFloat)->SetDouble(Next(Type(qctFloat)), x);
    return *this;
  }
  // The type holds 100 characters, so longer texts are added through Next with a memo type
  // instead.
  TCall& W(const std::u16string& s) {
    WideType()->SetWideString(Next(WideType()), s);
    return *this;
  }
  TCall& A(const std::string& s) {
    AnsiType()->SetAnsiString(Next(AnsiType()), s);
    return *this;
  }
  // A null still needs a type, because the body asks the type whether the value is null.
  TCall& Null(const TQvlDataType* type) {
    type->SetNull(Next(type));
    return *this;
  }
  TCall& Date(int y, int m, int d) {
    Type(qctDate)->SetDate(Next(Type(qctDate)), PackDate(y, m, d));
    return *this;
  }
  // A time column holds ticks, whereas a time stamp takes its time part in milliseconds, so just
  // this builder converts.
  TCall& Time(int h, int n, int s, int ms) {
    Type(qctTime)->SetTime(Next(Type(qctTime)), MsToTicks(EncodeTimeMs(h, n, s, ms)));
    return *this;
  }
  TCall& Stamp(int y, int m, int d, int h, int n, int s, int ms) {
    Type(qctDateTime)
        ->SetTimeStamp(Next(Type(qctDateTime)),
                       MakeQvlTimeStamp(PackDate(y, m, d), EncodeTimeMs(h, n, s, ms)));
    return *this;
  }
};

// Keeps null apart from an empty text, which is a valid result of many functions here.
const std::u16string NullText = u"<null>";

std::u16string RunWide(TBody body, const TCall& c, const TQvlDataType* resultType = WideType()) {
  TQvlDataValue r;
  body(r, c.Values, c.Types, resultType);
  // Null is asked before the text is read, so a null result never reaches GetWideString.
  return resultType->IsNull(r) ? NullText : resultType->GetWideString(r);
}
std::string RunAnsi(TBody body, const TCall& c, const TQvlDataType* resultType = AnsiType()) {
  TQvlDataValue r;
  body(r, c.Values, c.Types, resultType);
  return resultType->IsNull(r) ? "<null>" : resultType->GetAnsiString(r);
}
// The float result; NaN stands for null.
double RunFloat(TBody body, const TCall& c) {
  TQvlDataValue r;
  body(r, c.Values, c.Types, Type(qctFloat));
  return Type(qctFloat)->IsNull(r) ? NAN : Type(qctFloat)->GetDouble(r);
}
// Has no marker for null, so it suits only calls that must produce a stamp.
TQvlTimeStamp RunStamp(TBody body, const TCall& c) {
  TQvlDataValue r;
  body(r, c.Values, c.Types, Type(qctDateTime));
  TQvlTimeStamp stamp;
  Type(qctDateTime)->GetTimeStamp(r, stamp);
  return stamp;
}
// The integer result; -999 stands for null.
int64_t RunInt(TBody body, const TCall& c, int16_t code = qctInt64) {
  TQvlDataValue r;
  body(r, c.Values, c.Types, Type(code));
  return Type(code)->IsNull(r) ? -999 : Type(code)->GetInteger(r);
}

} // namespace

TEST(DataFuncRegistry, EntriesNamesAndParameters) {
  // Stops the test on a different count, before the fixed positions below are used.
  ASSERT_EQ(TQvlDataFunc::DataFuncCount(), 28);
  EXPECT_EQ(TQvlDataFunc::GetDataFunc(12)->Name(), "Week");
  EXPECT_EQ(TQvlDataFunc::GetDataFunc(13)->Name(), "Day") << "Day sits between Week and DayOfWeek";
  EXPECT_EQ(TQvlDataFunc::GetDataFunc(14)->Name(), "DayOfWeek");

  const TQvlDataFunc* f = nullptr;
  // Lookup ignores case, and the public name may differ from the identifier: ArcTan is dfiAtan.
  for (const char* name : {"ArcTan", "arctan", "ARCTAN"}) {
    ASSERT_TRUE(TQvlDataFunc::FindDataFunc(name, f)) << name;
    EXPECT_EQ(f->Id(), dfiAtan);
  }
  // NumStr, SubStr and Abs have function bodies, tested further down, but cannot be found by name.
  for (const char* name : {"NumStr", "SubStr", "Abs", ""}) {
    // A pointer that is neither null nor valid shows that a failed lookup really writes null; it
    // is never followed.
    f = reinterpret_cast<const TQvlDataFunc*>(1);
    EXPECT_FALSE(TQvlDataFunc::FindDataFunc(name, f)) << name;
    EXPECT_EQ(f, nullptr);
  }

  ASSERT_TRUE(TQvlDataFunc::FindDataFunc("NewGuid", f));
  EXPECT_EQ(f->MinParams(), 0);
  EXPECT_EQ(f->MaxParams(), 0);
  EXPECT_EQ(f->ClassName(), "");
  const auto* guidType = f->CalcResultType({});
  EXPECT_EQ(guidType->ColumnType(), qctGuid);
  // With no arguments there is nothing a null could come from, and the result type takes none.
  EXPECT_FALSE(guidType->Nullable());

  ASSERT_TRUE(TQvlDataFunc::FindDataFunc("FillStr", f));
  EXPECT_EQ(f->MinParams(), 3);
  EXPECT_EQ(f->MaxParams(), 3);
  ASSERT_TRUE(TQvlDataFunc::FindDataFunc("MakeDateTime", f));
  EXPECT_EQ(f->Id(), dfiMakeTimeStamp);
  // The two optional parameters are the seconds and the milliseconds.
  EXPECT_EQ(f->MinParams(), 5);
  EXPECT_EQ(f->MaxParams(), 7);
  // Parameters count from 0, so 6 is the last of seven and 7 is already outside.
  EXPECT_EQ(f->GetParameterColumnType(6), qctInt16);
  EXPECT_THROW(f->GetParameterColumnType(7), EListError);
}

TEST(DataFuncRegistry, ResultTypes) {
  const TQvlDataFunc* f = nullptr;
  auto resultOf = [&](const char* name, std::vector<const TQvlDataType*> args = {}) {
    // EXPECT is needed here because ASSERT returns without a value, which a lambda that returns a
    // type does not allow.
    EXPECT_TRUE(TQvlDataFunc::FindDataFunc(name, f)) << name;
    return f->CalcResultType(args);
  };
  const auto* sin = resultOf("Sin");
  EXPECT_EQ(sin, TQvlDataType::GetFloatType(qctFloat, true, 4, 6));
  // LeftStr takes over the type of its first argument, length included, since a part cannot be
  // longer than the whole.
  EXPECT_EQ(resultOf("LeftStr", {AnsiType(7), Type(qctLongInt)}), AnsiType(7));
  // 16 characters hold the hexadecimal digits of a 64-bit number.
  EXPECT_EQ(resultOf("HexStr"), WideType(16));
  EXPECT_EQ(resultOf("DayOfWeek"), WideType(20));
  // String results from their field sizes: room for 18, 38 and 58 characters.
  for (auto [name, length] : {std::pair{"TimeStr", 18}, {"DateStr", 38}, {"DateTimeStr", 58}}) {
    const auto* s = dynamic_cast<const TQvlAnsiStringType*>(resultOf(name));
    // Ends the test before a failed cast is followed as a null pointer.
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->MaxLength(), length) << name;
  }
  // The first pair is spelled out so that the element type can be deduced; the others convert to
  // it.
  for (auto [name, code] : {std::pair{"Year", qctInt16},
                            {"Month", qctByte},
                            {"Pos", qctLongInt},
                            {"MakeTime", qctTime},
                            {"CombineDateTime", qctDateTime}}) {
    const auto* t = resultOf(name);
    EXPECT_EQ(t->ColumnType(), code) << name;
    EXPECT_TRUE(t->Nullable()) << name;
    EXPECT_EQ(t->Level(), 6) << name;
  }
}

TEST(DataFuncRegistry, NullArgumentsGiveNullWithoutRaising) {
  // Every registry function, called through Calculate with null arguments of its own
  // parameter types, answers null (MakeDate and the like do not check a null date).
  for (int32_t i = 0; i < TQvlDataFunc::DataFuncCount(); ++i) {
    const TQvlDataFunc* f = TQvlDataFunc::GetDataFunc(i);
    // Without parameters there is no null to pass, as with NewGuid.
    if (f->MaxParams() == 0) continue;
    TCall c;
    // Goes up to MaxParams, so optional parameters are passed as explicit nulls rather than left
    // out.
    for (int16_t p = 0; p < f->MaxParams(); ++p)
      c.Null(f->GetParameterColumnType(p) == qctWideString ? WideType()
                                                           : Type(f->GetParameterColumnType(p)));
    const TQvlDataType* resultType = f->CalcResultType(c.Types);
    TQvlDataValue r;
    EXPECT_NO_THROW(f->Calculate(c.Values, c.Types, r, resultType)) << f->Name();
    EXPECT_TRUE(resultType->IsNull(r)) << f->Name();
  }
  // A function body outside the registry as well.
  EXPECT_EQ(RunInt(FuncInt, TCall().Null(Type(qctFloat))), -999);
}

TEST(DataFuncRegistry, CalculateDispatchesWithDefaultsFilledIn) {
  const TQvlDataFunc* f = nullptr;
  ASSERT_TRUE(TQvlDataFunc::FindDataFunc("MakeTime", f));
  TCall c;
  // Only hour and minute are given; seconds and milliseconds come out as 0 in the expected time.
  c.Int(9, qctByte).Int(30, qctByte);
  TQvlDataValue r;
  f->Calculate(c.Values, c.Types, r, f->CalcResultType(c.Types));
  EXPECT_EQ(Type(qctTime)->GetTime(r), MsToTicks(EncodeTimeMs(9, 30, 0, 0)));

  ASSERT_TRUE(TQvlDataFunc::FindDataFunc("fillstr", f));
  TCall fill;
  fill.W(u"ab").W(u"xy").Int(5);
  TQvlDataValue s;
  const auto* rt = f->CalcResultType(fill.Types);
  f->Calculate(fill.Values, fill.Types, s, rt);
  // The fill text repeats and is cut at the length: "ab" plus "xyx" makes five characters.
  EXPECT_EQ(rt->GetWideString(s), u"abxyx");

  // Too few arguments for the body: error 177, not a read past the array.
  ExpectEngineError([] { RunWide(FuncPos, TCall().W(u"a")); }, 177);
}

TEST(DataFuncText, Examples) {
  struct TCase {
    const char* What;
    TBody Body;
    // Fills a new call when the case runs, so the table itself holds no data values.
    std::function<void(TCall&)> Args;
    std::u16string Expected;
  };
  // SubStr counts from 1: start 3 with count 2 takes "cd" from "abcdef", a start of 0 or past the
  // end gives an empty text, and a missing or negative count takes the rest. The trim functions
  // use just the first character of their second text, so "yxay" with "yx" loses both y and keeps
  // "xa"; an empty second text means blanks.
  const TCase cases[] = {
      {"FillStr", FuncFillStr, [](TCall& c) { c.W(u"ab").W(u"xy").Int(5); }, u"abxyx"},
      {"FillStr short", FuncFillStr, [](TCall& c) { c.W(u"abc").W(u"x").Int(2); }, u"abc"},
      {"SubStr 3 2", FuncSubStr, [](TCall& c) { c.W(u"abcdef").Int(3).Int(2); }, u"cd"},
      {"SubStr 2", FuncSubStr, [](TCall& c) { c.W(u"abcdef").Int(2); }, u"bcdef"},
      {"SubStr 2 10", FuncSubStr, [](TCall& c) { c.W(u"abcdef").Int(2).Int(10); }, u"bcdef"},
      {"SubStr 0", FuncSubStr, [](TCall& c) { c.W(u"abcdef").Int(0).Int(2); }, u""},
      {"SubStr 7", FuncSubStr, [](TCall& c) { c.W(u"abcdef").Int(7); }, u""},
      {"SubStr 2 -1", FuncSubStr, [](TCall& c) { c.W(u"abcdef").Int(2).Int(-1); }, u"bcdef"},
      {"SubStr huge count", FuncSubStr,
       [](TCall& c) { c.W(u"abcdef").Int(6).Int(INT64_MAX, qctInt64); }, u"f"},
      {"SubStr null count", FuncSubStr, [](TCall& c) { c.W(u"abc").Int(1).Null(Type(qctLongInt)); },
       NullText},
      {"Trim", FuncTrim, [](TCall& c) { c.W(u"xxaxx").W(u"x"); }, u"a"},
      {"TrimRight all", FuncTrimRight, [](TCall& c) { c.W(u"xxx").W(u"x"); }, u""},
      {"TrimLeft blank", FuncTrimLeft, [](TCall& c) { c.W(u"  a ").W(u""); }, u"a "},
      {"Trim first char", FuncTrim, [](TCall& c) { c.W(u"yxay").W(u"yx"); }, u"xa"},
      {"LeftStr 5", FuncLeftStr, [](TCall& c) { c.W(u"abc").Int(5); }, u"abc"},
      {"LeftStr 0", FuncLeftStr, [](TCall& c) { c.W(u"abc").Int(0); }, u""},
      {"LeftStr -1", FuncLeftStr, [](TCall& c) { c.W(u"abc").Int(-1); }, u""},
      {"LeftStr 2", FuncLeftStr, [](TCall& c) { c.W(u"abc").Int(2); }, u"ab"},
      {"RightStr 5", FuncRightStr, [](TCall& c) { c.W(u"abc").Int(5); }, u"abc"},
      {"RightStr -1", FuncRightStr, [](TCall& c) { c.W(u"abc").Int(-1); }, u""},
      {"RightStr 2", FuncRightStr, [](TCall& c) { c.W(u"abc").Int(2); }, u"bc"},
      {"Replicate", FuncReplicate, [](TCall& c) { c.W(u"ab").Int(3); }, u"ababab"},
      {"Replicate 0", FuncReplicate, [](TCall& c) { c.W(u"ab").Int(0); }, u""},
      {"Replace", FuncReplace, [](TCall& c) { c.W(u"aaa").W(u"aa").W(u"b"); }, u"ba"},
      {"Replace empty old", FuncReplace, [](TCall& c) { c.W(u"abc").W(u"").W(u"x"); }, u"abc"},
      {"Replace null new", FuncReplace, [](TCall& c) { c.W(u"abc").W(u"b").Null(WideType()); },
       u"abc"},
      {"Replace null S", FuncReplace, [](TCall& c) { c.Null(WideType()).W(u"b").W(u"c"); },
       NullText},
      {"Chr", FuncChr, [](TCall& c) { c.Int(65); }, u"A"},
      {"Chr 0x151", FuncChr, [](TCall& c) { c.Int(0x151); }, u"\u0151"},
      {"HexStr 4", FuncHexStr, [](TCall& c) { c.Int(255).Int(4); }, u"00FF"},
      {"HexStr 20", FuncHexStr, [](TCall& c) { c.Int(255).Int(20); }, u"00000000000000FF"},
      {"HexStr no digits", FuncHexStr, [](TCall& c) { c.Int(0xABC); }, u"ABC"},
      {"HexStr negative", FuncHexStr, [](TCall& c) { c.Int(-1, qctInt64).Int(2); },
       u"FFFFFFFFFFFFFFFF"},
      {"Upper", FuncUpper, [](TCall& c) { c.W(u"\u00e1bc"); }, u"\u00c1BC"},
      {"Lower", FuncLower, [](TCall& c) { c.W(u"ABC"); }, u"abc"},
  };
  // Replace goes from left to right and does not search its own output: "aaa" with "aa" to "b"
  // gives "ba". A null replacement leaves the text as it is, whereas a null source gives null. The
  // digits of HexStr are a minimum, held to 16: 255 with 4 gives 00FF, and -1 with 2 still shows
  // all sixteen digits.
  for (const auto& t : cases) {
    TCall c;
    t.Args(c);
    EXPECT_EQ(RunWide(t.Body, c), t.Expected) << t.What;
  }
}

TEST(DataFuncText, PositionsCountsLengthsAndCodes) {
  // The text sought comes first, positions count from 1, and 0 means not found.
  EXPECT_EQ(RunInt(FuncPos, TCall().W(u"b").W(u"abc")), 2);
  EXPECT_EQ(RunInt(FuncPos, TCall().W(u"x").W(u"abc")), 0);
  EXPECT_EQ(RunInt(FuncPos, TCall().A("c").A("abc")), 3);
  // "aa" starts at positions 1, 2 and 3 of "aaaa".
  EXPECT_EQ(RunInt(FuncScan, TCall().W(u"aa").W(u"aaaa")), 3) << "overlapping ones count";
  EXPECT_EQ(RunInt(FuncLength, TCall().W(u"h\u00e9t")), 3);
  EXPECT_EQ(RunInt(FuncLength, TCall().A("")), 0);
  // An empty text has no first character, so the answer is null, although its length is a plain 0.
  EXPECT_EQ(RunInt(FuncAscii, TCall().W(u"")), -999);
  EXPECT_EQ(RunInt(FuncAscii, TCall().W(u"\u0151x")), 0x151);
  // Chr of a code outside UTF-16 code units: a range error, not a wrapped character.
  ExpectEngineError([] { RunWide(FuncChr, TCall().Int(65601)); }, 81,
                    {"65601", "Integer", "0", "65535"});
}

TEST(DataFuncText, AnsiTextsStayAnsi) {
  // "őrült" in Windows-1250: ő is byte 0xF5.
  const std::string s = "\xF5r\xFClt";
  // The escape \xF5 ends at the r because that is no hexadecimal digit. A letter from a to f
  // directly after an escape would be read as part of it, so such a text has to be split into two
  // literals.
  EXPECT_EQ(RunAnsi(FuncLeftStr, TCall().A(s).Int(2)), "\xF5r");
  EXPECT_EQ(RunAnsi(FuncRightStr, TCall().A(s).Int(3)), "\xFClt");
  EXPECT_EQ(RunAnsi(FuncSubStr, TCall().A(s).Int(2).Int(2)), "r\xFC");
  // The fill character of a wide Chars is taken as the same character in the ANSI text,
  // not as the low byte of its code (which would be 'Q' for U+0151).
  EXPECT_EQ(RunAnsi(FuncTrim, TCall().A("\xF5QaQ\xF5").W(u"\u0151")), "QaQ");
  // The result goes through the result type: cut to its length.
  EXPECT_EQ(RunAnsi(FuncLeftStr, TCall().A("abcdef").Int(5), AnsiType(3)), "abc");
}

TEST(DataFuncText, LongResultsAreBoundedByTheResultType) {
  // A count that would overflow the length or exhaust memory stops at the room.
  EXPECT_EQ(RunWide(FuncReplicate, TCall().W(u"ab").Int(INT64_MAX / 2, qctInt64), WideType(5)),
            u"ababa");
  // The count asks for two billion characters, but the type has room for four: "a" and three times
  // "b".
  EXPECT_EQ(RunWide(FuncFillStr, TCall().W(u"a").W(u"b").Int(2147483647), WideType(4)), u"abbb");

  // A length below the text's own, however negative, leaves the text unchanged.
  for (int64_t length :
       {int64_t(0), int64_t(-1), int64_t(-4294967295), int64_t(-2147483649), INT64_MIN})
    EXPECT_EQ(RunWide(FuncFillStr, TCall().W(u"abc").W(u"x").Int(length, qctInt64)), u"abc")
        << length;

  // Results without a length of their own (Memo, or a type that takes no text) stop at a
  // sane limit with error 81 instead of building the text.
  const auto* memo = TQvlDataType::GetDataType(qctWideMemo, true, 6);
  // Error arguments are compared as text, so the limit is converted once for all the checks below.
  const std::string limit = IntText(QvlMaxFuncTextLength);
  EXPECT_EQ(RunWide(FuncFillStr, TCall().W(u"a").W(u"b").Int(5), memo), u"abbbb");
  // The error reports the length asked for, not the limit at which building would stop.
  ExpectEngineError([&] { RunWide(FuncFillStr, TCall().W(u"a").W(u"b").Int(50000000), memo); }, 81,
                    {"50000000", "LONGVARWCHAR", "0", limit});
  ExpectEngineError(
      [&] { RunWide(FuncFillStr, TCall().W(u"a").W(u"b").Int(50000000), Type(qctLongInt)); }, 81,
      {"50000000", "Integer", "0", limit});
  // The reported length is 2 characters times INT32_MAX, not times the count given, because the
  // real product would not fit into 64 bits.
  ExpectEngineError(
      [&] { RunWide(FuncReplicate, TCall().W(u"ab").Int(INT64_MAX, qctInt64), memo); }, 81,
      {IntText(2 * int64_t(INT32_MAX)), "LONGVARWCHAR", "0", limit});
  // Replacing each of 1000 letters by 100000 others would make 100000000 characters, the length
  // reported below.
  const std::u16string thousand(1000, u'a'), wide(100000, u'b');
  TCall replace;
  // The memo type is used for these two because the type behind W holds just 100 characters.
  memo->SetWideString(replace.Next(memo), thousand);
  replace.W(u"a");
  memo->SetWideString(replace.Next(memo), wide);
  ExpectEngineError([&] { RunWide(FuncReplace, replace, memo); }, 81,
                    {"100000000", "LONGVARWCHAR", "0", limit});
  // A bounded result keeps its length and builds no more.
  EXPECT_EQ(RunWide(FuncReplace, replace, WideType(7)), u"bbbbbbb");
}

TEST(DataFuncText, NumStr) {
  // The arguments are value, width, decimals, thousands separator, fill character and decimal
  // separator, in this order.
  auto numStr = [](TCall& c) { return RunAnsi(FuncNumStr, c); };
  // "1.234.567,89" has 12 characters, so a width of 14 leaves two blanks in front.
  EXPECT_EQ(numStr(TCall().Float(1234567.891).Int(14).Int(2).A(".").A(" ").A(",")),
            "  1.234.567,89");
  EXPECT_EQ(numStr(TCall().Float(1234567.891).Int(200).Int(2).A(".").A(" ").A(",")),
            std::string(68, ' ') + "1.234.567,89")
      << "the width stops at 80";
  EXPECT_EQ(numStr(TCall().Float(0.5).Int(0).Int(15).A("").A("").A("")), "0.50000000000")
      << "11 decimals at most, '.' without a separator";
  // The fill goes before the sign: "-1 234 567" has 10 characters, and two stars bring it to 12.
  EXPECT_EQ(numStr(TCall().Int(-1234567).Int(12).Int(0).A(" ").A("*").A(",")), "**-1 234 567");
  EXPECT_EQ(numStr(TCall().Float(1).Null(Type(qctLongInt)).Int(0)), "<null>");

  const auto* e = TQvlDataType::GetEnumType(true, false, {{"Red", 1}, {"Green", 2}}, 6);
  TCall c;
  // An enumeration gives the name of its value, here Green for 2, without padding to the width of
  // 10.
  e->SetInteger(c.Next(e), 2);
  c.Int(10).Int(2);
  EXPECT_EQ(RunWide(FuncNumStr, c), u"Green");
}

TEST(DataFuncNumber, Examples) {
  struct TCase {
    const char* What;
    TBody Body;
    std::function<void(TCall&)> Args;
    double Expected; // NaN: null
  };
  // RoundTo sends halves to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Negative digits round
  // left of the decimal point, so 1250 with -2 is 12.5 hundreds and becomes 1200. Null digits
  // count as 0. Ceil gives null for 3e9, which lies beyond the 32-bit range, and Ln and Sqrt give
  // null outside their domain instead of raising.
  const TCase cases[] = {
      {"Ceil 3.2", FuncCeil, [](TCall& c) { c.Float(3.2); }, 4},
      {"Ceil -3.2", FuncCeil, [](TCall& c) { c.Float(-3.2); }, -3},
      {"Ceil 3e9", FuncCeil, [](TCall& c) { c.Float(3e9); }, NAN},
      {"Floor -3.2", FuncFloor, [](TCall& c) { c.Float(-3.2); }, -4},
      {"Floor NaN", FuncFloor, [](TCall& c) { c.Float(NAN); }, NAN},
      {"Ln 0", FuncLn, [](TCall& c) { c.Float(0); }, NAN},
      {"Ln e", FuncLn, [](TCall& c) { c.Float(std::exp(1.0)); }, 1},
      {"Sqrt -1", FuncSqrt, [](TCall& c) { c.Float(-1); }, NAN},
      {"Sqrt 16", FuncSqrt, [](TCall& c) { c.Int(16); }, 4},
      {"RoundTo 2.5", FuncRoundTo, [](TCall& c) { c.Float(2.5).Int(0); }, 2},
      {"RoundTo 3.5", FuncRoundTo, [](TCall& c) { c.Float(3.5).Int(0); }, 4},
      {"RoundTo -2.5", FuncRoundTo, [](TCall& c) { c.Float(-2.5).Int(0); }, -2},
      {"RoundTo 1.25 1", FuncRoundTo, [](TCall& c) { c.Float(1.25).Int(1); }, 1.2},
      {"RoundTo 1250 -2", FuncRoundTo, [](TCall& c) { c.Float(1250).Int(-2); }, 1200},
      {"RoundTo null digits", FuncRoundTo, [](TCall& c) { c.Float(2.7).Null(Type(qctLongInt)); },
       3},
      {"Abs", FuncAbs, [](TCall& c) { c.Int(-7); }, 7},
      {"Frac", FuncFrac, [](TCall& c) { c.Float(-2.75); }, -0.75},
      {"Exp 0", FuncExp, [](TCall& c) { c.Float(0); }, 1},
      {"Sin 0", FuncSin, [](TCall& c) { c.Float(0); }, 0},
      {"Cos 0", FuncCos, [](TCall& c) { c.Float(0); }, 1},
      {"ArcTan 1", FuncArcTan, [](TCall& c) { c.Float(1); }, std::atan(1.0)},
      {"StrToFloat", FuncStrToFloat, [](TCall& c) { c.W(u"-1.5E2"); }, -150},
  };
  for (const auto& t : cases) {
    TCall c;
    t.Args(c);
    const double r = RunFloat(t.Body, c);
    // NaN is not equal to itself, so an expected null needs a check of its own.
    if (std::isnan(t.Expected))
      EXPECT_TRUE(std::isnan(r)) << t.What << " gave " << r;
    else
      EXPECT_DOUBLE_EQ(r, t.Expected) << t.What;
  }
}

TEST(DataFuncNumber, IntegersErrorsAndRandom) {
  // The fraction is dropped toward zero; Floor would give -3.
  EXPECT_EQ(RunInt(FuncInt, TCall().Float(-2.7)), -2);
  EXPECT_EQ(RunInt(FuncInt, TCall().Int(INT64_MIN, qctInt64)), INT64_MIN);
  // 1e19 is above the largest 64-bit integer, about 9.22e18. Unlike Ceil, this function raises an
  // error rather than answering null.
  ExpectEngineError([] { RunInt(FuncInt, TCall().Float(1e19)); }, 81,
                    {"1E19", "DOUBLE", "-9223372036854775808", "9223372036854775807"});
  EXPECT_THROW(RunInt(FuncInt, TCall().Float(NAN)), EQvlEngine);
  // The sign and the fraction are dropped before the digits 3, 0 and 5 are spelled; 305.7 is not
  // rounded up.
  EXPECT_EQ(RunAnsi(FuncSpellDigits, TCall().Float(-305.7)), "three*zero*five");
  EXPECT_THROW(RunFloat(FuncStrToFloat, TCall().W(u"x")), EConvertError);
  EXPECT_THROW(RunFloat(FuncRoundTo, TCall().Float(1).Int(21)), EArgumentException);

  // A null Abs into a column that takes no null: its default.
  TQvlDataValue r;
  TCall nullFloat;
  nullFloat.Null(Type(qctFloat));
  // Called directly because RunFloat passes a result type that accepts null.
  FuncAbs(r, nullFloat.Values, nullFloat.Types, Type(qctFloat, false));
  EXPECT_EQ(Type(qctFloat, false)->GetDouble(r), 0);

  // The bound itself is excluded, so a bound of 1 leaves 0 as the only answer.
  EXPECT_EQ(RunInt(FuncRandom, TCall().Int(1)), 0);
  std::set<int64_t> seen;
  for (int i = 0; i < 200; ++i) {
    const int64_t n = RunInt(FuncRandom, TCall().Int(5));
    ASSERT_GE(n, 0);
    ASSERT_LT(n, 5);
    seen.insert(n);
  }
  // Asks merely for two different values in 200 draws; demanding all five would tie the test more
  // closely to chance.
  EXPECT_GT(seen.size(), 1u);
  // A bound of 0 leaves no number to draw, so the smallest one accepted is 1.
  ExpectEngineError([] { RunInt(FuncRandom, TCall().Int(0)); }, 81,
                    {"0", "Integer", "1", "9223372036854775807"});
}

TEST(DataFuncDateTime, PartsOfDatesTimesAndStamps) {
  // 1 January 2024 was a Monday, 7 January a Sunday; 3 January 2021 lies in week 53.
  EXPECT_EQ(RunInt(FuncWeekDayNo, TCall().Date(2024, 1, 1)), 1);
  EXPECT_EQ(RunInt(FuncWeekDayNo, TCall().Date(2024, 1, 7)), 7);
  EXPECT_EQ(RunInt(FuncWeek, TCall().Date(2021, 1, 3)), 53);
  // The name is the Hungarian word for Monday, with both accented letters escaped to be
  // independent of the source encoding.
  EXPECT_EQ(RunWide(FuncDayOfWeek, TCall().Date(2024, 1, 1)), u"h\u00e9tf\u0151");
  EXPECT_EQ(RunInt(FuncYear, TCall().Date(2024, 2, 29)), 2024);
  EXPECT_EQ(RunInt(FuncMonth, TCall().Stamp(2024, 2, 29, 23, 59, 58, 7)), 2);
  EXPECT_EQ(RunInt(FuncDay, TCall().Stamp(2024, 2, 29, 23, 59, 58, 7)), 29);

  EXPECT_EQ(RunInt(FuncHour, TCall().Time(13, 4, 5, 6)), 13);
  EXPECT_EQ(RunInt(FuncMinute, TCall().Time(13, 4, 5, 6)), 4);
  EXPECT_EQ(RunInt(FuncSecond, TCall().Stamp(2024, 2, 29, 23, 59, 58, 7)), 58);
  EXPECT_EQ(RunInt(FuncMillisecond, TCall().Stamp(2024, 2, 29, 23, 59, 58, 7)), 7);
  EXPECT_EQ(RunInt(FuncHour, TCall().Date(2024, 1, 1)), 0) << "a date has midnight";

  // The date argument fills the date part and the time argument the time part, the latter turned
  // from ticks into milliseconds.
  const TQvlTimeStamp stamp =
      RunStamp(FuncCombineDateTime, TCall().Date(2024, 3, 1).Time(10, 20, 30, 400));
  EXPECT_EQ(stamp.Date, PackDate(2024, 3, 1));
  EXPECT_EQ(stamp.Time, EncodeTimeMs(10, 20, 30, 400));
}

TEST(DataFuncDateTime, MakeDateTimeAndItsErrors) {
  TQvlDataValue r;
  TCall d;
  d.Int(2024, qctInt16).Int(2, qctByte).Int(29, qctByte);
  FuncMakeDate(r, d.Values, d.Types, Type(qctDate));
  EXPECT_EQ(Type(qctDate)->GetDate(r), PackDate(2024, 2, 29));

  // The integer result type of RunInt does not matter, because the call has to raise. The error
  // shows the parts as given, without leading zeros. The year in the next case is 4294967296 +
  // 2023, so its low 32 bits alone would make a valid date.
  ExpectEngineError([] { RunInt(FuncMakeDate, TCall().Int(2023).Int(2).Int(29)); }, 137,
                    {"2023-2-29"});
  // A year that a 32-bit cut would turn into 2023 stays invalid.
  ExpectEngineError(
      [] { RunInt(FuncMakeDate, TCall().Int(4294969319LL, qctInt64).Int(2).Int(28)); }, 137,
      {"4294969319-2-28"});
  // Parts left out appear as 0 in the message. Invalid times have code 140, also when they come
  // from MakeDateTime with a valid date, as in the next case.
  ExpectEngineError([] { RunInt(FuncMakeTime, TCall().Int(25).Int(0)); }, 140, {"25:0:0.0"});
  ExpectEngineError(
      [] { RunInt(FuncMakeDateTime, TCall().Int(2024).Int(1).Int(1).Int(12).Int(60)); }, 140,
      {"12:60:0.0"});

  const TQvlTimeStamp stamp =
      RunStamp(FuncMakeDateTime, TCall().Int(2024).Int(1).Int(2).Int(3).Int(4).Int(5).Int(6));
  EXPECT_EQ(stamp.Date, PackDate(2024, 1, 2));
  EXPECT_EQ(stamp.Time, EncodeTimeMs(3, 4, 5, 6));
}

TEST(DataFuncDateTime, TextsAndTheClock) {
  // The second argument sets how much is shown: 1 stops at the minutes, 9 goes down to
  // milliseconds, and without it the seconds are last.
  EXPECT_EQ(RunAnsi(FuncTimeStr, TCall().Time(19, 5, 7, 8).Int(1)), "19:05");
  EXPECT_EQ(RunAnsi(FuncTimeStr, TCall().Time(19, 5, 7, 8)), "19:05:07");
  EXPECT_EQ(RunAnsi(FuncTimeStr, TCall().Time(19, 5, 7, 8).Int(9)), "19:05:07.008");
  // The expected text comes from the locale helper, so the test holds whatever date format is in
  // use.
  EXPECT_EQ(RunAnsi(FuncDateStr, TCall().Date(2024, 3, 1)),
            PackedDateToLocaleStr(PackDate(2024, 3, 1)));
  EXPECT_EQ(RunAnsi(FuncDateTimeStr, TCall().Stamp(2024, 3, 1, 9, 5, 7, 8).Int(2)),
            QvlTimeStampToLocaleText(
                MakeQvlTimeStamp(PackDate(2024, 3, 1), EncodeTimeMs(9, 5, 7, 8)), 2));

  TQvlDataValue today, stamp;
  // The date is read before the stamp. If midnight falls between the two calls, the stamp is one
  // day later, which is why a difference of 1 is accepted below.
  FuncCurrentDate(today, {}, {}, Type(qctDate));
  FuncCurrentTimeStamp(stamp, {}, {}, Type(qctDateTime));
  TQvlTimeStamp s;
  Type(qctDateTime)->GetTimeStamp(stamp, s);
  EXPECT_LE(PackedDateToDayNo(s.Date) - PackedDateToDayNo(Type(qctDate)->GetDate(today)), 1);
  EXPECT_GE(s.Time, 0);
  EXPECT_LT(s.Time, MsPerDay);
}

TEST(DataFuncGuid, NewGuidsAreVersion4AndDistinct) {
  TQvlDataValue a, b;
  // Takes no null, like the result type the registry gives for NewGuid.
  const auto* type = Type(qctGuid, false);
  FuncNewGuid(a, {}, {}, type);
  FuncNewGuid(b, {}, {}, type);
  TGUID ga, gb;
  type->GetGuid(a, ga);
  type->GetGuid(b, gb);
  EXPECT_NE(CompareGuids(ga, gb), 0);
  // The top four bits of the third group hold the version, 4 for random GUIDs.
  EXPECT_EQ(ga.D3 >> 12, 4);
  // The two highest bits of this byte must be 1 and 0, the standard variant.
  EXPECT_EQ(ga.D4[0] & 0xC0, 0x80);
  // Counting the opening brace, eight digits, a dash, four digits and another dash, index 15 is
  // the first digit of the third group, where the version appears in the text.
  EXPECT_EQ(GuidToString(ga)[15], '4') << GuidToString(ga);
}
