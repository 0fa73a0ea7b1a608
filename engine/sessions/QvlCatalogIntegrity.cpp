// Referential integrity between the catalog's tables: the handlers the catalog installs on
// every relation it holds in a slot, which the base table calls while it writes a record.
//
// - A child row written (appended or replaced) must find its parent row: the foreign key's
//   columns, copied into a parent record, are searched in the parent's index (179 when no
//   row has them; a null key passes).
// - A parent row deleted, or whose key changes, is checked against the rules of every
//   active table that names it as parent: a rejecting rule (no action) refuses with 180
//   while child rows exist; cascade deletes the child rows or carries the new key into
//   them; SET NULL empties the child rows' key columns (47 when a column takes no null).
//   SET DEFAULT is refused when a table is created (no column has a default value to set);
//   such a rule found in a table's file rejects like a rule without action.
//
// The rules of a parent are those of every table of the database whose foreign keys name
// it, open or not: before a parent's record changes, the catalog opens the child tables
// that are not open (HoldRuleTables: the directory's tables are read for their foreign
// keys, remembered by file identity), and down the rules that write, their children, and
// closes them again once no transaction runs. Opening a child opens the parents its
// foreign keys name (OpenParentTables), so a child can be opened first.
//
// Changes of other tables made by these rules belong to the change that caused them: a
// record change made through an accessor (see TQvlAccessor::DeleteRecord and Post) whose
// rules write other tables runs inside a transaction of the catalog's own when none is
// running (BeginRuleChange / EndRuleChange), so a rule that fails part-way takes the
// whole change back, the parent's row included. Inside a transaction of the caller's the
// rules' changes are the caller's to commit or roll back.
#include "OsFile.h"
#include "QvlAccessor.h"
#include "QvlAliasRelation.h"
#include "QvlBaseTable.h"
#include "QvlCatalog.h"
#include "QvlColumnDefs.h"
#include "QvlDataTypes.h"
#include "QvlFileStamps.h"
#include "QvlIndexFile.h"
#include "QvlIndexKeys.h"
#include "QvlNamedDefs.h"
#include "QvlServices.h"
#include "QvlTableGraphFile.h"
#include "QvlTablesCounter.h"
#include "hvDelCompat.h"
#include "hvFileSystem.h"
#include "hvStrUtils.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

const uint8_t* ItemOf(const TQvlLongIndexInfo& info) {
  return reinterpret_cast<const uint8_t*>(&info);
}

// The key columns of one record copied into another record: part i of the source's
// definition into part i of the target's, as many parts as both have.
int16_t CopyKeyParts(TQvlRelation& source, const uint8_t* sourceRec, const TQvlSortDef& sourceDef,
                     TQvlRelation& target, uint8_t* targetRec, const TQvlSortDef& targetDef) {
  const int16_t parts = std::min(sourceDef.LevelCount, targetDef.LevelCount);
  for (int16_t i = 1; i <= parts; ++i) {
    const int16_t from = sourceDef.Items[size_t(i)].ColumnNo;
    const int16_t to = targetDef.Items[size_t(i)].ColumnNo;
    TQvlDataValue value;
    int16_t r = source.GetValue(sourceRec, from, value, nullptr);
    if (r >= 0) r = target.SetValue(targetRec, to, value, source.GetColumnDef(from)->DataType);
    if (r < 0) return r;
  }
  return 0;
}

// The relation whose records a relation shows: a virtual relation's base table.
TQvlRelation* BaseOf(TQvlRelation* relation) {
  while (auto* alias = dynamic_cast<TQvlVirtualRelation*>(relation))
    relation = alias->GetBaseRelation();
  return relation;
}

bool WritesOthers(TQvlReferentialAction action) {
  return action == traCascade || action == traSetNull;
}

// The relation indexes in after that are not in before.
TQvlRltnIdxSet AddedRltnIdxs(const TQvlRltnIdxSet& after, const TQvlRltnIdxSet& before) {
  TQvlRltnIdxSet added{};
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i)
    if (RltnIdxInSet(after, i) && !RltnIdxInSet(before, i)) IncludeRltnIdx(added, i);
  return added;
}

} // namespace

