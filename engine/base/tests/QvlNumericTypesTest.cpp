/*
 * Exercises the integer, float, enumeration and GUID types through storing, nulls, conversion,
 * arithmetic and comparison. The type objects come from factory calls and are compared by pointer,
 * so equal requests are expected to yield one shared object. A value is read and written through
 * its type, which is why calls that take two operands also take a type for each. Reusing a value
 * between steps is deliberate in places: a later check can depend on what an earlier, failed call
 * left in it.
 */
#include "QvlNumericTypes.h"
#include "QvlStringTypes.h"

#include "ValueTestSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Serves the whole integer family, including qctBoolean and qctRecordId. Calls with equal
// arguments must give the same pointer, since the super type test compares these results directly.
const TQvlDataType* Int(int16_t code, bool nullable = false, int16_t level = 6) {
  return TQvlDataType::GetDataType(code, nullable, level);
}
const TQvlDataType* Flt(bool nullable = false) {
  return TQvlDataType::GetDataType(qctFloat, nullable, 6);
}
} // namespace

TEST(IntegerType, RangeErrorsCarryValueTypeAndLimits) {
  TQvlDataValue v;
  // The strings are the parts expected in the error: the rejected value, the type's name and both
  // limits. 300 lies above a byte's 255, and -32769 is one below the 16-bit minimum.
  ExpectEngineError([&] { Int(qctByte)->SetInteger(v, 300); }, 81, {"300", "Byte", "0", "255"});
  ExpectEngineError([&] { Int(qctInt16)->SetInteger(v, -32769); }, 81,
                    {"-32769", "SmallInt", "-32768", "32767"});
  // A type that is not nullable has no way to record a null, so SetNull must raise an error
  // instead of storing something.
  ExpectEngineError([&] { Int(qctLongInt)->SetNull(v); }, 47, {"Integer"});
  Int(qctInt64)->SetInteger(v, INT64_MIN);
  EXPECT_EQ(Int(qctInt64)->GetInteger(v), INT64_MIN);
}

TEST(IntegerType, IndicatorAndZeroNull) {
  struct {
    int16_t Level;
    // Offset of the null indicator. Level 6 puts it before the four-byte integer, at 0, and level
    // 5 after it, at 4; the size is 5 either way. The byte is 1 for a present value and 0 for
    // null.
    int Indicator;
  } cases[] = {{6, 0}, {5, 4}};
  for (auto c : cases) {
    const auto* t = Int(qctLongInt, true, c.Level);
    EXPECT_EQ(t->GetDataSize(), 5);
    TQvlDataValue v;
    t->SetInteger(v, 7);
    EXPECT_EQ(v.Bytes[c.Indicator], 1);
    t->SetNull(v);
    EXPECT_EQ(v.Bytes[c.Indicator], 0);
    EXPECT_TRUE(t->IsNull(v));
  }
  // A nullable record id gets no indicator byte and stays four bytes long, because the number 0
  // itself means null. Storing 0 is therefore the same as storing null.
  const auto* id = Int(qctRecordId, true);
  EXPECT_FALSE(id->HasNullByte());
  EXPECT_EQ(id->GetDataSize(), 4);
  TQvlDataValue r;
  id->SetInteger(r, 0);
  EXPECT_TRUE(id->IsNull(r));
  id->SetInteger(r, 5);
  id->SetNull(r);
  // With no indicator to clear, SetNull has to overwrite the earlier 5 with 0, or the value would
  // still read as present.
  EXPECT_EQ(LoadLE<int32_t>(r.Bytes), 0);
}

