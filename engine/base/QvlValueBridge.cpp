#include "QvlValueBridge.h"

#include <unicode/ucnv.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

namespace QvlBridge {

// ---- calendar --------------------------------------------------------------------------

namespace {
constexpr int32_t MonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int32_t LeapYearsBefore(int32_t year) {
  if (year <= 0) return 0;
  const int32_t y = year - 1;
  return y / 4 + 1 + y / 400 - y / 100;
}
} // namespace

int32_t PackDate(int32_t year, int32_t month, int32_t day) {
  return (year << 9) | (month << 5) | day;
}

bool IsLeapYear(int32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t DaysInMonth(int32_t year, int32_t month) {
  if (month == 2 && IsLeapYear(year)) return 29;
  return MonthLengths[month - 1];
}

int32_t EncodePackedDate(int32_t year, int32_t month, int32_t day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return -1;
  return PackDate(year, month, day);
}

void DecodePackedDate(int32_t date, int32_t& year, int32_t& month, int32_t& day) {
  year = date >> 9;
  month = (date >> 5) & 15;
  day = date & 31;
}

int32_t PackedDateToDayNo(int32_t date) {
  if (date == 0) return 0;
  if (date < 0) date = -date;
  int32_t y, m, d;
  DecodePackedDate(date, y, m, d);
  int32_t n = LeapYearsBefore(y) + 365 * y;
  for (int32_t i = 1; i < m && i <= 12; ++i)
    n += DaysInMonth(y, i);
  return n + d;
}

int32_t DayNoToPackedDate(int32_t dayNo) {
  if (dayNo == 0) return 0;
  if (dayNo < 0) dayNo = -dayNo;
  int32_t year = dayNo / 365;
  int32_t rest = dayNo % 365 - LeapYearsBefore(year);
  while (rest <= 0) {
    --year;
    rest += IsLeapYear(year) ? 366 : 365;
  }
  int32_t month = 1;
  while (month < 12 && rest > DaysInMonth(year, month))
    rest -= DaysInMonth(year, month++);
  return PackDate(year, month, rest);
}

namespace {
int32_t ThursdayOfWeek(int32_t dayNo) {
  return dayNo - (dayNo + 4) % 7 + 3;
}
} // namespace

int32_t WeekOfYear(int32_t date) {
  if (date <= 0) return 0;
  const int32_t t = ThursdayOfWeek(PackedDateToDayNo(date));
  const int32_t y = DayNoToPackedDate(t) >> 9;
  return (t - ThursdayOfWeek(PackedDateToDayNo(PackDate(y, 1, 4)))) / 7 + 1;
}

int32_t EncodeTimeMs(int32_t hour, int32_t minute, int32_t second, int32_t ms) {
  if (hour < 0 || hour > 23 || minute < 0 || minute >= 60 || second < 0 || second >= 60 || ms < 0 ||
      ms >= 1000)
    return -1;
  return ((hour * 60 + minute) * 60 + second) * 1000 + ms;
}

namespace {
std::tm LocalNow(int64_t& msOfDay) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  msOfDay = ((tm.tm_hour * 60 + tm.tm_min) * 60 + tm.tm_sec) * 1000LL + ms;
  return tm;
}
} // namespace

int32_t TodayPacked() {
  int64_t ms;
  const std::tm tm = LocalNow(ms);
  return PackDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

int64_t CurrentTimeTicks() {
  int64_t ms;
  LocalNow(ms);
  return ms * TicksPerMs;
}

namespace {
// Reads decimal digits while the value stays at most 9999; 0 when there are none.
int32_t ScanNumber(std::u16string_view text, char16_t separator, size_t& pos) {
  if (separator != 0) {
    if (pos >= text.size() || text[pos] != separator) return 0;
    ++pos;
  }
  int32_t value = 0;
  while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9' && value <= 9999)
    value = value * 10 + (text[pos++] - u'0');
  return value;
}
} // namespace

int StrToPackedDate(std::u16string_view text, int32_t& date) {
  if (text.empty()) {
    date = 0;
    return 0;
  }
  size_t pos = 0;
  int32_t y, m, d;
  size_t yearStart, yearEnd;
  if (text.find(u'.') != text.npos) {
    d = ScanNumber(text, 0, pos);
    m = ScanNumber(text, u'.', pos);
    yearStart = pos + 1;
    y = ScanNumber(text, u'.', pos);
    yearEnd = pos;
  } else if (text.find(u'/') != text.npos) {
    m = ScanNumber(text, 0, pos);
    d = ScanNumber(text, u'/', pos);
    yearStart = pos + 1;
    y = ScanNumber(text, u'/', pos);
    yearEnd = pos;
  } else {
    yearStart = 0;
    y = ScanNumber(text, 0, pos);
    yearEnd = pos;
    m = ScanNumber(text, u'-', pos);
    d = ScanNumber(text, u'-', pos);
  }
  if (pos != text.size() || y > 9999) return 1;
  if (yearEnd >= yearStart && yearEnd - yearStart <= 2 && y < 100) y += y < 30 ? 2000 : 1900;
  if (d < 1 || d > 31 || m < 1 || m > 12) return 1;
  if (d > DaysInMonth(y, m)) return 1;
  date = PackDate(y, m, d);
  return 0;
}

namespace {
int ParseTimeParts(std::u16string_view text, int32_t& hour, int32_t& minute, int32_t& second,
                   int64_t& ticks) {
  size_t pos = 0;
  hour = ScanNumber(text, 0, pos);
  minute = second = 0;
  int32_t ms = 0;
  if (pos < text.size() && text[pos] == u':') minute = ScanNumber(text, u':', pos);
  if (pos < text.size() && text[pos] == u':') second = ScanNumber(text, u':', pos);
  if (pos < text.size() && text[pos] == u'.') ms = ScanNumber(text, u'.', pos);
  ticks = ms * TicksPerMs;
  if (pos == text.size()) {
    if (hour <= 23 && minute <= 59 && second <= 59 && ms <= 999) return 0;
    return hour == 24 && minute == 0 && second == 0 && ms == 0 ? 0 : 1;
  }
  const std::u16string_view rest = text.substr(pos);
  if (rest.size() != 3 || rest[0] != u' ') return 1;
  const char16_t a = rest[1] & ~0x20, b = rest[2] & ~0x20;
  if ((a != u'A' && a != u'P') || b != u'M') return 1;
  if (hour < 1 || hour > 12 || minute > 59 || second > 59 || ms > 999) return 1;
  if (hour == 12) hour = 0;
  if (a == u'P') hour += 12;
  return 0;
}
} // namespace

int StrToTimeTicks(std::u16string_view text, int64_t& ticks) {
  int32_t h, m, s;
  int64_t t;
  if (ParseTimeParts(text, h, m, s, t) != 0) return 1;
  ticks = h * 36000000000LL + m * TicksPerMinute + s * 10000000LL + t;
  return 0;
}

int StrToQvlTimeStamp(std::u16string_view text, TQvlTimeStamp& stamp) {
  size_t sep = text.find(u'_');
  if (sep == text.npos) sep = text.find(u' ');
  if (sep == 0) return 1;
  std::u16string_view datePart = text, timePart;
  if (sep == text.npos) {
    if (text.find(u':') != text.npos) {
      datePart = {};
      timePart = text;
    }
  } else {
    datePart = text.substr(0, sep);
    timePart = text.substr(sep + 1);
  }
  int32_t date = PackDate(1, 1, 1);
  int result = 0;
  if (!datePart.empty() || timePart.empty()) result = StrToPackedDate(datePart, date);
  stamp.Date = date;
  stamp.Time = 0;
  if (result != 0 || timePart.empty()) return result;
  int64_t ticks;
  if (StrToTimeTicks(timePart, ticks) != 0) return 1;
  stamp.Time = static_cast<int32_t>(ticks / TicksPerMs);
  return 0;
}

namespace {
void PutDigits(std::string& out, int64_t v, int width) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  for (int n = static_cast<int>(end - buf); n < width; ++n)
    out += '0';
  out.append(buf, end);
}
} // namespace

std::string PackedDateToText(int32_t date) {
  int32_t y, m, d;
  DecodePackedDate(date, y, m, d);
  if (y == 0) return {};
  std::string out;
  PutDigits(out, d, 2);
  out += '.';
  PutDigits(out, m, 2);
  out += '.';
  PutDigits(out, y, 4);
  return out;
}

namespace {
std::string TimeText(int precision, int64_t ticks, int hourWidth) {
  std::string out;
  if (ticks < 0 || precision < 1) return out;
  const int64_t ms = ticks / TicksPerMs;
  PutDigits(out, ms / 3600000, hourWidth);
  if (precision >= 2) {
    out += ':';
    PutDigits(out, ms % 3600000 / 60000, 2);
  }
  if (precision >= 3) {
    out += ':';
    PutDigits(out, ms % 60000 / 1000, 2);
  }
  if (precision >= 4) {
    out += '.';
    PutDigits(out, ms % 1000, 3);
  }
  return out;
}
} // namespace

std::string TicksToTimeStr(int precision, int64_t ticks) {
  return TimeText(precision, ticks, 2);
}

std::string PackedDateToLocaleStr(int32_t date) {
  int32_t y, m, d;
  DecodePackedDate(date, y, m, d);
  if (y == 0 || EncodePackedDate(y, m, d) < 0) return {};
  std::string out;
  PutDigits(out, y, 4);
  out += '-';
  PutDigits(out, m, 2);
  out += '-';
  PutDigits(out, d, 2);
  return out;
}

std::string TimeMsToStr(int32_t ms, int precision) {
  return TimeText(precision, ms * TicksPerMs, 1);
}

std::string QvlTimeStampToLocaleText(const TQvlTimeStamp& stamp, int precision) {
  std::string date = PackedDateToLocaleStr(stamp.Date);
  if (date.empty()) return date;
  return date + ' ' + TimeMsToStr(stamp.Time, precision);
}

std::string WeekdayName(int32_t dayNo) {
  static const char* const Names[7] = {"vasárnap",  "hétfő",  "kedd",   "szerda",
                                       "csütörtök", "péntek", "szombat"};
  return Names[((dayNo + 5) % 7 + 7) % 7];
}

// ---- collation -------------------------------------------------------------------------

namespace {

// Base letters of the Latin-1 upper half.
const std::array<uint8_t, 256>& BaseLetters() {
  static const auto table = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
      t[i] = static_cast<uint8_t>(i);
    auto range = [&](int from, int to, char c) {
      for (int i = from; i <= to; ++i)
        t[i] = static_cast<uint8_t>(c);
    };
    t[138] = 'S', t[140] = 'O', t[154] = 's', t[156] = 'o', t[159] = 'Y';
    range(192, 198, 'A'), t[199] = 'C', range(200, 203, 'E'), range(204, 207, 'I');
    t[208] = 'D', t[209] = 'N', range(210, 214, 'O'), t[216] = 'O', range(217, 220, 'U');
    t[221] = 'Y', t[223] = 's', range(224, 230, 'a'), t[231] = 'c', range(232, 235, 'e');
    range(236, 239, 'i'), t[240] = 'd', t[241] = 'n', range(242, 246, 'o'), t[248] = 'o';
    range(249, 252, 'u'), t[253] = 'y', t[255] = 'y';
    return t;
  }();
  return table;
}

template <class C>
int EngineCompare(const C* s1, int32_t n1, const C* s2, int32_t n2, TStrCmpOptions options) {
  const uint32_t highest = sizeof(C) == 1 ? 255u : 65535u;
  int32_t i = 0, j = 0;
  int32_t acc1 = -1, acc2 = -1;
  bool held1 = false, held2 = false;
  auto map = [&](uint32_t c, int32_t pos, int32_t& acc, bool& held, int32_t& cursor) {
    bool advance = true;
    if (c == '^') {
      c = ' ';
    } else if (c == 223 && !(options & scoLigatureSensitive)) {
      c = 's';
      held = !held;
      advance = !held;
    } else if (c == 127) {
      c = highest;
    } else if (c >= 128 && c <= 255) {
      const uint32_t b = BaseLetters()[c];
      if (b != c && (options & scoAccentSensitive) && acc < 0) acc = pos;
      c = b;
    }
    if (!(options & scoCaseSensitive) && c >= 'a' && c <= 'z') c -= 32;
    if (advance) ++cursor;
    return c;
  };
  uint32_t m1 = 0, m2 = 0;
  bool differ = false;
  while (i < n1 && j < n2) {
    const int32_t p1 = i, p2 = j;
    m1 = map(static_cast<std::make_unsigned_t<C>>(s1[i]), p1, acc1, held1, i);
    m2 = map(static_cast<std::make_unsigned_t<C>>(s2[j]), p2, acc2, held2, j);
    if (acc1 >= 0 && acc1 == acc2) acc1 = acc2 = -1;
    if (m1 != m2) {
      differ = true;
      break;
    }
  }
  if (differ) return m1 < m2 ? -1 : 1;
  if (i < n1) return 1;
  if (j < n2) return -1;
  if (acc1 == acc2) return 0;
  if (acc1 < 0) return -1;
  if (acc2 < 0) return 1;
  return acc1 < acc2 ? 1 : -1;
}

struct TLocaleName {
  const char* Name;
  uint32_t Locale;
  uint32_t CodePage;
};
constexpr TLocaleName KnownLocales[] = {
    {"Hungarian", 1038, 1250}, {"German", 1031, 1252}, {"English", 1033, 1252},
    {"French", 1036, 1252},    {"Czech", 1029, 1250},  {"Polish", 1045, 1250},
};

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

} // namespace

