/*
 * Builds a list window and its printed report from one TBalanceListSpec. The constructor lays out
 * the grid, Query1 creates the grouped query on first use, and FormShow runs it and binds the grid
 * and navigator through the form's own data source. Closing the window closes the query but keeps
 * the object and its binding for the next showing. The print button hands that same open query to
 * MakeBalanceReport, and both grid and report walk spec.Sums, skipping empty aliases, so their sum
 * columns agree.
 */
#include "BalanceListForm.h"

#include "ui_BalanceList.h"

#include "ColumnLook.h"
#include "DataModule2.h"
#include "DataSource.h"
#include "DbControls.h"
#include "DbGrid.h"
#include "DbNavigator.h"
#include "ProgramData.h"
#include "QuickRep.h"
#include "QvlDbQuery.h"
#include "QvlTable.h"
#include "ReportFrame.h"
#include "StatisticsForms.h"
#include "SysExceptions.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"
#include "Utf8Text.h"
#include "WholeForint.h"

#include "NavigatorHints.h"
#include "Unit321.h"
#include "Unit323.h"
#include "Unit325.h"
#include "Unit327.h"

#include <QPushButton>

namespace {

// The number of rows that pass the query's filter. The engine may answer -1 for a large
// filtered result; the rows are then counted by a walk that ends on the first row.
int RowCount(TQvlDbQuery& rows) {
  const int count = rows.RecordCount();
  if (count >= 0) return count;
  int walked = 0;
  // The grid is already bound when FormShow counts, so without this it would follow the walk row
  // by row.
  rows.DisableControls();
  try {
    for (rows.First(); !rows.Eof(); rows.Next())
      ++walked;
    // The walk ends past the last row; going back puts the window on the top of the list.
    rows.First();
  } catch (...) {
    // An exception must not leave the bound controls switched off.
    rows.EnableControls();
    throw;
  }
  rows.EnableControls();
  return walked;
}

constexpr int PartnerWidth = 230;
constexpr int CountWidth = 80;
constexpr int SumWidth = 110;

// The report's columns: the count and up to four sums, mm.
constexpr double ColumnStep = 38;
// Two mm less than the step, which leaves a gap between neighbouring columns.
constexpr double CellWidth = 36;

// Column 0 holds the count and the sums start at 1, so a fourth sum spans 152 to 188 mm.
QRectF Cell(int column, double top, double height) {
  return QRectF(column * ColumnStep, top, CellWidth, height);
}

TQRItem& AddText(TQRBand& band, const std::string& name, QRectF rect, const QString& caption,
                 bool bold = false, TQRAlignment alignment = TQRAlignment::Left) {
  TQRItem& item = band.AddLabel(name, rect, caption);
  item.Font.Bold = bold;
  item.Alignment = alignment;
  return item;
}

} // namespace

