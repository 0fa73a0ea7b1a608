// One index of a table in a file of its own: the tree that holds the keys (a classic
// B-tree of fixed-size keys or a B+tree of variable-size keys) and the index definition
// stored after the tree header.
//
// Page 0:
//   level 4 and above: 0 uint32 tag (0xA66678C9 B+tree, 0x00E537AF B-tree), 4 int16 table
//   level, 6 tree header; levels 1 to 3: tree header at 0 (no tag).
//   H = tree offset + tree header size, the trailer:
//   level 4 and above: H int32 item count, H+4 reserved, H+5 calculated flag, H+6 unique
//   flag, H+7 int16 level count, then for an expression index H+9 result type (1 byte),
//   H+10 int16 result size, H+12 int16 n, H+14 n UTF-16 characters of the source, then
//   int16 key size; for a field list from H+9 five bytes per level (int16 column number
//   with bit 15 for descending, int16 part size, type byte), then int16 key size.
//   levels 1 to 3: H the 50-byte vector form of the definition, H+50 reserved, H+51 int32
//   item count, H+55 key size (written as 32 bits, read as 16).
// A key (IndSize bytes) is the record number followed by the key bytes.
#pragma once

#include "QvlArgs.h"
#include "QvlIndexKeys.h"
#include "QvlTreeBase.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TQvlServices;
class TQvlBPlusTree;
class TQvlClientStorage;
class TQvlStoragePageSite;

using TQvlErrorFunction = std::function<void(int16_t code, const TQvlArgs& args)>;
// Delivers the next key into key with its size; false when there are no more.
using TQvlGetIndexItemFunction =
    std::function<bool(void* param, uint8_t* key, int16_t& keySize, bool& ordered)>;
using TQvlProgressFunction = std::function<void(int32_t done, int32_t count)>;

class TQvlIndexFile {
public:
  static constexpr uint32_t BPlusTag = 0xA66678C9;
  static constexpr uint32_t BTreeTag = 0x00E537AF;

  // The storage is owned.
  TQvlIndexFile(TQvlServices* services, int16_t version,
                std::unique_ptr<TQvlClientStorage> storage);
  ~TQvlIndexFile();
  TQvlIndexFile(const TQvlIndexFile&) = delete;
  TQvlIndexFile& operator=(const TQvlIndexFile&) = delete;

  // -61 (nothing recorded, the definition not taken) when it has more levels than the
  // table level allows.
  int16_t SetIndexDefinition(std::unique_ptr<TQvlSortDef> indexDef);
  void SetName(const std::string& name) { FName = name; }
  // The table the index belongs to: a damaged file's error names it beside the file.
  void SetTableName(const std::string& name) { FTableName = name; }
  void SetKind(TQvlIndexKind kind) { FKind = kind; }
  void SetUnique(bool unique) { FIndexDef->IsUnique = unique; }
  void SetPrimary(bool primary);
  void SetCompareFunction(TVglFun compare) { FCompareFunction = compare; }
  void SetOnError(TQvlErrorFunction onError) { FOnError = std::move(onError); }
  void SetOpenMode(bool readOnly, bool exclusive) {
    FReadOnly = readOnly;
    FExclusive = exclusive;
  }
  // The name with ".ind" or ".qvli" (any case) or without extension names this index.
  bool IsSameName(const std::string& name) const;
  int32_t CalcPageSizeForCapacity(int64_t capacity) const;
  std::unique_ptr<uint8_t[]> CreateLongIndexInfo() const;
  // Work key buffer index (0 to 4), made on first use.
  uint8_t* GetWorkInfo(int32_t index);

  // Each answers 0 or a negated code after reporting through OnError. NewStorage and Open
  // need the compare function set first.
  int16_t NewStorage(int16_t version, int32_t pageSize); // -4
  // Empties an open index anew from its definition, in its own file and page size, without
  // reading the old tree (damaged pages included). The change is the storage's like any
  // other: the old keys stay in the file until the next flush. -90, and the file closed
  // with its unflushed changes dropped, when it fails.
  int16_t Renew();
  int16_t Open(); // -37 missing, -28 unreadable
  // Reads only the definition from page 0 of a closed file into IndexDef, leaving the file
  // closed: a file whose tree pages are damaged or cut off still tells how its keys are
  // made, so it can be built anew. -37 missing, -28 page 0 unreadable (error 28 with the
  // table and the file).
  int16_t ReadDefinition();
  int16_t Close(); // -10
  int16_t Flush(); // -90
  int16_t Undo();
  int16_t Update();
  void UpdateDir();
  int16_t BulkInsert(void* param, int32_t count, const TQvlGetIndexItemFunction& getItem,
                     const TQvlProgressFunction& progress);

