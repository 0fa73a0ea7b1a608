// Index management of the base table: the 52 index slots, system indexes, creating,
// deleting, renaming and rebuilding indexes, and the index-name list in the data file's
// header (user and temporary indexes, then full-text indexes; system indexes are made
// again from the definitions at every setup).
//
// Slots hold no holes: removing an index moves the higher ones down one number, as the
// listeners are told (IndexRemoved).
#include "QvlBaseTable.h"

#include "OsFile.h"
#include "QvlCommon.h"
#include "QvlDataFile.h"
#include "QvlFulltextIndex.h"
#include "QvlIndexFile.h"
#include "QvlPageMan.h"
#include "QvlServices.h"
#include "hvDelCompat.h"
#include "hvFileSystem.h"
#include "hvStrUtils.h"

TQvlIndexFile* TQvlBaseTable::GetIndexFile(int32_t index) {
  if (index < 0 || index >= IndexSlots) return nullptr;
  return FIndexFiles[size_t(index)].get();
}

int16_t TQvlBaseTable::InitIndex(const std::string& indexName, const TQvlSortDef* indexDef) {
  std::unique_ptr<TQvlSortDef> copy;
  try {
    if (indexDef) {
      copy = std::make_unique<TQvlSortDef>(*indexDef);
      if (copy->IsCalculated) {
        PrepareIndexCalculation(*copy);
        if (copy->Calculation() && copy->Calculation()->ResultType())
          copy->SetSize(copy->Calculation()->ResultType()->DataSize());
      } else {
        int32_t size = 0;
        for (int16_t i = 1; i <= copy->LevelCount; ++i)
          size += copy->Items[size_t(i)].Size;
        copy->SetSize(size);
      }
      copy->SetName(indexName);
    }
  } catch (const std::exception& e) {
    return RecordException(e);
  }
  const int16_t slot = FirstFreeIndexSlot();
  if (slot == 255) return FServices->SetLastError(67, TQvlArgs{});
  const TQvlIndexKind kind = GetIndexKind(indexName);
  auto storage = MakeStorage(GetIndexFileSystem(kind), CalcIndexFileName(indexName), FLevel >= 6);
  auto file = std::make_unique<TQvlIndexFile>(FServices, FLevel, std::move(storage));
  file->SetName(indexName);
  file->SetTableName(FStdName);
  file->SetKind(kind);
  file->SetOpenMode(GetReadOnly() && kind != tikTemporary, GetExclusive());
  file->SetCompareFunction(KeyCompareFunction());
  if (copy) file->SetIndexDefinition(std::move(copy));
  FIndexFiles[size_t(slot)] = std::move(file);
  if (slot > FLastIndexNo) FLastIndexNo = slot;
  return slot;
}

void TQvlBaseTable::RemoveInd(TQvlIndexNo indexNo) {
  if (indexNo < 0 || indexNo > FLastIndexNo) return;
  FIndexFiles[size_t(indexNo)].reset();
  for (int32_t i = indexNo; i < FLastIndexNo; ++i)
    FIndexFiles[size_t(i)] = std::move(FIndexFiles[size_t(i + 1)]);
  --FLastIndexNo;
  auto follow = [indexNo](TQvlIndexNo& no) {
    if (no == indexNo)
      no = -1;
    else if (no > indexNo)
      --no;
  };
  follow(FPrimIndexNo);
  follow(FIdIndexNo);
  follow(FInrIndexNo);
}

int16_t TQvlBaseTable::MoveIndex(TQvlIndexNo indexNoFrom, TQvlIndexNo indexNoTo) {
  if (indexNoFrom < 0 || indexNoFrom > FLastIndexNo || indexNoTo < 0 || indexNoTo > FLastIndexNo)
    return 0;
  auto moving = std::move(FIndexFiles[size_t(indexNoFrom)]);
  if (indexNoFrom < indexNoTo)
    for (int32_t i = indexNoFrom; i < indexNoTo; ++i)
      FIndexFiles[size_t(i)] = std::move(FIndexFiles[size_t(i + 1)]);
  else
    for (int32_t i = indexNoFrom; i > indexNoTo; --i)
      FIndexFiles[size_t(i)] = std::move(FIndexFiles[size_t(i - 1)]);
  FIndexFiles[size_t(indexNoTo)] = std::move(moving);
  auto follow = [&](TQvlIndexNo& no) {
    if (no == indexNoFrom)
      no = indexNoTo;
    else if (indexNoFrom < indexNoTo && no > indexNoFrom && no <= indexNoTo)
      --no;
    else if (indexNoTo < indexNoFrom && no >= indexNoTo && no < indexNoFrom)
      ++no;
  };
  follow(FPrimIndexNo);
  follow(FIdIndexNo);
  follow(FInrIndexNo);
  return 0;
}

