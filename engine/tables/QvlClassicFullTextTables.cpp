// The classic full-text index in its tables: the build that fills the word table and the
// relation table from the main table's records, and the search that walks them.
//
// A build holds the write locks of the word table and the relation table and the read lock
// of the main table, taken in that order (waiting) and given back in the same order. The
// relation table is emptied first and refilled, the word table after the scan; each table
// is written by its own group flush, so a build cut short leaves sound tables holding a
// part of the index, and the next build gives the same index as an uninterrupted one.
#include "QvlClassicFullText.h"

#include "AnsiCodePage.h"
#include "QvlBaseTable.h"
#include "QvlBitArray.h"
#include "QvlColumnDefs.h"
#include "QvlCommon.h"
#include "QvlIndexFile.h"
#include "QvlIndexKeys.h"
#include "QvlRelationList.h"
#include "QvlServices.h"
#include "QvlTreeBase.h"
#include "hvBytes.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

using TKey = std::unique_ptr<TQvlLongIndexInfo>;
TKey NewKey() {
  return std::make_unique<TQvlLongIndexInfo>();
}

// The relation of a session's relation index, when it is an open base table.
TQvlBaseTable* SessionTable(int16_t sessHdl, TQvlRltnIdx rltnIdx) {
  if (!RelationList().IsValidRelation(sessHdl, rltnIdx)) return nullptr;
  return dynamic_cast<TQvlBaseTable*>(RelationList().GetSessionRelation(sessHdl, rltnIdx));
}

const TQvlColumnDef& ColumnOf(TQvlRelation& r, int16_t columnNo) {
  return *r.ColumnDefs().GetColumnDef(columnNo - 1);
}

bool WideWordColumn(TQvlRelation& wordTable) {
  return wordTable.GetDataType(1) == qctWideString;
}

std::u16string GetWord(TQvlRelation& wordTable, const uint8_t* record) {
  if (WideWordColumn(wordTable)) {
    WideString w;
    wordTable.GetWideString(record, 1, w);
    return w;
  }
  AnsiString a;
  wordTable.GetAnsiString(record, 1, a);
  return AnsiToWide(a);
}

void SetWord(TQvlRelation& wordTable, uint8_t* record, const std::u16string& word) {
  if (WideWordColumn(wordTable))
    wordTable.SetWideString(record, 1, word, false);
  else
    wordTable.SetAnsiString(record, 1, WideToAnsi(word), false);
}

// The word table counts the records of a word in column 2 when that is an Int16 and the
// table has more than two columns.
bool HasCountColumn(TQvlRelation& wordTable) {
  return wordTable.ColumnCount() > 2 && wordTable.GetDataType(2) == qctInt16;
}

// The text a column gives the scanner: whole memo texts, every other type through its text.
std::u16string FieldText(TQvlRelation& table, const uint8_t* record, int16_t columnNo) {
  switch (table.GetDataType(columnNo)) {
  case qctMemo: {
    AnsiString memo;
    table.ReadMemoStringOf(record, columnNo, memo, -1, false);
    return AnsiToWide(memo);
  }
  case qctWideMemo: {
    WideString memo;
    table.ReadBlobDataWideOf(record, columnNo, memo);
    return memo;
  }
  case qctWideString: {
    WideString w;
    table.GetWideString(record, columnNo, w);
    return w;
  }
  default: {
    WideString w;
    table.GetAsStringW(record, columnNo, w);
    return w;
  }
  }
}

// The level of the link index whose link column holds the word id, and where in its
// keys the main record's number stands.
struct TLinkIndexLayout {
  int16_t WordColumn = 0; // the link column of level 1
  int32_t RecNoOffset = 0;
  int32_t MaskOffset = -1;
};

bool LinkIndexLayout(TQvlRelation& relTable, TQvlIndexNo indexNo, TLinkIndexLayout& layout) {
  if (indexNo < 0 || !relTable.CheckIndexOpen(indexNo, false)) return false;
  const TQvlSortDef& def = relTable.GetIndexFile(indexNo)->IndexDef();
  if (def.IsCalculated || def.LevelCount < 2 || def.Items[2].ColumnType != qctLinkKey ||
      def.Items[2].Size != 4)
    return false;
  layout.WordColumn = def.Items[1].ColumnNo;
  layout.RecNoOffset = def.Items[1].Size;
  layout.MaskOffset = def.LevelCount >= 3 ? layout.RecNoOffset + 4 : -1;
  // The parts read from a key lie inside it (a definition read from a damaged file may
  // say otherwise).
  const int32_t end = layout.MaskOffset >= 0 ? layout.MaskOffset + 2 : layout.RecNoOffset + 4;
  return (layout.WordColumn == 1 || layout.WordColumn == 2) && layout.RecNoOffset >= 1 &&
         end <= std::min<int32_t>(def.Size(), int32_t(sizeof(TQvlLongIndexInfo::Key)));
}

