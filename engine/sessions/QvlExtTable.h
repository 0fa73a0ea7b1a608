// External tables: a table outside the engine, seen by the import and export loops as a
// sequence of rows of text fields under named, typed columns. One abstract class,
// TExternalTable, and one kind per file format: delimited text (QvlTextTable.h), XML
// data packets (QvlXmlTable.h), dBase tables (TDBaseTable below, over QvlDBase.h).
//
// Columns are counted from 0. Column names and table paths are engine texts (UTF-8);
// field values are wide texts, an empty text standing for a null value. Every failure
// is raised: ETable with a code where the kind has one, else the platform's exceptions
// (stream and conversion errors).
#pragma once

#include "QvlArgs.h"
#include "QvlTypes.h"
#include "SysExceptions.h"
#include "hvTexts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ThvFileSystem;
struct TDBaseFile;

// The exception of the external-table units.
class ETable : public Exception {
public:
  // reason: why, without the headline of the operation that failed (empty: the message).
  ETable(std::string message, int16_t errorCode, std::string reason = std::string())
      : Exception(std::move(message)), FErrorCode(errorCode), FReason(std::move(reason)) {}
  // message formatted with args (the raw message when that fails).
  static ETable CreateFmt(std::string_view message, const TQvlArgs& args, int16_t errorCode);

  int16_t ErrorCode() const { return FErrorCode; }
  std::string Reason() const { return FReason.empty() ? std::string(what()) : FReason; }

private:
  int16_t FErrorCode;
  std::string FReason;
};

class TExternalTable {
public:
  virtual ~TExternalTable();

  const std::string& TableName() const { return FTableName; }
  // Set before Open: true to create and write (export), false to read (import).
  bool Writing() const { return FWriting; }
  void SetWriting(bool value) { FWriting = value; }

  // Stores the path (a kind may supply a default extension).
  virtual void SetTableName(const std::string& value);
  virtual int32_t GetColumnCount() = 0;
  virtual std::string GetColumnName(int32_t index) = 0;
  virtual int16_t GetColumnType(int32_t index) = 0;
  virtual int32_t GetColumnWidth(int32_t index) = 0;
  // The table's size and how far reading has come, in the kind's unit (bytes for files),
  // for progress reports.
  virtual int64_t GetSize() = 0;
  virtual int64_t GetPosition() = 0;
  virtual std::u16string GetFieldString(int32_t columnIdx) = 0;
  virtual void SetFieldString(int32_t columnIdx, const std::u16string& str) = 0;
  // Opens or creates according to Writing().
  virtual void Open() = 0;
  virtual void Close() = 0;
  // Reading: to the first row, to the next row; Eof when there is no current row.
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() = 0;
  // Writing: starts an empty row, writes it; Flush pushes written rows out.
  virtual void Append() = 0;
  virtual void Post() = 0;
  virtual void Flush() = 0;
  // Declares a column before Open (writing). width is the column's parameter: the
  // maximum length of a text column, the scale of a Float, the precision of a Time.
  virtual void AddColumn(const std::string& name, int16_t dataType, int32_t width) = 0;

  [[noreturn]] void RaiseTableError(const std::string& message, int16_t code) const;

  // Characters written so far that the file's code page could not hold: each was
  // written as '?'.
  int64_t ReplacedChars() const { return FReplacedChars; }

  // Export asks a table that measures rows for a first pass over the rows it will write,
  // before Open: StartMeasuredRow(the row's number in the exported order), then
  // SetFieldString for each mapped column that MeasuresColumn names. Open then fits the
  // table to the values, or raises without writing anything when one cannot be written.
  virtual bool MeasuresRows() const { return false; }
  virtual bool MeasuresColumn(int32_t) const { return false; }
  virtual void StartMeasuredRow(int32_t) {}

protected:
  std::string FTableName;
  bool FWriting = false;
  int64_t FReplacedChars = 0;
};

// The fixed date text of import and export files, "dd.mm.yyyy" (one-digit days and
// months accepted), optionally followed by '_' or a blank and a time, which timeText
// receives (empty without one). False unless the date exists. Never the user's settings.
bool ParseExtDateText(std::string_view text, int& year, int& month, int& day,
                      std::string_view* timeText = nullptr);
// The name with ext added when it has no extension.
std::string WithDefaultExtension(const std::string& name, const char* ext);

