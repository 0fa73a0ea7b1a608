/*
 * Shows the rows of a range run in a grid, adds up their measures and hands them to the chart
 * windows. FormShow binds the grid to the shared Stat_tmp data set and fills FTotals and Label2,
 * which the double click needs, so a showing has to come first. The double click packs the current
 * row and the totals into a share pie, while the diagram button passes on the data set itself for
 * the bars. The spec's variant decides which charts exist, which window draws them and which
 * measures they offer.
 */
#include "RangeResultForm.h"

#include "ui_RangeResult.h"

#include "DataModule2.h"
#include "DataSet.h"
#include "DataSource.h"
#include "DbFields.h"
#include "DbGrid.h"
#include "ProgramData.h"
#include "Share.h"
#include "StatRun.h"
#include "Utf8Text.h"
#include "SysConvert.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <QPushButton>

namespace {

// The run's measures in TShareMeasure order.

QString Title(std::string_view category, const char* ending) {
  // The ending follows a blank: "Dátum kategória" with "/Áfa összesen/" gives "Dátum kategória
  // szerinti megoszlás /Áfa összesen/". With an empty ending the blank stays, ready for a text to
  // be appended.
  return Utf8(category) + QString::fromUtf8(" szerinti megoszlás ") + QString::fromUtf8(ending);
}

TMeasureButton Button(bool enabled, const char* caption, const char* hint) {
  return {enabled, QString::fromUtf8(caption), QString::fromUtf8(hint)};
}

TMeasureButton Button(bool enabled, const TButtonText& text) {
  return {enabled, Utf8(text.Caption), Utf8(text.Hint)};
}

// Button1, the count measure, is the one on show: disabled, its own caption kept.
const TMeasureButton CountShown{false, {}, {}};

} // namespace

int64_t RunRowValue(TDataSet& rows, const char* field) {
  // Trimming comes before the test for empty, so a field holding only blanks counts as 0 and never
  // reaches the conversion.
  const std::string text = Trim(rows.FieldByName(field)->AsString());
  return text.empty() ? 0 : StrToInt64(text);
}

int FitGridWindow(TOrmForm& form, QWidget& content, QWidget& panel1, QWidget& panel2, QWidget& grid,
                  QWidget& close, int columnsWidth, int height, QLabel& heading, int buttonsRoom) {
  const int headingWidth = heading.fontMetrics().horizontalAdvance(heading.text());
  // The widest of three needs wins. The invoice columns add up to 160 + 65 + 3 * 95 = 510 and ask
  // for 558; the registry's 350 ask for 398, so the minimum of 440 applies unless the heading
  // needs more.
  const int width =
      std::max({440, columnsWidth + 48, heading.x() + headingWidth + 8 + buttonsRoom});
  // The width above already includes the heading's text, so this rest is never narrower than the
  // text.
  heading.resize(width - buttonsRoom - 8 - heading.x(), heading.height());
  form.SetClientSize(width, height);
  content.resize(width, height);
  panel1.resize(width, panel1.height());
  // Panel2 takes the height Panel1 leaves; it must have its size before the grid, which is
  // measured from it.
  panel2.resize(width, height - panel1.height());
  grid.setGeometry(4, 4, width - 8, panel2.height() - 8);
  close.move(width - 110, close.y());
  return width;
}