TEST(IntegerType, ConversionsRoundHalvesToEvenAndNarrow) {
  struct {
    double From;
    int16_t To;
    int64_t Expected;
  } cases[] = {{2.5, qctLongInt, 2},        {3.5, qctLongInt, 4}, {-2.5, qctLongInt, -2},
               {40000.0, qctInt16, -25536}, {300.0, qctByte, 44}, {0.4, qctBoolean, 0},
               {7.0, qctBoolean, 1}};
  for (auto c : cases) {
    TQvlDataValue f, i;
    Flt()->SetDouble(f, c.From);
    Int(c.To)->ConvertFrom(i, f, Flt());
    EXPECT_EQ(Int(c.To)->GetInteger(i), c.Expected) << c.From;
  }
  // Through the class-level conversion the float type answers and the range check applies.
  TQvlDataValue big, small;
  Flt()->SetDouble(big, 40000.0);
  EXPECT_THROW(TQvlDataType::Convert(big, small, Flt(), Int(qctInt16), true), EQvlEngine);
  // A float beyond 64 bits is a range error, not undefined behaviour.
  TQvlDataValue huge, out;
  Flt()->SetDouble(huge, 1e30);
  EXPECT_THROW(TQvlDataType::Convert(huge, out, Flt(), Int(qctInt64), true), EQvlEngine);

  TQvlDataValue b;
  // Boolean words are matched without regard to case, while the text written back has one fixed
  // spelling, "False".
  const WideString yes = u"true", no = u"FALSE", bad = u"maybe";
  Int(qctBoolean)->ConvertFromString(b, &yes);
  EXPECT_EQ(Int(qctBoolean)->GetInteger(b), 1);
  Int(qctBoolean)->ConvertFromString(b, &no);
  EXPECT_EQ(Int(qctBoolean)->ConvertToString(b), u"False");
  EXPECT_THROW(Int(qctBoolean)->ConvertFromString(b, &bad), EQvlEngine);
  // The whole text must be a number; a leading "12" is not enough. This failure is an
  // EConvertError, unlike the engine error for a bad Boolean word.
  const WideString notNumber = u"12x";
  EXPECT_THROW(Int(qctLongInt)->ConvertFromString(b, &notNumber), EConvertError);
  TQvlDataValue n;
  // A null string pointer stands for a null text and becomes a null value, so the target type here
  // has to be nullable.
  Int(qctLongInt, true)->ConvertFromString(n, nullptr);
  EXPECT_TRUE(Int(qctLongInt, true)->IsNull(n));

  // Widening is allowed either way; the last argument decides whether narrowing, as from LongInt
  // to Int16, is accepted too.
  EXPECT_TRUE(TQvlDataType::CanConvert(Int(qctInt16), Int(qctLongInt), false));
  EXPECT_FALSE(TQvlDataType::CanConvert(Int(qctLongInt), Int(qctInt16), false));
  EXPECT_TRUE(TQvlDataType::CanConvert(Int(qctLongInt), Int(qctInt16), true));
}

TEST(IntegerType, ArithmeticAndResultTypes) {
  struct {
    TQvlDataBinaryOperator Op;
    int16_t Left, Right, Result;
  } types[] = {
      {dboPlus, qctInt16, qctInt16, qctLongInt}, {dboPlus, qctByte, qctByte, qctInt16},
      {dboPlus, qctLongInt, qctInt16, qctInt64}, {dboMultiply, qctByte, qctByte, qctLongInt},
      {dboDivide, qctInt16, qctInt16, qctFloat}, {dboDiv, qctRecordId, qctByte, qctLongInt},
      {dboMod, qctByte, qctInt16, qctInt16}};
  for (auto c : types)
    EXPECT_EQ(TQvlDataType::GetResultDataType(c.Op, Int(c.Left), Int(c.Right))->ColumnType(),
              c.Result)
        << int(c.Op) << " " << c.Left << " " << c.Right;
  // A null result type says that the operator is not defined for these operands.
  EXPECT_EQ(TQvlDataType::GetResultDataType(dboPlus, Int(qctBoolean), Int(qctBoolean)), nullptr);
  // Negating a byte can reach -255, which an unsigned byte cannot hold.
  EXPECT_EQ(Int(qctByte)->GetResultDataType(duoMinus)->ColumnType(), qctInt16);

  // Operands and result all use Int64, so no wider type can absorb an overflow and the edge cases
  // below are really reached.
  auto calc = [](TQvlDataBinaryOperator op, int64_t a, int64_t b) {
    const auto* t = Int(qctInt64);
    TQvlDataValue x, y, r;
    t->SetInteger(x, a);
    t->SetInteger(y, b);
    TQvlDataType::Calculate(op, x, y, r, t, t, t);
    return t->GetInteger(r);
  };
  // Division truncates toward zero and the remainder takes the dividend's sign, so that -3 * 2 +
  // -1 gives -7 again.
  EXPECT_EQ(calc(dboDiv, -7, 2), -3);
  EXPECT_EQ(calc(dboMod, -7, 2), -1);
  EXPECT_EQ(calc(dboPlus, INT64_MAX, 1), INT64_MIN) << "wraps around";
  // The remainder is 0, but the matching quotient, 2^63, does not fit 64 bits, and C++ leaves %
  // undefined for this pair. It needs handling apart from the ordinary operator; the division
  // below must throw.
  EXPECT_EQ(calc(dboMod, INT64_MIN, -1), 0);
  ExpectEngineError([&] { calc(dboDiv, 1, 0); }, 178);
  ExpectEngineError([&] { calc(dboMod, 1, 0); }, 178);
  EXPECT_THROW(calc(dboDiv, INT64_MIN, -1), EQvlEngine);

  // Null operands give null.
  const auto* n = Int(qctLongInt, true);
  TQvlDataValue x, y, r;
  n->SetNull(x);
  n->SetInteger(y, 1);
  TQvlDataType::Calculate(dboPlus, x, y, r, n, n, Int(qctInt64, true));
  EXPECT_TRUE(Int(qctInt64, true)->IsNull(r));
}

