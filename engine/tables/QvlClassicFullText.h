// The classic full-text index of tables below level 4: the words of chosen columns of a
// main table, each held once in a word table (its record id is the word id) and tied to
// the records that contain it by the entries of a relation table (word id, record number,
// record id, mask).
//
// TFullTextScanner gathers the words of a build: characters of words (letters, codes above
// 255 and the caller's extra characters), HTML tags skipped and entities decoded (mode bit
// 8), a stop list, per-record exclusion words, a cut for words held by too many records,
// and key entries handed out in bounded memory. ClassicFullTextSearch evaluates a search
// expression of words, wildcard patterns, operators and parentheses over a word source.
//
// Build modes (a flag word):
//   1  keep the words of the existing word table, number new words after them
//   2  add no new words: only words already kept are indexed
//   4  minimal: entries only in the relation table's link index (storage layer)
//   8  HTML: tags skipped, entities decoded
//   16 no scan: only the word table is written again from the kept words
#pragma once

#include "QvlRltnIdx.h"
#include "hvTexts.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class TQvlBitArray;
class ThvFileSystem;
class TQvlBaseTable;
class TQvlRelation;
struct TQvlLongIndexInfo;

constexpr uint16_t cftKeepWords = 1;
constexpr uint16_t cftNoNewWords = 2;
constexpr uint16_t cftMinimal = 4;
constexpr uint16_t cftHtml = 8;
constexpr uint16_t cftNoScan = 16;

// Letters of the ANSI ranges and every code above 255.
bool IsScanWordChar(char16_t c);
// The character of an HTML entity name ("uuml", "amp", "#246", "#x151"); 63 ('?') for a
// name it does not know.
int32_t DecodeHtmlEntity(const std::u16string& name);

// The stop list: the lines of a text file in the ANSI code page, without duplicates,
// compared without regard to case. The file must lie inside directory (a name with a
// directory part, "..", or a link out of it is refused with engine error 58); an empty
// name gives an empty list, a missing file too.
std::set<std::u16string> LoadWordList(ThvFileSystem& fileSystem, const std::string& directory,
                                      const std::string& fileName);
// The form in which stop words are compared.
std::u16string StopWordKey(const std::u16string& word);

class TFullTextScanner {
public:
  struct TKeyEntry {
    int32_t RecNo;
    int32_t AutoNo; // the record's id, 0 without one
    uint16_t Mask;
  };
  struct TWordEntry {
    int32_t Id = 0;
    int32_t Count = 0; // records holding the word
    std::vector<TKeyEntry> Keys; // newest last
  };
  struct TWordLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const;
  };
  using TWordTree = std::map<std::u16string, TWordEntry, TWordLess>;

  // cut 0: no cut.
  TFullTextScanner(uint16_t mode, int32_t cut, std::u16string extendedChars);

  void SetStopList(std::set<std::u16string> stopList) { FStopList = std::move(stopList); }
  // A word of the existing word table (mode bit 1); its count starts from 0 when a scan
  // follows, so that a rescan counts every record once.
  void KeepWord(const std::u16string& word, int32_t id, int32_t count);
  void SetNextWordId(int32_t id) { FNextWordId = id; }
  int32_t NextWordId() const { return FNextWordId; }
  void SetMask(uint16_t mask) { FMask = mask; }

  // The texts of one record: exclusion columns first (their words are not indexed for
  // this record), then the indexed columns. The HTML state ends with the record.
  void ScanRecord(int32_t recNo, int32_t recId, const std::vector<std::u16string>& fields,
                  const std::vector<std::u16string>& exclusionFields = {});
  // One text; endOfText ends a word left open.
  void ScanLine(const std::u16string& text, bool endOfText, int32_t recId, int32_t recNo);

  // Bytes of key entries gathered since the last TakeEntries (16 per entry).
  int64_t MemoryUsed() const { return FMemory; }
  // Hands out the entries of every word below the cut (in word order, newest key first)
  // and frees the key lists; the words and their counts stay.
  void TakeEntries(const std::function<void(const TWordEntry& word, const TKeyEntry& key)>& take);
  // Words below the cut, in word order.
  void ForEachWord(const std::function<void(const std::u16string&, const TWordEntry&)>& visit) const;
  bool Kept(const TWordEntry& w) const { return w.Count < FCut; }
  bool IndexFileModified() const { return FIndexFileModified; }
  const TWordTree& Words() const { return FWords; }

