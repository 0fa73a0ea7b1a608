// The engine's time stamp: a packed date (year * 512 + month * 32 + day) and the
// milliseconds of that day. The calendar routines are in hvDateUtils.h.
#pragma once

#include <cstdint>

struct TQvlTimeStamp {
  int32_t Date; // packed date
  int32_t Time; // milliseconds of the day, 0 .. 86399999
};
