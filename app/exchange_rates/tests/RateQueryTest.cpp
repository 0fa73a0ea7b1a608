/*
 * Runs the rate query window against a fake rate service, from the press of the fetch button to
 * the row in MNB_Arf. A test first gives the service its rates or faults, then Fetch drives the
 * window and waits, and the test checks the edits, the requests the service recorded and, after a
 * store, the table. Settings, clock and connection state are replaced through overrides that
 * outlast a test, so SetUp and TearDown work as a pair. Expected message boxes are announced
 * before the action that opens them.
 */
#include "AppDates.h"
#include "AppFormFixture.h"
#include "FakeRateService.h"
#include "FormDriver.h"
#include "NetworkState.h"
#include "RateService.h"
#include "RateViewForm.h"
#include "Unit359.h"
#include "Unit360.h"

#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <map>

namespace {

const QString Day = "2015.08.10";

// The 35 currencies in the order of the requests and of the rate fields.
const char* const Codes[] = {"AUD", "BGN", "BRL", "CAD", "CHF", "CNY", "CZK", "DKK", "EUR",
                             "GBP", "HKD", "HRK", "IDR", "ILS", "INR", "ISK", "JPY", "KRW",
                             "LTL", "MXN", "MYR", "NOK", "NZD", "PHP", "PLN", "RON", "RSD",
                             "RUB", "SEK", "SGD", "THB", "TRY", "UAH", "USD", "ZAR"};

constexpr int CurrencyCount = 35;

QString Code(int index) {
  return QString::fromLatin1(Codes[index]);
}

// A rate text per currency, each distinct: 100 + index, a decimal comma and three decimals
// 105 + 10 * index ("100,105" for AUD, "133,435" for USD).
QString RateText(int index) {
  // The decimals run from 105 to 445 (index 34), so they have three digits for each index and need
  // no padding.
  return QString("%1,%2").arg(100 + index).arg(105 + index * 10);
}

// The number RateText(index) stands for.
double RateNumber(int index) {
  // Dividing by 1000.0 keeps the decimals that an integer division would drop: index 33 gives 133
  // + 435 / 1000.0 = 133.435.
  return (100 + index) + (105 + index * 10) / 1000.0;
}

} // namespace

class RateQueryTest : public AppFormFixture {
protected:
  void SetUp() override {
    AppFormFixture::SetUp();
    AppClock::SetNow([] { return QDateTime(QDate(2015, 8, 10), QTime(9, 0)); });
    Service = std::make_unique<TFakeRateService>();
    UseEndpoint(Service->Endpoint(), 15000);
    Forms::Register<TForm357>();
    Forms::Register<TForm360>();
    Form = &Forms::Register<TForm359>();
  }
  void TearDown() override {
    // The overrides are not members of the fixture, so they would leak into the next test if left
    // set. The service is destroyed last, after the base class has finished its own clean-up.
    SetRateServiceSettingsOverride(std::nullopt);
    SetInternetConnectionOverride(std::nullopt);
    AppClock::SetNow({});
    AppFormFixture::TearDown();
    Service.reset();
  }

  // Must be called again whenever Service is rebuilt, or the requests would still go to the
  // previous endpoint.
  void UseEndpoint(const QString& endpoint, int timeoutMs) {
    TRateServiceSettings settings;
    settings.Endpoint = endpoint;
    settings.Namespace = DefaultRateNamespace;
    settings.Options.TimeoutMs = timeoutMs;
    settings.Options.ExtraCaCertificates = TFakeRateService::TestCaCertificates();
    SetRateServiceSettingsOverride(settings);
  }

  // Gives rates to the first count currencies only; with 20, AUD to MXN have one and MYR to ZAR do
  // not.
  void SetRates(const QString& day, int count) {
    for (int i = 0; i < count; ++i)
      Service->SetRate(day, Code(i), RateText(i));
  }

