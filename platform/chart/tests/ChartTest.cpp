/*
 * Fills the chart model and its widget as a form would, then reads back the model's lists or the
 * Qt objects drawn from them. Helpers pull series, axis texts and bar marks out of a QChart; a
 * wrong number of axes or marks comes back as a message in the list, so the comparison fails
 * readably. A test must fetch the chart again after a rebuild, which deletes the old one with its
 * series.
 */
#include "ChartView.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGraphicsEffect>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Matches by class, so a two-colour bar chart, a QStackedBarSeries, gives null for QBarSeries, and
// a line's scatter markers do not count as a QLineSeries. A second match fails the test, and the
// last one is returned.
template <typename T> T* Only(QChart& chart) {
  T* found = nullptr;
  for (QAbstractSeries* series : chart.series())
    if (auto* typed = qobject_cast<T*>(series)) {
      EXPECT_EQ(found, nullptr) << "more than one series of the kind";
      found = typed;
    }
  return found;
}

// The value axis's tick labels, lowest first.
QStringList ValueLabels(QChart& chart) {
  const auto axes = chart.axes(Qt::Vertical);
  if (axes.size() != 1) return {"<" + QString::number(axes.size()) + " axes>"};
  auto* axis = qobject_cast<QCategoryAxis*>(axes[0]);
  return axis ? axis->categoriesLabels() : QStringList{"<not labelled by value>"};
}

QStringList Categories(QChart& chart) {
  const auto axes = chart.axes(Qt::Horizontal);
  if (axes.size() != 1) return {"<" + QString::number(axes.size()) + " axes>"};
  return qobject_cast<QBarCategoryAxis*>(axes[0])->categories();
}

} // namespace

