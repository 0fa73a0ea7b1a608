#include "ChartView.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsSimpleTextItem>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include "AmountText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

namespace {

// Category labels must be distinct on a category axis; a repeated label gets invisible
// zero-width spaces so that every point keeps its own place. A point without a label is an
// empty category: the axis drops a null text, and the points after it would then lose
// their places (a line would run off the plot).
QStringList Categories(const std::vector<TChartPoint>& points) {
  QStringList labels;
  std::set<QString> seen;
  for (const TChartPoint& point : points) {
    QString label = point.Label.isNull() ? QString("") : point.Label;
    while (!seen.insert(label).second)
      label += QChar(0x200B);
    labels.append(label);
  }
  return labels;
}

// The value axis of bars and lines. Bars stand on 0: their axis runs from 0 (or the lowest
// value below it). A chart of lines only is read by its ups and downs (a month of rates):
// its axis spans the data's range. Either ends a little above the highest value, so the
// marks above bars and points stay inside the plot. Ticks fall on 1, 2 or 5 times a power
// of ten, never between whole numbers when every value is whole (counts, quantities);
// their labels are amounts ("1 500 000", "397,15").
QAbstractAxis* ValueAxis(double low, double high, bool fromZero, bool whole) {
  if (!(low <= high)) { // no point at all: an empty axis from 0
    low = high = 0;
    fromZero = true;
  }
  if (fromZero) {
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
  }
  double span = high - low;
  if (span <= 0) span = std::max(std::fabs(high) * 0.1, 1.0);
  if (!fromZero) low -= span * 0.08;
  high += span * 0.12;
  if (fromZero && low < 0) low -= span * 0.08;
  const double raw = (high - low) / 6;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double normal = raw / magnitude;
  double step = (normal <= 1 ? 1 : normal <= 2 ? 2 : normal <= 5 ? 5 : 10) * magnitude;
  if (whole) step = std::max(step, 1.0);
  const double first = std::floor(low / step + 1e-9) * step;
  const double last = std::ceil(high / step - 1e-9) * step;
  const int decimals = step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
  auto* axis = new QCategoryAxis;
  axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  axis->setStartValue(first);
  axis->setRange(first, last);
  const int ticks = int(std::lround((last - first) / step));
  for (int i = 0; i <= ticks; ++i) {
    const double value = first + i * step;
    axis->append(
        QString::fromStdString(FormatAmount(std::fabs(value) < step / 2 ? 0 : value, decimals)),
        value);
  }
  return axis;
}

// The value of each bar above it, in the amount format (Qt's own bar labels know no
// grouping of thousands). The marks follow the plot whenever it is laid out again.
void AddBarMarks(QChart& chart, QAbstractBarSeries& bars, const std::vector<TChartPoint>& points) {
  struct TMark {
    QGraphicsSimpleTextItem* Item;
    QPointF Top;
  };
  auto marks = std::make_shared<std::vector<TMark>>();
  for (size_t p = 0; p < points.size(); ++p) {
    const double value = points[p].Value;
    auto* item = new QGraphicsSimpleTextItem(
        QString::fromStdString(FormatAmount(value, AmountDecimals(value))), &chart);
    item->setBrush(Qt::black);
    item->setData(0, QStringLiteral("BarMark"));
    item->setZValue(10);
    marks->push_back({item, QPointF(qreal(p), value)});
  }
  auto place = [chart = &chart, series = &bars, marks] {
    for (const TMark& mark : *marks) {
      const QPointF top = chart->mapToPosition(mark.Top, series);
      const QRectF box = mark.Item->boundingRect();
      mark.Item->setPos(top.x() - box.width() / 2, top.y() - box.height() - 2);
    }
  };
  QObject::connect(&chart, &QChart::plotAreaChanged, &chart, place);
}

} // namespace

TChartView::TChartView(QWidget* parent) : QWidget(parent), FView(new QChartView(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FView);
  FView->setRenderHint(QPainter::Antialiasing);
  FModel.SetListener(
      [this] {
        // Changes come in runs (clear, then a point after another): draw once after them.
        if (FDirty) return;
        FDirty = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
              if (FDirty) Rebuild();
            },
            Qt::QueuedConnection);
      },
      [this] { Repaint(); });
  Rebuild();
}

TChartView::~TChartView() {
  FModel.SetListener({}, {});
}

void TChartView::Repaint() {
  Rebuild();
  update();
}

void TChartView::SetDepthLook(bool depth) {
  FDepthLook = depth;
  Repaint();
}

void TChartView::SetBackground(const QPixmap& picture) {
  FBackground = picture;
  Repaint();
}

void TChartView::SetUprightCategoryLabels(bool upright) {
  FUprightCategories = upright;
  Repaint();
}

void TChartView::SetReservedTop(int pixels) {
  FReservedTop = std::max(pixels, 0);
  Repaint();
}

QChart& TChartView::Chart() {
  if (FDirty) Rebuild();
  return *FView->chart();
}

