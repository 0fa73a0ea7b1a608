/*
 * Checks that the tick count rises by at least 2 across OsSleep(2), the unsigned difference
 * holding over a 32-bit wrap.
 */
#include "OsTime.h"

#include <gtest/gtest.h>

TEST(OsTime, TickCountAdvancesAcrossSleep) {
  const uint32_t before = OsTickCount();
  OsSleep(2);
  EXPECT_GE(static_cast<uint32_t>(OsTickCount() - before), 2u);
}
