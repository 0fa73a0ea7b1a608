#include "PartnerLinks.h"

#include "UiDialogs.h"
#include "UiShell.h"

#include <QUrl>

namespace {
void Warn(const char* text) {
  MessageDlg(QString::fromUtf8(text), QStringLiteral("Figyelem:"), mbOK);
}

// The "mailto:" address of email, percent-encoded as one address; "" when refused.
QString MailAddress(const QString& email) {
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(email.trimmed(), QUrl::DecodedMode);
  return ShellOpenAddress(url.toString(QUrl::FullyEncoded));
}

// The web address www opens as: "http:" and "https:" only; "" when refused.
QString WebAddress(const QString& www) {
  const QString address = ShellOpenAddress(www);
  const QString scheme = QUrl(address).scheme().toLower();
  return scheme == u"http" || scheme == u"https" ? address : QString();
}

// Opens address, or shows refusal when it is empty.
void OpenOrWarn(const QString& address, const char* refusal) {
  if (address.isEmpty()) return Warn(refusal);
  ShellOpen(address);
}

const char* const ContactRefusal = "A megadott cím nem nyitható meg !";
} // namespace

void OpenPartnerMail(const QString& email) {
  if (email.isEmpty()) return Warn("Nincs megadva az e-mail cím !");
  OpenOrWarn(MailAddress(email), "Hibás az e-mail cím !");
}

void OpenPartnerWeb(const QString& www) {
  if (www.isEmpty()) return Warn("Nincs megadva az Internet cím !");
  OpenOrWarn(WebAddress(www), "Hibás az Internet cím !");
}

void OpenContactMail(const QString& email) {
  const QString trimmed = email.trimmed();
  OpenOrWarn(trimmed.isEmpty() ? QString() : MailAddress(trimmed), ContactRefusal);
}

void OpenContactWeb(const QString& www) {
  const QString trimmed = www.trimmed();
  OpenOrWarn(trimmed.isEmpty() ? QString() : WebAddress(trimmed), ContactRefusal);
}
