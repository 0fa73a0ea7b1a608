// Full-text indexes of the base table (level 4 and above): creating, opening, rebuilding,
// deleting and searching them, and carrying record changes into them.
//
// A record change stages its words in every open full-text index and applies them once
// the record is in the data file: an index that cannot follow is rebuilt from the
// records; when even that fails the table keeps its flush mark, so the next open rebuilds
// it. The index files are flushed with the table's group (after the index files, before
// the data file); the dictionary is written when words are added to it, before any entry
// that names them reaches the disk. A flush cut short is repaired by rebuilding every
// full-text index from the records.
#include "QvlBaseTable.h"

#include "AnsiCodePage.h"
#include "QvlBitArray.h"
#include "QvlClassicFullText.h"
#include "QvlColumnDefs.h"
#include "QvlCommon.h"
#include "QvlDataFile.h"
#include "QvlFulltextIndex.h"
#include "QvlPageMan.h"
#include "QvlRelationList.h"
#include "QvlServices.h"
#include "hvDelCompat.h"
#include "hvFileSystem.h"
#include "hvStrUtils.h"

#include <algorithm>

namespace {

// Words buffered before a rebuild applies them.
constexpr int32_t RebuildBatchWords = 10000;

} // namespace

std::string TQvlBaseTable::TableDirectory() const {
  const size_t slash = FFileName.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : FFileName.substr(0, slash + 1);
}

TQvlFulltextIndex* TQvlBaseTable::GetFullTextIndex(int16_t indexNo) const {
  if (indexNo < 1 || indexNo > int16_t(FFullTextIndexes.size())) return nullptr;
  return FFullTextIndexes[size_t(indexNo - 1)].get();
}

std::string TQvlBaseTable::GetFullTextIndexName(int16_t indexNo) const {
  TQvlFulltextIndex* index = GetFullTextIndex(indexNo);
  return index ? index->Name() : std::string();
}

int16_t TQvlBaseTable::GetFullTextIndexNo(const std::string& indexName) {
  for (size_t i = 0; i < FFullTextIndexes.size(); ++i)
    if (DefaultCompareText(FFullTextIndexes[i]->Name(), indexName) == 0) return int16_t(i + 1);
  return 0;
}

int16_t TQvlBaseTable::RegisterFullTextIndex(const std::string& name) {
  const std::string fileName = CalcFullTextFileName(FLevel, TableDirectory(), GetName(), name);
  auto storage = MakeStorage(FileSystem(), fileName, FLevel >= 6);
  auto index = std::make_unique<TQvlFulltextIndex>(name, std::move(storage), FLevel);
  index->SetFileName(fileName);
  index->SetOpenMode(GetReadOnly(), GetExclusive());
  FFullTextIndexes.push_back(std::move(index));
  return int16_t(FFullTextIndexes.size());
}

void TQvlBaseTable::CloseFullTextIndexes() {
  for (auto& index : FFullTextIndexes) {
    try {
      index->Close();
    } catch (const std::exception&) {
    }
  }
  FFullTextIndexes.clear();
  for (auto& dictionary : FOwnedDictionaries) {
    try {
      dictionary->Flush(0);
      dictionary->Close();
    } catch (const std::exception&) {
    }
  }
  FOwnedDictionaries.clear();
}

TQvlRelation* TQvlBaseTable::OpenDictionary(const std::string& name) {
  if (OnOpenDictionary) return OnOpenDictionary(name);
  // The dictionary lies beside the table: a name with a directory part is refused.
  if (!IsPlainName(name) || name.empty()) {
    FServices->SetLastError(58, TQvlArgs{name});
    return nullptr;
  }
  std::string file = name;
  std::string dir, title, ext;
  SplitFileName(name, dir, title, ext);
  if (ext.empty()) file += FLevel >= 6 ? ".qvlt" : ".dat";
  file = TableDirectory() + file;
  for (auto& open : FOwnedDictionaries)
    if (DefaultCompareText(open->FileName(), file) == 0) return open.get();
  if (DefaultCompareText(file, FFileName) == 0) {
    FServices->SetLastError(88, TQvlArgs{name});
    return nullptr;
  }
  ThvFileSystem* fs = FileSystem();
  if (!fs || !fs->FileExists(file)) {
    FServices->SetLastError(88, TQvlArgs{name});
    return nullptr;
  }
  auto dictionary = std::make_unique<TQvlBaseTable>(FServices);
  dictionary->SetFileName(file);
  // Written only as the table is: a table opened for reading only reads its dictionary so.
  dictionary->SetRights(uint16_t((GetReadOnly() ? 0 : 15) | (FRights & qrSharedReadOnly)));
  dictionary->TickCount = TickCount;
  // No transaction's end reaches a table outside the catalog.
  dictionary->OutsideTransactions = true;
  if (dictionary->Open(false) < 0 || dictionary->Setup(false) < 0) return nullptr;
  FOwnedDictionaries.push_back(std::move(dictionary));
  return FOwnedDictionaries.back().get();
}

