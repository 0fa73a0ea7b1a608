/*
 * Turns engine result codes and typed arguments into message texts and exceptions, and checks
 * identifiers and database locations. An exception constructor fetches the text of its code and
 * hands it through QvlFormatOrRaw to QvlFormatMessage, which parses each placeholder, takes its
 * argument and appends the formatted value. A text that does not fit its arguments is used raw, so
 * a mismatch does not hide the error being reported. The routines share no state between calls;
 * within one formatting run the position in the format and the next argument are passed along by
 * reference.
 */
#include "QvlCommon.h"

#include "OsUtf8.h"
#include "QvlMessages.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

std::string EngineMessage(int16_t code, const TQvlArgs& args) {
  // Tested before the table lookup, so the silent condition needs no table text and its arguments
  // are ignored.
  if (code == QvlSilentErrorCode) return QvlSilentErrorMessage;
  return QvlFormatOrRaw(QvlMessageText(code), args);
}

} // namespace

namespace {

// One placeholder: %[index:][-][width][.precision]type, width and precision may be '*'.
struct TFormatSpec {
  bool LeftAlign = false;
  // -1 means not given; only a width above 0 pads.
  int Width = -1;
  // -1 means not given, which differs from 0: text is cut to nothing at 0 and left whole at -1.
  int Precision = -1;
  char Type = 0;
};

// Reads a decimal number or '*' (taken from the next integer argument). False on a
// missing or non-integer argument.
bool ReadCount(std::string_view format, size_t& i, const TQvlArgs& args, size_t& next, int& value) {
  // The position and the argument cursor advance only past what was really read, and value keeps
  // the caller's default when neither '*' nor a digit stands here.
  if (i < format.size() && format[i] == '*') {
    ++i;
    if (next >= args.size() || args[next].Kind() != TQvlArg::TKind::Int) return false;
    // A negative argument becomes -1, the mark for "not given"; the upper bound of 1048576 limits
    // the padding a message can ask for.
    value = static_cast<int>(std::clamp<int64_t>(args[next++].AsInt(), -1, 1 << 20));
    return true;
  }
  if (i >= format.size() || format[i] < '0' || format[i] > '9') return true;
  value = 0;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
    // Capping at every digit keeps the next multiplication by ten inside an int, however many
    // digits follow.
    value = std::min(value * 10 + (format[i] - '0'), 1 << 20);
    ++i;
  }
  return true;
}

// An integer in the given base (hex digits upper case); precision gives the minimum
// number of digits, zero-filled after the sign.
std::string FormatInteger(int64_t value, bool asUnsigned, int base, int precision) {
  // The longest case, base 2, needs 64 digits and a sign, so to_chars has room in every base.
  char buf[72];
  std::to_chars_result r;
  if (asUnsigned)
    r = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(value), base);
  else
    r = std::to_chars(buf, buf + sizeof buf, value, base);
  std::string digits(buf, r.ptr);
  std::string sign;
  // The sign is taken off before the zeros go in: -7 with precision 3 becomes "7", then "007",
  // then "-007".
  if (!digits.empty() && digits[0] == '-') {
    sign = "-";
    digits.erase(0, 1);
  }
  if (base == 16)
    for (char& c : digits)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (precision > 0 && static_cast<int>(digits.size()) < precision)
    digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
  return sign + digits;
}

