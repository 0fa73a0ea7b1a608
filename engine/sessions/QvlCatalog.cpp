/*
 * Keeps a session's open relations in numbered slots, from 1 to QvlMaxRltnIdx, and moves tables
 * into and out of them. An open resolves the name to a file, fills a slot, and then brings in link
 * tables and foreign key parents by recursive opens before the table's set-up runs. A close first
 * asks whether other accessors, virtual relations or Relation columns still use the slot. The slot
 * array, the legal set, the sorted base table slots, the accessor set, the link model and the
 * process-wide relation list describe the same slots and have to change together. Open must run
 * first, because it creates the lock that the slot changes take.
 */
#include "QvlCatalog.h"

#include "AnsiCodePage.h"
#include "OsDirectoryWatch.h"
#include "OsFile.h"
#include "OsRandom.h"
#include "QvlAccessor.h"
#include "QvlAdlModel.h"
#include "QvlAliasRelation.h"
#include "QvlBaseTable.h"
#include "QvlFileStamps.h"
#include "QvlIndexKeys.h"
#include "QvlPageMan.h"
#include "QvlRelationList.h"
#include "QvlServices.h"
#include "QvlTablesCounter.h"
#include "QvlUnlockThread.h"
#include "hvDelCompat.h"
#include "hvFileSystem.h"
#include "hvStrUtils.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <random>

namespace {
using TRelationListGuard = std::lock_guard<ThvCriticalSection>;

// The length test comes first, so a name shorter than four characters is answered with no and
// never compared.
bool StartsWithSys(const std::string& name) {
  return name.size() >= 4 && DefaultCompareText(name.substr(0, 4), "sys_") == 0;
}

// The folder part is cut off before the split, so a dot in a folder name is not taken for the
// start of an extension.
std::string FileExt(const std::string& name) {
  std::string dir, title, ext;
  SplitFileName(ExtractFileName(name), dir, title, ext);
  return ext;
}

// A table's data file: not a system table, extension ".qvlt" or ".dat" (".rel" with link
// tables).
bool IsTableFileName(const std::string& name, bool withLinkTables = false) {
  if (StartsWithSys(name)) return false;
  const std::string ext = LocaleLowerA(FileExt(name), QuorvelLocale);
  return ext == ".dat" || ext == ".qvlt" || (withLinkTables && ext == ".rel");
}

// Only the low four bits count as access rights. A value that holds nothing but higher flags, such
// as qrExclusive, gives false.
bool HasAccessRights(uint16_t rights) {
  return (rights & 15) != 0;
}
} // namespace

TQvlCatalog::TQvlCatalog(TQvlServices* services)
    : FServices(services), FAccessorSet(std::make_unique<TQvlAccessorSet>(this, true)),
      FAdlModel(std::make_unique<TQvlAdlModel>(this)) {}

TQvlCatalog::~TQvlCatalog() {
  // An exception must not leave a destructor. If Close stops halfway, the steps below still free
  // whatever is left in the slots.
  try {
    Close();
  } catch (...) {
  }
  DropKeptTempTables();
  FAccessorSet->Clear();
  for (auto& relation : FRelations)
    relation.reset();
  // Retired relations were kept for accessors outside the catalog. From here on such an accessor
  // would point to freed memory, so cursors have to be gone before the catalog is.
  FRetired.clear();
}

// The code goes in positive and comes back negative, ready to be returned: RecordError(37, ...) in
// OpenTableFile is the -37 that TryOpenTable tests for.
int16_t TQvlCatalog::RecordError(int16_t code, const TQvlArgs& args) const {
  return FServices->SetLastError(code, args);
}

// ---- open and close ---------------------------------------------------------------------------

void TQvlCatalog::Open() {
  if (IsOpen()) return; // a second Open keeps the open catalog (and its one unlock thread)
  // The lock lives from here to the last step of Close. It is taken again by a thread that already
  // holds it (AddRelation calls InsertRelation), so it has to be re-enterable.
  FRelationListSync = std::make_unique<ThvCriticalSection>();
  FManagementLevel = tmlUnmanaged;
  ThvFileSystem* fs = FServices->DataFileSystem();
  // Both system tables must be there under the same extension. One as .qvlt and the other as .dat
  // leaves the database unmanaged.
  const bool managed =
      fs && ((fs->FileExists("sys_UserTables.qvlt") && fs->FileExists("sys_UserColumns.qvlt")) ||
             (fs->FileExists("sys_UserTables.dat") && fs->FileExists("sys_UserColumns.dat")));
  if (managed) {
    // This has to be the first table opened: it lands in slot 1, where GetTableNames later reads
    // the table names from.
    if (TryOpenTable("sys_UserTables", FKey, 15, true, false) < 0)
      throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
    FManagementLevel = tmlManaged;
    // FLastOpenKey is the key that really opened the table, which may have come from the password
    // callback instead of FKey. GetKey hands it on to the tables opened after this one.
    FSystemKey = FLastOpenKey;
    const std::string key = GetKey();
    if (OpenTable("sys_UserColumns", key, 15, true, false, false) < 0)
      throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
    OpenAllTables();
  }
  PageManager()->RegisterClient(GetHandle(), CacheSize);
  PageManager()->SetDurableFlush(GetHandle(), FServices->DurableFlush);
  // The thread object is made even when it is not started, so UnlockSweep can still run a sweep on
  // the caller's own thread.
  FUnlockThread = std::make_unique<TQvlUnlockThread>(this);
  if (StartUnlockThread) FUnlockThread->Start();
}

int16_t TQvlCatalog::RefuseWhenReadOnly() const {
  return ReadOnly ? RecordError(34, {}) : int16_t(0);
}