bool ParseCollationName(std::string_view name, uint32_t& locale, TStrCmpOptions& options) {
  if (name.empty() || name == "Quorvel") {
    locale = QvlEngineLocale;
    options = scoLigatureSensitive | scoAccentSensitive;
    return true;
  }
  options = scoAccentSensitive;
  auto suffix = [&](const char* s) {
    if (name.size() >= 3 && SameAscii(name.substr(name.size() - 3), s)) {
      name.remove_suffix(3);
      return true;
    }
    return false;
  };
  if (!suffix("_AS") && suffix("_AI")) options &= ~scoAccentSensitive;
  if (suffix("_CS"))
    options |= scoCaseSensitive;
  else
    suffix("_CI");
  locale = 0;
  for (const auto& l : KnownLocales)
    if (SameAscii(name, l.Name)) locale = l.Locale;
  return locale != 0;
}

uint32_t LocaleCodePage(uint32_t locale) {
  if (locale == QvlEngineLocale) return 1252;
  for (const auto& l : KnownLocales)
    if (l.Locale == locale) return l.CodePage;
  return 0;
}

int LocaleCompareA(const char* s1, int32_t len1, const char* s2, int32_t len2,
                   TStrCmpOptions options, uint32_t /*locale*/) {
  return EngineCompare(s1, len1, s2, len2, options);
}

