#include "FakeRateService.h"

#include "SafeXml.h"

#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

namespace {
// A key pair made for these tests only, valid until 2126; it guards nothing.
constexpr char TestCaPem[] = R"(-----BEGIN CERTIFICATE-----
MIIB0DCCAXWgAwIBAgIUOUezSo+BTUBvf3PwxVbJhiuuYMYwCgYIKoZIzj0EAwIw
NDEyMDAGA1UEAwwpT3JtaWRhbCB0ZXN0IHJhdGUgc2VydmljZSBDQSAodGVzdHMg
b25seSkwIBcNMjYxMjE1MTQ1MzA2WhgPMjEyNjExMjExNDUzMDZaMDQxMjAwBgNV
BAMMKU9ybWlkYWwgdGVzdCByYXRlIHNlcnZpY2UgQ0EgKHRlc3RzIG9ubHkpMFkw
EwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEEtaFdddtHAEDL/+why937YvBtyxqD8Od
z27Hnbxzg7502HD5otOCy29zlfrLwHnjs616nRHx/ebB25tvukbVfKNjMGEwHQYD
VR0OBBYEFBw+C+LvPU+cBu8anFI0528wplaNMB8GA1UdIwQYMBaAFBw+C+LvPU+c
Bu8anFI0528wplaNMA8GA1UdEwEB/wQFMAMBAf8wDgYDVR0PAQH/BAQDAgEGMAoG
CCqGSM49BAMCA0kAMEYCIQCiaPsVlTbPcuT2W5snHemN5g5oFALT2UW8lWDkRbWk
iwIhANiHMBKH6uLFnSO5d7yAHnUzT8/9khb1OY87RyMja+/Z
-----END CERTIFICATE-----
)";
constexpr char ServerCertificatePem[] = R"(-----BEGIN CERTIFICATE-----
MIIBzTCCAXOgAwIBAgIUaM3AYROp/UVs9LcxaE8jatFwfMIwCgYIKoZIzj0EAwIw
NDEyMDAGA1UEAwwpT3JtaWRhbCB0ZXN0IHJhdGUgc2VydmljZSBDQSAodGVzdHMg
b25seSkwIBcNMjYxMjE1MTUwMDUwWhgPMjEyNjExMjExNTAwNTBaMBQxEjAQBgNV
BAMMCTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABGnsnoqcAmDq
Onj+ho05OpzHFsh/dX5NkBos7oaj6jTU40xLMsPOEcR2UgD0QZyBPHMzztzCK+pS
F8iad5rCpISjgYAwfjAPBgNVHREECDAGhwR/AAABMAkGA1UdEwQCMAAwCwYDVR0P
BAQDAgeAMBMGA1UdJQQMMAoGCCsGAQUFBwMBMB0GA1UdDgQWBBRFOZbo+Ct7HlHc
2I3y3nvZVS1XIjAfBgNVHSMEGDAWgBQcPgvi7z1PnAbvGpxSNOdvMKZWjTAKBggq
hkjOPQQDAgNIADBFAiEAzE8d2lpkLilzlOcPbZ1R8yg116bPgb6pYnIxlQLO5sQC
ICQm0SWIPT+E15618NfigFT5jBvx1pa3RUDf1szS9c3Z
-----END CERTIFICATE-----
)";
constexpr char ServerKeyPem[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgxXWfS2ka/jWIAmjx
uXeG5BMWtdrhoyEdyNDN7X+wrAqhRANCAARp7J6KnAJg6jp4/oaNOTqcxxbIf3V+
TZAaLO6Go+o01ONMSzLDzhHEdlIA9EGcgTxzM87cwivqUhfImneawqSE
-----END PRIVATE KEY-----
)";

QString ChildText(const TXmlElement* element, QStringView name) {
  const TXmlElement* child = element ? element->Child(name) : nullptr;
  return child ? child->Text : QString();
}

QByteArray HttpAnswer(int status, const QByteArray& body) {
  return "HTTP/1.1 " + QByteArray::number(status) +
         (status == 200 ? " OK" : " Internal Server Error") +
         "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray Envelope(const QString& inner) {
  return ("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
          "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
          inner + "</soap:Body></soap:Envelope>")
      .toUtf8();
}
} // namespace

class TFakeRateService::TServer : public QTcpServer {
public:
  struct TBehaviour {
    QString Answer;
    QString FaultCode, FaultText;
    int DelayMs = 0;
    qsizetype AnswerBytes = 0;
    QString RedirectTo;
  };

  QMap<QString, QString> Rates; // "day currency" -> rate
  QMap<QString, TBehaviour> Behaviours;
  QMap<QString, QString> OperationAnswers;
  std::vector<TFakeRateRequest> Requests;

protected:
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
      delete socket;
      return;
    }
    socket->setLocalCertificate(QSslCertificate(ServerCertificatePem));
    socket->setPrivateKey(QSslKey(QByteArray(ServerKeyPem), QSsl::Ec));
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
      *buffer += socket->readAll();
      Serve(socket, *buffer);
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
  }