void TQvlCatalog::InstallIntegrityHandlers(TQvlRelation* relation) {
  relation->OnCheckReferentialIntegrity = [this](TQvlRelation* r, TQvlForeignKeyDef* rule,
                                                 uint8_t* newRec) {
    return CheckReferentialIntegrity(r, rule, newRec);
  };
  relation->OnExecuteInsertIntegrityRules = [](TQvlRelation*, uint8_t*, uint8_t*, bool) {
    return int16_t(0);
  };
  relation->OnExecuteUpdateIntegrityRules = [this](TQvlRelation* r, uint8_t* newRec,
                                                   uint8_t* origRec, bool before) {
    return ExecuteUpdateIntegrityRules(r, newRec, origRec, before);
  };
  relation->OnExecuteDeleteIntegrityRules = [this](TQvlRelation* r, uint8_t* newRec,
                                                   uint8_t* origRec, bool before) {
    return ExecuteDeleteIntegrityRules(r, newRec, origRec, before);
  };
  relation->OnBeginChange = [this](TQvlRelation* r, bool isDelete) {
    return BeginRuleChange(r, isDelete);
  };
  relation->OnEndChange = [this](bool begun, int16_t result) {
    return EndRuleChange(begun, result);
  };
}

int16_t TQvlCatalog::CheckReferentialIntegrity(TQvlRelation* relation, TQvlForeignKeyDef* rule,
                                               uint8_t* newRecBuffer) {
  if (!relation || !rule) return 0;
  if (rule->ParentRltnIdx() <= 0)
    return RecordError(int16_t(rule->ParentRltnIdx() < 0 ? -rule->ParentRltnIdx() : 184),
                       {rule->ParentTableName()});
  TQvlRelation* parent = GetRelation(rule->ParentRltnIdx());
  const TQvlIndexNo childIndex = rule->ChildIndexNo();
  const TQvlIndexNo parentIndex = rule->ParentIndexNo();
  if (!parent || !relation->CheckIndexOpen(childIndex, false) ||
      !parent->CheckIndexOpen(parentIndex, false))
    return RecordError(6, {rule->ColumnNamesQvl()});
  const TQvlSortDef& childDef = relation->GetIndexFile(childIndex)->IndexDef();
  const TQvlSortDef& parentDef = parent->GetIndexFile(parentIndex)->IndexDef();
  if (relation->IsSortInfoNull(newRecBuffer, childDef)) return 0;
  std::vector<uint8_t> parentRec(size_t(std::max(parent->GetRecordSize(), 1)), 0);
  int16_t r = parent->InitRecord(parentRec.data(), false);
  if (r >= 0)
    r = CopyKeyParts(*relation, newRecBuffer, childDef, *parent, parentRec.data(), parentDef);
  if (r < 0) return r;
  auto probe = std::make_unique<TQvlLongIndexInfo>();
  auto found = std::make_unique<TQvlLongIndexInfo>();
  if (parent->CalcIndexInfo(parentRec.data(), parentDef, 0, *probe) < 0)
    return RecordError(6, {rule->ParentColumnNamesQvl()});
  TQvlRelationLock lock(parent);
  if (lock.Code() < 0) return lock.Code();
  r = parent->FindSortInfo(parentIndex, *probe, *found);
  if (r < 0) return r;
  if (r == 3) return 0;
  return RecordError(179, {rule->Name()});
}

int32_t TQvlCatalog::FindChildRows(TQvlRelation& parent, const uint8_t* parentRec,
                                   TQvlForeignKeyDef& rule, TQvlRelation& child,
                                   std::vector<int32_t>* all) {
  TQvlRelation* ruleParent = GetRelation(rule.ParentRltnIdx());
  if (!ruleParent || !ruleParent->CheckIndexOpen(rule.ParentIndexNo(), false) ||
      !child.CheckIndexOpen(rule.ChildIndexNo(), false))
    return RecordError(6, {rule.ColumnNamesQvl()});
  const TQvlSortDef& parentDef = ruleParent->GetIndexFile(rule.ParentIndexNo())->IndexDef();
  const TQvlSortDef& childDef = child.GetIndexFile(rule.ChildIndexNo())->IndexDef();
  std::vector<uint8_t> childRec(size_t(std::max(child.GetRecordSize(), 1)), 0);
  int16_t r = child.InitRecord(childRec.data(), false);
  if (r >= 0) r = CopyKeyParts(parent, parentRec, parentDef, child, childRec.data(), childDef);
  if (r < 0) return r;
  // A parent key that is null has no children: a null foreign key names no parent.
  if (child.IsSortInfoNull(childRec.data(), childDef)) return 0;
  auto probe = std::make_unique<TQvlLongIndexInfo>();
  auto found = std::make_unique<TQvlLongIndexInfo>();
  if (child.CalcIndexInfo(childRec.data(), childDef, 0, *probe) < 0)
    return RecordError(6, {rule.ColumnNamesQvl()});
  TQvlRelationLock lock(&child);
  if (lock.Code() < 0) return lock.Code();
  r = child.FindSortInfo(rule.ChildIndexNo(), *probe, *found);
  if (r < 0) return r;
  if (r != 3) return 0;
  const int32_t first = found->DateiVerweis;
  while (all) {
    all->push_back(found->DateiVerweis);
    r = child.FindNextIndexInfo(rule.ChildIndexNo(), *found);
    if (r < -1) return r;
    if (r != 0 || !child.IsSameIndexKey(ItemOf(*probe), ItemOf(*found), childDef)) break;
  }
  return first;
}

