// A stand-in for the central bank's exchange-rate service on 127.0.0.1 (or another loopback
// address), over TLS with a test certificate made out to 127.0.0.1 (its authority from
// TestCaCertificates, which the test trusts). It answers GetExchangeRates per day and currency,
// "<MNBExchangeRates />" where it holds nothing, and records every request. A currency can be made
// to answer with a SOAP fault, late, with an oversized answer or with a raw answer text of the
// test's own.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QString>

#include <memory>
#include <vector>

struct TFakeRateRequest {
  QByteArray SoapAction;
  QByteArray Body;
  QString Operation; // the body's call element
  QString StartDate, EndDate, CurrencyNames;
};

class TFakeRateService {
public:
  // Listens on the IPv4 address given ("127.0.0.2": a second loopback address, which the
  // certificate does not name); throws std::runtime_error when it cannot.
  explicit TFakeRateService(const QString& address = "127.0.0.1");
  ~TFakeRateService();

  // "https://<address>:<port>/arfolyamok.asmx".
  QString Endpoint() const;
  static QList<QSslCertificate> TestCaCertificates();

  // The rate text of `currency` on `day` (the service's day text "2015-08-10"); the
  // answer is the document the service gives for one rate.
  void SetRate(const QString& day, const QString& currency, const QString& rate);
  // The answer text itself, whatever the day.
  void SetAnswer(const QString& currency, const QString& answer);
  void SetFault(const QString& currency, const QString& code, const QString& text);
  void SetDelayMs(const QString& currency, int ms);
  void SetAnswerBytes(const QString& currency, qsizetype bytes);
  // The next request for currency is answered with a redirect to location (once).
  void SetRedirect(const QString& currency, const QString& location);
  // The answer text of one of the service's other operations (GetInfo, GetCurrencies, ...);
  // an operation without one answers an empty text.
  void SetOperationAnswer(const QString& operation, const QString& answer);

  static QString RateDocument(const QString& day, const QString& currency, const QString& rate);
  const std::vector<TFakeRateRequest>& Requests() const;

private:
  class TServer;
  std::unique_ptr<TServer> FServer;
};