// Closes in an order that matters: the unlock thread, the static links, the temporary tables, the
// relations nobody else uses, and then by force whatever is left. The first negative result is
// returned, but a failure does not stop the closing of the other relations. On a catalog that is
// not open it returns 0.
int16_t TQvlCatalog::Close() {
  if (!IsOpen()) return 0;
  if (FUnlockThread) {
    // The thread finishes the sweep in progress and stops before any relation closes.
    FUnlockThread->Terminate();
    FUnlockThread->WaitFor();
    FUnlockThread.reset();
  }
  FAdlModel->ClearStaticLinks();
  DropKeptTempTables();
  TQvlRltnIdxSet all;
  FillRltnIdxSet(all);
  int16_t result = CloseRelations(all);
  if (FServices->DataFileSystem()) PageManager()->UnregisterClient(GetHandle(), CacheSize);
  {
    TRelationListGuard guard(*FRelationListSync);
    // The catalog's own accessors go first, so that the accessor count read in the loop stands for
    // users outside the catalog only.
    FAccessorSet->Clear();
    for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i) {
      std::unique_ptr<TQvlRelation>& relation = FRelations[size_t(i)];
      if (!relation) continue;
      RelationList().RemoveRelation(CalcRltnHdl(i));
      // A relation still used by accessors outside the catalog (a cursor) is closed, but
      // the object stays until the catalog is freed, so that those accessors never
      // reach freed memory; they see a closed relation.
      try {
        const int16_t r = relation->Close();
        if (result == 0 && r < 0) result = r;
      } catch (const std::exception& e) {
        // An exception from one relation is turned into an error code, so the remaining slots are
        // still closed and emptied.
        const int16_t r = relation->RecordException(e);
        if (result == 0) result = r;
      }
      if (relation->GetCountAccessors() > 0)
        FRetired.push_back(std::move(relation));
      else
        relation.reset();
    }
    ClearRltnIdxSet(FLegalFiles);
    FBaseTableSlots.clear();
  }
  FChangeTables.clear();
  FChildHolds.fill(0);
  ClearRltnIdxSet(FRuleOpened);
  FParentNames.clear();
  FChildFiles.clear();
  FGraphKnown = false;
  FGraphWatch.reset();
  FGraphNames.clear();
  FGraphIdentities.clear();
  FNetworkAsked.clear();
  FGraphStampSettled = false;
  FTablesCounter.reset();
  FTablesCounterTried = false;
  // This goes last, since the steps above still take the lock. After it, code that locks the
  // relation list must not run until the next Open.
  FRelationListSync.reset();
  return result;
}

void TQvlCatalog::UnlockSweep(uint32_t ticks) {
  if (FUnlockThread) FUnlockThread->Sweep(ticks);
}

// ---- slot queries -------------------------------------------------------------------------------

bool TQvlCatalog::IsActiveRltnIdx(TQvlRltnIdx rltnIdx) const {
  TQvlRelation* relation = GetRelation(rltnIdx);
  return relation && relation->GetActive();
}

TQvlAccessor* TQvlCatalog::GetAccessor(TQvlRltnIdx rltnIdx) const {
  return FAccessorSet->GetAccessor(rltnIdx);
}

// Slots count from 1, so 0 is free to mean that every slot is taken.
TQvlRltnIdx TQvlCatalog::GetFreeRltnIdx() const {
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i)
    if (!FRelations[size_t(i)]) return i;
  return 0;
}

TQvlRltnIdx TQvlCatalog::GetMaxRltnIdx() const {
  // FSlotBound is only an upper bound: InsertRelation raises it and DetachRelation leaves it
  // alone. The slots below it may be empty, and loops up to it have to skip those.
  for (TQvlRltnIdx i = FSlotBound; i >= 1; --i)
    if (FRelations[size_t(i)]) return i;
  return 0;
}

// Counts the handles known to the relation list, not the filled entries of FRelations.
int32_t TQvlCatalog::GetRelationCount() const {
  int32_t count = 0;
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i)
    if (RelationList().IsValidRltnHdl(CalcRltnHdl(i))) ++count;
  return count;
}

TQvlRltnIdx TQvlCatalog::FindRltnIdx(const std::string& relationName) const {
  // The name's standard form is worked out once; only a relation of that standard name is
  // asked whether the name is its own (a table also compares a folder and an extension).
  const std::string stdName = CalcStdTableName(relationName);
  for (TQvlRltnIdx i = 1; i <= FSlotBound; ++i) {
    TQvlRelation* relation = FRelations[size_t(i)].get();
    if (relation && DefaultCompareText(relation->StdName(), stdName) == 0 &&
        relation->IsSameTableName(relationName))
      return i;
  }
  return 0;
}

// Relies on GetRelation giving null for index 0, which is what FindRltnIdx returns for an unknown
// name.
TQvlRelation* TQvlCatalog::FindRelation(const std::string& relationName) const {
  return GetRelation(FindRltnIdx(relationName));
}

// The search goes by file title alone, so a table of the same name in another folder is found
// first and then ruled out by comparing file systems and expanded paths. Temporary tables are not
// reported. 0 means that this very file is not open.
TQvlRltnIdx TQvlCatalog::FindOpenTable(const std::string& storagePath) {
  if (!IsConfinedName(storagePath)) return 0;
  const TQvlRltnIdx rltnIdx = FindRltnIdx(ExtractFileTitle(ExtractFileName(storagePath)));
  auto* table = dynamic_cast<TQvlBaseTable*>(GetRelation(rltnIdx));
  if (!table || table->Temporary) return 0;
  const std::string fileName = ResolveTableFile(storagePath);
  ThvFileSystem* fs = FileSystemFor(fileName);
  if (!fs || fs != FileSystemFor(table->FileName())) return 0;
  return fs->ExpandFileName(fileName) == fs->ExpandFileName(table->FileName()) ? rltnIdx : 0;
}

bool TQvlCatalog::IsTableNameEqual(const std::string& tableName1, const std::string& tableName2) {
  return CalcStdTableName(tableName1) == CalcStdTableName(tableName2);
}

int16_t TQvlCatalog::CalcRltnHdl(TQvlRltnIdx rltnIdx) const {
  return TRelationList::CalcRltnHdl(GetHandle(), rltnIdx);
}

TQvlRltnIdx TQvlCatalog::GetRltnIdx(int16_t rltnHdl) {
  return TRelationList::GetRltnIdx(rltnHdl);
}

int16_t TQvlCatalog::GetHandle() const {
  return FServices->SessionHdl();
}

