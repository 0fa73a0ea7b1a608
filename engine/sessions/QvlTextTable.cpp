/*
 * Reads and writes tables kept as separated text, one record a line. TPlainTextTable handles
 * column names and records and leaves the characters to TTextFileParser, which looks one code unit
 * ahead in NextChar, where 0 means the end of the data. Reading goes from buffered bytes to code
 * units to a field's raw units, which are decoded only once the field is complete; writing encodes
 * each value first and then adds quotes and separators. The parser reports a bad line as a status,
 * which the table turns into an exception.
 */
#include "QvlTextTable.h"

#include "AnsiCodePage.h"
#include "OsFile.h"
#include "QvlExtCodePage.h"
#include "hvFileSystem.h"
#include "hvStrUtils.h"

#include <algorithm>

namespace {

constexpr int32_t ReadBufferSize = 65536;

bool IsControlOrBlank(char16_t unit) {
  return unit < 33;
}

// Drops blanks and control characters at both ends and keeps those inside; a string of nothing
// else becomes empty, as b then reaches e.
std::u16string Trimmed(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsControlOrBlank(s[b]))
    ++b;
  while (e > b && IsControlOrBlank(s[e - 1]))
    --e;
  return s.substr(b, e - b);
}

} // namespace

// ---------------------------------------------------------------------------------
// TTextFileParser

TTextFileParser::TTextFileParser(uint32_t mode, ThvFileSystem& fileSystem)
    : FFileSystem(&fileSystem), FMode(mode) {}

TTextFileParser::~TTextFileParser() {
  Close();
}

void TTextFileParser::SetSeparator(char value) {
  // NextChar is 0 at the end of the data, so a separator of 0 could not be told from it.
  if (value == 0) throw ETextFileParser("Null-character is not allowed as a separator");
  FSeparator = value;
}

char16_t TTextFileParser::UnitOf(char c) const {
  // UTF-16 files hold the character that the byte stands for in the ANSI code page; the
  // other code pages hold the byte itself.
  return FUnitSize == 2 ? AnsiCharToWide(c) : static_cast<char16_t>(static_cast<uint8_t>(c));
}

void TTextFileParser::Open() {
  Close();
  if (!IsExtCodePageSupported(FCodePage))
    throw ETextFileParser("Code page " + IntText(FCodePage) + " is not supported.");
  // In UTF-8 a byte above 127 is part of a longer sequence, and fields are split on single bytes,
  // so such a separator could cut a character in two.
  if (FCodePage == ExtCodePageUtf8 &&
      (static_cast<uint8_t>(FSeparator) > 127 || static_cast<uint8_t>(FQuote) > 127))
    throw ETextFileParser("A UTF-8 file needs an ASCII separator and quote character.");
  // The unit size comes first because UnitOf depends on it for the separator and the quote.
  FUnitSize = ExtCodeUnitSize(FCodePage);
  FSepUnit = UnitOf(FSeparator);
  // A unit of 0 stands for no quoting; ReadField and WriteOneLine test for it before they use it.
  FQuoteUnit = FQuote == 0 ? 0 : UnitOf(FQuote);
  FError = 0;
  FErrorMessage.clear();
  if (FMode != ModeRead) {
    FFile = std::make_unique<ThvFileSystemStream>(FFileName, hvCreateMode, *FFileSystem);
    if (FCodePage == ExtCodePageUtf16) FFile->WriteBuffer("\xFF\xFE", 2);
    return;
  }
  FFile =
      std::make_unique<ThvFileSystemStream>(FFileName, fmOpenRead | fmShareDenyWrite, *FFileSystem);
  Rewind();
}

void TTextFileParser::Close() {
  FFile.reset();
  // NextByte would otherwise serve bytes of the previous file from the buffer, and a NextChar of 0
  // makes ReadOneLine answer NoLineLeft.
  FBuffer.clear();
  NextChar = 0;
}

int64_t TTextFileParser::GetFilePos() {
  if (!FFile) return 0;
  // When reading, the stream itself may stand up to a buffer further on, so the parser's own
  // position is given; it lies just past the unit held in NextChar.
  return FMode == ModeRead ? FPos : FFile->Position();
}

