/*
 * Checks calendar arithmetic, times of day, time stamps, and their parsing and formatting. A
 * packed date holds year, month and day in one integer, a day number counts from 1 January of year
 * 0 as 1, and a time is in milliseconds or in ticks of 10,000 to the millisecond. Parsers answer 0
 * for success and 1 for failure and hand the value back through a reference. Locale formatting
 * depends on a selection shared by the whole process, so a test that changes it has to put it
 * back.
 */
#include "hvDateUtils.h"
#include "hvUtils.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono;

// Restores the default format selection after a test that changes it.
struct TFormatGuard {
  // Being a destructor, it also runs when a failed ASSERT leaves the test early. It sets the fixed
  // pair 3, 3, not whatever was selected before.
  ~TFormatGuard() { SetDateTimeFormats(3, 3); }
};

// Packs without the range check of EncodePackedDate: year 0 gives a usable value here but -1
// there.
int32_t Date(int y, int m, int d) {
  return PackDate(y, m, d);
}

} // namespace

TEST(Calendar, EveryDayRoundTripsAndAgreesWithAnIndependentCalendar) {
  const sys_days zero = sys_days(year{0} / January / 1) - days{1}; // day number 0
  int32_t expected = PackedDateToDayNo(Date(1, 1, 1));
  ASSERT_EQ(expected, 367);
  // Walks all 3,652,059 days of years 1 to 9999. Expected grows by one with each day, so a gap or
  // a repeated number at a month or year end is caught. ASSERT stops at the first bad day instead
  // of reporting each later one.
  for (sys_days d = sys_days(year{1} / January / 1); d <= sys_days(year{9999} / December / 31);
       d += days{1}, ++expected) {
    year_month_day ymd{d};
    int y = int(ymd.year()), m = int(unsigned(ymd.month())), day = int(unsigned(ymd.day()));
    int32_t packed = EncodePackedDate(y, m, day);
    int32_t dayNo = PackedDateToDayNo(packed);
    ASSERT_EQ(dayNo, expected) << y << "-" << m << "-" << day;
    // The counter above proves only that numbers are consecutive; this compares them with the
    // chrono calendar.
    ASSERT_EQ(dayNo, (d - zero).count());
    ASSERT_EQ(DayNoToPackedDate(dayNo), packed) << dayNo;
    // ISO week: the week of the date's Thursday, counted in that Thursday's year.
    sys_days thursday = d + days{4 - int(weekday{d}.iso_encoding())};
    sys_days jan1 = sys_days(year_month_day{thursday}.year() / January / 1);
    // For Friday 1 January 2016 the Thursday is 31 December 2015, 364 days after 1 January 2015,
    // and 364 / 7 + 1 = 53.
    int isoWeek = int((thursday - jan1).count() / 7 + 1);
    ASSERT_EQ(WeekOfYear(packed), isoWeek) << y << "-" << m << "-" << day;
  }
  EXPECT_EQ(PackedDateToDayNo(Date(1899, 12, 30)), SysDateTimeDayZero);
  EXPECT_EQ(PackedDateToDayNo(Date(0, 1, 1)), 1);
  // Negative dates count by their magnitude, the most negative one included.
  EXPECT_EQ(PackedDateToDayNo(-Date(2015, 8, 9)), PackedDateToDayNo(Date(2015, 8, 9)));
  // The magnitude 2147483648 does not fit in int32_t, so negating the argument in that type would
  // overflow.
  EXPECT_EQ(PackedDateToDayNo(INT32_MIN), 1531938078); // year 4194304, month 0, day 0
  EXPECT_GT(PackedDateToDayNo(INT32_MAX), 0);
  // Year 0 is a leap year, so 366 is its last day and 367 is 1 January of year 1. Negative day
  // numbers count by magnitude too, and 0 stays 0 as the empty date.
  EXPECT_EQ(DayNoToPackedDate(366), Date(0, 12, 31));
  EXPECT_EQ(DayNoToPackedDate(-367), Date(1, 1, 1));
  EXPECT_EQ(DayNoToPackedDate(0), 0);
  EXPECT_EQ(DayNoToSysDate(367), 1);
  // System dates start at day number 367 as 1; the earlier day 5 is held at 1 instead of becoming
  // negative.
  EXPECT_EQ(DayNoToSysDate(5), 1);
  EXPECT_EQ(SysDateToDayNo(1), 367);
}

