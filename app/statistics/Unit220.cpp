/*
 * Configures a share chart that offers several measures and adapts it to the form that opened it.
 * Two tables keyed by the opener's form id drive this: one locks the VAT measure, the other
 * renames the gross measure. An opener in neither table gets the base behaviour.
 */
#include "Unit220.h"

#include <algorithm>

namespace {
// The four-element lists run in parallel by measure; the second is switched off, so its texts stay
// empty.
const TShareChartSpec Form220Spec{
    .FormId = "TForm220",
    .Layout = TShareLayout::Measures,
    .Measures = {true, false, true, true},
    .InvoiceNames = {"Előfordulás", "", "Áfa végössz.", "Bruttó végössz."},
    .PlainNames = {"Előfordulás", "", "Ár", "Érték"},
    .Design = {{{"Előfordulás", "Diagram előfordulás szerint !"},
                {},
                {"Ár", "Diagram ár szerint !"},
                {"Érték", "Diagram érték szerint !"}}},
    .Neutral = {{{}, {}, {"Ár", "Diagram ár szerint !"}, {"Érték", "Diagram érték szerint !"}}},
};

// The callers whose rows carry one sum (ERT): the VAT measure is never offered to them.
constexpr std::string_view SingleSumCallers[] = {"TForm263", "TForm264", "TForm284", "TForm286",
                                                 "TForm288", "TForm290", "TForm346", "TForm347",
                                                 "TForm349", "TForm351", "TForm353", "TForm355"};

// The gross measure's name by caller, where the caller's sum is not a gross total.
struct TGrossName {
  std::string_view Caller;
  const char* Name;
};
constexpr TGrossName GrossNames[] = {{"TForm288", "Kiegyenlítve"},
                                     {"TForm290", "Még fizetendő"},
                                     {"TForm346", "Besz.-i érték"},
                                     {"TForm349", "Besz.-i érték"},
                                     {"TForm355", "Besz.-i érték"}};
} // namespace

TForm220::TForm220() : TShareChartForm(Form220Spec) {}

// The opener's own name wins for smGross: TForm290 gets "Még fizetendő", while TForm284 has no
// entry and falls through to the base name.
QString TForm220::MeasureName(TShareMeasure measure) const {
  if (measure == smGross)
    for (const TGrossName& gross : GrossNames)
      if (gross.Caller == Opener()) return QString::fromUtf8(gross.Name);
  return TShareChartForm::MeasureName(measure);
}

// Matches the opener's whole id; a new caller with a single sum must be added to the list.
bool TForm220::VatLocked() const {
  return std::find(std::begin(SingleSumCallers), std::end(SingleSumCallers), Opener()) !=
         std::end(SingleSumCallers);
}