private:
  enum TState { sSkip, sRead, sHtml, sEntity };
  void AddWord(const std::u16string& word, int32_t recId, int32_t recNo);
  bool IsWordChar(char16_t c) const;
  void EndWord(int32_t recId, int32_t recNo);

  uint16_t FMode;
  int32_t FCut;
  std::u16string FExtendedChars;
  std::set<std::u16string> FStopList;
  TWordTree FWords;
  std::set<std::u16string, TWordLess> FExcluded; // this record's exclusion words
  bool FCollectExcluded = false;
  int32_t FNextWordId = 1;
  uint16_t FMask = 0;
  int64_t FMemory = 0;
  bool FIndexFileModified = false;
  TState FState = sSkip;
  std::u16string FWord, FEntity;
};

// The result of a classic build over records handed in by the caller.
struct TClassicBuildResult {
  struct TRelEntry {
    int32_t WordId, RecNo, AutoNo;
    uint16_t Mask;
  };
  std::vector<TRelEntry> Entries;
  // The word table after the build (word, id, count); unchanged when not rewritten.
  std::vector<std::tuple<std::u16string, int32_t, int32_t>> WordTable;
  bool WordTableRewritten = false;
  int32_t Result = 0; // the relation's entry count, 0 with bit 16
};

// A classic build: records come from nextRecord (false at the end: record number, id,
// indexed texts, exclusion texts); the existing word table from keptWords (mode bit 1).
// Key entries are written out whenever they hold more than step bytes (0: 1000000).
TClassicBuildResult BuildClassicFullText(
    uint16_t mode, int32_t cut, int32_t step, const std::u16string& extendedChars,
    const std::set<std::u16string>& stopList,
    const std::vector<std::tuple<std::u16string, int32_t, int32_t>>& keptWords,
    int32_t nextWordId,
    const std::function<bool(int32_t& recNo, int32_t& recId, std::vector<std::u16string>& fields,
                             std::vector<std::u16string>& exclusions)>& nextRecord);

// What the classic search reads: the words from a literal start on in the word order
// (visit answers false to stop), and the records of a word id (with their masks).
class IClassicWordSource {
public:
  virtual ~IClassicWordSource() = default;
  virtual void ForEachWordFrom(const std::u16string& start,
                               const std::function<bool(const std::u16string& word,
                                                        int32_t id)>& visit) = 0;
  virtual void ForEachRecord(int32_t wordId,
                             const std::function<void(int32_t recNo, uint16_t mask)>& visit) = 0;
  // The word order and the pattern match of the words (the engine collation unless the
  // words' column declares another).
  virtual int CompareWords(const std::u16string& a, const std::u16string& b);
  virtual bool MatchWord(const std::u16string& word, const std::u16string& pattern);
  // Whether the walk from literal is past every word that starts with it; upper is the
  // literal followed by characters 127.
  virtual bool PastLiteral(const std::u16string& word, const std::u16string& literal,
                           const std::u16string& upper);
};

// The word source of a build's result.
class TClassicMemorySource : public IClassicWordSource {
public:
  explicit TClassicMemorySource(const TClassicBuildResult& build);
  void ForEachWordFrom(const std::u16string& start,
                       const std::function<bool(const std::u16string&, int32_t)>& visit) override;
  void ForEachRecord(int32_t wordId,
                     const std::function<void(int32_t, uint16_t)>& visit) override;

private:
  std::map<std::u16string, int32_t, TFullTextScanner::TWordLess> FWords;
  std::multimap<int32_t, std::pair<int32_t, uint16_t>> FRecords;
};

// The number of marked records, or -203 (a missing ')') or -204 (two or more characters
// left unread). operators: empty, or three characters (and, or, not); default ",+-".
int32_t ClassicFullTextSearch(IClassicWordSource& source, const std::u16string& expression,
                              TQvlBitArray& marks, uint16_t maskFilter,
                              const std::u16string& operators,
                              const std::u16string& extendedChars);

// ---- the classic index in its tables ----------------------------------------------------------
//
// The word table: column 1 the word (String or WideString), column 2 the number of records
// holding the word when it is an Int16 and the table has a third column, and a record id
// (the word id). The relation table: a link table, column 1 the main record's id, column 2
// the word id; its second link index is ordered by word id, then by the main record's
// number (a link-key level), and is what the search reads. In minimal mode (bit 4) the
// entries go only into that index (no relation records), and, when the word table's id
// index holds the word and the id (HasWordIdIndex), the words only into the id index.

// Position and total of a build, about a hundred times per build.
using TClassicProgress = std::function<void(int32_t position, int32_t total)>;

// The word table's id index is (column 1 at its full size, record id): the words can be
// read from the index keys alone.
bool HasWordIdIndex(TQvlRelation& wordTable);