TEST(Calendar, PackingWeeksAndNames) {
  // The day takes the low 5 bits and the month the next 4, giving 1031680 + 256 + 9 = 1031945.
  // With the year on top, valid packed dates sort in calendar order as plain integers.
  EXPECT_EQ(Date(2015, 8, 9), 2015 * 512 + 8 * 32 + 9);
  int y, m, d;
  // The empty date decodes to month 1, not to the month 0 that its bits hold.
  DecodePackedDate(0, y, m, d);
  EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{0, 1, 0}));
  DecodePackedDate(PackDate(0, 12, 31), y, m, d);
  EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{0, 12, 31}));
  EXPECT_EQ(MonthOfPackedDate(Date(2015, 8, 9)), 8);
  EXPECT_EQ(EncodePackedDate(2015, 2, 29), -1);
  EXPECT_EQ(EncodePackedDate(2016, 2, 29), Date(2016, 2, 29));
  EXPECT_EQ(EncodePackedDate(0, 1, 1), -1);
  EXPECT_EQ(EncodePackedDate(10000, 1, 1), -1);
  EXPECT_TRUE(IsLeapYear(0));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_EQ(LeapYearsBefore(0), 0);
  EXPECT_EQ(LeapYearsBefore(1), 1);
  // Year 0 counts as well: years 0 to 2000 hold 501 multiples of 4, less 21 of 100, plus 6 of 400,
  // which makes 486.
  EXPECT_EQ(LeapYearsBefore(2001), 486);
  // The week can belong to a neighbouring year: 1 January 2016 is still in week 53 of 2015, and 29
  // December 2014 is already in week 1 of 2015.
  EXPECT_EQ(WeekOfYear(Date(2016, 1, 1)), 53);
  EXPECT_EQ(WeekOfYear(Date(2015, 12, 31)), 53);
  EXPECT_EQ(WeekOfYear(Date(2014, 12, 29)), 1);
  EXPECT_EQ(WeekOfYear(0), 0);
  EXPECT_EQ(WeekdayName(1), "szombat"); // 1 January of year 0
  EXPECT_EQ(WeekdayName(PackedDateToDayNo(Date(2015, 8, 9))), "vasárnap");
  // Here the sign counts, unlike in the date conversions: day 1 is Saturday, 0 Friday and -1
  // Thursday, so the remainder must be right for negative numbers.
  EXPECT_EQ(WeekdayName(-1), "csütörtök");
}

TEST(Times, TicksAndMilliseconds) {
  EXPECT_EQ(EncodeTimeMs(23, 59, 59, 999), MsPerDay - 1);
  EXPECT_EQ(EncodeTimeMs(24, 0, 0, 0), -1);
  EXPECT_EQ(EncodeTimeMs(1, 60, 0, 0), -1);
  int h, m, s, ms, rest;
  SplitTimeMs(37230005, h, m, s, ms);
  EXPECT_EQ((std::vector<int>{h, m, s, ms}), (std::vector<int>{10, 20, 30, 5}));
  // 372300051234 ticks are 37230005 ms and 1234 ticks over; the rest is returned, not rounded
  // away.
  SplitTicks(372300051234, h, m, s, ms, rest);
  EXPECT_EQ((std::vector<int>{h, m, s, ms, rest}), (std::vector<int>{10, 20, 30, 5, 1234}));
  EXPECT_EQ(MinutesToTicks(1.5), 900000000);
  EXPECT_EQ(TicksToMinutes(900000000), 1.5);
  // One tick short of a minute and a half still counts as one minute, as the division cuts off.
  EXPECT_EQ(TicksToWholeMinutes(899999999), 1);
  // Results wrap within one day: 90 minutes after 23:00 is 00:30.
  EXPECT_EQ(AddMinutesToDayTicks(90, TicksPerDay - TicksPerHour), TicksPerHour / 2);
  EXPECT_EQ(AddMinutesToDayTicks(-1, 0), TicksPerDay - TicksPerMinute);
  // The remainder is 0 here, and adding a day to correct a negative sum would give TicksPerDay,
  // which is outside the range of a time of day.
  EXPECT_EQ(AddMinutesToDayTicks(-24 * 60, 0), 0); // exactly one day back is midnight
  EXPECT_EQ(AddMinutesToDayTicks(-48 * 60 - 1, 0), TicksPerDay - TicksPerMinute);
  // The clock is read, so only the range can be checked. The date check below needs a machine
  // clock set later than 1 January 2020.
  int64_t now = CurrentTimeTicks();
  EXPECT_GE(now, 0);
  EXPECT_LT(now, TicksPerDay);
  EXPECT_GT(TodayPacked(), Date(2020, 1, 1));
}

