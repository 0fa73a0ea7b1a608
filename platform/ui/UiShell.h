// Reaching outside the program: web and mail links, local documents, other programs.
// Addresses come from shared data, so nothing here lets data name a program, a path or a
// shell command.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QUrl;

// Opens a web or mail address with the user's browser or mail program. Only "http:",
// "https:" and "mailto:" addresses pass; a bare host name ("www.ceg.hu") opens as
// "http://www.ceg.hu", a bare e-mail address as "mailto:...". Anything else (a path, a
// program name, "file:" and every other scheme, a text with control characters) is
// refused. Blanks around the address are ignored. Answers whether the address was handed
// on and the opener took it; the caller shows a message when not.
bool ShellOpen(const QString& address);

// The address ShellOpen would open, or an empty text when it refuses the address.
QString ShellOpenAddress(const QString& address);

// Opens a fixed local document (the user's guide) with its associated viewer. The path
// must be absolute and name an existing regular file. Answers whether the opener took it.
bool OpenLocalDocument(const QString& absolutePath);

// Starts program detached with the argument list, without a shell. program must be the
// absolute path of an existing executable regular file. Answers whether it started.
bool StartDetached(const QString& program, const QStringList& arguments);

// Test seam: replaces QDesktopServices::openUrl for ShellOpen and OpenLocalDocument; an
// empty function restores it.
using TUrlOpener = std::function<bool(const QUrl& url)>;
void SetUrlOpener(TUrlOpener opener);