// The base of the text and XML kinds: the columns and the current row's texts in lists.
class TFileTable : public TExternalTable {
public:
  void AddColumn(const std::string& name, int16_t dataType, int32_t width) override;
  int32_t GetColumnCount() override;
  // Index outside the columns: EListError.
  std::string GetColumnName(int32_t index) override;
  int16_t GetColumnType(int32_t index) override;
  int32_t GetColumnWidth(int32_t index) override;
  std::u16string GetFieldString(int32_t columnIdx) override;
  // Adds empty texts until entry columnIdx exists; an index outside 0 .. 32766 (column
  // numbers are 16-bit) raises EListError.
  void SetFieldString(int32_t columnIdx, const std::u16string& str) override;
  // ETable "Must be in writing mode to append" (code 0) when reading; otherwise the first
  // GetColumnCount texts become empty.
  void Append() override;

protected:
  std::vector<std::string> FColumnNames;
  std::vector<int16_t> FColumnTypes;
  std::vector<int32_t> FColumnWidths;
  std::vector<std::u16string> FFieldStrings;
};

// A column declared for a dBase table that is written.
struct TDbfColumnDecl {
  std::string Name;   // engine text
  int16_t ColumnType; // engine column type code
  int32_t Width;      // maximum length (String, WideString) or scale (Float)
  int16_t Precision;  // of a Float: the field is at least precision + 2 wide, at most 20
  // Of a Float: the characters its widest value takes with the scale's decimals (0 when
  // not known); the field widens to it, up to 20.
  int32_t ValueWidth = 0;
};

// The dBase kind. Reading: dBase III, dBase IV and FoxPro tables with their ".dbt" or
// ".fpt" memo files; deleted records are skipped unless IncludeDeleted is set. Writing: a
// dBase III table (".dbf") with a ".dbt" memo file when it has memo columns, its fields
// made from the declared columns. Files go through the given file system (not owned).
class TDBaseTable : public TExternalTable {
public:
  explicit TDBaseTable(ThvFileSystem& fileSystem);
  ~TDBaseTable() override;

  // The caller's choice of code page: tcsAnsi the process ANSI code page, tcsOem code
  // page 850. A table read in a code page its language driver byte names uses that one.
  TQvlCharSet CharSet() const { return FCharSet; }
  void SetCharSet(TQvlCharSet value) { FCharSet = value; }
  // The code page of the open table's texts.
  uint16_t CodePage() const { return FCodePage; }
  // Reading: deleted records are rows too; CurrentDeleted tells which.
  void SetIncludeDeleted(bool value) { FIncludeDeleted = value; }
  bool CurrentDeleted() const;

  // A name without extension gets ".dbf".
  void SetTableName(const std::string& value) override;
  // The fields of a table to write, from the first columnCount declarations (all of
  // them when columnCount <= 0 or beyond their count); replaces earlier declarations.
  void CopyColumnStructure(const std::vector<TDbfColumnDecl>& columns, int32_t columnCount);
  // Declares one more field (Float precision 15).
  void AddColumn(const std::string& name, int16_t dataType, int32_t width) override;

  int32_t GetColumnCount() override;
  std::string GetColumnName(int32_t index) override;
  // Not available for dBase tables: raise Exception.
  int16_t GetColumnType(int32_t index) override;
  int32_t GetColumnWidth(int32_t index) override;
  // The table file's size, and the end of the current record.
  int64_t GetSize() override;
  int64_t GetPosition() override;
  std::u16string GetFieldString(int32_t columnIdx) override;
  void SetFieldString(int32_t columnIdx, const std::u16string& str) override;
  void Open() override;
  void Close() override;
  void First() override;
  void Next() override;
  bool Eof() override { return FEof; }
  void Append() override;
  void Post() override;
  void Flush() override {}

  // Measured: Float columns (their widest value) and text columns (characters the code
  // page lacks).
  bool MeasuresRows() const override { return true; }
  bool MeasuresColumn(int32_t columnIdx) const override;
  void StartMeasuredRow(int32_t rowNo) override;

private:
  void Measure(int32_t columnIdx, const std::u16string& str);
  void NoteUnwritable(int32_t columnIdx, const std::string& why);
  // Reads records from n on up to the next row to show; FEof at the end of the table.
  void ReadFrom(int32_t n);
  void CheckColumn(int32_t columnIdx) const;
  // The code page of the caller's choice.
  uint16_t ChosenCodePage() const;

  ThvFileSystem* FFileSystem;
  std::unique_ptr<TDBaseFile> FDBaseFile;
  std::vector<TDbfColumnDecl> FDeclared;
  int32_t FRecordNo = 0;
  bool FEof = true;
  bool FOpen = false;
  bool FIncludeDeleted = false;
  TQvlCharSet FCharSet = tcsAnsi;
  uint16_t FCodePage = 0;
  // The measuring pass: the row measured, the values that cannot be written and the
  // first of them.
  bool FMeasuring = false;
  int32_t FMeasuredRow = 0;
  int64_t FUnwritable = 0;
  std::string FFirstUnwritable;
};