int64_t TTextFileParser::GetFileSize() {
  if (!FFile) return 0;
  return FMode == ModeRead ? FSize : FFile->Size();
}

bool TTextFileParser::NextByte(uint8_t& b) {
  if (FPos >= FSize) return false;
  // The buffer covers the bytes from FBufferStart for its own length, and is refilled when FPos
  // falls outside. A file of 70000 bytes takes one fill of 65536 and one of 4464 if each read is
  // full.
  if (FPos < FBufferStart || FPos >= FBufferStart + int64_t(FBuffer.size())) {
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(ReadBufferSize, FSize - FPos));
    FBuffer.resize(static_cast<size_t>(want));
    FFile->SetPosition(FPos);
    const int32_t got = FFile->Read(FBuffer.data(), want);
    if (got <= 0) {
      FBuffer.clear();
      throw EReadError("Cannot read file \"" + FFileName + "\" at position " + IntText(FPos) +
                       ". " + ThvFileSystem::GetErrorMessage(FFileSystem->GetLastError()));
    }
    // A short read is no error: the buffer shrinks to what came, and the next call past its end
    // fetches the rest.
    FBuffer.resize(static_cast<size_t>(got));
    FBufferStart = FPos;
  }
  b = FBuffer[static_cast<size_t>(FPos - FBufferStart)];
  ++FPos;
  return true;
}

void TTextFileParser::ReadChar() {
  uint8_t low = 0, high = 0;
  if (!NextByte(low) || (FUnitSize == 2 && !NextByte(high))) {
    NextChar = 0; // an odd last byte of a UTF-16 file is dropped
    return;
  }
  NextChar = static_cast<char16_t>(low | high << 8);
  // A zero unit in the file becomes a blank, or it would pass for the end of the data and hide
  // what follows.
  if (NextChar == 0) NextChar = u' ';
}

void TTextFileParser::Rewind() {
  if (!FFile || FMode != ModeRead) return;
  FSize = FFile->Size();
  FPos = 0;
  // Skips the byte order mark of the declared encoding.
  uint8_t b[3] = {};
  const std::string_view bom = FCodePage == ExtCodePageUtf8    ? "\xEF\xBB\xBF"
                               : FCodePage == ExtCodePageUtf16 ? "\xFF\xFE"
                                                               : "";
  size_t n = 0;
  while (n < bom.size() && NextByte(b[n]) && b[n] == static_cast<uint8_t>(bom[n]))
    ++n;
  // A partial match has already consumed bytes that belong to the first field, so reading starts
  // again at 0. Code pages without a mark have n and the length both 0 and lose nothing.
  if (n != bom.size()) FPos = 0;
  // Loads the look-ahead that ReadOneLine tests first; without it the file would seem to have no
  // line.
  ReadChar();
}

void TTextFileParser::Expect(char16_t c) {
  if (c != 0 && NextChar != c) {
    std::string text = WideToUtf8(std::u16string(1, c));
    throw ETextFileParser(text + " expected.");
  }
  ReadChar();
}

void TTextFileParser::SkipLineEnd() {
  // A run of line ends is taken as one, so empty lines between records give no records of their
  // own.
  while (AtLineEnd())
    ReadChar();
}

// Takes the units of a complete field, because a character of a multi-byte code page spans several
// of them and cannot be converted alone.
std::u16string TTextFileParser::Decode(const std::u16string& units) const {
  if (FUnitSize == 2) return units;
  std::string bytes(units.size(), '\0');
  for (size_t i = 0; i < units.size(); ++i)
    bytes[i] = static_cast<char>(units[i]);
  return ExtBytesToWide(FCodePage, bytes);
}

