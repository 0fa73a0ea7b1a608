// Delimited text tables: one row per line, fields separated by one separator character
// and optionally enclosed in a quote character (a quote inside a quoted field doubled),
// with an optional first line of column names.
//
// File format: text in a declared code page (the process ANSI code page, OEM, UTF-8,
// UTF-16 little-endian, or any code page the platform converts). Lines are written ending
// with CR LF; on reading, any run of CR and LF ends a line, so empty lines are skipped.
// A UTF-16 file begins with the byte order mark FF FE, which reading skips (and a UTF-8
// one, EF BB BF, when the file has it). A zero character reads as a blank. An empty field
// is written with no quotes. Characters the code page lacks are written as '?' and
// counted (ReplacedChars).
#pragma once

#include "QvlExtTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ThvFileSystem;
class ThvFileSystemStream;

// The exception the parser raises.
class ETextFileParser : public Exception {
public:
  using Exception::Exception;
};

// Reads and writes the lines of a delimited text file through a file system (not owned).
class TTextFileParser {
public:
  static constexpr uint32_t ModeRead = 0;
  static constexpr uint32_t ModeWrite = 0xFF00;
  // Results of ReadOneLine.
  static constexpr int32_t LineRead = 0;
  static constexpr int32_t NoLineLeft = 1;
  static constexpr int32_t LineFailed = 255;

  TTextFileParser(uint32_t mode, ThvFileSystem& fileSystem);
  ~TTextFileParser();

  void SetFileName(const std::string& value) { FFileName = value; }
  void SetQuote(char value) { FQuote = value; }
  // ETextFileParser "Null-character is not allowed as a separator" for 0.
  void SetSeparator(char value);
  // One of the code pages of QvlExtCodePage.h (ANSI by default).
  void SetCodePage(uint16_t value) { FCodePage = value; }

  // Writing: creates the file. Reading: opens it (others may not write) and reads the
  // first character. Raises the stream's exceptions.
  void Open();
  void Close();
  // The fields of the next line into list: LineRead, NoLineLeft, or LineFailed when a read
  // failed (ErrorMessage tells why).
  int32_t ReadOneLine(std::vector<std::u16string>& list);
  // One line of list's entries, written in one piece.
  void WriteOneLine(const std::vector<std::u16string>& list);
  int32_t GetError() const { return FError; }
  const std::string& ErrorMessage() const { return FErrorMessage; }
  // Bytes read so far (reading) or written (writing), and the file's size.
  int64_t GetFilePos();
  int64_t GetFileSize();
  // Back to the first line.
  void Rewind();
  int64_t ReplacedChars() const { return FReplacedChars; }

private:
  void ReadChar();
  bool NextByte(uint8_t& b);
  void ReadFields(std::vector<std::u16string>& list);
  std::u16string ReadField();
  void Expect(char16_t c);
  bool AtLineEnd() const { return NextChar == u'\r' || NextChar == u'\n'; }
  void SkipLineEnd();
  // The unit (byte, or UTF-16 code unit) that an 8-bit separator or quote is in the file.
  char16_t UnitOf(char c) const;
  void AppendUnit(std::string& out, char16_t unit) const;
  std::u16string Decode(const std::u16string& units) const;

  std::string FFileName;
  std::unique_ptr<ThvFileSystemStream> FFile;
  ThvFileSystem* FFileSystem;
  char FSeparator = ',';
  char FQuote = '"';
  uint16_t FCodePage = 0;
  char16_t FSepUnit = u',';
  char16_t FQuoteUnit = u'"';
  int FUnitSize = 1;
  char16_t NextChar = 0; // the unit under the read position; 0 at the end of the file
  int32_t FError = 0;
  std::string FErrorMessage;
  uint32_t FMode;
  // Reading: the file's size, the position of the next unread byte and a buffer.
  int64_t FSize = 0;
  int64_t FPos = 0;
  std::vector<uint8_t> FBuffer;
  int64_t FBufferStart = 0;
  int64_t FReplacedChars = 0;
};

// The delimited text kind of external table. Files go through the given file system, or
// the operating system's when none is given.
class TPlainTextTable : public TFileTable {
public:
  explicit TPlainTextTable(ThvFileSystem* fileSystem = nullptr);
  ~TPlainTextTable() override;

  // Set before Open.
  void SetCharSet(TQvlCharSet value);
  void SetCodePage(uint16_t value) { FCodePage = value; }
  void SetColumnRow(bool value) { FColumnRow = value; }
  void SetQuote(char value) { FQuote = value; }
  void SetSeparator(char value) { FSeparator = value; }
  TQvlCharSet CharSet() const { return FCharSet; }
  uint16_t CodePage() const { return FCodePage; }

  // A table name without extension gets ".txt". Reading with a column row takes the
  // column names from the first line; reading without one names the columns "Column1" ..
  // after the fields of the first line. Writing with a column row writes the declared
  // names as the first line.
  void Open() override;
  void Close() override;
  void First() override;
  void Next() override;
  bool Eof() override;
  void Post() override;
  void Flush() override {}
  int64_t GetSize() override;
  int64_t GetPosition() override;

private:
  // The next line into the field texts, padded to the column count. A line whose read
  // failed raises ETable.
  void ReadRecord();
  void CheckLine();
  // ETable code 2 with the file's name and reason.
  [[noreturn]] void RaiseReadError(const std::string& reason) const;

  std::unique_ptr<ThvFileSystem> FOwnFileSystem;
  ThvFileSystem* FFileSystem;
  std::unique_ptr<TTextFileParser> FParser;
  TQvlCharSet FCharSet = tcsAnsi;
  uint16_t FCodePage = 0;
  bool FColumnRow = false;
  char FQuote = '"';
  char FSeparator = ',';
};
