#include "AnsiCodePage.h"

#include "SysExceptions.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace {

constexpr char16_t Replacement = u'?';

// One code page. Single-byte code pages convert through two tables built once from
// ICU's mapping (exact mappings only: the reverse table holds nothing best-fit);
// multi-byte ones through an ICU converter per call.
class TCodePage {
public:
  explicit TCodePage(uint16_t number) : FNumber(number) {}

  bool Open() {
    FName = IcuConverterName(FNumber);
    UErrorCode err = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(FName.c_str(), &err);
    if (U_FAILURE(err) || conv == nullptr) return false;
    FSingleByte = ucnv_getMaxCharSize(conv) == 1;
    if (FSingleByte) BuildTables(conv);
    ucnv_close(conv);
    return true;
  }

  std::u16string ToWide(std::string_view text) const {
    if (FSingleByte) {
      std::u16string out(text.size(), u'\0');
      for (size_t i = 0; i < text.size(); ++i)
        out[i] = FToWide[static_cast<uint8_t>(text[i])];
      return out;
    }
    std::u16string out(text.size() + 1, u'\0');
    Convert(out, text, ucnv_toUChars);
    return out;
  }

  std::string FromWide(std::u16string_view text) const {
    if (FSingleByte) {
      std::string out;
      out.reserve(text.size());
      for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
          out.push_back('?'); // a surrogate pair is one character: one replacement
          ++i;
          continue;
        }
        out.push_back(FromWideChar(c));
      }
      return out;
    }
    std::string out(text.size() * 4 + 1, '\0');
    Convert(out, text, ucnv_fromUChars);
    return out;
  }

  bool SingleByte() const { return FSingleByte; }
  char16_t ToWideChar(uint8_t b) const { return FToWide[b]; }
  char FromWideChar(char16_t c) const {
    int16_t b = FFromWide[c];
    return b < 0 ? static_cast<char>(Replacement) : static_cast<char>(b);
  }

private:
  // Runs one of ICU's whole-text conversions into out (large enough) and cuts it to size.
  template <typename Out, typename In, typename Fn> void Convert(Out& out, In text, Fn fn) const {
    UConverter* conv = OpenConverter();
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = fn(conv, out.data(), static_cast<int32_t>(out.size()), text.data(),
                     static_cast<int32_t>(text.size()), &err);
    ucnv_close(conv);
    if (U_FAILURE(err))
      throw EConvertError(std::string("Code page conversion failed: ") + u_errorName(err));
    out.resize(static_cast<size_t>(len));
  }

  static std::string IcuConverterName(uint16_t number) {
    // The OEM code pages are IBM's; the ANSI ones Microsoft's.
    if (number < 874 || (number > 874 && number < 932)) return "ibm-" + std::to_string(number);
    return "windows-" + std::to_string(number);
  }

  UConverter* OpenConverter() const {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(FName.c_str(), &err);
    if (U_FAILURE(err) || conv == nullptr)
      throw EConvertError("Code page " + std::to_string(FNumber) + " is not supported.");
    ucnv_setFallback(conv, false);
    ucnv_setSubstChars(conv, "?", 1, &err);
    return conv;
  }

  void BuildTables(UConverter* conv) {
    FFromWide.assign(0x10000, -1);
    std::array<bool, 256> defined{};
    ucnv_setFallback(conv, false);
    for (int b = 0; b < 256; ++b) {
      UErrorCode err = U_ZERO_ERROR;
      ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
      char src = static_cast<char>(b);
      UChar dest[4];
      int32_t len = ucnv_toUChars(conv, dest, 4, &src, 1, &err);
      ucnv_reset(conv);
      if (U_SUCCESS(err) && len == 1) {
        FToWide[b] = dest[0];
        defined[b] = true;
        if (FFromWide[dest[0]] < 0) FFromWide[dest[0]] = static_cast<int16_t>(b);
      }
    }
    // Undefined bytes read as the code unit of the same value and write back to it.
    for (int b = 0; b < 256; ++b) {
      if (defined[b]) continue;
      FToWide[b] = static_cast<char16_t>(b);
      if (FFromWide[b] < 0) FFromWide[b] = static_cast<int16_t>(b);
    }
  }

  uint16_t FNumber;
  std::string FName;
  bool FSingleByte = false;
  std::array<char16_t, 256> FToWide{};
  std::vector<int16_t> FFromWide; // per UTF-16 code unit: the byte, -1 when none
};

std::mutex GCodePagesLock;
std::map<uint16_t, std::unique_ptr<TCodePage>> GCodePages; // never shrinks

const TCodePage* FindCodePage(uint16_t number) {
  std::lock_guard lock(GCodePagesLock);
  auto it = GCodePages.find(number);
  if (it != GCodePages.end()) return it->second.get();
  auto page = std::make_unique<TCodePage>(number);
  if (!page->Open()) return nullptr;
  return GCodePages.emplace(number, std::move(page)).first->second.get();
}

std::atomic<const TCodePage*> GAnsiPage{nullptr};
std::atomic<uint16_t> GAnsiNumber{DefaultAnsiCodePage};

const TCodePage& AnsiPage() {
  const TCodePage* page = GAnsiPage.load(std::memory_order_acquire);
  if (page == nullptr) {
    page = FindCodePage(GAnsiNumber.load());
    if (page == nullptr)
      throw EConvertError("Code page " + std::to_string(GAnsiNumber.load()) + " is not supported.");
    GAnsiPage.store(page, std::memory_order_release);
  }
  return *page;
}

