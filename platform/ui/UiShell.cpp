/*
 * Vets address texts, document paths and program paths before handing them to the system.
 * ShellOpen opens only what ShellOpenAddress returns, so the rules for links live in that one
 * function. Links and documents both leave through Open, where an installed opener replaces the
 * desktop's; StartDetached does not go through it.
 */
#include "UiShell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace {
TUrlOpener& Opener() {
  static TUrlOpener opener;
  return opener;
}

bool Open(const QUrl& url) {
  return Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
}

bool HasControlCharacter(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) return true;
  return false;
}

// A host name with at least one dot, an optional port and an optional path.
const QRegularExpression& BareHost() {
  static const QRegularExpression re(QStringLiteral(
      R"(^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)"
      R"((?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+(?::[0-9]{1,5})?(?:[/?#]\S*)?$)"));
  return re;
}

const QRegularExpression& BareMail() {
  static const QRegularExpression re(
      QStringLiteral(R"(^[^@\s/\\:<>"]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)+$)"));
  return re;
}

const QRegularExpression& Scheme() {
  static const QRegularExpression re(QStringLiteral(R"(^([A-Za-z][A-Za-z0-9+.-]*):)"));
  return re;
}
} // namespace

void SetUrlOpener(TUrlOpener opener) {
  Opener() = std::move(opener);
}

QString ShellOpenAddress(const QString& address) {
  // Tested before trimming, because trimmed() would strip a tab or line break at either end and
  // let the text pass.
  if (HasControlCharacter(address)) return {};
  const QString text = address.trimmed();
  if (text.isEmpty() || text.contains(u'\\')) return {};
  QString candidate;
  if (const QRegularExpressionMatch scheme = Scheme().match(text); scheme.hasMatch()) {
    const QString name = scheme.captured(1).toLower();
    if (name != u"http" && name != u"https" && name != u"mailto") return {};
    candidate = text;
  } else if (BareMail().match(text).hasMatch()) {
    candidate = QStringLiteral("mailto:") + text;
  } else if (BareHost().match(text).hasMatch()) {
    candidate = QStringLiteral("http://") + text;
  } else {
    return {};
  }
  const QUrl url(candidate, QUrl::StrictMode);
  if (!url.isValid()) return {};
  const QString scheme = url.scheme().toLower();
  if (scheme == u"mailto") {
    if (!url.path().contains(u'@')) return {};
  } else if (url.host().isEmpty()) {
    // Refuses a web address without a host, such as "http:abc".
    return {};
  }
  return candidate;
}

bool ShellOpen(const QString& address) {
  const QString allowed = ShellOpenAddress(address);
  return !allowed.isEmpty() && Open(QUrl(allowed, QUrl::StrictMode));
}

bool OpenLocalDocument(const QString& absolutePath) {
  const QFileInfo file(absolutePath);
  // isFile is false for a directory and for a missing path alike.
  if (!file.isAbsolute() || !file.isFile()) return false;
  return Open(QUrl::fromLocalFile(file.absoluteFilePath()));
}

bool StartDetached(const QString& program, const QStringList& arguments) {
  const QFileInfo file(program);
  if (!file.isAbsolute() || !file.isFile() || !file.isExecutable()) return false;
  return QProcess::startDetached(file.absoluteFilePath(), arguments);
}
