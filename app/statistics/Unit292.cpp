/*
 * Summarises the Szig_sz_ny records. Collect first counts the distinct NY_NEV values, then walks
 * the view once to gather date extremes and two tallies, and last writes each result to its
 * numbered label.
 */
#include "Unit292.h"

#include "ui_Unit292.h"

#include "DbFields.h"
#include "QvlTable.h"
#include "SummaryFigures.h"

namespace {
constexpr TSummarySpec Form292Spec{.FormId = "TForm292",
                                   .Caption =
                                       "Szig. sz. nyomtatvány adatok összesített információi:",
                                   .Table = "Szig_sz_ny",
                                   .Width = 560,
                                   .Height = 358};
} // namespace

TForm292::TForm292()
    : TSummaryForm(Form292Spec, [](QWidget* content) { Ui::Summary292().setupUi(content); }) {}

void TForm292::Collect(TQvlTable& table) {
  SetFigure(7, QString::number(DistinctCount(
                   0, {.Table = "Szig_sz_ny", .Field = "NY_NEV", .CountAlias = "CNYNEV"})));
  // The callback fills these locals by reference, so the SetFigure calls that read them must stay
  // after WalkView.
  DateExtremes bought, used, consumed, scrapped;
  int64_t scrappedCount = 0, cancelled = 0;
  WalkView(table, [&] {
    bought.AddDate(TextOf(table, "BESZKELT"));
    used.AddDate(TextOf(table, "HVETKELT"));
    consumed.AddDate(TextOf(table, "FELHKELT"));
    const std::string scrap = TextOf(table, "KISKELT");
    scrapped.AddDate(scrap);
    // One reading of KISKELT serves both the extremes and the count, so a record adds to
    // scrappedCount only when DateTakesPart accepts its date.
    if (DateTakesPart(scrap)) ++scrappedCount;
    if (table.FieldByName("STORNVA")->AsBoolean()) ++cancelled;
  });
  // A date none of the records has shows as an empty label.
  SetFigure(12, TextOr(bought.Smallest, {}));
  SetFigure(11, TextOr(bought.Largest, {}));
  SetFigure(13, TextOr(used.Smallest, {}));
  SetFigure(14, TextOr(used.Largest, {}));
  SetFigure(16, TextOr(consumed.Smallest, {}));
  SetFigure(17, TextOr(consumed.Largest, {}));
  SetFigure(18, TextOr(scrapped.Smallest, {}));
  SetFigure(19, TextOr(scrapped.Largest, {}));
  SetFigure(27, FigureText(scrappedCount));
  SetFigure(28, FigureText(cancelled));
}
