/*
 * Checks the SOAP client end to end against a fake HTTPS rate service, and its request builder,
 * answer reader and XML reader directly on documents written in the code. The end-to-end tests
 * arrange the service, build a client on its endpoint and go through RunCall, which turns the
 * asynchronous call into a blocking one. Services and clients are local to a test or case, so no
 * arrangement carries over.
 */
#include "SoapClient.h"
#include "FakeRateService.h"
#include "SafeXml.h"

#include <QEventLoop>
#include <gtest/gtest.h>

namespace {

const QString Ns = "http://www.mnb.hu/webservices/";

// Returns only after the completion has run, so the completion may refer to these locals. The
// nested loop handles the client's events meanwhile; it has no limit of its own and relies on the
// client's time-out.
TSoapOutcome RunCall(TSoapClient& client, const TSoapParams& params) {
  TSoapOutcome result;
  QEventLoop loop;
  bool finished = false;
  client.Call("GetExchangeRates", params, [&](TSoapOutcome outcome) {
    result = std::move(outcome);
    finished = true;
    loop.quit();
  });
  // A quit before exec has no effect: entering the loop after the completion had run would wait
  // forever.
  if (!finished) loop.exec();
  return result;
}

TSoapParams Day(const QString& day, const QString& currency) {
  return {{"startDate", day}, {"endDate", day}, {"currencyNames", currency}};
}

// An exception_ptr cannot be read in place, so it is thrown again to reach its text; without an
// error the text is empty.
std::string ErrorText(const TSoapOutcome& outcome) {
  try {
    if (outcome.Error) std::rethrow_exception(outcome.Error);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// The fake service's certificate authority has to be added, or the call fails as in the "untrusted
// certificate" case.
TSoapOptions Trusting(int timeoutMs = 15000) {
  TSoapOptions options;
  options.TimeoutMs = timeoutMs;
  options.ExtraCaCertificates = TFakeRateService::TestCaCertificates();
  return options;
}

TEST(SoapClientTest, RequestCarriesTheOperationInTheNamespaceItsParametersAndTheAction) {
  TFakeRateService service;
  service.SetRate("2015.08.10", "EUR", "310,98");
  TSoapClient client(service.Endpoint(), Ns, Trusting());
  const TSoapOutcome outcome = RunCall(client, Day("2015.08.10", "EUR"));
  ASSERT_FALSE(outcome.Error) << ErrorText(outcome);
  EXPECT_EQ(outcome.Answer, TFakeRateService::RateDocument("2015.08.10", "EUR", "310,98"));

  ASSERT_EQ(service.Requests().size(), 1u);
  const TFakeRateRequest& request = service.Requests()[0];
  EXPECT_EQ(request.SoapAction, "\"http://www.mnb.hu/webservices/GetExchangeRates\"");
  const auto envelope = ReadXmlDocument(request.Body);
  EXPECT_EQ(envelope->Name, "Envelope");
  EXPECT_EQ(envelope->NamespaceUri, "http://schemas.xmlsoap.org/soap/envelope/");
  const TXmlElement* call = envelope->Child(u"Body")->FirstChild();
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->Name, "GetExchangeRates");
  EXPECT_EQ(call->NamespaceUri, Ns);
  // Stops on a wrong count, since the loop below indexes three children.
  ASSERT_EQ(call->Children.size(), 3u);
  const char* names[] = {"startDate", "endDate", "currencyNames"};
  const char* values[] = {"2015.08.10", "2015.08.10", "EUR"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(call->Children[i]->Name, names[i]);
    EXPECT_EQ(call->Children[i]->NamespaceUri, Ns);
    EXPECT_EQ(call->Children[i]->Text, values[i]);
  }
}

TEST(SoapClientTest, ARedirectWithinTheSameServiceIsFollowed) {
  TFakeRateService service;
  service.SetRate("2015.08.10", "EUR", "310,98");
  service.SetRedirect("EUR", service.Endpoint() + "?again");
  TSoapClient client(service.Endpoint(), Ns, Trusting());
  const TSoapOutcome outcome = RunCall(client, Day("2015.08.10", "EUR"));
  ASSERT_FALSE(outcome.Error) << ErrorText(outcome);
  EXPECT_EQ(outcome.Answer, TFakeRateService::RateDocument("2015.08.10", "EUR", "310,98"));
  EXPECT_EQ(service.Requests().size(), 2u);
}

TEST(SoapClientTest, ParameterTextIsEscapedNotInterpreted) {
  const QByteArray envelope =
      BuildSoapEnvelope(Ns, "GetExchangeRates", {{"currencyNames", "<a>&\"x\""}});
  const auto root = ReadXmlDocument(envelope);
  // Reading the document back must give the original characters; unescaped, the angle brackets
  // would have opened an element.
  EXPECT_EQ(root->Child(u"Body")->FirstChild()->Child(u"currencyNames")->Text, "<a>&\"x\"");
}

// Each failure ends the call with an error, never with an answer.
TEST(SoapClientTest, FailuresOfTheExchangeEndTheCallWithAnError) {
  // One row per failure: arrange prepares the service, endpoint derives the address to call from
  // the running service, and expected and fault describe the resulting error.
  struct Case {
    const char* name;
    std::function<void(TFakeRateService&)> arrange;
    std::function<QString(const TFakeRateService&)> endpoint;
    TSoapOptions options;
    const char* expected; // part of the error text
    bool fault;
    // Where the service listens: 127.0.0.2 is a second loopback address that the
    // certificate (made out to 127.0.0.1) does not name. No name resolution is needed.
    const char* address = "127.0.0.1";
  };
  const auto https = [](const TFakeRateService& s) { return s.Endpoint(); };
  // The limits are passed by a wide margin: an answer held back 30000 ms meets a time-out of 1000
  // ms, and one of 5 * 1024 * 1024 bytes is five times the default cap.
  const std::vector<Case> cases = {
      {"fault", [](TFakeRateService& s) { s.SetFault("GBP", "soap:Server", "Belső hiba"); }, https,
       Trusting(), "Belső hiba", true},
      {"late answer", [](TFakeRateService& s) { s.SetDelayMs("GBP", 30000); }, https,
       Trusting(1000), "nem érkezett válasz 1 másodpercen belül", false},
      {"oversize", [](TFakeRateService& s) { s.SetAnswerBytes("GBP", 5 * 1024 * 1024); }, https,
       Trusting(), "a válasz nagyobb a megengedettnél", false},
      {"plain http", [](TFakeRateService&) {},
       [](const TFakeRateService& s) { return QString(s.Endpoint()).replace("https:", "http:"); },
       Trusting(), "csak https: cím használható", false},
      {"untrusted certificate", [](TFakeRateService&) {}, https, TSoapOptions{}, "certificate",
       false},
      {"host name differs", [](TFakeRateService&) {}, https, Trusting(), "host name did not match",
       false, "127.0.0.2"},
      {"redirect to plain http",
       [](TFakeRateService& s) {
         s.SetRedirect("GBP", QString(s.Endpoint()).replace("https:", "http:"));
       },
       https, Trusting(), "Insecure redirect", false},
      {"redirect to another host",
       [](TFakeRateService& s) {
         s.SetRedirect("GBP", QString(s.Endpoint()).replace("127.0.0.1", "127.0.0.2"));
       },
       https, Trusting(), "Insecure redirect", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeRateService service(c.address);
    c.arrange(service);
    TSoapClient client(c.endpoint(service), Ns, c.options);
    const TSoapOutcome outcome = RunCall(client, Day("2015.08.10", "GBP"));
    // Must hold before going on: rethrowing a null exception_ptr is undefined.
    ASSERT_TRUE(outcome.Error);
    EXPECT_TRUE(outcome.Answer.isEmpty());
    EXPECT_NE(ErrorText(outcome).find(c.expected), std::string::npos) << ErrorText(outcome);
    bool isFault = false;
    try {
      // ESoapFault derives from ESoapError, so its handler comes first; the other way round no
      // fault would be recognised. An exception of another type leaves the test and fails it.
      std::rethrow_exception(outcome.Error);
    } catch (const ESoapFault& fault) {
      isFault = true;
      EXPECT_EQ(fault.Code(), "soap:Server");
    } catch (const ESoapError&) {
    }
    EXPECT_EQ(isFault, c.fault);
    // The client serves the next call after any failure.
    if (!c.fault && std::string(c.name) == "late answer") {
      // The late-answer case alone calls again, on the same client, to show that a time-out leaves
      // it ready. No GBP rate is set, so just the lack of an error is checked.
      service.SetDelayMs("GBP", 0);
      EXPECT_FALSE(RunCall(client, Day("2015.08.10", "GBP")).Error);
    }
  }
}

TEST(SoapClientTest, AnswersThatAreNoSoapAnswerAreRefused) {
  struct Case {
    const char* document;
    const char* expected;
  };
  // The fourth row has the right element names but no SOAP namespace; the fifth is a proper
  // envelope whose body lacks the answer element.
  const Case cases[] = {
      {"<!DOCTYPE x [<!ENTITY big \"boom\">]><x>&big;</x>", "típusdeklarációt"},
      {"<?xml version=\"1.0\"?><!DOCTYPE soap:Envelope SYSTEM \"file:///etc/passwd\">"
       "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"/>",
       "típusdeklarációt"},
      {"<x>&undeclared;</x>", "Hibás XML"},
      {"<Envelope><Body/></Envelope>", "nem SOAP boríték"},
      {"<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
       "<Other/></s:Body></s:Envelope>",
       "nincs GetExchangeRatesResult"},
      {"not xml", "Hibás XML"},
      {"", "Hibás XML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    try {
      // Returning at all is the failure. Malformed XML has to surface as ESoapError too, since no
      // other type is caught here.
      ReadSoapAnswer(c.document, "GetExchangeRates");
      ADD_FAILURE() << "accepted";
    } catch (const ESoapError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

TEST(SafeXmlTest, WhitespaceOnlyTextIsDroppedAndNestingIsBounded) {
  const auto root = ReadXmlDocument(QByteArray("<a>\n  <b> x </b>\n  <c/>\n</a>"));
  EXPECT_TRUE(root->Text.isEmpty());
  ASSERT_EQ(root->Children.size(), 2u);
  EXPECT_EQ(root->Children[0]->Text, " x ");
  EXPECT_EQ(root->Child(u"c"), root->Children[1].get());

  QByteArray deep;
  // Opening and closing tags balance, so depth is the sole reason left for the refusal.
  for (int i = 0; i < 100; ++i)
    deep += "<a>";
  for (int i = 0; i < 100; ++i)
    deep += "</a>";
  EXPECT_THROW(ReadXmlDocument(deep), EXmlError);
}

} // namespace