bool TQvlCatalog::GetIsSingleFile() const {
  return FServices->DatabaseType() == dbtSingleFile;
}

bool TQvlCatalog::TestFiles(const TQvlRltnIdxSet& files) const {
  return RltnIdxSetContains(files, FLegalFiles);
}

// Counts only active virtual relations that stand directly on this relation object. One that
// stands on another virtual relation counts for that one instead.
int32_t TQvlCatalog::CountVirtualRelations(TQvlRltnIdx rltnIdx) const {
  TQvlRelation* base = GetRelation(rltnIdx);
  if (!base) return 0;
  int32_t count = 0;
  for (TQvlRltnIdx i = 1; i <= FSlotBound; ++i) {
    auto* alias = dynamic_cast<TQvlVirtualRelation*>(FRelations[size_t(i)].get());
    if (alias && alias->GetBaseRelation() == base && alias->GetActive()) ++count;
  }
  return count;
}

char TQvlCatalog::GetDecimalChar() const {
  return FServices->DecimalChar;
}

void TQvlCatalog::SetDecimalChar(char value) {
  FServices->DecimalChar = value;
}

// A closed catalog answers with the key it was given. An open one answers with the key that opened
// sys_UserTables, or with an empty key when the database is unmanaged.
std::string TQvlCatalog::GetKey() const {
  if (!IsOpen()) return FKey;
  if (FManagementLevel != tmlManaged) return "";
  return FSystemKey;
}

ThvFileSystem* TQvlCatalog::FileSystemFor(const std::string& path) const {
  return FServices->DetermineFileSystem(ExtractFileDir(path));
}

void TQvlCatalog::GetTableNames(std::vector<std::string>& tableNames) {
  tableNames.clear();
  if (FManagementLevel == tmlManaged) {
    // Slot 1 holds sys_UserTables in a managed database, because Open opens it before any other
    // table. The table name is read from its first column.
    TQvlAccessor* accessor = GetAccessor(1);
    if (!accessor) return;
    // Any result other than 0 ends the loop, so a read error shortens the list in the same way as
    // the last row does.
    for (int16_t r = accessor->First(); r == 0; r = accessor->Next()) {
      AnsiString name;
      if (accessor->GetAsString(1, name) > 0) tableNames.push_back(AnsiToUtf8(name));
    }
    return;
  }
  // Link tables are included here, so in an unmanaged database the .rel files also appear as table
  // names. System tables are left out by IsTableFileName.
  for (const ThvFindFileRec& rec : ListTableFiles(true))
    tableNames.push_back(CalcStdTableName(rec.Name));
}

std::vector<ThvFindFileRec> TQvlCatalog::ListTableFiles(bool withLinkTables) {
  std::vector<ThvFindFileRec> files;
  ThvFileSystem* fs = FServices->DataFileSystem();
  if (!fs) return files;
  ThvFindFileRec rec;
  for (int32_t r = fs->FindFirstFile("*.*", faAnyFile & ~faDirectory, rec); r == 0;
       r = fs->FindNextFile(rec)) {
    if ((rec.Attr & faDirectory) == 0 && IsTableFileName(rec.Name, withLinkTables)) {
      files.push_back(rec);
      // Only the stored copy lets go of the search handle. rec keeps its own, which FindNextFile
      // and FindFileClose still need.
      files.back().FindHandle.reset();
    }
  }
  fs->FindFileClose(rec);
  return files;
}

