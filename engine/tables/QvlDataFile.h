// A table's data file: the abstract form the base table works with (records by record
// number, the index-name list and the next record id in the header), and what both forms
// share: header access through a page site, the enciphered definition block of levels 5
// and 6, the level-5/6 index-name area and the making of column definitions from stored
// fields.
//
// Level-5/6 index-name area (GetIndexNamesOffset, 4502 bytes): int16 count n, then 50
// slots of 90 bytes; slot i at +2 + 90 * i holds int16 length L and L UTF-16 characters
// (at most 44). Slots beyond the count are zero.
//
// Definition block (levels 5 and 6): int32 L (plain), then L bytes enciphered as one
// piece with the table's cipher: check text, password, collation, capacity, record size,
// record-id index, (level 6) user types, columns, candidate keys, checks, foreign keys,
// then zeros so that the block ends on a multiple of 8192 with at least 8193 bytes of
// padding: L = ((position + 4 + content + 16384) div 8192) * 8192 - position - 4.
#pragma once

#include "QvlArgs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TQvlServices;
class TQvlClientStorage;
class TQvlStoragePageSite;
class ThvCryptor;
class TQvlEncryption;
class ThvFileSystem;
class TQvlColumnDefs;
class TQvlColumnDef;
class TQvlNamedDefs;
class TByteWriter;
class TByteReader;

class TQvlDataFile {
public:
  static constexpr uint32_t HeapTag = 0xFF57AA64;
  static constexpr int32_t MaxIndexNames = 50;
  static constexpr int32_t IndexNameSlot = 90;
  static constexpr int32_t MaxColumns = 1000;

  // The storage is owned; it is opened by the caller before Open.
  TQvlDataFile(TQvlServices* services, std::unique_ptr<TQvlClientStorage> storage);
  virtual ~TQvlDataFile();
  TQvlDataFile(const TQvlDataFile&) = delete;
  TQvlDataFile& operator=(const TQvlDataFile&) = delete;

  virtual bool GetCanDelete() = 0;
  virtual bool GetIsOpen() = 0;
  virtual int64_t GetStorageSize() = 0;
  virtual int32_t GetRecordCount() = 0;
  virtual int32_t GetIndexNamesOffset() = 0;
  virtual int32_t GetIndexNamesSize() { return 4502; }
  virtual int32_t GetRecordCountOffset() = 0;
  virtual int32_t GetNextRecordIdOffset() = 0;
  // Reads the header. Capacity and collationName are outputs; the lists (each may be
  // null) are filled, the key list cleared first. Failures raise EQvlEngine: 38 wrong
  // password or key, 134 corrupt or unknown header, 124 old version, 2 read failure.
  virtual void Open(bool readOnly, bool exclusive, ThvCryptor* cryptor, int32_t& capacity,
                    std::string& collationName, TQvlNamedDefs* types, TQvlColumnDefs* columnDefs,
                    TQvlNamedDefs* checkDefs, TQvlNamedDefs* keyDefs,
                    TQvlNamedDefs* foreignKeyDefs) = 0;
  // Creates the file and writes the header: 0 or a negative engine code (recorded).
  virtual int16_t NewFile(int16_t level, ThvCryptor* cryptor, int32_t capacity,
                          const std::string& collationName, TQvlNamedDefs* types,
                          TQvlColumnDefs* columnDefs, TQvlNamedDefs* checkDefs,
                          TQvlNamedDefs* keyDefs, TQvlNamedDefs* foreignKeyDefs) = 0;
  // Clears the index names, frees the page site, closes the storage; does not flush.
  virtual void Close();
  virtual int32_t Clear() = 0;
  virtual int32_t Truncate() { return 0; }
  // 0, or -3 with error 3 recorded when the page manager cannot write.
  virtual int32_t Flush();
  virtual int32_t Undo();
  virtual int32_t Invalidate() = 0;
  virtual void UpdateDir();
  virtual bool CanAppend() = 0;
  // Record numbers; -19 when there is no such record.
  virtual int32_t GetFirstRecordNo() = 0;
  virtual int32_t GetNextRecordNo(int32_t recNo) = 0;
  virtual int32_t GetPrevRecordNo(int32_t recNo) = 0;
  virtual int32_t GetLastRecordNo() = 0;
  virtual int32_t ReadRecord(int32_t recNo, uint8_t* buffer) = 0;
  // Records firstRecNo to firstRecNo + count - 1, one after the other into buffer: 0, or
  // the first failing record's negative code (recorded; the records before it are read).
  virtual int32_t ReadRecords(int32_t firstRecNo, int32_t count, uint8_t* buffer);
  virtual int32_t WriteRecord(int32_t recNo, const uint8_t* buffer) = 0;
  // The new record number, or a negative code.
  virtual int32_t InsertRecord(const uint8_t* buffer) = 0;
  // InsertRecord for a file nobody else reads while it is open: a file that keeps its
  // record count in the header may write it when the file is flushed or closed.
  virtual int32_t InsertRecordUncounted(const uint8_t* buffer) { return InsertRecord(buffer); }
  virtual int32_t DeleteRecord(int32_t recNo) = 0;
  virtual void ReadIndexNames();
  virtual int32_t WriteIndexNames();
  virtual void DeleteIndexName(int32_t indexNo) = 0;

