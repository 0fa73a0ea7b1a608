/*
 * Turns a table's columns and field texts into an XML packet, written line by line as the calls
 * come in. Open writes the head with the column declarations, Post turns the current field texts
 * into one row, and Close adds the closing lines; the destructor does not, so a written packet
 * needs Close. Head and rows walk the same column arrays with the same skip test, which keeps row
 * attributes and declared fields matched.
 */
#include "QvlXmlTable.h"

#include "AnsiCodePage.h"
#include "OsFile.h"
#include "QvlFieldCodecs.h"
#include "hvDateUtils.h"
#include "hvFileSystem.h"
#include "hvStrUtils.h"

#include <cstdio>

namespace {

bool Skipped(int16_t columnType) {
  return columnType == qctGuid;
}

// The result goes between the quotes of fieldtype, so a type with a second attribute closes the
// first quote itself and leaves its last one open: width 30 gives string" WIDTH="30, which the
// caller completes to fieldtype="string" WIDTH="30".
std::u16string TypeText(int16_t columnType, int32_t width) {
  switch (columnType) {
  case qctString:
  case qctWideString:
    return u"string\" WIDTH=\"" + Utf8ToWide(IntText(width));
  case qctInt16:
  case qctByte:
    return u"i2";
  case qctFloat:
    return u"r8";
  case qctBoolean:
    return u"boolean";
  case qctDate:
    return u"date";
  case qctMemo:
  case qctWideMemo:
    return u"bin.hex\" SUBTYPE=\"Text";
  case qctEnum:
    return u"string\" WIDTH=\"40";
  case qctRecordId:
  case qctLink:
  case qctLongInt:
    return u"i4";
  case qctBlob:
    return u"bin.hex\" SUBTYPE=\"Binary";
  case qctTime:
    return u"time";
  case qctDateTime:
    return u"dateTime";
  case qctInt64:
    return u"i8";
  default:
    return u"";
  }
}

// An attribute value: the markup characters and line ends as references; what XML 1.0
// cannot hold at all becomes '?'.
std::u16string Escaped(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
    case u'&':
      out += u"&amp;";
      break;
    case u'<':
      out += u"&lt;";
      break;
    case u'"':
      out += u"&quot;";
      break;
    case u'\t':
      out += u"&#9;";
      break;
    case u'\n':
      out += u"&#10;";
      break;
    case u'\r':
      out += u"&#13;";
      break;
    default:
      out += c < 0x20 || c == 0xFFFE || c == 0xFFFF ? u'?' : c;
    }
  }
  return out;
}

// Pads with zeros to at least count digits but cuts nothing: 7 with count 2 gives "07", 123 stays
// "123".
std::string Digits(int value, int count) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", count, value);
  return buffer;
}

// "hh:nn:sszzz" of a time text in the engine's form (hh, hh:nn, hh:nn:ss, hh:nn:ss.zzz).
bool TimeValue(std::string_view text, std::string& out) {
  // An empty text keeps 0, so a time stamp holding just a date gets midnight. Milliseconds follow
  // the seconds with no separator: 13:05:09.007 becomes "13:05:09007".
  int32_t ms = 0;
  if (!text.empty() && StrToTimeMs(text, ms) != 0) return false;
  int hour, minute, second, millisecond;
  SplitTimeMs(ms, hour, minute, second, millisecond);
  out =
      Digits(hour, 2) + ":" + Digits(minute, 2) + ":" + Digits(second, 2) + Digits(millisecond, 3);
  return true;
}

[[noreturn]] void RaiseInvalid(const std::string& text, const char* what) {
  throw ETable("\"" + text + "\" is not a valid " + what + ".", 0);
}

} // namespace

TXmlTable::TXmlTable(ThvFileSystem* fileSystem) : FFileSystem(fileSystem) {
  // A file system passed in is not owned and must outlive the table.
  if (FFileSystem == nullptr) {
    FOwnFileSystem = std::make_unique<ThvOSFileSystem>();
    FFileSystem = FOwnFileSystem.get();
  }
}

TXmlTable::~TXmlTable() = default;

