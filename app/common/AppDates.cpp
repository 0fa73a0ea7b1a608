/*
 * Supplies the current moment and turns dates into text by the user's format settings. Every text
 * goes through Parts and FormatDateTimePattern, and Now asks the hook first, so a fixed test clock
 * also reaches TodayText and the reports.
 */
#include "AppDates.h"

#include "FormatSettings.h"
#include "QuickRep.h"

namespace {
// A function-local static is built on first use, so the hook is ready even for calls made during
// static initialisation.
std::function<QDateTime()>& NowHook() {
  static std::function<QDateTime()> hook;
  return hook;
}

TDateTimeParts Parts(const QDate& date, const QTime& time) {
  TDateTimeParts parts;
  parts.Year = date.year();
  parts.Month = date.month();
  parts.Day = date.day();
  parts.Hour = time.hour();
  parts.Minute = time.minute();
  parts.Second = time.second();
  parts.Millisecond = time.msec();
  return parts;
}
} // namespace

namespace AppClock {
// The reports' print date is the program's date too.
const bool ReportsUseTheProgramClock = (SetQRClock([] { return Now(); }), true);

QDateTime Now() {
  return NowHook() ? NowHook()() : QDateTime::currentDateTime();
}
void SetNow(std::function<QDateTime()> now) {
  NowHook() = std::move(now);
}
} // namespace AppClock

QString DateText(const QDate& date) {
  const std::string text =
      FormatDateTimePattern(UserFormatSettings().ShortDateFormat, Parts(date, QTime(0, 0)));
  // A format ending in a dot would give "2015.08.09.", eleven characters; the cut drops the last.
  return QString::fromStdString(text).left(10);
}

QString TodayText() {
  return DateText(AppClock::Now().date());
}

QString DateTimeText(const QDateTime& moment) {
  const TFormatSettings& settings = UserFormatSettings();
  return QString::fromStdString(
      FormatDateTimePattern(settings.ShortDateFormat + " " + settings.LongTimeFormat,
                            Parts(moment.date(), moment.time())));
}
