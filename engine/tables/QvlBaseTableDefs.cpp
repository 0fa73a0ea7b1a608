// Building a table's definition before it is written (columns, checks, indexes),
// renaming a table with all of its files, emptying it, and the check analysis that
// reports a table's problems into a report relation.
#include "QvlBaseTable.h"

#include "AnsiCodePage.h"
#include "QvlBlobFile.h"
#include "QvlCommon.h"
#include "QvlDataFile.h"
#include "QvlFulltextIndex.h"
#include "QvlIndexFile.h"
#include "QvlServices.h"
#include "QvlStringTypes.h"
#include "hvBytes.h"
#include "hvDelCompat.h"
#include "hvFileSystem.h"
#include "hvStrUtils.h"

#include <cstring>

namespace {

// Object kinds and severities of the check's findings. The kinds are the values of the
// report's ObjectType column ("Meta,Table,Index,Blob", numbered from 1).
constexpr int16_t ObjectIndex = 3;
constexpr int16_t ObjectStorage = 4;
constexpr int16_t Note = 0;
constexpr int16_t Warning = 1;
constexpr int16_t Error = 2;

std::string Extension(const std::string& fileName) {
  std::string dir, title, ext;
  SplitFileName(fileName, dir, title, ext);
  return ext;
}

} // namespace

// ---- columns, checks, indexes ---------------------------------------------------------------

int16_t TQvlBaseTable::AddColumn(const std::string& name, int16_t columnType, int16_t size,
                                 uint32_t options, const std::string& specification,
                                 const std::string& rangeOrFormula) {
  auto fail = [&](int16_t code, const TQvlArgs& args) {
    FServices->SetLastError(code, args);
    return int16_t(-QvlSilentErrorCode);
  };
  if (FColumnDefs.Count() >= 1000) return fail(59, {});
  {
    std::string ansi;
    const bool codes =
        !name.empty() && Utf8ToAnsiExact(name, ansi) &&
        std::all_of(ansi.begin(), ansi.end(), [](char c) { return uint8_t(c) >= 32; });
    if (!codes || (FLevel < 4 && CheckIdentifier(name) != 0)) return fail(173, {name});
  }
  const bool nullable = (options & qcoNullable) != 0;
  if (nullable && !TQvlColumnDef::MayBeNullable(columnType, FLevel))
    return fail(117, {name, "Nullable"});
  const bool text = columnType == qctString || columnType == qctMemo ||
                    columnType == qctWideString || columnType == qctWideMemo;
  if (text && !specification.empty()) {
    if (FLevel < 6) return fail(117, {name, "Collation"});
    uint32_t locale;
    TStrCmpOptions cmp;
    if (!ParseCollationName(specification, locale, cmp)) return fail(138, {specification});
  }
  if (columnType >= 16 && columnType <= 21 && FLevel < 3) return fail(117, {name, "Data type"});
  if (columnType == qctLink) {
    int32_t links = 0;
    for (int32_t i = 0; i < FColumnDefs.Count(); ++i) {
      const TQvlColumnDef* c = FColumnDefs.GetColumnDef(i);
      if (c->ColumnType() == qctLink && !(c->Options & qcoUniqueIdInfo)) ++links;
    }
    if (links >= 9) return fail(73, {});
  }
  if (FColumnDefs.Find(name) >= 0) return fail(71, {name});
  const bool calculated = (options & 1) != 0;
  const bool range = (options & 2) != 0;
  if (!rangeOrFormula.empty() && !calculated && FLevel < 4)
    return fail(117, {name, "Default value"});
  if (!range && !rangeOrFormula.empty() &&
      (columnType == qctMemo || columnType == qctBlob || columnType == qctRelation ||
       columnType == qctWideMemo))
    return fail(117, {name, "Default value"});
  const std::string collation = specification.empty() ? FCollationName : specification;
  std::unique_ptr<TQvlColumnDef> def;
  try {
    const TQvlDataType* type = nullptr;
    switch (columnType) {
    case qctString:
      if (size <= 0) return fail(143, {name});
      if ((FLevel < 4 && size > 255) || size >= 32765) return fail(117, {name, "String length"});
      type = TQvlDataType::GetStringType(qctString, nullable, size, collation, FLevel);
      break;
    case qctWideString:
      if (size <= 0) return fail(143, {name});
      if (size >= 16383) return fail(117, {name, "String length"});
      type = TQvlDataType::GetStringType(qctWideString, nullable, size, collation, FLevel);
      break;
    case qctMemo:
    case qctWideMemo:
      type = TQvlDataType::GetStringType(columnType, nullable, 0, collation, FLevel);
      break;
    case qctFloat:
      type = TQvlDataType::GetFloatType(qctFloat, nullable, size, FLevel);
      break;
    case qctEnum: {
      std::vector<std::string> items;
      SplitToList(specification, ',', '\0', items);
      const bool current = FLevel >= 6;
      if ((!current && items.size() > 15) || (current && items.size() >= 256))
        return fail(117, {name, "Enum value count"});
      for (const std::string& item : items) {
        if (!current && item.size() > 20) return fail(117, {name, "Enum value length"});
        if (current && item.size() > 40) return fail(173, {item});
      }
      def = std::make_unique<TQvlEnumColumnDef>(name, FLevel, options, specification);
      break;
    }
    case qctRecordId:
      type = TQvlDataType::GetDataType(qctRecordId, false, FLevel);
      break;
    case qctTime: {
      int16_t precision = size == 0 ? (FLevel >= 4 ? 3 : 2) : size <= 2 ? 2 : size > 3 ? 4 : 3;
      if (precision != 2 && FLevel < 4) return fail(117, {name, "Time precision"});
      type = TQvlDataType::GetDateTimeType(qctTime, nullable, precision, FLevel);
      break;
    }
    case qctDate:
    case qctDateTime:
      type = TQvlDataType::GetDateTimeType(columnType, nullable, 0, FLevel);
      break;
    default:
      type = TQvlDataType::GetDataType(columnType, nullable, FLevel);
      break;
    }
    if (!def) {
      if (!type) return fail(117, {name, "Data type"});
      def = text ? TQvlColumnDef::CreateStringColumnDef(name, type, collation, options)
                 : TQvlColumnDef::CreateColumnDef(name, type, options);
      if (!def) return fail(117, {name, "Data type"});
    }
    if (auto* id = dynamic_cast<TQvlRecordIdColumnDef*>(def.get())) {
      if (size < 1) return fail(117, {name, "Start value"});
      id->SetIndexSpec(specification);
      id->StartValue = size;
    }
    if (auto* link = dynamic_cast<TQvlAdlColumnDef*>(def.get())) {
      if (specification.empty()) return fail(65, {});
      link->LinkedTable = specification;
    }
    if (!range && !rangeOrFormula.empty())
      def->SetCalculation(FServices->CreateCalculation(rangeOrFormula, FLevel));
  } catch (const std::exception& e) {
    RecordException(e);
    return -QvlSilentErrorCode;
  }
  if (FColumnDefs.RecordSize() + def->Size >= 32768) return fail(59, {});
  FColumnDefs.Add(std::move(def));
  UpdateColumnInfo();
  return 0;
}

