/*
 * Shows a grouped query as a grid and compares a chosen row with the whole. The constructor builds
 * the columns from the spec and completes the query spec with its sums. Each showing reruns the
 * query, writes the row count to Label2 and adds up FTotals. A double click reads that count, the
 * current row and those totals, so it relies on a finished showing, and DistributionPie turns them
 * into the figures, titles and buttons for the share chart.
 */
#include "ValueDistributionForm.h"

#include "ui_ValueDistribution.h"

#include "DataSet.h"
#include "DataSource.h"
#include "DbFields.h"
#include "DbGrid.h"
#include "QvlDbQuery.h"
#include "RangeResultForm.h"
#include "Utf8Text.h"
#include "SysConvert.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <QPushButton>

namespace {

void RefuseComparison() {
  MessageDlg(QString::fromUtf8("Az eljárás nem hajtható végre !!!"),
             QString::fromUtf8("Egészhez viszonyítás:"), mbOK);
}

TMeasureButton Button(bool enabled, std::string_view caption, std::string_view hint) {
  return {enabled, Utf8(caption), Utf8(hint)};
}

constexpr int ValueWidth = 200;
constexpr int DistributionCountWidth = 70;
constexpr int DistributionSumWidth = 115;

} // namespace

// The same sentence stands on both sides of the bar, the second time with an exclamation mark.
// Without a HintWord the column title fills in, as "Felhasználás helye" does for TForm347.
QString DistributionHint(const TDistributionSpec& spec) {
  const QString text = QString::fromUtf8("Dupla click: ") +
                       Utf8(spec.HintWord.empty() ? spec.ColumnTitle : spec.HintWord) +
                       QString::fromUtf8(" az egészhez viszonyítva");
  return text + '|' + text + QString::fromUtf8(" !");
}

// Reads the record under the cursor without moving it, so rows must be open and stand on the row
// to compare. A measure without a sum in the spec stays 0 in the row.
TSharePie DistributionPie(const TDistributionSpec& spec, TDataSet& rows,
                          const std::array<int64_t, 4>& totals) {
  const std::string countAlias = CountAliasOf(spec.Query);
  std::array<int64_t, 4> row{};
  row[smCount] = RunRowValue(rows, countAlias.c_str());
  for (const TDistributionSum& sum : spec.Sums)
    if (!sum.Sum.Alias.empty())
      row[sum.Measure] = RunRowValue(rows, std::string(sum.Sum.Alias).c_str());
  TSharePie pie;
  pie.Opener = spec.FormId;
  pie.CategoryCaption = Utf8(spec.KindCaption);
  pie.CategoryWord = Utf8(spec.SliceLabel);
  pie.RowLabel =
      QString::fromStdString(rows.FieldByName(std::string(spec.Query.Field))->AsString());
  pie.RowCountText = QString::number(row[smCount]);
  // With a total of 0 the share is set to 0 directly, so Share never gets a zero whole.
  pie.RowShare = totals[smCount] == 0 ? 0 : Share(row[smCount], totals[smCount]);
  pie.Row = row;
  pie.Totals = totals;
  const QString base = Utf8(spec.TitleBase);
  // Button1, the count measure, is the one on show: disabled, its own caption kept.
  pie.Buttons[smCount] = TMeasureButton{false, {}, {}};
  switch (spec.Pie) {
  case TDistributionPie::Invoice:
    pie.PieForm = "TForm266";
    pie.Titles = {base + QString::fromUtf8(" /Előfordulás/"),
                  base + QString::fromUtf8(" /Nettó összesen/"),
                  base + QString::fromUtf8(" /Áfa összesen/"),
                  base + QString::fromUtf8(" /Bruttó összesen/")};
    pie.InvoiceWording = true;
    pie.Buttons[smNet] = Button(true, "Nettó összesen", "Diagram nettó végösszeg szerint !");
    pie.Buttons[smVat] = Button(true, "Áfa összesen", "Diagram Áfa végösszeg szerint !");
    pie.Buttons[smGross] = Button(true, "Bruttó összesen", "Diagram bruttó végösszeg szerint !");
    break;
  case TDistributionPie::Partner:
    pie.PieForm = "TForm201";
    pie.Titles[smCount] = base;
    pie.TotalCaption = Utf8(spec.TotalCaption);
    // Clears the whole button array, including the count button set before the switch.
    pie.Buttons = {};
    break;
  case TDistributionPie::Plain:
    pie.PieForm = "TForm298";
    pie.Titles[smCount] = base;
    pie.Buttons = {};
    break;
  case TDistributionPie::TwoSum:
  case TDistributionPie::SingleSum: {
    // Both kinds open TForm220 and have no net measure, hence the empty second title. A single sum
    // takes the gross slot with its own title and button, and its VAT button is disabled.
    const bool single = spec.Pie == TDistributionPie::SingleSum;
    pie.PieForm = "TForm220";
    pie.Titles = {base + QString::fromUtf8(" /Előfordulás/"), QString(),
                  base + QString::fromUtf8(" /Áfa végössz./"),
                  single ? base + ' ' + Utf8(spec.ValueTitle)
                         : base + QString::fromUtf8(" /Bruttó végössz./")};
    pie.InvoiceWording = !single;
    pie.Buttons[smVat] = Button(!single, "Áfa végössz.", "Diagram Áfa végösszeg szerint !");
    pie.Buttons[smGross] =
        single ? Button(true, spec.ValueButton.Caption, spec.ValueButton.Hint)
               : Button(true, "Bruttó végössz.", "Diagram bruttó végösszeg szerint !");
    break;
  }
  }
  pie.Title = pie.Titles[smCount];
  return pie;
}

