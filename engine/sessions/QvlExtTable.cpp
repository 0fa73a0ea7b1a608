/*
 * Holds the shared parts of external tables and the dBase table built on them. A dBase export may
 * run twice over its rows: with the file closed, StartMeasuredRow and SetFieldString only measure
 * number widths and note values that cannot be written. Open then refuses the export or creates
 * the file, after which Append, SetFieldString and Post write row by row. Reading goes from Open
 * to First and Next, which load one record into the buffer that GetFieldString reads. FOpen,
 * FMeasuring and FEof decide which of these steps a call belongs to.
 */
#include "QvlExtTable.h"

#include "AnsiCodePage.h"
#include "QvlCommon.h"
#include "QvlDBase.h"
#include "QvlExtCodePage.h"
#include "QvlFieldCodecs.h"
#include "hvDateUtils.h"
#include "hvDelCompat.h"
#include "hvStrUtils.h"

#include <limits>

namespace {

// Column numbers of the engine are signed 16-bit.
constexpr int32_t MaxColumnIndex = 32766;
// The OEM choice of a dBase file: the code page of the engine's OEM tables.
constexpr uint16_t DbfOemCodePage = 850;

// Engine column types whose dBase field holds a number, a date or a logical value: no
// text of the file's code page.
bool IsDbfTextColumn(int16_t type) {
  // A type missing from this list counts as text, so its values are checked against the code page.
  switch (type) {
  case qctInt16:
  case qctFloat:
  case qctByte:
  case qctBoolean:
  case qctDate:
  case qctDateTime:
  case qctRecordId:
  case qctLink:
  case qctLongInt:
  case qctInt64:
  case qctBlob: // written as null
    return false;
  default:
    return true;
  }
}

// The first character of text that codePage lacks.
std::u16string FirstLackingChar(uint16_t codePage, const std::u16string& text) {
  // Walks by whole characters: a high surrogate is taken together with the unit after it, so a
  // pair is tested and returned complete, never as half a character. A question mark in the text
  // itself is not taken for a lacking character, because ExtWideToBytes counts only the additional
  // ones.
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t n = i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF ? 2 : 1;
    int64_t replaced = 0;
    ExtWideToBytes(codePage, std::u16string_view(text).substr(i, n), &replaced);
    if (replaced > 0) return text.substr(i, n);
    i += n - 1;
  }
  return {};
}

[[noreturn]] void RaiseIndexError(int32_t index) {
  throw EListError("List index out of bounds (" + IntText(index) + ")");
}

template <class T> const T& Entry(const std::vector<T>& list, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) RaiseIndexError(index);
  return list[static_cast<size_t>(index)];
}

} // namespace

// Returns the error without throwing it; the caller writes the throw.
ETable ETable::CreateFmt(std::string_view message, const TQvlArgs& args, int16_t errorCode) {
  return ETable(QvlFormatOrRaw(message, args), errorCode);
}

TExternalTable::~TExternalTable() = default;

void TExternalTable::SetTableName(const std::string& value) {
  FTableName = value;
}

void TExternalTable::RaiseTableError(const std::string& message, int16_t code) const {
  throw ETable(message, code);
}

// Reads day.month.year with a four-digit year, optionally followed by '_' or a blank and a time.
// "3.11.2024 08:15" gives 3, 11 and 2024, and timeText becomes "08:15"; "3.11.20245" fails because
// a digit follows the year. The numbers may have been overwritten even when the result is false.
bool ParseExtDateText(std::string_view text, int& year, int& month, int& day,
                      std::string_view* timeText) {
  size_t pos = 0;
  // Stops after maxDigits, so value stays at 9999 or below and cannot overflow.
  auto number = [&](size_t minDigits, size_t maxDigits, int& value) {
    const size_t start = pos;
    value = 0;
    while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9')
      value = value * 10 + (text[pos++] - '0');
    return pos - start >= minDigits;
  };
  // Moves on even when the character differs, which does no harm because the caller then returns
  // at once.
  auto expect = [&](char c) { return pos < text.size() && text[pos++] == c; };
  if (!number(1, 2, day) || !expect('.') || !number(1, 2, month) || !expect('.') ||
      !number(4, 4, year))
    return false;
  if (pos < text.size() && text[pos] != '_' && text[pos] != ' ') return false;
  // The view points into text, so it is valid only as long as the caller's string lives.
  if (timeText != nullptr)
    *timeText = pos < text.size() ? text.substr(pos + 1) : std::string_view();
  return EncodePackedDate(year, month, day) > 0;
}