int16_t TQvlBaseTable::AttachDictionary(TQvlFulltextIndex& index) {
  TQvlRelation* dictionary = OpenDictionary(index.DictionaryName());
  if (!dictionary) return FServices->LastErrorCode() ? int16_t(-FServices->LastErrorCode()) : -88;
  try {
    index.SetDictionary(dictionary);
  } catch (const std::exception& e) {
    return RecordException(e);
  }
  return 0;
}

bool TQvlBaseTable::CheckFullTextIndexOpen(int16_t indexNo) {
  TQvlFulltextIndex* index = GetFullTextIndex(indexNo);
  if (!index) {
    FServices->SetLastError(16, TQvlArgs{IntText(indexNo)});
    return false;
  }
  if (index->IsOpen() && index->Dictionary()) return true;
  try {
    if (!index->IsOpen()) {
      if (ConfineStorage(FileSystem(), index->FileName()) < 0) return false;
      RecoverBeforeOpen(FileSystem(), index->FileName());
    }
    index->Open();
    std::string names;
    for (int16_t c : index->Columns) {
      if (c > ColumnCount()) throw EQvlEngine(28, {index->Name()});
      names += (names.empty() ? "" : ",") + GetFieldName(c);
    }
    index->SetFieldNames(names);
  } catch (const std::exception& e) {
    RecordException(e);
    try {
      index->Close();
    } catch (const std::exception&) {
    }
    return false;
  }
  if (AttachDictionary(*index) < 0) {
    index->Close();
    return false;
  }
  return true;
}

// ---- creating, rebuilding, deleting ---------------------------------------------------------------

int16_t TQvlBaseTable::NewFullTextIndex(const std::string& name, const std::string& fields,
                                        const std::string& dictionary,
                                        const std::string& separators, const TQvlProgFun& progFun) {
  if (!GetActive()) return FServices->SetLastError(19, TQvlArgs{FStdName});
  if (RefuseWhenReadOnly() < 0) return -34;
  if (FLevel < 4) return FServices->SetLastError(117, TQvlArgs{name, "Full-text index"});
  if (!IsPlainName(name) || name.empty()) return FServices->SetLastError(58, TQvlArgs{name});
  const std::string fileName = CalcFullTextFileName(FLevel, TableDirectory(), GetName(), name);
  if (FileSystem()->FileExists(fileName)) return FServices->SetLastError(22, TQvlArgs{fileName});
  if (FindIndexByName(name) >= 0 || GetFullTextIndexNo(name) > 0)
    return FServices->SetLastError(23, TQvlArgs{name});
  if (!OpenDictionary(dictionary)) {
    if (FServices->LastErrorCode() == 58) return -58;
    return FServices->SetLastError(88, TQvlArgs{dictionary});
  }
  int16_t r = WaitWrite();
  if (r < 0) return r;
  const int16_t number = RegisterFullTextIndex(name);
  TQvlFulltextIndex& index = *FFullTextIndexes.back();
  bool fileMade = false;
  try {
    index.SetFieldNames(fields);
    index.SetDictionaryName(dictionary);
    if (!separators.empty()) index.SetSeparators(Utf8ToWide(separators));
    TQvlFulltextColumns columns;
    int32_t pos = 1;
    while (pos <= int32_t(fields.size())) {
      std::string column = fields.substr(size_t(pos - 1));
      const size_t comma = column.find(',');
      pos += int32_t(comma == std::string::npos ? column.size() + 1 : comma + 1);
      if (comma != std::string::npos) column.resize(comma);
      column = TrimStrA(column);
      const int16_t no = FindColumn(column, FServices->CaseSensitive);
      if (no < 1) throw EQvlEngine(14, {column});
      columns.push_back(no);
    }
    index.SetColumns(columns);
    index.NewFile();
    fileMade = true;
    r = AttachDictionary(index);
    if (r < 0) throw EQvlRecorded(r);
    r = RefreshFullTextIndex(number, progFun);
    if (r < 0) throw EQvlRecorded(r);
    // The new file is written before its name enters the data file's header.
    EnterMutex();
    r = FlushFiles();
    LeaveMutex();
    if (r < 0) throw EQvlRecorded(r);
    r = WriteIndNames(false);
    if (r < 0) throw EQvlEngine(3, {GetFullName()});
    IndexAdded();
  } catch (const std::exception& e) {
    r = RecordException(e);
    const int16_t code = FServices->LastErrorCode();
    const std::string message = FServices->LastErrorMsg();
    try {
      index.Close();
    } catch (const std::exception&) {
    }
    if (fileMade) FileSystem()->DeleteFile(fileName);
    FFullTextIndexes.erase(FFullTextIndexes.begin() + (number - 1));
    FServices->SetLastErrorMsgPos(code, message, 0, "");
    EndWrite();
    return r;
  }
  EndWrite();
  return number;
}

