/*
 * Draws one row's share of a whole as a two-slice pie in a modal window. A hand-over reaches the
 * router, which finds the window by the form id in it and passes it to that window's ShowShare.
 * Fill copies the wholes, parts and titles into the v_ fields and draws the first view; while the
 * window is open, MeasureClick redraws from those fields alone. The spec's layout decides which
 * widgets exist for the user, and Button and Label give nullptr for what a layout lacks, so
 * callers test the result.
 */
#include "ShareChartForm.h"

#include "ui_ShareChart.h"

#include "AmountText.h"
#include "ChartView.h"
#include "UiControls.h"
#include "UiEvents.h"
#include "Utf8Text.h"

#include <QLabel>
#include <QPushButton>

namespace {

class TShareChartRouter final : public IShareChart {
public:
  void ShowShare(const TSharePie& pie) override {
    // An unregistered form id ends the call quietly. A registered one must belong to a
    // TShareChartForm, since the reference cast throws std::bad_cast for any other window.
    if (!Forms::IsRegistered(pie.PieForm)) return;
    dynamic_cast<TShareChartForm&>(Forms::ById(pie.PieForm)).ShowShare(pie);
  }
};

} // namespace

// A whole of 0 is answered before Share is called; the pie then gives the row 0 and "Egyéb" the
// full 100.
int MeasureShare(int64_t part, int64_t whole) {
  return whole == 0 ? 0 : Share(part, whole);
}

void RegisterShareCharts() {
  // Static, because SetShareChart is given its address; repeated calls hand over the same object.
  static TShareChartRouter router;
  SetShareChart(&router);
}

// Keeps a reference to spec, which must therefore outlive the window.
TShareChartForm::TShareChartForm(const TShareChartSpec& spec)
    : TOrmForm(QString::fromUtf8(" Egészhez viszonyítás:")), FSpec(spec),
      FUi(std::make_unique<Ui::ShareChart>()) {
  setObjectName(Utf8(spec.FormId).mid(1));
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  TChartModel& chart = FUi->Chart1->Model();
  chart.SetTitleFont(true, true);
  // This is the series DrawSlices later reaches as Series(0).
  chart.AddSeries(TSeriesKind::Pie);
  for (TShareMeasure measure : AllShareMeasures) {
    QPushButton* button = Button(measure + 1);
    // Only the Measures layout may switch measures on: in the others Button gives nullptr, which
    // the lines below would use.
    if (!spec.Measures[measure]) continue;
    button->setText(Utf8(spec.Design[measure].Caption));
    SetHint(button, Utf8(spec.Design[measure].Hint));
    On(button, &QPushButton::clicked, [this, measure] { MeasureClick(measure); });
  }
  SetHint(FUi->BitBtn1, QString::fromUtf8("Befejezés !"));
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
  LayOut();
  // Must follow LayOut, which sets the window's size for the layout.
  content->resize(width(), height());
  RegisterShareCharts();
}

TShareChartForm::~TShareChartForm() = default;

