// The stock movement chart TForm295 after "Beállít": a month of one product's receipts and
// issues in two series with the legend, the movements listed above the chart.
#include "ShotCatalog.h"
#include "ShotDatabase.h"

#include "DataModule2.h"
#include "DbControls.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "Unit295.h"
#include "Variants.h"

#include <QAbstractButton>
#include <QDateEdit>

namespace {

QWidget& BothChart() {
  // Comes first because it also creates the data module that DataModule2() answers.
  QWidget& form = CreateShotForm<TForm295>();
  TDataModule2& data = DataModule2();
  Append(*data.tbl_Termek, {"MEGNEV"}, {{"Csavar M8"}, {"Alátét M8"}});
  std::vector<std::vector<Variant>> rows;
  double stock = 0;
  for (int day = 1; day <= 20; ++day) {
    // Every third day, from day 1, is a receipt. Day 1 brings in 21, days 2 and 3 issue 8 and 6,
    // leaving 7. Later receipts are at least 24 and two issues take at most 22, so the stock never
    // drops below zero.
    const bool receipt = day % 3 == 1;
    const double quantity = receipt ? 20 + day : 3 + (day * 7) % 9;
    const double before = stock;
    stock += receipt ? quantity : -quantity;
    rows.push_back({day, "Csavar M8", QDate(2015, 3, day).toString("yyyy.MM.dd").toStdString(),
                    receipt ? quantity : 0.0, receipt ? 0.0 : quantity, before, stock});
  }
  Append(*data.tbl_Rakt_mozg, {"TTSZ", "MEGNEV", "DAT", "BEVET", "KIVET", "KESZLE", "KESZL"}, rows);
  return form;
}

void Drawn(QWidget& form) {
  auto* lookup = form.findChild<TDBLookupComboBox*>("DBLookupComboBox2");
  // The position is looked up by text, so it does not depend on the order of the list; indexOf
  // answers -1 if the product is not listed.
  lookup->SelectItem(int(lookup->Items().indexOf("Csavar M8")));
  // The whole of March is set before the button is pressed, which takes in all 20 seeded days.
  form.findChild<QDateEdit*>("DateTimePicker1")->setDate(QDate(2015, 3, 1));
  form.findChild<QDateEdit*>("DateTimePicker2")->setDate(QDate(2015, 3, 31));
  form.findChild<QAbstractButton*>("BitBtn2")->click();
}

const bool StockChartShotAdded = AddShotForm("TForm295", {BothChart, {{"drawn", Drawn}}});

} // namespace
