/*
 * Reads the service settings, builds the proxy and runs a day's fetch as a chain of requests.
 * Start sends the first one; each completion hands its rate to the handler, advances FIndex and
 * sends the next, so the fetch has one request under way at a time. The chain ends after the last
 * currency, at the first failure, or once Abort has cleared FRunning.
 */
#include "RateService.h"

#include "AppDates.h"
#include "RateAnswer.h"

#include <QSettings>

namespace {
// The static is built at the first call, so the override can be used whatever the order in which
// other files' statics are initialised.
std::optional<TRateServiceSettings>& Override() {
  static std::optional<TRateServiceSettings> settings;
  return settings;
}
} // namespace

TRateServiceSettings RateServiceSettings() {
  if (Override()) return *Override();
  QSettings file("Ormidal", "ormidal");
  TRateServiceSettings settings;
  settings.Endpoint = file.value("exchange_rates/endpoint", DefaultRateEndpoint).toString();
  settings.Namespace = file.value("exchange_rates/namespace", DefaultRateNamespace).toString();
  bool ok = false;
  const int timeout = file.value("exchange_rates/timeout_ms").toInt(&ok);
  // A missing, non-numeric, zero or negative value leaves the default that TSoapOptions came with;
  // the same holds for the answer cap below.
  if (ok && timeout > 0) settings.Options.TimeoutMs = timeout;
  const qint64 cap = file.value("exchange_rates/max_answer_bytes").toLongLong(&ok);
  if (ok && cap > 0) settings.Options.MaxAnswerBytes = cap;
  return settings;
}

void SetRateServiceSettingsOverride(std::optional<TRateServiceSettings> settings) {
  Override() = std::move(settings);
}

MNBArfolyamServiceSoap::MNBArfolyamServiceSoap(std::unique_ptr<TSoapClient> client)
    : FClient(std::move(client)) {}

MNBArfolyamServiceSoap::~MNBArfolyamServiceSoap() = default;

void MNBArfolyamServiceSoap::GetInfo(TDone done) {
  FClient->Call("GetInfo", {}, std::move(done));
}

void MNBArfolyamServiceSoap::GetCurrentExchangeRates(TDone done) {
  FClient->Call("GetCurrentExchangeRates", {}, std::move(done));
}

void MNBArfolyamServiceSoap::GetExchangeRates(const QString& startDate, const QString& endDate,
                                              const QString& currencyNames, TDone done) {
  FClient->Call("GetExchangeRates",
                {{"startDate", startDate}, {"endDate", endDate}, {"currencyNames", currencyNames}},
                std::move(done));
}

void MNBArfolyamServiceSoap::GetDateInterval(TDone done) {
  FClient->Call("GetDateInterval", {}, std::move(done));
}

void MNBArfolyamServiceSoap::GetCurrencies(TDone done) {
  FClient->Call("GetCurrencies", {}, std::move(done));
}

void MNBArfolyamServiceSoap::GetCurrencyUnits(const QString& currencyNames, TDone done) {
  FClient->Call("GetCurrencyUnits", {{"currencyNames", currencyNames}}, std::move(done));
}

void MNBArfolyamServiceSoap::Abort() {
  FClient->Abort();
}

std::unique_ptr<MNBArfolyamServiceSoap>
CreateRateServiceProxy(bool wsdl, const QString& address, const TRateServiceSettings& settings) {
  QString endpoint = address.isEmpty() ? settings.Endpoint : address;
  // The program reads no service description at run time: a description's location names
  // the service's address before its "?WSDL".
  if (wsdl && !address.isEmpty()) {
    if (!endpoint.endsWith("?WSDL", Qt::CaseInsensitive))
      throw ESoapError("nem szolgáltatásleírás címe: " + address.toStdString());
    // Drops the five characters of "?WSDL", which the check above has found in any letter case. An
    // endpoint taken from the settings does not come through here and is used as it stands.
    endpoint.chop(5);
  }
  return std::make_unique<MNBArfolyamServiceSoap>(
      std::make_unique<TSoapClient>(endpoint, settings.Namespace, settings.Options));
}

TRateFetch::TRateFetch(TRateServiceSettings settings, TRateHandler onRate, TDoneHandler onDone)
    : FService(CreateRateServiceProxy(true, QString(), settings)), FOnRate(std::move(onRate)),
      FOnDone(std::move(onDone)) {}

TRateFetch::~TRateFetch() = default;

void TRateFetch::Start(const QDate& day) {
  // Ends a request still running for an earlier day, whose completion would otherwise report into
  // the new FIndex.
  Abort();
  FDay = DateText(day);
  FIndex = 0;
  FRunning = true;
  Ask();
}

void TRateFetch::Abort() {
  FService->Abort();
  FRunning = false;
}

void TRateFetch::Ask() {
  const QString code = QString::fromLatin1(RateCurrencies[FIndex]);
  // The same day is both start and end, so the request covers a single day. The code is captured
  // for the failure message.
  FService->GetExchangeRates(FDay, FDay, code, [this, code](TSoapOutcome outcome) {
    QString rate;
    try {
      if (outcome.Error) std::rethrow_exception(outcome.Error);
      // A currency without a rate becomes an empty text and the chain goes on; only an exception
      // stops it.
      rate = ParseRate(outcome.Answer).value_or(QString());
    } catch (const std::exception& e) {
      // Cleared before FOnDone, so that the handler already finds Running() false.
      FRunning = false;
      FOnDone("Az árfolyam lekérdezése nem sikerült (" + code +
              "): " + QString::fromUtf8(e.what()));
      return;
    }
    const int index = FIndex;
    FOnRate(index, rate, outcome.Answer);
    if (!FRunning) return; // the handler ended the fetch
    // The last request runs with FIndex 34; the step to 35 ends the chain, and the empty text
    // reports success.
    if (++FIndex < RateCurrencyCount)
      Ask();
    else {
      FRunning = false;
      FOnDone(QString());
    }
  });
}