std::u16string TXmlTable::ValueText(int16_t columnType, const std::u16string& text) {
  switch (columnType) {
  case qctString:
  case qctMemo:
  case qctEnum:
  case qctWideString:
  case qctWideMemo:
  case qctInt16:
  case qctByte:
  case qctRecordId:
  case qctLongInt:
  case qctInt64:
    return text;
  case qctFloat: {
    std::u16string out = text;
    const size_t comma = out.find(u',');
    // Just the first comma changes: "1,5" becomes "1.5".
    if (comma != std::u16string::npos) out[comma] = u'.';
    return out;
  }
  case qctBoolean:
    // Only a capital T at the start counts as true; an empty text becomes FALSE.
    return !text.empty() && text[0] == u'T' ? u"TRUE" : u"FALSE";
  case qctDate: {
    if (text.empty()) return text;
    const std::string utf8 = WideToUtf8(text);
    int year, month, day;
    std::string_view time;
    // A date column takes no time part: text left over after the date is refused like a malformed
    // date.
    if (!ParseExtDateText(utf8, year, month, day, &time) || !time.empty())
      RaiseInvalid(utf8, "date");
    return Utf8ToWide(Digits(year, 4) + Digits(month, 2) + Digits(day, 2));
  }
  case qctTime: {
    if (text.empty()) return text;
    const std::string utf8 = WideToUtf8(text);
    std::string out;
    if (!TimeValue(utf8, out)) RaiseInvalid(utf8, "time");
    return Utf8ToWide(out);
  }
  case qctDateTime: {
    if (text.empty()) return text;
    const std::string utf8 = WideToUtf8(text);
    int year, month, day;
    std::string_view timeText;
    std::string time;
    if (!ParseExtDateText(utf8, year, month, day, &timeText) || !TimeValue(timeText, time))
      RaiseInvalid(utf8, "time stamp");
    return Utf8ToWide(Digits(year, 4) + Digits(month, 2) + Digits(day, 2) + "T" + time);
  }
  default:
    return {};
  }
}

void TXmlTable::WriteLine(const std::u16string& text) {
  const std::string line = WideToUtf8(text) + "\r\n";
  FFile->WriteBuffer(line.data(), static_cast<int32_t>(line.size()));
}

void TXmlTable::Open() {
  Close();
  FTableName = WithDefaultExtension(FTableName, ".xml");
  if (!FWriting) {
    FFile = std::make_unique<ThvFileSystemStream>(FTableName, fmOpenRead | fmShareDenyWrite,
                                                  *FFileSystem);
    return;
  }
  FFile = std::make_unique<ThvFileSystemStream>(FTableName, hvCreateMode, *FFileSystem);
  // Makes room for one text per column; it only grows, so texts set before Open stay.
  if (FFieldStrings.size() < FColumnNames.size()) FFieldStrings.resize(FColumnNames.size());
  WriteLine(u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
  if (!FComment.empty()) {
    std::string comment = FComment;
    ReplaceAllStr(comment, "--", "- -"); // "--" would end the comment
    WriteLine(Utf8ToWide("<!-- " + comment + " -->"));
  }
  WriteLine(u"<DATAPACKET Version=\"2.0\">");
  WriteLine(u"  <METADATA>");
  WriteLine(u"    <FIELDS>");
  for (size_t i = 0; i < FColumnNames.size(); ++i) {
    // A column without a declared type counts as a string. Post uses the same fallback, and the
    // two must stay alike or values would not fit their declared field.
    const int16_t type = i < FColumnTypes.size() ? FColumnTypes[i] : qctString;
    if (Skipped(type)) continue;
    const int32_t width = i < FColumnWidths.size() ? FColumnWidths[i] : 0;
    WriteLine(u"      <FIELD attrname=\"" + Escaped(Utf8ToWide(FColumnNames[i])) +
              u"\" fieldtype=\"" + TypeText(type, width) + u"\" />");
  }
  WriteLine(u"    </FIELDS>");
  WriteLine(u"  </METADATA>");
  WriteLine(u"  <ROWDATA>");
}

void TXmlTable::Close() {
  // With the file taken out of the member, the early return leaves the table closed. When writing,
  // it goes back because WriteLine uses the member.
  std::unique_ptr<ThvFileSystemStream> file = std::move(FFile);
  if (!file || !FWriting) return;
  FFile = std::move(file);
  try {
    WriteLine(u"  </ROWDATA>");
    WriteLine(u"</DATAPACKET>");
  } catch (...) {
    // Releases the file even on failure, so a later Close finds nothing to finish.
    FFile.reset();
    throw;
  }
  FFile.reset();
}

bool TXmlTable::Eof() {
  return !FFile || FFile->Position() >= FFile->Size();
}

void TXmlTable::Post() {
  if (!FWriting || !FFile) RaiseTableError("Cannot post in non-writing mode", 0);
  // The last value's quote is left open here and after each attribute; the next attribute, or the
  // end of the row, closes it. One column K with text 1 grows from RowState="4 to RowState="4"
  // K="1 and ends as RowState="4" K="1" />.
  std::u16string line = u"    <ROW RowState=\"4";
  for (size_t i = 0; i < FColumnNames.size(); ++i) {
    const int16_t type = i < FColumnTypes.size() ? FColumnTypes[i] : qctString;
    if (Skipped(type)) continue;
    const std::u16string text = i < FFieldStrings.size() ? FFieldStrings[i] : std::u16string();
    line += u"\" " + Escaped(Utf8ToWide(FColumnNames[i])) + u"=\"" + Escaped(ValueText(type, text));
  }
  // Nothing is written until the whole row is built, so a value that ValueText refuses leaves no
  // partial row in the file.
  WriteLine(line + u"\" />");
}

int64_t TXmlTable::GetSize() {
  return FFile ? FFile->Size() : 0;
}

int64_t TXmlTable::GetPosition() {
  return FFile ? FFile->Position() : 0;
}
