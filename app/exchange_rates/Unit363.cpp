#include "Unit363.h"

#include "ui_Unit363.h"

#include "AppDates.h"
#include "ChartView.h"
#include "DataModule2.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "RateAnswer.h"
#include "TableActions.h"
#include "TableLookups.h"
#include "UiApplication.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <QChart>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {
constexpr int SeriesCount = 5;
// Red, blue, violet, dark teal, maroon as colour numbers (red in the low byte).
constexpr TColor SeriesColors[SeriesCount] = {0x0000FF, 0xFF0000, 0xFF0080, 0x808040, 0x000080};
// The series whose points carry the day as their label (the horizontal axis' texts).
constexpr int DaySeries = 2;

TQvlTable& StoredRates() {
  return *DataModule2().tbl_MNB_Arf;
}

// The nearest whole number to a rate, a half going to the even neighbour.
double WholeRate(double rate) {
  const double below = std::floor(rate);
  const double fraction = rate - below;
  if (fraction != 0.5) return fraction < 0.5 ? below : below + 1;
  return std::fmod(below, 2) == 0 ? below : below + 1;
}
} // namespace

TForm363::TForm363()
    : TOrmForm(QString::fromUtf8("MNB Árfolyamok diagrammja:")),
      FUi(std::make_unique<Ui::TForm363Ui>()) {
  setObjectName("Form363");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  FUi->setupUi(this);
  resize(820, 560);
  for (QComboBox* box :
       {FUi->ComboBox1, FUi->ComboBox2, FUi->ComboBox3, FUi->ComboBox4, FUi->ComboBox5})
    for (std::string_view code : RateCurrencies)
      box->addItem(QString::fromLatin1(code.data(), qsizetype(code.size())));
  TChartModel& model = FUi->Chart1->Model();
  for (int i = 0; i < SeriesCount; ++i) {
    TChartSeries& series = model.AddSeries(TSeriesKind::Line);
    series.SetColor(SeriesColors[i]);
    series.SetMarksVisible(false);
  }
  model.SetLegendVisible(true);
  // The days stand upright under their points, so a month of them stays readable; set
  // before the axis is laid out, so the texts get their whole height.
  FUi->Chart1->SetUprightCategoryLabels(true);
  FUi->Chart1->SetBackground(QPixmap());
  FUi->CheckBox1->raise();
  // The switch stands in the chart's corner, above its title and plot.
  FUi->Chart1->SetReservedTop(FUi->CheckBox1->geometry().bottom() + 4);
  SetHint(FUi->BitBtn1, QString::fromUtf8("Befejezés !"));
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
  On(FUi->CheckBox1, &QCheckBox::toggled, [this](bool checked) {
    FUi->Chart1->SetDepthLook(checked);
    Repaint();
  });
}

TForm363::~TForm363() = default;

TChartView& TForm363::Chart1() const {
  return *FUi->Chart1;
}

// The chart as it stands, with the rates' axis in two decimals (rates below one stay
// readable).
void TForm363::Repaint() {
  FUi->Chart1->Repaint();
  QChart& drawn = FUi->Chart1->Chart();
  for (QAbstractAxis* axis : drawn.axes(Qt::Vertical))
    if (auto* values = qobject_cast<QValueAxis*>(axis)) values->setLabelFormat("%.2f");
}

void TForm363::ClearChart() {
  TChartView& chart = *FUi->Chart1;
  chart.TitleClear();
  chart.TitleAdd(QString::fromUtf8("Árfolyam Grafikon"));
  for (int i = 0; i < SeriesCount; ++i) {
    chart.Series(i).Clear();
    chart.Series(i).SetShowInLegend(false);
  }
  Repaint();
}

void TForm363::FormShow() {
  ClearChart();
  const QDate today = AppClock::Now().date();
  FUi->DateTimePicker1->setDate(QDate(today.year(), 1, 1));
  FUi->DateTimePicker2->setDate(today);
  for (QComboBox* box :
       {FUi->ComboBox1, FUi->ComboBox2, FUi->ComboBox3, FUi->ComboBox4, FUi->ComboBox5})
    box->setCurrentText(QString());
  FSavedFilter = StoredRates().Filter();
  FSavedFiltered = StoredRates().Filtered();
}

void TForm363::FormClose() {
  RestoreFilter(StoredRates(), FSavedFilter, FSavedFiltered);
}

void TForm363::BitBtn2Click() {
  const QComboBox* boxes[SeriesCount] = {FUi->ComboBox1, FUi->ComboBox2, FUi->ComboBox3,
                                         FUi->ComboBox4, FUi->ComboBox5};
  QString codes[SeriesCount];
  bool any = false;
  for (int k = 0; k < SeriesCount; ++k) {
    codes[k] = boxes[k]->currentText().trimmed();
    any = any || !codes[k].isEmpty();
  }
  if (!any) {
    MessageDlg(QString::fromUtf8("Nincs kiválasztva pénznem !!!"), QString::fromUtf8("Figyelem:"),
               mbOK);
    return;
  }
  HourglassCursor cursor;
  ClearChart();
  TQvlTable& table = StoredRates();
  table.SetFilter("\"DAT\">=" + QuotedFilterValue(DateText(FUi->DateTimePicker1->date())) +
                  " and \"DAT\"<=" + QuotedFilterValue(DateText(FUi->DateTimePicker2->date())));
  table.SetFiltered(true);
  TChartView& chart = *FUi->Chart1;
  for (table.First(); !table.Eof(); table.Next()) {
    for (int k = 0; k < SeriesCount; ++k) {
      if (codes[k].isEmpty()) continue;
      const std::string code = codes[k].toStdString();
      if (std::find(RateCurrencies.begin(), RateCurrencies.end(), code) == RateCurrencies.end()) {
        MessageDlg(QString::fromUtf8("Hibás az %1. pénznem !!!").arg(k + 1),
                   QString::fromUtf8("Figyelem:"), mbOK);
        Repaint();
        return;
      }
      // Drawn as a whole number; a day stored without this rate draws at 0.
      const double rate = WholeRate(table.FieldByName(code)->AsFloat());
      const QString label =
          k == DaySeries ? QString::fromStdString(table.FieldByName("DAT")->AsString()) : QString();
      TChartSeries& series = chart.Series(k);
      series.AddPoint(rate, label, series.Color());
      series.SetShowInLegend(true);
      series.SetTitle(codes[k]);
    }
  }
  Repaint();
}
