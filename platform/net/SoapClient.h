// The SOAP 1.1 client of the program's outside services: one operation called in
// document/literal style over HTTPS. The request body is one element named after the
// operation in the service namespace with one child per parameter; the SOAPAction header
// is the namespace followed by the operation's name. The answer element
// "<operation>Result" gives the call's text; a SOAP fault becomes ESoapFault.
//
// Calls are asynchronous (the user interface keeps running): Call returns at once and
// the completion runs later on the caller's thread. Transport rules: only "https:"
// addresses, the server's certificate and host name verified, no redirect to another
// scheme, host or port, a time-out on the whole exchange and a cap on the answer's size.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// A failure of the exchange: address refused, connection, certificate, time-out, HTTP
// status, oversize or unreadable answer.
class ESoapError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The service answered with a SOAP fault.
class ESoapFault : public ESoapError {
public:
  ESoapFault(QString code, QString text);
  const QString& Code() const { return FCode; }
  const QString& Text() const { return FText; }

private:
  QString FCode;
  QString FText;
};

struct TSoapOptions {
  int TimeoutMs = 15000;               // the whole exchange, from sending to the last byte
  qint64 MaxAnswerBytes = 1024 * 1024; // larger answers are cut off and refused
  // Certificate authorities trusted besides the system's (a private service, tests).
  QList<QSslCertificate> ExtraCaCertificates;
};

using TSoapParams = std::vector<std::pair<QString, QString>>;

// The call's end: the answer text, or the failure (ESoapError or ESoapFault) as Error.
struct TSoapOutcome {
  QString Answer;
  std::exception_ptr Error;
};

// The request document of `operation` with `params`, in UTF-8.
QByteArray BuildSoapEnvelope(const QString& ns, const QString& operation,
                             const TSoapParams& params);
// The text of the answer element of `operation` in a SOAP answer document; throws ESoapFault
// for a fault, ESoapError for anything else that is not an answer.
QString ReadSoapAnswer(const QByteArray& document, const QString& operation);

class TSoapClient {
public:
  TSoapClient(QString endpoint, QString ns, TSoapOptions options = {});
  ~TSoapClient();
  TSoapClient(const TSoapClient&) = delete;
  TSoapClient& operator=(const TSoapClient&) = delete;

  // Starts one call; `done` runs exactly once, later, unless the client is destroyed or
  // Abort is called first. One call at a time: a call while one runs throws ESoapError.
  void Call(const QString& operation, const TSoapParams& params,
            std::function<void(TSoapOutcome)> done);
  bool Busy() const { return bool(FDone); }
  // Ends the running call without running its completion.
  void Abort();

private:
  void Finish(TSoapOutcome outcome);
  void Fail(const QString& reason);
  void OnFinished();

  QString FEndpoint;
  QString FNamespace;
  TSoapOptions FOptions;
  std::unique_ptr<QNetworkAccessManager> FManager;
  QPointer<QNetworkReply> FReply;
  std::unique_ptr<QTimer> FTimer;
  QByteArray FBody;
  QString FOperation;
  QString FFailure; // set when the client itself cut the exchange off
  std::function<void(TSoapOutcome)> FDone;
  quint64 FCall = 0; // counts calls, so that a stale report of an ended call is dropped
};