// The steps a walk of an index may take: no more than it has items, and no more than its
// file can hold keys (a damaged file may claim any count, its tree may lead in a circle).
int64_t WalkBound(TQvlRelation& table, TQvlIndexNo indexNo) {
  TQvlIndexFile* file = table.GetIndexFile(indexNo);
  int64_t bound = int64_t(std::max(file->ItemCount(), 0)) + 1;
  if (file->BTree) bound = std::min(bound, file->BTree->Size() / std::max(file->IndSize(), 1) + 1);
  return bound;
}

// The key of (word id, main record number) in a link index.
void LinkIndexKey(TQvlRelation& relTable, TQvlIndexNo indexNo, const TLinkIndexLayout& layout,
                  int32_t wordId, int32_t recNo, int32_t relRecNo, TQvlLongIndexInfo& key) {
  std::vector<uint8_t> record(size_t(std::max(relTable.RecordSize(), 8)), 0);
  relTable.SetLink(record.data(), layout.WordColumn, wordId, false);
  CalcIndexInfoH(record.data(), relTable.GetIndexFile(indexNo)->IndexDef(), relRecNo, key,
                 relTable.ColumnDefs(), relTable.Level(),
                 [recNo](int16_t, int32_t) { return recNo; });
}

// The words of the word table's records (by record number), or of its id index keys when
// it has no records (a minimal build), with their ids and stored counts.
void ReadExistingWords(TQvlBaseTable& wordTable, TFullTextScanner& scanner) {
  std::vector<uint8_t> record(size_t(std::max(wordTable.RecordSize(), 1)), 0);
  const bool counted = HasCountColumn(wordTable);
  auto keep = [&] {
    int32_t id = 0;
    wordTable.GetRecordId(record.data(), id);
    int16_t count = 0;
    if (counted && !wordTable.GetInt16(record.data(), 2, count)) count = 0;
    const std::u16string word = GetWord(wordTable, record.data());
    if (!word.empty() && id > 0) scanner.KeepWord(word, id, std::max<int32_t>(count, 0));
  };
  if (wordTable.RecordCount() > 0 || !HasWordIdIndex(wordTable)) {
    for (int32_t n = wordTable.GetFirstRecordNo(); n >= 1; n = wordTable.GetNextRecordNo(n)) {
      if (wordTable.ReadRecord(n, record.data()) < 0) throw EQvlRecorded(-QvlSilentErrorCode);
      keep();
    }
    return;
  }
  const TQvlIndexNo idIndex = wordTable.IdIndexNo();
  TKey key = NewKey();
  for (int16_t r = wordTable.FindFirstIndexInfo(idIndex, *key); r == 0;
       r = wordTable.FindNextIndexInfo(idIndex, *key)) {
    std::fill(record.begin(), record.end(), uint8_t(0));
    wordTable.WriteIndexInfo(idIndex, *key, record.data());
    keep();
  }
}

// Hands the gathered key entries to the relation table: records appended (their link
// index computes the main record's number), or, in minimal mode, keys put straight into
// the link index in key order.
class TRelationWriter {
public:
  TRelationWriter(TQvlBaseTable& relTable, bool minimal) : FRelTable(relTable), FMinimal(minimal) {
    FIndexNo = relTable.GetSysIndexNo(2);
    if (!LinkIndexLayout(relTable, FIndexNo, FLayout))
      throw EQvlEngine(190, TQvlArgs{relTable.StdName()});
    FRecord.assign(size_t(std::max(relTable.RecordSize(), 8)), 0);
  }