int16_t TQvlBaseTable::CreateFullTextIndex(const std::string& name, const std::string& fields,
                                           const std::string& dictionary,
                                           const std::string& separators,
                                           const TQvlProgFun& progFun) {
  const int16_t number = NewFullTextIndex(name, fields, dictionary, separators, progFun);
  if (number < 0) return number;
  if (number == 0) return -18;
  return CheckFullTextIndexOpen(number) ? int16_t(0) : int16_t(-32);
}

int16_t TQvlBaseTable::RefreshFullTextIndex(int16_t indexNo, const TQvlProgFun& progFun) {
  if (RefuseWhenReadOnly() < 0) return -34;
  if (!CheckFullTextIndexOpen(indexNo)) {
    const int16_t code = FServices->LastErrorCode();
    FServices->SetLastErrorMsgPos(9999, FServices->LastErrorMsg(), 0, "");
    return int16_t(-(code ? code : 9999));
  }
  TQvlFulltextIndex& index = *GetFullTextIndex(indexNo);
  int16_t r = WaitWrite();
  if (r < 0) return r;
  try {
    // The dictionary keeps its words: other full-text indexes, of this table or of tables
    // that are not even open, may name them by their record numbers, and emptying it
    // would leave them naming words that are gone. The rebuild finds the words it needs
    // again; a word no index uses any more only takes room.
    index.Clear();
    index.StartScan();
    TQvlBlobDataList strings;
    std::vector<uint8_t> record(size_t(std::max(GetRecordSize(), 1)));
    const int32_t total = GetRecordCount();
    if (progFun) progFun(0, total);
    int32_t batchFrom = 0, done = 0;
    bool eliminated = false;
    auto apply = [&](int32_t upTo) {
      if (!eliminated && FrequentWordLimit > 0) index.EliminateFrequentWords(FrequentWordLimit);
      eliminated = true;
      index.ApplyScan(progFun, batchFrom, upTo, total);
      batchFrom = upTo;
    };
    for (int32_t recNo = FDataFile->GetFirstRecordNo(); recNo >= 1;
         recNo = FDataFile->GetNextRecordNo(recNo)) {
      if (FDataFile->ReadRecord(recNo, record.data()) < 0) throw EQvlRecorded(-QvlSilentErrorCode);
      CollectFullTextStrings(record.data(), strings);
      index.InsertStrings(strings, recNo);
      ++done;
      if (index.GetCurrentWordCount() > RebuildBatchWords) apply(done);
    }
    apply(total);
  } catch (const std::exception& e) {
    r = RecordException(e);
    index.StartScan();
    EndWrite();
    return r;
  }
  EndWrite();
  return 0;
}

int16_t TQvlBaseTable::RefreshAllFulltextIndexes() {
  // The write lock each refresh takes: a read lock held around them would refuse it.
  int16_t r = WaitWrite();
  if (r < 0) return r;
  for (int16_t i = 1; r >= 0 && i <= GetFullTextIndexCount(); ++i)
    r = RefreshFullTextIndex(i, nullptr);
  EndWrite();
  return r < 0 ? r : int16_t(0);
}

// Every full-text index from the records; a file that cannot be read is made anew.
int16_t TQvlBaseTable::RebuildFullTextIndexes() {
  for (int16_t i = 1; i <= GetFullTextIndexCount(); ++i) {
    TQvlFulltextIndex& index = *GetFullTextIndex(i);
    if (!CheckFullTextIndexOpen(i)) {
      if (index.DictionaryName().empty() || index.Columns.empty()) continue; // never read
      try {
        index.Close();
        index.NewFile();
      } catch (const std::exception& e) {
        return RecordException(e);
      }
      if (AttachDictionary(index) < 0) continue; // reported where the index is used
    }
    const int16_t r = RefreshFullTextIndex(i, nullptr);
    if (r < 0) return r;
  }
  return 0;
}