// The value marks over the bars, from left to right, once the shown chart has laid out
// its plot; each mark stands centred over its bar's top, clear of the bar.
QStringList BarMarks(QChart& chart, QAbstractBarSeries& bars, const std::vector<double>& tops) {
  // AddBarMarks tags its text items with "BarMark" under key 0. The static_cast below relies on
  // that tag alone, as no type is checked.
  std::vector<QGraphicsSimpleTextItem*> marks;
  for (QGraphicsItem* child : chart.childItems())
    if (child->data(0).toString() == "BarMark")
      marks.push_back(static_cast<QGraphicsSimpleTextItem*>(child));
  if (marks.size() != tops.size()) return {"marks: " + QString::number(marks.size())};
  if (marks.empty()) return {};
  QDeadlineTimer deadline(5000);
  // A mark sits at its default position (0, 0) until the plot is laid out and plotAreaChanged
  // moves it, so leaving that point shows that the placing has run.
  const auto placed = [&] {
    return chart.plotArea().width() > 0 && marks[0]->pos() != QPointF(0, 0);
  };
  while (!placed() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  if (!placed()) return {"marks never placed"};
  std::sort(marks.begin(), marks.end(),
            [](auto* a, auto* b) { return a->pos().x() < b->pos().x(); });
  QStringList texts;
  for (size_t i = 0; i < marks.size(); ++i) {
    // Bar i stands at x = i on the category axis, so tops must list the values in insertion order.
    const QPointF top = chart.mapToPosition(QPointF(qreal(i), tops[i]), &bars);
    const QRectF box = marks[i]->sceneBoundingRect();
    EXPECT_NEAR(box.center().x(), top.x(), 1.5) << marks[i]->text().toStdString();
    EXPECT_LE(box.bottom(), top.y()) << marks[i]->text().toStdString();
    texts << marks[i]->text();
  }
  return texts;
}

TEST(ChartTest, ColourNumbersHaveRedInTheLowByte) {
  const struct {
    TColor Number;
    QColor Expected;
  } cases[] = {{0x0000FF, QColor(255, 0, 0)},
               {0xFF0000, QColor(0, 0, 255)},
               {0x00FF00, QColor(0, 255, 0)},
               {0x123456, QColor(0x56, 0x34, 0x12)},
               {0x02000000 | 0x0080FF, QColor(255, 128, 0)}}; // high byte ignored
  for (const auto& c : cases)
    EXPECT_EQ(TColorToQColor(c.Number), c.Expected) << std::hex << c.Number;
}

TEST(ChartTest, TheModelKeepsWhatTheFormPutsIn) {
  TChartModel model;
  int changes = 0, repaints = 0;
  model.SetListener([&] { ++changes; }, [&] { ++repaints; });
  TChartSeries& pie = model.AddSeries(TSeriesKind::Pie);
  model.TitleAdd("old");
  model.TitleClear();
  model.TitleAdd("Első sor");
  model.TitleAdd("Második sor");
  pie.AddPoint(12, "Dátum kat.", clBlue);
  pie.AddPoint(88, "Egyéb", clRed);
  model.Repaint();
  EXPECT_EQ(model.Title(), QStringList({"Első sor", "Második sor"}));
  EXPECT_EQ(model.Series(0).Points(),
            (std::vector<TChartPoint>{{12, "Dátum kat.", clBlue}, {88, "Egyéb", clRed}}));
  EXPECT_GT(changes, 0);
  EXPECT_EQ(repaints, 1);

  // The legend lists a pie's slices, and other series by title, only while it is on.
  TChartSeries& line = model.AddSeries(TSeriesKind::Line);
  line.SetTitle("EUR");
  line.SetColor(clGreen);
  EXPECT_TRUE(model.LegendEntries().empty());
  model.SetLegendVisible(true);
  EXPECT_EQ(
      model.LegendEntries(),
      (std::vector<TLegendEntry>{{"Dátum kat.", clBlue}, {"Egyéb", clRed}, {"EUR", clGreen}}));
  pie.SetShowInLegend(false);
  EXPECT_EQ(model.LegendEntries(), (std::vector<TLegendEntry>{{"EUR", clGreen}}));

  model.Series(0).Clear();
  EXPECT_TRUE(model.Series(0).Points().empty());
  // Series 0 and 1 exist, so 2 is the first index past the end; -1 fails as well because it
  // becomes a huge unsigned index.
  EXPECT_THROW(model.Series(2), std::out_of_range);
  EXPECT_THROW(model.Series(-1), std::out_of_range);
}

TEST(ChartTest, APieDrawsItsSlicesWithLabelsOnArms) {
  TChartView view;
  view.resize(400, 300);
  view.Model().SetTitleFont(true, true);
  TChartSeries& series = view.Model().AddSeries(TSeriesKind::Pie);
  view.TitleClear();
  view.TitleAdd("Dátum kategória szerinti megoszlás /Előfordulás/");
  series.AddPoint(38, "Dátum kat.", clBlue);
  series.AddPoint(62, "Egyéb", clRed);
  series.AddPoint(-5, "Negatív", clGreen); // drawn as an empty slice
  view.Repaint();

  // This reference and the pointers taken from it end with the next rebuild, which deletes the
  // chart; hence the fresh view.Chart() after the later Repaint.
  QChart& chart = view.Chart();
  EXPECT_EQ(chart.title(), "Dátum kategória szerinti megoszlás /Előfordulás/");
  EXPECT_TRUE(chart.titleFont().bold());
  EXPECT_TRUE(chart.titleFont().underline());
  EXPECT_FALSE(chart.legend()->isVisible());
  EXPECT_TRUE(chart.axes().isEmpty());
  QPieSeries* pie = Only<QPieSeries>(chart);
  ASSERT_NE(pie, nullptr);
  ASSERT_EQ(pie->count(), 3);
  const struct {
    QString Label;
    double Value;
    QColor Colour;
  } slices[] = {
      {"Dátum kat.", 38, Qt::blue}, {"Egyéb", 62, Qt::red}, {"Negatív", 0, QColor(0, 128, 0)}};
  for (int i = 0; i < 3; ++i) {
    QPieSlice* slice = pie->slices()[i];
    EXPECT_EQ(slice->label(), slices[i].Label);
    EXPECT_EQ(slice->value(), slices[i].Value);
    EXPECT_EQ(slice->color(), slices[i].Colour);
    EXPECT_TRUE(slice->isLabelVisible());
    EXPECT_EQ(slice->labelPosition(), QPieSlice::LabelOutside);
  }
  // Marks off: no labels.
  series.SetMarksVisible(false);
  view.Repaint();
  EXPECT_FALSE(Only<QPieSeries>(view.Chart())->slices()[0]->isLabelVisible());
}

TEST(ChartTest, BarsKeepTheirOrderAndShowTheirValues) {
  TChartView view;
  view.resize(500, 300);
  TChartSeries& series = view.Model().AddSeries(TSeriesKind::Bar);
  // Insertion order, not label order; a repeated label keeps its own place; a value of
  // millions shows in full.
  series.AddPoint(3, "2. össz. kat.", clRed);
  series.AddPoint(0, "1. össz. kat.", clRed);
  series.AddPoint(12345678, "2. össz. kat.", clRed);
  view.Repaint();
  QChart& chart = view.Chart();
  QBarSeries* bars = Only<QBarSeries>(chart);
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(bars->count(), 1);
  QBarSet* set = bars->barSets()[0];
  EXPECT_EQ(set->count(), 3);
  EXPECT_EQ(set->at(0), 3);
  EXPECT_EQ(set->at(1), 0);
  EXPECT_EQ(set->at(2), 12345678);
  EXPECT_EQ(set->color(), QColor(Qt::red));
  // The values over the bars read as amounts.
  view.show();
  EXPECT_EQ(BarMarks(chart, *bars, {3, 0, 12345678}), QStringList({"3", "0", "12 345 678"}));
  const QStringList categories = Categories(chart);
  ASSERT_EQ(categories.size(), 3);
  EXPECT_EQ(categories[0], "2. össz. kat.");
  EXPECT_EQ(categories[1], "1. össz. kat.");
  // The repeat has a zero-width space added to stay distinct on the axis, so an exact comparison
  // would fail.
  EXPECT_TRUE(categories[2].startsWith("2. össz. kat."));

  // Bars of two colours: each colour's set holds only its own bars.
  series.Clear();
  series.AddPoint(4, "a", clRed);
  series.AddPoint(6, "b", clBlue);
  view.Repaint();
  // Red comes first among the points, so set 0 is red with the values 4, 0 and set 1 is blue with
  // 0, 6. The zeros fill the other colour's places and keep each bar over its own label.
  QStackedBarSeries* stacked = Only<QStackedBarSeries>(view.Chart());
  ASSERT_NE(stacked, nullptr);
  ASSERT_EQ(stacked->count(), 2);
  EXPECT_EQ(stacked->barSets()[0]->color(), QColor(Qt::red));
  EXPECT_EQ(stacked->barSets()[0]->at(0), 4);
  EXPECT_EQ(stacked->barSets()[0]->at(1), 0);
  EXPECT_EQ(stacked->barSets()[1]->at(1), 6);

  // Amounts with decimals; no marks when the series hides them.
  series.Clear();
  series.AddPoint(397.15, "a", clRed);
  series.AddPoint(1500000.5, "b", clRed);
  view.Repaint();
  // One colour again, so the chart is back to a QBarSeries. Each mark takes its decimals from its
  // own value: two for 397.15, one for 1500000.5.
  EXPECT_EQ(BarMarks(view.Chart(), *Only<QBarSeries>(view.Chart()), {397.15, 1500000.5}),
            QStringList({"397,15", "1 500 000,5"}));
  series.SetMarksVisible(false);
  view.Repaint();
  EXPECT_EQ(BarMarks(view.Chart(), *Only<QBarSeries>(view.Chart()), {}), QStringList());
}

// The value axis: bars from 0 with amounts grouped by thousands; a month of rates (lines)
// over the range of its values, decimals with a comma; counts in whole steps, also when
// the chart is empty.
TEST(ChartTest, TheValueAxisFitsItsValuesAndReadsAsAmounts) {
  TChartView view;
  view.resize(500, 300);
  TChartSeries& series = view.Model().AddSeries(TSeriesKind::Bar);
  // Bars start at 0 and the top gains 12 % of the span: 1 500 000 becomes 1 680 000. A sixth of
  // that, 280 000, rounds up to a step of 500 000, and the axis ends on the next multiple, 2 000
  // 000.
  series.AddPoint(1500000, "a", clRed);
  series.AddPoint(250000, "b", clRed);
  view.Repaint();
  EXPECT_EQ(ValueLabels(view.Chart()),
            QStringList({"0", "500 000", "1 000 000", "1 500 000", "2 000 000"}));

  TChartView lines;
  lines.resize(500, 300);
  TChartSeries& rates = lines.Model().AddSeries(TSeriesKind::Line);
  // The span of 1.9 is padded by 8 % below and 12 % above, giving 396.998 to 399.278. A sixth of
  // that is 0.38, which rounds up to 0.5, and both ends move outwards to a multiple of it.
  for (double rate : {397.15, 398.4, 399.05})
    rates.AddPoint(rate, "", clBlue);
  lines.Repaint();
  // 397,15 to 399,05 with room below and above: steps of 0,5 from 396,5 to 399,5.
  EXPECT_EQ(ValueLabels(lines.Chart()),
            QStringList({"396,5", "397,0", "397,5", "398,0", "398,5", "399,0", "399,5"}));

  // With no points the range falls back to 0 with a span of 1, padded to 0.12 at the top. The step
  // would be far below 1 but is raised to 1 for whole values, which leaves the ticks 0 and 1.
  rates.Clear();
  lines.Repaint();
  EXPECT_EQ(ValueLabels(lines.Chart()), QStringList({"0", "1"}));
  // The range 2 to 3 is padded to 1.92 to 3.12, and the whole-number step of 1 carries the ends
  // out to 1 and 4.
  rates.AddPoint(2, "", clBlue);
  rates.AddPoint(3, "", clBlue);
  lines.Repaint();
  EXPECT_EQ(ValueLabels(lines.Chart()), QStringList({"1", "2", "3", "4"}));
}

TEST(ChartTest, LinesCarryTheirMarkersAndTheDepthLookThickensThem) {
  TChartView view;
  view.resize(500, 300);
  TChartSeries& series = view.Model().AddSeries(TSeriesKind::Line);
  series.SetColor(clBlue);
  series.SetPointerStyle(TPointerStyle::Circle);
  series.AddPoint(310.5, "2016.01.04", clBlue);
  series.AddPoint(312.25, "2016.01.05", clBlue);
  view.Repaint();
  QLineSeries* line = Only<QLineSeries>(view.Chart());
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(line->count(), 2);
  EXPECT_EQ(line->at(1), QPointF(1, 312.25));
  EXPECT_EQ(line->pen().color(), QColor(Qt::blue));
  QScatterSeries* markers = nullptr;
  for (QAbstractSeries* s : view.Chart().series())
    if (s->type() == QAbstractSeries::SeriesTypeScatter) markers = static_cast<QScatterSeries*>(s);
  ASSERT_NE(markers, nullptr);
  EXPECT_EQ(markers->markerShape(), QScatterSeries::MarkerShapeCircle);
  EXPECT_EQ(Categories(view.Chart()), QStringList({"2016.01.04", "2016.01.05"}));
  // Kept as a number because SetDepthLook rebuilds the chart and leaves the old line pointer
  // dangling.
  const qreal flatWidth = line->pen().widthF();
  EXPECT_EQ(view.Chart().graphicsEffect(), nullptr);

  view.SetDepthLook(true);
  line = Only<QLineSeries>(view.Chart());
  EXPECT_GT(line->pen().widthF(), flatWidth);
  EXPECT_NE(view.Chart().graphicsEffect(), nullptr);

  // Upright category labels stay upright when the chart is drawn again.
  EXPECT_EQ(view.Chart().axes(Qt::Horizontal).front()->labelsAngle(), 0);
  view.SetUprightCategoryLabels(true);
  series.AddPoint(311, "2016.01.06", clBlue);
  view.Repaint();
  EXPECT_EQ(view.Chart().axes(Qt::Horizontal).front()->labelsAngle(), -90);
}

// Lines whose points carry no labels keep one place per point; a series of the same length
// that labels its points gives the axis its texts, whichever series comes first.
TEST(ChartTest, UnlabelledLinePointsKeepTheirPlaces) {
  TChartView view;
  view.resize(500, 300);
  TChartSeries& first = view.Model().AddSeries(TSeriesKind::Line);
  first.AddPoint(397.15, QString(), clRed);
  first.AddPoint(398.62, QString(), clRed);
  first.AddPoint(399.5, QString(), clRed);
  view.Repaint();
  // Null labels are turned into empty texts, the second and third with one and two zero-width
  // spaces added, so the axis drops none.
  EXPECT_EQ(Categories(view.Chart()).size(), 3);

  // As long as the first series but labelled, so Rebuild lets its texts replace the empty ones.
  TChartSeries& days = view.Model().AddSeries(TSeriesKind::Line);
  for (const char* day : {"2026.02.26", "2026.02.27", "2026.03.02"})
    days.AddPoint(300, day, clBlue);
  view.Repaint();
  EXPECT_EQ(Categories(view.Chart()), QStringList({"2026.02.26", "2026.02.27", "2026.03.02"}));
}

TEST(ChartTest, ChangesWithoutRepaintAreDrawnOnceTheEventLoopRuns) {
  TChartView view;
  TChartSeries& series = view.Model().AddSeries(TSeriesKind::Pie);
  view.Repaint();
  // AddSeries has already queued a rebuild, which Repaint made needless by clearing FDirty. This
  // point sets the flag again and queues a second one; the first to run draws the chart and clears
  // the flag, so the other does nothing.
  series.AddPoint(100, "Egész", clBlue);
  QCoreApplication::processEvents();
  QPieSeries* pie = nullptr;
  // Reads the chart straight from the QChartView, because view.Chart() would itself rebuild a
  // dirty chart and hide a queued rebuild that never ran.
  for (QAbstractSeries* s : view.findChild<QChartView*>()->chart()->series())
    pie = qobject_cast<QPieSeries*>(s);
  ASSERT_NE(pie, nullptr);
  EXPECT_EQ(pie->count(), 1);
  // Rendering an empty and a filled chart paints without fault.
  view.resize(300, 200);
  EXPECT_FALSE(view.grab().isNull());
}