  void Write(TFullTextScanner& scanner) {
    if (!FMinimal) {
      TKey key = NewKey(), masked = NewKey();
      scanner.TakeEntries(
          [&](const TFullTextScanner::TWordEntry& w, const TFullTextScanner::TKeyEntry& k) {
            FRelTable.InitRecord(FRecord.data(), false);
            FRelTable.SetLink(FRecord.data(), 1, k.AutoNo, false);
            FRelTable.SetLink(FRecord.data(), 2, w.Id, false);
            const int32_t relRecNo = FRelTable.AppendRecord(FRecord.data(), {});
            if (relRecNo < 0) throw EQvlRecorded(-QvlSilentErrorCode);
            if (FLayout.MaskOffset < 0 || k.Mask == 0) return;
            // The record holds no mask: its key in the link index, made with mask 0, is
            // replaced by the one carrying the record's mask.
            TQvlIndexFile* file = FRelTable.GetIndexFile(FIndexNo);
            FRelTable.CalcIndexInfo(FRecord.data(), file->IndexDef(), relRecNo, *key);
            std::memcpy(masked.get(), key.get(), sizeof(TQvlLongIndexInfo));
            StoreLE<uint16_t>(masked->Key + FLayout.MaskOffset, k.Mask);
            if (file->Replace_Index(reinterpret_cast<const uint8_t*>(key.get()),
                                    reinterpret_cast<const uint8_t*>(masked.get()),
                                    file->IndSize()) < 0)
              throw EQvlRecorded(-QvlSilentErrorCode);
          });
      return;
    }
    struct TEntry {
      int32_t WordId, RecNo;
      uint16_t Mask;
    };
    std::vector<TEntry> entries;
    scanner.TakeEntries(
        [&](const TFullTextScanner::TWordEntry& w, const TFullTextScanner::TKeyEntry& k) {
          entries.push_back({w.Id, k.RecNo, k.Mask});
        });
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
      return a.WordId != b.WordId ? a.WordId < b.WordId : a.RecNo < b.RecNo;
    });
    // No relation records: every entry names the record the next append would make.
    const int32_t relRecNo = FRelTable.RecordCount() + 1;
    FRelTable.CheckIndexOpen(FIndexNo);
    TQvlIndexFile* file = FRelTable.GetIndexFile(FIndexNo);
    TKey key = NewKey();
    for (const TEntry& e : entries) {
      LinkIndexKey(FRelTable, FIndexNo, FLayout, e.WordId, e.RecNo, relRecNo, *key);
      if (FLayout.MaskOffset >= 0) StoreLE<uint16_t>(key->Key + FLayout.MaskOffset, e.Mask);
      if (file->Add_Index(reinterpret_cast<const uint8_t*>(key.get()), file->IndSize()) < 0)
        throw EQvlRecorded(-QvlSilentErrorCode);
    }
  }

private:
  TQvlBaseTable& FRelTable;
  bool FMinimal;
  TQvlIndexNo FIndexNo;
  TLinkIndexLayout FLayout;
  std::vector<uint8_t> FRecord;
};

// Writes the word table again from the words below the cut, in word order: records with
// the word id as record id (their indexes follow), or, when writeRecords is false, only
// the id index's keys (record numbers counted from 1).
void WriteWordTable(TQvlBaseTable& wordTable, const TFullTextScanner& scanner, int32_t nextId,
                    bool writeRecords) {
  if (wordTable.ClearDat() < 0) throw EQvlRecorded(-QvlSilentErrorCode);
  if (wordTable.SetNextRecordId(nextId) < 0) throw EQvlRecorded(-QvlSilentErrorCode);
  const bool counted = HasCountColumn(wordTable);
  std::vector<uint8_t> record(size_t(std::max(wordTable.RecordSize(), 1)), 0);
  const TQvlIndexNo idIndex = wordTable.IdIndexNo();
  if (!writeRecords) wordTable.CheckIndexOpen(idIndex);
  TQvlIndexFile* idFile = writeRecords ? nullptr : wordTable.GetIndexFile(idIndex);
  TKey key = NewKey();
  int32_t indexRecordCount = 0;
  scanner.ForEachWord([&](const std::u16string& word, const TFullTextScanner::TWordEntry& e) {
    std::fill(record.begin(), record.end(), uint8_t(0));
    wordTable.InitRecord(record.data(), false);
    SetWord(wordTable, record.data(), word);
    if (counted)
      wordTable.SetInt16(record.data(), 2, int16_t(std::min<int32_t>(e.Count, 32767)), false);
    wordTable.SetRecordId(record.data(), e.Id);
    if (writeRecords) {
      if (wordTable.AppendRecord(record.data(), {}) < 0) throw EQvlRecorded(-QvlSilentErrorCode);
      return;
    }
    wordTable.CalcIndexInfo(record.data(), idFile->IndexDef(), ++indexRecordCount, *key);
    if (idFile->Add_Index(reinterpret_cast<const uint8_t*>(key.get()), idFile->IndSize()) < 0)
      throw EQvlRecorded(-QvlSilentErrorCode);
  });
}

} // namespace

