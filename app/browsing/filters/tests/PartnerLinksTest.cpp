// The partner's mail and web links: what is opened, and what is refused with which message.
#include "PartnerLinks.h"
#include "GuiTestKit.h"
#include "UiShell.h"

#include <QUrl>

namespace {

// Swaps the program's URL opener for one that records into Opened, so a test compares the exact
// address handed over and no browser or mail program starts.
class PartnerLinksTest : public GuiTest::Fixture {
protected:
  void SetUp() override {
    GuiTest::Fixture::SetUp();
    // The lambda holds this, so TearDown has to put an empty opener back before the fixture goes.
    // Returning true reports the opening as done.
    SetUrlOpener([this](const QUrl& url) {
      // Full encoding keeps escapes visible: in the bcc case the question mark must arrive as %3F,
      // part of the address, and not begin a mailto query with a second addressee.
      Opened.push_back(url.toString(QUrl::FullyEncoded));
      return true;
    });
  }
  void TearDown() override {
    SetUrlOpener({});
    GuiTest::Fixture::TearDown();
  }
  QStringList Opened;
};

TEST_F(PartnerLinksTest, OpensMailAndWebAddressesAndRefusesTheRest) {
  const struct {
    bool Mail;
    QString Text;
    QString Opened;  // empty: nothing opened
    QString Message; // empty: none
  } cases[] = {
      {true, "", "", "Nincs megadva az e-mail cím !"},
      {true, "info@pelda.hu", "mailto:info@pelda.hu", ""},
      {true, " info@pelda.hu ", "mailto:info@pelda.hu", ""},
      {true, "a@pelda.hu?bcc=b@pelda.hu", "mailto:a@pelda.hu%3Fbcc=b@pelda.hu", ""},
      {true, "nincs kukac", "", "Hibás az e-mail cím !"},
      {false, "", "", "Nincs megadva az Internet cím !"},
      {false, "www.pelda.hu", "http://www.pelda.hu", ""},
      {false, "https://pelda.hu/a?b=1", "https://pelda.hu/a?b=1", ""},
      {false, "/usr/bin/xterm", "", "Hibás az Internet cím !"},
      {false, "file:///etc/passwd", "", "Hibás az Internet cím !"},
      {false, "info@pelda.hu", "", "Hibás az Internet cím !"},
      {false, "xterm -e sh", "", "Hibás az Internet cím !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    // The rows share Opened; without clearing it, an address from an earlier row would count in
    // the next check.
    Opened.clear();
    // Announced before the call, since the message comes up inside it.
    if (!c.Message.isEmpty()) GuiTest::ExpectMessage("Figyelem:", c.Message, mrOk);
    c.Mail ? OpenPartnerMail(c.Text) : OpenPartnerWeb(c.Text);
    // An empty expected text means an empty list, not a list holding one empty string.
    EXPECT_EQ(Opened, c.Opened.isEmpty() ? QStringList() : QStringList{c.Opened});
  }
}

// The address book's links: trimmed fields, and one message for an empty field or any
// refused address.
TEST_F(PartnerLinksTest, ContactLinksOpenTrimmedAddressesAndRefuseTheRestAlike) {
  const QString refused = "A megadott cím nem nyitható meg !";
  const struct {
    bool Mail;
    QString Text;
    QString Opened; // empty: refused
  } cases[] = {
      {true, "info@ceg.hu", "mailto:info@ceg.hu"},
      {true, "  info@ceg.hu ", "mailto:info@ceg.hu"},
      {true, "   ", ""},
      {true, "nincs kukac", ""},
      {false, "www.ceg.hu", "http://www.ceg.hu"},
      {false, " www.ceg.hu  ", "http://www.ceg.hu"},
      {false, "", ""},
      {false, "/usr/bin/xterm", ""},
      {false, "file:///etc/passwd", ""},
      {false, "xterm -e sh", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    Opened.clear();
    // The empty Opened alone marks a refusal here, as the message is the same for both kinds of
    // link.
    if (c.Opened.isEmpty()) GuiTest::ExpectMessage("Figyelem:", refused, mrOk);
    c.Mail ? OpenContactMail(c.Text) : OpenContactWeb(c.Text);
    EXPECT_EQ(Opened, c.Opened.isEmpty() ? QStringList() : QStringList{c.Opened});
  }
}

} // namespace
