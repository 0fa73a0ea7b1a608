#include "PartnerLinks.h"

#include "UiDialogs.h"
#include "UiShell.h"

#include <QUrl>

namespace {
void Warn(const char* text) {
  MessageDlg(QString::fromUtf8(text), QStringLiteral("Figyelem:"), mbOK);
}
} // namespace

void OpenPartnerMail(const QString& email) {
  if (email.isEmpty()) return Warn("Nincs megadva az e-mail cím !");
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(email.trimmed(), QUrl::DecodedMode);
  const QString address = url.toString(QUrl::FullyEncoded);
  if (ShellOpenAddress(address).isEmpty()) return Warn("Hibás az e-mail cím !");
  ShellOpen(address);
}

void OpenPartnerWeb(const QString& www) {
  if (www.isEmpty()) return Warn("Nincs megadva az Internet cím !");
  const QString address = ShellOpenAddress(www);
  const QString scheme = QUrl(address).scheme().toLower();
  if (scheme != u"http" && scheme != u"https") return Warn("Hibás az Internet cím !");
  ShellOpen(address);
}