bool HasWordIdIndex(TQvlRelation& wordTable) {
  const TQvlIndexNo idIndex = wordTable.IdIndexNo();
  if (idIndex < 0 || wordTable.ColumnCount() < 1 || !wordTable.CheckIndexOpen(idIndex, false))
    return false;
  const TQvlSortDef& def = wordTable.GetIndexFile(idIndex)->IndexDef();
  return !def.IsCalculated && def.LevelCount > 1 && def.Items[1].ColumnNo == 1 &&
         def.Items[1].Size == ColumnOf(wordTable, 1).Size && def.Items[2].ColumnType == qctRecordId;
}

void BindClassicRelationColumn(TQvlBaseTable& main, int16_t columnNo, TQvlBaseTable& relTable,
                               TQvlBaseTable& wordTable) {
  if (columnNo < 1 || columnNo > main.ColumnCount()) return;
  if (auto* c = dynamic_cast<TQvlAdlColumnDef*>(main.ColumnDefs().GetColumnDef(columnNo - 1))) {
    c->LinkedRltnIdx = relTable.RltnIdx();
    c->RelatedRltnIdx = wordTable.RltnIdx();
    c->LinkIndexNo = relTable.GetSysIndexNo(1);
    c->LinkedTable = wordTable.StdName();
  }
  main.HasLinkField = true;
  TQvlBaseTable* sides[2] = {&main, &wordTable};
  for (int16_t i = 1; i <= 2 && i <= relTable.ColumnCount(); ++i)
    if (auto* c = dynamic_cast<TQvlAdlColumnDef*>(relTable.ColumnDefs().GetColumnDef(i - 1)))
      c->LinkedRltnIdx = sides[i - 1]->RltnIdx();
  relTable.HasLinkField = true;
}

namespace {

// The open base table of main's session with the given name (a link table or not), or none.
TQvlBaseTable* SessionTableNamed(TQvlBaseTable& main, const std::string& name, bool relFile) {
  if (name.empty() || !main.Services()) return nullptr;
  const int16_t sessHdl = main.Services()->SessionHdl();
  for (TQvlRltnIdx i = 1; i <= TRelationList::MaxRltnIdx; ++i) {
    TQvlBaseTable* t = SessionTable(sessHdl, i);
    if (t && t->IsRelFile == relFile && t->IsSameTableName(name)) return t;
  }
  return nullptr;
}

} // namespace

bool BindClassicRelationColumn(TQvlBaseTable& main, int16_t columnNo) {
  if (columnNo < 1 || columnNo > main.ColumnCount() || main.GetDataType(columnNo) != qctRelation)
    return false;
  TQvlBaseTable* relTable =
      SessionTableNamed(main, main.CalcRelTableFileName(main.GetFieldName(columnNo)), true);
  if (!relTable || relTable->ColumnCount() < 2) return false;
  // The related table: the one column 2 links to, or the one its name gives ("R-" and the
  // related table's name).
  TQvlBaseTable* wordTable = SessionTableNamed(main, relTable->GetLinkedTableName(2), false);
  const std::string second = relTable->GetFieldName(2);
  if ((!wordTable || wordTable == &main) && second.size() > 2 &&
      (second[0] == 'R' || second[0] == 'r') && second[1] == '-')
    wordTable = SessionTableNamed(main, second.substr(2), false);
  if (!wordTable) return false;
  BindClassicRelationColumn(main, columnNo, *relTable, *wordTable);
  return true;
}