// The detail band keeps the address of rows, so the dataset must stay alive and open until the
// preview is over. One loop adds each sum's value and its grand total, which keeps the two bands
// in step.
std::unique_ptr<TQuickReport> MakeBalanceReport(const TBalanceListSpec& spec, TDataSet& rows) {
  auto report = std::make_unique<TQuickReport>(std::string(spec.ReportId));
  report->SetPage(false);
  report->Title = Utf8(spec.ReportTitle);

  TQRBand& header = report->AddBand(TQRBandType::PageHeader, 18);
  TQRItem& title = AddText(header, "QRLabel1", QRectF(0, 1, ReportWidth, 8), Utf8(spec.ReportTitle),
                           true, TQRAlignment::Center);
  title.Font.Size = 14;
  title.Font.Underline = true;
  TQRItem& subtitle = AddText(header, "QRLabel2", QRectF(0, 10, ReportWidth, 6),
                              Utf8(spec.ReportSubtitle), true, TQRAlignment::Center);
  subtitle.Font.Italic = true;

  // A block per row: the partner, then the captions over their values.
  TQRBand& detail = report->AddBand(TQRBandType::Detail, 19);
  detail.DataSet = &rows;
  AddText(detail, "QRLabel3", QRectF(0, 1, 24, 5), Utf8(spec.PartnerTitle) + ':', true);
  detail.AddDBText("QRDBText1", QRectF(24, 1, ReportWidth - 24, 5), std::string(spec.PartnerField))
      .Font.Bold = true;
  AddText(detail, "QRLabel4", Cell(0, 7, 5), QString::fromUtf8("Előfordulás:"), false,
          TQRAlignment::Right)
      .Font.Italic = true;
  detail.AddDBText("QRDBText2", Cell(0, 12, 5), std::string(spec.CountField)).Alignment =
      TQRAlignment::Right;

  TQRBand& summary = report->AddBand(TQRBandType::Summary, 16);
  summary.AddRule("QRShape1", QRectF(0, 1, ReportWidth, 0.5));
  AddText(summary, "QRLabel5", Cell(0, 4, 5), QString::fromUtf8("Végösszesen:"), true);

  // Only used sums advance the number: the three of InvoiceBalanceSums take columns 1 to 3, at 38,
  // 76 and 114 mm, and their items are named with the same digit.
  int column = 1;
  for (const TBalanceSum& sum : spec.Sums) {
    if (sum.Alias.empty()) continue;
    const std::string n = std::to_string(column);
    const QString caption = Utf8(sum.Title) + ':';
    AddText(detail, "QRLabelD" + n, Cell(column, 7, 5), caption, false, TQRAlignment::Right)
        .Font.Italic = true;
    TQRItem& value = detail.AddDBText("QRDBTextD" + n, Cell(column, 12, 5), std::string(sum.Alias));
    value.Alignment = TQRAlignment::Right;
    PrintAsWholeForint(value);

    AddText(summary, "QRLabelS" + n, Cell(column, 4, 5), caption, true, TQRAlignment::Right);
    // Same column offset and alias as the detail value, so the total lines up under the figures it
    // adds.
    TQRItem& total = summary.AddSum("QRExpr" + n, Cell(column, 9, 5), std::string(sum.Alias));
    total.Alignment = TQRAlignment::Right;
    total.Font.Bold = true;
    PrintAsWholeForint(total);
    ++column;
  }
  detail.AddRule("QRShape2", QRectF(0, 18, ReportWidth, 0.2), TQRRuleStyle::Dashed);

  AddReportFooter(*report, ReportWidth, TFooterLines::None);
  return report;
}

// FSpec is a reference, so the spec must outlive the form. The query is not touched here; the grid
// gets its columns now and its data at the first FormShow.
TBalanceListForm::TBalanceListForm(const TBalanceListSpec& spec)
    : TOrmForm(Utf8(spec.Caption)), FSpec(spec), FUi(std::make_unique<Ui::BalanceList>()),
      FDataSource1(std::make_unique<TDataSource>()) {
  FUi->setupUi(this);
  // Drops the first character, so an id like "TForm321" gives the object name "Form321".
  setObjectName(Utf8(spec.FormId).mid(1));
  FUi->Label1->setText(Utf8(spec.Heading));

  TDBNavigator& navigator = *FUi->DBNavigator1;
  navigator.SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast});
  SetNavigatorHints(navigator);

  TDBGrid& grid = *FUi->DBGrid1;
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
  grid.AddColumn(
      TColumn(std::string(spec.PartnerField), Utf8(spec.PartnerTitle), PartnerWidth, left, left));
  grid.AddColumn(TColumn(std::string(spec.CountField), QString::fromUtf8("Előfordulás"), CountWidth,
                         centred, centred));
  int columnsWidth = PartnerWidth + CountWidth;
  for (const TBalanceSum& sum : spec.Sums) {
    if (sum.Alias.empty()) continue;
    const int index = grid.AddColumn(TColumn(std::string(sum.Alias), Utf8(sum.Title), SumWidth,
                                             centred, centred, ColumnLookColor(sum.Look)));
    // The view does not take ownership of a delegate; the grid is passed as its parent for that.
    grid.setItemDelegateForColumn(index, new TWholeForintDelegate(&grid));
    columnsWidth += SumWidth;
  }
  grid.SetReadOnly(true);
  // Four sums need 230 + 80 + 4 * 110 = 750, so the minimum width is 806; three give 696.
  grid.setMinimumSize(columnsWidth + 56, 300);

  SetHint(FUi->BitBtn2, QString::fromUtf8("Adatok nyomtatása !"));
  SetHint(FUi->BitBtn1, QString::fromUtf8("Befejezés !"));
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
  // Read last, because the hint depends on the grid's minimum size set above.
  const QSize size = sizeHint();
  SetClientSize(size.width(), size.height());
}