// Every rule of an active table whose parent is the relation, with the table it belongs to.
std::vector<std::pair<TQvlRelation*, TQvlForeignKeyDef*>>
TQvlCatalog::RulesNaming(TQvlRelation* parent) {
  std::vector<std::pair<TQvlRelation*, TQvlForeignKeyDef*>> rules;
  parent = BaseOf(parent);
  for (TQvlRltnIdx i : FBaseTableSlots) {
    auto* table = static_cast<TQvlBaseTable*>(GetRelation(i));
    if (!table->GetActive() || table->GetIntegrityRuleCount() == 0) continue;
    for (int32_t k = 0; k < table->GetIntegrityRuleCount(); ++k) {
      TQvlForeignKeyDef* rule = table->GetIntegrityRule(k);
      if (rule && rule->ParentRltnIdx() > 0 && GetRelation(rule->ParentRltnIdx()) == parent)
        rules.emplace_back(table, rule);
    }
  }
  return rules;
}

int16_t TQvlCatalog::ActOnChildren(TQvlRelation& parent, const uint8_t* oldRec,
                                   const uint8_t* newRec, TQvlForeignKeyDef& rule,
                                   TQvlRelation& child, TQvlReferentialAction action) {
  TQvlRelation* ruleParent = GetRelation(rule.ParentRltnIdx());
  if (!ruleParent || !ruleParent->CheckIndexOpen(rule.ParentIndexNo(), false) ||
      !child.CheckIndexOpen(rule.ChildIndexNo(), false))
    return RecordError(6, {rule.ColumnNamesQvl()});
  int16_t r = child.WaitWrite();
  if (r < 0) return r;
  if (std::find(FRuleTables.begin(), FRuleTables.end(), child.RltnIdx()) == FRuleTables.end())
    FRuleTables.push_back(child.RltnIdx());
  TQvlAccessor accessor(&child, "ChildAccessor");
  accessor.SetName("ChildAccessor");
  const TQvlSortDef& parentDef = ruleParent->GetIndexFile(rule.ParentIndexNo())->IndexDef();
  const TQvlSortDef& childDef = child.GetIndexFile(rule.ChildIndexNo())->IndexDef();
  if (action == traCascade && !newRec) {
    // Each delete may move another record into the gap: the next child is looked up
    // again every time. Every turn deletes one row, so the walk ends.
    for (;;) {
      const int32_t recordNo = FindChildRows(parent, oldRec, rule, child, nullptr);
      if (recordNo <= 0) {
        r = int16_t(recordNo);
        break;
      }
      r = accessor.GotoRecord(recordNo);
      if (r >= 0) r = accessor.DeleteRecord();
      if (r < 0) break;
    }
  } else {
    // Rewriting keeps the record numbers: the rows are collected once, so a key that
    // comes out unchanged in the child's columns cannot make the walk run for ever.
    std::vector<int32_t> rows;
    const int32_t found = FindChildRows(parent, oldRec, rule, child, &rows);
    r = found < 0 ? int16_t(found) : int16_t(0);
    for (size_t i = 0; i < rows.size() && r >= 0; ++i) {
      r = accessor.GotoRecord(rows[i]);
      if (r >= 0) r = accessor.Edit();
      if (r < 0) break;
      for (int16_t part = 1; part <= childDef.LevelCount && r >= 0; ++part) {
        const int16_t column = childDef.Items[size_t(part)].ColumnNo;
        if (action == traSetNull) {
          r = accessor.PutFieldValue(column, TQvlDataValue{}, nullptr);
        } else if (part <= parentDef.LevelCount) {
          const int16_t from = parentDef.Items[size_t(part)].ColumnNo;
          TQvlDataValue value;
          r = parent.GetValue(newRec, from, value, nullptr);
          if (r >= 0)
            r = accessor.PutFieldValue(column, value, parent.GetColumnDef(from)->DataType);
        }
      }
      if (r >= 0) r = accessor.Post();
      if (r < 0) accessor.Cancel();
    }
  }
  child.EndWrite();
  return r;
}

