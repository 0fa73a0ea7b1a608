// The statistics charts for formshot: the invoice share pie TForm266 on one date range of
// eight invoices, and the invoice bar chart TForm271 over three amount ranges of a run in
// Stat_tmp.
#include "ShotCatalog.h"
#include "ShotDatabase.h"

#include "DataModule2.h"
#include "DataSource.h"
#include "DbFields.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "StatRun.h"
#include "Unit266.h"
#include "Unit271.h"

#include <initializer_list>

namespace {

QString Q(const char* text) {
  return QString::fromUtf8(text);
}

// The invoice wording of the measure buttons, the count on show.
std::array<std::optional<TMeasureButton>, 4> InvoiceButtons() {
  return {TMeasureButton{false, {}, {}}, TMeasureButton{true, Q("Nettó összesen"), {}},
          TMeasureButton{true, Q("Áfa összesen"), {}},
          TMeasureButton{true, Q("Bruttó összesen"), {}}};
}

QWidget& DateRangePie() {
  auto& pie = static_cast<TForm266&>(CreateShotForm<TForm266>());
  TSharePie handOver;
  handOver.Opener = "TForm270";
  handOver.PieForm = "TForm266";
  handOver.CategoryCaption = Q("Dátum kategória:");
  handOver.CategoryWord = Q("Dátum kat.");
  handOver.RowLabel = Q("2015.07.01 - 2015.12.31");
  handOver.RowCountText = "3";
  handOver.RowShare = 38;
  handOver.Totals = {8, 4120000, 1112400, 5232400};
  handOver.Row = {3, 1565000, 422550, 1987550};
  const char* endings[] = {"/Előfordulás/", "/Nettó összesen/", "/Áfa összesen/",
                           "/Bruttó összesen/"};
  for (int i = 0; i < 4; ++i)
    handOver.Titles[size_t(i)] = Q("Dátum kategória szerinti megoszlás ") + Q(endings[i]);
  handOver.Title = handOver.Titles[smCount];
  handOver.InvoiceWording = true;
  handOver.Buttons = InvoiceButtons();
  pie.Fill(handOver);
  return pie;
}

struct TShotRow {
  const char* Label;
  int Count, Net, Vat;
};

// The run's rows in Stat_tmp, filtered to the run as a run leaves them.
void AddRunRows(std::initializer_list<TShotRow> rows) {
  TQvlTable& statTmp = *DataModule2().tbl_Stat_tmp;
  statTmp.SetFilter(RunFilter(7));
  statTmp.SetFiltered(true);
  for (const TShotRow& row : rows) {
    statTmp.Insert();
    statTmp.FieldByName("SZOV")->SetAsString(row.Label);
    statTmp.FieldByName("TAR")->SetAsInteger(row.Count);
    statTmp.FieldByName("BAR")->SetAsInteger(row.Net);
    statTmp.FieldByName("AR")->SetAsInteger(row.Vat);
    statTmp.FieldByName("ERT")->SetAsInteger(row.Net + row.Vat);
    statTmp.FieldByName("SZUR")->SetAsInteger(7);
    statTmp.Post();
  }
}

// The invoice bar chart as opener shows it over the run's rows, in mode with its first
// title and bar labels.
QWidget& InvoiceBars(std::initializer_list<TShotRow> rows, const char* opener, const char* mode,
                     const char* title, const char* ending) {
  auto& chart = static_cast<TForm271&>(CreateShotForm<TForm271>());
  AddRunRows(rows);
  TRangeBars bars;
  bars.Opener = opener;
  bars.ChartForm = "TForm271";
  bars.ModeCaption = Q(mode);
  bars.Title = Q(title);
  bars.LabelEnding = Q(ending);
  bars.Rows = DataModule2().dsr_Stat_tmp->DataSet();
  bars.Buttons = InvoiceButtons();
  chart.Fill(bars);
  return chart;
}

QWidget& AmountRangeBars() {
  return InvoiceBars(
      {{"0 - 49999", 3, 82000, 22140},
       {"50000 - 499999", 3, 470000, 126900},
       {"500000 - 9999999", 2, 3500000, 945000}},
      "TForm277", "Számla adatok megoszlása /összeg kategóriák szerint-NVÖ/ - Diagram:",
      "Nettó végösszeg összegkategória szerinti megoszlás /Előfordulás/", ". összeg kat.");
}

// The payment-deadline mode over four half-years: the opener's first drawing reads
// "határidő", the chart's own redraw "határido".
QWidget& DeadlineRangeBars() {
  return InvoiceBars(
      {{"2015.01.01 - 2015.06.30", 4, 612000, 165240},
       {"2015.07.01 - 2015.12.31", 7, 1250000, 337500},
       {"2016.01.01 - 2016.06.30", 2, 96000, 25920},
       {"2016.07.01 - 2016.12.31", 5, 734000, 198180}},
      "TForm275", "Számla adatok megoszlása /dátum kategóriák szerint-FHI/ - Diagram:",
      "Fizetési határidő dátum kategória szerinti megoszlás /Előfordulás/", ". dátum kat.");
}

const bool AddedPie =
    AddShotForm("TForm266", {DateRangePie, {{"vat", [](QWidget& form) {
                                               static_cast<TForm266&>(form).MeasureClick(smVat);
                                             }}}});
const bool AddedBars =
    AddShotForm("TForm271", {AmountRangeBars, {{"vat", [](QWidget& form) {
                                                  static_cast<TForm271&>(form).MeasureClick(smVat);
                                                }}}});
// formshot --form TForm271-deadline [--script vat]: the payment-deadline chart as opened,
// or redrawn by VAT in its own wording.
const bool AddedDeadlineBars = AddShotForm(
    "TForm271-deadline",
    {DeadlineRangeBars,
     {{"vat", [](QWidget& form) { static_cast<TForm271&>(form).MeasureClick(smVat); }}}});

} // namespace