int LocaleCompareW(const char16_t* s1, int32_t len1, const char16_t* s2, int32_t len2,
                   TStrCmpOptions options, uint32_t /*locale*/) {
  return EngineCompare(s1, len1, s2, len2, options);
}

int DefaultCompareText(std::u16string_view s1, std::u16string_view s2) {
  return EngineCompare(s1.data(), static_cast<int32_t>(s1.size()), s2.data(),
                       static_cast<int32_t>(s2.size()), 0);
}

int DefaultCompareText(std::string_view utf8a, std::string_view utf8b) {
  return DefaultCompareText(Utf8ToWide(utf8a), Utf8ToWide(utf8b));
}

namespace {
template <class C> C UpperChar(C ch) {
  const uint32_t c = static_cast<std::make_unsigned_t<C>>(ch);
  if ((c >= 'a' && c <= 'z') || (c >= 224 && c <= 246) || (c >= 248 && c <= 254))
    return static_cast<C>(c - 32);
  if (c == 255) return static_cast<C>(sizeof(C) == 1 ? 159 : 0x178);
  return ch;
}
template <class C> C LowerChar(C ch) {
  const uint32_t c = static_cast<std::make_unsigned_t<C>>(ch);
  if ((c >= 'A' && c <= 'Z') || (c >= 192 && c <= 214) || (c >= 216 && c <= 222))
    return static_cast<C>(c + 32);
  if (c == (sizeof(C) == 1 ? 159u : 0x178u)) return static_cast<C>(255);
  return ch;
}
template <class S, class F> S MapChars(S s, F f) {
  for (auto& c : s)
    c = f(c);
  return s;
}
} // namespace