int32_t BuildClassicFullTextIndex(int16_t sessHdl, TQvlRltnIdx rltnIdx,
                                  const std::vector<int16_t>& fields, TQvlRltnIdx relTableIdx,
                                  TQvlRltnIdx wordTableIdx, const std::u16string& extendedChars,
                                  int16_t maskFieldNo, int32_t cut,
                                  const std::set<std::u16string>& contraIndex, uint16_t mode,
                                  int32_t step, const std::vector<int16_t>& exclusionFields,
                                  const TClassicProgress& progress) {
  TQvlBaseTable* main = SessionTable(sessHdl, rltnIdx);
  TQvlBaseTable* relTable = SessionTable(sessHdl, relTableIdx);
  TQvlBaseTable* wordTable = SessionTable(sessHdl, wordTableIdx);
  if (!main || !relTable || !wordTable) {
    TQvlServices* services = main ? main->Services() : nullptr;
    return services ? services->SetLastError(155, TQvlArgs{IntText(!main       ? rltnIdx
                                                                   : !relTable ? relTableIdx
                                                                               : wordTableIdx)})
                    : int32_t(-155);
  }
  TQvlServices& services = *main->Services();
  for (int16_t c : fields)
    if (c < 1 || c > main->ColumnCount()) return services.SetLastError(50, TQvlArgs{IntText(c)});
  for (int16_t c : exclusionFields)
    if (c < 1 || c > main->ColumnCount()) return services.SetLastError(50, TQvlArgs{IntText(c)});

  // The three locks in their order; a refused one gives back those already held.
  if (wordTable->WaitWrite() < 0) return -104;
  if (relTable->WaitWrite() < 0) {
    wordTable->EndWrite();
    return -104;
  }
  if (main->WaitRead() < 0) {
    relTable->EndWrite();
    wordTable->EndWrite();
    return -104;
  }

  int32_t result = 0;
  try {
    const bool minimal = (mode & cftMinimal) != 0;
    const bool noScan = (mode & cftNoScan) != 0;
    const bool writeRecords = !(minimal && HasWordIdIndex(*wordTable) && !noScan);
    TFullTextScanner scanner(mode, cut, extendedChars);
    scanner.SetStopList(contraIndex);
    if (mode & cftKeepWords) {
      ReadExistingWords(*wordTable, scanner);
      const int32_t next = wordTable->ReadNextRecordId();
      if (next < 0) throw EQvlRecorded(next);
      scanner.SetNextWordId(std::max(next, 1));
    }
    bool rewrite = true;
    if (!noScan) {
      // A mask column is an Int16 column of the main table; any other gives no masks.
      const int16_t maskNo = maskFieldNo >= 1 && maskFieldNo <= main->ColumnCount() &&
                                     main->GetDataType(maskFieldNo) == qctInt16
                                 ? maskFieldNo
                                 : int16_t(0);
      if (relTable->ClearDat() < 0) throw EQvlRecorded(-QvlSilentErrorCode);
      const int16_t made = relTable->CreateFastRelIndex(relTable->GetSysIndexNo(2), maskNo);
      if (made < 0) throw EQvlRecorded(made);
      TRelationWriter writer(*relTable, minimal);
      const int64_t limit = step > 0 ? step : 1000000;
      const int32_t count = main->RecordCount();
      const int32_t interval = std::max(count / 100, 1);
      const int32_t total = count + 2 * interval;
      if (progress) progress(0, total);
      std::vector<uint8_t> record(size_t(std::max(main->RecordSize(), 1)), 0);
      std::vector<std::u16string> texts, excluded;
      int32_t done = 0;
      for (int32_t n = main->GetFirstRecordNo(); n >= 1; n = main->GetNextRecordNo(n)) {
        if (++done % interval == 0 && progress) progress(done, total);
        if (main->ReadRecord(n, record.data()) < 0) throw EQvlRecorded(-QvlSilentErrorCode);
        int32_t recId = 0;
        if (main->HasRecordId()) main->GetRecordId(record.data(), recId);
        int16_t mask = 0;
        if (maskNo > 0 && !main->GetInt16(record.data(), maskNo, mask)) mask = 0;
        scanner.SetMask(uint16_t(mask));
        texts.clear();
        excluded.clear();
        for (int16_t c : exclusionFields)
          excluded.push_back(FieldText(*main, record.data(), c));
        for (int16_t c : fields)
          texts.push_back(FieldText(*main, record.data(), c));
        scanner.ScanRecord(n, recId, texts, excluded);
        if (scanner.MemoryUsed() > limit) writer.Write(scanner);
      }
      if (progress) progress(count, total);
      writer.Write(scanner);
      result = relTable->RecordCount();
      if (progress) progress(total - interval, total);
      // Without a new word or a count to write, the word table keeps what it holds.
      rewrite = scanner.IndexFileModified();
      if (rewrite) WriteWordTable(*wordTable, scanner, scanner.NextWordId(), writeRecords);
      if (progress) progress(total, total);
      if (relTable->Flush(0) < 0) throw EQvlRecorded(-QvlSilentErrorCode);
    } else {
      WriteWordTable(*wordTable, scanner, scanner.NextWordId(), writeRecords);
    }
    if (rewrite && wordTable->Flush(0) < 0) throw EQvlRecorded(-QvlSilentErrorCode);
  } catch (const std::exception& e) {
    result = main->RecordException(e);
  }
  wordTable->EndWrite();
  relTable->EndWrite();
  main->EndRead();
  return result;
}

