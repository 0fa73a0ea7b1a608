// Database-wide operations of the catalog: the transaction over every base table, lock
// groups taken all or none, compacting and checking.
//
// A transaction is the session's isolation level: while it is not tilNone every base
// table logs its changes in its redo log and keeps its write lock; EndTransaction commits
// or rolls back each active base table in slot order and gives the kept write locks back.
#include "QvlAccessor.h"
#include "QvlBaseTable.h"
#include "QvlCatalog.h"
#include "QvlColumnDefs.h"
#include "QvlCommitJournal.h"
#include "QvlServices.h"
#include "SysExceptions.h"
#include "hvCompoundFile.h"
#include "hvFileSystem.h"

#include <algorithm>
#include <vector>

int16_t TQvlCatalog::BeginTransaction() {
  if (FServices->IsolationLevel() != tilNone) return RecordError(183, TQvlArgs{});
  FServices->SetIsolationLevel(tilReadCommited);
  return 0;
}

int16_t TQvlCatalog::EndTransaction(bool commit) {
  if (FServices->IsolationLevel() == tilNone) return 0;
  // Locks the caller still holds would see a half-ended transaction: nothing changes.
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i) {
    TQvlRelation* relation = GetRelation(i);
    if (!relation || !relation->GetActive()) continue;
    if (relation->CountReadLocks() > 0 || relation->CountWriteLocks() > 1)
      return RecordError(170, {relation->StdName()});
  }
  // A table that cannot commit ends the transaction everywhere: the tables after it are
  // rolled back rather than left holding their changes.
  const int16_t r = FinishTransaction(commit, nullptr, {}, true);
  // Tables opened for foreign-key rules during the transaction close with it.
  CloseRuleTables();
  return r;
}

// A commit of a transaction that wrote several tables: all or nothing across them, also
// when the process is killed at any point (the protocol is described in
// QvlCommitJournal.h). Answers 0 or the failure's negative code; on a failure before the
// commit point every table is rolled back to what its files hold.
int16_t TQvlCatalog::CommitAcrossTables(const std::vector<TQvlBaseTable*>& tables) {
  ThvFileSystem* fs = tables.front()->FileSystem();
  const bool durable = FServices->DurableFlush;
  uint8_t random[8];
  DrawRandomBytes(random, sizeof random);
  std::string suffix;
  for (uint8_t b : random)
    suffix += std::string(1, "0123456789abcdef"[b >> 4]) + "0123456789abcdef"[b & 15];
  const std::string journalName = tables.front()->RedoBaseName() + "-" + suffix + ".qvls";
  TQvlCommitJournal journal;
  int16_t r = 0;
  auto abort = [&] {
    const int16_t code = FServices->LastErrorCode();
    const std::string message = FServices->LastErrorMsg();
    for (TQvlBaseTable* table : tables)
      table->AbortCommit();
    fs->DeleteFile(journalName);
    FServices->SetLastErrorMsgPos(code, message, 0, "");
  };
  for (TQvlBaseTable* table : tables) {
    journal.Pointers.push_back(table->CommitPointer());
    if (!WriteWholeFile(*fs, table->CommitPointer(), FormatCommitPointer(journalName), durable)) {
      r = RecordError(3, {table->CommitPointer()});
      break;
    }
  }
  for (size_t i = 0; r == 0 && i < tables.size(); ++i)
    r = tables[i]->PrepareCommit(journal.Entries);
  if (r == 0 && !WriteWholeFile(*fs, journalName, FormatCommitJournal(journal), durable))
    r = RecordError(3, {journalName});
  if (r < 0) {
    abort();
    return r;
  }
  // Committed: what fails from here on is finished by the next open of the table.
  for (TQvlBaseTable* table : tables) {
    const int16_t done = table->FinishCommit();
    if (r == 0) r = done;
  }
  if (r == 0) fs->DeleteFile(journalName);
  return r;
}

int16_t TQvlCatalog::FinishTransaction(bool commit,
                                       const std::array<int16_t, 256>* writeLocksBefore,
                                       const std::vector<TQvlRltnIdx>& first, bool undoRest) {
  FServices->SetIsolationLevel(tilNone);
  std::vector<TQvlRltnIdx> order = first;
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i)
    if (std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
  int16_t result = 0;
  std::vector<TQvlBaseTable*> writing;
  for (TQvlRltnIdx i : order) {
    auto* table = dynamic_cast<TQvlBaseTable*>(GetRelation(i));
    if (table && table->GetActive() && table->RedoLog() && !table->Temporary)
      writing.push_back(table);
  }
  if (commit && writing.size() > 1 && undoRest) {
    result = CommitAcrossTables(writing);
    order.clear();
  }
  for (TQvlRltnIdx i : order) {
    auto* table = dynamic_cast<TQvlBaseTable*>(GetRelation(i));
    if (!table || !table->GetActive()) continue;
    if (result == 0) {
      result = commit ? table->CommitModifications() : table->UndoModifications();
      if (result == 0 || !undoRest) continue;
    } else if (!undoRest) {
      continue;
    }
    // A commit that failed: this table and those not yet committed are rolled back.
    table->UndoModifications();
  }
  // The write locks kept for the transaction go back even when a table failed: the
  // failed table's own log stays for its rollback.
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i) {
    TQvlRelation* relation = GetRelation(i);
    const int16_t before = writeLocksBefore ? (*writeLocksBefore)[size_t(i)] : int16_t(0);
    if (relation && relation->GetActive() && relation->CountWriteLocks() > before)
      relation->EndWrite();
  }
  return result;
}

