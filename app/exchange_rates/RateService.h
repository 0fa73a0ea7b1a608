// Where the program asks for the rates and how: the settings "exchange_rates/endpoint",
// "exchange_rates/namespace", "exchange_rates/timeout_ms" and
// "exchange_rates/max_answer_bytes" of the program's settings file
// (~/.config/Ormidal/ormidal.conf), with the public service as default. TRateFetch asks
// for one day's 35 rates, one request per currency in the list's order, without blocking
// the user interface.
#pragma once

#include "SoapClient.h"

#include <QDate>

#include <functional>
#include <memory>
#include <optional>

struct TRateServiceSettings {
  QString Endpoint;
  QString Namespace;
  TSoapOptions Options;
};

inline constexpr const char* DefaultRateEndpoint = "https://www.mnb.hu/arfolyamok.asmx";
inline constexpr const char* DefaultRateNamespace = "http://www.mnb.hu/webservices/";

// The settings in force: the override when one is set, else the settings file's values.
TRateServiceSettings RateServiceSettings();
// Test and screenshot seam: settings used in place of the file's (nullopt: the file's).
void SetRateServiceSettingsOverride(std::optional<TRateServiceSettings> settings);

// The service's interface: its six operations in the order of its service description,
// each taking its parameters as texts and answering the text of its answer element
// ("<operation>Result"). The program calls only GetExchangeRates; the others are here so
// that the interface is the service's. A call returns at once; done runs once, later, on
// the caller's thread, with the answer or the failure (ESoapError, ESoapFault). One call
// at a time per proxy.
class MNBArfolyamServiceSoap {
public:
  using TDone = std::function<void(TSoapOutcome)>;
  explicit MNBArfolyamServiceSoap(std::unique_ptr<TSoapClient> client);
  ~MNBArfolyamServiceSoap();

  void GetInfo(TDone done);
  void GetCurrentExchangeRates(TDone done);
  void GetExchangeRates(const QString& startDate, const QString& endDate,
                        const QString& currencyNames, TDone done);
  void GetDateInterval(TDone done);
  void GetCurrencies(TDone done);
  void GetCurrencyUnits(const QString& currencyNames, TDone done);
  // Ends the running call without running its completion.
  void Abort();

private:
  std::unique_ptr<TSoapClient> FClient;
};

// A proxy of the service. wsdl: address is a service description's location (the
// service's address followed by "?WSDL"), and the proxy calls the address it describes;
// otherwise address is the service's address. An empty address is the settings' endpoint.
// The proxy calls with the settings' namespace, time-out, answer cap and trusted
// authorities; it owns its client. Throws ESoapError for an address that is no https:
// address of a service.
std::unique_ptr<MNBArfolyamServiceSoap>
CreateRateServiceProxy(bool wsdl, const QString& address,
                       const TRateServiceSettings& settings = RateServiceSettings());

class TRateFetch {
public:
  // index: 0 ... 34 in RateCurrencies; rate: the answer's rate text (empty without one);
  // answer: the answer text itself.
  using TRateHandler = std::function<void(int index, const QString& rate, const QString& answer)>;
  // The end of the fetch: an empty text after the 35th currency, else the failure message
  // ("Az árfolyam lekérdezése nem sikerült (<code>): <reason>").
  using TDoneHandler = std::function<void(const QString& failure)>;

  TRateFetch(TRateServiceSettings settings, TRateHandler onRate, TDoneHandler onDone);
  ~TRateFetch();

  void Start(const QDate& day);
  bool Running() const { return FRunning; }
  // Ends a running fetch without calling onDone.
  void Abort();

private:
  void Ask();

  std::unique_ptr<MNBArfolyamServiceSoap> FService;
  TRateHandler FOnRate;
  TDoneHandler FOnDone;
  QString FDay;
  int FIndex = 0;
  bool FRunning = false;
};