int16_t TQvlBaseTable::DeleteFulltextIndex(int16_t indexNo) {
  TQvlFulltextIndex* index = GetFullTextIndex(indexNo);
  if (!index) return FServices->SetLastError(16, TQvlArgs{IntText(indexNo)});
  if (RefuseWhenReadOnly() < 0) return -34;
  int16_t r = CheckExclusive();
  if (r < 0) return r;
  const std::string fileName = index->FileName();
  try {
    index->Close();
  } catch (const std::exception&) {
  }
  FFullTextIndexes.erase(FFullTextIndexes.begin() + (indexNo - 1));
  // The name leaves the header before the file goes: a kill in between leaves an orphan
  // file, never a name without its file.
  r = WriteIndNames(false);
  EnterMutex();
  const int16_t flushed = FlushFiles();
  LeaveMutex();
  if (flushed >= 0) FileSystem()->DeleteFile(fileName);
  EndExclusive();
  return r < 0 ? r : int16_t(0);
}

// ---- searching ------------------------------------------------------------------------------------------

int16_t TQvlBaseTable::FindFtIndexNo(const TQvlColumnNoList& columnNos) {
  for (int16_t i = 1; i <= GetFullTextIndexCount(); ++i) {
    if (!CheckFullTextIndexOpen(i)) return -9999;
    TQvlFulltextIndex& index = *GetFullTextIndex(i);
    if (std::all_of(columnNos.begin(), columnNos.end(),
                    [&](int16_t c) { return index.IncludesColumn(c); }))
      return i;
  }
  return -1;
}

int32_t TQvlBaseTable::SearchFullText(const TQvlColumnNoList& columns,
                                      const std::string& searchExpression,
                                      TQvlFulltextResult& result) {
  if (!GetActive()) return FServices->SetLastError(19, TQvlArgs{FStdName});
  if (FLevel < 4) return SearchClassicFullText(searchExpression, result);
  int16_t number = columns.empty() ? int16_t(GetFullTextIndexCount() > 0 ? 1 : -1)
                                   : FindFtIndexNo(columns);
  if (number == -9999) return -9999;
  if (number < 1) {
    std::string names;
    for (int16_t c : columns)
      names += (names.empty() ? "" : ",") + (c >= 1 && c <= ColumnCount() ? GetFieldName(c) : IntText(c));
    return FServices->SetLastError(6, TQvlArgs{names});
  }
  if (!columns.empty() && FLevel < 6)
    return FServices->SetLastError(117, TQvlArgs{"full-text search", "column-sensitivity"});
  if (!CheckFullTextIndexOpen(number)) return -9999;
  TQvlFulltextIndex& index = *GetFullTextIndex(number);
  int16_t r = WaitRead();
  if (r < 0) return r;
  try {
    result.SetMaxRecordCount(std::max(GetRecordCount(), FDataFile->GetLastRecordNo()));
    index.Search(searchExpression, index.CalcColumnMask(columns), result);
    if (FDataFile->GetCanDelete()) {
      // Record numbers with gaps: an excluded word must not bring in numbers of no record.
      TQvlBitArray present(result.MaxRecordCount());
      for (int32_t n = FDataFile->GetFirstRecordNo(); n >= 1; n = FDataFile->GetNextRecordNo(n))
        present.SetBit(n - 1);
      result.IntersectWithBitArray(present);
    }
  } catch (const std::exception& e) {
    r = RecordException(e);
  }
  EndRead();
  return r < 0 ? r : 0;
}

// Below level 4 the classic index of the table's first Relation column: its relation
// table and word table, searched with the digits and '_' as word characters.
int32_t TQvlBaseTable::SearchClassicFullText(const std::string& searchExpression,
                                             TQvlFulltextResult& result) {
  int16_t column = 1;
  while (column <= ColumnCount() && Column(column).ColumnType() != qctRelation)
    ++column;
  if (column > ColumnCount()) return FServices->SetLastError(6, TQvlArgs{"full-text"});
  // The catalog's link binding may have named the link table as the related table.
  BindClassicRelationColumn(*this, column);
  const auto* link = dynamic_cast<const TQvlAdlColumnDef*>(&Column(column));
  const int16_t session = FServices->SessionHdl();
  if (!link || !RelationList().IsValidRelation(session, link->LinkedRltnIdx) ||
      !RelationList().IsValidRelation(session, link->RelatedRltnIdx))
    return FServices->SetLastError(154, TQvlArgs{Column(column).Name});
  int16_t r = WaitRead();
  if (r < 0) return r;
  const int32_t count = std::max(GetRecordCount(), FDataFile->GetLastRecordNo());
  TQvlBitArray marks(count + 1);
  std::array<int16_t, 10> relTables{};
  relTables[0] = TRelationList::CalcRltnHdl(session, link->LinkedRltnIdx);
  const int32_t found =
      ClassicFullTextSearch(TRelationList::CalcRltnHdl(session, FRltnIdx), link->RelatedRltnIdx,
                            Utf8ToWide(searchExpression), marks, 0, relTables, u"", u"_0123456789");
  if (found >= 0) {
    result.SetMaxRecordCount(count);
    result.CopyFromBitArray(marks);
  }
  EndRead();
  return found < 0 ? found : 0;
}