void TQvlBaseTable::EntladeIndex() {
  for (auto& file : FIndexFiles)
    if (file) {
      file->Close();
      file.reset();
    }
  FLastIndexNo = -1;
}

// ---- system indexes ---------------------------------------------------------------------------

void TQvlBaseTable::InitSystemIndexes(TQvlNamedDefs& keyDefs) {
  FPrimIndexNo = FIdIndexNo = FInrIndexNo = -1;
  const TQvlIndexFindOptions byDefinition = tifoNoOpen | tifoNoReverse | tifoExact;
  auto registered = [&](const std::string& name, const TQvlSortDef& def) -> int16_t {
    TQvlIndexNo found = FindIndexByName(name);
    if (found >= 0) return found;
    const TQvlSortNo same = FindIndex(def, byDefinition);
    if (same >= 0 && same < QvlNativeSortNo) return same;
    return InitIndex(name, &def);
  };
  for (int32_t i = 0; i < keyDefs.Count(); ++i) {
    auto* key = static_cast<TQvlCandidateKeyDef*>(keyDefs.GetItem(i));
    if (key->Name().empty())
      key->SetName(key->IsPrimaryKey() ? "sys_Primary" : "sys_Unique" + std::to_string(i));
    if (!key->IndexDef) continue;
    const int16_t slot = registered(key->Name(), *key->IndexDef);
    if (slot < 0) continue;
    TQvlIndexFile* file = FIndexFiles[size_t(slot)].get();
    // The key's own index is a constraint index whatever its name: it is built when its
    // file is missing, as every automatic index is. An index found by its definition
    // keeps its kind.
    if (DefaultCompareText(file->Name(), key->Name()) == 0) file->SetKind(tikConstraint);
    if (key->IsPrimaryKey()) {
      FPrimIndexNo = TQvlIndexNo(slot);
      file->SetPrimary(true);
    } else {
      file->SetUnique(true);
    }
  }
  if (FRecordIdFieldNo > 0) {
    if (auto def = GetSysIndexDefinition(-1)) {
      const int16_t slot = registered(def->Name(), *def);
      if (slot >= 0) FInrIndexNo = TQvlIndexNo(slot);
    }
    if (!IdIndexExpression().empty()) {
      if (auto def = GetSysIndexDefinition(-2)) {
        const int16_t slot = registered(def->Name(), *def);
        if (slot >= 0) FIdIndexNo = TQvlIndexNo(slot);
      }
    } else {
      FIdIndexNo = FPrimIndexNo >= 0 ? FPrimIndexNo : FInrIndexNo;
    }
  }
  for (int32_t n = 1; n <= 9; ++n) {
    auto def = GetSysIndexDefinition(n);
    if (!def) break;
    const TQvlSortNo same = FindIndex(*def, byDefinition);
    if (same < 0 || same >= QvlNativeSortNo) registered(def->Name(), *def);
  }
  for (int32_t i = 0; i < FForeignKeyDefs.Count(); ++i) {
    auto* rule = GetIntegrityRule(i);
    std::unique_ptr<TQvlSortDef> def;
    if (CalcIndexDefinition(rule->ColumnNamesQvl(), false, def) < 0) continue;
    const TQvlSortNo same = FindIndex(*def, TQvlIndexFindOptions(tifoNoOpen | tifoNoReverse));
    if (same < 0 || same >= QvlNativeSortNo) InitIndex("sys_FK" + rule->Name(), def.get());
  }
}

// ---- creating, deleting, renaming ---------------------------------------------------------