  // Shows the query window, picks the day and fetches; the buttons are disabled while
  // the fetch runs and come back when it ends.
  void Fetch(FormDriver& driver, const QDate& day) {
    if (!Form->isVisible()) driver.Show();
    driver.Find<QDateEdit>("DateTimePicker1").setDate(day);
    driver.Press("BitBtn3");
    // Must hold even for an address refused at once, so the form may end a failed fetch only
    // later, from the event loop, and not inside the click.
    EXPECT_TRUE(Form->Fetching());
    for (const char* button : {"BitBtn1", "BitBtn2", "BitBtn3"})
      EXPECT_FALSE(driver.Find<QPushButton>(button).isEnabled()) << button;
    EXPECT_TRUE(Forms::Get<TForm360>().isVisible());
    QElapsedTimer waited;
    waited.start();
    // The test has to pump events itself for the fetch to advance; the 30 s limit turns a fetch
    // that never ends into a failure instead of a hang.
    while (Form->Fetching() && waited.elapsed() < 30000)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_FALSE(Form->Fetching());
    for (const char* button : {"BitBtn1", "BitBtn2", "BitBtn3"})
      EXPECT_TRUE(driver.Find<QPushButton>(button).isEnabled()) << button;
    EXPECT_FALSE(Forms::Get<TForm360>().isVisible());
  }

  std::vector<QString> EditTexts() const {
    std::vector<QString> texts;
    for (int i = 0; i < CurrencyCount; ++i)
      texts.push_back(Form->RateEdit(i)->text());
    return texts;
  }

  int StoredRows() {
    TQvlTable& table = *DataModule->tbl_MNB_Arf;
    table.Refresh();
    return table.RecordCount();
  }

  std::unique_ptr<TFakeRateService> Service;
  TForm359* Form = nullptr;
};

// Full, partial and empty days share one body: 35 rates fill the row, 20 leave the fields from MYR
// on null, and 0 must not create a row.
TEST_F(RateQueryTest, FetchFillsTheEditsInOrderAndStoreWritesTheDayWithNullsForMissingRates) {
  for (const int available : {35, 20, 0}) {
    SCOPED_TRACE(available);
    // A new service per pass starts with no recorded requests and no rates, so the 35 requests
    // counted below belong to this pass alone.
    Service = std::make_unique<TFakeRateService>();
    UseEndpoint(Service->Endpoint(), 15000);
    SetRates("2015.08.11", 35); // another day, never asked for
    SetRates(Day, available);
    FormDriver driver(*Form);
    Fetch(driver, QDate(2015, 8, 10));

    ASSERT_EQ(Service->Requests().size(), size_t(CurrencyCount));
    for (int i = 0; i < CurrencyCount; ++i) {
      const TFakeRateRequest& request = Service->Requests()[i];
      EXPECT_EQ(request.CurrencyNames, Code(i));
      EXPECT_EQ(request.StartDate, Day);
      EXPECT_EQ(request.EndDate, Day);
      EXPECT_EQ(Form->RateEdit(i)->text(), i < available ? RateText(i) : QString()) << i;
      EXPECT_TRUE(Form->RateEdit(i)->isReadOnly());
    }
    // Full even when no rate came back, since the bar counts answered requests and not rates
    // found.
    EXPECT_EQ(Forms::Get<TForm360>().ProgressBar1()->value(), 35);

    const int before = StoredRows();
    if (available == 0) {
      GuiTest::ExpectMessage("Figyelem:", "Nincs tárolható adat !", mrOk);
      driver.Press("BitBtn2");
      EXPECT_EQ(StoredRows(), before);
      Form->Close();
      continue;
    }
    GuiTest::ExpectMessage("Figyelem:", "Az adatok tárolása megtörtént !", mrOk);
    driver.Press("BitBtn2");
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(StoredRows(), before + 1);
    TQvlTable& table = *DataModule->tbl_MNB_Arf;
    ASSERT_TRUE(table.FindKey({Variant(Day.toStdString())}));
    for (int i = 0; i < CurrencyCount; ++i) {
      // A missing rate must be null and not 0, which would read as a real rate.
      TField& field = *table.FieldByName(Codes[i]);
      EXPECT_EQ(field.IsNull(), i >= available) << i;
      if (i < available) {
        EXPECT_DOUBLE_EQ(field.AsFloat(), RateNumber(i)) << i;
      }
    }
    // Delete asks for confirmation. The row has to go, or the next pass would meet the question
    // about an already stored day before the success message.
    GuiTest::ExpectMessage("Figyelem:", "Biztosan töröljük ?", mrYes);
    table.Delete();
  }
}

