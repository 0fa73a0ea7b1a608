// The exchange rates for formshot: the rate query TForm359 after a fetch of 2015.08.10 from
// the local fake service, and the rate chart TForm363 of EUR and USD over August 2015.
#include "ShotCatalog.h"
#include "ShotDatabase.h"

#include "DataModule2.h"
#include "FakeRateService.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "RateAnswer.h"
#include "RateService.h"
#include "Unit359.h"
#include "Unit360.h"
#include "Unit363.h"
#include "Variants.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QElapsedTimer>

#include <cmath>

namespace {

// August 2015's working days with a rate that moves a little each day.
double Rate(double base, int day, double swing) {
  // Scaling by 100 around the rounding keeps two decimals. Base 310, swing 1.8 and day 1 give 310
  // + 1.8 × sin(0.333) = 310.589, so 310.59.
  return std::round((base + swing * std::sin(day / 3.0)) * 100) / 100;
}

QWidget& RateQuery() {
  // Static, because the fetch runs later, from the script, and needs the service still alive then.
  // A second call puts a new service in its place.
  static std::unique_ptr<TFakeRateService> service;
  service = std::make_unique<TFakeRateService>();
  // The index makes each rate different: i = 1 gives 10 + 7.31, handed over as "17,31" with a
  // decimal comma.
  for (int i = 0; i < RateCurrencyCount; ++i)
    if (i != 18) // LTL has no rate since the euro
      service->SetRate("2015.08.10", QString::fromLatin1(RateCurrencies[i].data(), 3),
                       QString::number(10 + i * 7.31, 'f', 2).replace('.', ','));
  TRateServiceSettings settings{service->Endpoint(), DefaultRateNamespace, {}};
  settings.Options.ExtraCaCertificates = TFakeRateService::TestCaCertificates();
  // In force before either form is created.
  SetRateServiceSettingsOverride(settings);
  CreateShotForm<TForm360>();
  return CreateShotForm<TForm359>();
}

void Fetched(QWidget& widget) {
  auto& form = static_cast<TForm359&>(widget);
  form.findChild<QDateEdit*>("DateTimePicker1")->setDate(QDate(2015, 8, 10));
  form.findChild<QAbstractButton*>("BitBtn3")->click();
  QElapsedTimer waited;
  waited.start();
  // The click may return while the fetch is still going on, and the fetch needs events to
  // progress. After 20 seconds the loop gives up and the form is shot as it stands.
  while (form.Fetching() && waited.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

QWidget& RateChart() {
  // Creating the form also makes the shared data module, so this must come before DataModule2() is
  // used below.
  QWidget& form = CreateShotForm<TForm363>();
  std::vector<std::vector<Variant>> rows;
  for (int day = 1; day <= 31; ++day) {
    const QDate date(2015, 8, day);
    // Days 6 and 7 are Saturday and Sunday. As 1 August 2015 was a Saturday, the first row is
    // 2015.08.03 and 21 rows remain.
    if (date.dayOfWeek() > 5) continue;
    rows.push_back(
        {date.toString("yyyy.MM.dd").toStdString(), Rate(310, day, 1.8), Rate(280, day, 3.1)});
  }
  Append(*DataModule2().tbl_MNB_Arf, {"DAT", "EUR", "USD"}, rows);
  return form;
}

void TwoCurrencies(QWidget& form) {
  form.findChild<QComboBox*>("ComboBox1")->setCurrentText("EUR");
  form.findChild<QComboBox*>("ComboBox3")->setCurrentText("USD");
  form.findChild<QDateEdit*>("DateTimePicker1")->setDate(QDate(2015, 8, 1));
  form.findChild<QDateEdit*>("DateTimePicker2")->setDate(QDate(2015, 8, 31));
  form.findChild<QAbstractButton*>("BitBtn2")->click();
}

const bool AddedQuery = AddShotForm("TForm359", {RateQuery, {{"fetched", Fetched}}});
const bool AddedChart = AddShotForm("TForm363", {RateChart, {{"two-currencies", TwoCurrencies}}});

} // namespace