// The widgets are destroyed by the base class after the members, so they are detached first;
// otherwise they would still point at a destroyed data source.
TBalanceListForm::~TBalanceListForm() {
  FUi->DBGrid1->SetDataSource(nullptr);
  FUi->DBNavigator1->SetDataSource(nullptr);
  FDataSource1->SetDataSet(nullptr);
}

TDBGrid& TBalanceListForm::DBGrid1() const {
  return *FUi->DBGrid1;
}

TQvlDbQuery& TBalanceListForm::Query1() {
  if (!FQuery1) {
    TQvlTable* table = DataModule2().TableByShortName(FSpec.Register);
    // Thrown before FQuery1 is assigned, so a later call looks the table up again.
    if (!table) throw Exception("no table component " + std::string(FSpec.Register));
    FQuery1 = std::make_unique<TQvlDbQuery>();
    FQuery1->SetName("Query1");
    FQuery1->SetDatabaseName(table->DatabaseName());
    FQuery1->SetRequestLive(false);
    // Every slot is added, so an unused one becomes an empty line of the SQL.
    for (std::string_view line : FSpec.Sql)
      FQuery1->SQL().Add(std::string(line));
    FQuery1->SetFilter(std::string(FSpec.Filter));
    FQuery1->SetFiltered(true);
    FDataSource1->SetDataSet(FQuery1.get());
  }
  return *FQuery1;
}

// Closing and opening again makes each showing read current data, while a statement that is still
// prepared is reused.
void TBalanceListForm::FormShow() {
  TQvlDbQuery& query = Query1();
  query.Close();
  if (!query.Prepared()) query.Prepare();
  query.Open();
  // True at the first showing only; later ones find the controls still bound to the same source.
  if (FUi->DBGrid1->DataSource() != FDataSource1.get()) {
    FUi->DBGrid1->SetDataSource(FDataSource1.get());
    FUi->DBNavigator1->SetDataSource(FDataSource1.get());
  }
  FUi->Label2->setText(QString::number(RowCount(query)));
}

// Tests the pointer instead of calling Query1(), which would create a query just to close it.
void TBalanceListForm::FormClose() {
  if (FQuery1) FQuery1->Close();
}

void TBalanceListForm::BitBtn2Click() {
  TQvlDbQuery& query = Query1();
  // Active is asked first, so a query that was never opened gets the message and IsEmpty is not
  // called on it.
  if (!query.Active() || query.IsEmpty()) {
    MessageDlg(QString::fromUtf8("Nincs listázható adat !"), QString::fromUtf8("Figyelem:"), mbOK);
    return;
  }
  // The temporary report lives until PreviewModal returns, and the query it reads belongs to the
  // form.
  MakeBalanceReport(FSpec, query)->PreviewModal();
}

// The list is built at the first call and lives on, so the reference stays valid. A class is
// registered only when its entry's function is called.
const std::vector<TStatisticsForm>& BalanceListForms() {
  static const std::vector<TStatisticsForm> forms = {
      {"TForm321", [] { Forms::Register<TForm321>(); }},
      {"TForm323", [] { Forms::Register<TForm323>(); }},
      {"TForm325", [] { Forms::Register<TForm325>(); }},
      {"TForm327", [] { Forms::Register<TForm327>(); }}};
  return forms;
}