  // Key operations: 0 on success (Erster_Index 1 for an empty index; searches pass the
  // tree's 1 and -1 on); failures report 91 (reads) or 90 (writes).
  int16_t Suche_Index(uint8_t* key);
  // Whether two keys name the same record and compare equal under the index's order: the
  // bytes behind a value's end may differ between a key written and one computed again.
  bool SameKey(const uint8_t* a, const uint8_t* b) const;
  int16_t Naechster_Index(uint8_t* key);
  // Walks every key in order from the first: each in key (IndSize bytes) while visit
  // answers true. 0, or the failure of the walk (error 91 recorded). The caller holds the
  // table's read lock for the whole walk.
  int16_t WalkKeys(uint8_t* key, const std::function<bool()>& visit);
  int16_t Vorheriger_Index(uint8_t* key);
  int16_t Erster_Index(uint8_t* key);
  int16_t Letzter_Index(uint8_t* key);
  // The key at position (0 the first) in the index's order: 0, 1 none there, -1 when the
  // index's tree can only step there (the caller then steps).
  int16_t KeyAt(int32_t position, uint8_t* key);
  int16_t Add_Index(const uint8_t* item, int32_t itemSize);
  // Deleting a key that is not there changes nothing, the item count included.
  int16_t Loesche_Index(const uint8_t* key);
  // Deletes oldKey and adds newItem, in oldKey's place where the order allows: a record's
  // key whose record number changed keeps its place unless another key sorts between.
  int16_t Replace_Index(const uint8_t* oldKey, const uint8_t* newItem, int32_t itemSize);
  int16_t Clear_Index();
  // While on, every key added comes after the index's last one in its order (the caller
  // answers for that): the tree appends it without a comparison.
  void SetAddsInOrder(bool on) {
    if (BTree) BTree->SetInsertsInOrder(on);
  }

  TQvlIndexKind Kind() const { return FKind; }
  const std::string& Name() const { return FName; }
  const std::string& FileName() const;
  TQvlSortDef& IndexDef() const { return *FIndexDef; }
  bool MustBeUnique() const { return FIndexDef->IsUnique || FIsPrimary; }
  bool ReadOnly() const { return FReadOnly; }
  bool Exclusive() const { return FExclusive; }
  int32_t ItemCount();
  bool Calculated() const { return IsOpen && FIndexDef->IsCalculated; }
  int16_t Version() const { return BTree ? BTree->Version() : FVersion; }
  bool Unique() const { return FIndexDef->IsUnique; }
  bool IsPrimaryKey() const { return FIsPrimary; }
  bool IsAutomatic() const { return FKind == tikAdl || FKind == tikConstraint; }
  int32_t IndSize() const;
  TQvlClientStorage* Storage() const { return FStorage.get(); }

  std::unique_ptr<TQvlTreeBase> BTree;
  bool IsOpen = false;
  bool IsLost = false;

private:
  int32_t KeyReach() const;
  // Tells a B+tree of this file how its items are read and what every sound one holds.
  void TuneTree(TQvlBPlusTree& tree) const;
  // Whether the key order keeps every item distinct (see TQvlBPlusTree::SetDistinctItems).
  bool DistinctItems() const;
  int16_t Fail(int16_t code, const std::string& arg);

public:
  // Fail for a file whose pages do not hold together (or cannot be read): the code's text
  // followed by the table and the file.
  int16_t FailDamaged(int16_t code, const std::string& arg);
  // " (table "T", file "F")": where a damaged index lies, for an error's text.
  std::string Whereabouts() const;
  // Whether the file is there though it does not open (then it is damaged, not missing),
  // and the text of error 95 for it, with its table and file.
  bool FileIsThere() const;
  std::string CorruptText() const;

private:
  // A new empty tree with its header and trailer from page 0 of the open storage; raises.
  void InitTree(int16_t version, int32_t pageSize);
  // Opens the storage and reads page 0: the tree object for its tag (not opened yet) and
  // the definition into IndexDef; raises. CloseHead drops what it made.
  void OpenHead();
  void CloseHead();
  void WriteTrailer();
  std::unique_ptr<TQvlSortDef> ReadTrailer(int32_t offset);
  void SetItemCount(int32_t count);
  template <class TOp> int16_t KeyCall(int16_t code, TOp op);

  TQvlServices* FServices;
  TQvlIndexKind FKind = tikUnknown;
  int16_t FVersion;
  std::unique_ptr<TQvlSortDef> FIndexDef;
  std::array<std::unique_ptr<uint8_t[]>, 5> FWorkInfos;
  int32_t FItemCountOffset = 0;
  std::string FName;
  std::string FTableName;
  std::unique_ptr<TQvlClientStorage> FStorage;
  std::unique_ptr<TQvlStoragePageSite> FPageSite;
  bool FReadOnly = false;
  bool FExclusive = false;
  TQvlErrorFunction FOnError;
  TVglFun FCompareFunction;
  bool FIsPrimary = false;
  std::vector<uint8_t> FStepKey;
};
