/*
 * Rounds shares to whole per cents and keeps two chart pointers that it never deletes and that
 * start null.
 */
#include "Share.h"

#include <cmath>

namespace {
IShareChart* GShareChart = nullptr;
IRangeBarChart* GRangeBarChart = nullptr;
} // namespace

int Share(int64_t part, int64_t whole) {
  const double quotient = static_cast<double>(part * 100) / static_cast<double>(whole);
  const double below = std::floor(quotient);
  const double fraction = quotient - below;
  // Odd negatives count as odd too, since fmod gives -1: -1 of 8 is -12.5, below is -13, the
  // result -12.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0)) return int(below) + 1;
  return int(below);
}

IShareChart* ShareChart() {
  return GShareChart;
}

void SetShareChart(IShareChart* chart) {
  GShareChart = chart;
}

IRangeBarChart* RangeBarChart() {
  return GRangeBarChart;
}

void SetRangeBarChart(IRangeBarChart* chart) {
  GRangeBarChart = chart;
}
