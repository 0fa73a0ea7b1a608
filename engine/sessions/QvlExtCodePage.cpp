#include "QvlExtCodePage.h"

#include "AnsiCodePage.h"
#include "SysExceptions.h"
#include "hvStrUtils.h"

#include <algorithm>

namespace {

// The ANSI side of the engine's OEM tables is Windows-1252.
constexpr uint16_t OemTableAnsiPage = 1252;

int64_t CountChar(std::string_view s, char c) {
  return std::count(s.begin(), s.end(), c);
}

int64_t CountChar(std::u16string_view s, char16_t c) {
  return std::count(s.begin(), s.end(), c);
}

} // namespace

uint16_t CharSetCodePage(TQvlCharSet charSet) {
  switch (charSet) {
  case tcsOem:
    return ExtCodePageOem;
  case tcsUtf8:
    return ExtCodePageUtf8;
  case tcsUtf16:
    return ExtCodePageUtf16;
  default:
    return ExtCodePageAnsi;
  }
}

bool IsExtCodePageSupported(uint16_t codePage) {
  return codePage == ExtCodePageOem || codePage == ExtCodePageUtf16 ||
         IsCodePageSupported(codePage);
}

int ExtCodeUnitSize(uint16_t codePage) {
  return codePage == ExtCodePageUtf16 ? 2 : 1;
}

std::u16string ExtBytesToWide(uint16_t codePage, std::string_view bytes) {
  switch (codePage) {
  case ExtCodePageOem: {
    std::string ansi(bytes);
    for (char& c : ansi)
      c = OemToAnsiChar(c);
    return CodePageToWide(OemTableAnsiPage, ansi);
  }
  case ExtCodePageUtf16: {
    std::u16string out;
    out.reserve(bytes.size() / 2 + 1);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      out.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                          static_cast<uint8_t>(bytes[i + 1]) << 8));
    if (bytes.size() % 2 != 0) out.push_back(u'\uFFFD');
    return out;
  }
  default:
    return CodePageToWide(codePage, bytes);
  }
}

std::string ExtWideToBytes(uint16_t codePage, std::u16string_view text, int64_t* replaced) {
  std::string out;
  switch (codePage) {
  case ExtCodePageOem:
    out = WideToCodePage(OemTableAnsiPage, text);
    for (char& c : out)
      c = AnsiToOemChar(c);
    break;
  case ExtCodePageUtf16:
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
      out.push_back(static_cast<char>(c & 0xFF));
      out.push_back(static_cast<char>(c >> 8));
    }
    return out; // holds every character
  case ExtCodePageUtf8:
    return WideToUtf8(text); // holds every character (an unpaired surrogate reads as U+FFFD)
  default:
    out = WideToCodePage(codePage, text);
    break;
  }
  // Single-byte pages write one byte per character and '?' for a missing one, so the
  // question marks that the text did not have are the replaced characters.
  if (replaced != nullptr && !out.empty())
    *replaced += std::max<int64_t>(0, CountChar(out, '?') - CountChar(text, u'?'));
  return out;
}
