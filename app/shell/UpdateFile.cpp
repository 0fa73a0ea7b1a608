#include "UpdateFile.h"

#include "SysExceptions.h"

#include <cerrno>
#include <cstring>
#include <fstream>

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
  const std::string path = dir + "/update.nfo";
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  for (const std::string& text : UpdateInfoTexts())
    file << UuEncodeLine(text) << "\r\n";
  file.close();
  if (!file) throw Exception("Cannot write " + path + ": " + std::strerror(errno));
}
