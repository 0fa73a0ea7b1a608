#include "Unit201.h"

namespace {
const TShareChartSpec Member{.FormId = "TForm201", .Layout = TShareLayout::CountOnly};
} // namespace

TForm201::TForm201() : TShareChartForm(Member) {}
