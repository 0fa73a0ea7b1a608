// The calendar facts that the run-time library's date routines and the engine's share:
// the system's time stamp and the Gregorian leap-year rule. One definition for both, so
// a program that links the dataset framework and the engine has each only once.
#pragma once

#include <cstdint>

// A date and time as two integers: Date is the day number from 1 January of year 1
// (day 1), Time the milliseconds of the day.
struct TTimeStamp {
  int32_t Time = 0;
  int32_t Date = 0;
};

bool IsLeapYear(int year);
// 0 for a month outside 1 .. 12.
int DaysInMonth(int year, int month);