std::vector<ThvFindFileRec>
TQvlCatalog::ListTableFileNames(const std::string& directory, int64_t start,
                                std::map<std::string, std::string>& identities,
                                std::vector<std::string>& names) {
  std::vector<ThvFindFileRec> files;
  identities.clear();
  names.clear();
  const std::string dir = IncludeTrailingPathDelimiter(directory);
  OsForEachNameInDirectory(dir, [&](std::string_view entry) {
    std::string name(entry);
    if (!IsTableFileName(name)) return;
    // The name is noted before the file is looked at. An entry that is no regular file, or that
    // vanishes before the stat, therefore appears in names but has no identity and no file record.
    names.push_back(name);
    struct stat st {};
    if (::stat((dir + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    identities[name] = TableFileIdentity(st, start);
    ThvFindFileRec rec;
    rec.Name = std::move(name);
    rec.Size = int64_t(st.st_size);
    files.push_back(std::move(rec));
  });
  // Directory order is arbitrary. Sorting lets TableNamesChanged compare two listings with a plain
  // inequality.
  std::sort(names.begin(), names.end());
  return files;
}

bool TQvlCatalog::TQvlDirectoryStamp::Read(const std::string& directory) {
  struct stat st {};
  // When the directory cannot be read, the stamp keeps its old value and false is returned.
  if (::stat(directory.c_str(), &st) != 0) return false;
  *this = {uint64_t(st.st_dev), uint64_t(st.st_ino), StampNs(st.st_mtim), StampNs(st.st_ctim)};
  return true;
}

bool TQvlCatalog::TQvlDirectoryStamp::Settled(int64_t start) const {
  return StampSettled(Modified, start) && StampSettled(Changed, start);
}

// Has to be called before the directory is listed. The answer of Changed is dropped on purpose:
// asking clears what was noted so far, and a change during the listing is then reported by the
// next question. The directory is taken only when the watch is first made.
void TQvlCatalog::WatchTableNames(const std::string& directory) {
  if (!WatchDirectory) return;
  if (!FGraphWatch)
    FGraphWatch = std::make_unique<TOsDirectoryWatch>(
        directory, [](std::string_view name) { return IsTableFileName(std::string(name)); });
  // What changed before the listing that follows is in it.
  FGraphWatch->Changed();
}

// Asks the cheapest source first: the running watch, then the directory's own stamp, and only then
// a fresh listing with identities. In doubt the answer is true, which costs a new listing but
// misses no change.
bool TQvlCatalog::TableNamesChanged(const std::string& directory) {
  if (FGraphWatch && FGraphWatch->Watching()) return FGraphWatch->Changed();
  TQvlDirectoryStamp stamp;
  if (!stamp.Read(directory)) return true;
  // An equal stamp proves nothing while it is not settled, because a second change within the same
  // clock step would leave the same times. Only a settled stamp saves the listing.
  if (FGraphStampSettled && stamp == FGraphStamp) return false;
  // The files themselves, not only their names: a table removed and another copied in
  // under its name, or two swapped by renames, keep the names. A file without an identity
  // (its change time not settled) may have changed unseen: the directory is listed again.
  std::map<std::string, std::string> identities;
  std::vector<std::string> names;
  ListTableFileNames(directory, FListingStart, identities, names);
  if (names != FGraphNames || identities != FGraphIdentities) return true;
  for (const auto& [name, identity] : identities)
    if (identity.empty()) return true;
  // The stamp was read before the listing, so a change made while listing gives the directory a
  // newer stamp and is noticed on the next call.
  FGraphStamp = stamp;
  FGraphStampSettled = stamp.Settled(FListingStart);
  return false;
}

bool TQvlCatalog::OnNetworkFileSystem(const std::string& directory) {
  // The answer is kept for the last directory asked about, and a different directory replaces it.
  // NetworkDirectory, when set, answers in place of the operating system.
  if (FNetworkAsked.empty() || FNetworkAsked != directory) {
    FNetworkAsked = directory;
    FNetworkDirectory =
        NetworkDirectory ? NetworkDirectory(directory) : OsIsNetworkFileSystem(directory);
  }
  return FNetworkDirectory;
}

bool TQvlCatalog::ExistsTable(const std::string& tablePath) {
  ThvFileSystem* fs = FileSystemFor(tablePath);
  if (!fs) return false;
  // With an extension only that one file counts. Without one, either of the two table extensions
  // will do.
  if (!FileExt(tablePath).empty()) return fs->FileExists(tablePath);
  return fs->FileExists(tablePath + ".qvlt") || fs->FileExists(tablePath + ".dat");
}

bool TQvlCatalog::FindField(const std::string& fieldName, const TQvlRltnIdxSet& rltnIdxSet,
                            bool caseSensitive, TQvlRltnIdx& rltnIdx, int16_t& fieldNo) const {
  // A name is split at its first dot: "Orders.Id" looks for column "Id" in relation "Orders" only.
  // Without a dot the relations of the set are searched in slot order and the first match wins, so
  // an ambiguous name goes to the lowest slot. The output arguments are also written when the
  // search fails and mean something only after true.
  const size_t dot = fieldName.find('.');
  if (dot == std::string::npos) {
    for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i) {
      TQvlRelation* relation = GetRelation(i);
      if (!relation || !RltnIdxInSet(rltnIdxSet, i)) continue;
      rltnIdx = i;
      fieldNo = relation->FindColumn(fieldName, caseSensitive);
      if (fieldNo > 0) return true;
    }
    return false;
  }
  rltnIdx = FindRltnIdx(fieldName.substr(0, dot));
  if (rltnIdx <= 0 || !RltnIdxInSet(rltnIdxSet, rltnIdx)) return false;
  fieldNo = GetRelation(rltnIdx)->FindColumn(fieldName.substr(dot + 1), caseSensitive);
  return fieldNo > 0;
}

int32_t TQvlCatalog::GetEnumValue(const std::string& name, const TQvlRltnIdxSet& allowedRltnIdxs,
                                  TQvlRltnIdx primaryRltnIdx) const {
  auto search = [&](TQvlRltnIdx rltnIdx, int32_t& value) {
    TQvlRelation* relation = GetRelation(rltnIdx);
    if (!relation) return false;
    for (int16_t c = 1; c <= relation->ColumnCount(); ++c) {
      if (relation->GetDataType(c) != qctEnum) continue;
      const int32_t v = relation->GetEnumValue(c, name);
      if (v >= 0) {
        value = v;
        return true;
      }
    }
    return false;
  };
  int32_t value = 0;
  // The primary relation is asked first and need not be in the allowed set. After it the allowed
  // relations follow in slot order, so the same enum name in two relations is settled by position.
  // 0 is returned both for a value of 0 and for a name not found.
  if (primaryRltnIdx >= 1 && search(primaryRltnIdx, value)) return value;
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i)
    if (RltnIdxInSet(allowedRltnIdxs, i) && search(i, value)) return value;
  return 0;
}

TQvlRltnIdxSet TQvlCatalog::LinkedRltnSet(const TQvlRltnIdxSet& rltnSet) const {
  TQvlRltnIdxSet result = rltnSet;
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i) {
    TQvlRelation* relation = GetRelation(i);
    // The test is against the set passed in, not the growing result, so links are followed one
    // step only. With relation 1 linking to 2 and 2 linking to 3, the set {1} becomes {1, 2}.
    if (!relation || !RltnIdxInSet(rltnSet, i)) continue;
    for (int16_t c = 1; c <= relation->ColumnCount(); ++c) {
      if (relation->GetDataType(c) != qctLink) continue;
      const TQvlRltnIdx linked = FindRltnIdx(relation->GetLinkedTableName(c));
      if (linked > 0) IncludeRltnIdx(result, linked);
    }
  }
  return result;
}

TQvlRltnIdxSet TQvlCatalog::AllFiles(const TQvlAdlModel& adlModel, const TQvlRltnIdxSet& fw) {
  TQvlRltnIdxSet result = fw;
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i) {
    if (!RltnIdxInSet(fw, i)) continue;
    // A chain is at most as long as there are relations; the bound keeps a damaged model
    // from walking a loop for ever.
    TQvlRltnIdx x = i;
    for (int steps = 0; steps < QvlMaxRltnIdx; ++steps) {
      const TQvlRltnIdx parent = adlModel.GetParentRltnIdx(x);
      // A relation is added only once it is known to have a parent, so the top of a chain is not
      // added by the walk. If 5 has parent 3 and 3 has parent 1, the set {5} becomes {3, 5};
      // relation 1 is in the result only if fw held it.
      if (parent < 1) break;
      IncludeRltnIdx(result, x);
      x = parent;
    }
  }
  return result;
}

// ---- slots ------------------------------------------------------------------------------------

