/*
 * Keeps a chart's title, legend switch and series, and reports each change through a callback. The
 * setters store the new value first and then call Changed; a series passes the call on to the
 * model that owns it, so one listener hears of both. Repaint uses a second callback and changes no
 * data. With no listener set, both calls do nothing.
 */
#include "Chart.h"

#include <stdexcept>

// Masks out one byte per channel: 0x123456 gives red 0x56, green 0x34 and blue 0x12, and the top
// byte has no effect.
QColor TColorToQColor(TColor color) {
  const auto bits = static_cast<uint32_t>(color);
  return QColor(int(bits & 0xFF), int((bits >> 8) & 0xFF), int((bits >> 16) & 0xFF));
}

void TChartSeries::Changed() {
  FOwner.Changed();
}

void TChartSeries::Clear() {
  FPoints.clear();
  Changed();
}

void TChartSeries::AddPoint(double value, const QString& label, TColor color) {
  FPoints.push_back({value, label, color});
  Changed();
}

void TChartSeries::SetTitle(const QString& title) {
  FTitle = title;
  Changed();
}

void TChartSeries::SetColor(TColor color) {
  FColor = color;
  Changed();
}

void TChartSeries::SetShowInLegend(bool show) {
  FShowInLegend = show;
  Changed();
}

void TChartSeries::SetMarksVisible(bool visible) {
  FMarksVisible = visible;
  Changed();
}

void TChartSeries::SetPointerStyle(TPointerStyle style) {
  FPointerStyle = style;
  Changed();
}

void TChartModel::TitleClear() {
  FTitle.clear();
  Changed();
}

void TChartModel::TitleAdd(const QString& line) {
  FTitle.append(line);
  Changed();
}

void TChartModel::SetTitleFont(bool bold, bool underline) {
  FTitleBold = bold;
  FTitleUnderline = underline;
  Changed();
}

void TChartModel::SetLegendVisible(bool visible) {
  FLegendVisible = visible;
  Changed();
}

std::vector<TLegendEntry> TChartModel::LegendEntries() const {
  std::vector<TLegendEntry> entries;
  if (!FLegendVisible) return entries;
  for (const auto& series : FSeries) {
    if (!series->ShowInLegend()) continue;
    if (series->Kind() == TSeriesKind::Pie)
      for (const TChartPoint& point : series->Points())
        entries.push_back({point.Label, point.Color});
    else
      entries.push_back({series->Title(), series->Color()});
  }
  return entries;
}

TChartSeries& TChartModel::AddSeries(TSeriesKind kind) {
  // Each series is its own heap object, so references handed out earlier stay valid when the
  // vector grows.
  FSeries.push_back(std::make_unique<TChartSeries>(*this, kind));
  Changed();
  return *FSeries.back();
}

TChartSeries& TChartModel::Series(int i) {
  // A negative i turns into a huge size_t, so at() throws for it too.
  return *FSeries.at(size_t(i));
}

const TChartSeries& TChartModel::Series(int i) const {
  return *FSeries.at(size_t(i));
}

void TChartModel::Repaint() {
  if (FRepaintRequested) FRepaintRequested();
}

void TChartModel::SetListener(std::function<void()> changed,
                              std::function<void()> repaintRequested) {
  FChanged = std::move(changed);
  FRepaintRequested = std::move(repaintRequested);
}

void TChartModel::Changed() {
  if (FChanged) FChanged();
}