// Each failure stops the fetch at GBP (AUD for an address refused at once): the rates
// before it stay, the later edits stay empty, and the window is usable again.
TEST_F(RateQueryTest, AFailedRequestStopsTheFetchAtThatCurrencyAndKeepsTheEarlierRates) {
  struct Case {
    const char* name;
    std::function<void(TFakeRateService&)> arrange;
    bool plainHttp;
    const char* failure;
  };
  const Case cases[] = {
      {"fault", [](TFakeRateService& s) { s.SetFault("GBP", "soap:Server", "Belső hiba"); }, false,
       "Az árfolyam lekérdezése nem sikerült (GBP): Belső hiba"},
      {"late", [](TFakeRateService& s) { s.SetDelayMs("GBP", 30000); }, false,
       "Az árfolyam lekérdezése nem sikerült (GBP): nem érkezett válasz 1 másodpercen belül"},
      {"oversize", [](TFakeRateService& s) { s.SetAnswerBytes("GBP", 5 * 1024 * 1024); }, false,
       "Az árfolyam lekérdezése nem sikerült (GBP): a válasz nagyobb a megengedettnél"},
      {"unreadable", [](TFakeRateService& s) { s.SetAnswer("GBP", "<MNBExchangeRates/>"); }, false,
       "Az árfolyam lekérdezése nem sikerült (GBP): A válasz dokumentumeleme üres."},
      {"plain http", [](TFakeRateService&) {}, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Service = std::make_unique<TFakeRateService>();
    SetRates(Day, 35);
    c.arrange(*Service);
    QString endpoint = Service->Endpoint();
    if (c.plainHttp) endpoint.replace("https:", "http:");
    // Only the late answer meets the 1 s time-out; the others fail whatever the machine's load.
    UseEndpoint(endpoint, std::string_view(c.name) == "late" ? 1000 : 15000);
    // GBP has index 9, so edits 0 to 8 keep their rates and ten requests arrive, the failing one
    // included. The plain http address is refused before a request is sent, hence stop 0 and no
    // requests.
    const int stop = c.plainHttp ? 0 : 9; // GBP
    const QString failure =
        c.failure ? QString::fromUtf8(c.failure)
                  : "Az árfolyam lekérdezése nem sikerült (AUD): csak https: cím használható (" +
                        endpoint + ")";
    GuiTest::ExpectMessage("Hiba történt:", failure, mrOk);
    FormDriver driver(*Form);
    Fetch(driver, QDate(2015, 8, 10));
    for (int i = 0; i < CurrencyCount; ++i)
      EXPECT_EQ(Form->RateEdit(i)->text(), i < stop ? RateText(i) : QString()) << i;
    EXPECT_EQ(Service->Requests().size(), c.plainHttp ? 0u : size_t(stop + 1));
    Form->Close();
  }
}

// Answering no must leave the row and the window as they were; answering yes must overwrite the
// row, not add a second.
TEST_F(RateQueryTest, AStoredDayIsAskedAboutAndKeepsOneRow) {
  Seed("MNB_Arf", {"DAT", "EUR", "USD"}, {{Day.toStdString(), 300.0, 270.0}});
  SetRates(Day, 35);
  Service->SetRate(Day, "EUR", "310,98");
  FormDriver driver(*Form);
  Fetch(driver, QDate(2015, 8, 10));

  const QString question = QString::fromUtf8(
      "Már szerepel erre a napra árfolyam az adatbázisban !   Biztosan tároljuk az adatokat ?");
  GuiTest::ExpectMessage("Figyelem:", question, mrNo);
  driver.Press("BitBtn2");
  EXPECT_TRUE(Form->isVisible());
  TQvlTable& table = *DataModule->tbl_MNB_Arf;
  EXPECT_EQ(StoredRows(), 1);
  ASSERT_TRUE(table.FindKey({Variant(Day.toStdString())}));
  EXPECT_DOUBLE_EQ(table.FieldByName("EUR")->AsFloat(), 300.0);

  GuiTest::ExpectMessage("Figyelem:", question, mrYes);
  GuiTest::ExpectMessage("Figyelem:", "Az adatok tárolása megtörtént !", mrOk);
  driver.Press("BitBtn2");
  EXPECT_EQ(StoredRows(), 1);
  ASSERT_TRUE(table.FindKey({Variant(Day.toStdString())}));
  EXPECT_DOUBLE_EQ(table.FieldByName("EUR")->AsFloat(), 310.98);
  EXPECT_DOUBLE_EQ(table.FieldByName("USD")->AsFloat(), 133.435); // "133,435"
}

// The rates go under the day they were fetched for, whatever the picker shows at the
// store; either decimal sign stores the same number; the maintenance window's count
// follows the post.
TEST_F(RateQueryTest, StoreUsesTheFetchedDayAndEitherDecimalSign) {
  // Opened before the first store, so its label has to change from 0 to 2 without the window being
  // shown again.
  FormDriver maintenance(Forms::Get<TForm357>());
  maintenance.Show();
  EXPECT_EQ(maintenance.Label("Label2"), "0");
  Service->SetRate(Day, "EUR", "310,98");
  Service->SetRate("2015.08.11", "EUR", "310.98");
  FormDriver driver(*Form);
  for (const QDate day : {QDate(2015, 8, 10), QDate(2015, 8, 11)}) {
    Fetch(driver, day);
    driver.Find<QDateEdit>("DateTimePicker1").setDate(QDate(2016, 1, 1));
    GuiTest::ExpectMessage("Figyelem:", "Az adatok tárolása megtörtént !", mrOk);
    driver.Press("BitBtn2");
  }
  EXPECT_EQ(maintenance.Label("Label2"), "2");
  TQvlTable& table = *DataModule->tbl_MNB_Arf;
  EXPECT_EQ(ColumnOf(table, "DAT"), (std::vector<std::string>{"2015.08.10", "2015.08.11"}));
  for (table.First(); !table.Eof(); table.Next())
    EXPECT_DOUBLE_EQ(table.FieldByName("EUR")->AsFloat(), 310.98);
}

// The service has all 35 rates ready, so the empty request list proves that the connection check
// comes before the first request.
TEST_F(RateQueryTest, WithoutAConnectionNothingIsAsked) {
  SetInternetConnectionOverride(false);
  SetRates(Day, 35);
  FormDriver driver(*Form);
  driver.Show();
  Form->RateEdit(0)->setText("1,5"); // a fetch that does not start keeps the edits
  GuiTest::ExpectMessage("Figyelem:", "Nincs Internet kapcsolat !!!", mrOk);
  driver.Press("BitBtn3");
  EXPECT_FALSE(Form->Fetching());
  EXPECT_FALSE(Forms::Get<TForm360>().isVisible());
  EXPECT_TRUE(Service->Requests().empty());
  EXPECT_EQ(Form->RateEdit(0)->text(), "1,5");
  Form->Close();
}

// One bad text refuses the whole day: EUR is a valid number, yet no row with only EUR may appear.
TEST_F(RateQueryTest, ARateTextThatIsNoNumberStoresNothing) {
  Service->SetRate(Day, "EUR", "310,98");
  Service->SetRate(Day, "USD", "n/a");
  FormDriver driver(*Form);
  Fetch(driver, QDate(2015, 8, 10));
  GuiTest::ExpectMessage("Hiba történt:", "Hibás árfolyam adat (USD): n/a", mrOk);
  driver.Press("BitBtn2");
  EXPECT_EQ(StoredRows(), 0);
  // Back in browse state, no half-filled insert or edit is left for a later action on the table to
  // post.
  EXPECT_EQ(DataModule->tbl_MNB_Arf->State(), dsBrowse);
  Form->Close();
}
