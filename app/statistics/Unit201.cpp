/*
 * Configures a share chart with the count-only layout and no measures.
 */
#include "Unit201.h"

namespace {
const TShareChartSpec Form201Spec{.FormId = "TForm201", .Layout = TShareLayout::CountOnly};
} // namespace

TForm201::TForm201() : TShareChartForm(Form201Spec) {}