const TCodePage& PageOf(uint16_t codePage) {
  if (codePage == CP_ACP) return AnsiPage();
  const TCodePage* page = FindCodePage(codePage);
  if (page == nullptr)
    throw EConvertError("Code page " + std::to_string(codePage) + " is not supported.");
  return *page;
}

// Whether the process code page is one of Windows' ANSI code pages whose bytes below 128
// are the ASCII characters (the double-byte ones take lead bytes from 0x81 up; the
// Japanese page is left out, its mapping moves three control characters), so that a text
// of such bytes or characters converts as it stands and the page's tables need not be
// made for it.
bool AnsiIsAsciiSuperset() {
  const uint16_t n = GAnsiNumber.load(std::memory_order_relaxed);
  return n == 874 || (n >= 1250 && n <= 1258) || n == 936 || n == 949 || n == 950;
}

template <typename C> bool IsAscii(std::basic_string_view<C> text) {
  return std::all_of(text.begin(), text.end(),
                     [](C c) { return static_cast<std::make_unsigned_t<C>>(c) < 0x80; });
}

} // namespace

uint16_t GetAnsiCodePage() {
  return GAnsiNumber.load();
}

bool SetAnsiCodePage(uint16_t codePage) {
  if (codePage == CP_ACP || codePage == CP_UTF8) return false;
  const TCodePage* page = FindCodePage(codePage);
  if (page == nullptr) return false;
  GAnsiNumber.store(codePage);
  GAnsiPage.store(page, std::memory_order_release);
  return true;
}

bool IsCodePageSupported(uint16_t codePage) {
  return codePage == CP_ACP || codePage == CP_UTF8 || FindCodePage(codePage) != nullptr;
}

std::u16string CodePageToWide(uint16_t codePage, std::string_view text) {
  if (codePage == CP_UTF8) return Utf8ToWide(text);
  return PageOf(codePage).ToWide(text);
}

std::string WideToCodePage(uint16_t codePage, std::u16string_view text) {
  if (codePage == CP_UTF8) return WideToUtf8(text);
  return PageOf(codePage).FromWide(text);
}

std::u16string AnsiToWide(std::string_view ansi) {
  if (AnsiIsAsciiSuperset() && IsAscii(ansi)) return std::u16string(ansi.begin(), ansi.end());
  return AnsiPage().ToWide(ansi);
}
std::string WideToAnsi(std::u16string_view wide) {
  if (AnsiIsAsciiSuperset() && IsAscii(wide)) return std::string(wide.begin(), wide.end());
  return AnsiPage().FromWide(wide);
}
std::string AnsiToUtf8(std::string_view ansi) {
  if (AnsiIsAsciiSuperset() && IsAscii(ansi)) return std::string(ansi);
  return WideToUtf8(AnsiToWide(ansi));
}
std::string Utf8ToAnsi(std::string_view utf8) {
  if (AnsiIsAsciiSuperset() && IsAscii(utf8)) return std::string(utf8);
  return WideToAnsi(Utf8ToWide(utf8));
}

bool Utf8ToAnsiExact(std::string_view utf8, std::string& ansi) {
  if (AnsiIsAsciiSuperset() && IsAscii(utf8)) {
    ansi.assign(utf8);
    return true;
  }
  ansi.clear();
  std::u16string wide(utf8.size() + 1, u'\0');
  int32_t len = 0, substituted = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &len, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, &substituted, &err);
  if (U_FAILURE(err) || substituted != 0) return false;
  wide.resize(static_cast<size_t>(len));
  const TCodePage& page = AnsiPage();
  std::string bytes = page.FromWide(wide);
  // A character the code page lacks came out as '?', which does not read back as itself.
  if (page.ToWide(bytes) != wide) return false;
  ansi = std::move(bytes);
  return true;
}

char16_t AnsiCharToWide(char ansi) {
  const TCodePage& page = AnsiPage();
  if (page.SingleByte()) return page.ToWideChar(static_cast<uint8_t>(ansi));
  std::u16string w = page.ToWide(std::string_view(&ansi, 1));
  return w.size() == 1 ? w[0] : u'\xFFFD';
}

char WideCharToAnsi(char16_t wide) {
  const TCodePage& page = AnsiPage();
  if (page.SingleByte()) return page.FromWideChar(wide);
  std::string a = page.FromWide(std::u16string_view(&wide, 1));
  return a.size() == 1 ? a[0] : '?';
}

std::u16string Utf8ToWide(std::string_view utf8) {
  // Plain ASCII (names, keywords, numbers: most of what the SQL parser converts) maps
  // unit for unit; a short result then needs no heap buffer at all.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return uint8_t(c) < 0x80; }))
    return std::u16string(utf8.begin(), utf8.end());
  std::u16string out(utf8.size() + 1, u'\0');
  int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &len, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err))
    throw EConvertError(std::string("UTF-8 conversion failed: ") + u_errorName(err));
  out.resize(static_cast<size_t>(len));
  return out;
}

std::string WideToUtf8(std::u16string_view wide) {
  if (std::all_of(wide.begin(), wide.end(), [](char16_t c) { return c < 0x80; })) {
    std::string ascii(wide.size(), '\0');
    std::transform(wide.begin(), wide.end(), ascii.begin(), [](char16_t c) { return char(c); });
    return ascii;
  }
  std::string out(wide.size() * 3 + 1, '\0');
  int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &len, wide.data(),
                     static_cast<int32_t>(wide.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err))
    throw EConvertError(std::string("UTF-16 conversion failed: ") + u_errorName(err));
  out.resize(static_cast<size_t>(len));
  return out;
}
