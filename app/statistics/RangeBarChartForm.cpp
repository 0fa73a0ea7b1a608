/*
 * Draws the rows of one statistics run as numbered red bars and redraws them by another measure
 * when a button is clicked. A hand-over reaches the registered window through the router; ShowBars
 * then fills the chart, shows it modally and restores the buttons' wording. Fill keeps the
 * opener's mode and the row set in FMode and FRows, and MeasureClick reads both later, so the data
 * set, which the window does not own, must stay alive while the window is open. The spec's Buttons
 * table decides which button carries which measure.
 */
#include "RangeBarChartForm.h"

#include "ui_RangeBarChart.h"

#include "ChartView.h"
#include "DataSet.h"
#include "RangeResultForm.h"
#include "Utf8Text.h"
#include "UiControls.h"
#include "UiEvents.h"

#include <QPushButton>

namespace {

class TRangeBarChartRouter final : public IRangeBarChart {
public:
  void ShowBars(const TRangeBars& bars) override {
    // A hand-over that names an unregistered window is dropped here; a registered form of another
    // class makes the reference cast below throw std::bad_cast.
    if (!Forms::IsRegistered(bars.ChartForm)) return;
    dynamic_cast<TRangeBarChartForm&>(Forms::ById(bars.ChartForm)).ShowBars(bars);
  }
};

} // namespace

void RegisterRangeBarCharts() {
  // Static, because SetRangeBarChart is given its address; the constructor of each chart window
  // calls this again and passes the same object.
  static TRangeBarChartRouter router;
  SetRangeBarChart(&router);
}

TRangeBarChartForm::TRangeBarChartForm(const TRangeBarChartSpec& spec)
    : TOrmForm(Utf8(spec.Caption)), FSpec(spec), FUi(std::make_unique<Ui::RangeBarChart>()) {
  // The object name is the form id without its first letter: TForm271 becomes Form271.
  setObjectName(Utf8(spec.FormId).mid(1));
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  TChartModel& chart = FUi->Chart1->Model();
  chart.SetTitleFont(true, false);
  chart.AddSeries(TSeriesKind::Bar).SetColor(clRed);

  // The measure buttons from the left in the form's order, "Befejezés" at the right.
  QPushButton* all[] = {FUi->Button1, FUi->Button3, FUi->Button2, FUi->Button4};
  // x moves on only past buttons that carry a measure, so the hidden ones leave no gap.
  int x = FUi->Button1->x();
  for (QPushButton* button : all) {
    const auto measure = std::find_if(AllShareMeasures.begin(), AllShareMeasures.end(),
                                      [&](TShareMeasure m) { return MeasureButton(m) == button; });
    button->setVisible(measure != AllShareMeasures.end());
    if (measure == AllShareMeasures.end()) continue;
    button->move(x, button->y());
    x += button->width() + 6;
    button->setText(Utf8(spec.Design[*measure].Caption));
    SetHint(button, Utf8(spec.Design[*measure].Hint));
    // m is a copy, since the iterator it is read from ends with this pass of the loop, before any
    // click.
    On(button, &QPushButton::clicked, [this, m = *measure] { MeasureClick(m); });
  }
  SetHint(FUi->BitBtn1, QString::fromUtf8("Befejezés !"));
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
  SetClientSize(760, 480);
  content->resize(760, 480);
  RegisterRangeBarCharts();
}

TRangeBarChartForm::~TRangeBarChartForm() = default;

TChartView& TRangeBarChartForm::Chart1() const {
  return *FUi->Chart1;
}

QPushButton* TRangeBarChartForm::Button(int number) const {
  for (TShareMeasure measure : AllShareMeasures)
    if (FSpec.Buttons[measure] == number) return MeasureButton(measure);
  return nullptr;
}

QPushButton* TRangeBarChartForm::MeasureButton(TShareMeasure measure) const {
  switch (FSpec.Buttons[measure]) {
  case 1:
    return FUi->Button1;
  case 2:
    return FUi->Button2;
  case 3:
    return FUi->Button3;
  case 4:
    return FUi->Button4;
  default:
    return nullptr;
  }
}