int16_t TQvlBaseTable::NewIndex(const std::string& indexName, const TQvlSortDef& indexDef,
                                int32_t capacity, const TQvlProgFun& progFun) {
  // The index file, the journals of its first flush and the data file's: one reading of
  // the table's directory.
  TOsListingScope listings;
  const TQvlIndexKind kind = GetIndexKind(indexName);
  if (kind != tikTemporary && !(FRights & tarIndex))
    return FServices->SetLastError(149, TQvlArgs{});
  // The name becomes part of a file name beside the table.
  if (!IsPlainName(indexName) || indexName.size() > 44)
    return FServices->SetLastError(176, TQvlArgs{indexName});
  if (FirstFreeIndexSlot() == 255 && !RemoveLostIndexes())
    return FServices->SetLastError(67, TQvlArgs{});
  TQvlSortDef checked(indexDef);
  try {
    if (checked.IsCalculated) PrepareIndexCalculation(checked);
  } catch (const std::exception& e) {
    return RecordException(e);
  }
  if (!CheckIndexDefinition(checked)) return -QvlSilentErrorCode;
  if (FindIndexByName(indexName) >= 0) return FServices->SetLastError(23, TQvlArgs{indexName});
  int16_t r = WaitWrite();
  if (r < 0) return r;
  // Under the write lock the slots hold every index the header lists.
  if (FindIndexByName(indexName) >= 0) {
    EndWrite();
    return FServices->SetLastError(23, TQvlArgs{indexName});
  }
  const std::string fileName = CalcIndexFileName(indexName);
  ThvFileSystem* fileSystem = GetIndexFileSystem(kind);
  if (fileSystem->FileExists(fileName) && !(kind == tikUser && fileSystem->DeleteFile(fileName))) {
    // A user index file that no header lists is a leftover of a creation or a drop cut
    // short: it is replaced (its name is plain, so it lies beside the table).
    EndWrite();
    return FServices->SetLastError(22, TQvlArgs{fileName});
  }
  const int16_t slot = InitIndex(indexName, &indexDef);
  if (slot < 0) {
    EndWrite();
    return slot;
  }
  if (indexDef.IsUnique) FIndexFiles[size_t(slot)]->SetUnique(true);
  r = ErzeugeIndexFile(TQvlIndexNo(slot), capacity, false, progFun);
  if (r < 0) {
    const int16_t code = FServices->LastErrorCode();
    const std::string message = FServices->LastErrorMsg();
    DeleteIndexFile(TQvlIndexNo(slot));
    FServices->SetLastErrorMsgPos(code, message, 0, "");
    EndWrite();
    return r;
  }
  IndexAdded();
  // The header listing the new index is written before the creation answers; inside a
  // transaction it goes with the commit. A scratch table (a statement's result), which no
  // other party opens and nothing reads after a kill, writes its pages when they leave
  // the cache or the table closes.
  r = 0;
  if (FDataFile->FileSystem()->NeedsCrashSafety()) {
    EnterMutex();
    r = FlushFiles();
    LeaveMutex();
  }
  EndWrite();
  return r < 0 ? r : slot;
}

int16_t TQvlBaseTable::CreateUserIndex(const std::string& indexName, const std::string& indexSpec,
                                       bool unique, int32_t capacity, const TQvlProgFun& progFun) {
  std::string name = TrimStrA(indexName);
  if (FLevel <= 3 && ExtractFileName(name).find('.') == std::string::npos) name += ".ind";
  if (GetIndexKind(name) != tikUser || !IsPlainName(name))
    return FServices->SetLastError(176, TQvlArgs{indexName});
  return CreateIndex(name, indexSpec, unique, capacity, progFun);
}

int16_t TQvlBaseTable::DeleteIndex(TQvlIndexNo indexNo) {
  TQvlIndexFile* file = GetIndexFile(indexNo);
  if (!file) return FServices->SetLastError(36, TQvlArgs{"#" + std::to_string(indexNo)});
  if (file->Kind() != tikTemporary && RefuseWhenReadOnly() < 0) return -34;
  const int16_t allowed = CheckIndexRemovable(indexNo);
  if (allowed < 0) return FServices->SetLastError(int16_t(-allowed), TQvlArgs{file->Name()});
  int16_t r = BeginExclusive();
  if (r < 0) return r;
  // The header stops listing the index before its file goes, so a kill in between leaves
  // the index whole and listed, or unlisted with a leftover file that a new index of
  // the name replaces.
  ThvFileSystem* fileSystem = GetIndexFileSystem(file->Kind());
  const std::string fileName = file->FileName();
  if (file->IsOpen) {
    file->Undo();
    file->Close();
  }
  RemoveInd(indexNo);
  IndexDeleted(indexNo);
  EnterMutex();
  r = FlushFiles();
  LeaveMutex();
  // Held back by a transaction (1), the file stays until a later creation replaces it.
  if (r == 0 && fileSystem) fileSystem->DeleteFile(fileName);
  EndExclusive();
  return r < 0 ? r : int16_t(0);
}

