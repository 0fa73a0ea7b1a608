// The chart widget: draws its TChartModel with Qt Charts. A pie's slices carry their
// labels outside on arms; bars show their value above each bar; lines carry square or
// round markers on their points; bars and lines keep their categories in insertion order.
// Every chart is flat; SetDepthLook gives thicker lines and a soft drop shadow instead.
#pragma once

#include "Chart.h"

#include <QPixmap>
#include <QWidget>

class QChart;
class QChartView;

class TChartView : public QWidget {
  Q_OBJECT

public:
  explicit TChartView(QWidget* parent = nullptr);
  ~TChartView() override;

  TChartModel& Model() { return FModel; }
  const TChartModel& Model() const { return FModel; }

  // The model's vocabulary, as forms use it on the chart itself.
  void TitleClear() { FModel.TitleClear(); }
  void TitleAdd(const QString& line) { FModel.TitleAdd(line); }
  TChartSeries& Series(int i) { return FModel.Series(i); }
  // Draws the model as it stands now (a change without Repaint is drawn all the same once
  // the event loop runs).
  void Repaint();

  void SetDepthLook(bool depth);
  bool DepthLook() const { return FDepthLook; }
  // A picture under the plot; a null pixmap shows the plain background.
  void SetBackground(const QPixmap& picture);
  // The category labels of bars and lines stand upright, so a row of dates stays whole.
  void SetUprightCategoryLabels(bool upright);

  // Keeps the top pixels of the chart free of title, legend and plot, for a control that
  // stands on the chart (a switch in its corner).
  void SetReservedTop(int pixels);

  // The chart as last drawn (for tests and screenshots).
  QChart& Chart();

private:
  void Rebuild();

  TChartModel FModel;
  QChartView* FView = nullptr;
  QPixmap FBackground;
  bool FDepthLook = false;
  bool FUprightCategories = false;
  int FReservedTop = 0;
  bool FDirty = true;
};
