// Tick count and sleep as the engine knows them from Windows.
#pragma once

#include <cstdint>

// Milliseconds since an arbitrary start, 32 bits wide: wraps after about 49.7 days
// like the system tick count, so callers compare ticks by unsigned difference.
uint32_t OsTickCount();
// The same clock read at the system timer's resolution (a few milliseconds, as coarse as
// the Windows tick count): several times cheaper, for stamps taken on every record read.
// Never ahead of OsTickCount.
uint32_t OsCoarseTickCount();
void OsSleep(uint32_t milliseconds);