int16_t TQvlCatalog::ExecuteDeleteIntegrityRules(TQvlRelation* relation, uint8_t*,
                                                 uint8_t* origRecBuffer, bool before) {
  if (!relation || !origRecBuffer) return 0;
  if (before) {
    const int16_t r = CatchUpChildTables(relation);
    if (r < 0) return r;
  }
  for (const auto& [child, rule] : RulesNaming(relation)) {
    const TQvlReferentialAction action = rule->DeleteAction();
    int16_t r = 0;
    if (before && (action == traNone || action == traSetDefault)) {
      const int32_t first = FindChildRows(*relation, origRecBuffer, *rule, *child, nullptr);
      if (first < 0) return int16_t(first);
      if (first > 0) return RecordError(180, {rule->Name()});
    } else if (!before && (action == traCascade || action == traSetNull)) {
      r = ActOnChildren(*relation, origRecBuffer, nullptr, *rule, *child, action);
    }
    if (r < 0) return r;
  }
  return 0;
}

int16_t TQvlCatalog::ExecuteUpdateIntegrityRules(TQvlRelation* relation, uint8_t* newRecBuffer,
                                                 uint8_t* origRecBuffer, bool before) {
  if (!relation || !newRecBuffer || !origRecBuffer) return 0;
  if (before) {
    const int16_t r = CatchUpChildTables(relation);
    if (r < 0) return r;
  }
  for (const auto& [child, rule] : RulesNaming(relation)) {
    const TQvlReferentialAction action = rule->UpdateAction();
    const bool rejects = action == traNone || action == traSetDefault;
    if (before != rejects) continue;
    TQvlRelation* parent = GetRelation(rule->ParentRltnIdx());
    if (!parent->CheckIndexOpen(rule->ParentIndexNo(), false))
      return RecordError(6, {rule->ParentColumnNamesQvl()});
    // Only a change of the parent's key concerns the children.
    const TQvlSortDef& parentDef = parent->GetIndexFile(rule->ParentIndexNo())->IndexDef();
    auto oldKey = std::make_unique<TQvlLongIndexInfo>();
    auto newKey = std::make_unique<TQvlLongIndexInfo>();
    if (relation->CalcIndexInfo(origRecBuffer, parentDef, 1, *oldKey) < 0 ||
        relation->CalcIndexInfo(newRecBuffer, parentDef, 1, *newKey) < 0)
      return RecordError(6, {rule->ParentColumnNamesQvl()});
    if (relation->IsSameIndexKey(ItemOf(*oldKey), ItemOf(*newKey), parentDef)) continue;
    int16_t r = 0;
    if (rejects) {
      const int32_t first = FindChildRows(*relation, origRecBuffer, *rule, *child, nullptr);
      if (first < 0) return int16_t(first);
      if (first > 0) return RecordError(180, {rule->Name()});
    } else {
      r = ActOnChildren(*relation, origRecBuffer, newRecBuffer, *rule, *child, action);
    }
    if (r < 0) return r;
  }
  return 0;
}

// ---- the child tables of a change ----------------------------------------------------------

namespace {

// What tells whether a table file is the one read before: its identity (TableFileIdentity),
// or, where the file system has no such identity (a container), its date and size.
std::string FileIdentity(ThvFileSystem& fs, const ThvFindFileRec& rec, int64_t start) {
  struct stat st {};
  if (::stat(fs.ExpandFileName(rec.Name).c_str(), &st) == 0) return TableFileIdentity(st, start);
  return std::to_string(rec.Time) + ":" + std::to_string(rec.Size);
}

} // namespace