// Floating-point forms with '.' as decimal point whatever the C locale says:
// f fixed (default 2 decimals), e scientific "d.dddE+ddd" (precision = significant
// digits, default 15), g shortest of both with precision significant digits.
std::string FormatFloat(double value, char type, int precision) {
  // The largest double has 309 digits before the point; with a sign, the point and at most 18
  // decimals it still fits.
  char buf[1100];
  std::to_chars_result r{};
  switch (type) {
  case 'f':
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                      precision < 0 ? 2 : std::min(precision, 18));
    return std::string(buf, r.ptr);
  case 'e': {
    // Precision counts significant digits, but to_chars counts those after the point, hence digits
    // - 1 in the call.
    const int digits = precision < 1 ? 15 : std::min(precision, 18);
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
    std::string text(buf, r.ptr);
    const size_t e = text.find('e');
    if (e == std::string::npos) return text; // inf or nan
    // Skips the 'e' and the sign, then fills the exponent to three digits: 1234.5 with precision 3
    // is "1.23e+03" and comes out as "1.23E+003".
    std::string exponent = text.substr(e + 2);
    exponent.insert(0, exponent.size() < 3 ? 3 - exponent.size() : 0, '0');
    return text.substr(0, e) + 'E' + text[e + 1] + exponent;
  }
  default: {
    // Unlike type 'e', the exponent keeps the length to_chars gives it: 1e20 comes out as "1E+20".
    const int digits = precision < 1 ? 15 : std::min(precision, 18);
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
    std::string text(buf, r.ptr);
    for (char& c : text)
      if (c == 'e') c = 'E';
    return text;
  }
  }
}

} // namespace

bool QvlFormatMessage(std::string_view format, const TQvlArgs& args, std::string& out) {
  out.clear();
  // The argument cursor shared by plain placeholders, '*' and "n:", so each of them moves what the
  // next placeholder takes.
  size_t next = 0;
  size_t i = 0;
  while (i < format.size()) {
    const size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, percent - i));
    i = percent + 1;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    TFormatSpec spec;
    // An argument index "n:" switches to argument n; later placeholders go on from there.
    size_t digitsEnd = i;
    // Only looks ahead, because the digits may be an index or a width and the ':' decides: "%2:d"
    // picks argument 2, "%12d" is 12 wide.
    while (digitsEnd < format.size() && format[digitsEnd] >= '0' && format[digitsEnd] <= '9')
      ++digitsEnd;
    if (digitsEnd > i && digitsEnd < format.size() && format[digitsEnd] == ':') {
      int index = 0;
      if (!ReadCount(format, i, args, next, index)) return false;
      // The index is not checked here; one that is too large fails the comparison with args.size()
      // before the argument is read.
      next = static_cast<size_t>(index);
      ++i;
    }
    if (i < format.size() && format[i] == '-') {
      spec.LeftAlign = true;
      ++i;
    }
    if (!ReadCount(format, i, args, next, spec.Width)) return false;
    if (i < format.size() && format[i] == '.') {
      ++i;
      // A lone '.' counts as precision 0, so "%.s" gives an empty text.
      spec.Precision = 0;
      if (!ReadCount(format, i, args, next, spec.Precision)) return false;
    }
    if (i >= format.size()) return false;
    spec.Type = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i++])));
    // Checked after width and precision, since each '*' may have used up an argument.
    if (next >= args.size()) return false;
    const TQvlArg& arg = args[next++];
    std::string text;
    switch (spec.Type) {
    case 's':
      if (arg.Kind() != TQvlArg::TKind::Text) return false;
      text = arg.AsText();
      if (spec.Precision >= 0 && text.size() > static_cast<size_t>(spec.Precision))
        text.resize(static_cast<size_t>(spec.Precision));
      break;
    case 'd':
    case 'u':
    case 'x':
      if (arg.Kind() != TQvlArg::TKind::Int) return false;
      text =
          FormatInteger(arg.AsInt(), spec.Type == 'u', spec.Type == 'x' ? 16 : 10, spec.Precision);
      break;
    case 'f':
    case 'e':
    case 'g':
      if (arg.Kind() != TQvlArg::TKind::Float) return false;
      text = FormatFloat(arg.AsFloat(), spec.Type, spec.Precision);
      break;
    default:
      return false;
    }
    // Padding comes last and uses blanks: "%5.3d" with 42 gives "042" first and then two blanks
    // before it.
    if (spec.Width > 0 && text.size() < static_cast<size_t>(spec.Width)) {
      const size_t pad = static_cast<size_t>(spec.Width) - text.size();
      if (spec.LeftAlign)
        text.append(pad, ' ');
      else
        text.insert(0, pad, ' ');
    }
    out += text;
  }
  return true;
}

std::string QvlFormatOrRaw(std::string_view format, const TQvlArgs& args,
                           std::string_view invalidPrefix) {
  std::string out;
  if (QvlFormatMessage(format, args, out)) return out;
  // A failed run may leave the part already formatted in out; assign replaces it.
  out.assign(invalidPrefix);
  out.append(format);
  return out;
}