std::u16string TTextFileParser::ReadField() {
  std::u16string units;
  if (FQuoteUnit != 0 && NextChar == FQuoteUnit) {
    // A quoted field runs to its closing quote, over separators and line ends; a doubled
    // quote is one quote of the value.
    Expect(FQuoteUnit);
    while (NextChar != 0) {
      if (NextChar == FQuoteUnit) {
        ReadChar();
        // The unit after a quote decides: a second quote is kept as one, anything else ends the
        // value. With " as the quote, "a""b" reads as a"b. A quote that is not closed runs to the
        // end of the file.
        if (NextChar != FQuoteUnit) break;
      }
      units.push_back(NextChar);
      ReadChar();
    }
  } else {
    while (NextChar != 0 && !AtLineEnd() && NextChar != FSepUnit) {
      units.push_back(NextChar);
      ReadChar();
    }
    // Only unquoted fields are trimmed; quotes are the way to keep blanks at the ends of a value.
    units = Trimmed(units);
  }
  // Text after a closing quote is dropped.
  while (NextChar != 0 && !AtLineEnd() && NextChar != FSepUnit)
    ReadChar();
  return Decode(units);
}

void TTextFileParser::ReadFields(std::vector<std::u16string>& list) {
  list.push_back(ReadField());
  // Each separator brings one more field, even an empty one: with a comma, "a,,b" gives three
  // fields and "a," gives two. A separator that is itself a line end counts once for its whole
  // run.
  while (NextChar != 0 && NextChar == FSepUnit) {
    if (AtLineEnd())
      SkipLineEnd();
    else
      ReadChar();
    list.push_back(ReadField());
  }
  SkipLineEnd();
}

// Exceptions from reading or decoding end here as LineFailed with the message kept; the list then
// holds the fields read before the failure. The caller has to look at the result, as CheckLine
// does.
int32_t TTextFileParser::ReadOneLine(std::vector<std::u16string>& list) {
  list.clear();
  if (NextChar == 0) return FError = NoLineLeft;
  try {
    ReadFields(list);
    FError = LineRead;
  } catch (const std::exception& e) {
    FErrorMessage = e.what();
    FError = LineFailed;
  }
  return FError;
}

void TTextFileParser::AppendUnit(std::string& out, char16_t unit) const {
  // Low byte first, matching the byte order mark FF FE that Open writes and the order ReadChar
  // expects.
  out.push_back(static_cast<char>(unit & 0xFF));
  if (FUnitSize == 2) out.push_back(static_cast<char>(unit >> 8));
}

void TTextFileParser::WriteOneLine(const std::vector<std::u16string>& list) {
  if (!FFile || FMode == ModeRead) throw ETextFileParser("The text file is not open for writing.");
  std::string line;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) AppendUnit(line, FSepUnit);
    // An empty value gets no quotes: a, empty and b with quote " and a comma are written as
    // "a",,"b".
    if (list[i].empty()) continue;
    if (FQuoteUnit != 0) AppendUnit(line, FQuoteUnit);
    const std::string bytes = ExtWideToBytes(FCodePage, list[i], &FReplacedChars);
    // Walks the encoded bytes a unit at a time, since quotes are compared and doubled in the
    // file's encoding, as ReadField compares them.
    for (size_t k = 0; k + FUnitSize <= bytes.size(); k += FUnitSize) {
      const char16_t unit = FUnitSize == 2
                                ? static_cast<char16_t>(static_cast<uint8_t>(bytes[k]) |
                                                        static_cast<uint8_t>(bytes[k + 1]) << 8)
                                : static_cast<char16_t>(static_cast<uint8_t>(bytes[k]));
      AppendUnit(line, unit);
      if (FQuoteUnit != 0 && unit == FQuoteUnit) AppendUnit(line, unit);
    }
    if (FQuoteUnit != 0) AppendUnit(line, FQuoteUnit);
  }
  AppendUnit(line, u'\r');
  AppendUnit(line, u'\n');
  FFile->WriteBuffer(line.data(), static_cast<int32_t>(line.size()));
}

// ---------------------------------------------------------------------------------
// TPlainTextTable

TPlainTextTable::TPlainTextTable(ThvFileSystem* fileSystem) : FFileSystem(fileSystem) {
  // A file system passed in is only borrowed and must outlive the table, as the parser uses it
  // too; without one the table makes and owns its own.
  if (FFileSystem == nullptr) {
    FOwnFileSystem = std::make_unique<ThvOSFileSystem>();
    FFileSystem = FOwnFileSystem.get();
  }
}

TPlainTextTable::~TPlainTextTable() = default;

void TPlainTextTable::SetCharSet(TQvlCharSet value) {
  FCharSet = value;
  FCodePage = CharSetCodePage(value);
}

