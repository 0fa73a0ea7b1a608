/*
 * Checks how dates, times and timestamps are stored, calculated, converted and compared. The
 * helpers supply shared descriptors and build inputs: dates are day numbers, times passed to
 * SetTime and GetTime are ticks since midnight, and the Time part of a timestamp is in
 * milliseconds. Calculations first ask GetResultDataType for the type of the result and then pass
 * it to Calculate. Results out of range must surface as engine error 81.
 */
#include "QvlDateTimeTypes.h"
#include "QvlColumnDefs.h"
#include "hvBytes.h"

#include "ValueTestSupport.h"
#include "hvDateUtils.h"

#include <cmath>
#include <functional>

namespace {
// The defaults give a non-nullable type with precision 4 at level 6. For a time that means a
// four-byte field, so tests of the two-byte layout pass precision 2.
const TQvlDataType* DT(int16_t code, bool nullable = false, int16_t precision = 4,
                       int16_t level = 6) {
  return TQvlDataType::GetDateTimeType(code, nullable, precision, level);
}
int32_t D(int y, int m, int d) {
  return PackDate(y, m, d);
}
int64_t Hm(int h, int m) {
  return (h * 60 + m) * TicksPerMinute;
}
} // namespace

TEST(DateTimeType, StoredLayoutsAndNulls) {
  const auto* t2 = DT(qctTime, true, 2);
  // Precision 2 stores whole minutes in two bytes, and the null indicator in front makes three.
  // 8:30 is therefore stored as 8 * 60 + 30 = 510, and the largest time is 23:59 with no seconds.
  EXPECT_EQ(t2->GetDataSize(), 3);
  TQvlDataValue v;
  t2->SetTime(v, Hm(8, 30));
  EXPECT_EQ(v.Bytes[0], 1);
  EXPECT_EQ(LoadLE<int16_t>(v.Bytes + 1), 510);
  t2->GetMaximum(v);
  EXPECT_EQ(t2->GetTime(v), Hm(23, 59));

  const auto* t3 = DT(qctTime, false, 3);
  TQvlDataValue ms;
  // 51316789 ms is 14:15:16.789. The field keeps the fraction, but the text form leaves it out.
  t3->SetTime(ms, 51316789 * TicksPerMs);
  EXPECT_EQ(LoadLE<int32_t>(ms.Bytes), 51316789) << "milliseconds kept whatever the precision";
  EXPECT_EQ(t3->ConvertToString(ms), u"14:15:16");

  const auto* date = DT(qctDate, true);
  // A nullable date has no indicator byte, so null has to be expressed by the stored value itself.
  // The default must stay distinct from it, as day number 545 is.
  EXPECT_FALSE(date->HasNullByte());
  TQvlDataValue d;
  date->SetNull(d);
  EXPECT_TRUE(date->IsNull(d));
  date->GetDefault(d);
  EXPECT_EQ(date->GetDate(d), 545);
  ExpectEngineError([&] { DT(qctDateTime)->SetNull(d); }, 47, {"TimeStamp"});
  ExpectMessage<Exception>([&] { date->GetTime(d); }, "Is not a time.");
}

// A Time column and its type agree on the field's size for every precision, the unusual
// ones included, so the type's maximum stays inside the field.
TEST(DateTimeType, TimeFieldSizeFollowsTheColumnForEveryPrecision) {
  // Precisions 3 and 4 take four bytes and the others two, plus one when nullable. A value such as
  // -1 or 100 must fall into the two-byte case on both the type and the column side.
  for (int16_t precision : {-1, 0, 1, 2, 3, 4, 5, 6, 100})
    for (bool nullable : {false, true}) {
      const auto* t = TQvlDataType::GetDateTimeType(qctTime, nullable, precision, 5);
      const auto column = TQvlColumnDef::CreateColumnDef("T", t, nullable ? qcoNullable : 0);
      ASSERT_EQ(t->GetDataSize(), column->Size) << precision;
      EXPECT_EQ(column->Size, (precision == 3 || precision == 4 ? 4 : 2) + (nullable ? 1 : 0));
      // One guard byte follows the field. The reference makes GetMaximum write straight into the
      // record, so a type wider than its column would overwrite 0xEE.
      std::vector<uint8_t> record(size_t(column->Size) + 1, 0xEE);
      TQvlDataValue field;
      t->SetReference(field, record.data());
      t->GetMaximum(field);
      EXPECT_EQ(record.back(), 0xEE) << precision;
    }
}

