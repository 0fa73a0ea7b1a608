#include "QvlMessages.h"

#include <array>
#include <utility>

const char* const QvlSilentErrorMessage =
    "Non-critical internal Quorvel exception (This exception is not visible outside the "
    "debugger. You can safely ignore this exception type in the development environment.)";

namespace {

// Texts by code; codes without an entry stay empty.
constexpr std::pair<int, const char*> MessageTexts[] = {
    {1, "Cannot open file \"%s\""},
    {2, "Error while reading from file \"%s\""},
    {3, "Error while writing to file \"%s\""},
};

const std::array<std::string, QvlMaxMessageCode + 1>& Table() {
  static const auto table = [] {
    std::array<std::string, QvlMaxMessageCode + 1> t;
    for (const auto& [code, text] : MessageTexts)
      t[code] = text;
    return t;
  }();
  return table;
}

} // namespace

const std::string& QvlMessageText(int code) {
  static const std::string empty;
  if (code < 1 || code > QvlMaxMessageCode) return empty;
  return Table()[code];
}
