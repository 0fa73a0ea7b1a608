/*
 * Reads monotonic clocks as 32-bit milliseconds, so changes of the wall clock do not disturb
 * differences.
 */
#include "OsTime.h"

#include <chrono>
#include <ctime>
#include <thread>

uint32_t OsTickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  // Only the low 32 bits remain: from 0xFFFFFFF0 to 0x10 the unsigned difference is still 32.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

uint32_t OsCoarseTickCount() {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) return OsTickCount();
  return static_cast<uint32_t>(int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}

void OsSleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