private:
  void Serve(QSslSocket* socket, QByteArray& buffer) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    qsizetype length = 0;
    QByteArray action;
    for (const QByteArray& line : lines) {
      const qsizetype colon = line.indexOf(':');
      if (colon < 0) continue;
      const QByteArray name = line.left(colon).trimmed().toLower();
      const QByteArray value = line.mid(colon + 1).trimmed();
      if (name == "content-length")
        length = value.toLongLong();
      else if (name == "soapaction")
        action = value;
    }
    if (buffer.size() < headEnd + 4 + length) return;
    TFakeRateRequest request;
    request.SoapAction = action;
    request.Body = buffer.mid(headEnd + 4, length);
    buffer.clear();
    try {
      const auto envelope = ReadXmlDocument(request.Body);
      const TXmlElement* body = envelope->Child(u"Body");
      const TXmlElement* call = body ? body->FirstChild() : nullptr;
      if (call) request.Operation = call->Name;
      request.StartDate = ChildText(call, u"startDate");
      request.EndDate = ChildText(call, u"endDate");
      request.CurrencyNames = ChildText(call, u"currencyNames");
    } catch (const EXmlError&) {
    }
    Requests.push_back(request);
    const TBehaviour behaviour = Behaviours.value(request.CurrencyNames);
    QByteArray answer;
    if (!request.Operation.isEmpty() && request.Operation != "GetExchangeRates") {
      const QString& op = request.Operation;
      answer = HttpAnswer(200, Envelope("<" + op +
                                        "Response xmlns=\"http://www.mnb.hu/webservices/\"><" + op +
                                        "Result>" + XmlEscaped(OperationAnswers.value(op)) + "</" +
                                        op + "Result></" + op + "Response>"));
    } else if (!behaviour.RedirectTo.isEmpty()) {
      Behaviours[request.CurrencyNames].RedirectTo.clear();
      answer = "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + behaviour.RedirectTo.toUtf8() +
               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else if (!behaviour.FaultCode.isEmpty()) {
      answer =
          HttpAnswer(500, Envelope("<soap:Fault><faultcode>" + behaviour.FaultCode +
                                   "</faultcode><faultstring>" + XmlEscaped(behaviour.FaultText) +
                                   "</faultstring></soap:Fault>"));
    } else if (behaviour.AnswerBytes > 0) {
      QByteArray big = Envelope("<GetExchangeRatesResponse><GetExchangeRatesResult>" +
                                QString(behaviour.AnswerBytes, 'x') +
                                "</GetExchangeRatesResult></GetExchangeRatesResponse>");
      answer = HttpAnswer(200, big);
    } else {
      QString result = behaviour.Answer;
      if (result.isNull())
        result = Rates.contains(request.StartDate + " " + request.CurrencyNames)
                     ? RateDocument(request.StartDate, request.CurrencyNames,
                                    Rates[request.StartDate + " " + request.CurrencyNames])
                     : QString("<MNBExchangeRates />");
      answer = HttpAnswer(200, Envelope("<GetExchangeRatesResponse "
                                        "xmlns=\"http://www.mnb.hu/webservices/\">"
                                        "<GetExchangeRatesResult>" +
                                        XmlEscaped(result) +
                                        "</GetExchangeRatesResult></GetExchangeRatesResponse>"));
    }
    auto send = [socket, answer] {
      socket->write(answer);
      socket->disconnectFromHost();
    };
    if (behaviour.DelayMs > 0)
      QTimer::singleShot(behaviour.DelayMs, socket, send);
    else
      send();
  }
};

TFakeRateService::TFakeRateService(const QString& address) : FServer(std::make_unique<TServer>()) {
  if (!FServer->listen(QHostAddress(address)))
    throw std::runtime_error("the fake rate service cannot listen on " + address.toStdString());
}

TFakeRateService::~TFakeRateService() = default;

QString TFakeRateService::Endpoint() const {
  return QString("https://%1:%2/arfolyamok.asmx")
      .arg(FServer->serverAddress().toString())
      .arg(FServer->serverPort());
}

QList<QSslCertificate> TFakeRateService::TestCaCertificates() {
  return {QSslCertificate(QByteArray(TestCaPem))};
}

void TFakeRateService::SetRate(const QString& day, const QString& currency, const QString& rate) {
  FServer->Rates[day + " " + currency] = rate;
}

void TFakeRateService::SetAnswer(const QString& currency, const QString& answer) {
  FServer->Behaviours[currency].Answer = answer;
}

void TFakeRateService::SetFault(const QString& currency, const QString& code, const QString& text) {
  FServer->Behaviours[currency].FaultCode = code;
  FServer->Behaviours[currency].FaultText = text;
}

void TFakeRateService::SetOperationAnswer(const QString& operation, const QString& answer) {
  FServer->OperationAnswers[operation] = answer;
}

void TFakeRateService::SetDelayMs(const QString& currency, int ms) {
  FServer->Behaviours[currency].DelayMs = ms;
}

void TFakeRateService::SetAnswerBytes(const QString& currency, qsizetype bytes) {
  FServer->Behaviours[currency].AnswerBytes = bytes;
}

void TFakeRateService::SetRedirect(const QString& currency, const QString& location) {
  FServer->Behaviours[currency].RedirectTo = location;
}

QString TFakeRateService::RateDocument(const QString& day, const QString& currency,
                                       const QString& rate) {
  return "<MNBExchangeRates><Day date=\"" + day + "\"><Rate unit=\"1\" curr=\"" + currency + "\">" +
         rate + "</Rate></Day></MNBExchangeRates>";
}

const std::vector<TFakeRateRequest>& TFakeRateService::Requests() const {
  return FServer->Requests;
}
