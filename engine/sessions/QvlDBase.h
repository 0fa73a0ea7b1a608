// dBase table files: the file header, the field descriptors, fixed-size records and the
// memo files, read and written through an engine file system.
//
// Table file (".dbf"), little-endian:
//   0   32        header: version (0x03 dBase III, 0x83 dBase III with memo, 0x8B dBase IV
//                 with memo, 0xF5 FoxPro with memo), date of the last change (year - 1900,
//                 month, day), record count (32-bit at 4), header size (16-bit at 8),
//                 record size (16-bit at 10), the language driver (at 29: the code page
//                 of the texts, DbfLanguageDriverCodePage), the other bytes zero
//   32  32 * n    field descriptors: name (11 bytes, zero-padded), type letter (C, N, F, D,
//                 L, M), offset in the record (32-bit), width, decimals, 14 zero bytes
//   32 + 32 * n   0x0D ends the descriptors (header size = 32 * n + 33; other programs may
//                 leave more bytes before the records, never fewer)
//   header size   the records, each the record size: a deletion flag (blank, or '*' for a
//                 deleted record) and the fields back to back
//   end           0x1A after the last record
// Memo files:
//   ".dbt" written (dBase III): 512-byte blocks; block 0 holds the next free block number
//     (32-bit) and zeros. A memo fills whole blocks from a free one: its bytes, then 0x1A
//     up to the end of its last block (a memo of exactly k blocks gets one more block of
//     0x1A). The memo field holds the first block number, right-aligned in 10 characters.
//   ".dbt" of dBase IV: blocks of the size at offset 20 of block 0 (512 unless it is a
//     multiple of 512); every memo begins with 8 bytes FF FF 08 00 and its length
//     (32-bit, counting those 8 bytes).
//   ".fpt" (FoxPro): big-endian; block 0 holds the next free block (32-bit) and at offset
//     6 the block size (16-bit); the header fills the first 512 bytes; every memo begins
//     with its type (32-bit) and its length (32-bit, without the 8 bytes).
// Memo file names are the table file's name with the extension replaced, resolved without
// regard to letter case.
//
// Results: 0 success, negative codes for failures, with a message in ErrorText: stream
// codes negated (QvlStream.h), or the codes below.
#pragma once

#include "QvlStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ThvFileSystem;
struct TDbfColumnDecl;

enum : int16_t {
  dbfVersionRefused = 200, // not a dBase III, dBase IV or FoxPro table
  dbfDamaged = 201,        // a header, descriptor or record that cannot be right
  dbfMemoDamaged = 202,    // a memo field or memo block that cannot be right
  dbfNoMemoFile = 203,     // a memo is read, and no memo file could be opened
  dbfNoFields = 204,       // a table to create has no fields
  dbfBadValue = 205        // a value that does not fit its field
};

constexpr uint8_t dbfEndOfFile = 0x1A;
constexpr int32_t dbfDbtBlockSize = 512;
constexpr int32_t dbfMaxNumberWidth = 20; // the widest "N" field dBase programs read
constexpr int32_t dbfMaxDecimals = 15;

// The code page of a language driver byte as dBase and FoxPro define them; 0 for 0 and
// for a byte this engine does not know.
uint16_t DbfLanguageDriverCodePage(uint8_t languageDriver);
// The language driver byte that names a code page; 0 when there is none.
uint8_t DbfLanguageDriverOf(uint16_t codePage);
// The decimals of the field of a Float column of the given scale.
int32_t DbfFloatDecimals(int32_t scale);
// A number as an "N" field holds it: fixed notation with the decimals, '.' as separator;
// empty for a value that is no finite number.
std::string DbfNumberText(double value, int32_t decimals);

// The 32-byte header.
struct TDbfHeader {
  uint8_t Version = 0;
  uint8_t Jahr = 0;
  uint8_t Monat = 0;
  uint8_t Tag = 0;
  uint32_t Anzahl = 0;  // record count
  uint16_t Offset = 0;  // header size
  uint16_t RecSize = 0; // record size
  uint8_t LanguageDriver = 0;
};

// One field descriptor, with its place in the record.
struct TDbfColumnDefinition {
  char LabelString[11] = {};
  char Typ = 0;
  uint32_t RecOfs = 0;
  uint8_t Len = 0;
  uint8_t Dezimal = 0;
};

struct TDBaseFile {
  TDBaseFile();
  ~TDBaseFile();

  ThvFileSystem* FileSystem = nullptr;
  std::string FileName;
  std::unique_ptr<ThvFileSystemQvlStream> m_f;
  std::unique_ptr<ThvFileSystemQvlStream> MemoFile;
  std::string MemoFileName;
  bool MemoOffen = false;     // the memo file was opened, or tried
  bool IsDBT = false;         // the memo file is a ".dbt" file (not ".fpt")
  bool MemoHasHeader = false; // every memo begins with an 8-byte block header
  int32_t CurrentMemoBlockNo = 0;
  int32_t MemoBlockSize = dbfDbtBlockSize;
  int64_t MemoFileSize = 0;
  uint16_t DBFRec = 0; // number of fields
  TDbfHeader Struktur;
  std::vector<TDbfColumnDefinition> Labels;
  std::vector<uint8_t> E; // the record buffer
  std::string ErrorText;
};

// Fields from the first columnCount declarations (all when columnCount <= 0 or beyond).
// Field names: the column name in ANSI, German umlauts expanded, '-' dropped, cut to 10
// characters, ASCII letters upper-cased. 0.
int16_t DbfCopyStructure(TDBaseFile& file, const std::vector<TDbfColumnDecl>& columns,
                         int32_t columnCount);
// Creates the table file (and the ".dbt" file when there is a memo field) with the
// structure set by DbfCopyStructure.
int16_t DbfCreate(ThvFileSystem& fileSystem, const std::string& fileName, TDBaseFile& file);
// Opens a table for reading: checks the header and the descriptors against each other
// and the file's size; opens the memo file at the first memo field.
int16_t DbfOpen(ThvFileSystem& fileSystem, const std::string& fileName, TDBaseFile& file);
void DbfClose(TDBaseFile& file);
// Record n (from 1) into the buffer: 0 read, 1 end of table (nothing or only the final
// 0x1A left, a record starting with 0x1A, or a record cut short beyond the header's record
// count: an append that never finished), negative on failure.
int16_t DbfReadRecord(TDBaseFile& file, int32_t n);
// Writes the buffer as record n; -1 appends (and counts) a record. The appended record and
// the new 0x1A go out in one write, then the record count.
int16_t DbfWriteRecord(TDBaseFile& file, int32_t n);
// A blank record: not deleted, every field empty.
void DbfInitRecord(TDBaseFile& file);
bool DbfRecordDeleted(const TDBaseFile& file);
// The name of field n (from 1) up to its first zero byte (8-bit text).
std::string DbfGetColumnName(const TDBaseFile& file, int32_t n);
// The text of field n (from 1) of the buffer (8-bit text of the file's code page).
int16_t DbfGetFieldString(TDBaseFile& file, int32_t n, std::string& text);
int16_t DbfSetFieldString(TDBaseFile& file, int32_t n, std::string_view text);
// Writes a memo into the ".dbt" file: its first block, or negative on failure.
int32_t DbfWriteMemo(TDBaseFile& file, std::string_view text);
int16_t DbfReadMemo(TDBaseFile& file, int64_t block, std::string& text);