void TPlainTextTable::Open() {
  Close();
  FTableName = WithDefaultExtension(FTableName, ".txt");
  FParser = std::make_unique<TTextFileParser>(
      FWriting ? TTextFileParser::ModeWrite : TTextFileParser::ModeRead, *FFileSystem);
  FParser->SetFileName(FTableName);
  FParser->SetQuote(FQuote);
  FParser->SetSeparator(FSeparator);
  FParser->SetCodePage(FCodePage);
  FParser->Open();
  if (FWriting) {
    if (FColumnRow) {
      // The column names go out as an ordinary record through Post, so characters replaced in them
      // are counted too.
      FFieldStrings.clear();
      for (size_t i = 0; i < FColumnNames.size(); ++i)
        SetFieldString(static_cast<int32_t>(i), Utf8ToWide(FColumnNames[i]));
      Post();
    }
    return;
  }
  if (FColumnRow) {
    std::vector<std::u16string> names;
    // Only the names are read here; the fields of the first record are loaded by First.
    FParser->ReadOneLine(names);
    CheckLine();
    FColumnNames.clear();
    for (const auto& name : names)
      FColumnNames.push_back(WideToUtf8(name));
    return;
  }
  // Without a row of names the first record is read to learn the number of columns: three fields
  // give Column1, Column2 and Column3.
  ReadRecord();
  FColumnNames.clear();
  for (size_t i = 1; i <= FFieldStrings.size(); ++i)
    FColumnNames.push_back("Column" + IntText(static_cast<int64_t>(i)));
}

void TPlainTextTable::Close() {
  FParser.reset();
}

void TPlainTextTable::CheckLine() {
  // NoLineLeft is no error here; Eof reports it.
  if (FParser->GetError() == TTextFileParser::LineFailed) RaiseReadError(FParser->ErrorMessage());
}

void TPlainTextTable::RaiseReadError(const std::string& reason) const {
  RaiseTableError("Error while reading from file \"" + FTableName + "\": " + reason, 2);
}

void TPlainTextTable::ReadRecord() {
  FParser->ReadOneLine(FFieldStrings);
  CheckLine();
  const size_t count = FColumnNames.size();
  // A short line is filled up with empty fields, so each named column can be indexed: 3 fields
  // under 5 names become 5. Fields beyond the names are kept, and at the end of the file the
  // record is all empty.
  if (FFieldStrings.size() < count) FFieldStrings.resize(count);
}

void TPlainTextTable::First() {
  if (!FParser) RaiseTableError("The text file \"" + FTableName + "\" is not open.", 0);
  try {
    // Rewind reads from the file and can throw directly, unlike ReadOneLine, so its errors are
    // turned into table errors here.
    FParser->Rewind();
  } catch (const std::exception& e) {
    RaiseReadError(e.what());
  }
  if (FColumnRow) {
    std::vector<std::u16string> names;
    // Steps over the row of names, which would otherwise come out as the first record.
    FParser->ReadOneLine(names);
    CheckLine();
  }
  ReadRecord();
}

void TPlainTextTable::Next() {
  if (!FParser) RaiseTableError("The text file \"" + FTableName + "\" is not open.", 0);
  ReadRecord();
}

bool TPlainTextTable::Eof() {
  // Turns true only after a read has found no line, not with the last record, so a loop tests Eof
  // after First and after each Next, before using the fields.
  return !FParser || FParser->GetError() == TTextFileParser::NoLineLeft;
}

void TPlainTextTable::Post() {
  if (!FWriting || !FParser) RaiseTableError("Cannot post in non-writing mode", 0);
  // The parser's counter runs on from record to record, so only the difference is added: 3 before
  // and 5 after adds 2.
  const int64_t before = FParser->ReplacedChars();
  FParser->WriteOneLine(FFieldStrings);
  FReplacedChars += FParser->ReplacedChars() - before;
}

int64_t TPlainTextTable::GetSize() {
  return FParser ? FParser->GetFileSize() : 0;
}

int64_t TPlainTextTable::GetPosition() {
  return FParser ? FParser->GetFilePos() : 0;
}
