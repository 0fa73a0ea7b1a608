// Full-text indexes of tables of level 4 and above: for a set of text columns, every word
// of every record is recorded, so that a search finds the records holding given words.
//
// The words live in a dictionary table: column 1 the word (String or WideString), a
// record-id column, and an index over column 1 (its name as the index expression). A word's
// id is the record number of its dictionary record (the dictionary is only ever appended to, so
// record ids and numbers agree). The index reads and writes the dictionary directly as a
// relation (TQvlRelation), under the dictionary's own locks; the base table hands it the
// relation (its own or the catalog's, see TQvlBaseTable::OnOpenDictionary).
//
// File layout (pages of 4096 bytes; page 0):
//   0 uint32 tag 15021999 ($00E537AF), 4 int16 table level, 6 the B-tree header (24
//   bytes), 30 int16 number of indexed columns n, 32 n int16 column numbers, then (level
//   6 only) the separators as int16 count k and k UTF-16 characters, then the dictionary
//   name as int16 length m and m ANSI bytes, then int16 flags (bit 0: new words are added
//   to the dictionary).
// Tree entries, ordered by word id, then record number:
//   0 int32 record number, 4 int32 word id, 8 frequency (levels 4 and 5: 2 bytes; level 6:
//   1 byte with at most 8 indexed columns, else 2), then (level 6 only) the column mask of
//   1, 2, 4 or 8 bytes for at most 8, 16, 32 or 64 columns. Frequencies are clamped to the
//   width; entries of levels 4 and 5 read back with every mask bit set.
//
// Changes of records are staged in a keyword buffer (per word, per record: the change of
// its frequency and which columns now hold it) and applied to the dictionary and the tree
// in one pass (ApplyScan), one tree update per word and record.
#pragma once

#include "QvlBlobData.h"
#include "hvStrUtils.h"
#include "hvTexts.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TQvlBitArray;
class TQvlBookmarkList;
class TQvlBTree;
class TQvlClientStorage;
class TQvlStoragePageSite;
class TQvlRelation;

using TQvlFulltextColumns = std::vector<int16_t>;

// What a full-text search found: one bit per record number of the table (bit i for record
// i + 1). The SQL full-text predicate and the accessors' word filters read it.
class TQvlFulltextResult {
public:
  explicit TQvlFulltextResult(int32_t maxRecordCount);
  TQvlFulltextResult(TQvlFulltextColumns columns, std::string searchExpression,
                     int32_t maxRecordCount);
  ~TQvlFulltextResult();
  static std::unique_ptr<TQvlFulltextResult> CreateCopy(const TQvlFulltextResult& source);
  std::unique_ptr<TQvlFulltextResult> Clone() const { return CreateCopy(*this); }

  const TQvlFulltextColumns& Columns() const { return FColumns; }
  const std::string& SearchExpression() const { return FSearchText; }
  int32_t MaxRecordCount() const;
  void SetMaxRecordCount(int32_t count);

  void Clear();
  void Fill();
  // Record numbers above MaxRecordCount (or below 1) change nothing. The relevance is not
  // kept; the answer is 0.
  int32_t AppendReference(int32_t recordNo, int32_t relevance);
  void RemoveReference(int32_t recordNo);
  bool IsIncluded(int32_t recordNo) const;
  int32_t GetRelevance(int32_t) const { return 0; }
  int32_t HitCount() const;
  std::vector<int32_t> Hits() const;
  void AndFTResult(const TQvlFulltextResult& other);
  void OrFTResult(const TQvlFulltextResult& other);
  void OrNotFTResult(const TQvlFulltextResult& other);
  void IntersectWithBitArray(const TQvlBitArray& bits);
  void CopyFromBitArray(const TQvlBitArray& bits);
  // Mode 1: the list becomes the hits; 2: every hit flips its presence; 3: hits are
  // removed; 6: records that are no hits are removed; any other mode changes nothing.
  void ApplyToBookmarks(TQvlBookmarkList& bookmarks, int32_t mode) const;
  const TQvlBitArray& HitList() const { return *FHitList; }

private:
  TQvlFulltextColumns FColumns;
  std::string FSearchText;
  std::unique_ptr<TQvlBitArray> FHitList;
};

