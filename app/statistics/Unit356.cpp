/*
 * Fills a summary window with figures taken in two ways: distinct values come from separate
 * queries, and the date and amount extremes and the cancelled count come from a single walk over
 * the table.
 */
#include "Unit356.h"

#include "ui_Unit356.h"

#include "DbFields.h"
#include "QvlTable.h"
#include "SummaryFigures.h"

namespace {
constexpr TSummarySpec Form356Spec{.FormId = "TForm356",
                                   .Caption =
                                       "Kisértékű tárgyi eszköz adatok összesített információi:",
                                   .Table = "TE_Kisert",
                                   .Width = 560,
                                   .Height = 358};
} // namespace

TForm356::TForm356()
    : TSummaryForm(Form356Spec, [](QWidget* content) { Ui::Summary356().setupUi(content); }) {}

// The numbers given to SetFigure select the figure to fill, so they have to stay in step with the
// form layout.
void TForm356::Collect(TQvlTable& table) {
  SetFigure(7, QString::number(DistinctCount(
                   0, {.Table = "TE_kisert", .Field = "TIP", .Filter = "TIP <> ''"})));
  SetFigure(16, QString::number(DistinctCount(
                    1, {.Table = "TE_kisert", .Field = "FELHH", .Filter = "FELHH <> ''"})));
  DateExtremes bought, used, retired;
  AmountFigures value;
  int64_t cancelled = 0;
  WalkView(table, [&] {
    bought.AddDate(TextOf(table, "BESZKELT"));
    used.AddDate(TextOf(table, "HVETKELT"));
    // A record without a price is skipped, so it cannot pull the smallest value down to 0.
    if (const std::optional<int64_t> price = WholeOrNull(table, "BESZERT")) value.Add(*price);
    retired.AddDate(TextOf(table, "KIVEZDAT"));
    if (table.FieldByName("STORNVA")->AsBoolean()) ++cancelled;
  });
  // Stands in for a date extreme when no record supplied one; the amount extremes fall back to 0
  // instead.
  const QString missing = QStringLiteral("N.a");
  SetFigure(12, TextOr(bought.Smallest, missing));
  SetFigure(11, TextOr(bought.Largest, missing));
  SetFigure(13, TextOr(used.Smallest, missing));
  SetFigure(14, TextOr(used.Largest, missing));
  SetFigure(17, NumberOr0(value.Range.Smallest));
  SetFigure(18, NumberOr0(value.Range.Largest));
  SetFigure(19, TextOr(retired.Smallest, missing));
  SetFigure(27, TextOr(retired.Largest, missing));
  SetFigure(28, FigureText(cancelled));
}