void TQvlCatalog::AddDefaultAccessor(TQvlRltnIdx rltnIdx, bool toFirst) {
  // The relation must already be in its slot. This accessor is the one user that CheckNotInUse
  // allows for, which is why a relation counts as used from two accessors on.
  auto accessor = std::make_unique<TQvlAccessor>(GetRelation(rltnIdx), QvlDefaultAccessorName);
  accessor->SetName(QvlDefaultAccessorName);
  if (toFirst) accessor->First();
  FAccessorSet->AddAccessor(std::move(accessor));
}

TQvlRltnIdx TQvlCatalog::AddRelation(std::unique_ptr<TQvlRelation> relation) {
  TRelationListGuard guard(*FRelationListSync);
  TQvlRltnIdx rltnIdx = GetFreeRltnIdx();
  if (rltnIdx == 0) {
    // Room is made in two steps: temporary relations go first, and other unused relations, system
    // tables excepted, only if that freed nothing. If the slots are still full, the relation
    // passed in is destroyed on return.
    CloseUnneededTables(true, false);
    rltnIdx = GetFreeRltnIdx();
  }
  if (rltnIdx == 0) {
    CloseUnneededTables(false, false);
    rltnIdx = GetFreeRltnIdx();
  }
  if (rltnIdx == 0) return RecordError(94, TQvlArgs{});
  InsertRelation(rltnIdx, std::move(relation));
  CheckFiles(1);
  AddDefaultAccessor(rltnIdx, false);
  return rltnIdx;
}

void TQvlCatalog::InsertRelation(TQvlRltnIdx rltnIdx, std::unique_ptr<TQvlRelation> relation) {
  TRelationListGuard guard(*FRelationListSync);
  relation->SetRltnIdx(rltnIdx);
  InstallIntegrityHandlers(relation.get());
  auto* table = dynamic_cast<TQvlBaseTable*>(relation.get());
  if (table && TickCount) table->TickCount = TickCount;
  // Erasing first and inserting at the lower bound keeps the list sorted and free of duplicates:
  // slot 3 put into {1, 4, 6} gives {1, 3, 4, 6}.
  std::erase(FBaseTableSlots, rltnIdx);
  if (table)
    FBaseTableSlots.insert(
        std::lower_bound(FBaseTableSlots.begin(), FBaseTableSlots.end(), rltnIdx), rltnIdx);
  // The slot has to be empty, since a relation still in it would be destroyed here without the
  // clean-up that DetachRelation does.
  FRelations[size_t(rltnIdx)] = std::move(relation);
  FSlotBound = std::max(FSlotBound, rltnIdx);
  FAdlModel->RelationsChanged();
  IncludeRltnIdx(FLegalFiles, rltnIdx);
  // The handle is published last, when the slot is filled and the relation knows its index.
  RelationList().SetRelation(CalcRltnHdl(rltnIdx), FRelations[size_t(rltnIdx)].get());
}

void TQvlCatalog::FreeRelation(TQvlRltnIdx rltnIdx) {
  // The object is destroyed after DetachRelation has returned, and so after that call has released
  // its lock.
  DetachRelation(rltnIdx).reset();
}

// Takes a relation out of every list that knows its slot and hands it to the caller, without
// closing it. The handle and the catalog's accessor go before the slot is emptied, so neither is
// left pointing to an empty slot.
std::unique_ptr<TQvlRelation> TQvlCatalog::DetachRelation(TQvlRltnIdx rltnIdx) {
  if (!GetRelation(rltnIdx)) return nullptr;
  TRelationListGuard guard(*FRelationListSync);
  RelationList().RemoveRelation(CalcRltnHdl(rltnIdx));
  FAccessorSet->DeleteAccessor(rltnIdx);
  ExcludeRltnIdx(FLegalFiles, rltnIdx);
  std::erase(FBaseTableSlots, rltnIdx);
  std::unique_ptr<TQvlRelation> relation = std::move(FRelations[size_t(rltnIdx)]);
  FTableKeys[size_t(rltnIdx)].clear();
  FAdlModel->DeleteStaticLinks(rltnIdx);
  return relation;
}

// A table name may name a file below the database directory only: ".." and absolute paths
// are refused before anything is looked up (links out are refused by the table's open).
bool TQvlCatalog::IsConfinedName(const std::string& storagePath) const {
  if (storagePath.empty() || storagePath.find('\0') != std::string::npos) return false;
  std::string name = storagePath;
  for (char& c : name)
    if (c == '\\') c = '/';
  // An absolute path or one with a drive letter passes only if it lies below the data directory.
  // The comparison is made on the text of the normalized paths and does not touch the disk.
  if (name.front() == '/' || (name.size() > 1 && name[1] == ':')) {
    ThvFileSystem* fs = FServices->DataFileSystem();
    const std::string base = fs ? fs->BaseDirectory() : std::string();
    if (base.empty()) return false;
    const auto relative = std::filesystem::path(name).lexically_normal().lexically_relative(
        std::filesystem::path(base).lexically_normal());
    if (relative.empty() || *relative.begin() == "..") return false;
  }
  // Whole path parts are compared, not substrings: "a/../b" is refused while "a..b" is accepted.
  // Absolute paths go through this check as well.
  for (size_t from = 0; from <= name.size();) {
    size_t to = name.find('/', from);
    if (to == std::string::npos) to = name.size();
    if (name.compare(from, to - from, "..") == 0) return false;
    from = to + 1;
  }
  return true;
}

std::string TQvlCatalog::ResolveTableFile(const std::string& storagePath) {
  if (!FileExt(storagePath).empty()) return storagePath;
  ThvFileSystem* fs = FileSystemFor(storagePath);
  const std::string dat = storagePath + ".dat";
  // When both files exist, .dat wins. When neither does, the .qvlt name is returned, and the
  // caller finds that the file is missing.
  if (fs && fs->FileExists(dat)) return dat;
  return storagePath + ".qvlt";
}

TQvlRltnIdx TQvlCatalog::OpenTable(const std::string& storagePath, const std::string& key,
                                   uint16_t rights, bool withRelTables, bool force, bool internal) {
  return OpenTableFile(storagePath, key, rights, withRelTables, force, internal, false);
}

