#include "QvlExtTable.h"

#include "AnsiCodePage.h"
#include "QvlDBase.h"
#include "QvlExtCodePage.h"
#include "QvlFieldCodecs.h"
#include "hvDateUtils.h"
#include "hvDelCompat.h"

#include <limits>

namespace {

// Column numbers of the engine are signed 16-bit.
constexpr int32_t MaxColumnIndex = 32766;

[[noreturn]] void RaiseIndexError(int32_t index) {
  throw EListError("List index out of bounds (" + IntText(index) + ")");
}

template <class T> const T& Entry(const std::vector<T>& list, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) RaiseIndexError(index);
  return list[static_cast<size_t>(index)];
}

} // namespace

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

bool ParseExtDateText(std::string_view text, int& year, int& month, int& day,
                      std::string_view* timeText) {
  size_t pos = 0;
  auto number = [&](size_t minDigits, size_t maxDigits, int& value) {
    const size_t start = pos;
    value = 0;
    while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9')
      value = value * 10 + (text[pos++] - '0');
    return pos - start >= minDigits;
  };
  auto expect = [&](char c) { return pos < text.size() && text[pos++] == c; };
  if (!number(1, 2, day) || !expect('.') || !number(1, 2, month) || !expect('.') ||
      !number(4, 4, year))
    return false;
  if (pos < text.size() && text[pos] != '_' && text[pos] != ' ') return false;
  if (timeText != nullptr)
    *timeText = pos < text.size() ? text.substr(pos + 1) : std::string_view();
  return EncodePackedDate(year, month, day) > 0;
}

std::string WithDefaultExtension(const std::string& name, const char* ext) {
  std::string dir, title, oldExt;
  SplitFileName(name, dir, title, oldExt);
  return oldExt.empty() ? name + ext : name;
}

// ---------------------------------------------------------------------------------
// TFileTable

void TFileTable::AddColumn(const std::string& name, int16_t dataType, int32_t width) {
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
  if (FFieldStrings.size() <= static_cast<size_t>(columnIdx))
    FFieldStrings.resize(static_cast<size_t>(columnIdx) + 1);
  FFieldStrings[static_cast<size_t>(columnIdx)] = str;
}

void TFileTable::Append() {
  if (!FWriting) RaiseTableError("Must be in writing mode to append", 0);
  const size_t count = static_cast<size_t>(GetColumnCount());
  if (FFieldStrings.size() < count) FFieldStrings.resize(count);
  for (size_t i = 0; i < count; ++i)
    FFieldStrings[i].clear();
}

// ---------------------------------------------------------------------------------
// TDBaseTable

TDBaseTable::TDBaseTable(ThvFileSystem& fileSystem)
    : FFileSystem(&fileSystem), FDBaseFile(std::make_unique<TDBaseFile>()) {}

TDBaseTable::~TDBaseTable() = default;

bool TDBaseTable::CurrentDeleted() const {
  return FOpen && !FEof && DbfRecordDeleted(*FDBaseFile);
}

uint16_t TDBaseTable::CodePage() const {
  return CharSetCodePage(FCharSet);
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
  return FOpen ? static_cast<int32_t>(FDBaseFile->Labels.size())
               : static_cast<int32_t>(FDeclared.size());
}

std::string TDBaseTable::GetColumnName(int32_t index) {
  CheckColumn(index);
  return AnsiToUtf8(DbfGetColumnName(*FDBaseFile, index + 1));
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

int64_t TDBaseTable::GetPosition() {
  if (!FOpen) return 0;
  const TDbfHeader& h = FDBaseFile->Struktur;
  if (FEof) return GetSize();
  return std::min<int64_t>(GetSize(), h.Offset + int64_t(FRecordNo) * h.RecSize);
}

void TDBaseTable::CheckColumn(int32_t columnIdx) const {
  if (!FOpen || columnIdx < 0 || static_cast<size_t>(columnIdx) >= FDBaseFile->Labels.size())
    RaiseIndexError(columnIdx);
}

std::u16string TDBaseTable::GetFieldString(int32_t columnIdx) {
  CheckColumn(columnIdx);
  std::string text;
  const int16_t result = DbfGetFieldString(*FDBaseFile, columnIdx + 1, text);
  if (result < 0) RaiseTableError(FDBaseFile->ErrorText, static_cast<int16_t>(-result));
  return ExtBytesToWide(CodePage(), text);
}

void TDBaseTable::SetFieldString(int32_t columnIdx, const std::u16string& str) {
  CheckColumn(columnIdx);
  const std::string text = ExtWideToBytes(CodePage(), str, &FReplacedChars);
  const int16_t result = DbfSetFieldString(*FDBaseFile, columnIdx + 1, text);
  if (result < 0)
    RaiseTableError("Error while setting dBase field value. " + FDBaseFile->ErrorText,
                    static_cast<int16_t>(-result));
}

void TDBaseTable::Open() {
  if (FOpen) Close();
  TDBaseFile& file = *FDBaseFile;
  int16_t result;
  if (FWriting) {
    result = DbfCopyStructure(file, FDeclared, 0);
    if (result < 0)
      throw ETable::CreateFmt("Cannot copy structure to dBase table %s.", {FTableName}, -result);
    result = DbfCreate(*FFileSystem, FTableName, file);
  } else {
    result = DbfOpen(*FFileSystem, FTableName, file);
  }
  if (result < 0) {
    const std::string detail = file.ErrorText;
    DbfClose(file);
    throw ETable(QvlFormatOrRaw(FWriting ? "Cannot create dBase file \"%s\"."
                                         : "Cannot open dBase file \"%s\".",
                                {FTableName}) +
                     " " + detail,
                 static_cast<int16_t>(-result));
  }
  FOpen = true;
  FRecordNo = 0;
  FEof = true;
}

void TDBaseTable::Close() {
  DbfClose(*FDBaseFile);
  FOpen = false;
  FEof = true;
  FRecordNo = 0;
}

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
  DbfInitRecord(*FDBaseFile);
}

void TDBaseTable::Post() {
  if (!FWriting || !FOpen) RaiseTableError("Cannot post in non-writing mode", 0);
  const int16_t result = DbfWriteRecord(*FDBaseFile, -1);
  if (result < 0)
    RaiseTableError("Error while appending to dBase file. " + FDBaseFile->ErrorText,
                    static_cast<int16_t>(-result));
}