void TQvlBaseTable::AddCheck(std::unique_ptr<TQvlCheckDef> check) {
  FChecks.Add(std::move(check));
}

int16_t TQvlBaseTable::AddIndex(const TQvlSortDef& indexDef) {
  return InitIndex(indexDef.Name(), &indexDef);
}

// ---- renaming
// ------------------------------------------------------------------------------------

int16_t
TQvlBaseTable::RenameFiles(const std::vector<std::pair<std::string, std::string>>& renames) {
  ThvFileSystem* fs = FileSystem();
  for (size_t i = 0; i < renames.size(); ++i) {
    const auto& [from, to] = renames[i];
    if (!fs->FileExists(to) && fs->RenameFile(from, to)) continue;
    // The table is never left split across two names: what was renamed goes back.
    const int16_t code = FServices->SetLastError(3, TQvlArgs{to});
    for (size_t j = i; j-- > 0;)
      fs->RenameFile(renames[j].second, renames[j].first);
    return code;
  }
  return 0;
}

int16_t TQvlBaseTable::Rename(const std::string& newName) {
  const std::string title = ExtractFileTitle(ExtractFileName(newName));
  if (!IsPlainName(title)) return FServices->SetLastError(58, TQvlArgs{newName});
  const std::string dir = GetDirectory(tikUser);
  const std::string oldFileName = FFileName;
  const std::string newFileName = dir + title + Extension(FFileName);
  int16_t r = ConfineFileName(newFileName);
  if (r < 0) return r;
  ThvFileSystem* fs = FileSystem();
  if (fs->FileExists(newFileName)) return FServices->SetLastError(72, TQvlArgs{newFileName});
  const bool memo = FHasMemo, blob = FHasBlob;
  const int16_t level = FLevel;
  r = Flush(0);
  if (r < 0) return r;
  // Index files by name: those still there after the close (temporary ones go with it)
  // move to the new table name.
  std::vector<std::string> indexNames;
  for (int32_t i = 0; i <= FLastIndexNo; ++i)
    if (FIndexFiles[size_t(i)]) indexNames.push_back(FIndexFiles[size_t(i)]->Name());
  std::vector<std::string> fullTextNames;
  for (int16_t i = 1; i <= GetFullTextIndexCount(); ++i)
    fullTextNames.push_back(GetFullTextIndexName(i));
  r = Close();
  if (r < 0) return r;
  std::vector<std::pair<std::string, std::string>> renames{{oldFileName, newFileName}};
  const std::string oldStem = FileStem(oldFileName), newStem = FileStem(newFileName);
  if (memo)
    renames.emplace_back(TableFileName(oldStem, tfkMemo, level, IsRelFile),
                         TableFileName(newStem, tfkMemo, level, IsRelFile));
  if (blob)
    renames.emplace_back(TableFileName(oldStem, tfkBlob, level, IsRelFile),
                         TableFileName(newStem, tfkBlob, level, IsRelFile));
  const std::string oldTitle = ExtractFileTitle(ExtractFileName(oldFileName));
  for (const std::string& indexName : indexNames) {
    const std::string from = ::CalcIndexFileName(level, dir, oldTitle, indexName);
    const std::string to = ::CalcIndexFileName(level, dir, title, indexName);
    if (from != to && fs->FileExists(from)) renames.emplace_back(from, to);
  }
  for (const std::string& indexName : fullTextNames) {
    const std::string from = CalcFullTextFileName(level, dir, oldTitle, indexName);
    const std::string to = CalcFullTextFileName(level, dir, title, indexName);
    if (from != to && fs->FileExists(from)) renames.emplace_back(from, to);
  }
  r = RenameFiles(renames);
  SetFileName(r < 0 ? oldFileName : newFileName);
  const int16_t opened = Open(false);
  if (opened < 0) return opened;
  const int16_t setup = Setup(false);
  if (r < 0) return r;
  return setup < 0 ? setup : int16_t(0);
}