std::string WithDefaultExtension(const std::string& name, const char* ext) {
  std::string dir, title, oldExt;
  SplitFileName(name, dir, title, oldExt);
  // ext brings its own dot: "data" becomes "data.dbf", while "data.txt" stays as it is.
  return oldExt.empty() ? name + ext : name;
}

// ---------------------------------------------------------------------------------
// TFileTable

void TFileTable::AddColumn(const std::string& name, int16_t dataType, int32_t width) {
  // Three parallel lists: the same index in each describes one column, so they must grow together.
  FColumnNames.push_back(name);
  FColumnTypes.push_back(dataType);
  FColumnWidths.push_back(width);
}

int32_t TFileTable::GetColumnCount() {
  return static_cast<int32_t>(FColumnNames.size());
}

std::string TFileTable::GetColumnName(int32_t index) {
  return Entry(FColumnNames, index);
}

int16_t TFileTable::GetColumnType(int32_t index) {
  return Entry(FColumnTypes, index);
}

int32_t TFileTable::GetColumnWidth(int32_t index) {
  return Entry(FColumnWidths, index);
}

std::u16string TFileTable::GetFieldString(int32_t columnIdx) {
  return Entry(FFieldStrings, columnIdx);
}

void TFileTable::SetFieldString(int32_t columnIdx, const std::u16string& str) {
  if (columnIdx < 0 || columnIdx > MaxColumnIndex) RaiseIndexError(columnIdx);
  // The row grows on demand, even past the declared columns: with 2 strings, setting index 4 makes
  // 5, and those between are empty.
  if (FFieldStrings.size() <= static_cast<size_t>(columnIdx))
    FFieldStrings.resize(static_cast<size_t>(columnIdx) + 1);
  FFieldStrings[static_cast<size_t>(columnIdx)] = str;
}

void TFileTable::Append() {
  if (!FWriting) RaiseTableError("Must be in writing mode to append", 0);
  const size_t count = static_cast<size_t>(GetColumnCount());
  if (FFieldStrings.size() < count) FFieldStrings.resize(count);
  // Without this, a column the caller skips would repeat the value of the row before.
  for (size_t i = 0; i < count; ++i)
    FFieldStrings[i].clear();
}

// ---------------------------------------------------------------------------------
// TDBaseTable

TDBaseTable::TDBaseTable(ThvFileSystem& fileSystem)
    : FFileSystem(&fileSystem), FDBaseFile(std::make_unique<TDBaseFile>()) {}

TDBaseTable::~TDBaseTable() = default;

// The flag sits in the record buffer, which describes a current record only while the table is
// open and not at its end. ReadFrom stops on a deleted record only when FIncludeDeleted is set.
bool TDBaseTable::CurrentDeleted() const {
  return FOpen && !FEof && DbfRecordDeleted(*FDBaseFile);
}

// Measure and Open both ask here, so values are judged by the page the file is written in. The
// character set must therefore not change between measuring and Open.
uint16_t TDBaseTable::ChosenCodePage() const {
  return FCharSet == tcsOem ? DbfOemCodePage : GetAnsiCodePage();
}

void TDBaseTable::SetTableName(const std::string& value) {
  TExternalTable::SetTableName(WithDefaultExtension(value, ".dbf"));
}

void TDBaseTable::CopyColumnStructure(const std::vector<TDbfColumnDecl>& columns,
                                      int32_t columnCount) {
  FDeclared = columns;
  if (columnCount > 0 && static_cast<size_t>(columnCount) < FDeclared.size())
    FDeclared.resize(static_cast<size_t>(columnCount));
}

void TDBaseTable::AddColumn(const std::string& name, int16_t dataType, int32_t width) {
  FDeclared.push_back(TDbfColumnDecl{name, dataType, width, 15});
}

int32_t TDBaseTable::GetColumnCount() {
  // A closed table reports the declared columns, yet GetColumnName still raises until Open, since
  // names come from the file.
  return FOpen ? static_cast<int32_t>(FDBaseFile->Labels.size())
               : static_cast<int32_t>(FDeclared.size());
}

std::string TDBaseTable::GetColumnName(int32_t index) {
  CheckColumn(index);
  return WideToUtf8(ExtBytesToWide(FCodePage, DbfGetColumnName(*FDBaseFile, index + 1)));
}

int16_t TDBaseTable::GetColumnType(int32_t) {
  throw Exception("TDBaseTable.GetColumnType is not implemented.");
}

int32_t TDBaseTable::GetColumnWidth(int32_t) {
  throw Exception("TDBaseTable.GetColumnWidth is not implemented.");
}