// A temporary table lies in the private directory, outside the database directory.
TQvlRltnIdx TQvlCatalog::OpenTableFile(const std::string& storagePath, const std::string& key,
                                       uint16_t rights, bool withRelTables, bool force,
                                       bool internal, bool temporary, TQvlRltnIdx intoSlot) {
  // The table's name in any letter case, an alter left unfinished, then the open: one
  // reading of its directory.
  TOsListingScope listings;
  // Remembers the slots filled before this open. When a later step fails, closeOpened closes the
  // slots outside this set, which also takes back related tables opened by the recursive calls.
  const TQvlRltnIdxSet before = FLegalFiles;
  auto closeOpened = [&] { CloseRelations(ComplementRltnIdxSet(before)); };
  // The wanted slot is used only if it is empty; otherwise the table quietly gets the first free
  // one.
  TQvlRltnIdx rltnIdx = intoSlot > 0 && !GetRelation(intoSlot) ? intoSlot : GetFreeRltnIdx();
  if (rltnIdx == 0) {
    CloseUnneededTables(false, false);
    rltnIdx = GetFreeRltnIdx();
  }
  if (rltnIdx == 0) return RecordError(94, TQvlArgs{});
  const std::string tableName = ExtractFileTitle(ExtractFileName(storagePath));
  if (!temporary && !IsConfinedName(storagePath)) return RecordError(58, {storagePath});
  if (FindRltnIdx(tableName) >= 1) return RecordError(35, {tableName});
  if (!temporary) {
    // A restructure killed while it swapped the files finishes before the table is read.
    ThvFileSystem* planFs = FileSystemFor(storagePath);
    const std::string stem =
        FileExt(storagePath).empty() ? storagePath : TQvlBaseTable::FileStem(storagePath);
    if (planFs) {
      const int16_t r = FinishOthersPlan(*planFs, stem, tableName);
      if (r < 0) return r;
    }
  }
  const std::string fileName = ResolveTableFile(storagePath);
  // A temporary table's files are scratch files under names the catalog drew itself.
  ThvFileSystem* fs =
      temporary && FScratchFileSystem ? FScratchFileSystem.get() : FileSystemFor(fileName);
  if (!fs || !fs->FileExists(fileName)) {
    // A reserved name of an unmanaged database opens an information table.
    if (!temporary && FManagementLevel == tmlUnmanaged && IsSystemInfoTableName(storagePath))
      return OpenSystemInfoTable(storagePath);
    return RecordError(37, {tableName});
  }
  auto owned = std::make_unique<TQvlBaseTable>(FServices);
  TQvlBaseTable* table = owned.get();
  table->Temporary = temporary;
  if (temporary) table->SetFileSystem(fs);
  // The table takes its slot before anything else is opened. Recursive opens then pick other
  // slots, and tables that link to each other find this one by name instead of opening it again
  // without end.
  InsertRelation(rltnIdx, std::move(owned));
  if (!internal) {
    // The access bits must be cleared before SharedReadOnly is looked at. With rights 15 and both
    // options set, 15 becomes 0 here, and only then does the test below add qrSharedReadOnly.
    if (ReadOnly) rights &= uint16_t(~15u);
    if (Exclusive) rights |= qrExclusive;
    if (SharedReadOnly && !HasAccessRights(rights))
      rights |= qrSharedReadOnly;
    else
      rights &= uint16_t(~qrSharedReadOnly);
  } else if (SharedReadOnly && !HasAccessRights(rights)) {
    // A table the engine reads for itself (another table's definitions, a dictionary) in
    // a database opened for reading only: without a lock file, which could not be made.
    rights |= qrSharedReadOnly;
  }
  table->SetRights(rights);
  table->SetFileName(fileName);
  table->SetKey(key.empty() ? GetKey() : key);
  // Before the definitions are read: a file changed after this look carries another.
  struct stat st {};
  const bool stated = !temporary && dynamic_cast<ThvOSFileSystem*>(fs) &&
                      ::stat(fs->ExpandFileName(fileName).c_str(), &st) == 0;
  FOpenedIdentities[size_t(rltnIdx)] = stated ? TableFileIdentity(st, NowNs()) : std::string();
  int16_t r = table->Open(force);
  // A -115 is answered with one more attempt without the access bits. The table may therefore end
  // up open with fewer rights than were asked for, and Rights() tells which.
  if (r == -115 && HasAccessRights(rights)) {
    table->SetRights(uint16_t(rights & ~15u));
    r = table->Open(force);
  }
  if (r < 0) {
    // Nothing but this table has been opened yet, so emptying its slot is enough. The failures
    // further down need closeOpened.
    FreeRelation(rltnIdx);
    return r;
  }
  if (withRelTables) {
    r = OpenRelTables(rltnIdx);
    if (r < 0 && !force) {
      closeOpened();
      return r;
    }
  }
  // The parents the table's foreign keys name are bound by its set-up: they open first.
  if (!force && !temporary) {
    r = OpenParentTables(rltnIdx);
    if (r < 0) {
      closeOpened();
      return r;
    }
  }
  // The accessor moves to the first row, so the table has to be open by now.
  AddDefaultAccessor(rltnIdx, true);
  r = table->Setup(force);
  if (r < 0 && !force) {
    closeOpened();
    return r;
  }
  CheckFiles(1);
  // Set at the very end, because the recursive opens above set it as well; Open reads it expecting
  // the key of the table it asked for.
  FLastOpenKey = key.empty() ? GetKey() : key;
  // The key is kept as it was passed in. An empty entry means that the table was opened with the
  // catalog's key.
  FTableKeys[size_t(rltnIdx)] = key;
  return rltnIdx;
}

