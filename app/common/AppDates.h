// The program's clock and its date texts. Stored dates and date filters are texts of the
// user's short date format cut to ten characters (yyyy.mm.dd), so text order is date order.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>

namespace AppClock {
// The current local date and time; a test sets a fixed one.
QDateTime Now();
// Test seam: while set, Now answers what now answers; an empty function restores the
// system clock.
void SetNow(std::function<QDateTime()> now);
} // namespace AppClock

// date in the user's short date format, cut to its first 10 characters: "2015.08.09".
QString DateText(const QDate& date);
// DateText of the program clock's today.
QString TodayText();
// The user's short date, a blank and the long time: "2015.08.09 9:05:03".
QString DateTimeText(const QDateTime& moment);