std::string LocaleUpperA(std::string_view s, uint32_t) {
  return MapChars(std::string(s), UpperChar<char>);
}
std::string LocaleLowerA(std::string_view s, uint32_t) {
  return MapChars(std::string(s), LowerChar<char>);
}
std::u16string LocaleUpperW(std::u16string_view s, uint32_t) {
  return MapChars(std::u16string(s), UpperChar<char16_t>);
}
std::u16string LocaleLowerW(std::u16string_view s, uint32_t) {
  return MapChars(std::u16string(s), LowerChar<char16_t>);
}

namespace {
template <class C>
bool Match(std::basic_string_view<C> t, std::basic_string_view<C> p, C escape, C multi, C single,
           TStrCmpOptions options) {
  if (p.empty()) return t.empty();
  if (p[0] == single)
    return !t.empty() && Match(t.substr(1), p.substr(1), escape, multi, single, options);
  if (p[0] == multi) {
    if (p.size() == 1) return true;
    for (size_t k = 0; k < t.size(); ++k)
      if (Match(t.substr(k), p.substr(1), escape, multi, single, options)) return true;
    return false;
  }
  size_t start = (escape != 0 && p[0] == escape) ? 1 : 0;
  size_t end = start + 1;
  while (end < p.size() && p[end] != multi && p[end] != single && (escape == 0 || p[end] != escape))
    ++end;
  if (start >= p.size()) return false;
  const auto run = p.substr(start, end - start);
  if (t.size() < run.size()) return false;
  if (EngineCompare(t.data(), static_cast<int32_t>(run.size()), run.data(),
                    static_cast<int32_t>(run.size()), options | scoLigatureSensitive) != 0)
    return false;
  return Match(t.substr(run.size()), p.substr(end), escape, multi, single, options);
}
} // namespace

