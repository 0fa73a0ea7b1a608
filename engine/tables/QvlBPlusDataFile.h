// The B+tree data file: whole records as items of a B+tree ordered by their record id (the
// signed 32-bit value in their first four bytes), so records can be deleted physically and
// read in id order. Records are stored as they are, not enciphered; the definition block
// is enciphered as in every data file.
//
// Page 0 (little-endian):
//   0 int32 tag 20012002 | 4 int16 level | 6 int32 next record id
//   10 uint8 encryption method (public code) | 11 B+tree header (22 bytes)
//   33 index-name area (4502 bytes) | 4535 definition block, over the following pages
// The tree's pages start after the definition block: the tree header's page count
// includes page 0 and the definition pages, so a new page never lands in them and Flush
// never cuts the file into them. Pages are 4096 bytes, larger (a power of two) only for
// records that a 4096-byte page cannot hold; the tree header keeps the size.
#pragma once

#include "QvlDataFile.h"

#include <vector>

class TQvlBPlusTree;

class TQvlBPlusDataFile : public TQvlDataFile {
public:
  static constexpr int32_t BPlusTag = 20012002;
  static constexpr int32_t TreeOffset = 11;

  TQvlBPlusDataFile(TQvlServices* services, std::unique_ptr<TQvlClientStorage> storage);
  ~TQvlBPlusDataFile() override;

  bool GetCanDelete() override { return true; }
  bool GetIsOpen() override;
  int64_t GetStorageSize() override;
  int32_t GetRecordCount() override;
  int32_t GetIndexNamesOffset() override { return 33; }
  int32_t GetRecordCountOffset() override { return 0; }
  int32_t GetNextRecordIdOffset() override { return 6; }
  void Open(bool readOnly, bool exclusive, ThvCryptor* cryptor, int32_t& capacity,
            std::string& collationName, TQvlNamedDefs* types, TQvlColumnDefs* columnDefs,
            TQvlNamedDefs* checkDefs, TQvlNamedDefs* keyDefs,
            TQvlNamedDefs* foreignKeyDefs) override;
  // -9999 (error 117 recorded) when the first column is not a record id; -72, -3; a
  // cryptor that cannot be initialised raises EQvlEngine 186.
  int16_t NewFile(int16_t level, ThvCryptor* cryptor, int32_t capacity,
                  const std::string& collationName, TQvlNamedDefs* types,
                  TQvlColumnDefs* columnDefs, TQvlNamedDefs* checkDefs, TQvlNamedDefs* keyDefs,
                  TQvlNamedDefs* foreignKeyDefs) override;
  void Close() override;
  int32_t Clear() override;
  int32_t Flush() override;
  int32_t Undo() override;
  int32_t Invalidate() override;
  void UpdateDir() override;
  bool CanAppend() override { return true; }
  int32_t GetFirstRecordNo() override;
  int32_t GetNextRecordNo(int32_t recNo) override;
  int32_t GetPrevRecordNo(int32_t recNo) override;
  int32_t GetLastRecordNo() override;
  // -19 (error 19 recorded) when no record has that id.
  int32_t ReadRecord(int32_t recNo, uint8_t* buffer) override;
  int32_t WriteRecord(int32_t recNo, const uint8_t* buffer) override;
  int32_t InsertRecord(const uint8_t* buffer) override;
  int32_t DeleteRecord(int32_t recNo) override;
  void DeleteIndexName(int32_t) override {}

  // The page size a record of recordSize bytes needs.
  static int32_t TreePageSizeFor(int32_t recordSize);
  int32_t FirstTreePage() const { return FFirstTreePage; }

private:
  int32_t PageSize() const;
  // Runs a tree operation; page-manager failures become engine error code (recorded).
  template <class TOp> int32_t TreeCall(int16_t code, TOp op);
  int32_t Step(int32_t recNo, bool next);
  void MakeTree();

  std::unique_ptr<TQvlBPlusTree> FTree;
  std::vector<uint8_t> FTempItem;
  int32_t FFirstTreePage = 1;
};