TEST(NumericTypes, SuperTypesHoldBothWithoutLoss) {
  EXPECT_EQ(TQvlDataType::GetSuperType(Int(qctInt16), Int(qctLongInt)), Int(qctLongInt));
  EXPECT_EQ(TQvlDataType::GetSuperType(Int(qctLongInt), Int(qctInt16)), Int(qctLongInt));
  EXPECT_EQ(TQvlDataType::GetSuperType(Int(qctInt16), Flt()), Flt());
  EXPECT_EQ(TQvlDataType::GetSuperType(Flt(), Int(qctInt64)), Flt());
  // The result is nullable as soon as one side is, even when the wider type comes from the other
  // side.
  EXPECT_EQ(TQvlDataType::GetSuperType(Int(qctByte, true), Int(qctInt16)), Int(qctInt16, true));
}

TEST(FloatType, ToleranceTextsAndDivision) {
  const auto* f = Flt(true);
  TQvlDataValue a, b;
  f->SetDouble(a, 1.0);
  f->SetDouble(b, 1.0 + 1e-16);
  EXPECT_EQ(TQvlDataType::Compare(a, b, f, f, 0), qcrEqual);
  f->SetDouble(b, 1.0001);
  EXPECT_EQ(TQvlDataType::Compare(a, b, f, f, 0), qcrLess);
  f->SetNull(b);
  EXPECT_EQ(TQvlDataType::Compare(a, b, f, f, 0), qcrNotComparable);

  struct {
    double X;
    const char16_t* Text;
  } texts[] = {
      {1.5, u"1.5"}, {-0.25, u"-0.25"}, {1e16, u"1E16"}, {123456789012.5, u"123456789012.5"}};
  for (auto c : texts) {
    f->SetDouble(a, c.X);
    EXPECT_EQ(f->ConvertToString(a), c.Text);
  }
  const WideString text = u"2.75", bad = u"2,75";
  f->ConvertFromString(a, &text);
  EXPECT_EQ(f->GetDouble(a), 2.75);
  // The failed conversion must leave the earlier 2.75 in place: the product below relies on it, 2
  // * 2.75 = 5.5.
  ExpectMessage<EConvertError>([&] { f->ConvertFromString(a, &bad); }, "Invalid double: \"2,75\"");

  TQvlDataValue zero, r;
  f->SetDouble(zero, 0.0);
  ExpectEngineError([&] { TQvlDataType::Calculate(dboDivide, a, zero, r, f, f, f); }, 178);
  TQvlDataValue i;
  Int(qctLongInt)->SetInteger(i, 2);
  // Each operand is read through its own type, so an integer and a float can be multiplied without
  // converting either beforehand.
  TQvlDataType::Calculate(dboMultiply, i, a, r, Int(qctLongInt), f, f);
  EXPECT_EQ(f->GetDouble(r), 5.5);
}

