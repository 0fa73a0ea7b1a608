// The service client against the local stand-in of the central bank's service: each of
// the six operations goes out under its own name, with its own SOAPAction and parameters,
// and answers the text of its answer element; the proxy's address comes from the
// description's location, the one given or the settings'.
#include "FakeRateService.h"
#include "RateService.h"
#include "SafeXml.h"

#include <QEventLoop>
#include <gtest/gtest.h>

namespace {

const QString Ns = "http://www.mnb.hu/webservices/";

TRateServiceSettings Settings(const QString& endpoint) {
  TRateServiceSettings settings;
  settings.Endpoint = endpoint;
  settings.Namespace = Ns;
  // The fake service's test CA certificates go to the client as extra ones; every proxy in these
  // tests gets its settings from here.
  settings.Options.ExtraCaCertificates = TFakeRateService::TestCaCertificates();
  return settings;
}

// Runs one call to its end (the client's own time-out ends it at the latest).
TSoapOutcome RunToItsEnd(const std::function<void(MNBArfolyamServiceSoap::TDone)>& call) {
  // The callback writes to this function's locals by reference, so the function must not return
  // before the callback has run.
  TSoapOutcome result;
  QEventLoop loop;
  bool finished = false;
  call([&](TSoapOutcome outcome) {
    result = std::move(outcome);
    finished = true;
    loop.quit();
  });
  // A call may answer before it returns. The quit() inside the callback then comes before exec()
  // and has no effect on it, so entering the loop would wait for an answer already given; the flag
  // skips it.
  if (!finished) loop.exec();
  return result;
}

// Reads the parameters back from a recorded request: the first child of Body is the operation's
// element, and its children are the name and text pairs. They stay in document order, so the
// comparison with a case's Params checks the order as well as the values.
std::vector<std::pair<QString, QString>> Parameters(const QByteArray& body) {
  std::vector<std::pair<QString, QString>> parameters;
  const auto envelope = ReadXmlDocument(body);
  // An envelope without a Body or with an empty one is not handled here; a request must have been
  // recorded before this is called.
  for (const auto& child : envelope->Child(u"Body")->FirstChild()->Children)
    parameters.emplace_back(child->Name, child->Text);
  return parameters;
}

TEST(RateServiceProxyTest, EachOperationGoesOutUnderItsNameAndAnswersItsResult) {
  using TParams = std::vector<std::pair<QString, QString>>;
  TFakeRateService service;
  // The rate set here is what GetExchangeRates answers from; its expected text is built by
  // RateDocument with the same day, currency and rate.
  service.SetRate("2015.08.10", "EUR", "310,98");
  struct TCase {
    const char* Operation;
    std::function<void(MNBArfolyamServiceSoap&, MNBArfolyamServiceSoap::TDone)> Call;
    TParams Params;
    QString Answer;
  };
  const TCase cases[] = {
      {"GetInfo",
       [](auto& proxy, auto done) { proxy.GetInfo(done); },
       {},
       "<MNBExchangeRatesQueryValues><FirstDate>1949-01-03</FirstDate>"
       "</MNBExchangeRatesQueryValues>"},
      {"GetCurrentExchangeRates",
       [](auto& proxy, auto done) { proxy.GetCurrentExchangeRates(done); },
       {},
       "<MNBCurrentExchangeRates><Day date=\"2015-08-10\"/></MNBCurrentExchangeRates>"},
      {"GetExchangeRates",
       [](auto& proxy, auto done) {
         proxy.GetExchangeRates("2015.08.10", "2015.08.10", "EUR", done);
       },
       {{"startDate", "2015.08.10"}, {"endDate", "2015.08.10"}, {"currencyNames", "EUR"}},
       TFakeRateService::RateDocument("2015.08.10", "EUR", "310,98")},
      {"GetDateInterval",
       [](auto& proxy, auto done) { proxy.GetDateInterval(done); },
       {},
       "<MNBStoredInterval><DateInterval startdate=\"1949-01-03\"/></MNBStoredInterval>"},
      {"GetCurrencies",
       [](auto& proxy, auto done) { proxy.GetCurrencies(done); },
       {},
       "<MNBCurrencies><Currencies><Curr>HUF</Curr><Curr>EUR</Curr></Currencies></MNBCurrencies>"},
      {"GetCurrencyUnits",
       [](auto& proxy, auto done) { proxy.GetCurrencyUnits("JPY", done); },
       {{"currencyNames", "JPY"}},
       "<MNBCurrencyUnits><Units><Unit curr=\"JPY\">100</Unit></Units></MNBCurrencyUnits>"},
  };
  // The other five operations get their case's Answer as a canned text. GetExchangeRates is left
  // out so that its answer still comes from the rate set above.
  for (const TCase& c : cases)
    if (QString(c.Operation) != "GetExchangeRates")
      service.SetOperationAnswer(c.Operation, c.Answer);
  // One proxy serves all the cases. Its address is empty, so it falls back to the endpoint in the
  // settings, even though a description is asked for.
  const std::unique_ptr<MNBArfolyamServiceSoap> proxy =
      CreateRateServiceProxy(true, QString(), Settings(service.Endpoint()));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Operation);
    // Taken before the call, so that the check below proves that the call sent exactly one
    // request. That check is an ASSERT because back() needs a request to be there.
    const size_t before = service.Requests().size();
    const TSoapOutcome outcome = RunToItsEnd([&](auto done) { c.Call(*proxy, done); });
    EXPECT_FALSE(outcome.Error);
    EXPECT_EQ(outcome.Answer, c.Answer);
    ASSERT_EQ(service.Requests().size(), before + 1);
    const TFakeRateRequest& request = service.Requests().back();
    EXPECT_EQ(request.Operation, c.Operation);
    // The expected header value carries its own double quotes around the namespace and the
    // operation name; the bare text would not match.
    EXPECT_EQ(request.SoapAction,
              "\"http://www.mnb.hu/webservices/" + QByteArray(c.Operation) + "\"");
    EXPECT_EQ(Parameters(request.Body), c.Params);
  }
}

TEST(RateServiceProxyTest, TheAddressComesFromTheDescriptionsLocationOrTheSettings) {
  // Each service answers GetInfo with its own word, so the answer alone tells which address the
  // proxy called.
  TFakeRateService given, configured; // two stand-ins, on two ports
  given.SetOperationAnswer("GetInfo", "given");
  configured.SetOperationAnswer("GetInfo", "configured");
  const TRateServiceSettings settings = Settings(configured.Endpoint());
  // A given address wins over the settings, with or without a description; an empty one leads to
  // the settings in both modes. With a description the address ends in "?WSDL", yet the call still
  // reaches the given service.
  const struct {
    bool Wsdl;
    QString Address;
    const char* Answer;
  } cases[] = {
      {true, given.Endpoint() + "?WSDL", "given"},
      {false, given.Endpoint(), "given"},
      {true, QString(), "configured"},
      {false, QString(), "configured"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Address.toStdString() + (c.Wsdl ? " (description)" : ""));
    const auto proxy = CreateRateServiceProxy(c.Wsdl, c.Address, settings);
    const TSoapOutcome outcome = RunToItsEnd([&](auto done) { proxy->GetInfo(done); });
    EXPECT_FALSE(outcome.Error);
    EXPECT_EQ(outcome.Answer, c.Answer);
  }
  // A description's location must be one.
  EXPECT_THROW(CreateRateServiceProxy(true, given.Endpoint(), settings), ESoapError);
}

} // namespace
