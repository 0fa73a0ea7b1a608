/*
 * Summarises the Termek records. Collect counts distinct types and makers, walks the view once to
 * gather amounts and valuation dates, then fills the labels.
 */
#include "Unit306.h"

#include "ui_Unit306.h"

#include "DbFields.h"
#include "QvlTable.h"
#include "SummaryFigures.h"

namespace {
constexpr TSummarySpec Form306Spec{.FormId = "TForm306",
                                   .Caption = "Termék adatok összesített információi:",
                                   .Table = "Termek",
                                   .Width = 560,
                                   .Height = 358};
} // namespace

TForm306::TForm306()
    : TSummaryForm(Form306Spec, [](QWidget* content) { Ui::Summary306().setupUi(content); }) {}

void TForm306::Collect(TQvlTable& table) {
  SetFigure(7, QString::number(DistinctCount(0, {.Table = "Termek", .Field = "TIP"})));
  SetFigure(12, QString::number(DistinctCount(1, {.Table = "Termek", .Field = "GYARTO"})));
  // Only stockValue has its Sum read below; items and price serve just for their ranges.
  AmountFigures stockValue, items, price;
  DateExtremes valued;
  WalkView(table, [&] {
    // A missing value is skipped, so it cannot pull the smallest figure down to 0.
    if (const std::optional<int64_t> value = WholeOrNull(table, "KERT")) stockValue.Add(*value);
    if (const std::optional<int64_t> value = WholeOrNull(table, "RTTSZ")) items.Add(*value);
    if (const std::optional<int64_t> value = WholeOrNull(table, "BAR")) price.Add(*value);
    valued.AddDate(TextOf(table, "KERTDAT"));
  });
  // Stands in for absent dates only; the amount ranges go through NumberOr0.
  const QString missing = QStringLiteral("N.A");
  SetFigure(11, NumberOr0(stockValue.Range.Smallest));
  // Over every record of the view, a missing value counting 0; "N.A" over an empty view.
  SetFigure(13, AverageOrNA(stockValue.Sum, table.RecordCount()));
  // With KERT values 100, missing and 200, the average above is 300 / 3 = 100, while this range
  // runs from 100 to 200.
  SetFigure(14, NumberOr0(stockValue.Range.Largest));
  SetFigure(16, NumberOr0(items.Range.Smallest));
  SetFigure(17, NumberOr0(items.Range.Largest));
  SetFigure(18, NumberOr0(price.Range.Smallest));
  SetFigure(19, NumberOr0(price.Range.Largest));
  SetFigure(27, TextOr(valued.Smallest, missing));
  SetFigure(28, TextOr(valued.Largest, missing));
}