int16_t TQvlBaseTable::RenameIndex(TQvlIndexNo indexNo, const std::string& newName) {
  TQvlIndexFile* file = GetIndexFile(indexNo);
  if (!file) return FServices->SetLastError(36, TQvlArgs{"#" + std::to_string(indexNo)});
  if (GetIndexKind(newName) != tikUser || !IsPlainName(newName) || newName.size() > 44)
    return FServices->SetLastError(176, TQvlArgs{newName});
  if (RefuseWhenReadOnly() < 0) return -34;
  int16_t r = BeginExclusive();
  if (r < 0) return r;
  const std::string newFile = CalcIndexFileName(newName);
  ThvFileSystem* fs = FileSystem();
  file->Close();
  if (!fs->FileExists(newFile) && fs->RenameFile(file->FileName(), newFile)) {
    file->SetName(newName);
    file->Storage()->SetName(newFile);
    r = WriteIndNames(false);
  } else {
    r = FServices->SetLastError(3, TQvlArgs{newFile});
  }
  EndExclusive();
  return r;
}

void TQvlBaseTable::IndexAdded() {
  if (GetReadOnly()) return;
  WriteIndNames(false);
  if (FLockFile) {
    EnterMutex();
    FLockFile->WriteIndexCount(int16_t(FDataFile->IndexNames().size()));
    LeaveMutex();
  }
}

void TQvlBaseTable::IndexDeleted(TQvlIndexNo indexNo) {
  if (!GetReadOnly()) WriteIndNames(false);
  for (size_t i = 0; i < FClientAccessors.size(); ++i)
    FClientAccessors[i]->IndexRemoved(indexNo);
}

int16_t TQvlBaseTable::WriteIndNames(bool) {
  if (!FDataFile || !FDataFile->IsOpen()) return 0;
  std::vector<std::string>& names = FDataFile->IndexNames();
  names.clear();
  for (int32_t i = 0; i <= FLastIndexNo; ++i) {
    TQvlIndexFile* file = FIndexFiles[size_t(i)].get();
    if (file && (file->Kind() == tikUser || file->Kind() == tikTemporary))
      names.push_back(file->Name());
  }
  for (const auto& index : FFullTextIndexes)
    names.push_back(index->Name() + (FLevel >= 6 ? ".qvlf" : ".ift"));
  return int16_t(FDataFile->WriteIndexNames());
}

int16_t TQvlBaseTable::RegenIndex(const TQvlProgFun& progFun) {
  if (!(FRights & tarIndex)) return 0;
  return RebuildIndexes(-1, progFun);
}

int16_t TQvlBaseTable::RebuildIndexes(int32_t indexNo, const TQvlProgFun& progFun) {
  if (indexNo >= 0 && (indexNo >= GetIndexCount() || !FIndexFiles[size_t(indexNo)]))
    return FServices->SetLastError(36, TQvlArgs{"#" + std::to_string(indexNo)});
  if (RefuseWhenReadOnly() < 0) return -34;
  int16_t r = WaitWrite();
  if (r < 0) return r;
  ThvFileSystem* fs = FDataFile->FileSystem();
  EnterMutex();
  const bool marked = !fs->NeedsCrashSafety() || WriteFlushMark();
  if (!marked) r = FServices->SetLastError(3, {FlushMarkName()});
  // The group flushes of the builds below keep the mark until the last index is written.
  const bool repairPending = FFlushInterrupted;
  FFlushInterrupted = true;
  LeaveMutex();
  const int32_t first = indexNo < 0 ? 0 : indexNo;
  const int32_t last = indexNo < 0 ? GetIndexCount() - 1 : indexNo;
  // An index whose definition is gone is reported once all the others are built.
  int16_t lost = 0;
  std::unique_ptr<EQvlEngine> lostError;
  for (int32_t i = first; r >= 0 && i <= last; ++i) {
    TQvlIndexFile* file = FIndexFiles[size_t(i)].get();
    if (!file) continue;
    const int16_t built = ErzeugeIndexFile(TQvlIndexNo(i), FCapacity, true, progFun);
    if (built < 0 && file->IsLost && !file->IsAutomatic()) {
      if (lost == 0) {
        lost = built;
        lostError = FServices->CreateLastErrorExc();
      }
    } else {
      r = built;
    }
  }
  if (r >= 0 && lost == 0 && indexNo < 0) RemoveLeftoverIndexFiles();
  EnterMutex();
  FFlushInterrupted = repairPending;
  if (r >= 0) r = FlushFiles();
  if (r < 0 && marked)
    FFlushInterrupted = true; // an index may be half built: the mark stays for the next open
  else if (r == 0 && !FFlushInterrupted) // a transaction keeps its pages and the mark
    fs->DeleteFile(FlushMarkName());
  LeaveMutex();
  EndWrite();
  if (r >= 0 && lost < 0) {
    if (lostError) FServices->SetLastError(*lostError);
    return lost;
  }
  return r < 0 ? r : int16_t(0);
}