// The staged word changes of one scan.
class TKeywordBuffer {
public:
  struct TReference {
    int32_t RecordNo;
    int16_t FrequencyChange;
    int16_t Column;
    int16_t Count;
    uint64_t Touched;
    uint64_t Present;
  };
  struct TNode {
    std::vector<TReference> References; // oldest first
    int32_t Frequency = 0;              // records the scan added the word to
  };

  TKeywordBuffer();
  void SetCollation(uint32_t localeId, TStrCmpOptions options);
  uint32_t LocaleId() const { return FLocaleId; }
  TStrCmpOptions StrCmpOptions() const { return FStrCmpOptions; }
  void Clear() { FKeywords.clear(); }
  void Reset() { FKeywords.clear(); }
  void ChangeWordFrequency(const std::u16string& word, int32_t recordNo, uint64_t columnMask,
                           int16_t columnNo, int32_t delta);
  int32_t NodeCount() const { return int32_t(FKeywords.size()); }

  struct TWordLess {
    const TKeywordBuffer* Owner;
    bool operator()(const std::u16string& a, const std::u16string& b) const;
  };
  std::map<std::u16string, TNode, TWordLess>& Keywords() { return FKeywords; }

private:
  uint32_t FLocaleId = QuorvelLocale;
  TStrCmpOptions FStrCmpOptions = 0;
  std::map<std::u16string, TNode, TWordLess> FKeywords;
};

class TQvlFullTextSearchCondition;

class TQvlFulltextIndex {
public:
  static constexpr uint32_t Tag = 15021999;
  static constexpr int32_t DefaultPageSize = 4096;
  static constexpr int32_t MaxPageSize = 65536;
  static constexpr int32_t TreeOffset = 6;

  // The storage is owned.
  TQvlFulltextIndex(std::string name, std::unique_ptr<TQvlClientStorage> storage,
                    int16_t tableLevel);
  ~TQvlFulltextIndex();
  TQvlFulltextIndex(const TQvlFulltextIndex&) = delete;
  TQvlFulltextIndex& operator=(const TQvlFulltextIndex&) = delete;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& name) { FName = name; }
  int16_t Version() const { return FTableLevel; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& fileName);
  bool IsOpen() const { return FIsOpen; }
  int32_t PageSize() const { return FPageSize; }
  const std::string& FieldNames() const { return FFieldNames; }
  void SetFieldNames(const std::string& names) { FFieldNames = names; }
  const std::string& DictionaryName() const { return FDictionaryName; }
  void SetDictionaryName(const std::string& name) { FDictionaryName = name; }
  int32_t ColumnCount() const { return int32_t(Columns.size()); }
  bool AutoInsert() const { return FAutoInsert; }
  void SetAutoInsert(bool value) { FAutoInsert = value; }
  void SetOpenMode(bool readOnly, bool exclusive) {
    FReadOnly = readOnly;
    FExclusive = exclusive;
  }
  TQvlClientStorage* Storage() const { return FStorage.get(); }
  TQvlRelation* Dictionary() const { return FDictionary; }
  TKeywordBuffer& KeywordBuffer() { return FKeywordBuffer; }
  bool WideDictionary() const { return FWideDictionary; }

  // The separators without the control characters; setting them below level 6 raises
  // engine error 117.
  std::u16string Separators() const;
  void SetSeparators(const std::u16string& separators);
  static std::u16string DefaultSeparators(int16_t level);

  // The dictionary relation (not owned). Without an index on its column 1 a plain
  // exception "Full-text index needs index on keyword column in dictionary table".
  void SetDictionary(TQvlRelation* dictionary);
  // More than 64 columns: engine error 117.
  void SetColumns(const TQvlFulltextColumns& columns);
  bool IncludesColumn(int16_t columnNo) const;
  // All bits for an empty list, else the bits of the listed columns.
  uint64_t CalcColumnMask(const TQvlFulltextColumns& columnNos) const;

  // Each raises EQvlEngine on failure: NewFile 4 (and the storage is dropped), Open 28
  // with the file name (the index closed), Flush 90.
  void NewFile();
  void Open();
  void Close();
  void Flush();
  void Undo();
  void Update();
  void UpdateDir();
  void Clear();
  bool CheckTree(int32_t& itemCount, int32_t& wrongSortCount);

  void StartScan() { FKeywordBuffer.Reset(); }
  void InsertStrings(const TQvlBlobDataList& strings, int32_t recordNo);
  void RemoveStrings(const TQvlBlobDataList& strings, int32_t recordNo);
  void UpdateStrings(const TQvlBlobDataList& origStrings, const TQvlBlobDataList& newStrings,
                     int32_t recordNo);
  // Drops the staged changes of every word held by more than limit records.
  void EliminateFrequentWords(int32_t limit);
  int32_t GetCurrentWordCount() const { return FKeywordBuffer.NodeCount(); }
  using TProgress = std::function<int32_t(int32_t done, int32_t total)>;
  // Writes the staged changes; raises EQvlEngine (the buffer is then kept).
  void ApplyScan(const TProgress& progress = nullptr, int32_t progressFrom = 0,
                 int32_t progressTo = 0, int32_t progressTotal = 0);

  // The next dictionary word matching pattern ('*' and '?') after (word, recNo): its word
  // id, word and dictionary record number; 0 when there is none. recNo 0 starts afresh.
  int32_t FindWord(const std::u16string& pattern, std::u16string& word, int32_t& recNo);
  // Every entry of a word id: (record number, column mask).
  void ForEachEntry(int32_t wordId, const std::function<void(int32_t, uint64_t)>& visit);
  // Whether record recordNo holds the word in a column of columnMask.
  bool HasEntry(int32_t wordId, int32_t recordNo, uint64_t columnMask);
  // The first record after afterRecNo that holds the word in a column of columnMask; 0
  // when there is none.
  int32_t NextEntry(int32_t wordId, int32_t afterRecNo, uint64_t columnMask);
  // Whether the one record satisfies the expression.
  bool TestRecord(const std::string& searchExpression, uint64_t columnMask, int32_t recordNo);
  // Evaluates the expression into result; a malformed expression never fails (see the
  // search condition's grammar).
  void Search(const std::string& searchExpression, uint64_t columnMask, TQvlFulltextResult& result);

  TQvlFulltextColumns Columns;

  // Entry layout.
  int32_t FrequencyWidth() const;
  int32_t MaskWidth() const;
  int32_t EntrySize() const { return 8 + FrequencyWidth() + MaskWidth(); }