int64_t TQvlCatalog::NowNs() const {
  return WallClockNs ? WallClockNs()
                     : int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

int16_t TQvlCatalog::ParentNamesOf(ThvFileSystem& fs, const ThvFindFileRec& rec,
                                   const std::vector<std::string>*& parents) {
  parents = nullptr;
  // A table's foreign keys are read again for any other content of its name.
  const auto listed = FListedIdentities.find(rec.Name);
  std::string identity;
  if (FIdentitiesTrusted)
    identity =
        listed != FListedIdentities.end() ? listed->second : FileIdentity(fs, rec, FListingStart);
  const std::string name = CalcStdTableName(rec.Name);
  const std::string key = LocaleLowerA(name, QuorvelLocale);
  if (!identity.empty()) {
    auto found = FParentNames.find(key);
    if (found != FParentNames.end() && found->second.Identity == identity) {
      parents = &found->second.Parents;
      return 0;
    }
    const auto stored = FStoredParentNames.find(key);
    if (stored != FStoredParentNames.end() && stored->second.Identity == identity) {
      parents = &(FParentNames[key] = std::move(stored->second)).Parents;
      FStoredParentNames.erase(stored);
      return 0;
    }
  }
  TQvlParentNames names{identity, {}};
  // An open table is the file's definitions already; it is not opened a second time. They
  // are those of the file it read them from: a file of the name that has changed since
  // (written, or copied over in place by another's) gets no identity, so that the graph
  // never keeps the open table's parents for another content.
  if (FindRltnIdx(name) >= 1) {
    if (auto* table = dynamic_cast<TQvlBaseTable*>(BaseOf(GetRelation(FindRltnIdx(name))));
        table && table->GetActive()) {
      if (names.Identity != FOpenedIdentities[size_t(table->RltnIdx())]) names.Identity.clear();
      for (int32_t k = 0; k < table->GetIntegrityRuleCount(); ++k)
        if (TQvlForeignKeyDef* rule = table->GetIntegrityRule(k))
          names.Parents.push_back(rule->ParentTableName());
      parents = &(FParentNames[key] = std::move(names)).Parents;
      return 0;
    }
  }
  // Read for its definitions only: read-only, without its link tables and without binding
  // its own foreign keys. A table under another key cannot be read and is passed over;
  // any other failure fails the change, whose rules would go unchecked.
  ++FRuleTableReads;
  const TQvlRltnIdx idx = OpenTableFile(rec.Name, "", 0, false, true, true, false);
  if (idx == -38) return 0;
  // A table deleted since the listing (or whose creation failed and was undone) is none.
  if (idx == -37 && !fs.FileExists(rec.Name)) return 0;
  if (idx < 1) return idx < 0 ? int16_t(idx) : int16_t(-QvlSilentErrorCode);
  if (auto* table = dynamic_cast<TQvlBaseTable*>(GetRelation(idx)))
    for (int32_t k = 0; k < table->GetIntegrityRuleCount(); ++k)
      if (TQvlForeignKeyDef* rule = table->GetIntegrityRule(k))
        names.Parents.push_back(rule->ParentTableName());
  CloseRelation(idx, false, true);
  parents = &(FParentNames[key] = std::move(names)).Parents;
  return 0;
}

std::vector<ThvFindFileRec> TQvlCatalog::RuleTableFiles(ThvFileSystem& fs, bool& unchanged) {
  unchanged = false;
  TQvlDirectoryStamp stamp;
  // Only a directory of the operating system's file system has a stamp to go by, and not
  // one that other machines change (an attribute cache may hold it as it was).
  const bool stamped = !GetIsSingleFile() && dynamic_cast<ThvOSFileSystem*>(&fs) &&
                       !OnNetworkFileSystem(fs.BaseDirectory()) && stamp.Read(fs.BaseDirectory());
  if (stamped && FRuleFilesTrusted && stamp == FRuleFilesStamp) {
    unchanged = true;
    return FRuleFiles;
  }
  ++FRuleListings;
  FRuleFiles = ListTableFiles(false);
  FRuleFilesStamp = stamp;
  FRuleFilesTrusted = stamped && stamp.Settled(FListingStart);
  return FRuleFiles;
}

void TQvlCatalog::CheckTablesCounter(const std::string& directory, bool create) {
  if (FTablesCounter && !FTablesCounter->StillNamed()) {
    FTablesCounter.reset();
    FTablesCounterTried = false;
    FGraphKnown = false;
  }
  // One try at making it; a counter another session made is taken whenever there is none.
  if (FTablesCounter || FTablesCounterTried) return;
  FTablesCounterTried = create;
  FTablesCounter = TQvlTablesCounter::Open(directory, create);
}

int16_t TQvlCatalog::RefreshTableGraph(ThvFileSystem& fs) {
  // The tables opened for their definitions find their files in the graph's one reading of
  // the directory.
  TOsListingScope listings;
  // Taken before any look at the directory: what changes after it carries a later stamp.
  FListingStart = NowNs();
  // A directory of the operating system's file system keeps its tables' change counter
  // beside them; the first catalog that needs it makes it (one opened read-only makes
  // nothing in the directory).
  // Not on a network file system: another machine's bumps never reach this one's mapping
  // of the counter, and its time stamps come from another clock.
  const bool directory = !GetIsSingleFile() && dynamic_cast<ThvOSFileSystem*>(&fs);
  const bool network = directory && OnNetworkFileSystem(fs.BaseDirectory());
  FIdentitiesTrusted = !network;
  const bool counted = directory && !network;
  if (counted) CheckTablesCounter(fs.BaseDirectory(), !ReadOnly && !SharedReadOnly);
  FListedIdentities.clear();
  FStoredParentNames.clear();
  std::vector<ThvFindFileRec> files;
  int64_t count = 0;
  // The entries of the graph kept beside the tables, when there was a sound one.
  std::vector<TQvlStoredTableGraph::TEntry> storedEntries;
  bool storedRead = false;
  // Read before the listing: a table made after this look moves the count again. Names
  // copied in by hand move only the directory's stamp. A counter that cannot be read now
  // (shortened by a copy over it) is gone by: the directory is listed as without one.
  if (FTablesCounter && FTablesCounter->Read(count)) {
    if (FGraphKnown && FGraphCounted && count == FGraphCount &&
        !TableNamesChanged(fs.BaseDirectory()))
      return 0;
    // The graph a session kept names the parents of the table files it listed; a file of
    // the same identity is that very file, whose foreign keys are not read again.
    TQvlStoredTableGraph stored;
    storedRead = stored.Read(fs.BaseDirectory());
    for (const TQvlStoredTableGraph::TEntry& e : stored.Entries)
      FStoredParentNames.try_emplace(LocaleLowerA(CalcStdTableName(e.FileName), QuorvelLocale),
                                     TQvlParentNames{e.Identity, e.Parents});
    storedEntries = std::move(stored.Entries);
    WatchTableNames(fs.BaseDirectory());
    ++FRuleListings;
    TQvlDirectoryStamp stamp;
    const bool stamped = stamp.Read(fs.BaseDirectory());
    files = ListTableFileNames(fs.BaseDirectory(), FListingStart, FListedIdentities, FGraphNames);
    FGraphIdentities = FListedIdentities;
    FGraphStamp = stamp;
    FGraphStampSettled = stamped && stamp.Settled(FListingStart);
    FGraphCount = count;
    FGraphCounted = true;
    if (OnMoment) OnMoment("tables listed");
  } else {
    bool unchanged = false;
    files = RuleTableFiles(fs, unchanged);
    if (FGraphKnown && !FGraphCounted && unchanged) return 0;
    // A graph listed without a count is never trusted by one.
    FGraphCounted = false;
  }
  FGraphKnown = false;
  FChildFiles.clear();
  // Tables passed over leave no error behind.
  const int16_t code = FServices->LastErrorCode();
  const std::string message = FServices->LastErrorMsg();
  const int64_t reads = FRuleTableReads;
  TQvlStoredTableGraph stored;
  stored.Count = count;
  for (const ThvFindFileRec& rec : files) {
    const std::vector<std::string>* parents = nullptr;
    const int16_t r = ParentNamesOf(fs, rec, parents);
    if (r < 0) {
      FListedIdentities.clear();
      FStoredParentNames.clear();
      return r;
    }
    if (!parents) continue;
    for (const std::string& p : *parents)
      FChildFiles[LocaleLowerA(CalcStdTableName(p), QuorvelLocale)].push_back({p, rec.Name});
    const auto known = FParentNames.find(LocaleLowerA(CalcStdTableName(rec.Name), QuorvelLocale));
    if (known != FParentNames.end() && !known->second.Identity.empty())
      stored.Entries.push_back({rec.Name, known->second.Identity, *parents});
  }
  FListedIdentities.clear();
  FStoredParentNames.clear();
  if (code != 0)
    FServices->SetLastErrorMsgPos(code, message, 0, "");
  else
    FServices->ClearLastError();
  FGraphKnown = true;
  // What the next session would otherwise have to read from the tables' files is kept for
  // it: the graph is written when a table file was read or the tables are others. A table
  // that was open only changed its identity by being written; the next session reads it
  // again at most (rewriting the graph for every session would cost each its write).
  if (FGraphCounted &&
      (!storedRead || FRuleTableReads != reads || stored.Entries.size() != storedEntries.size()) &&
      !ReadOnly && !SharedReadOnly)
    stored.Write(fs.BaseDirectory());
  return 0;
}

void TQvlCatalog::NoteTablesChanged() {
  ThvFileSystem* fs = FServices->DataFileSystem();
  if (!fs || GetIsSingleFile() || !dynamic_cast<ThvOSFileSystem*>(fs) ||
      OnNetworkFileSystem(fs->BaseDirectory()))
    return;
  // A counter made by another session after this one last looked is used from now on;
  // while there is none, nobody keeps a graph by it.
  CheckTablesCounter(fs->BaseDirectory(), false);
  if (FTablesCounter) FTablesCounter->Bump();
}

int16_t TQvlCatalog::HoldChildTables(TQvlRltnIdx parentIdx, TQvlRuleTables& tables) {
  TQvlRelation* parent = BaseOf(GetRelation(parentIdx));
  if (!parent || RltnIdxInSet(tables.Held, parent->RltnIdx())) return 0;
  const TRuleOpening opening{*this};
  IncludeRltnIdx(tables.Held, parent->RltnIdx());
  ++FChildHolds[size_t(parent->RltnIdx())];
  ThvFileSystem* fs = FServices->DataFileSystem();
  if (fs && !parent->Temporary && dynamic_cast<TQvlBaseTable*>(parent)) {
    int16_t r = RefreshTableGraph(*fs);
    if (r < 0) return r;
    const auto found = FChildFiles.find(LocaleLowerA(parent->StdName(), QuorvelLocale));
    // Copied: opening a child may make the graph anew.
    const std::vector<TQvlChildFile> children =
        found != FChildFiles.end() ? found->second : std::vector<TQvlChildFile>{};
    for (const TQvlChildFile& child : children) {
      if (!parent->IsSameTableName(child.ParentName) ||
          FindRltnIdx(CalcStdTableName(child.FileName)) >= 1)
        continue;
      const TQvlRltnIdxSet before = FLegalFiles;
      const TQvlRltnIdx idx = TryOpenTable(child.FileName, "", 15, true, false);
      // Kept from now on: a slot wanted by a later open must not be freed by closing a
      // table of this change.
      const TQvlRltnIdxSet added = AddedRltnIdxs(FLegalFiles, before);
      tables.Opened = UnionRltnIdxSets(tables.Opened, added);
      FRuleOpened = UnionRltnIdxSets(FRuleOpened, added);
      // A child deleted since the listing (its plan waited for) has no rows to keep.
      if (idx == -37 && !fs->FileExists(child.FileName)) {
        FServices->ClearLastError();
        continue;
      }
      if (idx < 0) return int16_t(idx);
    }
  }
  // The children whose rows the parent's rules write are parents in turn.
  for (const auto& [child, rule] : RulesNaming(parent))
    if (WritesOthers(rule->DeleteAction()) || WritesOthers(rule->UpdateAction())) {
      const int16_t r = HoldChildTables(child->RltnIdx(), tables);
      if (r < 0) return r;
    }
  return 0;
}

// The children were opened when the change began (HoldRuleTables), before the parent's
// write lock was taken. A table made since then by another process may hold rows naming
// the parent row: its creation moved the tables' counter before any row could be written
// to it, and every such row is written after its parent row was looked up under a read
// lock, which the parent's write lock now keeps out. So once the write lock is held, a
// counter that did not move means every child is open; one that moved opens the new
// children (kept with the others until the change's hold ends). Only a database whose
// tables keep a counter can tell; elsewhere the children are those of the change's start.
int16_t TQvlCatalog::CatchUpChildTables(TQvlRelation* relation) {
  TQvlRelation* parent = BaseOf(relation);
  if (!parent || parent->Temporary || !FTablesCounter || !FGraphKnown ||
      FChildHolds[size_t(parent->RltnIdx())] == 0)
    return 0;
  // A count that cannot be read now tells nothing: the children are looked for again.
  int64_t count = 0;
  if (FGraphCounted && FTablesCounter->Read(count) && count == FGraphCount) return 0;
  TQvlRuleTables tables;
  const int16_t r = HoldChildTables(parent->RltnIdx(), tables);
  ReleaseRuleTables(tables);
  return r;
}

int16_t TQvlCatalog::HoldRuleTables(TQvlRelation* parent, TQvlRuleTables& tables) {
  if (!parent) return 0;
  const int16_t r = HoldChildTables(parent->RltnIdx(), tables);
  if (r < 0) ReleaseRuleTables(tables);
  return r;
}

void TQvlCatalog::ReleaseRuleTables(TQvlRuleTables& tables) {
  // A change whose tables its statement holds already has nothing of its own to give back.
  if (RltnIdxSetIsEmpty(tables.Held) && RltnIdxSetIsEmpty(tables.Opened)) {
    CloseRuleTables();
    return;
  }
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i)
    if (RltnIdxInSet(tables.Held, i) && FChildHolds[size_t(i)] > 0) --FChildHolds[size_t(i)];
  FRuleOpened = UnionRltnIdxSets(FRuleOpened, tables.Opened);
  tables = TQvlRuleTables{};
  CloseRuleTables();
}