TEST(TimeStamps, ArithmeticAndConversions) {
  TQvlTimeStamp r{};
  AddMsToTimeStamp({Date(2015, 8, 9), 0}, r, -1);
  EXPECT_EQ(r.Date, Date(2015, 8, 8));
  EXPECT_EQ(r.Time, MsPerDay - 1);
  // The first millisecond reaches midnight and carries into the new year, the second gives time 1.
  AddMsToTimeStamp({Date(2015, 12, 31), MsPerDay - 1}, r, 2);
  EXPECT_EQ(r.Date, Date(2016, 1, 1));
  EXPECT_EQ(r.Time, 1);
  AddMsToTimeStamp({Date(2015, 3, 1), 5}, r, -3LL * MsPerDay);
  EXPECT_EQ(r.Date, Date(2015, 2, 26));
  EXPECT_EQ(TimeStampDiffMs({Date(2016, 2, 1), 0}, {Date(2016, 1, 31), 0}), MsPerDay);
  // The date decides first: the earlier stamp has the larger time and still compares as smaller.
  EXPECT_EQ(CompareTimeStamps({Date(2016, 2, 1), 0}, {Date(2016, 1, 31), 5}), 1);
  EXPECT_EQ(CompareTimeStamps({Date(2016, 2, 1), 4}, {Date(2016, 2, 1), 5}), -1);
  EXPECT_EQ(CompareTimeStamps({1, 4}, {1, 4}), 0);
  try {
    // A full day of milliseconds is refused here, although the parser yields it for "24:00"; such
    // a stamp cannot be passed to this comparison.
    CompareTimeStamps({1, MsPerDay}, {1, 0});
    FAIL();
  } catch (const EhvPreconditionFailed& e) {
    EXPECT_STREQ(e.what(), "Invalid time stamp in CompareTimeStamps");
  }

  // System date-time floats: 1899-12-30 is 0, before it the fraction counts forward.
  TQvlTimeStamp t = DateTimeToQvlTimeStamp(42225.5);
  EXPECT_EQ(t.Date, Date(2015, 8, 9));
  EXPECT_EQ(t.Time, MsPerDay / 2);
  EXPECT_EQ(QvlTimeStampToDateTime(t), 42225.5);
  // The whole part -1 selects 29 December 1899, and the quarter is added forward as 06:00, not
  // subtracted.
  t = DateTimeToQvlTimeStamp(-1.25);
  EXPECT_EQ(t.Date, Date(1899, 12, 29));
  EXPECT_EQ(t.Time, MsPerDay / 4);
  EXPECT_EQ(QvlTimeStampToDateTime(t), -1.25);
  // The time is about 0.009 ms short of midnight. Rounding gives a full day, which must carry into
  // the date and leave 0.
  t = DateTimeToQvlTimeStamp(42225.9999999999); // rounds to the next midnight
  EXPECT_EQ(t.Date, Date(2015, 8, 10));
  EXPECT_EQ(t.Time, 0);
  EXPECT_EQ(QvlTimeStampToDateTime({0, MsPerDay / 2}), 0.5);

  t = DayFloatToTimeStamp(PackedDateToDayNo(Date(2015, 8, 9)) + 0.75);
  EXPECT_EQ(t.Date, Date(2015, 8, 9));
  EXPECT_EQ(t.Time, MsPerDay / 4 * 3);
  EXPECT_EQ(QvlTimeStampToDayFloat(t), PackedDateToDayNo(Date(2015, 8, 9)) + 0.75);

  TTimeStamp sys = QvlTimeStampToSys({Date(1, 1, 2), 1234});
  EXPECT_EQ(sys.Date, 2);
  EXPECT_EQ(sys.Time, 1234);
  EXPECT_EQ(QvlTimeStampToSys({0, 5}).Date, 0);
  // The system stamp lists its time first and its date second, the reverse of TQvlTimeStamp. With
  // true the time is rounded to whole seconds, so 1500 becomes 2000 and the last millisecond of a
  // day moves to the next date.
  t = SysTimeStampToQvl({1500, 2}, true);
  EXPECT_EQ(t.Date, Date(1, 1, 2));
  EXPECT_EQ(t.Time, 2000);
  t = SysTimeStampToQvl({MsPerDay - 1, 2}, true);
  EXPECT_EQ(t.Date, Date(1, 1, 3));
  EXPECT_EQ(t.Time, 0);
  // Ticks are cut to milliseconds, not rounded: 1234.5678 ms gives 1234.
  t = DayTicksToTimeStamp(367, 12345678);
  EXPECT_EQ(t.Date, Date(1, 1, 1));
  EXPECT_EQ(t.Time, 1234);
  EXPECT_EQ(TicksToTimeStamp(12345678).Date, 0);
}