private:
  void BuildColumnMap();
  void WriteHeader();
  void ReadHeader();
  void ScanText(const std::u16string& text, int16_t columnNo, int32_t recordNo, int32_t delta);
  void ScanEntry(const TQvlBlobData& entry, int32_t recordNo, int32_t delta);
  bool IsSeparator(char16_t c) const;
  // The dictionary word id of word, or 0; adds the word when add is set.
  int32_t LookupWord(const std::u16string& word, bool add);
  void SetWordField(uint8_t* record, const std::u16string& word);
  std::u16string GetWordField(const uint8_t* record);
  int16_t WordIndexNo();
  void PutEntry(uint8_t* item, int32_t recordNo, int32_t wordId, int32_t frequency,
                uint64_t mask) const;
  void GetEntry(const uint8_t* item, int32_t& frequency, uint64_t& mask) const;
  void WalkEntries(int32_t wordId, int32_t fromRecNo,
                   const std::function<bool(int32_t recordNo, uint64_t mask)>& visit);

  std::string FName;
  int16_t FTableLevel;
  std::string FFileName;
  std::unique_ptr<TQvlClientStorage> FStorage;
  std::unique_ptr<TQvlStoragePageSite> FPageSite;
  bool FReadOnly = false;
  bool FExclusive = false;
  int32_t FPageSize = DefaultPageSize;
  std::string FFieldNames;
  std::string FDictionaryName;
  bool FWideDictionary = false;
  bool FIsOpen = false;
  TQvlRelation* FDictionary = nullptr;
  int16_t FWordIndexNo = -1;
  int16_t FWordSize = 0; // the word column's maximum length
  std::unique_ptr<TQvlBTree> FTree;
  TKeywordBuffer FKeywordBuffer;
  std::u16string FSeparators; // as stored: at level 6 with the control set in front
  bool FAutoInsert = true;
  std::vector<uint64_t> FColumnMap; // by column number - 1
  std::vector<uint8_t> FItem, FFound;
  std::vector<uint8_t> FWordRecord;
  bool FWordsAdded = false;
};