void TQvlCatalog::CloseRuleTables() {
  if (RltnIdxSetIsEmpty(FRuleOpened) || FServices->IsolationLevel() != tilNone) return;
  for (int16_t holds : FChildHolds)
    if (holds > 0) return;
  const TQvlRltnIdxSet opened = FRuleOpened;
  ClearRltnIdxSet(FRuleOpened);
  CloseRelations(opened);
}

int16_t TQvlCatalog::OpenParentTables(TQvlRltnIdx rltnIdx) {
  auto* table = dynamic_cast<TQvlBaseTable*>(GetRelation(rltnIdx));
  if (!table || table->Temporary) return 0;
  const std::string dir = ExtractFileDir(table->FileName());
  for (int32_t k = 0; k < table->GetIntegrityRuleCount(); ++k) {
    TQvlForeignKeyDef* rule = table->GetIntegrityRule(k);
    if (!rule || FindRltnIdx(rule->ParentTableName()) >= 1) continue;
    const std::string& name = rule->ParentTableName();
    const TQvlRltnIdx r = TryOpenTable(dir.empty() ? name : dir + "/" + name, "",
                                       uint16_t(table->Rights() & ~qrExclusive), true, false);
    if (r < 0) return int16_t(r);
  }
  return 0;
}

// ---- the change's transaction ------------------------------------------------------------