TQvlRltnIdx TQvlCatalog::TryOpenTable(const std::string& tableName, const std::string& key,
                                      uint16_t rights, bool withRelTables, bool mustBeWritable) {
  const TQvlRltnIdx open = FindRltnIdx(tableName);
  // A table that is already open is returned as it is; neither the key nor the rights are compared
  // with those asked for.
  if (open >= 1) return open;
  if (DeepFlush) rights |= qrDeepFlush;
  TQvlRltnIdx r = OpenTable(tableName, key, rights, withRelTables, false, false);
  if (r == -37 && !mustBeWritable) {
    rights &= uint16_t(~15u);
    r = OpenTable(tableName, key, rights, withRelTables, false, false);
  }
  // A wrong key: the password callback is asked until it gives none.
  while (r == -38 && FServices->PasswordCallback) {
    std::string password;
    if (!FServices->PasswordCallback(tableName, password)) break;
    r = OpenTable(tableName, password, rights, withRelTables, false, false);
  }
  return r;
}

void TQvlCatalog::OpenAllTables() {
  std::vector<std::string> names;
  GetTableNames(names);
  // The results are dropped, so one table that cannot be opened does not keep the rest of the
  // database from opening.
  for (const std::string& name : names)
    TryOpenTable(name, "", 15, true, false);
}

// Opens what the table's columns refer to, looking in the table's own folder and with the same
// rights. The two column kinds differ on failure: a linked table that does not open is passed
// over, while a missing link table of a Relation column ends the call with its error.
int16_t TQvlCatalog::OpenRelTables(TQvlRltnIdx rltnIdx) {
  auto* table = dynamic_cast<TQvlBaseTable*>(GetRelation(rltnIdx));
  if (!table) return 0;
  const std::string dir = ExtractFileDir(table->FileName());
  for (int16_t c = 1; c <= table->ColumnCount(); ++c) {
    const int16_t type = table->GetDataType(c);
    if (type == qctLink) {
      const std::string linked = table->GetLinkedTableName(c);
      if (!linked.empty() && FindRltnIdx(linked) < 1)
        OpenTable(dir.empty() ? linked : dir + "/" + linked, "", table->Rights(), true, false,
                  false);
    } else if (type == qctRelation) {
      const std::string relFile = table->CalcRelTableFileName(table->GetFieldName(c));
      const std::string path = dir.empty() ? relFile : dir + "/" + relFile;
      if (FindRltnIdx(relFile) < 1) {
        const TQvlRltnIdx r = OpenTable(path, "", table->Rights(), true, false, false);
        if (r < 0) return r;
      }
    }
  }
  return 0;
}

TQvlRltnIdx TQvlCatalog::OpenVirtualRelation(const std::string& name, TQvlRltnIdx base) {
  const TQvlRltnIdx rltnIdx = GetFreeRltnIdx();
  if (rltnIdx == 0) return RecordError(94, TQvlArgs{});
  TQvlRelation* baseRelation = GetRelation(base);
  if (!baseRelation) return RecordError(37, {name});
  auto relation = std::make_unique<TQvlVirtualRelation>(FServices, name, baseRelation);
  const int16_t r = relation->Open(false);
  // Any result other than 0 is a failure, and callers know failures by their sign, so a positive
  // code is turned round: 5 is returned as -5.
  if (r != 0) return r < 0 ? r : int16_t(-r);
  InsertRelation(rltnIdx, std::move(relation));
  AddDefaultAccessor(rltnIdx, false);
  CheckFiles(1);
  return rltnIdx;
}

// A relation is used while a second accessor is attached, a virtual relation stands on
// it, or an open relation's Relation column has it as link table.
bool TQvlCatalog::IsLinkTableOfOpenRelation(TQvlRltnIdx rltnIdx) const {
  TQvlRelation* linkTable = GetRelation(rltnIdx);
  if (!linkTable || !linkTable->IsRelFile) return false;
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i) {
    TQvlRelation* relation = GetRelation(i);
    if (!relation || i == rltnIdx) continue;
    for (int16_t c = 1; c <= relation->ColumnCount(); ++c)
      if (relation->GetDataType(c) == qctRelation &&
          linkTable->IsSameTableName(relation->CalcRelTableFileName(relation->GetFieldName(c))))
        return true;
  }
  return false;
}

// Returns -175 without recording an error, so callers can probe with it freely. TryCloseRelation
// records the error once it gives up.
int16_t TQvlCatalog::CheckNotInUse(TQvlRltnIdx rltnIdx) const {
  TQvlRelation* relation = GetRelation(rltnIdx);
  if (!relation) return 0;
  if (relation->GetCountAccessors() >= 2 || CountVirtualRelations(rltnIdx) > 0 ||
      IsLinkTableOfOpenRelation(rltnIdx))
    return -175;
  return 0;
}

int16_t TQvlCatalog::TryCloseRelation(TQvlRltnIdx rltnIdx, bool withRelFields, bool remove) {
  if (CheckNotInUse(rltnIdx) < 0) {
    // Temporary relations may be what holds this one, for example a virtual relation standing on
    // it, so the unneeded ones are closed before the second check. That may close this relation
    // too; CloseRelation then finds an empty slot and returns 0.
    CloseUnneededTables(true, false);
    if (CheckNotInUse(rltnIdx) < 0) return RecordError(175, {GetRelation(rltnIdx)->StdName()});
  }
  return CloseRelation(rltnIdx, withRelFields, remove);
}

int16_t TQvlCatalog::DeleteTemporaryTable(TQvlRltnIdx rltnIdx) {
  auto* table = dynamic_cast<TQvlBaseTable*>(GetRelation(rltnIdx));
  // The file names and the file system are fetched while the table object still exists, since
  // FreeRelation destroys it. The files are deleted only after the table is closed. The slot must
  // hold a base table, which CloseRelation checks before it calls.
  std::vector<std::string> files;
  table->GetFileNames(files);
  ThvFileSystem* fs = table->FileSystem();
  const int16_t r = table->Close();
  FreeRelation(rltnIdx);
  if (fs)
    for (const std::string& file : files)
      fs->DeleteFile(file);
  CheckFiles(1);
  return r < 0 ? r : int16_t(0);
}