void TChartView::Rebuild() {
  FDirty = false;
  auto* chart = new QChart;
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setMargins(QMargins(6, std::max(6, FReservedTop), 6, 6));
  QFont titleFont = font();
  titleFont.setPointSizeF(titleFont.pointSizeF() + 1);
  titleFont.setBold(FModel.TitleBold());
  titleFont.setUnderline(FModel.TitleUnderline());
  chart->setTitleFont(titleFont);
  chart->setTitle(FModel.Title().join('\n'));
  chart->legend()->setVisible(FModel.LegendVisible());
  chart->legend()->setAlignment(Qt::AlignRight);
  if (!FBackground.isNull()) chart->setBackgroundBrush(QBrush(FBackground));
  const qreal lineWidth = FDepthLook ? 4 : 2;

  // The places along the axis: those of the longest series; of series as long, one whose
  // points carry labels (a line chart may label its days on one series only).
  QStringList categories;
  bool categoriesLabelled = false;
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  bool anyBars = false, whole = true;
  std::vector<QAbstractSeries*> onAxes;
  for (int i = 0; i < FModel.SeriesCount(); ++i) {
    const TChartSeries& source = FModel.Series(i);
    const std::vector<TChartPoint>& points = source.Points();
    if (source.Kind() == TSeriesKind::Pie) {
      auto* pie = new QPieSeries;
      pie->setPieSize(0.58);
      for (const TChartPoint& point : points) {
        // A pie has no room for a negative slice: it shows as an empty one.
        QPieSlice* slice = pie->append(point.Label, std::max(point.Value, 0.0));
        slice->setColor(TColorToQColor(point.Color));
        slice->setBorderColor(Qt::black);
        slice->setLabelVisible(source.MarksVisible());
        slice->setLabelPosition(QPieSlice::LabelOutside);
        slice->setLabelArmLengthFactor(0.25);
      }
      chart->addSeries(pie);
      const auto markers = chart->legend()->markers(pie);
      for (auto* marker : markers)
        marker->setVisible(source.ShowInLegend());
      continue;
    }
    for (const TChartPoint& point : points) {
      low = std::min(low, point.Value);
      high = std::max(high, point.Value);
      whole = whole && point.Value == std::round(point.Value);
    }
    anyBars = anyBars || source.Kind() == TSeriesKind::Bar;
    const bool labelled = std::any_of(points.begin(), points.end(), [](const TChartPoint& point) {
      return !point.Label.isEmpty();
    });
    if (qsizetype(points.size()) > categories.size() ||
        (qsizetype(points.size()) == categories.size() && labelled && !categoriesLabelled)) {
      categories = Categories(points);
      categoriesLabelled = labelled;
    }
    if (source.Kind() == TSeriesKind::Bar) {
      // One bar set per colour; with more than one colour the sets are stacked, each
      // holding only the bars of its colour.
      std::vector<TColor> colours;
      for (const TChartPoint& point : points)
        if (std::find(colours.begin(), colours.end(), point.Color) == colours.end())
          colours.push_back(point.Color);
      QAbstractBarSeries* bars = colours.size() > 1
                                     ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries)
                                     : static_cast<QAbstractBarSeries*>(new QBarSeries);
      for (TColor colour : colours) {
        auto* set = new QBarSet(source.Title());
        set->setColor(TColorToQColor(colour));
        set->setBorderColor(TColorToQColor(colour).darker(140));
        set->setLabelColor(Qt::black); // the theme's label colour is white
        for (const TChartPoint& point : points)
          set->append(point.Color == colour ? point.Value : 0);
        bars->append(set);
      }
      bars->setBarWidth(0.6);
      chart->addSeries(bars);
      onAxes.push_back(bars);
      if (source.MarksVisible()) AddBarMarks(*chart, *bars, points);
    } else {
      auto* line = new QLineSeries;
      line->setName(source.Title());
      QPen pen(TColorToQColor(source.Color()));
      pen.setWidthF(lineWidth);
      line->setPen(pen);
      auto* markers = new QScatterSeries;
      markers->setMarkerShape(source.PointerStyle() == TPointerStyle::Square
                                  ? QScatterSeries::MarkerShapeRectangle
                                  : QScatterSeries::MarkerShapeCircle);
      markers->setMarkerSize(FDepthLook ? 10 : 8);
      markers->setColor(TColorToQColor(source.Color()));
      for (size_t p = 0; p < points.size(); ++p) {
        line->append(qreal(p), points[p].Value);
        markers->append(qreal(p), points[p].Value);
      }
      line->setPointLabelsVisible(source.MarksVisible());
      line->setPointLabelsFormat("@yPoint");
      chart->addSeries(line);
      chart->addSeries(markers);
      onAxes.push_back(line);
      onAxes.push_back(markers);
      for (auto* marker : chart->legend()->markers(markers))
        marker->setVisible(false);
    }
    // A line's legend entry is the line's own (its point markers never have one).
    QAbstractSeries* listed =
        source.Kind() == TSeriesKind::Line ? onAxes[onAxes.size() - 2] : onAxes.back();
    for (auto* marker : chart->legend()->markers(listed))
      if (!source.ShowInLegend()) marker->setVisible(false);
  }
  if (!onAxes.empty()) {
    auto* categoryAxis = new QBarCategoryAxis;
    categoryAxis->setCategories(categories);
    QAbstractAxis* valueAxis = ValueAxis(low, high, anyBars, whole);
    if (FUprightCategories) categoryAxis->setLabelsAngle(-90);
    chart->addAxis(categoryAxis, Qt::AlignBottom);
    chart->addAxis(valueAxis, Qt::AlignLeft);
    for (QAbstractSeries* series : onAxes) {
      series->attachAxis(categoryAxis);
      series->attachAxis(valueAxis);
    }
  }
  if (FDepthLook) {
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(8);
    shadow->setOffset(3, 3);
    shadow->setColor(QColor(0, 0, 0, 90));
    chart->setGraphicsEffect(shadow);
  }
  QChart* old = FView->chart();
  FView->setChart(chart);
  delete old;
}