TEST(Parsing, Dates) {
  struct Case {
    const char* Text;
    int Result;
    int32_t Date;
  };
  // The separator sets the order: dots mean day, month, year, hyphens year first, slashes month
  // first. Two-digit years up to 29 fall in the 2000s and from 30 in the 1900s, while "0015" with
  // four digits is year 15. Empty text succeeds with date 0.
  const Case cases[] = {
      {"9.8.15", 0, Date(2015, 8, 9)},
      {"9.8.29", 0, Date(2029, 8, 9)},
      {"9.8.30", 0, Date(1930, 8, 9)},
      {"09.08.0015", 0, Date(15, 8, 9)},
      {"31.4.2015", 1, 0},
      {"29.2.2015", 1, 0},
      {"29.2.2016", 0, Date(2016, 2, 29)},
      {"29.2.1900", 1, 0},
      {"2015-08-09", 0, Date(2015, 8, 9)},
      {"8/9/2015", 0, Date(2015, 8, 9)},
      {"", 0, 0},
      {"9.8.2015x", 1, 0},
      {" 9.8.2015", 1, 0},
      {"9.8", 1, 0}, // a date needs its year
      {"9.8.", 1, 0},
      {"32.1.2015", 1, 0},
      {"1.13.2015", 1, 0},
      {"0.1.2015", 1, 0},
      {"1.1.10000", 1, 0},
      {"1.1.99999999", 1, 0},
      {"2015-8", 1, 0},
  };
  for (const Case& c : cases) {
    // No case expects -5, so a parser that reports success without storing a date fails the
    // comparison.
    int32_t date = -5;
    EXPECT_EQ(StrToPackedDate(c.Text, date), c.Result) << c.Text;
    if (c.Result == 0) {
      EXPECT_EQ(date, c.Date) << c.Text;
    }
  }
  // Positions count from 1, so after "12" the position is 3, at the x. When the requested '.' is
  // not there, the answer is 0 and the position stays.
  int pos = 1;
  EXPECT_EQ(ScanNumber("12x", 0, pos), 12);
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(ScanNumber("12x", '.', pos), 0);
  EXPECT_EQ(pos, 3);
}

TEST(Parsing, TimesAndStamps) {
  struct Case {
    const char* Text;
    int Result;
    int32_t Ms;
  };
  // Hour 24 is accepted only as "24:00", without seconds. 12 PM is noon and 12 AM is hour 0, after
  // exactly one space. Digits after the point are a count of milliseconds, not a decimal fraction:
  // ".5" is 5 ms, and ".1000" is out of range.
  const Case cases[] = {
      {"24:00", 0, MsPerDay},
      {"24:01", 1, 0},
      {"24:00:00", 1, 0},
      {"12:30 PM", 0, 12 * 3600000 + 30 * 60000},
      {"12:30 AM", 0, 30 * 60000},
      {"1:05:03 pm", 0, 13 * 3600000 + 5 * 60000 + 3000},
      {"13:00 PM", 1, 0},
      {"10:20:30.5", 0, 10 * 3600000 + 20 * 60000 + 30000 + 5},
      {"10:20:30.999", 0, 10 * 3600000 + 20 * 60000 + 30000 + 999},
      {"10:20:30.1000", 1, 0},
      {"23:60", 1, 0},
      {"9", 0, 9 * 3600000},
      {"9:30 XM", 1, 0},
      {"9:30  PM", 1, 0},
  };
  for (const Case& c : cases) {
    int32_t ms = -5;
    EXPECT_EQ(StrToTimeMs(c.Text, ms), c.Result) << c.Text;
    if (c.Result == 0) {
      EXPECT_EQ(ms, c.Ms) << c.Text;
    }
  }
  int64_t ticks = 0;
  EXPECT_EQ(StrToTimeTicks("10:20:30.5", ticks), 0);
  EXPECT_EQ(ticks, 10 * TicksPerHour + 20 * TicksPerMinute + 30 * TicksPerSecond + 5 * TicksPerMs);

  struct StampCase {
    const char* Text;
    int Result;
    TQvlTimeStamp Stamp;
  };
  // Date and time are joined by an underscore or a space. A time alone gets 1 January of year 1, a
  // date alone gets midnight even with a trailing underscore, but a leading underscore is an
  // error.
  const StampCase stamps[] = {
      {"09.08.2015_13:45", 0, {Date(2015, 8, 9), 13 * 3600000 + 45 * 60000}},
      {"2015-08-09 13:45:10", 0, {Date(2015, 8, 9), 13 * 3600000 + 45 * 60000 + 10000}},
      {"13:45", 0, {Date(1, 1, 1), 13 * 3600000 + 45 * 60000}},
      {"09.08.2015", 0, {Date(2015, 8, 9), 0}},
      {"09.08.2015_", 0, {Date(2015, 8, 9), 0}},
      // 24:00 keeps its date with a full day of milliseconds, the last date included.
      {"09.08.2015 24:00", 0, {Date(2015, 8, 9), MsPerDay}},
      {"31.12.9999_24:00", 0, {Date(9999, 12, 31), MsPerDay}},
      {"_13:45", 1, {}},
      {"32.08.2015_13:45", 1, {}},
      {"09.08.2015_25:00", 1, {}},
  };
  for (const StampCase& c : stamps) {
    TQvlTimeStamp stamp{-1, -1};
    EXPECT_EQ(StrToQvlTimeStamp(c.Text, stamp), c.Result) << c.Text;
    if (c.Result == 0) {
      EXPECT_EQ(stamp.Date, c.Stamp.Date) << c.Text;
      EXPECT_EQ(stamp.Time, c.Stamp.Time) << c.Text;
    }
  }
}