const TBarMode* TRangeBarChartForm::ModeOf(std::string_view opener) const {
  // Unused opener slots are empty and are skipped, so an empty opener finds no mode. The pointer
  // returned leads into the spec's own table.
  for (const TBarMode& mode : FSpec.Modes)
    for (std::string_view candidate : mode.Openers)
      if (!candidate.empty() && candidate == opener) return &mode;
  return nullptr;
}

void TRangeBarChartForm::DrawBars(TDataSet& rows, const char* field, std::string_view ending) {
  TChartSeries& series = FUi->Chart1->Series(0);
  series.Clear();
  const QString suffix = Utf8(ending);
  int number = 1;
  rows.First();
  do {
    // With the ending ". dátum kat." the first bar is labelled "1. dátum kat.". The double holds
    // sums exactly up to 2^53.
    series.AddPoint(double(RunRowValue(rows, field)), QString::number(number) + suffix, clRed);
    rows.Next();
    ++number;
  } while (!rows.Eof());
}

void TRangeBarChartForm::Fill(const TRangeBars& bars) {
  FMode = ModeOf(bars.Opener);
  FRows = bars.Rows;
  setWindowTitle(bars.ModeCaption);
  TChartView& chart = *FUi->Chart1;
  chart.TitleClear();
  chart.TitleAdd(bars.Title);
  chart.Repaint();
  chart.Series(0).Clear();
  if (FRows) DrawBars(*FRows, ShareMeasureFields[smCount], bars.LabelEnding.toStdString());
  chart.Repaint();
  for (TShareMeasure measure : AllShareMeasures) {
    QPushButton* button = MeasureButton(measure);
    const std::optional<TMeasureButton>& given = bars.Buttons[measure];
    if (!button || !given) continue;
    button->setEnabled(given->Enabled);
    // An empty text keeps the wording the button already has; the count button arrives this way,
    // disabled and without texts.
    if (!given->Caption.isEmpty()) button->setText(given->Caption);
    if (!given->Hint.isEmpty()) SetHint(button, given->Hint);
  }
}

void TRangeBarChartForm::ShowBars(const TRangeBars& bars) {
  Fill(bars);
  ShowModal();
  RestoreNeutral();
}

void TRangeBarChartForm::RestoreNeutral() {
  // A single-sum run had its VAT button disabled: it is offered again.
  if (FMode && FMode->SingleSum)
    if (QPushButton* vat = MeasureButton(smVat)) vat->setEnabled(true);
  for (TShareMeasure measure : AllShareMeasures) {
    QPushButton* button = MeasureButton(measure);
    const TButtonText& neutral = FSpec.Neutral[measure];
    // An empty neutral caption means there is no wording to give back, and the hint is then left
    // alone too.
    if (!button || neutral.Caption.empty()) continue;
    button->setText(Utf8(neutral.Caption));
    SetHint(button, Utf8(neutral.Hint));
  }
}

void TRangeBarChartForm::MeasureClick(TShareMeasure measure) {
  const bool single = FMode && FMode->SingleSum;
  // A single-sum run has no VAT measure to draw.
  if (FMode && !(single && measure == smVat)) {
    const bool gross = measure == smGross;
    TChartView& chart = *FUi->Chart1;
    chart.TitleClear();
    // For the stem "S" and the word "W" the title reads "S /W/". The gross word comes from the
    // mode, the others from the spec.
    chart.TitleAdd(Utf8(FMode->Stem) + " /" +
                   Utf8(gross ? FMode->GrossWord : FSpec.Words[measure]) + "/");
    chart.Repaint();
    chart.Series(0).Clear();
    if (FRows)
      DrawBars(*FRows, ShareMeasureFields[measure], gross ? FMode->GrossEnding : FMode->Ending);
    chart.Repaint();
  }
  for (TShareMeasure other : AllShareMeasures)
    if (QPushButton* button = MeasureButton(other)) button->setEnabled(other != measure);
  // This must follow the loop, which has just enabled the VAT button again if another measure was
  // clicked.
  if (single)
    if (QPushButton* vat = MeasureButton(smVat)) vat->setEnabled(false);
}