void TShareChartForm::LayOut() {
  Ui::ShareChart& ui = *FUi;
  switch (FSpec.Layout) {
  case TShareLayout::Measures: {
    ui.Label14->hide();
    int y = ui.Button1->y();
    QPushButton* buttons[] = {ui.Button1, ui.Button2, ui.Button3, ui.Button4};
    for (TShareMeasure measure : AllShareMeasures) {
      QPushButton* button = buttons[measure];
      button->setVisible(FSpec.Measures[measure]);
      if (!FSpec.Measures[measure]) continue;
      // Packs the present buttons upwards in steps of 36, so an absent measure leaves no gap:
      // without the second one, the third stands at Button1's y + 36.
      button->move(button->x(), y);
      y += 36;
    }
    SetClientSize(620, 420);
    break;
  }
  case TShareLayout::CountOnly:
    // The whole's line under the row's, "Befejezés" at the right of the details.
    ui.Label11->setParent(ui.Panel1);
    ui.Label11->setGeometry(205, 78, 200, 20);
    // Under Panel1 the button stays visible when the other panels are hidden, and its position
    // counts from Panel1's corner.
    ui.BitBtn1->setParent(ui.Panel1);
    ui.BitBtn1->move(450, 38);
    ui.Label4->resize(235, ui.Label4->height());
    ui.Label5->resize(235, ui.Label5->height());
    ui.Label6->resize(235, ui.Label6->height());
    ui.Panel1->resize(620, 104);
    ui.Panel2->hide();
    ui.Panel3->hide();
    ui.Panel4->hide();
    // Starts where Panel1 ends and fills the client height: 104 + 316 = 420.
    ui.Chart1->setGeometry(0, 104, 620, 316);
    SetClientSize(620, 420);
    break;
  case TShareLayout::Bare:
    ui.Panel1->hide();
    ui.Panel2->hide();
    ui.Panel3->hide();
    ui.Panel4->hide();
    ui.Chart1->setGeometry(0, 0, 460, 360);
    SetClientSize(460, 360);
    break;
  }
}

TChartView& TShareChartForm::Chart1() const {
  return *FUi->Chart1;
}

QLabel* TShareChartForm::Label(int number) const {
  if (FSpec.Layout == TShareLayout::Bare) return nullptr;
  auto* label = findChild<QLabel*>(QString("Label%1").arg(number));
  // isVisibleTo asks whether the label would show once the window does, so this also works after
  // Fill without a showing.
  return label && label->isVisibleTo(this) ? label : nullptr;
}

QPushButton* TShareChartForm::Button(int number) const {
  QPushButton* buttons[] = {FUi->Button1, FUi->Button2, FUi->Button3, FUi->Button4};
  // The range check comes before number - 1 is used as an index.
  if (number < 1 || number > 4) return nullptr;
  const bool present = FSpec.Layout == TShareLayout::Measures && FSpec.Measures[size_t(number - 1)];
  return present ? buttons[number - 1] : nullptr;
}

void TShareChartForm::SetTitle(const QString& title) {
  TChartView& chart = *FUi->Chart1;
  chart.TitleClear();
  chart.TitleAdd(title);
  chart.Repaint();
}

// Takes share as a part of 100: 25 gives slices of 25 and 75. The series is cleared first because
// each view reuses it.
void TShareChartForm::DrawSlices(int share) {
  TChartView& chart = *FUi->Chart1;
  TChartSeries& series = chart.Series(0);
  series.Clear();
  series.AddPoint(share, v_dcsz, clBlue);
  series.AddPoint(100 - share, QString::fromUtf8("Egyéb"), clRed);
  chart.Repaint();
}