EQvlEngine::EQvlEngine(int16_t code, std::string_view description)
    : EQvlEngine(code, TQvlArgs{TQvlArg(description)}) {}

EQvlEngine::EQvlEngine(int16_t code, const TQvlArgs& args)
    : Exception(EngineMessage(code, args)), FCode(code) {}

// The tag type selects the constructor that skips the table and the formatting, so a '%' inside a
// recorded message stays as it is.
EQvlEngine EQvlEngine::CreateMsg(int16_t code, std::string message) {
  return EQvlEngine(TExactMessage{}, code, std::move(message));
}

EQvlCompilerError::EQvlCompilerError(int16_t code, std::string unitName, std::string line,
                                     int32_t lineNo, int32_t charNo, const TQvlArgs& args)
    : EQvlEngine(code, args), ErrorUnitName(std::move(unitName)), ErrorLine(std::move(line)),
      ErrorLineNo(lineNo), ErrorCharNo(charNo) {}

void RaiseEngineError(int16_t code, std::string_view description) {
  throw EQvlEngine(code, description);
}

int16_t CheckResult(int16_t result, const TQvlArgs& args) {
  if (result >= 0) return result;
  // Engine results carry the error as a negative number: -81 raises code 81. Zero counts as
  // success.
  throw EQvlEngine(static_cast<int16_t>(-result), args);
}

int16_t CheckResultInternal(int16_t result) {
  if (result >= 0) return result;
  // The original code is dropped here, so a handler sees only the silent condition.
  throw EQvlEngine(QvlSilentErrorCode, std::string_view());
}

// ---- identifiers ----

namespace {

// Besides A-Z and a-z these are the umlauts Ä, Ö, Ü, ä, ö and ü; the sharp s (0xDF) is allowed
// only after the first character.
bool IsIdentifierLetter(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 0xC4 || c == 0xD6 || c == 0xDC ||
         c == 0xE4 || c == 0xF6 || c == 0xFC;
}

bool IsIdentifierChar(char32_t c) {
  return IsIdentifierLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == 0xDF;
}

} // namespace

// Returns 0 for a good name, 1 for a bad length and 2 for a bad character. The length counts code
// points, not bytes, and may be 1 to 39, so 20 umlauts pass although they take 40 bytes.
int CheckIdentifier(std::string_view name) {
  std::vector<char32_t> chars;
  for (size_t i = 0; i < name.size();)
    chars.push_back(OsUtf8Decode(name, i));
  if (chars.empty() || chars.size() >= 40) return 1;
  if (!IsIdentifierLetter(chars[0])) return 2;
  for (char32_t c : chars)
    if (!IsIdentifierChar(c)) return 2;
  return 0;
}

// A first character that is no letter is replaced by 'A', later blanks become '_' and other unfit
// characters are dropped: "1st Name" gives "Ast_Name". Empty text stays empty and the length is
// not limited, so CheckIdentifier may still refuse the result.
std::string MakeIdentifier(std::string_view text) {
  std::string out;
  bool first = true;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t c = OsUtf8Decode(text, i);
    if (first) {
      first = false;
      if (IsIdentifierLetter(c))
        out.append(text.substr(start, i - start));
      else
        out += 'A';
    } else if (IsIdentifierChar(c)) {
      out.append(text.substr(start, i - start));
    } else if (c == ' ') {
      out += '_';
    }
  }
  return out;
}

// ---- locations ----

bool IsRemoteLocation(std::string_view location) {
  return location.find('@') != std::string_view::npos;
}

std::string ServerOfLocation(std::string_view location) {
  const size_t at = location.find('@');
  // The first '@' separates: "a@b@c" has the server "b@c" and the database "a". Without '@' the
  // server is empty.
  return at == std::string_view::npos ? std::string() : std::string(location.substr(at + 1));
}

std::string DatabaseOfLocation(std::string_view location) {
  // Without '@', find returns npos and substr takes the whole text.
  return std::string(location.substr(0, location.find('@')));
}