  // The next record id from the header, written back plus 1.
  int32_t ObtainNewRecordId();
  // Gives the last id handed out back (nothing when recordId is not the last one).
  void RevokeRecordId(int32_t recordId);
  int32_t ReadNextRecordId();
  void WriteNextRecordId(int32_t recordId);
  void SetNextRecordId(int32_t recordId) { FNextRecordId = recordId; }

  bool IsOpen() { return GetIsOpen(); }
  int16_t Version() const { return FLevel; }
  ThvFileSystem* FileSystem() const;
  int32_t RecordCount() { return GetRecordCount(); }
  int64_t StorageSize() { return GetStorageSize(); }
  int32_t RecordSize() const { return FRecordSize; }
  std::vector<std::string>& IndexNames() { return FIndexNames; }
  const std::string& FileName() const;
  TQvlClientStorage* Storage() const { return FStorage.get(); }
  // Set before Open for a forced open (a repair): a file cut inside its records opens with
  // the whole records before the cut rather than failing; the header keeps its count until
  // the table is replaced, and LostRecords says how many of them the file no longer holds.
  void SetKeepWholeRecords(bool keep) { FKeepWholeRecords = keep; }
  int32_t LostRecords() const { return FLostRecords; }

protected:
  // Len bytes from byte position pos, deciphered when asked: 0, or -2 with error 2
  // recorded (also for a range beyond the file).
  int32_t ReadData(void* dest, int32_t len, bool decipher, int64_t pos);
  // Writes from a copy (enciphered when asked), so the caller's buffer never changes:
  // 0 or -3 (nothing recorded).
  int32_t WriteData(const void* source, int32_t len, bool encipher, int64_t pos);
  // -72 when the file exists, -3 when it cannot be made (both recorded), else 0.
  int32_t CreateStorageFile();
  int16_t SetError(int16_t code, const TQvlArgs& args);
  [[noreturn]] void RaiseError(int16_t code, const TQvlArgs& args);
  void ReadDefinitionBlock(int64_t& position, int32_t& capacity, std::string& collationName,
                           TQvlNamedDefs* types, TQvlColumnDefs* columnDefs,
                           TQvlNamedDefs* checkDefs, TQvlNamedDefs* keyDefs,
                           TQvlNamedDefs* foreignKeyDefs);
  // Raises EQvlEngine 3 when the block cannot be written.
  void WriteDefinitionBlock(int64_t& position, int32_t capacity, const std::string& collationName,
                            TQvlNamedDefs* foreignKeyDefs, TQvlNamedDefs* keyDefs,
                            TQvlNamedDefs* checkDefs, TQvlColumnDefs* columnDefs,
                            TQvlNamedDefs* types);
  std::unique_ptr<TQvlColumnDef> CreateColumnDef(const std::string& name, int16_t columnType,
                                                 const std::string& tableCollation, int16_t level,
                                                 const std::string& extra, uint32_t options,
                                                 int16_t precision, int16_t size);
  void AddColumnDef(TQvlColumnDefs& columnDefs, std::unique_ptr<TQvlColumnDef> def);
  std::unique_ptr<TQvlColumnDef> MakeColumnDef(const std::string& name, int16_t columnType,
                                               const std::string& tableCollation, int16_t level,
                                               const std::string& extra, uint32_t options,
                                               int16_t precision, int16_t size);
  // The level-5/6 index-name area as bytes, and back.
  void BuildIndexNameArea(TByteWriter& w);
  void ParseIndexNameArea(TByteReader& r);
  TQvlEncryption* Cipher() const;
  // The password as the table's cryptor gives it (empty when it has none).
  std::string CryptorPassword() const;

  TQvlServices* FServices;
  int16_t FLevel = -1;
  std::unique_ptr<TQvlClientStorage> FStorage;
  std::unique_ptr<TQvlStoragePageSite> FPage;
  ThvCryptor* FCryptor = nullptr;
  std::vector<std::string> FIndexNames;
  int32_t FNextRecordId = 0;
  uint16_t FRecordSize = 0;
  bool FKeepWholeRecords = false;
  int32_t FLostRecords = 0;

private:
  std::vector<uint8_t> FWriteCopy;
};

// The check text's fixed letters and their positions in the 40 letters.
constexpr int QvlCheckTextLength = 40;
std::u16string MakeDefinitionCheckText();
bool IsDefinitionCheckText(const std::u16string& text);