int16_t CreateClassicFullTextIndex(int16_t sessHdl, TQvlRltnIdx rltnIdx,
                                   const std::string& relationFieldName, const std::string& fields,
                                   const std::u16string& extendedCharSet, int16_t maskFieldNo,
                                   const std::set<std::u16string>& contraIndex, int32_t cut,
                                   uint16_t mode, int32_t step, const TClassicProgress& progress,
                                   int32_t& sizeRelTable, int32_t& sizeIndexTable,
                                   int32_t& countRecordsRead) {
  TQvlBaseTable* main = SessionTable(sessHdl, rltnIdx);
  if (!main) return -155;
  TQvlServices& services = *main->Services();
  const int16_t relationColumn = main->FindColumn(relationFieldName, services.CaseSensitive);
  if (relationColumn < 1 || main->GetDataType(relationColumn) != qctRelation)
    return services.SetLastError(50, TQvlArgs{relationFieldName});
  BindClassicRelationColumn(*main, relationColumn);
  const auto* link =
      dynamic_cast<const TQvlAdlColumnDef*>(main->ColumnDefs().GetColumnDef(relationColumn - 1));
  std::vector<int16_t> columns;
  size_t from = 0;
  while (from <= fields.size()) {
    size_t comma = fields.find(',', from);
    if (comma == std::string::npos) comma = fields.size();
    const std::string name = TrimStrA(fields.substr(from, comma - from));
    from = comma + 1;
    if (name.empty() && from > fields.size()) break;
    const int16_t no = main->FindColumn(name, services.CaseSensitive);
    if (no < 1) return services.SetLastError(50, TQvlArgs{name});
    columns.push_back(no);
  }
  TQvlBaseTable* wordTable = SessionTable(sessHdl, link ? link->RelatedRltnIdx : 0);
  if (!link || !wordTable || !SessionTable(sessHdl, link->LinkedRltnIdx))
    return services.SetLastError(154, TQvlArgs{relationFieldName});
  const int32_t r = BuildClassicFullTextIndex(sessHdl, rltnIdx, columns, link->LinkedRltnIdx,
                                              link->RelatedRltnIdx, extendedCharSet, maskFieldNo,
                                              cut, contraIndex, mode, step, {}, progress);
  if (r < 0) return int16_t(std::max<int32_t>(r, -32768));
  sizeRelTable = r;
  sizeIndexTable = wordTable->RecordCount();
  countRecordsRead = main->RecordCount();
  return 0;
}

// ---- the search over the tables ----------------------------------------------------------------

TClassicTableSource::TClassicTableSource(TQvlRelation& wordTable, std::vector<TRelIndex> relIndexes)
    : FWordTable(wordTable), FRelIndexes(std::move(relIndexes)),
      FFromIndex(HasWordIdIndex(wordTable)),
      FRecord(size_t(std::max(wordTable.RecordSize(), 1)), 0) {}

TClassicTableSource::~TClassicTableSource() = default;

// The word and id of an entry of the id index, from the key or from its record.
std::u16string TClassicTableSource::ReadWord(const TQvlLongIndexInfo& key, int32_t& id) {
  std::fill(FRecord.begin(), FRecord.end(), uint8_t(0));
  if (FFromIndex) {
    FWordTable.WriteIndexInfo(FWordTable.IdIndexNo(), key, FRecord.data());
  } else if (FWordTable.ReadRecord(key.DateiVerweis, FRecord.data()) < 0) {
    throw EQvlRecorded(-QvlSilentErrorCode);
  }
  id = 0;
  FWordTable.GetRecordId(FRecord.data(), id);
  return GetWord(FWordTable, FRecord.data());
}

