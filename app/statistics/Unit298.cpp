#include "Unit298.h"

namespace {
const TShareChartSpec Member{.FormId = "TForm298", .Layout = TShareLayout::Bare};
} // namespace

TForm298::TForm298() : TShareChartForm(Member) {}