TValueDistributionForm::TValueDistributionForm(const TDistributionSpec& spec)
    : TOrmForm(Utf8(spec.Caption)), FSpec(spec), FQuerySpec(spec.Query),
      FUi(std::make_unique<Ui::ValueDistribution>()),
      FDataSource1(std::make_unique<TDataSource>()) {
  // Drops the leading T, so "TForm347" gives the object name "Form347".
  setObjectName(Utf8(spec.FormId).mid(1));
  // The grouped query reads its sums from FQuerySpec, while the spec keeps them in Sums along with
  // titles and measures, so they are copied over before Query1 can be called.
  for (size_t i = 0; i < spec.Sums.size(); ++i)
    FQuerySpec.Sums[i] = spec.Sums[i].Sum;
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  FUi->Label1->setText(Utf8(spec.Heading));

  TDBGrid& grid = *FUi->DBGrid1;
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
  grid.AddColumn(
      TColumn(std::string(spec.Query.Field), Utf8(spec.ColumnTitle), ValueWidth, left, left));
  grid.AddColumn(TColumn(CountAliasOf(spec.Query), QString::fromUtf8("Tárolva"),
                         DistributionCountWidth, centred, centred));
  // Starts with 200 + 70 and grows by 115 for each sum shown: 385 for one sum, 615 for three.
  int columnsWidth = ValueWidth + DistributionCountWidth;
  for (const TDistributionSum& sum : spec.Sums) {
    // Unused array slots have an empty alias, like the third one of ClaimDistributionSums.
    if (sum.Sum.Alias.empty()) continue;
    grid.AddColumn(TColumn(std::string(sum.Sum.Alias), Utf8(sum.Title), DistributionSumWidth,
                           centred, centred));
    columnsWidth += DistributionSumWidth;
  }
  grid.SetReadOnly(true);
  grid.setStyleSheet(QStringLiteral("TDBGrid { color: blue; }"));
  SetHint(&grid, DistributionHint(spec));

  FitGridWindow(*this, *content, *FUi->Panel1, *FUi->Panel2, grid, *FUi->BitBtn1, columnsWidth, 320,
                *FUi->Label1);

  SetHint(FUi->BitBtn1, QString::fromUtf8("Befejezés !"));
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
  On(&grid, &QAbstractItemView::doubleClicked, [this] { DBGrid1DblClick(); });
}

TValueDistributionForm::~TValueDistributionForm() {
  // The grid is a child widget and is deleted by the base class after the members are gone, so the
  // links to the data source and the query are cut first.
  FUi->DBGrid1->SetDataSource(nullptr);
  FDataSource1->SetDataSet(nullptr);
}

TQvlDbQuery& TValueDistributionForm::Query1() {
  if (!FQuery1) {
    FQuery1 = MakeGroupQuery(FQuerySpec, "Query1");
    FDataSource1->SetDataSet(FQuery1.get());
  }
  return *FQuery1;
}

TDBGrid& TValueDistributionForm::DBGrid1() const {
  return *FUi->DBGrid1;
}

void TValueDistributionForm::FormShow() {
  TQvlDbQuery& query = Query1();
  // Closing first makes a repeated showing read the register again; the statement itself is
  // prepared once.
  query.Close();
  if (!query.Prepared()) query.Prepare();
  query.Open();
  if (FUi->DBGrid1->DataSource() != FDataSource1.get())
    FUi->DBGrid1->SetDataSource(FDataSource1.get());
  FUi->Label2->setText(QString::number(query.RecordCount()));
  // The totals in 64 bits; a double click refuses the pie when one leaves 32 bits.
  FTotals = {};
  const std::string countAlias = CountAliasOf(FSpec.Query);
  // Keeps the grid from following the cursor through the summing loop. The catch block enables it
  // again before rethrowing, so the calls stay paired.
  query.DisableControls();
  try {
    for (query.First(); !query.Eof(); query.Next()) {
      FTotals[smCount] += RunRowValue(query, countAlias.c_str());
      for (const TDistributionSum& sum : FSpec.Sums)
        if (!sum.Sum.Alias.empty())
          FTotals[sum.Measure] += RunRowValue(query, std::string(sum.Sum.Alias).c_str());
    }
    // Puts the cursor back on a row, since the loop leaves it past the end and a double click uses
    // the current record.
    query.First();
  } catch (...) {
    query.EnableControls();
    throw;
  }
  query.EnableControls();
}

void TValueDistributionForm::FormClose() {
  // Tests the pointer rather than calling Query1, which would create a query just to close it.
  if (FQuery1) FQuery1->Close();
}

void TValueDistributionForm::DBGrid1DblClick() {
  // Label2 holds the record count of the last showing. With no rows there is no current record to
  // compare, so a message appears instead.
  if (StrToInt64(FUi->Label2->text().toStdString()) == 0) {
    RefuseComparison();
    return;
  }
  if (IShareChart* chart = ShareChart())
    chart->ShowShare(DistributionPie(FSpec, Query1(), FTotals));
}