void TClassicTableSource::ForEachWordFrom(
    const std::u16string& start, const std::function<bool(const std::u16string&, int32_t)>& visit) {
  const TQvlIndexNo idIndex = FWordTable.IdIndexNo();
  if (!FWordTable.CheckIndexOpen(idIndex, false)) throw EQvlRecorded(-QvlSilentErrorCode);
  TKey probe = NewKey(), found = NewKey(), before = NewKey();
  std::fill(FRecord.begin(), FRecord.end(), uint8_t(0));
  FWordTable.InitRecord(FRecord.data(), false);
  SetWord(FWordTable, FRecord.data(), start);
  FWordTable.SetRecordId(FRecord.data(), 0);
  FWordTable.CalcIndexInfo(FRecord.data(), FWordTable.GetIndexFile(idIndex)->IndexDef(), 0, *probe);
  int16_t r = FWordTable.FindSortInfo(idIndex, *probe, *found);
  if (r < 0) throw EQvlRecorded(r);
  // The word order of the index may set one case of a word before another (Őrült before
  // őrült): the walk starts at the first word that is the start but for its case.
  const int64_t bound = WalkBound(FWordTable, idIndex);
  const int32_t size = FWordTable.GetIndexFile(idIndex)->IndSize();
  auto copy = [size](const TQvlLongIndexInfo& from, TQvlLongIndexInfo& to) {
    std::memcpy(&to, &from, size_t(size));
  };
  int16_t back = r > 0 ? int16_t(0) : FWordTable.FindLastIndexInfo(idIndex, *before);
  if (r > 0) copy(*found, *before);
  for (int64_t steps = 0; back == 0 && steps <= bound; ++steps) {
    if (r > 0) back = FWordTable.FindPrevIndexInfo(idIndex, *before);
    if (back != 0) break;
    int32_t id;
    if (CompareWords(ReadWord(*before, id), start) != 0) break;
    copy(*before, *found);
    r = 1;
  }
  for (int64_t steps = 0; r > 0 && steps <= bound; ++steps) {
    int32_t id;
    const std::u16string word = ReadWord(*found, id);
    if (!visit(word, id)) return;
    r = FWordTable.FindNextIndexInfo(idIndex, *found);
    // 1 (the end) and -1 (the entry went meanwhile) end the walk.
    if (r < -1) throw EQvlRecorded(r);
    r = r == 0 ? 1 : 0;
  }
}

// The words compare as the id index compares them: an 8-bit word column in its 8-bit
// form (where "Őrült" and "őrült" are one word under the engine collation), a wide one
// in UTF-16.
int TClassicTableSource::CompareWords(const std::u16string& a, const std::u16string& b) {
  const TQvlColumnDef& c = ColumnOf(FWordTable, 1);
  if (!WideWordColumn(FWordTable))
    return LocaleCompareA(WideToAnsi(a), WideToAnsi(b), c.StrCmpOptions(), c.LocaleId());
  return LocaleCompareW(a, b, c.StrCmpOptions(), c.LocaleId());
}

bool TClassicTableSource::MatchWord(const std::u16string& word, const std::u16string& pattern) {
  const TQvlColumnDef& c = ColumnOf(FWordTable, 1);
  if (!WideWordColumn(FWordTable))
    return WildcardMatchA(WideToAnsi(word), WideToAnsi(pattern), 0, '*', '?', c.StrCmpOptions(),
                          c.LocaleId());
  return WildcardMatchW(word, pattern, 0, u'*', u'?', c.StrCmpOptions(), c.LocaleId());
}

// A collation of the operating system may pass over character 127: the words that start
// with the literal end where the word's start compares greater than the literal.
bool TClassicTableSource::PastLiteral(const std::u16string& word, const std::u16string& literal,
                                      const std::u16string& upper) {
  const TQvlColumnDef& c = ColumnOf(FWordTable, 1);
  if (c.LocaleId() == QuorvelLocale) return CompareWords(word, upper) > 0;
  return CompareWords(word.substr(0, std::min(word.size(), literal.size())), literal) > 0;
}