// Ties a Relation column of main to its relation table and word table (and the relation
// table's two link columns to main and the word table), as the catalog's link binding does.
// A column number outside main binds nothing.
void BindClassicRelationColumn(TQvlBaseTable& main, int16_t columnNo, TQvlBaseTable& relTable,
                               TQvlBaseTable& wordTable);
// The same from the open tables of main's session: the link table named as the column's
// relation file, and the table its column 2 links to, or, where that names no other open
// table (a stored link table's link columns name the link table itself), the table its
// column 2's name gives ("R-" and the table's name). False, nothing bound, when either is
// not open. The catalog's link binding cannot tell the word table, so the build and the
// search bind the column this way before use.
bool BindClassicRelationColumn(TQvlBaseTable& main, int16_t columnNo);

// Builds the index of the main table rltnIdx (relation indexes of session sessHdl): the
// relation table's record count (0 with bit 16), or -104 when a lock is refused (nothing
// changed), or another negative code with the last error set. Fields and exclusionFields
// are column numbers of the main table; step 0 stands for 1000000 bytes of key entries.
// maskFieldNo names an Int16 column of the main table whose value is each record's mask
// (0, or a column of another type: every mask 0); the relation table's second link index
// then carries the mask as a third level, which the search's mask filter reads.
int32_t BuildClassicFullTextIndex(int16_t sessHdl, TQvlRltnIdx rltnIdx,
                                  const std::vector<int16_t>& fields, TQvlRltnIdx relTableIdx,
                                  TQvlRltnIdx wordTableIdx, const std::u16string& extendedChars,
                                  int16_t maskFieldNo, int32_t cut,
                                  const std::set<std::u16string>& contraIndex,
                                  uint16_t mode, int32_t step,
                                  const std::vector<int16_t>& exclusionFields,
                                  const TClassicProgress& progress);

// The build over the main table's Relation column relationFieldName (its relation table
// and word table), for the columns named in fields (separated by ','), with the mask
// column maskFieldNo (0: none): 0, or -50 when a name is not a column (error 50, nothing
// built), or the build's negative code. The counts are written on success only.
int16_t CreateClassicFullTextIndex(int16_t sessHdl, TQvlRltnIdx rltnIdx,
                                   const std::string& relationFieldName, const std::string& fields,
                                   const std::u16string& extendedCharSet, int16_t maskFieldNo,
                                   const std::set<std::u16string>& contraIndex, int32_t cut,
                                   uint16_t mode, int32_t step, const TClassicProgress& progress,
                                   int32_t& sizeRelTable, int32_t& sizeIndexTable,
                                   int32_t& countRecordsRead);

// The word source of the tables: words walked in the word table's id index (from the keys
// with HasWordIdIndex, else from the records they point to), records from the link index
// of every relation table given.
class TClassicTableSource : public IClassicWordSource {
public:
  struct TRelIndex {
    TQvlRelation* Table;
    int16_t IndexNo;
  };
  TClassicTableSource(TQvlRelation& wordTable, std::vector<TRelIndex> relIndexes);
  ~TClassicTableSource() override;
  void ForEachWordFrom(const std::u16string& start,
                       const std::function<bool(const std::u16string&, int32_t)>& visit) override;
  void ForEachRecord(int32_t wordId, const std::function<void(int32_t, uint16_t)>& visit) override;
  // Under the word column's collation.
  int CompareWords(const std::u16string& a, const std::u16string& b) override;
  bool MatchWord(const std::u16string& word, const std::u16string& pattern) override;
  bool PastLiteral(const std::u16string& word, const std::u16string& literal,
                   const std::u16string& upper) override;

private:
  std::u16string ReadWord(const TQvlLongIndexInfo& key, int32_t& id);

  TQvlRelation& FWordTable;
  std::vector<TRelIndex> FRelIndexes;
  bool FFromIndex;
  std::vector<uint8_t> FRecord;
};

// The search over the tables: mainRltnHdl the main table's relation handle, wordRltnIdx the
// word table in the same session, relTables up to ten relation handles (0: none). The
// number of marked records, or -201 (the word table has no record id), -190 (error 190: a
// handle that is no link table with a link-key index), -203, -204, or another negative
// code with the last error set.
int32_t ClassicFullTextSearch(int16_t mainRltnHdl, TQvlRltnIdx wordRltnIdx,
                              const std::u16string& expression, TQvlBitArray& marks,
                              uint16_t maskFilter, const std::array<int16_t, 10>& relTables,
                              const std::u16string& operators,
                              const std::u16string& extendedChars);