TEST(Formatting, FixedAndSelectedPatterns) {
  TFormatGuard guard;
  EXPECT_EQ(PackedDateToText(Date(2015, 8, 9)), "09.08.2015");
  EXPECT_EQ(PackedDateToText(Date(15, 8, 9)), "09.08.0015");
  EXPECT_EQ(PackedDateToText(Date(0, 8, 9)), "");
  // The first argument is the precision: 1 stops at hours, 2 at minutes, 3 at seconds, and 7 adds
  // three digits of milliseconds. Precision 0 or a negative time gives empty text.
  EXPECT_EQ(TicksToTimeStr(1, 37230005 * TicksPerMs), "10");
  EXPECT_EQ(TicksToTimeStr(3, 37230005 * TicksPerMs), "10:20:30");
  EXPECT_EQ(TicksToTimeStr(7, 37230005 * TicksPerMs), "10:20:30.005");
  EXPECT_EQ(TicksToTimeStr(0, 5), "");
  EXPECT_EQ(TicksToTimeStr(2, -1), "");
  EXPECT_EQ(TimeMsToFixedStr(MsPerDay, 2), "24:00");
  EXPECT_EQ(QvlTimeStampToText({Date(2015, 8, 9), 49500000}, 2), "09.08.2015_13:45");
  // With date 0 this function writes the time alone, whereas the locale version near the end of
  // this test returns empty text for such a stamp.
  EXPECT_EQ(QvlTimeStampToText({0, 49500000}, 2), "13:45");

  const int32_t d = Date(2015, 8, 9);
  const int32_t t = 13 * 3600000 + 5 * 60000 + 7000 + 42; // 13:05:07.042
  struct Case {
    int DateFormat, TimeFormat;
    const char* Date;
    const char* Time2;
    const char* Time4;
    const char* Stamp3;
  };
  // Time2, Time4 and Stamp3 are named after the precision passed. Selection 0 joins date and time
  // with an underscore, the others with a space; 2 uses a 12-hour clock with its suffix last; -1
  // leaves out milliseconds even at precision 4.
  const Case cases[] = {
      {0, 0, "09.08.2015", "13:05", "13:05:07.042", "09.08.2015_13:05:07"},
      {1, 1, "9.08.15", "13:05", "13:05:07,042", "9.08.15 13:05:07"},
      {2, 2, "8/9/15", "1:05 du.", "1:05:07.042 du.", "8/9/15 1:05:07 du."},
      {3, 3, "2015-08-09", "13:05", "13:05:07.042", "2015-08-09 13:05:07"},
      {-1, -1, "2015.08.09", "13:05", "13:05:07", "2015.08.09 13:05:07"},
  };
  for (const Case& c : cases) {
    SetDateTimeFormats(c.DateFormat, c.TimeFormat);
    EXPECT_EQ(PackedDateToLocaleStr(d), c.Date) << c.DateFormat;
    EXPECT_EQ(TimeMsToStr(t, 2), c.Time2) << c.TimeFormat;
    EXPECT_EQ(TimeMsToStr(t, 4), c.Time4) << c.TimeFormat;
    EXPECT_EQ(QvlTimeStampToLocaleText({d, t}, 3), c.Stamp3) << c.DateFormat;
  }
  // The loop ends with -1 selected, so a known format is set again before the empty results are
  // checked.
  SetDateTimeFormats(3, 3);
  EXPECT_EQ(QvlTimeStampToLocaleText({0, t}, 3), "");
  EXPECT_EQ(PackedDateToLocaleStr(Date(2015, 2, 30)), "");
  EXPECT_EQ(TimeMsToStr(t, 0), "");
}