void TClassicTableSource::ForEachRecord(int32_t wordId,
                                        const std::function<void(int32_t, uint16_t)>& visit) {
  TKey probe = NewKey(), found = NewKey();
  for (const TRelIndex& rel : FRelIndexes) {
    TLinkIndexLayout layout;
    if (!LinkIndexLayout(*rel.Table, rel.IndexNo, layout)) continue;
    LinkIndexKey(*rel.Table, rel.IndexNo, layout, wordId, 0, 0, *probe);
    int16_t r = rel.Table->FindSortInfo(rel.IndexNo, *probe, *found);
    if (r < 0) throw EQvlRecorded(r);
    const int64_t bound = WalkBound(*rel.Table, rel.IndexNo);
    for (int64_t steps = 0; r > 0 && steps <= bound; ++steps) {
      // The entries of the word: the same level-1 part as the probe.
      if (std::memcmp(found->Key, probe->Key, size_t(layout.RecNoOffset)) != 0) break;
      const uint16_t mask =
          layout.MaskOffset >= 0 ? LoadLE<uint16_t>(found->Key + layout.MaskOffset) : uint16_t(0);
      visit(LoadLE<int32_t>(found->Key + layout.RecNoOffset), mask);
      r = rel.Table->FindNextIndexInfo(rel.IndexNo, *found);
      if (r < -1) throw EQvlRecorded(r);
      r = r == 0 ? 1 : 0;
    }
  }
}

int32_t ClassicFullTextSearch(int16_t mainRltnHdl, TQvlRltnIdx wordRltnIdx,
                              const std::u16string& expression, TQvlBitArray& marks,
                              uint16_t maskFilter, const std::array<int16_t, 10>& relTables,
                              const std::u16string& operators,
                              const std::u16string& extendedChars) {
  TQvlRelation* main = RelationList().GetRelation(mainRltnHdl);
  if (!main || !RelationList().IsValidRltnHdl(mainRltnHdl)) return -190;
  TQvlServices& services = *main->Services();
  const int16_t sessHdl = TRelationList::GetSessionHandle(mainRltnHdl);
  if (!RelationList().IsValidRelation(sessHdl, wordRltnIdx))
    return services.SetLastError(88, TQvlArgs{IntText(wordRltnIdx)});
  TQvlRelation& wordTable = *RelationList().GetSessionRelation(sessHdl, wordRltnIdx);
  if (!wordTable.HasRecordId()) return -201;
  // The words are walked in the id index from its first level, the word.
  const TQvlIndexNo idIndex = wordTable.IdIndexNo();
  if (idIndex < 0 || !wordTable.CheckIndexOpen(idIndex, false) ||
      wordTable.GetIndexFile(idIndex)->IndexDef().IsCalculated ||
      wordTable.GetIndexFile(idIndex)->IndexDef().Items[1].ColumnNo != 1)
    return services.SetLastError(64, TQvlArgs{wordTable.StdName()});
  std::vector<TClassicTableSource::TRelIndex> relIndexes;
  for (int16_t handle : relTables) {
    if (handle == 0) continue;
    TQvlRelation* rel =
        RelationList().IsValidRltnHdl(handle) ? RelationList().GetRelation(handle) : nullptr;
    TLinkIndexLayout layout;
    if (!rel || !rel->IsRelFile || rel->ColumnCount() < 2 ||
        !LinkIndexLayout(*rel, rel->GetSysIndexNo(2), layout))
      return services.SetLastError(190, TQvlArgs{});
    // The second link index leads from the word to the main record; when column 1 is the
    // word table's link, the first one does.
    const auto* first = dynamic_cast<const TQvlAdlColumnDef*>(rel->ColumnDefs().GetColumnDef(0));
    const auto* second = dynamic_cast<const TQvlAdlColumnDef*>(rel->ColumnDefs().GetColumnDef(1));
    const bool wordFirst = first && first->LinkedRltnIdx == wordRltnIdx;
    const TQvlIndexNo indexNo = rel->GetSysIndexNo(wordFirst ? 1 : 2);
    const TQvlRltnIdx otherSide =
        wordFirst ? (second ? second->LinkedRltnIdx : 0) : (first ? first->LinkedRltnIdx : 0);
    if (!RelationList().IsValidRelation(sessHdl, otherSide)) continue;
    relIndexes.push_back({rel, indexNo});
  }
  try {
    TClassicTableSource source(wordTable, std::move(relIndexes));
    return ClassicFullTextSearch(source, expression, marks, maskFilter, operators, extendedChars);
  } catch (const std::exception& e) {
    return main->RecordException(e);
  }
}