bool WildcardMatchA(std::string_view text, std::string_view pattern, char escape, char multi,
                    char single, TStrCmpOptions options, uint32_t) {
  return Match(text, pattern, escape, multi, single, options);
}

bool WildcardMatchW(std::u16string_view text, std::u16string_view pattern, char16_t escape,
                    char16_t multi, char16_t single, TStrCmpOptions options, uint32_t) {
  return Match(text, pattern, escape, multi, single, options);
}

// ---- code pages ------------------------------------------------------------------------

namespace {

// One 256-entry decode table of a single-byte code page.
std::array<char16_t, 256> DecodeTable(const char* codePage) {
  std::array<char16_t, 256> t{};
  UErrorCode err = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(codePage, &err);
  for (int i = 0; i < 256; ++i) {
    t[i] = static_cast<char16_t>(i);
    if (U_FAILURE(err)) continue;
    const char src = static_cast<char>(i);
    UChar dst[4];
    UErrorCode e = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(conv, dst, 4, &src, 1, &e);
    if (U_SUCCESS(e) && n == 1 && dst[0] != 0xFFFD && dst[0] != 0x1A)
      t[i] = dst[0];
    else if (i >= 128)
      t[i] = 0;
  }
  if (conv) ucnv_close(conv);
  return t;
}

const std::array<char16_t, 256>& Cp1250() {
  static const auto t = DecodeTable("windows-1250");
  return t;
}

int EncodeIn(const std::array<char16_t, 256>& table, char16_t u) {
  if (u < 128) return u;
  for (int i = 128; i < 256; ++i)
    if (table[i] == u) return i;
  return -1;
}

struct TOemTables {
  std::array<uint8_t, 256> ToAnsi, ToOem;
};

const TOemTables& OemTables() {
  static const TOemTables tables = [] {
    TOemTables t;
    const auto oem = DecodeTable("ibm-850");
    const auto ansi = DecodeTable("windows-1252");
    for (int i = 0; i < 256; ++i) {
      const int a = EncodeIn(ansi, oem[i]);
      t.ToAnsi[i] = static_cast<uint8_t>(i < 128 ? i : (a < 0 ? '_' : a));
      const int o = EncodeIn(oem, ansi[i]);
      t.ToOem[i] = static_cast<uint8_t>(i < 128 ? i : (o < 0 ? '_' : o));
    }
    auto& o2a = t.ToAnsi;
    o2a[15] = 164, o2a[20] = 182, o2a[21] = 167;
    for (int c : {176, 177, 178, 179, 180, 185, 186, 204, 219, 254})
      o2a[c] = 166;
    for (int c : {187, 188, 191, 192, 195, 197, 200, 201, 206, 217, 218})
      o2a[c] = '+';
    for (int c : {193, 194, 196, 202, 203, 205})
      o2a[c] = '-';
    o2a[213] = 'i', o2a[220] = '_', o2a[223] = 175, o2a[242] = '=', o2a[255] = 255;
    auto& a2o = t.ToOem;
    for (int c : {128, 129, 141, 143, 144, 157})
      a2o[c] = '_';
    for (int c : {130, 145, 146})
      a2o[c] = '\'';
    for (int c : {132, 147, 148})
      a2o[c] = '"';
    a2o[133] = '.', a2o[134] = 197, a2o[135] = 206, a2o[136] = '^', a2o[137] = '%';
    a2o[138] = 'S', a2o[139] = '<', a2o[140] = 'O', a2o[142] = 'Z', a2o[149] = 7;
    a2o[150] = a2o[151] = '-';
    a2o[152] = '~', a2o[153] = 'T', a2o[154] = 's', a2o[155] = '>', a2o[156] = 'o';
    a2o[158] = 'z', a2o[159] = 'Y', a2o[255] = 255;
    return t;
  }();
  return tables;
}

} // namespace