int32_t TQvlCatalog::AcquireLocks(const TQvlRltnIdxVector& relations, bool write) {
  std::vector<TQvlRelation*> taken;
  int32_t result = 0;
  for (TQvlRltnIdx entry : relations.Items) {
    if (entry < 0) break;
    TQvlRelation* relation = GetRelation(entry);
    if (entry == 0 || !relation) continue;
    result = write ? relation->WaitWrite() : relation->WaitRead();
    if (result < 0) {
      for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        write ? (*it)->EndWrite() : (*it)->EndRead();
      return result;
    }
    taken.push_back(relation);
  }
  return result;
}

int32_t TQvlCatalog::AcquireReadLocks(const TQvlRltnIdxVector& relations) {
  return AcquireLocks(relations, false);
}

int32_t TQvlCatalog::AcquireWriteLocks(const TQvlRltnIdxVector& relations) {
  return AcquireLocks(relations, true);
}

int16_t TQvlCatalog::ReleaseReadLocks(const TQvlRltnIdxVector& relations) {
  for (TQvlRltnIdx entry : relations.Items) {
    if (entry < 0) break;
    if (TQvlRelation* relation = entry > 0 ? GetRelation(entry) : nullptr) relation->EndRead();
  }
  return 0;
}

int16_t TQvlCatalog::ReleaseWriteLocks(const TQvlRltnIdxVector& relations) {
  for (TQvlRltnIdx entry : relations.Items) {
    if (entry < 0) break;
    if (TQvlRelation* relation = entry > 0 ? GetRelation(entry) : nullptr) relation->EndWrite();
  }
  return 0;
}

int32_t TQvlCatalog::WaitFiles(const TQvlRltnIdxSet& files, bool write) {
  TQvlRltnIdxVector order;
  int n = 0;
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i)
    if (RltnIdxInSet(files, i) && GetRelation(i)) order.Items[n++] = i;
  return AcquireLocks(order, write);
}

int32_t TQvlCatalog::WaitReadFiles(const TQvlRltnIdxSet& files) { return WaitFiles(files, false); }

int32_t TQvlCatalog::WaitWriteFiles(const TQvlRltnIdxSet& files) { return WaitFiles(files, true); }

int16_t TQvlCatalog::EndReadFiles(const TQvlRltnIdxSet& files) {
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i)
    if (TQvlRelation* relation = RltnIdxInSet(files, i) ? GetRelation(i) : nullptr)
      relation->EndRead();
  return 0;
}

int16_t TQvlCatalog::EndWriteFiles(const TQvlRltnIdxSet& files) {
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i)
    if (TQvlRelation* relation = RltnIdxInSet(files, i) ? GetRelation(i) : nullptr)
      relation->EndWrite();
  return 0;
}

// A directory database has nothing to compact. A container is rewritten without its free
// tiles once no table file in it is open: the tables the session does not need are closed
// first (system tables too); one still in use makes the compaction fail.
int16_t TQvlCatalog::CompressDatabase() {
  if (!GetIsSingleFile()) return 0;
  auto* container = dynamic_cast<ThvCompoundFileIntf*>(FServices->DataFileSystem());
  if (!container) {
    RecordError(3, TQvlArgs{Location()});
    return -100;
  }
  CloseUnneededTables(false, true);
  try {
    container->Compress();
  } catch (const EQvlEngine& e) {
    FServices->SetLastError(e);
    return -100;
  } catch (const EInOutError&) {
    RecordError(3, TQvlArgs{container->FileName()});
    return -100;
  } catch (const EhvCompoundFileError&) {
    RecordError(3, TQvlArgs{container->FileName()});
    return -100;
  }
  return 0;
}

TQvlRltnIdx TQvlCatalog::CheckTable(TQvlRltnIdx rltnIdx, const TQvlProgFun& progFun) {
  if (rltnIdx != 0 && !GetRelation(rltnIdx)) return 0;
  TQvlBaseTable layout(FServices);
  layout.SetLevel(6);
  int16_t r = 0;
  const struct {
    const char* Name;
    int16_t Type;
    int16_t Size;
    uint32_t Options;
    const char* Specification;
  } columns[] = {
      {"TableName", qctString, 40, qcoNullable, ""},
      {"ObjectType", qctEnum, 0, 0, "Meta,Table,Index,Blob"},
      {"ObjectName", qctString, 40, qcoNullable, ""},
      {"Severity", qctByte, 0, 0, ""},
      {"Description", qctString, 255, 0, ""},
  };
  for (const auto& c : columns)
    if (r == 0) r = layout.AddColumn(c.Name, c.Type, c.Size, c.Options, c.Specification, "");
  if (r < 0) return int16_t(-FServices->LastErrorCode());
  const TQvlRltnIdx results = CreateAndOpenTempTable("CheckResults", layout.ColumnDefs());
  if (results < 0) return results;
  TQvlRelation* report = GetRelation(results);
  int16_t result = 0;
  // A relation that cannot check itself (no base table) adds no rows.
  auto check = [&](TQvlRelation* relation) -> int16_t {
    try {
      return relation->Check(report, progFun);
    } catch (const EAbstractError&) {
      return 0;
    }
  };
  if (rltnIdx != 0) {
    check(GetRelation(rltnIdx));
  } else {
    for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i) {
      TQvlRelation* relation = GetRelation(i);
      if (!relation) continue;
      const int16_t c = check(relation);
      if (c < 0) result = c;
    }
  }
  return result < 0 ? result : results;
}
