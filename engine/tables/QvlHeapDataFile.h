// The heap data file of every ordinary table: a header, then fixed-length records
// numbered from 1 in the order they were appended, each enciphered on its own (one
// EncryptBlock over the record length). Record n lies at the header size +
// (n - 1) * record size. Records are appended, overwritten and cut off at the end only.
//
// Header of levels 5 and 6 (little-endian):
//   0 uint32 tag 0xFF57AA64 | 4 int16 level | 6 uint8 encryption method (public code)
//   7 int32 record count | 11 int32 0 | 15 int32 next record id | 19 int32 0
//   23 index-name area (4502 bytes) | 4525 definition block | record 1 (a multiple of 8192)
// Header of levels 1 to 4: written and read field by field (see WriteOldHeader), record 1
// directly after it.
#pragma once

#include "QvlDataFile.h"

struct TRangeBounds {
  int16_t B_Nr = 0; // column number, 1-based
  double B_von = 0;
  double B_bis = 0;
};

class TQvlHeapDataFile : public TQvlDataFile {
public:
  using TQvlDataFile::TQvlDataFile;
  ~TQvlHeapDataFile() override;

  bool GetCanDelete() override { return false; }
  bool GetIsOpen() override;
  int64_t GetStorageSize() override { return FFileOffset + int64_t(FRecordSize) * FFileSize; }
  int32_t GetRecordCount() override { return FFileSize; }
  int32_t GetIndexNamesOffset() override;
  int32_t GetIndexNamesSize() override;
  int32_t GetRecordCountOffset() override;
  int32_t GetNextRecordIdOffset() override;
  void Open(bool readOnly, bool exclusive, ThvCryptor* cryptor, int32_t& capacity,
            std::string& collationName, TQvlNamedDefs* types, TQvlColumnDefs* columnDefs,
            TQvlNamedDefs* checkDefs, TQvlNamedDefs* keyDefs,
            TQvlNamedDefs* foreignKeyDefs) override;
  int16_t NewFile(int16_t level, ThvCryptor* cryptor, int32_t capacity,
                  const std::string& collationName, TQvlNamedDefs* types,
                  TQvlColumnDefs* columnDefs, TQvlNamedDefs* checkDefs, TQvlNamedDefs* keyDefs,
                  TQvlNamedDefs* foreignKeyDefs) override;
  void Close() override;
  int32_t Clear() override;
  // Cuts the file to the records it holds.
  int32_t Truncate() override;
  int32_t Invalidate() override;
  bool CanAppend() override { return FFileSize < 2147483647; }
  int32_t GetFirstRecordNo() override { return FFileSize > 0 ? 1 : -19; }
  int32_t GetNextRecordNo(int32_t recNo) override {
    return recNo >= 0 && recNo < FFileSize ? recNo + 1 : -19;
  }
  int32_t GetPrevRecordNo(int32_t recNo) override { return recNo >= 2 ? recNo - 1 : -19; }
  int32_t GetLastRecordNo() override { return FFileSize > 0 ? FFileSize : -19; }
  int32_t ReadRecord(int32_t recNo, uint8_t* buffer) override;
  // Unenciphered records lie one after the other in the file: read in one go.
  int32_t ReadRecords(int32_t firstRecNo, int32_t count, uint8_t* buffer) override;
  int32_t WriteRecord(int32_t recNo, const uint8_t* buffer) override;
  int32_t InsertRecord(const uint8_t* buffer) override;
  int32_t InsertRecordUncounted(const uint8_t* buffer) override;
  int32_t Flush() override;
  // Removes the last record (recNo is not used): takes back an append.
  int32_t DeleteRecord(int32_t recNo) override;
  void ReadIndexNames() override;
  int32_t WriteIndexNames() override;
  void DeleteIndexName(int32_t indexNo) override;

  int64_t HeaderSize() const { return FFileOffset; }
  std::vector<TRangeBounds>& BerList() { return FBerList; }

private:
  int32_t StoreRecordCount();
  int32_t GrowToRecords();
  // Appends a record; counted writes the header's record count at once.
  int32_t Append(const uint8_t* buffer, bool counted);
  int32_t PagesForRecords() const;
  int32_t OldHeaderSize() const;
  void BuildOldHeader(TByteWriter& w, int32_t capacity, const std::string& collationName,
                      TQvlColumnDefs& columnDefs, TQvlNamedDefs* checkDefs, TQvlNamedDefs* keyDefs,
                      TQvlNamedDefs* foreignKeyDefs);
  void ParseOldHeader(TByteReader& r, int32_t& capacity, std::string& collationName,
                      TQvlColumnDefs& columnDefs, TQvlNamedDefs* checkDefs, TQvlNamedDefs* keyDefs,
                      TQvlNamedDefs* foreignKeyDefs);
  void OldIndexNameArea(TByteWriter& w) const;
  void OpenCurrent(int32_t& capacity, std::string& collationName, TQvlNamedDefs* types,
                   TQvlColumnDefs* columnDefs, TQvlNamedDefs* checkDefs, TQvlNamedDefs* keyDefs,
                   TQvlNamedDefs* foreignKeyDefs);

  int32_t FFileSize = 0;
  int64_t FFileOffset = 0;
  std::vector<TRangeBounds> FBerList;
  int32_t FOldNameAreaOffset = 0; // levels 1 to 4: where the index-name area lies
  int32_t FOldNextIdOffset = 0;   // levels 1 to 4: 0 when the table has no record id
  bool FCountUnstored = false;   // the header's record count lags behind FFileSize
};
