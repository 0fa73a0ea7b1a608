/*
 * Sends one SOAP call at a time over HTTPS and hands its result or error to a callback. Call posts
 * the envelope, and the reply's signals gather the body in FBody. A time-out or an oversized
 * answer goes through Fail, whose abort leads into the same OnFinished as a normal end. There the
 * body becomes an answer or an exception, which Finish delivers. Abort instead drops the call
 * without running the callback.
 */
#include "SoapClient.h"

#include "SafeXml.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace {
constexpr QStringView EnvelopeNs = u"http://schemas.xmlsoap.org/soap/envelope/";

std::string Utf8(const QString& text) {
  return text.toStdString();
}
} // namespace

// Without a fault text the code becomes the message. The base class is built first, so it reads
// both strings before they are moved.
ESoapFault::ESoapFault(QString code, QString text)
    : ESoapError(Utf8(text.isEmpty() ? code : text)), FCode(std::move(code)),
      FText(std::move(text)) {}

QByteArray BuildSoapEnvelope(const QString& ns, const QString& operation,
                             const TSoapParams& params) {
  QString body;
  // Only the values are escaped, so names must already be valid XML names. Having no prefix, they
  // fall in the default namespace set on the operation element.
  for (const auto& [name, value] : params)
    body += "<" + name + ">" + XmlEscaped(value) + "</" + name + ">";
  const QString text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                       "<soap:Envelope xmlns:soap=\"" +
                       EnvelopeNs.toString() + "\"><soap:Body><" + operation + " xmlns=\"" +
                       XmlEscaped(ns) + "\">" + body + "</" + operation +
                       "></soap:Body></soap:Envelope>";
  return text.toUtf8();
}

QString ReadSoapAnswer(const QByteArray& document, const QString& operation) {
  std::unique_ptr<TXmlElement> envelope;
  try {
    envelope = ReadXmlDocument(document);
  } catch (const EXmlError& e) {
    throw ESoapError(std::string("Olvashatatlan válasz: ") + e.what());
  }
  if (envelope->Name != u"Envelope" || envelope->NamespaceUri != EnvelopeNs)
    throw ESoapError("A válasz nem SOAP boríték.");
  const TXmlElement* body = envelope->Child(u"Body");
  if (!body || !body->FirstChild()) throw ESoapError("A SOAP válasz törzse üres.");
  const TXmlElement* first = body->FirstChild();
  if (first->Name == u"Fault" && first->NamespaceUri == EnvelopeNs) {
    const TXmlElement* code = first->Child(u"faultcode");
    const TXmlElement* text = first->Child(u"faultstring");
    throw ESoapFault(code ? code->Text : QString(), text ? text->Text : QString());
  }
  // For operation "GetRate" the text of GetRateResult is returned whatever its parent is called;
  // without that child, only a parent named GetRateResponse counts as an empty result.
  const QString resultName = operation + "Result";
  for (const auto& child : first->Children)
    if (child->Name == resultName) return child->Text;
  // The service leaves the element out for an empty result.
  if (first->Name == operation + "Response") return {};
  throw ESoapError(("A SOAP válaszban nincs " + resultName + " elem.").toStdString());
}

TSoapClient::TSoapClient(QString endpoint, QString ns, TSoapOptions options)
    : FEndpoint(std::move(endpoint)), FNamespace(std::move(ns)), FOptions(std::move(options)),
      FManager(std::make_unique<QNetworkAccessManager>()), FTimer(std::make_unique<QTimer>()) {
  FTimer->setSingleShot(true);
  QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
    Fail(QString("nem érkezett válasz %1 másodpercen belül").arg(FOptions.TimeoutMs / 1000.0));
  });
}

TSoapClient::~TSoapClient() {
  Abort();
}

