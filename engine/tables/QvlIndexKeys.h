// Index names, the file names of a table's files by table level, index definitions from
// field-list texts, and index keys: how they are built from records and compared.
//
// A key (TQvlLongIndexInfo) is the record number it belongs to (int32, 0 when unset)
// followed by the key bytes: the parts of the definition's levels back to back, each the
// level's field in the record layout cut to the level size (a variable-size key of a
// level-6 table keeps only a string part's used characters behind its length, a null part
// only its null byte). Keys order by their parts, level by level (a descending level
// inverted), and equal keys by record number.
#pragma once

#include "QvlIndexDefs.h"
#include "hvBlockPool.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TQvlColumnDefs;

enum TQvlIndexKind : uint8_t { tikUnknown, tikUser, tikTemporary, tikAdl, tikConstraint };

// The link-key part type: a record number in place of a value.
constexpr uint8_t qctLinkKey = 25;

struct TQvlLongIndexInfo {
  int32_t DateiVerweis = 0;
  uint8_t Key[32768];
  // A statement makes a few of these for its index ranges: they come from the thread's kept
  // blocks rather than from the allocator each time.
  static void* operator new(size_t size) { return hvBlockPool::Take(size); }
  static void operator delete(void* block, size_t size) noexcept { hvBlockPool::Give(block, size); }
};

// A key record for the keys of an index of indSize bytes (record number included): those
// bytes are 0, the rest of its 32 KB is left as it comes, since no key of that index reaches
// there (clearing the whole record costs more than a small statement's own work).
std::unique_ptr<TQvlLongIndexInfo> NewIndexInfo(int32_t indSize);

// ---- limits by table level --------------------------------------------------------------
int16_t GetMaxIndexNo(int16_t level);               // 15, or 50 from level 4 on
int32_t GetMaxIndexExpressionLength(int16_t level); // 40 / 255
int32_t GetMaxIndLevelCount(int16_t level);         // 10 / 256
int32_t GetMaxIndSize(int16_t level);               // 512 / 32767

// ---- index names --------------------------------------------------------------------------
TQvlIndexKind GetIndexKind(const std::string& indexName, int16_t level);
// n = 1..99: "tmp001" (level 4 and above), "<title>.$01" below.
std::string TempIndexName(int32_t n, int16_t level, const std::string& stdName);
// The number of a temporary index name; -1 when the name has none.
int32_t TempIndexNoOfName(const std::string& indexName, int16_t level);
// System indexes: -3 primary, -2 record-id index, -1 record-number index, 1..9 link
// indexes. Level 3 and below name them by files of the table title.
std::string GetSysIndexName(int32_t n, int16_t level, const std::string& title);
// The number of a system index name, or -9999.
int32_t SysIndexNoOfName(const std::string& indexName, int16_t level, const std::string& title);

// ---- file names -----------------------------------------------------------------------------
// directory ends with a delimiter (or is empty); tableName has neither directory nor
// extension.
std::string CalcIndexFileName(int16_t level, const std::string& directory,
                              const std::string& tableName, const std::string& indexName);
std::string CalcFullTextFileName(int16_t level, const std::string& directory,
                                 const std::string& tableName, const std::string& indexName);
std::string CalcRelTableFileName(const std::string& tableStdName,
                                 const std::string& relationColumnName, int16_t level);
// The file name without directory; only ".dat" and ".qvlt" are removed.
std::string CalcStdTableName(const std::string& tableName);

enum TQvlTableFileKind : uint8_t { tfkData, tfkMemo, tfkBlob, tfkLock, tfkMoveLog, tfkRedo };
// The file of a table by its stem (file name without extension); linkTable for the link
// table of a relation column below level 6.
std::string TableFileName(const std::string& stem, TQvlTableFileKind kind, int16_t level,
                          bool linkTable = false);