TEST(DateTimeType, CalculationsOnDatesAndTimes) {
  const auto* date = DT(qctDate);
  const auto* time = DT(qctTime, false, 2);
  const auto* i32 = TQvlDataType::GetDataType(qctLongInt, false, 6);
  const auto* flt = TQvlDataType::GetDataType(qctFloat, false, 6);
  TQvlDataValue a, b, n, r;
  date->SetDate(a, D(2024, 3, 1));
  date->SetDate(b, D(2024, 2, 1));
  // Subtracting two dates gives an integer count of days: 1 February to 1 March 2024 is 29 because
  // of the leap year.
  const auto* diffType = TQvlDataType::GetResultDataType(dboMinus, date, date);
  ASSERT_EQ(diffType->ColumnType(), qctLongInt);
  TQvlDataType::Calculate(dboMinus, a, b, r, date, date, diffType);
  EXPECT_EQ(diffType->GetInteger(r), 29);

  i32->SetInteger(n, 1);
  TQvlDataValue r2;
  TQvlDataType::Calculate(dboPlus, a, n, r2, date, i32,
                          TQvlDataType::GetResultDataType(dboPlus, date, i32));
  EXPECT_EQ(date->GetDate(r2), D(2024, 3, 2));

  TQvlDataValue half, r3;
  flt->SetDouble(half, 1.5);
  // The operand's type decides the result: adding an integer keeps a date, while adding a float
  // gives a timestamp so that the fraction survives. Here 1.5 days after 1 March is noon on 2
  // March, or 43200000 ms.
  const auto* stampType = TQvlDataType::GetResultDataType(dboPlus, date, flt);
  ASSERT_EQ(stampType->ColumnType(), qctDateTime);
  TQvlDataType::Calculate(dboPlus, a, half, r3, date, flt, stampType);
  TQvlTimeStamp s;
  stampType->GetTimeStamp(r3, s);
  EXPECT_EQ(s.Date, D(2024, 3, 2));
  EXPECT_EQ(s.Time, 12 * 3600000);

  TQvlDataValue t, minutes, r4;
  time->SetTime(t, Hm(23, 0));
  i32->SetInteger(minutes, 120);
  // A number added to a time counts minutes and wraps at midnight: 23:00 plus 120 minutes is
  // 25:00, which becomes 1:00.
  TQvlDataType::Calculate(dboPlus, t, minutes, r4, time, i32, time);
  EXPECT_EQ(time->GetTime(r4), Hm(1, 0));
  TQvlDataType::Calculate(dboMinus, t, minutes, r4, time, i32, time);
  EXPECT_EQ(time->GetTime(r4), Hm(21, 0));
}

// Moving or converting beyond a 32-bit day number or a 64-bit tick count ends in error 81
// instead of overflowing; times of day wrap from any count of minutes.
TEST(DateTimeType, ArithmeticBeyondTheRangesRaises81) {
  const auto* date = DT(qctDate);
  const auto* stamp = DT(qctDateTime);
  const auto* time = DT(qctTime, false, 4);
  const auto* i64 = TQvlDataType::GetDataType(qctInt64, false, 6);
  const auto* flt = TQvlDataType::GetDataType(qctFloat, false, 6);
  TQvlDataValue d, s, t;
  date->SetDate(d, D(2024, 3, 1));
  stamp->SetTimeStamp(s, {D(2024, 3, 1), 1000});
  time->SetTime(t, Hm(23, 0));
  // The callback fills the right operand through its own type, so one helper serves both integers
  // and floats. GetTime rejects a date, so the return value is of use just for time results.
  auto calc = [](TQvlDataBinaryOperator op, const TQvlDataValue& a, const TQvlDataType* ta,
                 const TQvlDataType* tb, auto set) {
    TQvlDataValue b, r;
    set(tb, b);
    const TQvlDataType* rt = TQvlDataType::GetResultDataType(op, ta, tb);
    TQvlDataType::Calculate(op, a, b, r, ta, tb, rt);
    return rt->GetTime(r);
  };
  auto count = [](int64_t n) {
    // The number is captured by value because the parameter is gone by the time the returned
    // lambda runs.
    return [n](const TQvlDataType* t, TQvlDataValue& v) { t->SetInteger(v, n); };
  };
  auto number = [](double x) {
    return [x](const TQvlDataType* t, TQvlDataValue& v) { t->SetDouble(v, x); };
  };
  // Each row hits a different limit. INT64_MIN cannot be negated in 64 bits, so subtraction must
  // not simply add the negated count. 3e9 exceeds the largest 32-bit day number, 2147483647. NaN
  // compares false with both bounds, so a plain check for too small or too large would let it
  // pass.
  const struct {
    const char* Name;
    std::function<void()> Run;
  } raising[] = {
      {"Date plus the largest count", [&] { calc(dboPlus, d, date, i64, count(INT64_MAX)); }},
      {"Date minus the smallest count", [&] { calc(dboMinus, d, date, i64, count(INT64_MIN)); }},
      {"Date plus 3e9 days", [&] { calc(dboPlus, d, date, i64, count(3000000000)); }},
      {"stamp plus 1e300 days", [&] { calc(dboPlus, s, stamp, flt, number(1e300)); }},
      {"Date plus not a number", [&] { calc(dboPlus, d, date, flt, number(NAN)); }},
      {"Time plus 1e13 minutes", [&] { calc(dboPlus, t, time, flt, number(1e13 * 1e3)); }},
  };
  for (const auto& c : raising) {
    try {
      c.Run();
      // Reached when nothing was thrown. The row is reported and the loop goes on to the next one.
      ADD_FAILURE() << c.Name;
    } catch (const EQvlEngine& e) {
      EXPECT_EQ(e.Code(), 81) << c.Name;
    }
  }
  for (const TQvlDataType* target : {date, time, stamp}) {
    TQvlDataValue big, converted;
    flt->SetDouble(big, 1e300);
    try {
      TQvlDataType::Convert(big, converted, flt, target, true);
      ADD_FAILURE() << target->GetSqlName();
    } catch (const EQvlEngine& e) {
      EXPECT_EQ(e.Code(), 81) << target->GetSqlName();
    }
  }
  // Subtracting a negative count adds it, and the sum of ticks still just fits in 64 bits.
  // 15000000000 minutes leave 960 after whole days, which is 16 hours, so 23:00 wraps to 15:00.
  const int64_t minutes = -15000000000; // -9e18 ticks
  EXPECT_EQ(calc(dboMinus, t, time, i64, count(minutes)),
            (Hm(23, 0) + 9000000000000000000) % TicksPerDay);
}