int64_t TDBaseTable::GetSize() {
  if (!FOpen) return 0;
  return std::max<int64_t>(0, FDBaseFile->m_f->Size());
}

// Counted in bytes like GetSize, up to the end of the current record: header size 97, record size
// 21 and record 3 give 97 + 63 = 160. Open leaves FEof true, so the position equals the size until
// First has read a record. The 64-bit product keeps large tables from overflowing.
int64_t TDBaseTable::GetPosition() {
  if (!FOpen) return 0;
  const TDbfHeader& h = FDBaseFile->Struktur;
  if (FEof) return GetSize();
  return std::min<int64_t>(GetSize(), h.Offset + int64_t(FRecordNo) * h.RecSize);
}

void TDBaseTable::CheckColumn(int32_t columnIdx) const {
  // Raises for a closed table too, so callers may use the file structure right after it.
  if (!FOpen || columnIdx < 0 || static_cast<size_t>(columnIdx) >= FDBaseFile->Labels.size())
    RaiseIndexError(columnIdx);
}

std::u16string TDBaseTable::GetFieldString(int32_t columnIdx) {
  CheckColumn(columnIdx);
  std::string text;
  const int16_t result = DbfGetFieldString(*FDBaseFile, columnIdx + 1, text);
  if (result < 0) RaiseTableError(FDBaseFile->ErrorText, static_cast<int16_t>(-result));
  return ExtBytesToWide(FCodePage, text);
}

// Float columns need their width found and text columns their characters checked; the other types
// need no measuring.
bool TDBaseTable::MeasuresColumn(int32_t columnIdx) const {
  if (columnIdx < 0 || static_cast<size_t>(columnIdx) >= FDeclared.size()) return false;
  const int16_t type = FDeclared[static_cast<size_t>(columnIdx)].ColumnType;
  return type == qctFloat || IsDbfTextColumn(type);
}

void TDBaseTable::StartMeasuredRow(int32_t rowNo) {
  if (FOpen) return;
  // Only the first row of a pass resets the results; later rows just move the row number used in
  // messages. Open clears FMeasuring, so the next pass starts afresh.
  if (!FMeasuring) {
    for (TDbfColumnDecl& column : FDeclared)
      column.ValueWidth = 0;
    FUnwritable = 0;
    FFirstUnwritable.clear();
  }
  FMeasuring = true;
  FMeasuredRow = rowNo;
}

void TDBaseTable::NoteUnwritable(int32_t columnIdx, const std::string& why) {
  // Only the first failure is put into words; the later ones raise the count that Open reports.
  if (FUnwritable++ > 0) return;
  FFirstUnwritable = "Row " + IntText(FMeasuredRow) + ", column \"" +
                     FDeclared[static_cast<size_t>(columnIdx)].Name + "\": " + why;
}

void TDBaseTable::Measure(int32_t columnIdx, const std::u16string& str) {
  if (!MeasuresColumn(columnIdx) || str.empty()) return;
  TDbfColumnDecl& column = FDeclared[static_cast<size_t>(columnIdx)];
  const std::string value = WideToUtf8(str);
  if (column.ColumnType != qctFloat) {
    const std::u16string lacking = FirstLackingChar(ChosenCodePage(), str);
    if (!lacking.empty())
      NoteUnwritable(columnIdx, "\"" + value + "\" holds \"" + WideToUtf8(lacking) +
                                    "\", which code page " + IntText(ChosenCodePage()) +
                                    " of the dBase file lacks.");
    return;
  }
  double number = 0;
  const std::string text = TryStrToDoubleA(TrimStrA(value), number)
                               ? DbfNumberText(number, DbfFloatDecimals(column.Width))
                               : std::string();
  // Text that does not parse and values that are not finite both end up empty here. As for the
  // limit of 20: with 15 decimals, 1234 takes 4 + 1 + 15 = 20 characters and fits, while 12345
  // takes 21 and is noted.
  if (text.empty())
    NoteUnwritable(columnIdx, "\"" + value + "\" is no number.");
  else if (text.size() > static_cast<size_t>(dbfMaxNumberWidth))
    NoteUnwritable(columnIdx, "\"" + value + "\" needs " + IntText(text.size()) +
                                  " characters with " + IntText(DbfFloatDecimals(column.Width)) +
                                  " decimals; a dBase number field holds " +
                                  IntText(dbfMaxNumberWidth) + ".");
  else
    column.ValueWidth = std::max(column.ValueWidth, static_cast<int32_t>(text.size()));
}

