#include "UpdateFile.h"

#include "SysExceptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

std::string UuEncodeLine(std::string_view data) {
  if (data.size() > 45) throw Exception("A uuencode line holds at most 45 bytes");
  auto code = [](unsigned value) { return value == 0 ? '`' : char(32 + value); };
  std::string line(1, code(unsigned(data.size())));
  for (size_t i = 0; i < data.size(); i += 3) {
    unsigned group = 0;
    for (size_t k = 0; k < 3; ++k)
      group = group << 8 | (i + k < data.size() ? static_cast<unsigned char>(data[i + k]) : 0u);
    for (int shift = 18; shift >= 0; shift -= 6)
      line += code(group >> shift & 63u);
  }
  return line;
}

const std::vector<std::string>& UpdateInfoTexts() {
  static const std::vector<std::string> texts{
      "PROGRAM NAME    : Ormidal",
      "PROGRAM VERSION : 1.1.0.0",
      "SERVER DIR      : anon_ftp/updatesb",
      "SERVER INF FILE : 428zts-ormidal.cfg",
      "AFTER RUN       : Ormidal.exe",
      "PROXY USING     : 0",
      "PROXY HOST      : Nil",
      "PROXY USER      : Nil",
      "PROXY PASSWORD  : Nil",
      "PROXY PORT      : Nil",
      "PROXY TYPE      : Nil",
  };
  return texts;
}

void WriteUpdateInfo(const std::string& dir) {
  std::string text;
  for (const std::string& line : UpdateInfoTexts())
    text += UuEncodeLine(line) + "\r\n";
  // Written to a new file of its own (O_EXCL never opens a file or a link already there)
  // and renamed over the name: a link planted as "update.nfo" is replaced, never written
  // through, and a failed write leaves the earlier file as it was.
  const std::string path = dir + "/update.nfo";
  std::string temporary = dir + "/.update.nfo-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw Exception("Cannot write " + path + ": " + std::strerror(errno));
  bool written = true;
  for (size_t done = 0; written && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += size_t(n);
  }
  const int error = errno;
  if (::close(fd) != 0 && written) written = false;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int cause = written ? errno : error;
    ::unlink(temporary.c_str());
    throw Exception("Cannot write " + path + ": " + std::strerror(cause));
  }
}