void TSoapClient::Call(const QString& operation, const TSoapParams& params,
                       std::function<void(TSoapOutcome)> done) {
  // A stored callback means a call is running; throwing before any assignment leaves that call
  // untouched.
  if (FDone) throw ESoapError("Egy hívás már folyamatban van.");
  FDone = std::move(done);
  ++FCall;
  FOperation = operation;
  FFailure.clear();
  FBody.clear();

  const QUrl url(FEndpoint);
  if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty()) {
    // Reported like every other failure: later, not from inside Call.
    FFailure = "csak https: cím használható (" + FEndpoint + ")";
    // The timer as context cancels this when the client is destroyed; the number cancels it once
    // Abort or a newer Call has moved FCall on.
    QTimer::singleShot(0, FTimer.get(), [this, call = FCall] {
      if (call == FCall) OnFinished();
    });
    return;
  }
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "text/xml; charset=utf-8");
  // Joined without a separator, so any slash between the two must end FNamespace.
  request.setRawHeader("SOAPAction", ("\"" + FNamespace + operation + "\"").toUtf8());
  // Same scheme, host and port only: a redirect elsewhere ends the call with an error.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::SameOriginRedirectPolicy);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  tls.setProtocol(QSsl::TlsV1_2OrLater);
  if (!FOptions.ExtraCaCertificates.isEmpty()) tls.addCaCertificates(FOptions.ExtraCaCertificates);
  request.setSslConfiguration(tls);

  FReply = FManager->post(request, BuildSoapEnvelope(FNamespace, operation, params));
  QNetworkReply* reply = FReply;
  // A declared length over the limit ends the call early; the readyRead check covers answers that
  // declare none or too little.
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this, reply] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > FOptions.MaxAnswerBytes)
      Fail("a válasz nagyobb a megengedettnél");
  });
  QObject::connect(reply, &QIODevice::readyRead, reply, [this, reply] {
    FBody += reply->readAll();
    if (FBody.size() > FOptions.MaxAnswerBytes) Fail("a válasz nagyobb a megengedettnél");
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [this] { OnFinished(); });
  // Limits the whole call: arriving data does not restart it.
  FTimer->start(FOptions.TimeoutMs);
}

void TSoapClient::Fail(const QString& reason) {
  // The first reason wins, and without a reply there is nothing to abort.
  if (!FReply || !FFailure.isEmpty()) return;
  FFailure = reason;
  FReply->abort(); // emits finished, which reports FFailure
}

void TSoapClient::OnFinished() {
  FTimer->stop();
  QNetworkReply* reply = FReply;
  FReply = nullptr;
  if (reply) {
    if (reply->isOpen()) FBody += reply->readAll();
    // Deferred because this can run inside the reply's own signal, and its status and error are
    // still read below.
    reply->deleteLater();
  }
  TSoapOutcome outcome;
  try {
    // Checked first, since an aborted reply carries a cancellation error of its own that would
    // hide the real reason.
    if (!FFailure.isEmpty()) throw ESoapError(Utf8(FFailure));
    if (!reply) throw ESoapError("a hívás megszakadt");
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status != 500)
      throw ESoapError(Utf8(reply->errorString()));
    // A fault comes with status 500 and is read from the body; any other status with a
    // body that is no fault is reported as the HTTP error.
    try {
      outcome.Answer = ReadSoapAnswer(FBody, FOperation);
    } catch (const ESoapFault&) {
      throw;
    } catch (const ESoapError&) {
      if (status == 500) throw ESoapError(Utf8(reply->errorString()));
      throw;
    }
  } catch (...) {
    outcome.Error = std::current_exception();
  }
  FBody.clear();
  Finish(std::move(outcome));
}

void TSoapClient::Finish(TSoapOutcome outcome) {
  // Moved out first, so that the callback can start another Call without hitting the busy check.
  auto done = std::move(FDone);
  FDone = nullptr;
  if (done) done(std::move(outcome));
}

void TSoapClient::Abort() {
  FTimer->stop();
  ++FCall;
  FDone = nullptr;
  if (QNetworkReply* reply = FReply) {
    FReply = nullptr;
    // Must come before abort, which emits finished and would otherwise run OnFinished for a
    // dropped call.
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->abort();
    reply->deleteLater();
  }
}