void TDBaseTable::SetFieldString(int32_t columnIdx, const std::u16string& str) {
  // Lets the caller run the same row loop for measuring and for writing.
  if (FMeasuring && !FOpen) return Measure(columnIdx, str);
  CheckColumn(columnIdx);
  // Characters the page lacks are written as '?' and added to FReplacedChars, so the write itself
  // does not fail on them.
  const std::string text = ExtWideToBytes(FCodePage, str, &FReplacedChars);
  const int16_t result = DbfSetFieldString(*FDBaseFile, columnIdx + 1, text);
  if (result < 0)
    RaiseTableError("Error while setting dBase field value. " + FDBaseFile->ErrorText,
                    static_cast<int16_t>(-result));
}

void TDBaseTable::Open() {
  if (FOpen) Close();
  TDBaseFile& file = *FDBaseFile;
  int16_t result;
  const char* headline =
      FWriting ? "Cannot create dBase file \"%s\"." : "Cannot open dBase file \"%s\".";
  const bool measured = FMeasuring;
  // Cleared before any exception below, so a refused Open ends the measuring pass as well.
  FMeasuring = false;
  if (FWriting && measured && FUnwritable > 0) {
    // Nothing is written when a value cannot be.
    std::string reason = FFirstUnwritable;
    if (FUnwritable > 1) reason += " " + IntText(FUnwritable) + " values in all cannot be written.";
    throw ETable(QvlFormatOrRaw(headline, {FTableName}) + " " + reason, dbfBadValue, reason);
  }
  if (FWriting) {
    // 0 takes all declarations, as CopyColumnStructure has already cut the list.
    result = DbfCopyStructure(file, FDeclared, 0);
    if (result < 0)
      throw ETable::CreateFmt("Cannot copy structure to dBase table %s.", {FTableName}, -result);
    FCodePage = ChosenCodePage();
    // Has to be in the header structure before DbfCreate writes it, or the file would not name its
    // code page.
    file.Struktur.LanguageDriver = DbfLanguageDriverOf(FCodePage);
    result = DbfCreate(*FFileSystem, FTableName, file);
  } else {
    result = DbfOpen(*FFileSystem, FTableName, file);
    // The code page the file names, else the caller's choice.
    const uint16_t named = DbfLanguageDriverCodePage(file.Struktur.LanguageDriver);
    FCodePage = named != 0 && IsExtCodePageSupported(named) ? named : ChosenCodePage();
  }
  if (result < 0) {
    // Copied first, so the message does not depend on what DbfClose leaves in the structure.
    const std::string detail = file.ErrorText;
    DbfClose(file);
    throw ETable(QvlFormatOrRaw(headline, {FTableName}) + " " + detail,
                 static_cast<int16_t>(-result), detail);
  }
  FOpen = true;
  FRecordNo = 0;
  // No record is loaded yet. With record number 0, either First or Next reads record 1.
  FEof = true;
}

void TDBaseTable::Close() {
  DbfClose(*FDBaseFile);
  FOpen = false;
  FEof = true;
  FRecordNo = 0;
}

// Loads record n or, unless FIncludeDeleted is set, the first one after it that is not deleted: if
// record 2 is deleted, Next from 1 stops at 3. At the end of the table FRecordNo is the number
// that found no record. When a read fails, FRecordNo keeps the last number that was read.
void TDBaseTable::ReadFrom(int32_t n) {
  if (!FOpen) RaiseTableError("The dBase table \"" + FTableName + "\" is not open.", 0);
  for (;; ++n) {
    const int16_t result =
        n < std::numeric_limits<int32_t>::max() ? DbfReadRecord(*FDBaseFile, n) : 1;
    if (result < 0) RaiseTableError(FDBaseFile->ErrorText, static_cast<int16_t>(-result));
    FRecordNo = n;
    FEof = result == 1;
    if (FEof || FIncludeDeleted || !DbfRecordDeleted(*FDBaseFile)) return;
  }
}

void TDBaseTable::First() {
  ReadFrom(1);
}

void TDBaseTable::Next() {
  ReadFrom(FRecordNo + 1);
}

void TDBaseTable::Append() {
  if (!FWriting || !FOpen) RaiseTableError("Must be in writing mode to append", 0);
  // Blanks only the buffer, so fields the caller leaves out are empty; the file changes in Post.
  DbfInitRecord(*FDBaseFile);
}

void TDBaseTable::Post() {
  if (!FWriting || !FOpen) RaiseTableError("Cannot post in non-writing mode", 0);
  const int16_t result = DbfWriteRecord(*FDBaseFile, -1);
  if (result < 0)
    RaiseTableError("Error while appending to dBase file. " + FDBaseFile->ErrorText,
                    static_cast<int16_t>(-result));
}