TRangeResultForm::TRangeResultForm(const TRangeResultSpec& spec)
    : TOrmForm(Utf8(spec.Caption)), FSpec(spec), FUi(std::make_unique<Ui::RangeResult>()) {
  setObjectName(Utf8(spec.FormId).mid(1));
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  // Set before FitGridWindow runs, which measures this text to find the window's width.
  FUi->Label1->setText(Utf8(spec.Heading));

  TDBGrid& grid = *FUi->DBGrid1;
  int columnsWidth = 0;
  for (const TResultColumn& column : spec.Columns) {
    // The first column with an empty field ends the list, so used columns must stand in front
    // without gaps.
    if (column.Field.empty()) break;
    // SZOV holds the range's wording and is aligned left; the number columns are centred.
    const bool first = column.Field == "SZOV";
    const Qt::Alignment alignment = first ? Qt::AlignLeft : Qt::AlignHCenter;
    grid.AddColumn(TColumn(std::string(column.Field), Utf8(column.Title), column.Width,
                           alignment | Qt::AlignVCenter, alignment | Qt::AlignVCenter));
    columnsWidth += column.Width;
  }
  grid.SetReadOnly(true);
  grid.setStyleSheet(QStringLiteral("TDBGrid { color: blue; }"));
  if (!spec.GridHint.empty()) SetHint(&grid, Utf8(spec.GridHint));

  // With a diagram button two buttons of 110 pixels each stand at the right, so the heading must
  // leave 220; otherwise only the close button's 110.
  const int width = FitGridWindow(*this, *content, *FUi->Panel1, *FUi->Panel2, grid, *FUi->BitBtn1,
                                  columnsWidth, 280, *FUi->Label1, HasBars() ? 220 : 110);
  FUi->BitBtn2->move(width - 220, FUi->BitBtn2->y());

  SetHint(FUi->BitBtn2, QString::fromUtf8("Diagram készítése az adatokról !"));
  SetHint(FUi->BitBtn1, QString::fromUtf8("Befejezés !"));
  FUi->BitBtn2->setVisible(HasBars());
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
  if (HasPie()) On(&grid, &QAbstractItemView::doubleClicked, [this] { DBGrid1DblClick(); });
}

TRangeResultForm::~TRangeResultForm() = default;

TDBGrid& TRangeResultForm::DBGrid1() const {
  return *FUi->DBGrid1;
}

bool TRangeResultForm::HasPie() const {
  // The product list is the one variant without a pie; the registry has a pie but no bars, which
  // is why HasBars excludes both.
  return FSpec.Variant != TResultVariant::Products;
}

bool TRangeResultForm::HasBars() const {
  return FSpec.Variant != TResultVariant::Products && FSpec.Variant != TResultVariant::Registry;
}

void TRangeResultForm::FormShow() {
  TDataSource* source = DataModule2().dsr_Stat_tmp;
  if (FUi->DBGrid1->DataSource() != source) FUi->DBGrid1->SetDataSource(source);
  TDataSet& rows = *source->DataSet();
  // The totals over the rows in 64 bits. Another user's run may be writing its own rows
  // meanwhile: the walk reads between its writes.
  FTotals = {};
  WithStatTmp(*DataModule2().tbl_Stat_tmp, false, [&] {
    for (rows.First(); !rows.Eof(); rows.Next())
      for (size_t i = 0; i < FTotals.size(); ++i)
        FTotals[i] += RunRowValue(rows, ShareMeasureFields[i]);
    // The walk ends behind the last row; this puts the grid back on its first.
    rows.First();
  });
  FUi->Label2->setText(QString::number(FTotals[smCount]));
}