int16_t TQvlBaseTable::CreateFastRelIndex(TQvlIndexNo indexNo, int16_t maskNr) {
  if (indexNo != GetSysIndexNo(1) && indexNo != GetSysIndexNo(2))
    return FServices->SetLastError(13, TQvlArgs{FStdName});
  if (!CheckIndexOpen(indexNo, false)) return -QvlSilentErrorCode;
  TQvlIndexFile* file = FIndexFiles[size_t(indexNo)].get();
  auto def = std::make_unique<TQvlSortDef>(file->IndexDef());
  def->LevelCount = 1;
  def->AddLevel(qctLinkKey, indexNo == GetSysIndexNo(1) ? 2 : 1, 4, false);
  if (maskNr != 0) def->AddLevel(uint8_t(qctInt16), -1, 2, false);
  int32_t size = 0;
  for (int16_t i = 1; i <= def->LevelCount; ++i)
    size += def->Items[size_t(i)].Size;
  def->SetSize(size);
  bool reverse;
  if (def->Equals(file->IndexDef(), false, reverse))
    return ErzeugeIndexFile(indexNo, FCapacity, true, nullptr);
  file->Close();
  file->SetIndexDefinition(std::move(def));
  return ErzeugeIndexFile(indexNo, FCapacity, false, nullptr);
}

// ---- finding ------------------------------------------------------------------------------------

TQvlSortNo TQvlBaseTable::FindIndex(const TQvlSortDef& indexDef, TQvlIndexFindOptions options,
                                    bool& reverse) {
  reverse = false;
  const TQvlSortNo native = TQvlRelation::FindIndex(indexDef, options, reverse);
  if (native == QvlNativeSortNo) return native;
  const bool allowReverse = !(options & tifoNoReverse);
  for (int32_t i = 0; i <= FLastIndexNo; ++i) {
    TQvlIndexFile* file = FIndexFiles[size_t(i)].get();
    if (!file) continue;
    if (!file->IsOpen && !(options & tifoNoOpen)) OpenIndexFile(TQvlIndexNo(i), false);
    if (file->IndexDef().LevelCount == 0) continue; // not read yet
    bool r = false;
    const bool match = (options & tifoExact) ? file->IndexDef().Equals(indexDef, allowReverse, r)
                                             : file->IndexDef().Covers(indexDef, allowReverse, r);
    if (match) {
      reverse = r;
      return TQvlSortNo(i);
    }
  }
  if ((options & tifoCreate) && !GetReadOnly()) {
    const int16_t slot = CreateTempIndex(std::make_unique<TQvlSortDef>(indexDef));
    return slot < 0 ? TQvlSortNo(-1) : TQvlSortNo(slot);
  }
  return -1;
}

std::string TQvlBaseTable::GetRealIndexName(const std::string& indexName) {
  const TQvlIndexKind kind = GetIndexKind(indexName);
  TQvlIndexNo no = -2;
  if (kind == tikAdl) {
    const int32_t sys = SysIndexNoOfName(indexName);
    if (sys == -3 || sys == -2 || sys == -1) {
      no = GetSysIndexNo(sys);
    } else if (sys >= 1 && sys <= 9) {
      auto def = GetSysIndexDefinition(sys);
      const TQvlSortNo found = def ? FindIndex(*def, TQvlIndexFindOptions(tifoNoReverse)) : -1;
      no = found >= 0 && found < QvlNativeSortNo ? TQvlIndexNo(found) : TQvlIndexNo(-1);
    }
  } else if (kind == tikConstraint && DefaultCompareText(indexName, "sys_Primary") == 0) {
    no = FPrimIndexNo;
  }
  if (no == -2) return indexName;
  TQvlIndexFile* file = no >= 0 ? GetIndexFile(no) : nullptr;
  return file ? file->Name() : std::string();
}

int16_t TQvlBaseTable::DecodeAccessName(const std::string& access) {
  if (DefaultCompareText(access, "Markierung") == 0) return -2;
  if (DefaultCompareText(access, "Nummer") == 0) return -1;
  return GetIndexNo(access);
}