// The ends of the numbers equal to v hold every number the comparison finds equal to it
// (the rule worked out here: |a - b| / (|a| + |b|) <= 1e-15, or |a| + |b| <= 1e-15), tried
// unit by unit of the last place around v and in steps of 1e-18 around zero, and lie within
// a trifle of the farthest of them.
TEST(FloatType, EqualRangeEndsHoldEveryEqualNumber) {
  const auto equal = [](double a, double b) {
    const double sum = std::fabs(a) + std::fabs(b);
    // The sum is tested first, which also keeps two zeros from reaching the division as 0 / 0.
    return sum <= 1e-15 || std::fabs(a - b) / sum <= 1e-15;
  };
  for (double v :
       {1.0, 0.3, 0.1 + 0.2, -2.5, 1e300, -7e-300, 0.0, 4e-16, -9.9e-16, 1e-15, 123456.789, 1e16}) {
    SCOPED_TRACE(v);
    std::vector<double> candidates;
    for (double outward : {HUGE_VAL, -HUGE_VAL}) {
      // One unit of the last place is roughly 1.1e-16 to 2.2e-16 of a normal number, and the
      // tolerance reaches about 2e-15 of it. That is some 9 to 18 steps, so 40 go well past either
      // end.
      double b = v;
      for (int i = 0; i < 40; ++i, b = std::nextafter(b, outward))
        candidates.push_back(b);
    }
    // Near zero those units are far too small to get to 1e-15 in 40 steps, so an even grid from
    // -2e-15 to 2e-15 covers that region.
    for (int k = -2000; k <= 2000; ++k)
      candidates.push_back(k * 1e-18);
    const double low = TQvlFloatType::EqualRangeEnd(v, 15, false);
    const double high = TQvlFloatType::EqualRangeEnd(v, 15, true);
    double lowest = v, highest = v;
    for (double b : candidates) {
      if (!equal(v, b)) continue;
      EXPECT_LE(low, b);
      EXPECT_GE(high, b);
      lowest = std::min(lowest, b);
      highest = std::max(highest, b);
    }
    // The ends may lie slightly outside the farthest equal candidate, by 1e-14 for v = 1.0. For v
    // = 0 the relative part vanishes and two grid steps remain.
    const double slack = std::max(1e-14 * std::fabs(v), 2e-18); // the steps near zero
    EXPECT_LE(lowest - low, slack);
    EXPECT_LE(high - highest, slack);
  }
}

TEST(EnumType, ItemsConversionsAndLimits) {
  const TQvlEnumItems items = {{"One", 1}, {"Two", 2}, {"Four", 4}};
  const auto* e =
      static_cast<const TQvlEnumType*>(TQvlDataType::GetEnumType(true, false, items, 6));
  // The second argument turns the items into flags that can be combined: the maximum is then 1 + 2
  // + 4 = 7 instead of the largest item, 4.
  const auto* flags = TQvlDataType::GetEnumType(true, true, items, 6);
  // Names differing only in case describe the same type, so the existing object is returned.
  EXPECT_EQ(e, TQvlDataType::GetEnumType(true, false, {{"ONE", 1}, {"two", 2}, {"four", 4}}, 6));
  TQvlDataValue v;
  e->GetMaximum(v);
  EXPECT_EQ(e->GetInteger(v), 4);
  flags->GetMaximum(v);
  EXPECT_EQ(flags->GetInteger(v), 7);
  e->GetDefault(v);
  EXPECT_EQ(e->GetInteger(v), 1) << "0 is no item: the first item's value";

  TQvlDataValue three;
  Int(qctLongInt)->SetInteger(three, 3);
  ExpectMessage<EConvertError>([&] { TQvlDataType::Convert(three, v, Int(qctLongInt), e, true); },
                               "\"3\" is not a valid enumeration value for <enumeration>.");
  // 3 lies between the smallest and largest items, so this checks membership and not just a range.
  // Setting the value directly raises a different exception than converting to it.
  EXPECT_THROW(e->SetInteger(v, 3), EIntOverflow);
  const WideString two = u"TWO";
  e->ConvertFromString(v, &two);
  EXPECT_EQ(e->GetInteger(v), 2);
  EXPECT_EQ(e->ConvertToString(v), u"Two");
  e->SetNull(v);
  EXPECT_TRUE(e->IsNull(v));
  EXPECT_EQ(e->ConvertToString(v), u"");

  EXPECT_EQ(TQvlEnumType::CalcDefaultEnumNames(3, ',', '"'), "\"Enum1\",\"Enum2\",\"Enum3\"");
  // Blanks around the listed names are dropped. Indexes start at 0 but the assigned values at 1,
  // so Blue, at index 2, has the value 3.
  const auto* listed = static_cast<const TQvlEnumType*>(
      TQvlDataType::GetEnumType(false, false, "Red, Green ,Blue", ',', 0, 6));
  ASSERT_EQ(listed->ItemCount(), 3);
  EXPECT_EQ(listed->GetEnumName(1), "Green");
  EXPECT_EQ(listed->GetEnumValue(2), 3);
}

