/*
 * Sets up the share chart with the bare layout.
 */
#include "Unit298.h"

namespace {
const TShareChartSpec Form298Spec{.FormId = "TForm298", .Layout = TShareLayout::Bare};
} // namespace

TForm298::TForm298() : TShareChartForm(Form298Spec) {}