// ---- emptying ---------------------------------------------------------------------------------

namespace {
// The records' bytes up to which an emptied scratch table waits for its next flush.
constexpr int64_t SmallScratchBytes = int64_t(1) << 16;
} // namespace

int32_t TQvlBaseTable::ClearDat() {
  if (!GetActive()) return FServices->SetLastError(19, TQvlArgs{FStdName});
  if (!(FRights & tarDelete) && !Temporary) return FServices->SetLastError(160, TQvlArgs{FStdName});
  int16_t r = WaitWrite();
  if (r < 0) return r;
  const int32_t count = GetRecordCount();
  int32_t result = count;
  try {
    if (FDataFile->Clear() < 0) throw EQvlEngine(3, {GetFullName()});
    if (FRecordIdFieldNo > 0) FDataFile->WriteNextRecordId(1);
    // Every index is emptied with the records, whatever the session's rights to manage
    // indexes; the records are written before the memo and blob files are emptied, so a
    // cut flush never leaves records naming blocks that are gone. Each rebuild below
    // writes the whole group: every index is emptied first, so none reaches the disk
    // still naming the records that are gone.
    // A temporary table's files need no crash safety and are this session's alone: its
    // emptied trees are kept (a rebuild writes the same empty tree again) and one flush
    // carries the whole change. Only an index that does not empty is rebuilt.
    const ThvFileSystem* fs = FileSystem();
    const bool scratch = Temporary && fs && !fs->NeedsCrashSafety();
    std::vector<bool> rebuild(size_t(FLastIndexNo + 1), !scratch);
    for (int32_t i = 0; i <= FLastIndexNo; ++i)
      if (FIndexFiles[size_t(i)] && CheckIndexOpen(TQvlIndexNo(i), false) &&
          FIndexFiles[size_t(i)]->Clear_Index() < 0) {
        if (!scratch) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
        rebuild[size_t(i)] = true;
      }
    for (int32_t i = 0; i <= FLastIndexNo; ++i) {
      if (!rebuild[size_t(i)] || !FIndexFiles[size_t(i)] || !CheckIndexOpen(TQvlIndexNo(i), false))
        continue;
      r = ErzeugeIndexFile(TQvlIndexNo(i), FCapacity, true, nullptr);
      if (r < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
    }
    if (RebuildFullTextIndexes() < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
    if (!scratch) {
      r = Flush(0);
      if (r < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
    }
    if (Memo && Memo->Empty() < 0) throw EQvlRecorded(LargeValueFailure(-112, *Memo));
    if (Blob && Blob->Empty() < 0) throw EQvlRecorded(LargeValueFailure(-113, *Blob));
    // A scratch table that held little (a statement's result of a few rows, kept for the
    // next statement of its shape) leaves its emptied files to its next flush: emptying
    // grows no file, and the few bytes its files still take go at that flush.
    const bool small = !Memo && !Blob && int64_t(count) * GetRecordSize() <= SmallScratchBytes;
    if (!scratch || !small) {
      r = Flush(0);
      if (r < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
    }
    NotifyRelationEmptied();
  } catch (const std::exception& e) {
    result = RecordException(e);
  }
  EndWrite();
  return result;
}

// ---- the check
// ------------------------------------------------------------------------------------

namespace {
// Writes one finding; a negative result is the report table's refusal, which the check
// returns: a report that lost a row must not read as a sound table.
int16_t Report(TQvlRelation* report, const std::string& table, int16_t kind,
               const std::string& object, int16_t severity, const std::string& message) {
  if (!report) return 0;
  std::vector<uint8_t> record(size_t(std::max(report->RecordSize(), 1)));
  report->InitRecord(record.data(), false);
  // The enumeration column takes its value by name.
  static const char* const kinds[] = {"", "Meta", "Table", "Index", "Blob"};
  const AnsiString texts[5] = {Utf8ToAnsi(table), kinds[kind], Utf8ToAnsi(object),
                               IntText(severity), Utf8ToAnsi(message)};
  for (int16_t i = 1; i <= 5 && i <= report->ColumnCount(); ++i)
    report->SetAsStringA(record.data(), i, &texts[i - 1], false);
  const int32_t appended = report->AppendRecord(record.data(), {});
  return appended < 0 ? int16_t(appended) : int16_t(0);
}
} // namespace

int16_t TQvlBaseTable::Check(TQvlRelation* reportRelation, const TQvlProgFun& progFun) {
  Flush(0);
  int16_t r = BeginRead(true);
  if (r < 0) return r;
  const int32_t total = (Memo ? 1 : 0) + (Blob ? 1 : 0) + GetIndexCount();
  int32_t done = 0;
  int16_t failed = 0; // the first refused report row or failed storage check
  auto keep = [&failed](int16_t r) {
    if (r < 0 && failed == 0) failed = r;
  };
  // Progress after each step; an answer of 1 ends the check with a note.
  auto step = [&](int16_t kind, const std::string& object) {
    ++done;
    if (progFun && progFun(done, total) == 1) {
      keep(Report(reportRelation, FStdName, kind, object, Note, "user terminated table analysis"));
      return false;
    }
    return true;
  };
  bool go = true;
  if (Memo) {
    keep(CheckBlockedBinaryFile(reportRelation, qctMemo, Memo.get()));
    go = step(ObjectStorage, "Memo");
  }
  if (go && Blob) {
    keep(CheckBlockedBinaryFile(reportRelation, qctBlob, Blob.get()));
    go = step(ObjectStorage, "Blob");
  }
  const int32_t records = GetRecordCount();
  TQvlLongIndexInfo& key = ScratchKey(0);
  TQvlLongIndexInfo& previous = ScratchKey(1);
  for (int32_t i = GetFirstIndexNo(); go && i <= FLastIndexNo; ++i) {
    TQvlIndexFile* file = FIndexFiles[size_t(i)].get();
    if (!file) continue;
    const std::string name = file->Name();
    auto finding = [&](int16_t severity, const std::string& message) {
      keep(Report(reportRelation, FStdName, ObjectIndex, name, severity, message));
    };
    if (!CheckIndexOpen(TQvlIndexNo(i), false)) {
      // A file that is there and does not open (cut, a damaged header) is a damaged index,
      // not a missing one.
      if (file->FileIsThere())
        finding(Error, "Index ist corrupt");
      else
        finding(Warning, "Index cannot be found");
    } else {
      try {
        int32_t items = 0, unordered = 0;
        if (!file->BTree->Check(items, unordered)) throw EQvlEngine(95, {name});
        if (items != records) finding(Error, "Index has wrong number of items");
        if (unordered > 0) finding(Error, "Index has unordered sequence");
        const TQvlSortDef& def = file->IndexDef();
        int32_t count = 0;
        bool sorted = true;
        // Each key must be its record's, by the rule every reader applies: a key whose
        // record does not hold it, or whose record cannot be read, is a damaged key (a walk
        // along it would answer other rows or go round).
        const auto own = NewIndexInfo(file->IndSize());
        std::vector<uint8_t> record;
        int16_t step1 = file->Erster_Index(Item(key));
        while (step1 == 0) {
          if (++count > records) {
            finding(Error, "Index contains loop");
            break;
          }
          if (RecordHoldsKey(*file, Item(key), *own, record) != 1) throw EQvlEngine(95, {name});
          bool unique = true;
          if (count > 1 && sorted && IndexLess(Item(key), Item(previous), unique, 0, def)) {
            finding(Error, "Index is not correctly sorted");
            sorted = false;
          }
          std::memcpy(Item(previous), Item(key), size_t(file->IndSize()));
          step1 = file->Naechster_Index(Item(key));
        }
        if (step1 < -1) throw EQvlEngine(95, {name});
        if (count < records) finding(Warning, "Index does not include all table records");
      } catch (const std::exception&) {
        finding(Error, "Index ist corrupt");
      }
    }
    go = step(ObjectIndex, name);
  }
  for (int16_t i = 1; go && i <= GetFullTextIndexCount(); ++i) {
    if (!CheckFullTextIndexOpen(i)) continue;
    const std::string name = GetFullTextIndexName(i);
    try {
      int32_t items = 0, unordered = 0;
      if (!GetFullTextIndex(i)->CheckTree(items, unordered)) throw EQvlEngine(95, {name});
      if (unordered > 0)
        keep(Report(reportRelation, FStdName, ObjectIndex, name, Error,
                    "Index has unordered sequence"));
    } catch (const std::exception&) {
      keep(Report(reportRelation, FStdName, ObjectIndex, name, Error, "Index ist corrupt"));
    }
    go = step(ObjectIndex, name);
  }
  if (go) ReportLeftoverIndexFiles(reportRelation);
  EndRead();
  return failed;
}

// Index files beside the table that its header does not list: what a creation or a drop
// cut short leaves. A new index of the name replaces such a file, the next writer's open
// removes it. Below level 4 an index file does not carry the table's name, so it cannot be
// told apart; a name holding "!" belongs to a link table's index ("<table>!rel_<column>!").
std::vector<std::string> TQvlBaseTable::LeftoverIndexFiles() {
  std::vector<std::string> leftovers;
  if (FLevel < 4) return leftovers;
  ThvFileSystem* fs = GetIndexFileSystem(tikUser);
  if (!fs) return leftovers;
  const std::string prefix = CalcIndexFileName("*");
  const std::string head = GetName() + "!";
  const std::string ext = prefix.substr(prefix.rfind('.'));
  ThvFindFileRec rec;
  for (int32_t f = fs->FindFirstFile(prefix, faAnyFile & ~faDirectory, rec); f == 0;
       f = fs->FindNextFile(rec)) {
    if ((rec.Attr & faDirectory) != 0 || rec.Name.size() <= head.size() + ext.size()) continue;
    const std::string index =
        rec.Name.substr(head.size(), rec.Name.size() - head.size() - ext.size());
    if (index.find('!') == std::string::npos && GetIndexKind(index) == tikUser &&
        FindIndexByName(index) < 0)
      leftovers.push_back(index);
  }
  fs->FindFileClose(rec);
  return leftovers;
}

void TQvlBaseTable::ReportLeftoverIndexFiles(TQvlRelation* reportRelation) {
  for (const std::string& index : LeftoverIndexFiles())
    Report(reportRelation, FStdName, ObjectIndex, index, Warning,
           "Index file is not listed in the table header");
}

void TQvlBaseTable::RemoveLeftoverIndexFiles() {
  // Inside a transaction a first write lock would start the table's redo log. Scratch
  // files (a statement's result) outlive no kill.
  if (GetReadOnly() || FServices->IsolationLevel() != tilNone ||
      !FDataFile->FileSystem()->NeedsCrashSafety() || LeftoverIndexFiles().empty())
    return;
  if (BeginWrite(false) < 0) {
    FServices->ClearLastError(); // another session writes: it or a later open removes them
    return;
  }
  ThvFileSystem* fs = GetIndexFileSystem(tikUser);
  for (const std::string& index : LeftoverIndexFiles())
    fs->DeleteFile(CalcIndexFileName(index));
  EndWrite();
}

int16_t TQvlBaseTable::CheckBlockedBinaryFile(TQvlRelation* relation, int16_t dataType,
                                              TQvlBlockedBinaryFile* file) {
  if (!file) return 0;
  const bool memo = dataType == qctMemo;
  const std::string object = memo ? "Memo" : "Blob";
  int16_t failed = 0;
  auto finding = [&](int16_t severity, const std::string& message) {
    const int16_t r = Report(relation, FStdName, ObjectStorage, object, severity, message);
    if (r < 0 && failed == 0) failed = r;
  };
  int16_t r = BeginRead(true);
  if (r < 0) return r;
  try {
    if (file->Damaged()) {
      finding(Error, "Storage file is corrupt");
      EndRead();
      return failed;
    }
    std::vector<TBlobBlockListItem> blocks;
    int32_t countBlocks = 0, firstFree = 0;
    const int32_t listed = file->CreateBlockList(blocks, countBlocks, firstFree);
    if (listed < 0) {
      finding(Error, "Read error");
      EndRead();
      return failed;
    }
    if (listed == 1) finding(Warning, "Wrong block count");
    // Owner marks: 0 unused, -1 free, else the record number whose chain holds the block.
    std::vector<int32_t> owner(size_t(countBlocks) + 1, 0);
    for (int32_t b = firstFree; b >= 1 && b <= countBlocks;) {
      if (owner[size_t(b)] == -1) {
        finding(Warning, "Freelist contains cycles");
        break;
      }
      owner[size_t(b)] = -1;
      b = blocks[size_t(b - 1)].NextBlockNo;
    }
    const int32_t blockSize = file->BlockSize();
    std::vector<uint8_t> record(size_t(std::max(GetRecordSize(), 1)));
    for (int32_t recNo = FDataFile->GetFirstRecordNo(); recNo >= 1;
         recNo = FDataFile->GetNextRecordNo(recNo)) {
      if (FDataFile->ReadRecord(recNo, record.data()) < 0) break;
      for (int16_t col = 1; col <= ColumnCount(); ++col) {
        const TQvlColumnDef& c = Column(col);
        const int16_t code = c.ColumnType();
        if (memo ? code != qctMemo : (code != qctBlob && code != qctWideMemo)) continue;
        int32_t b = LoadLE<int32_t>(record.data() + c.Position);
        if (b == 0) continue;
        const std::string head = "Record " + std::to_string(recNo) + ", field " + c.Name + " - ";
        if (b < 1 || b > countBlocks) {
          finding(Error, head + "Points to non-existing block.");
          continue;
        }
        // The chain is walked by the rule its readers follow: a blob block that covers the
        // size ends the chain, a memo block with a terminator may end it (a memo holding
        // NUL or Ctrl-Z goes on), and from version 5 on the chain's own end (-1) must be
        // exactly there.
        int64_t left = memo ? 0 : int64_t(blocks[size_t(b - 1)].BlobSize) - (blockSize - 8);
        for (int32_t steps = 0; steps <= countBlocks; ++steps) {
          if (owner[size_t(b)] == -1) {
            finding(Error, head + "Chain contains unused block.");
            break;
          }
          if (owner[size_t(b)] > 0) {
            finding(Error, head + "Block is used twice.");
            break;
          }
          owner[size_t(b)] = recNo;
          const TBlobBlockListItem& item = blocks[size_t(b - 1)];
          const auto content =
              memo ? item.IsLast ? TQvlBlockedBinaryFile::ccMayEnd : TQvlBlockedBinaryFile::ccGoesOn
              : left <= 0 ? TQvlBlockedBinaryFile::ccEnds
                          : TQvlBlockedBinaryFile::ccGoesOn;
          const int32_t next = TQvlBlockedBinaryFile::ChainStep(file->Version(), item.NextBlockNo,
                                                                content, countBlocks);
          if (next == 0) break;
          if (next < 0) {
            finding(Error, head + "Invalid block in chain.");
            break;
          }
          if (!memo) left -= blockSize - 4;
          b = next;
        }
      }
    }
    for (int32_t b = 1; b <= countBlocks; ++b)
      if (owner[size_t(b)] == 0) {
        finding(Warning, "Unused block not in freelist");
        break;
      }
  } catch (const std::exception&) {
    finding(Error, "Read error");
  }
  EndRead();
  return failed;
}