std::u16string AnsiToWide(std::string_view ansi) {
  std::u16string out;
  out.reserve(ansi.size());
  for (char c : ansi) {
    const uint8_t b = static_cast<uint8_t>(c);
    out += b < 128 ? char16_t(b) : (Cp1250()[b] ? Cp1250()[b] : u'?');
  }
  return out;
}

std::string WideToAnsi(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (char16_t u : wide) {
    const int b = EncodeIn(Cp1250(), u);
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

std::u16string Utf8ToWide(std::string_view utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t c = static_cast<uint8_t>(utf8[i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) c &= 0x3F >> extra;
    ++i;
    for (; extra > 0 && i < utf8.size(); --extra, ++i)
      c = (c << 6) | (utf8[i] & 0x3F);
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string WideToUtf8(std::u16string_view wide) {
  std::string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t c = wide[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size())
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

uint8_t OemToAnsiChar(uint8_t c) {
  return OemTables().ToAnsi[c];
}
uint8_t AnsiToOemChar(uint8_t c) {
  return OemTables().ToOem[c];
}

// ---- text utilities --------------------------------------------------------------------

bool NextListToken(std::string_view text, char separator, char bracket, std::string& token,
                   size_t& pos) {
  token.clear();
  if (pos >= text.size()) return false;
  auto blank = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
  while (pos < text.size() && blank(text[pos]))
    ++pos;
  char closer = 0;
  if (bracket != 0 && pos < text.size() && text[pos] == bracket) {
    closer = bracket == '(' ? ')' : bracket == '[' ? ']' : bracket == '{' ? '}' : bracket;
    ++pos;
  }
  const size_t start = pos;
  bool inside = closer != 0;
  while (pos < text.size() && (inside || text[pos] != separator)) {
    if (closer != 0 && text[pos] == closer) inside = !inside;
    ++pos;
  }
  size_t end = pos;
  while (end > start && blank(text[end - 1]))
    --end;
  if (closer != 0 && end > start && text[end - 1] == closer) --end;
  token.assign(text.substr(start, end - start));
  if (pos < text.size())
    ++pos;
  else
    pos = text.size() + 1;
  return true;
}

std::u16string PadWithPattern(std::u16string_view text, std::u16string_view pattern,
                              int32_t count) {
  std::u16string out(text);
  if (pattern.empty()) return out;
  for (size_t k = 0; static_cast<int32_t>(out.size()) < count; ++k)
    out += pattern[k % pattern.size()];
  return out;
}

int32_t CountSubStr(std::u16string_view sub, std::u16string_view s) {
  if (sub.empty()) return 0;
  int32_t n = 0;
  for (size_t p = s.find(sub); p != s.npos; p = s.find(sub, p + 1))
    ++n;
  return n;
}

std::u16string ReplaceAllStr(std::u16string_view s, std::u16string_view oldText,
                             std::u16string_view newText) {
  if (oldText.empty()) return std::u16string(s);
  std::u16string out;
  size_t from = 0;
  for (size_t p = s.find(oldText); p != s.npos; p = s.find(oldText, from)) {
    out.append(s.substr(from, p - from));
    out.append(newText);
    from = p + oldText.size();
  }
  out.append(s.substr(from));
  return out;
}

double StrToDouble(std::string_view text) {
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ')
    t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ')
    t.remove_suffix(1);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size())
    throw EConvertError("Invalid double: \"" + std::string(text) + "\"");
  return v;
}

std::string FormatNumberText(int width, int decimals, char thousands, char decimal, char pad,
                             double x) {
  decimals = std::min(decimals, 11);
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  std::string s(buf, ec == std::errc() ? end : buf);
  size_t point = s.find('.');
  if (point != s.npos)
    s[point] = decimal;
  else
    point = s.size();
  if (thousands != 0) {
    size_t first = (s[0] == '-') ? 1 : 0;
    for (size_t p = point; p > first + 3; p -= 3)
      s.insert(p - 3, 1, thousands);
  }
  width = std::min(width, 80);
  if (pad != 0 && static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), pad);
  return s;
}

std::string DigitWords(int64_t n) {
  static const char* const Words[10] = {"zero", "one", "two",   "three", "four",
                                        "five", "six", "seven", "eight", "nine"};
  const uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  const std::string digits = std::to_string(u);
  std::string out;
  for (char d : digits) {
    if (!out.empty()) out += '*';
    out += Words[d - '0'];
  }
  return out;
}

int32_t RoundToInt32Clamped(double x) {
  if (x > 2147483647.0) return 2147483647;
  if (x < -2147483647.0) return -2147483647;
  return static_cast<int32_t>(std::nearbyint(x));
}

std::string FloatToEngineText(double x) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15);
  std::string s(buf, end);
  const size_t e = s.find('e');
  if (e == s.npos) return s;
  std::string mantissa = s.substr(0, e), exponent = s.substr(e + 1);
  bool negative = exponent[0] == '-';
  size_t k = (exponent[0] == '-' || exponent[0] == '+') ? 1 : 0;
  while (k + 1 < exponent.size() && exponent[k] == '0')
    ++k;
  return mantissa + 'E' + (negative ? "-" : "") + exponent.substr(k);
}

} // namespace QvlBridge