void TRangeResultForm::DBGrid1DblClick() {
  if (!HasPie()) return;
  // The whole is read back from the label FormShow wrote, which is the total of the counts. A run
  // that counted nothing has no whole to compare with, so the user gets a message and no pie.
  const int64_t whole = StrToInt64(FUi->Label2->text().toStdString());
  if (whole == 0) {
    MessageDlg(QString::fromUtf8("Az eljárás nem hajtható végre !!!"),
               QString::fromUtf8("Egészhez viszonyítás:"), mbOK);
    return;
  }
  IShareChart* chart = ShareChart();
  if (!chart) return;
  TDataSet& rows = *DataModule2().dsr_Stat_tmp->DataSet();

  TSharePie pie;
  pie.Opener = FSpec.FormId;
  pie.CategoryWord = Utf8(FSpec.PieWord);
  pie.RowLabel = QString::fromStdString(rows.FieldByName("SZOV")->AsString());
  pie.RowCountText = QString::fromStdString(rows.FieldByName("TAR")->AsString());
  for (size_t i = 0; i < 4; ++i) {
    // Row and Totals are filled by the same index, so both follow the TShareMeasure order: count,
    // net, VAT, gross.
    pie.Row[i] = RunRowValue(rows, ShareMeasureFields[i]);
    pie.Totals[i] = FTotals[i];
  }
  pie.RowShare = Share(pie.Row[smCount], whole);

  // The registry counts only, so its pie leaves without titles or buttons for the other measures.
  if (FSpec.Variant == TResultVariant::Registry) {
    pie.PieForm = "TForm298";
    pie.Title = QString::fromUtf8("Dátumkategória az egészhez viszonyítva");
    chart->ShowShare(pie);
    return;
  }

  pie.CategoryCaption = Utf8(FSpec.PieCategory) + ':';
  pie.Titles[smCount] = Title(FSpec.PieCategory, "/Előfordulás/");
  pie.Buttons[smCount] = CountShown;
  if (FSpec.Variant == TResultVariant::Invoice) {
    pie.PieForm = "TForm266";
    pie.Titles[smNet] = Title(FSpec.PieCategory, "/Nettó összesen/");
    pie.Titles[smVat] = Title(FSpec.PieCategory, "/Áfa összesen/");
    pie.Titles[smGross] = Title(FSpec.PieCategory, "/Bruttó összesen/");
    pie.InvoiceWording = true;
    pie.Buttons[smNet] = Button(true, "Nettó összesen", "Diagram nettó végösszeg szerint !");
    pie.Buttons[smVat] = Button(true, "Áfa összesen", "Diagram Áfa végösszeg szerint !");
    pie.Buttons[smGross] = Button(true, "Bruttó összesen", "Diagram bruttó végösszeg szerint !");
  } else {
    // Two sums (VAT in AR, gross in ERT) or a single one in ERT; no net sum.
    const bool single = FSpec.Variant == TResultVariant::SingleSum;
    pie.PieForm = "TForm220";
    // These windows have no net sum, so row and total are both cleared, whatever the rows' field
    // held. A single-sum window clears VAT in the same way.
    pie.Row[smNet] = pie.Totals[smNet] = 0;
    if (single) pie.Row[smVat] = pie.Totals[smVat] = 0;
    pie.Titles[smVat] = Title(FSpec.PieCategory, "/Áfa végösszeg/");
    // Title with an empty ending stops after its blank, and the spec's own ending for the sum
    // completes it.
    pie.Titles[smGross] = single ? Title(FSpec.PieCategory, "") + Utf8(FSpec.GrossEnding)
                                 : Title(FSpec.PieCategory, "/Bruttó végösszeg/");
    pie.InvoiceWording = !single;
    pie.Buttons[smVat] = Button(!single, "Áfa végössz.", "Diagram Áfa végösszeg szerint !");
    pie.Buttons[smGross] =
        single ? Button(true, FSpec.PieButton4)
               : Button(true, "Bruttó végössz.", "Diagram bruttó végösszeg szerint !");
  }
  // The pie opens on the count, so its title is copied once the titles are set.
  pie.Title = pie.Titles[smCount];
  chart->ShowShare(pie);
}

void TRangeResultForm::BitBtn2Click() {
  if (!HasBars()) return;
  IRangeBarChart* chart = RangeBarChart();
  if (!chart) return;
  TRangeBars bars;
  bars.Opener = FSpec.FormId;
  bars.ModeCaption = Utf8(FSpec.ModeCaption);
  bars.Title = Utf8(FSpec.BarTitle);
  bars.LabelEnding = Utf8(FSpec.BarEnding);
  // This is the live data set behind the grid, not a copy: drawing the bars moves the grid's
  // current row as well.
  bars.Rows = DataModule2().dsr_Stat_tmp->DataSet();
  bars.Buttons[smCount] = CountShown;
  if (FSpec.Variant == TResultVariant::Invoice) {
    bars.ChartForm = "TForm271";
    bars.Buttons[smNet] = Button(true, "Nettó összesen", "Nettó végösszeg szerint !");
    bars.Buttons[smVat] = Button(true, "Áfa összesen", "Áfa végösszeg szerint !");
    bars.Buttons[smGross] = Button(true, "Bruttó összesen", "Bruttó végösszeg szerint !");
  } else {
    const bool single = FSpec.Variant == TResultVariant::SingleSum;
    bars.ChartForm = "TForm224";
    // The net entry stays unset in this branch, and the chart's Fill passes over measures without
    // one. For a single sum the VAT button is handed over disabled.
    bars.Buttons[smVat] = Button(!single, "Áfa végössz.", "Áfa végösszeg szerint !");
    bars.Buttons[smGross] = single ? Button(true, FSpec.ChartButton4)
                                   : Button(true, "Bruttó végössz.", "Bruttó végösszeg szerint !");
  }
  chart->ShowBars(bars);
}
