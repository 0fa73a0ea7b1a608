/*
 * Turns date and time parts into text by walking a picture pattern once from left to right, and
 * holds the Hungarian record that supplies names and markers by default. The whole pattern is
 * searched for an am/pm marker first, because the marker usually follows the hour it changes.
 * During the walk the last letter token is remembered, which decides whether an "m" is a month or
 * minutes. Separators are copied from the pattern, not taken from the settings' separator fields.
 */
#include "FormatSettings.h"

#include <cctype>
#include <charconv>

namespace {

TFormatSettings MakeHungarianSettings() {
  TFormatSettings s;
  s.DecimalSeparator = ',';
  s.ThousandSeparator = "\u00A0";
  s.DateSeparator = '.';
  s.TimeSeparator = ':';
  s.ShortDateFormat = "yyyy.MM.dd";
  s.LongDateFormat = "yyyy. MMMM d.";
  s.ShortTimeFormat = "H:mm";
  s.LongTimeFormat = "H:mm:ss";
  s.TimeAMString = "de.";
  s.TimePMString = "du.";
  s.LongDayNames = {"vasárnap", "hétfő", "kedd", "szerda", "csütörtök", "péntek", "szombat"};
  s.ShortDayNames = {"V", "H", "K", "Sze", "Cs", "P", "Szo"};
  s.LongMonthNames = {"január", "február",   "március",    "április", "május",    "június",
                      "július", "augusztus", "szeptember", "október", "november", "december"};
  s.ShortMonthNames = {"jan.", "febr.", "márc.",  "ápr.", "máj.", "jún.",
                       "júl.", "aug.",  "szept.", "okt.", "nov.", "dec."};
  return s;
}

// The sign does not count towards minDigits: -5 with two digits gives "-05". A longer number is
// never cut.
void AppendNumber(std::string& out, int value, int minDigits) {
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, value < 0 ? -value : value);
  int len = static_cast<int>(res.ptr - buf);
  if (value < 0) out += '-';
  for (int i = len; i < minDigits; ++i)
    out += '0';
  out.append(buf, res.ptr);
}

// 1 Sunday .. 7 Saturday of a proleptic Gregorian date.
int DayOfWeekOf(int y, int m, int d) {
  // Weekday shift of each month, with January and February counted to the year before so that a
  // leap day ends the counted year. 15 March 2024: 2024 + 506 - 20 + 5 + 2 + 15 = 2532, remainder
  // 5, result 6, Friday.
  static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) y -= 1;
  int w = (y + y / 4 - y / 100 + y / 400 + offsets[(m - 1) % 12] + d) % 7;
  return (w + 7) % 7 + 1;
}

// word must be in lower case, as only text is folded, and pos must not exceed the text's size or
// the unsigned subtraction wraps.
bool StartsWithNoCase(std::string_view text, size_t pos, std::string_view word) {
  if (text.size() - pos < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[pos + i])) != word[i]) return false;
  return true;
}

// The length of an am/pm marker token at pos, 0 when there is none.
size_t AmPmTokenLength(std::string_view pattern, size_t pos) {
  if (StartsWithNoCase(pattern, pos, "am/pm")) return 5;
  if (StartsWithNoCase(pattern, pos, "ampm")) return 4;
  if (StartsWithNoCase(pattern, pos, "a/p")) return 3;
  return 0;
}

// Quoted text is skipped, so a marker inside a literal does not switch the clock. After an
// unclosed quote the rest is literal, which ends the search.
bool HasAmPm(std::string_view pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '"' || c == '\'') {
      size_t end = pattern.find(c, i + 1);
      if (end == std::string_view::npos) return false;
      i = end;
    } else if (AmPmTokenLength(pattern, i) != 0) {
      return true;
    }
  }
  return false;
}

} // namespace

const TFormatSettings& UserFormatSettings() {
  static const TFormatSettings settings = MakeHungarianSettings();
  return settings;
}

std::string FormatDateTimePattern(std::string_view pattern, const TDateTimeParts& parts,
                                  const TFormatSettings& settings) {
  std::string out;
  bool twelveHour = HasAmPm(pattern);
  // Hours 0 and 12 both show as 12, and 13 as 1.
  int hour12 = parts.Hour % 12 == 0 ? 12 : parts.Hour % 12;
  bool hasDate = parts.Year != 0 && parts.Month >= 1 && parts.Month <= 12;
  // A weekday given by the caller is used unchecked as an index below, so it must be 1 to 7.
  int dayOfWeek = parts.DayOfWeek != 0 ? parts.DayOfWeek
                  : hasDate            ? DayOfWeekOf(parts.Year, parts.Month, parts.Day)
                                       : 1;
  char lastLetter = 0; // the previous letter token: 'm' right after an hour is minutes
  size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c == '"' || c == '\'') {
      size_t end = pattern.find(c, i + 1);
      if (end == std::string_view::npos) end = pattern.size();
      out.append(pattern.substr(i + 1, end - i - 1));
      // With an unclosed quote this passes the pattern's end and stops the loop.
      i = end + 1;
      continue;
    }
    // Tested before the single letters, otherwise the "m" of "am/pm" would print as a month.
    if (size_t len = AmPmTokenLength(pattern, i); len != 0) {
      bool pm = parts.Hour >= 12;
      if (len == 3)
        out += pm ? 'p' : 'a';
      else
        out += pm ? settings.TimePMString : settings.TimeAMString;
      i += len;
      lastLetter = 'a';
      continue;
    }
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!std::isalpha(static_cast<unsigned char>(c)) ||
        std::string_view("dmyhnsz").find(lower) == std::string_view::npos) {
      out += c;
      i += 1;
      // Only letters replace the remembered token; the colon in "H:mm" leaves the hour in force.
      if (std::isalpha(static_cast<unsigned char>(c))) lastLetter = lower;
      continue;
    }
    size_t run = 1;
    while (i + run < pattern.size() &&
           std::tolower(static_cast<unsigned char>(pattern[i + run])) == lower)
      ++run;
    i += run;
    // In "HH:mm" the "mm" becomes minutes, while "mmm" stays a month name even after an hour.
    if (lower == 'm' && lastLetter == 'h' && run <= 2) lower = 'n';
    switch (lower) {
    case 'd':
      if (run <= 2)
        AppendNumber(out, parts.Day, static_cast<int>(run));
      else if (run == 3)
        out += settings.ShortDayNames[dayOfWeek - 1];
      else
        out += settings.LongDayNames[dayOfWeek - 1];
      break;
    case 'm':
      if (run <= 2)
        AppendNumber(out, parts.Month, static_cast<int>(run));
      else if (hasDate)
        out += (run == 3 ? settings.ShortMonthNames : settings.LongMonthNames)[parts.Month - 1];
      break;
    case 'y':
      if (run <= 2)
        AppendNumber(out, parts.Year % 100, 2);
      else
        AppendNumber(out, parts.Year, 4);
      break;
    case 'h':
      AppendNumber(out, twelveHour ? hour12 : parts.Hour, run >= 2 ? 2 : 1);
      break;
    case 'n':
      AppendNumber(out, parts.Minute, run >= 2 ? 2 : 1);
      break;
    case 's':
      AppendNumber(out, parts.Second, run >= 2 ? 2 : 1);
      break;
    case 'z':
      AppendNumber(out, parts.Millisecond, run >= 3 ? 3 : 1);
      break;
    }
    // Minutes are stored as 'n', so a further "mm" is the month again.
    lastLetter = lower;
  }
  return out;
}
