/*
 * Gives Gregorian month lengths from a table, corrected for February in leap years.
 */
#include "OsCalendar.h"

bool IsLeapYear(int year) {
  // 1900 is refused, 2000 accepted.
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}