int16_t TQvlCatalog::BeginRuleChange(TQvlRelation* relation, bool isDelete) {
  if (!relation) return 0;
  // A change inside another (a cascade) or inside a statement finds its tables held.
  TQvlRuleTables tables;
  if (FChildHolds[size_t(BaseOf(relation)->RltnIdx())] == 0) {
    const int16_t r = HoldRuleTables(relation, tables);
    if (r < 0) return r;
  }
  FChangeTables.push_back(tables);
  if (FServices->IsolationLevel() != tilNone) return 0;
  bool writesOthers = false;
  for (const auto& [child, rule] : RulesNaming(relation))
    if (WritesOthers(isDelete ? rule->DeleteAction() : rule->UpdateAction())) writesOthers = true;
  if (!writesOthers) return 0;
  // The write locks held before are the caller's: the transaction's end gives back only
  // those it kept.
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i) {
    TQvlRelation* table = GetRelation(i);
    FRuleWriteLocks[size_t(i)] =
        table && table->GetActive() ? table->CountWriteLocks() : int16_t(0);
  }
  FRuleDelete = isDelete;
  FRuleTables.assign(1, BaseOf(relation)->RltnIdx());
  FServices->SetIsolationLevel(tilReadCommited);
  return 1;
}

int16_t TQvlCatalog::EndRuleChange(bool begun, int16_t result) {
  const int16_t r = FinishRuleChange(begun, result);
  if (!FChangeTables.empty()) {
    // Closing the tables opened for the change does not hide why it failed.
    if (r < 0) {
      const int16_t code = FServices->LastErrorCode();
      const std::string message = FServices->LastErrorMsg();
      ReleaseRuleTables(FChangeTables.back());
      if (code != 0) FServices->SetLastErrorMsgPos(code, message, 0, "");
    } else {
      ReleaseRuleTables(FChangeTables.back());
    }
    FChangeTables.pop_back();
  }
  return r;
}

int16_t TQvlCatalog::FinishRuleChange(bool begun, int16_t result) {
  if (!begun) return result;
  const int16_t code = FServices->LastErrorCode();
  const std::string message = FServices->LastErrorMsg();
  // The tables are committed one by one, each whole. The order keeps every moment's state
  // free of rows naming a missing parent: deleted children go before their parents, and
  // a parent's new key goes before the children that take it. A commit that fails rolls
  // back the tables not committed yet.
  std::vector<TQvlRltnIdx> order = FRuleTables;
  if (FRuleDelete) std::reverse(order.begin(), order.end());
  FRuleTables.clear();
  const int16_t ended = FinishTransaction(result >= 0, &FRuleWriteLocks, order, true);
  if (result < 0) {
    // The rollback's own trouble does not hide why the change failed.
    if (code != 0) FServices->SetLastErrorMsgPos(code, message, 0, "");
    return result;
  }
  return ended < 0 ? ended : result;
}