// The first view uses the caller's RowShare as given; only MeasureClick computes a share from the
// stored figures.
void TShareChartForm::Fill(const TSharePie& pie) {
  Ui::ShareChart& ui = *FUi;
  FOpener = std::string(pie.Opener);
  v_dcsz = pie.CategoryWord;
  if (FSpec.Layout != TShareLayout::Bare) {
    ui.Label1->setText(pie.CategoryCaption);
    ui.Label4->setText(pie.RowLabel);
    ui.Label5->setText(pie.RowCountText);
    ui.Label6->setText(QString::number(pie.RowShare));
    v_all_elof = pie.Totals[smCount];
    v_elof = pie.Row[smCount];
    // Without a count title of its own, the general title returns when the user goes back to the
    // count.
    v_t_elof = pie.Titles[smCount].isEmpty() ? pie.Title : pie.Titles[smCount];
  }
  if (FSpec.Layout == TShareLayout::CountOnly) {
    ui.Label11->setText(QString::number(v_all_elof));
    ui.Label14->setText(pie.TotalCaption);
  }
  if (FSpec.Layout == TShareLayout::Measures) {
    v_all_bar = pie.Totals[smNet];
    v_all_ar = pie.Totals[smVat];
    v_all_ert = pie.Totals[smGross];
    v_bar = pie.Row[smNet];
    v_ar = pie.Row[smVat];
    v_ert = pie.Row[smGross];
    ui.Label7->setText(QString::fromUtf8("Előfordulás"));
    ui.Label11->setText(QString::number(v_all_elof));
    ui.Label12->setText(QString::number(v_elof));
    ui.Label13->setText(QString::number(pie.RowShare));
    for (TShareMeasure measure : AllShareMeasures) {
      QPushButton* button = Button(measure + 1);
      const std::optional<TMeasureButton>& given = pie.Buttons[measure];
      // A button the caller gave nothing for keeps its present state and wording.
      if (!button || !given) continue;
      button->setEnabled(given->Enabled);
      if (!given->Caption.isEmpty()) button->setText(given->Caption);
      if (!given->Hint.isEmpty()) SetHint(button, given->Hint);
    }
    v_t_bar = pie.Titles[smNet];
    v_t_ar = pie.Titles[smVat];
    v_t_ert = pie.Titles[smGross];
    v_szamla = pie.InvoiceWording;
  }
  SetTitle(pie.Title);
  DrawSlices(pie.RowShare);
}

// ShowModal returns only after the window has closed, so measure clicks still find the invoice
// wording that RestoreNeutral resets.
void TShareChartForm::ShowShare(const TSharePie& pie) {
  Fill(pie);
  ShowModal();
  RestoreNeutral();
}

void TShareChartForm::RestoreNeutral() {
  if (FSpec.Layout != TShareLayout::Measures) return;
  v_szamla = false;
  if (VatLocked()) {
    FUi->Button1->setEnabled(false);
    FUi->Button3->setEnabled(true);
    FUi->Button4->setEnabled(true);
  }
  for (TShareMeasure measure : AllShareMeasures) {
    QPushButton* button = Button(measure + 1);
    const TButtonText& neutral = FSpec.Neutral[measure];
    if (!button || neutral.Caption.empty()) continue;
    button->setText(Utf8(neutral.Caption));
    SetHint(button, Utf8(neutral.Hint));
  }
}

QString TShareChartForm::MeasureName(TShareMeasure measure) const {
  return Utf8(v_szamla ? FSpec.InvoiceNames[measure] : FSpec.PlainNames[measure]);
}

void TShareChartForm::MeasureClick(TShareMeasure measure) {
  // These arrays are indexed by the measure, so their order must match TShareMeasure and Fill:
  // count, net, VAT, gross.
  const std::array<int64_t, 4> wholes = {v_all_elof, v_all_bar, v_all_ar, v_all_ert};
  const std::array<int64_t, 4> parts = {v_elof, v_bar, v_ar, v_ert};
  const std::array<const QString*, 4> titles = {&v_t_elof, &v_t_bar, &v_t_ar, &v_t_ert};
  const int share = MeasureShare(parts[measure], wholes[measure]);
  Ui::ShareChart& ui = *FUi;
  ui.Label7->setText(MeasureName(measure));
  // Records are counted; the other measures are amounts and read as amounts do.
  const auto valueText = [measure](int64_t value) {
    return measure == smCount ? QString::number(value)
                              : QString::fromStdString(FormatAmount(double(value), 0));
  };
  ui.Label11->setText(valueText(wholes[measure]));
  ui.Label12->setText(valueText(parts[measure]));
  ui.Label13->setText(QString::number(share));
  SetTitle(*titles[measure]);
  DrawSlices(share);
  // Disables the button of the view now shown and enables the others, whatever state Fill gave
  // them.
  for (TShareMeasure other : AllShareMeasures)
    if (QPushButton* button = Button(other + 1)) button->setEnabled(other != measure);
  // Has to come after the loop, which enables the VAT button whenever another measure is drawn.
  if (VatLocked()) ui.Button3->setEnabled(false);
}