TEST(DateTimeType, ConversionsAndComparisons) {
  const auto* date = DT(qctDate);
  const auto* stamp = DT(qctDateTime);
  const auto* time = DT(qctTime, false, 2);
  const auto* flt = TQvlDataType::GetDataType(qctFloat, false, 6);
  TQvlDataValue s, f, t;
  stamp->SetTimeStamp(s, {D(1, 1, 2), 6 * 3600000});
  TQvlDataType::Convert(s, f, stamp, flt, true);
  // A timestamp becomes its day number plus the fraction of the day: 368 + 6 / 24 = 368.25.
  EXPECT_DOUBLE_EQ(flt->GetDouble(f), 368.25);

  flt->SetDouble(f, 90);
  // A float converted to a time is read as minutes, so 90 gives 1:30. ConvertFrom takes the target
  // first, unlike Convert.
  time->ConvertFrom(t, f, flt);
  EXPECT_EQ(time->GetTime(t), Hm(1, 30));

  TQvlDataValue d, at10;
  date->SetDate(d, D(2024, 5, 6));
  stamp->SetTimeStamp(at10, {D(2024, 5, 6), 10 * 3600000});
  // The type that does the comparing sets the rule. The date looks at the day alone and finds them
  // equal, while the timestamp takes the date as midnight, so 10:00 is greater. Swapping the
  // operands thus does more than mirror the answer.
  EXPECT_EQ(date->CompareTo(d, at10, stamp, 0), qcrEqual);
  EXPECT_EQ(stamp->CompareTo(at10, d, date, 0), qcrGreater);

  EXPECT_EQ(stamp->ConvertToString(at10), u"06.05.2024_10:00:00.000");
  // Both year-first text with dashes and day-first text with dots are accepted, with an underscore
  // before the time. April has 30 days, so the second string must be refused.
  const WideString text = u"2015-08-09", bad = u"31.4.2015", ts = u"09.08.2015_13:45";
  date->ConvertFromString(d, &text);
  EXPECT_EQ(date->GetDate(d), D(2015, 8, 9));
  ExpectMessage<EConvertError>([&] { date->ConvertFromString(d, &bad); },
                               "\"31.4.2015\" is not a valid date");
  stamp->ConvertFromString(s, &ts);
  TQvlTimeStamp back;
  stamp->GetTimeStamp(s, back);
  EXPECT_EQ(back.Time, (13 * 60 + 45) * 60000);

  // A date and a time need a timestamp to hold both. Of two time types the one with the higher
  // precision wins, so no milliseconds are lost.
  EXPECT_EQ(TQvlDataType::GetSuperType(date, time), DT(qctDateTime, false, 4));
  EXPECT_EQ(TQvlDataType::GetSuperType(DT(qctTime, false, 2), DT(qctTime, false, 3)),
            DT(qctTime, false, 3));
}
