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

QWidget& AmountRangeBars() {
  auto& chart = static_cast<TForm271&>(CreateShotForm<TForm271>());
  TQvlTable& statTmp = *DataModule2().tbl_Stat_tmp;
  statTmp.SetFilter(RunFilter(7));
  statTmp.SetFiltered(true);
  const struct {
    const char* Label;
    int Count, Net, Vat;
  } rows[] = {{"0 - 49999", 3, 82000, 22140},
              {"50000 - 499999", 3, 470000, 126900},
              {"500000 - 9999999", 2, 3500000, 945000}};
  for (const auto& row : rows) {
    statTmp.Insert();
    statTmp.FieldByName("SZOV")->SetAsString(row.Label);
    statTmp.FieldByName("TAR")->SetAsInteger(row.Count);
    statTmp.FieldByName("BAR")->SetAsInteger(row.Net);
    statTmp.FieldByName("AR")->SetAsInteger(row.Vat);
    statTmp.FieldByName("ERT")->SetAsInteger(row.Net + row.Vat);
    statTmp.FieldByName("SZUR")->SetAsInteger(7);
    statTmp.Post();
  }
  TRangeBars bars;
  bars.Opener = "TForm277";
  bars.ChartForm = "TForm271";
  bars.ModeCaption = Q("Számla adatok megoszlása /összeg kategóriák szerint-NVÖ/ - Diagram:");
  bars.Title = Q("Nettó végösszeg összegkategória szerinti megoszlás /Előfordulás/");
  bars.LabelEnding = Q(". összeg kat.");
  bars.Rows = DataModule2().dsr_Stat_tmp->DataSet();
  bars.Buttons = InvoiceButtons();
  chart.Fill(bars);
  return chart;
}

const bool AddedPie =
    AddShotForm("TForm266", {DateRangePie, {{"vat", [](QWidget& form) {
                                               static_cast<TForm266&>(form).MeasureClick(smVat);
                                             }}}});
const bool AddedBars =
    AddShotForm("TForm271", {AmountRangeBars, {{"vat", [](QWidget& form) {
                                                  static_cast<TForm271&>(form).MeasureClick(smVat);
                                                }}}});

} // namespace