TEST(GuidType, TextFormAndOrder) {
  const auto* g = TQvlDataType::GetDataType(qctGuid, true, 6);
  TQvlDataValue v;
  // The default is the all-zero GUID and not null, although the type is nullable.
  g->GetDefault(v);
  EXPECT_EQ(g->ConvertToString(v), u"{00000000-0000-0000-0000-000000000000}");
  const WideString text = u"{01020304-0506-0708-090a-0B0C0D0E0F10}";
  g->ConvertFromString(v, &text);
  TGUID back;
  g->GetGuid(v, back);
  EXPECT_EQ(back.D1, 0x01020304u);
  EXPECT_EQ(back.D4[7], 0x10);
  EXPECT_EQ(g->ConvertToString(v), u"{01020304-0506-0708-090A-0B0C0D0E0F10}");
  // The same digits without braces are refused.
  const WideString bad = u"01020304-0506-0708-090a-0B0C0D0E0F10";
  ExpectEngineError([&] { g->ConvertFromString(v, &bad); }, 44, {"String->Guid"});

  // The last six bytes decide from byte 15 down; bytes 8-9 as a little-endian number.
  TQvlDataValue a, b;
  // Byte 15 is compared first, so 9 against 8 decides and the 1 in b's byte 14 is not reached.
  g->SetGuid(a, TGUID{1, 1, 1, {0, 0, 0, 0, 0, 0, 0, 9}});
  g->SetGuid(b, TGUID{1, 1, 1, {0, 0, 0, 0, 0, 0, 1, 8}});
  EXPECT_EQ(TQvlDataType::Compare(a, b, g, g, 0), qcrGreater);
  // Read as little-endian numbers, {1, 0} is 1 and {0, 1} is 256, hence less.
  g->SetGuid(a, TGUID{1, 1, 1, {1, 0}});
  g->SetGuid(b, TGUID{1, 1, 1, {0, 1}});
  EXPECT_EQ(TQvlDataType::Compare(a, b, g, g, 0), qcrLess);
  g->SetNull(b);
  EXPECT_EQ(TQvlDataType::Compare(a, b, g, g, 0), qcrNotComparable);
}

TEST(GuidType, CopyMovesTheValueAndKeepsTheTargetsStorage) {
  const TGUID id{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  for (int16_t level : {5, 6}) {
    const auto* g = TQvlDataType::GetDataType(qctGuid, true, level);
    // The field takes 17 bytes, 16 for the GUID and one for the indicator, whose place depends on
    // the level. Two zero bytes on each side reveal a write outside it.
    uint8_t record[2 + 17 + 2] = {};
    TQvlDataValue field;
    g->SetReference(field, record + 2);
    g->SetGuid(field, id);

    // An empty target becomes an inline value, not a second reference to the field.
    TQvlDataValue copy;
    g->CopyTo(field, copy);
    EXPECT_FALSE(copy.IsReference()) << level;
    TGUID back;
    g->GetGuid(copy, back);
    EXPECT_EQ(back.D1, id.D1);
    g->SetGuid(copy, TGUID{});
    g->GetGuid(field, back);
    EXPECT_EQ(back.D1, id.D1) << "the copy is independent of the record";

    // A reference target receives the value in its own field, nothing beyond it.
    uint8_t other[2 + 17 + 2] = {};
    TQvlDataValue target;
    // Setting the reference before the copy is what makes CopyTo write into the record instead of
    // building an inline value.
    g->SetReference(target, other + 2);
    g->CopyTo(field, target);
    EXPECT_TRUE(target.IsReference());
    EXPECT_EQ(std::vector<uint8_t>(record, record + sizeof record),
              std::vector<uint8_t>(other, other + sizeof other));
  }
}
