// The chart model: what a form puts into a chart (title lines, legend, series of points
// with a value, a label and a colour) apart from how it is drawn. Forms fill it through
// the chart's own vocabulary (TitleClear, TitleAdd, Series(i).Clear, AddPoint, Repaint);
// tests read it back. TChartView (ChartView.h) draws it.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The toolkit's colour number: red in the low byte, then green, then blue (0x00BBGGRR):
// 0x0000FF is red, 0xFF0000 is blue.
using TColor = int32_t;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clGreen = 0x008000;
constexpr TColor clBlack = 0x000000;

QColor TColorToQColor(TColor color);

enum class TSeriesKind { Pie, Bar, Line };

// The marker drawn on each point of a line series.
enum class TPointerStyle { Square, Circle };

struct TChartPoint {
  double Value = 0;
  QString Label;
  TColor Color = clRed;
  bool operator==(const TChartPoint&) const = default;
};

class TChartModel;

// One series: its points in insertion order, which is also the order of a bar or line
// series' categories along the axis.
class TChartSeries {
public:
  TChartSeries(TChartModel& owner, TSeriesKind kind) : FOwner(owner), FKind(kind) {}

  TSeriesKind Kind() const { return FKind; }
  void Clear();
  void AddPoint(double value, const QString& label, TColor color);
  const std::vector<TChartPoint>& Points() const { return FPoints; }

  const QString& Title() const { return FTitle; }
  void SetTitle(const QString& title);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  bool ShowInLegend() const { return FShowInLegend; }
  void SetShowInLegend(bool show);
  // The point labels ("marks"): a pie slice's label on an arm, a bar's value above it, a
  // line point's value beside it.
  bool MarksVisible() const { return FMarksVisible; }
  void SetMarksVisible(bool visible);
  TPointerStyle PointerStyle() const { return FPointerStyle; }
  void SetPointerStyle(TPointerStyle style);

private:
  void Changed();

  TChartModel& FOwner;
  TSeriesKind FKind;
  std::vector<TChartPoint> FPoints;
  QString FTitle;
  TColor FColor = clRed;
  bool FShowInLegend = true;
  bool FMarksVisible = true;
  TPointerStyle FPointerStyle = TPointerStyle::Square;
};

// A legend line: the text and the colour of its mark.
struct TLegendEntry {
  QString Text;
  TColor Color = clBlack;
  bool operator==(const TLegendEntry&) const = default;
};

class TChartModel {
public:
  TChartModel() = default;
  TChartModel(const TChartModel&) = delete;
  TChartModel& operator=(const TChartModel&) = delete;

  // The title: lines shown one under the other, bold and underlined as the form says.
  void TitleClear();
  void TitleAdd(const QString& line);
  const QStringList& Title() const { return FTitle; }
  bool TitleBold() const { return FTitleBold; }
  bool TitleUnderline() const { return FTitleUnderline; }
  void SetTitleFont(bool bold, bool underline);

  bool LegendVisible() const { return FLegendVisible; }
  void SetLegendVisible(bool visible);
  // What the legend lists while it is visible: a pie's slices, otherwise one line per
  // series shown in the legend (its title and colour).
  std::vector<TLegendEntry> LegendEntries() const;

  TChartSeries& AddSeries(TSeriesKind kind);
  int SeriesCount() const { return int(FSeries.size()); }
  // Series i, counted from 0; throws std::out_of_range past the last.
  TChartSeries& Series(int i);
  const TChartSeries& Series(int i) const;

  // Asks the view to draw the model as it stands now.
  void Repaint();

  // The view's hooks: Changed after every change, RepaintRequested on Repaint.
  void SetListener(std::function<void()> changed, std::function<void()> repaintRequested);

private:
  friend class TChartSeries;
  void Changed();

  QStringList FTitle;
  bool FTitleBold = true;
  bool FTitleUnderline = false;
  bool FLegendVisible = false;
  std::vector<std::unique_ptr<TChartSeries>> FSeries;
  std::function<void()> FChanged;
  std::function<void()> FRepaintRequested;
};
