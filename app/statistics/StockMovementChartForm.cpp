/*
 * Draws one product's stock movements between two dates as a line chart above a grid, with a spec
 * choosing texts, columns, filter and quantities. The constructor lays out the columns and series
 * once; showing the window saves the movement table's filter and index and empties the view. The
 * button then filters the shared table, attaches the grid and walks the filtered rows, adding
 * points from each. Closing restores what was saved, so the saving has to come before the first
 * filter is set.
 */
#include "StockMovementChartForm.h"

#include "ui_StockMovementChart.h"

#include "AppDates.h"
#include "ChartView.h"
#include "DataModule2.h"
#include "DbGrid.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "SummaryForm.h"
#include "TableActions.h"
#include "TableLookups.h"
#include "UiApplication.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"
#include "ViewGuards.h"

#include "Unit293.h"
#include "Unit294.h"
#include "Unit295.h"
#include "Unit296.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

QString Utf8(const char* text) {
  return QString::fromUtf8(text);
}

TQvlTable& Movements() {
  return *DataModule2().tbl_Rakt_mozg;
}

constexpr int NameWidth = 150, NumberWidth = 64, DateWidth = 76, QuantityWidth = 56;

} // namespace

// For product x from 2024.01.01 to 2024.03.31 the unspaced form reads MEGNEV='x' and
// "DAT">='2024.01.01' and "DAT"<='2024.03.31'. QuantityCondition is appended as it stands, so one
// that is not empty must bring its own leading blank and "and".
std::string StockMovementFilter(const TStockMovementChartSpec& spec, const QString& product,
                                const QDate& start, const QDate& end) {
  const char* equals = spec.SpacedFilter ? " = " : "=";
  const char* from = spec.SpacedFilter ? " >= " : ">=";
  const char* to = spec.SpacedFilter ? " <= " : "<=";
  return std::string("MEGNEV") + equals + QuotedFilterValue(product) + " and \"DAT\"" + from +
         QuotedFilterValue(DateText(start)) + " and \"DAT\"" + to +
         QuotedFilterValue(DateText(end)) + spec.QuantityCondition;
}

