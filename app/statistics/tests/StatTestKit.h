// What the statistics tests share: UTF-8 literals, the chart probes and a stand-in for the
// chart windows that records what the statistics windows hand over.
#pragma once

#include "ChartView.h"
#include "Share.h"

#include <QString>
#include <QStringList>

#include <vector>

class TDataSet;

inline QString Q(const char* text) {
  return QString::fromUtf8(text);
}

// The points of a chart's first series as "label=value" texts.
inline QStringList Points(TChartView& chart) {
  QStringList points;
  for (const TChartPoint& point : chart.Model().Series(0).Points())
    points << point.Label + "=" + QString::number(point.Value, 'f', 0);
  return points;
}

inline QString Title(TChartView& chart) {
  return chart.Model().Title().join('|');
}

// What a window's double click and "Diagram" hand over, in place of the chart windows.
class FakeCharts : public IShareChart, public IRangeBarChart {
public:
  FakeCharts() {
    SetShareChart(this);
    SetRangeBarChart(this);
  }
  ~FakeCharts() {
    SetShareChart(nullptr);
    SetRangeBarChart(nullptr);
  }
  void ShowShare(const TSharePie& pie) override { Pies.push_back(pie); }
  void ShowBars(const TRangeBars& bars) override;
  std::vector<TSharePie> Pies;
  std::vector<TRangeBars> Bars;
  int BarRows = 0;
};