int32_t TQvlBaseTable::SearchFullText(const TQvlColumnNoList& columns,
                                      const std::string& searchExpression, TQvlBitArray& bits,
                                      int32_t mode, const TQvlProgFun&) {
  TQvlFulltextResult result(columns, searchExpression, 0);
  const int32_t r = SearchFullText(columns, searchExpression, result);
  if (r < 0) return r;
  for (int32_t recNo = 1; recNo <= std::max(result.MaxRecordCount(), bits.Length()); ++recNo) {
    const bool hit = result.IsIncluded(recNo);
    if (mode == 6) {
      if (!hit) bits.ResetBit(recNo - 1);
    } else {
      bits.AssignBit(recNo - 1, hit);
    }
  }
  return 0;
}

// ---- carrying record changes -------------------------------------------------------------------------

void TQvlBaseTable::CollectFullTextStrings(const uint8_t* recBuffer, TQvlBlobDataList& strings) {
  strings.clear();
  for (int16_t c = 1; c <= ColumnCount(); ++c) {
    bool indexed = false;
    for (auto& index : FFullTextIndexes)
      indexed = indexed || (index->IsOpen() && index->IncludesColumn(c));
    if (!indexed) continue;
    TQvlBlobData entry;
    entry.FieldNo = c;
    switch (Column(c).ColumnType()) {
    case qctMemo:
      ReadMemoStringOf(recBuffer, c, entry.AnsiData, -1, false);
      break;
    case qctBlob:
      ReadBlobDataOf(recBuffer, c, entry.AnsiData);
      break;
    case qctWideMemo:
      ReadBlobDataWideOf(recBuffer, c, entry.WideData);
      break;
    case qctWideString:
      GetWideString(recBuffer, c, entry.WideData);
      break;
    default:
      GetAsStringA(recBuffer, c, entry.AnsiData);
      break;
    }
    strings.push_back(std::move(entry));
  }
}

void TQvlBaseTable::ApplyFullTextChanges() {
  for (int16_t i = 1; i <= GetFullTextIndexCount(); ++i) {
    TQvlFulltextIndex& index = *GetFullTextIndex(i);
    if (!index.IsOpen()) continue;
    const int16_t code = FServices->LastErrorCode();
    const std::string message = FServices->LastErrorMsg();
    try {
      index.ApplyScan();
      continue;
    } catch (const std::exception&) {
      index.StartScan();
    }
    // The index could not follow the change: rebuilt from the records, or, when that
    // fails too, left to the repair that the kept flush mark asks for at the next open.
    if (RefreshFullTextIndex(i, nullptr) < 0) FFlushInterrupted = true;
    FServices->SetLastErrorMsgPos(code, message, 0, "");
  }
}

void TQvlBaseTable::FullTextAppended(const uint8_t* recBuffer, int32_t recNo) {
  if (!HasFullTextIndexes()) return;
  TQvlBlobDataList strings;
  CollectFullTextStrings(recBuffer, strings);
  for (auto& index : FFullTextIndexes)
    if (index->IsOpen()) index->InsertStrings(strings, recNo);
  ApplyFullTextChanges();
}

void TQvlBaseTable::FullTextReplaced(const TQvlBlobDataList& oldStrings, const uint8_t* recBuffer,
                                     int32_t recNo) {
  if (!HasFullTextIndexes()) return;
  TQvlBlobDataList strings;
  CollectFullTextStrings(recBuffer, strings);
  for (auto& index : FFullTextIndexes)
    if (index->IsOpen()) index->UpdateStrings(oldStrings, strings, recNo);
  ApplyFullTextChanges();
}

void TQvlBaseTable::FullTextDeleted(const TQvlBlobDataList& deleted, const TQvlBlobDataList& moved,
                                    int32_t recNo, int32_t movedFrom) {
  if (!HasFullTextIndexes()) return;
  for (auto& index : FFullTextIndexes) {
    if (!index->IsOpen()) continue;
    if (movedFrom > 0) {
      index->UpdateStrings(deleted, moved, recNo);
      index->RemoveStrings(moved, movedFrom);
    } else {
      index->RemoveStrings(deleted, recNo);
    }
  }
  ApplyFullTextChanges();
}