// Only a reference to spec is kept and read again on showing and drawing, so the spec must outlive
// the form.
TStockMovementChartForm::TStockMovementChartForm(const TStockMovementChartSpec& spec)
    : TOrmForm(Utf8(spec.Caption)), FSpec(spec), FUi(std::make_unique<Ui::StockMovementChart>()) {
  // Drops the leading T of the class name: "TForm293" gives the object name "Form293". FormId must
  // not be empty, or the length would go below zero.
  setObjectName(QString::fromLatin1(spec.FormId.data() + 1, qsizetype(spec.FormId.size() - 1)));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  FUi->setupUi(this);
  FUi->Label5->setText(Utf8(spec.ProductLabel));
  resize(880, 620);

  TDBLookupComboBox& product = *FUi->DBLookupComboBox2;
  product.SetListSource(DataModule2().dsr_Termek);
  product.SetKeyField("MEGNEV");
  product.SetListField("MEGNEV");

  TDBGrid& grid = *FUi->DBGrid1;
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  grid.AddColumn(TColumn("MEGNEV", Utf8("Megnevezés"), NameWidth, left, left));
  grid.AddColumn(TColumn("TTSZ", Utf8("Tétel szám"), NumberWidth, right, left));
  grid.AddColumn(TColumn("DAT", Utf8("Dátum"), DateWidth, left, left));
  // A quantity column is as wide as its bold title.
  QFont bold = grid.font();
  bold.setBold(true);
  const QFontMetrics titles(bold);
  for (const TStockColumn& column : spec.Columns) {
    if (!column.Field) break;
    const QString title = Utf8(column.Title);
    // The 14 pixels are room beside the text: a title 60 wide gives 74, while one 30 wide gives 44
    // and is raised to QuantityWidth, 56.
    grid.AddColumn(TColumn(column.Field, title,
                           std::max(QuantityWidth, int(titles.horizontalAdvance(title)) + 14),
                           right, left));
  }
  grid.SetReadOnly(true);

  TChartModel& model = FUi->Chart1->Model();
  TChartSeries& first = model.AddSeries(TSeriesKind::Line);
  first.SetColor(clRed);
  first.SetMarksVisible(false);
  first.SetPointerStyle(TPointerStyle::Circle);
  // Series are later addressed by index, so the order of adding matters: receipts are 0, issues 1.
  // The first series is fully set up before the second is added and not touched afterwards.
  if (spec.Points == TStockPoints::Both) {
    first.SetTitle(Utf8("Bevét"));
    first.SetPointerStyle(TPointerStyle::Square);
    TChartSeries& second = model.AddSeries(TSeriesKind::Line);
    second.SetTitle(Utf8("Kivét"));
    second.SetColor(clBlue);
    second.SetMarksVisible(false);
    second.SetPointerStyle(TPointerStyle::Circle);
    model.SetLegendVisible(true);
  }
  FUi->Chart1->SetUprightCategoryLabels(true);

  SetHint(FUi->BitBtn2, Utf8("Raktár és időszak beállítása !"));
  SetHint(FUi->BitBtn1, Utf8("Befejezés !"));
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TStockMovementChartForm::~TStockMovementChartForm() = default;

TChartView& TStockMovementChartForm::Chart1() const {
  return *FUi->Chart1;
}

TDBGrid& TStockMovementChartForm::DBGrid1() const {
  return *FUi->DBGrid1;
}

// Empties the points but keeps the series, which the constructor adds once and DrawMovement finds
// by index.
void TStockMovementChartForm::ClearSeries() {
  TChartModel& model = FUi->Chart1->Model();
  for (int i = 0; i < model.SeriesCount(); ++i)
    model.Series(i).Clear();
}

void TStockMovementChartForm::FormShow() {
  TChartView& chart = *FUi->Chart1;
  chart.TitleClear();
  chart.TitleAdd(Utf8(FSpec.ChartTitle));
  ClearSeries();
  chart.Repaint();
  TQvlTable& movements = Movements();
  FSavedFilter = std::make_unique<TFilterGuard>(movements);
  FSavedIndex = std::make_unique<TIndexGuard>(movements);
  FUi->DBLookupComboBox2->SetKeyValue(Variant());
  // 1 January of this year, made from today's date whatever the date format.
  const QDateTime now = AppClock::Now();
  FUi->DateTimePicker1->SetDate(QDate(now.date().year(), 1, 1));
  FUi->DateTimePicker2->SetDate(now.date());
  // The grid stays detached until a product is chosen, so it does not list movements under the
  // filter of whatever used the table before.
  FUi->DBGrid1->SetDataSource(nullptr);
}

void TStockMovementChartForm::FormClose() {
  // The guards exist only between showing and closing; the tests and resets make a second close do
  // nothing.
  if (FSavedFilter) FSavedFilter->Restore();
  if (FSavedIndex) FSavedIndex->Restore();
  FSavedFilter.reset();
  FSavedIndex.reset();
}

void TStockMovementChartForm::BitBtn2Click() {
  const QString product = FUi->DBLookupComboBox2->Text();
  if (product.trimmed().isEmpty()) {
    MessageDlg(Utf8("A termék kiválasztása kötelező !!!"), Utf8("Figyelem:"), mbOK);
    return;
  }
  HourglassCursor cursor;
  TChartView& chart = *FUi->Chart1;
  chart.TitleClear();
  chart.TitleAdd(Utf8(FSpec.ChartTitle) + " - " + product);
  ClearSeries();
  chart.Repaint();

  if (!GuardedFindKey(*DataModule2().tbl_Termek, "MEGNEV", product, Utf8("Figyelem:"))) {
    MessageDlg(Utf8("Nem találhatók a termék adatai !!!"), Utf8("Figyelem"), mbOK);
    return;
  }
  TQvlTable& movements = Movements();
  movements.SetFilter(StockMovementFilter(FSpec, product, FUi->DateTimePicker1->Date(),
                                          FUi->DateTimePicker2->Date()));
  movements.SetFiltered(true);
  // The message does not end the run: the grid is still attached and shows the empty view.
  if (ViewIsEmpty(movements)) MessageDlg(Utf8(FSpec.NoMovementMessage), Utf8("Figyelem"), mbOK);
  movements.First();
  FUi->DBGrid1->SetDataSource(DataModule2().dsr_Rakt_mozg);
  // In the table's own order; an empty view draws nothing.
  WalkView(movements, [&] { DrawMovement(movements); });
  chart.Repaint();
}

// One movement's point: labelled with its day as yy.mm.dd, placed after the earlier points
// of its own series.
void TStockMovementChartForm::DrawMovement(TQvlTable& movements) {
  // "2024.03.05" loses its first two characters and becomes "24.03.05".
  const QString label = QString::fromStdString(movements.FieldByName("DAT")->AsString()).mid(2, 8);
  const auto quantity = [&](const char* field) {
    return movements.FieldByName(field)->AsInteger();
  };
  TChartModel& model = FUi->Chart1->Model();
  switch (FSpec.Points) {
  case TStockPoints::Receipts:
    model.Series(0).AddPoint(quantity("BEVET"), label, model.Series(0).Color());
    break;
  case TStockPoints::Issues:
    model.Series(0).AddPoint(quantity("KIVET"), label, model.Series(0).Color());
    break;
  case TStockPoints::Stock:
    model.Series(0).AddPoint(quantity("KESZL"), label, model.Series(0).Color());
    break;
  case TStockPoints::Both:
    // A row gives at most one point: BEVET 5 with KIVET 3 draws only the 5, BEVET 0 with KIVET 7
    // draws 7 in the second series, and two zeros draw nothing.
    if (const int received = quantity("BEVET"); received > 0)
      model.Series(0).AddPoint(received, label, clRed);
    else if (const int issued = quantity("KIVET"); issued > 0)
      model.Series(1).AddPoint(issued, label, clBlue);
    break;
  }
}

// Same kind of list as in StatisticsForms.cpp, kept here with the four classes built on this form;
// none of those lists names them, so this one has to be walked as well.
const std::vector<TStatisticsForm>& StockMovementChartForms() {
  static const std::vector<TStatisticsForm> forms = {
      {"TForm293", [] { Forms::Register<TForm293>(); }},
      {"TForm294", [] { Forms::Register<TForm294>(); }},
      {"TForm295", [] { Forms::Register<TForm295>(); }},
      {"TForm296", [] { Forms::Register<TForm296>(); }}};
  return forms;
}