// ---- definitions ----------------------------------------------------------------------------
bool CanIndexColumnType(int16_t columnType);
// A field-list text ("-Name,City:10", column names or numbers) into def: 0, or
// the code of the last error met (98 invalid item, 61 too many levels); every item is
// examined. The key size is computed on success.
int16_t BuildFieldListDefinition(const std::string& specification, const TQvlColumnDefs& columns,
                                 int16_t level, bool unique, TQvlSortDef& def);
// 0, or the first violation: 117 variable size below level 6, 98 a level that does not
// match its column, 11 a key size outside 1 .. GetMaxIndSize.
int16_t CheckIndexDefinition(const TQvlSortDef& def, const TQvlColumnDefs& columns, int16_t level);

// ---- keys -------------------------------------------------------------------------------------
// What the comparison needs beyond the definition: the columns (null bytes, collations) and
// the table level. The calculated indexes compare under locale DefaultLocale.
struct TQvlKeyOrder {
  // What a comparison needs of one column, taken from its definition once.
  struct TColumn {
    uint32_t Locale = 0;
    TStrCmpOptions Options = 0;
    bool NullByte = false;
    int32_t Size = 0; // the column's size
  };
  const TQvlColumnDefs* Columns = nullptr;
  int16_t Level = 6;
  TStrCmpOptions Options = 0;
  uint32_t DefaultLocale = QuorvelLocale;
  // One entry per column, filled by Refresh; used while it has as many entries as there
  // are columns (comparisons then ask no definition for its type).
  std::vector<TColumn> ColumnInfo;
  void Refresh();
};

// Builds the key of a record: answers the item size (4 + the key length). linkRecordNo
// answers the record number of a record id in the linked table of a link column.
int32_t
CalcIndexInfoH(const uint8_t* recBuffer, const TQvlSortDef& def, int32_t recordNo,
               TQvlLongIndexInfo& info, const TQvlColumnDefs& columns, int16_t level,
               const std::function<int32_t(int16_t columnNo, int32_t recordId)>& linkRecordNo = {});
// -1, 0 or 1. Sizes are the parts' stored lengths; fieldSize the field's size.
int CompareFields(const uint8_t* value1, const uint8_t* value2, int16_t dataType, int32_t size1,
                  int32_t size2, int32_t fieldSize, bool hasNullByte, uint32_t localeId,
                  TStrCmpOptions options, int16_t level);
// x < y; equal keys clear unique and order by record number.
bool IndexLess(const uint8_t* x, const uint8_t* y, bool& unique, TStrCmpOptions options,
               const TQvlSortDef& def, const TQvlKeyOrder& order);
// The key order as a tree's compare function: self is a TQvlKeyOrder, param the
// definition.
bool IndexLessFunction(void* self, const void* item1, const void* item2, void* param);
// The number of leading levels that compare equal.
int32_t FindSortKeyDiff(const uint8_t* value1, const uint8_t* value2, const TQvlSortDef& def,
                        const TQvlKeyOrder& order);
bool IsSameIndexKey(const uint8_t* value1, const uint8_t* value2, const TQvlSortDef& def,
                    const TQvlKeyOrder& order);
// Whether keys of definition a under order of a and keys of b under order of b compare
// alike wherever their parts hold the same values: the same levels (but the columns they
// take), and each level's column compared with the same settings; a level's column may
// hold NULL in b only, which comes before every value there.
bool SameKeyComparison(const TQvlSortDef& a, const TQvlKeyOrder& orderA, const TQvlSortDef& b,
                       const TQvlKeyOrder& orderB);
// Signed 32-bit numbers at the offsets: -1, 0, 1.
int DataFileOnCompareKeys(const uint8_t* key1, int32_t offset1, const uint8_t* key2,
                          int32_t offset2);
// Length-prefixed UTF-16 words compared without regard to case, then the int32 after them.
int CompareFTKeys(const uint8_t* key1, int32_t offset1, const uint8_t* key2, int32_t offset2);
