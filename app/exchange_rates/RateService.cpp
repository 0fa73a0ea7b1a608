#include "RateService.h"

#include "AppDates.h"
#include "RateAnswer.h"

#include <QSettings>

namespace {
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
  if (ok && timeout > 0) settings.Options.TimeoutMs = timeout;
  const qint64 cap = file.value("exchange_rates/max_answer_bytes").toLongLong(&ok);
  if (ok && cap > 0) settings.Options.MaxAnswerBytes = cap;
  return settings;
}

void SetRateServiceSettingsOverride(std::optional<TRateServiceSettings> settings) {
  Override() = std::move(settings);
}

TRateFetch::TRateFetch(TRateServiceSettings settings, TRateHandler onRate, TDoneHandler onDone)
    : FClient(
          std::make_unique<TSoapClient>(settings.Endpoint, settings.Namespace, settings.Options)),
      FOnRate(std::move(onRate)), FOnDone(std::move(onDone)) {}

TRateFetch::~TRateFetch() = default;

void TRateFetch::Start(const QDate& day) {
  Abort();
  FDay = DateText(day);
  FIndex = 0;
  FRunning = true;
  Ask();
}

void TRateFetch::Abort() {
  FClient->Abort();
  FRunning = false;
}

void TRateFetch::Ask() {
  const QString code = QString::fromLatin1(RateCurrencies[FIndex]);
  FClient->Call("GetExchangeRates",
                {{"startDate", FDay}, {"endDate", FDay}, {"currencyNames", code}},
                [this, code](TSoapOutcome outcome) {
                  QString rate;
                  try {
                    if (outcome.Error) std::rethrow_exception(outcome.Error);
                    rate = ParseRate(outcome.Answer).value_or(QString());
                  } catch (const std::exception& e) {
                    FRunning = false;
                    FOnDone("Az árfolyam lekérdezése nem sikerült (" + code +
                            "): " + QString::fromUtf8(e.what()));
                    return;
                  }
                  const int index = FIndex;
                  FOnRate(index, rate, outcome.Answer);
                  if (!FRunning) return; // the handler ended the fetch
                  if (++FIndex < RateCurrencyCount)
                    Ask();
                  else {
                    FRunning = false;
                    FOnDone(QString());
                  }
                });
}