int16_t TQvlCatalog::CloseRelation(TQvlRltnIdx rltnIdx, bool withRelFields, bool remove) {
  TQvlRelation* relation = GetRelation(rltnIdx);
  if (!relation) return 0;
  if (relation->Temporary && dynamic_cast<TQvlBaseTable*>(relation))
    return DeleteTemporaryTable(rltnIdx);
  // The names of the link tables are collected before the close, while the columns can still be
  // read.
  std::vector<std::string> linkTables;
  if (withRelFields)
    for (int16_t c = 1; c <= relation->ColumnCount(); ++c)
      if (relation->GetDataType(c) == qctRelation)
        linkTables.push_back(relation->CalcRelTableFileName(relation->GetFieldName(c)));
  // A table whose changes could not be written still closes; the failure is reported.
  const int16_t closed = relation->Close();
  // Closing the link tables may overwrite the last error. The error of this relation's own close
  // is saved here and put back at the end, so that the code returned and the recorded message
  // belong together.
  const int16_t code = FServices->LastErrorCode();
  const std::string message = FServices->LastErrorMsg();
  FAdlModel->RelationsChanged();
  for (const std::string& name : linkTables) {
    const TQvlRltnIdx link = FindRltnIdx(name);
    if (link >= 1 && CheckNotInUse(link) == 0) TryCloseRelation(link, withRelFields, true);
  }
  if (remove) FreeRelation(rltnIdx);
  CheckFiles(1);
  if (closed < 0) FServices->SetLastErrorMsgPos(code, message, 0, "");
  return closed < 0 ? closed : int16_t(0);
}

int16_t TQvlCatalog::CloseRelations(const TQvlRltnIdxSet& relations) {
  int16_t result = 0;
  TQvlRltnIdxSet remaining = relations;
  // Relations can hold each other, so one pass may not be enough. With a base in slot 1 and a
  // virtual relation on it in slot 2, the first pass may refuse slot 1 and close slot 2, and the
  // second then closes slot 1. The limit ends the loop when something outside keeps a relation in
  // use, and that relation stays open.
  for (int pass = 0; pass < QvlMaxRltnIdx && !RltnIdxSetIsEmpty(remaining); ++pass) {
    for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i) {
      if (!RltnIdxInSet(remaining, i)) continue;
      if (GetRelation(i)) {
        const int16_t r = TryCloseRelation(i, false, true);
        // A refusal because the relation is in use leaves it in its slot and is not counted, since
        // a later pass may succeed. An error is kept only when the relation is gone, which means
        // that its close itself failed.
        if (result == 0 && r < 0 && !GetRelation(i)) result = r;
      } else {
        ExcludeRltnIdx(remaining, i);
      }
    }
  }
  return result;
}

void TQvlCatalog::CloseUnneededTables(bool temporaryOnly, bool includeSystem) {
  // While a rule is opening tables nothing may be closed here, even if it looks unused at the
  // moment.
  if (FRuleOpening > 0) return;
  // Closing one relation can free another, such as the base of a virtual relation, so the rounds
  // go on until one closes nothing.
  for (bool closed = true; closed;) {
    closed = false;
    for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i) {
      TQvlRelation* relation = GetRelation(i);
      if (!relation) continue;
      if (temporaryOnly && !relation->Temporary) continue;
      if (!includeSystem && StartsWithSys(relation->StdName())) continue;
      if (CheckNotInUse(i) != 0 || IsHeldForRules(i)) continue;
      if (TryCloseRelation(i, true, true) == 0) closed = true;
    }
  }
}

// ---- the control file
// ----------------------------------------------------------------------------

const char* const QvlControlFileText = "Quorvel database control file for directory-based database";

// The control file is named after its folder and lies in it: "/data/shop" gives
// "/data/shop/shop.qvld". An empty location stands for the current directory.
std::string ControlFilePath(const std::string& location) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path dir = location.empty() ? fs::current_path(ec) : fs::absolute(fs::path(location), ec);
  dir = dir.lexically_normal();
  // A trailing slash survives the normalizing and leaves the last part empty. Going to the parent
  // drops only the slash, so "/data/shop/" gives the same name as "/data/shop".
  if (dir.has_filename() == false) dir = dir.parent_path();
  std::string folder = dir.filename().string();
  return (dir / (folder + ".qvld")).string();
}

bool IsControlFileText(const void* data, size_t size) {
  const size_t length = std::char_traits<char>::length(QvlControlFileText);
  return size == length && std::memcmp(data, QvlControlFileText, length) == 0;
}

// Returns true when a correct control file is there at the end, whether found or newly written.
// The text goes to a temporary file first and gets its real name by a rename, so a half-written
// control file never appears under that name.
bool EnsureControlFile(ThvFileSystem& fileSystem, const std::string& path) {
  const size_t length = std::char_traits<char>::length(QvlControlFileText);
  const int32_t existing = fileSystem.OpenFile(path, 0);
  const bool exists = ThvFileSystem::IsValidHandle(existing);
  if (exists) {
    // Read at most one byte more than the text: a longer file is no control file either.
    std::string bytes(length + 1, '\0');
    const int32_t n = fileSystem.FileRead(existing, 0, bytes.data(), int32_t(bytes.size()));
    fileSystem.CloseFile(existing);
    if (n >= 0 && IsControlFileText(bytes.data(), size_t(n))) return true;
  }
  // The temporary name extends the full path, so the file lies in the same folder and the rename
  // stays within it. The random number keeps two processes from easily picking the same name.
  const std::string temporary = path + ".tmp" + std::to_string(OsRandomSeed() % 1000000);
  const int32_t handle = fileSystem.CreateNewFile(temporary);
  if (!ThvFileSystem::IsValidHandle(handle)) return false;
  // A short write counts as a failure. The condition below tests this first, so an existing file
  // is not deleted unless its replacement is complete.
  const bool written =
      fileSystem.FileWrite(handle, 0, QvlControlFileText, int32_t(length)) == int32_t(length);
  fileSystem.CloseFile(handle);
  // A damaged file goes first (a rename does not replace); a kill in between leaves no
  // control file, which the next open writes.
  if (!written || (exists && !fileSystem.DeleteFile(path)) ||
      !fileSystem.RenameFile(temporary, path)) {
    fileSystem.DeleteFile(temporary);
    return false;
  }
  return true;
}
