// One open database of one session: 254 relation slots (relation indexes 1..254), each
// holding an open relation (base table, virtual relation or SQL result set) with its
// default accessor "Session_Default", registered under its relation handle in the
// process-wide relation list. Everything that works on tables by index goes through
// GetRelation, GetAccessor and FindRltnIdx.
//
// Operations that answer a signed code record the error as the session's last error and
// answer the negated code; a value >= 0 is success (or a relation index).
//
// Threads: the catalog belongs to its session's thread. The unlock thread (one per open
// catalog) sweeps the slots every 5 ms under the relation-list lock FRelationListSync;
// every change of a slot takes the same (re-entrant) lock. Lock order: the relation-list
// lock, then a table's own locks. Slot queries take no lock.
#pragma once

#include "QvlAccessorSet.h"
#include "QvlArgs.h"
#include "QvlDatabaseKinds.h"
#include "QvlNamedDefs.h"
#include "QvlRltnIdx.h"
#include "hvCrypt.h"
#include "hvUtils.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TQvlServices;
class TQvlRelation;
class TQvlBaseTable;
class TQvlAccessor;
class TQvlUnlockThread;
class TQvlAdlModel;
class TQvlTablesCounter;
class TOsDirectoryWatch;
class ThvFileSystem;
struct ThvFindFileRec;
class TQvlColumnDefs;
class TQvlNamedDefs;
class TQvlForeignKeyDef;
class TQvlSortDef;
enum TQvlReferentialAction : uint8_t;
class TQvlCondition;
struct TQvlTransferVector;

// As the relations declare it: 1 from the callback asks the running operation to stop.
using TQvlProgFun = std::function<int32_t(int32_t done, int32_t total)>;

enum TRelFieldsMode : uint8_t { rfmNone, rfmAll, rfmList };

// The accessor name of every slot's default accessor.
constexpr const char* QvlDefaultAccessorName = "Session_Default";

class TQvlCatalog {
public:
  static constexpr int32_t DefaultCacheSize = 40960;

  explicit TQvlCatalog(TQvlServices* services);
  // Closes the catalog (when open) and frees every relation still in a slot. Accessors
  // of the catalog's relations must not outlive it.
  ~TQvlCatalog();
  TQvlCatalog(const TQvlCatalog&) = delete;
  TQvlCatalog& operator=(const TQvlCatalog&) = delete;

  // ---- switches, set before Open ----------------------------------------------------------
  void SetLocation(const std::string& value) { FLocation = value; }
  const std::string& Location() const { return FLocation; }
  bool Exclusive = false;
  bool ReadOnly = false;
  bool SharedReadOnly = false;
  // Every table opened by name asks for deep flush (rights 0x200).
  bool DeepFlush = false;
  void SetKey(const std::string& key) { FKey = key; }
  int32_t CacheSize = DefaultCacheSize;
  TQvlManagementLevel ManagementLevel() const { return FManagementLevel; }
  TQvlServices* Services() const { return FServices; }

  // The clock of the deferred unlocks: handed to every base table the catalog opens and
  // read by the unlock thread at each sweep. The system tick count when unset.
  std::function<uint32_t()> TickCount;
  // Whether Open starts the unlock thread (tests sweep by hand with UnlockSweep).
  bool StartUnlockThread = true;
  // The wall clock (nanoseconds since the epoch) that directory time stamps are compared
  // with; the system's real-time clock when unset.
  std::function<int64_t()> WallClockNs;
  // Whether the database directory lies on a file system that other machines change too
  // (OsIsNetworkFileSystem when unset): there neither the tables' change counter, nor the
  // graph kept beside the tables, nor a file's stamps tell what another machine did, and
  // every parent's change lists the directory and reads the tables' foreign keys afresh.
  std::function<bool(const std::string& directory)> NetworkDirectory;
  // Whether the kernel is asked to tell the table file names made, renamed and removed in
  // the directory (TOsDirectoryWatch); without, the directory is looked at as where the
  // kernel has no watch to give.
  bool WatchDirectory = true;
  // Called at named moments of the table changes other processes meet, for tests that stop
  // a process there: "tables listed" (a parent's change has listed the directory's tables
  // for its children), "plan removed" (a table's creation is complete and its plan gone)
  // and "plan taken" (a plan nobody held is locked and read, about to be carried out).
  std::function<void(std::string_view moment)> OnMoment;
  // How often the database directory was listed to find the child tables of a parent
  // change (listed again only when the tables' change counter moved, or, where the
  // directory has no counter, when the directory changed).
  int64_t RuleDirectoryListings() const { return FRuleListings; }
  // Table files opened to read their foreign keys for the graph (see RefreshTableGraph).
  int64_t RuleTableReads() const { return FRuleTableReads; }

  // ---- open and close -----------------------------------------------------------------------
  // Raises EQvlEngine 9999 when a managed database's system tables cannot be opened; the
  // catalog then stays half open and is closed by the session.
  void Open();
  // Closes every relation; answers the first failure (a table whose changes could not be
  // written: its files keep their last written state), 0 otherwise.
  int16_t Close();
  bool IsOpen() const { return FRelationListSync != nullptr; }
  // The relation-list lock (nil while closed).
  ThvCriticalSection* RelationListSync() const { return FRelationListSync.get(); }
  TQvlUnlockThread* UnlockThread() const { return FUnlockThread.get(); }
  // One sweep of the unlock thread with the given tick count, on the caller's thread.
  void UnlockSweep(uint32_t ticks);

  // ---- slot queries (no lock) ---------------------------------------------------------------
  TQvlRelation* GetRelation(TQvlRltnIdx rltnIdx) const {
    if (rltnIdx <= 0 || rltnIdx >= TQvlRltnIdx(FRelations.size())) return nullptr;
    return FRelations[size_t(rltnIdx)].get();
  }
  bool IsValidRltnIdx(TQvlRltnIdx rltnIdx) const { return GetRelation(rltnIdx) != nullptr; }
  bool IsActiveRltnIdx(TQvlRltnIdx rltnIdx) const;
  TQvlAccessor* GetAccessor(TQvlRltnIdx rltnIdx) const;
  TQvlRltnIdx GetFreeRltnIdx() const;
  TQvlRltnIdx GetMaxRltnIdx() const;
  // The slots that hold a base table, in order.
  const std::vector<TQvlRltnIdx>& BaseTableSlots() const { return FBaseTableSlots; }
  int32_t GetRelationCount() const;
  // 0 when no open relation has the name.
  TQvlRltnIdx FindRltnIdx(const std::string& relationName) const;
  TQvlRelation* FindRelation(const std::string& relationName) const;
  // The slot of the open table whose file the path names (as OpenTable resolves it), 0
  // when none is open or the open table of that name is another file.
  TQvlRltnIdx FindOpenTable(const std::string& storagePath);
  static bool IsTableNameEqual(const std::string& tableName1, const std::string& tableName2);
  int16_t CalcRltnHdl(TQvlRltnIdx rltnIdx) const;
  static TQvlRltnIdx GetRltnIdx(int16_t rltnHdl);
  int16_t GetHandle() const;
  bool GetIsSingleFile() const;
  const TQvlRltnIdxSet& GetCurrentRltnSet() const { return FLegalFiles; }
  bool TestFiles(const TQvlRltnIdxSet& files) const;
  int32_t CountVirtualRelations(TQvlRltnIdx rltnIdx) const;
  char GetDecimalChar() const;
  void SetDecimalChar(char value);
  std::string GetKey() const;
  void GetTableNames(std::vector<std::string>& tableNames);
  bool ExistsTable(const std::string& tablePath);
  bool FindField(const std::string& fieldName, const TQvlRltnIdxSet& rltnIdxSet, bool caseSensitive,
                 TQvlRltnIdx& rltnIdx, int16_t& fieldNo) const;
  int32_t GetEnumValue(const std::string& name, const TQvlRltnIdxSet& allowedRltnIdxs,
                       TQvlRltnIdx primaryRltnIdx) const;
  TQvlRltnIdxSet LinkedRltnSet(const TQvlRltnIdxSet& rltnSet) const;
  // The set with every relation on the chains of parents of its members in the link
  // model, up to (not including) each chain's topmost relation, which has no parent.
  static TQvlRltnIdxSet AllFiles(const TQvlAdlModel& adlModel, const TQvlRltnIdxSet& fw);
  TQvlAccessorSet& AccessorSet() { return *FAccessorSet; }
  // The link model over the catalog's relations (QvlAdlModel.h).
  TQvlAdlModel& AdlModel() { return *FAdlModel; }

  // ---- opening and closing relations ---------------------------------------------------------
  // An already constructed relation into the first free slot, with a default accessor.
  TQvlRltnIdx AddRelation(std::unique_ptr<TQvlRelation> relation);
  // A relation into the given slot, without an accessor.
  void InsertRelation(TQvlRltnIdx rltnIdx, std::unique_ptr<TQvlRelation> relation);
  // Empties the slot: frees its relation and its default accessor.
  void FreeRelation(TQvlRltnIdx rltnIdx);
  TQvlRltnIdx OpenTable(const std::string& storagePath, const std::string& key, uint16_t rights,
                        bool withRelTables, bool force, bool internal);
  TQvlRltnIdx TryOpenTable(const std::string& tableName, const std::string& key, uint16_t rights,
                           bool withRelTables, bool mustBeWritable);
  void OpenAllTables();
  int16_t OpenRelTables(TQvlRltnIdx rltnIdx);
  TQvlRltnIdx OpenVirtualRelation(const std::string& name, TQvlRltnIdx base);
  int16_t CloseRelation(TQvlRltnIdx rltnIdx, bool withRelFields, bool remove);
  int16_t TryCloseRelation(TQvlRltnIdx rltnIdx, bool withRelFields, bool remove);
  int16_t CloseRelations(const TQvlRltnIdxSet& relations);
  void CloseUnneededTables(bool temporaryOnly, bool includeSystem);
  // 0, or -175 (not recorded) while the relation is used.
  int16_t CheckNotInUse(TQvlRltnIdx rltnIdx) const;
  // ---- information tables (QvlCatalogSystem.cpp) ----------------------------------------------
  // Whether a name is one of the eight reserved names of the information tables.
  static bool IsSystemInfoTableName(const std::string& name);
  // A new temporary table under the reserved name, filled with a snapshot of the open
  // database's definitions (tables whose names begin with "sys_" are left out; table keys
  // show as a mask): its relation index, or a negative code.
  TQvlRltnIdx OpenSystemInfoTable(const std::string& name);
  // Closes the information tables that are open.
  void CloseSystemInfoTables();
  // The mask a table key shows as in information tables ("" for no key).
  static constexpr const char* QvlKeyMask = "********";

  // ---- link binding and equate joins (QvlCatalogLinks.cpp) ----------------------------------
  // Binds the Link and Relation columns of the open relations from slot from on to the
  // slots of the tables they name (linked-table text "@": the relation itself) and to the
  // indexes that serve them; a table that is not open stays unbound (0).
  void CheckFiles(TQvlRltnIdx from);
  // Unbinds them (the tables they name are going).
  void UncheckFiles(TQvlRltnIdx from);
  TQvlRltnIdx FindLinkedRltnIdx(TQvlRltnIdx rltnIdx, int16_t column) const;
  // The first index that opens and whose first key part is the column; QvlNoLinkIndex
  // (-1) when none.
  TQvlIndexNo FindLinkIndexNo(TQvlRltnIdx rltnIdx, int16_t column) const;
  static constexpr TQvlIndexNo QvlNoLinkIndex = -1;
  // "table[columns]=table[columns]" into its parts: 0, or -98 (recorded) for any other text.
  int16_t SplitLink(const std::string& equateJoin, std::string& leftTableName,
                    std::string& rightTableName, std::string& leftIndexSpec,
                    std::string& rightIndexSpec) const;
  // The same, with both tables open (else -88) and their specifications as definitions.
  int16_t ParseLink(const std::string& equateJoin, TQvlRltnIdx& leftRltnIdx,
                    TQvlRltnIdx& rightRltnIdx, std::unique_ptr<TQvlSortDef>& leftIndexDef,
                    std::unique_ptr<TQvlSortDef>& rightIndexDef) const;
  static std::string ComposeLink(const std::string& leftTableName,
                                 const std::string& rightTableName,
                                 const std::string& leftColumnName,
                                 const std::string& rightColumnName);
  // A chain of (relation handle, column) steps.
  struct TDirektChainEntry {
    uint8_t fd = 0;
    uint16_t n = 0;
  };
  using TDirektChain = std::array<TDirektChainEntry, 16>;
  // True when each of the first a + 1 steps names an open relation and one of its columns.
  bool TestChain(const TDirektChain& chain, uint16_t a) const;

  // ---- referential integrity (QvlCatalogIntegrity.cpp) ---------------------------------------
  // Installs the handlers below on a relation entering a slot.
  void InstallIntegrityHandlers(TQvlRelation* relation);
  // A child row written must find its parent row: 0, -179 (none), -6 (the rule's indexes
  // cannot be opened), or the code of an unbound parent. A null foreign key passes.
  int16_t CheckReferentialIntegrity(TQvlRelation* relation, TQvlForeignKeyDef* rule,
                                    uint8_t* newRecBuffer);
  // The rules of the tables that name relation as parent, before (rejecting rules: -180
  // while child rows exist) and after (cascade, SET NULL) a parent row is changed or
  // deleted. The first failure ends the handler and is its answer.
  int16_t ExecuteUpdateIntegrityRules(TQvlRelation* relation, uint8_t* newRecBuffer,
                                      uint8_t* origRecBuffer, bool before);
  int16_t ExecuteDeleteIntegrityRules(TQvlRelation* relation, uint8_t* newRecBuffer,
                                      uint8_t* origRecBuffer, bool before);
  // Brackets a record change made through an accessor. The child tables of the relation
  // (and, down the rules that write, theirs) are opened first when they are not open; a
  // failure to open one is the answer (negative) and the change is not made. 1 when the
  // change's rules write other tables and no transaction runs, so that a transaction of
  // the catalog's own was begun, else 0; EndRuleChange then commits it, or rolls it back
  // when result is negative (the change and everything its rules did), closes the tables
  // opened for the change once no transaction runs, and answers the change's result.
  int16_t BeginRuleChange(TQvlRelation* relation, bool isDelete);
  int16_t EndRuleChange(bool begun, int16_t result);

  // The tables opened for the foreign-key rules of a parent, and the parents whose child
  // tables are held open (see HoldRuleTables).
  struct TQvlRuleTables {
    TQvlRltnIdxSet Opened{};
    TQvlRltnIdxSet Held{};
  };
  // Opens every table of the database whose foreign keys name parent and that is not
  // open, and so on down the rules that write (cascade, SET NULL) to their children, so
  // that a change of parent meets all its rules; the tables stay open until
  // ReleaseRuleTables. A table under another key cannot be read for its foreign keys and is
  // passed over; any other failure to read a table or to open a child is the answer
  // (negative), and nothing stays held.
  int16_t HoldRuleTables(TQvlRelation* parent, TQvlRuleTables& tables);
  // Gives the tables back: they are closed once nothing holds tables and no transaction
  // runs (a table a transaction wrote is closed at the transaction's end).
  void ReleaseRuleTables(TQvlRuleTables& tables);
  // Opens the tables that the foreign keys of the table at rltnIdx name as parents and
  // that are not open; they stay open. 0 or the first failure.
  int16_t OpenParentTables(TQvlRltnIdx rltnIdx);

  // ---- table management ----------------------------------------------------------------------
  // Creates a table and leaves it closed: 0 or a negative code. The named definition lists
  // may be null. A creation that fails after the table's files were written removes them.
  int16_t CreateTable(const std::string& storagePath, const std::string& collation,
                      TQvlEncryptionMethod encryptionMethod, const std::string& key, int16_t level,
                      int32_t capacity, TQvlColumnDefs& columnDefs, TQvlNamedDefs* keyDefs,
                      TQvlNamedDefs* checkDefs, TQvlNamedDefs* foreignKeyDefs,
                      TQvlNamedDefs* indexDefs, TRelFieldsMode relFieldsMode,
                      TQvlRelation* baseRelation);
  // A new temporary table in the services' private directory (the user's private
  // directory when none is set), named tableName + "_" + 8 random letters a to z, opened
  // exclusively with rights 0x109 and deleted with its files when it is closed. Its files
  // are created exclusively (O_EXCL: an existing file or link of the name is never opened);
  // a name that clashes is drawn again, at most TempTableAttempts times, after which the
  // clash (72) is the result. Relation index or negative code.
  TQvlRltnIdx CreateAndOpenTempTable(const std::string& tableName, TQvlColumnDefs& columnDefs);
  static constexpr int TempTableAttempts = 16;
  // Temporary result tables kept for reuse. A statement prepared afresh makes its grouped
  // result table (files, definition, index) and deletes it again: a table let go empty and
  // held in memory is kept instead (a few at a time) and handed to the next temporary table
  // of the very same shape, emptied, without cursors, locks or indexes other than the one
  // named as the table itself. The shape of columns that a kept table may serve: the name
  // stem and every column's name, type, size and options; empty for columns a table keeps
  // state for (record ids, links, memos, blobs, calculations), which are never kept.
  static std::string TempTableShape(const std::string& tableName, const TQvlColumnDefs& columnDefs);
  // A kept table of that shape, open in a slot of its own: its relation index, or 0 when
  // none is kept (or no slot is free).
  TQvlRltnIdx TakeKeptTempTable(const std::string& shape);
  // Lets a temporary table go: kept for a later table of that shape when it can be (in
  // memory only, emptied, nothing else using it), else closed and deleted with its files.
  // A relation still in use is left alone. 0 or the close's negative code.
  int16_t ReleaseTempTable(TQvlRltnIdx rltnIdx, const std::string& shape);
  static constexpr size_t MaxKeptTempTables = 4;
  // The random source of temporary table names: fills the buffer. Cryptographic
  // (getrandom) unless a test sets its own; raises EQvlEngine when it fails.
  std::function<void(uint8_t* bytes, size_t count)> RandomBytes;
  // BaseName when no relation of that name is open, else BaseName followed by a random
  // number, drawn until the name is free.
  std::string CalcTemporaryTableName(const std::string& baseName);
  // An empty copy of a relation's columns (no indexes, keys, checks or foreign keys),
  // at the relation's level when version <= 0 (at most 6), with the database key and no
  // encryption. A base table gives its collation and capacity; any other relation the
  // database's default collation and capacity 1000000 (its text columns keep their own
  // collations). startAuto has no effect. 0 or a negative code.
  int16_t CloneRelation(TQvlRelation* relation, const std::string& fileName, bool startAuto,
                        int16_t version);
  // Deletes a table with its files (and the link tables of its Relation columns unless
  // rfmNone; with rfmList all but those of the listed column numbers): 0 or negative.
  int16_t DeleteTable(const std::string& tableName, const std::string& key,
                      TRelFieldsMode relFieldsMode, const std::vector<int16_t>& relFieldsToSave);
  int16_t DeleteTable(TQvlRltnIdx rltnIdx, TRelFieldsMode relFieldsMode,
                      const std::vector<int16_t>& relFieldsToSave, bool remove);
  // Deletes the open directory database: its control file must be there (else 37, nothing
  // deleted); every table of it is deleted with its own files (data, index, memo, blob,
  // link tables), then the control file. Other files of the directory stay. 0 or negative.
  int16_t DeleteDatabase();
  // Forgets a table without deleting it: closes it when open.
  int16_t RemoveTable(const std::string& tableName);
  // Renames a table and its files; an open table is closed for it and opened again under
  // the new name (one open exclusively is renamed in place and left closed). A failed
  // rename leaves the table under its old name, as open as it was.
  int16_t RenameTable(const std::string& oldName, const std::string& newName,
                      const std::string& key);
  // Builds the classic full-text index of a table below level 4 over its Relation column
  // relationFieldName for the columns named in fields (separated by ','), with the stop
  // list read from the file contraIndex inside the table's directory: 0 with the three
  // counts written, or a negative code (-50: a name of fields is no column; -58: a stop
  // list outside the directory).
  int16_t CreateFullTextIndex(TQvlRltnIdx rltnIdx, const std::string& relationFieldName,
                              const std::string& fields, const std::u16string& extendedCharSet,
                              int16_t maskFieldNo, int32_t cut, const std::string& contraIndex,
                              uint16_t mode, int32_t step, const TQvlProgFun& progressFunc,
                              int32_t& sizeRelTable, int32_t& sizeIndexTable,
                              int32_t& countRecordsRead);
  // Copies the records of relation von into relation nach through their default
  // accessors with the column pairs of vector: the number of records appended, or a
  // negative code. A filter is evaluated on the source record; progFun answering 1
  // stops the copy (result 0).
  int32_t TransferRelation(TQvlRltnIdx von, TQvlRltnIdx nach, const TQvlTransferVector& vector,
                           TQvlCondition* filter, bool ignoreDuplicates,
                           const TQvlProgFun& progFun);
  // Pairs every column of nach with the column of von of the same name (letter case
  // ignored) whose values convert; RecordId columns only when transferRecordId.
  void GetTakeOver(TQvlRltnIdx von, TQvlRltnIdx nach, TQvlTransferVector& vector,
                   bool transferRecordId) const;
  bool CanTransferField(TQvlRltnIdx srcRltnIdx, int16_t srcFieldNo, TQvlRltnIdx tgtRltnIdx,
                        int16_t tgtFieldNo) const;
  // Restructures a table by copying it into a new one ("~" + its name) with the new
  // definitions; the relation keeps its index. The old table stays open exclusively until
  // the new one is complete: a copy that fails or is stopped (error 114) deletes the new
  // table and leaves the old one as it was. The files are then swapped under an alter
  // plan (see FinishAlter), so a kill at any moment leaves the old table or the new one.
  int16_t AlterTable(TQvlRltnIdx rltnIdx, const std::string& language,
                     TQvlEncryptionMethod newEncryptionMethod, const std::string& newKey,
                     int16_t newLevel, int32_t capacity, TQvlColumnDefs& columnDefs,
                     TQvlNamedDefs* keyDefs, TQvlNamedDefs* checkDefs,
                     TQvlNamedDefs* foreignKeyDefs, const TQvlTransferVector& transfer,
                     const TQvlProgFun& progFun);
  // What FinishAlter found beside a table.
  enum class TPlanState { None, Held, Failed };
  // Completes a change of a table's files that a kill cut short (a restructure's swap, a
  // creation, deletion or rename): the plan beside the table ("<stem>.alter") that nobody
  // holds is carried out again and removed. None when none was left or it was completed;
  // Held while its owner is still carrying it out (see TQvlHeldPlan); Failed when it could
  // not be read or carried out.
  TPlanState FinishAlter(ThvFileSystem& fileSystem, const std::string& tableStem);
  // FinishAlter for a table about to be opened or made, waiting while the plan's owner is
  // at work, at most the locking time-out: 0; 103 naming tableName when the owner is not
  // done in time; 3 naming the plan when it cannot be carried out.
  int16_t FinishOthersPlan(ThvFileSystem& fileSystem, const std::string& tableStem,
                           const std::string& tableName);
  // Whether plans are held by a lock (a directory of the operating system's files).
  bool PlansLockable() const { return !GetIsSingleFile(); }

  // ---- transactions and lock groups ----------------------------------------------------------
  // One transaction over every base table of the catalog: -183 while one runs.
  int16_t BeginTransaction();
  // Commits (or rolls back) every active base table's changes; -170 (nothing changed)
  // while a table still holds a read lock or more than the transaction's write lock.
  int16_t EndTransaction(bool commit);
  // All or none: on a failure the locks taken by the same call are given back.
  int32_t AcquireReadLocks(const TQvlRltnIdxVector& relations);
  int32_t AcquireWriteLocks(const TQvlRltnIdxVector& relations);
  int16_t ReleaseReadLocks(const TQvlRltnIdxVector& relations);
  int16_t ReleaseWriteLocks(const TQvlRltnIdxVector& relations);
  int32_t WaitReadFiles(const TQvlRltnIdxSet& files);
  int32_t WaitWriteFiles(const TQvlRltnIdxSet& files);
  int16_t EndReadFiles(const TQvlRltnIdxSet& files);
  int16_t EndWriteFiles(const TQvlRltnIdxSet& files);
  // Copies every file of every open base table (temporary ones left out) into a new
  // directory (dbtDbDirectory) or a new container (dbtSingleFile, ".qvld" added when the
  // path has no extension), under read locks on every open relation. Raises EQvlEngine:
  // 72 when the target exists (nothing is written), 3 when a target file cannot be
  // written, 2 when a source file cannot be opened, silent 9999 without the read locks.
  void BackupDatabase(TQvlDatabaseType databaseType, const std::string& backupFilePath);
  // A directory database: 0 at once (nothing to compact).
  int16_t CompressDatabase();
  // Checks one relation (or every open one for 0) into a new temporary table
  // "CheckResults": its relation index, or a negative code.
  TQvlRltnIdx CheckTable(TQvlRltnIdx rltnIdx, const TQvlProgFun& progFun);

  // The path of a table file for a name: in the container, in the location, or expanded;
  // without an extension ".qvlt" (level 6), ".rel" (a link table below level 6) or ".dat".
  std::string CalcTableFileName(const std::string& name, int16_t level, bool isRelFile) const;

private:
  // The commit of a transaction that wrote several tables, all or nothing across them.
  int16_t CommitAcrossTables(const std::vector<TQvlBaseTable*>& tables);
  // Commits or rolls back every active base table (the slots of first before the others)
  // and gives back the write locks the transaction kept (those beyond writeLocksBefore,
  // by slot; none when null). With undoRest a failed commit rolls back the failing table
  // and every table after it; without, they keep their logs. Several tables written are
  // committed together (CommitAcrossTables).
  int16_t FinishTransaction(bool commit, const std::array<int16_t, 256>* writeLocksBefore,
                            const std::vector<TQvlRltnIdx>& first, bool undoRest);
  // The first child row (record number) of the rule's child table under the parent key
  // of parentRec, 0 when none, or negative; with all, every such row in key order.
  int32_t FindChildRows(TQvlRelation& parent, const uint8_t* parentRec, TQvlForeignKeyDef& rule,
                        TQvlRelation& child, std::vector<int32_t>* all);
  std::vector<std::pair<TQvlRelation*, TQvlForeignKeyDef*>> RulesNaming(TQvlRelation* parent);
  // Carries out a rule's action on the child rows of the old parent key: cascade deletes
  // them (newRec null) or writes the new key into them, SET NULL empties their keys.
  int16_t ActOnChildren(TQvlRelation& parent, const uint8_t* oldRec, const uint8_t* newRec,
                        TQvlForeignKeyDef& rule, TQvlRelation& child, TQvlReferentialAction action);
  // Appends the rows of one information table (kind: its position among the reserved
  // names) for every table of the database into the relation at target.
  int16_t FillSystemInfoTable(TQvlRltnIdx target, int kind);
  // A table of the catalog's creation: its files are made and it is closed again. With
  // a private file system (temporary tables) every file is created exclusively there.
  int16_t CreateTableFiles(const std::string& storagePath, const std::string& collation,
                           TQvlEncryptionMethod encryptionMethod, const std::string& key,
                           int16_t level, int32_t capacity, TQvlColumnDefs& columnDefs,
                           TQvlNamedDefs* keyDefs, TQvlNamedDefs* checkDefs,
                           TQvlNamedDefs* foreignKeyDefs, TQvlNamedDefs* indexDefs,
                           TRelFieldsMode relFieldsMode, TQvlRelation* baseRelation,
                           ThvFileSystem* privateFileSystem);
  // intoSlot > 0 puts the table into that (free) slot.
  TQvlRltnIdx OpenTableFile(const std::string& storagePath, const std::string& key, uint16_t rights,
                            bool withRelTables, bool force, bool internal, bool temporary,
                            TQvlRltnIdx intoSlot = 0);
  int32_t AcquireLocks(const TQvlRltnIdxVector& relations, bool write);
  int32_t WaitFiles(const TQvlRltnIdxSet& files, bool write);
  void DrawRandomBytes(uint8_t* bytes, size_t count);
  uint32_t RandomNumber();
  int16_t RecordError(int16_t code, const TQvlArgs& args) const;
  // A database opened for reading only makes, changes, renames and deletes no table file:
  // -34 with the last error 34 (no permission) then, else 0.
  int16_t RefuseWhenReadOnly() const;
  int16_t RecordPlanFailure(ThvFileSystem& fs, const std::string& stem,
                            const std::string& tableFile, bool busy) const;
  // A table name that stays inside the database directory: no "..", no absolute path.
  bool IsConfinedName(const std::string& storagePath) const;
  std::string ResolveTableFile(const std::string& storagePath);
  ThvFileSystem* FileSystemFor(const std::string& path) const;
  void AddDefaultAccessor(TQvlRltnIdx rltnIdx, bool toFirst);
  // Deletes a temporary table's files after closing it.
  int16_t DeleteTemporaryTable(TQvlRltnIdx rltnIdx);
  // Takes a relation out of its slot (as FreeRelation does) and hands it over.
  std::unique_ptr<TQvlRelation> DetachRelation(TQvlRltnIdx rltnIdx);
  // Closes the kept temporary tables and deletes their files.
  void DropKeptTempTables();
  bool IsLinkTableOfOpenRelation(TQvlRltnIdx rltnIdx) const;

  std::string FLocation;
  std::string FKey;
  TQvlManagementLevel FManagementLevel = tmlUnmanaged;
  TQvlServices* FServices;
  std::array<std::unique_ptr<TQvlRelation>, 256> FRelations;
  // No slot above this one has ever held a relation (slots are taken lowest first, so it
  // stays near the number open at once): the walks over the slots stop there.
  TQvlRltnIdx FSlotBound = 0;
  std::unique_ptr<TQvlAccessorSet> FAccessorSet;
  std::unique_ptr<TQvlAdlModel> FAdlModel;
  std::unique_ptr<ThvCriticalSection> FRelationListSync;
  std::unique_ptr<TQvlUnlockThread> FUnlockThread;
  TQvlRltnIdxSet FLegalFiles;
  // The key that opened the system tables of a managed database, and the key of the
  // last table opened.
  std::string FSystemKey;
  std::string FLastOpenKey;
  // The key each slot's table was opened with.
  std::array<std::string, 256> FTableKeys;
  // The identity (TableFileIdentity) each slot's table file had when the table read its
  // definitions, taken before it read them: an open table tells the parents of the file
  // under its name only while that file still has it. Empty where none was taken.
  std::array<std::string, 256> FOpenedIdentities;
  // Relations closed by Close while accessors outside the catalog still used them.
  std::vector<std::unique_ptr<TQvlRelation>> FRetired;
  // Emptied temporary tables kept for reuse, out of any slot, with their shapes.
  struct TKeptTempTable {
    std::string Shape;
    std::unique_ptr<TQvlRelation> Table;
  };
  std::vector<TKeptTempTable> FKeptTempTables;
  // The write locks each slot held when BeginRuleChange began its transaction, whether
  // it was begun for a delete, and the slots of the tables its rules wrote, in order.
  std::array<int16_t, 256> FRuleWriteLocks{};
  bool FRuleDelete = false;
  std::vector<TQvlRltnIdx> FRuleTables;
  // The rule tables of each change in progress (BeginRuleChange to EndRuleChange), how
  // many holders hold each parent's child tables open, and the tables opened for rules
  // waiting to be closed.
  std::vector<TQvlRuleTables> FChangeTables;
  std::array<int16_t, 256> FChildHolds{};
  TQvlRltnIdxSet FRuleOpened{};
  // A table a change's rules need: a parent held (its children are open for it) or a table
  // opened for the rules, kept until no hold and no transaction needs it. Closing one to
  // free a slot would free a relation the change still reads, or drop a child's rules
  // unchecked.
  bool IsHeldForRules(TQvlRltnIdx rltnIdx) const {
    return FChildHolds[size_t(rltnIdx)] > 0 || RltnIdxInSet(FRuleOpened, rltnIdx);
  }
  // Above 0 while tables are opened for a change's rules: that happens in the middle of a
  // statement (its preparation, or a parent row's delete), whose own relations (a result
  // set and the accessors it owns, in a slot of its own) are in use without showing it, so
  // no relation is closed to free a slot then; no free slot refuses the change (94).
  int32_t FRuleOpening = 0;
  struct TRuleOpening {
    TQvlCatalog& Catalog;
    explicit TRuleOpening(TQvlCatalog& catalog) : Catalog(catalog) { ++Catalog.FRuleOpening; }
    ~TRuleOpening() { --Catalog.FRuleOpening; }
  };
  // The parents each table of the database names, by the table's standard name in lower
  // case, with the file identity they were read from (see TableFileIdentity: no other
  // content of the name has it). An empty identity never matches.
  struct TQvlParentNames {
    std::string Identity;
    std::vector<std::string> Parents;
  };
  std::map<std::string, TQvlParentNames> FParentNames;
  // The same as kept beside the tables (TQvlStoredTableGraph) by the session that wrote it
  // last, while a graph is being made.
  std::map<std::string, TQvlParentNames> FStoredParentNames;
  // The wall clock's reading when the graph's listing began: a file stamp not settled by
  // then makes no identity.
  int64_t FListingStart = 0;
  int64_t NowNs() const;
  // The parents the foreign keys of a table that is not open name (through FParentNames):
  // 0 with parents set, 0 with parents null for a table under another key, or negative.
  int16_t ParentNamesOf(ThvFileSystem& fs, const ThvFindFileRec& rec,
                        const std::vector<std::string>*& parents);
  // The table files of the database directory for the child-table search, listed again only
  // when the directory's stamp (device, inode, modification and change times) moved;
  // unchanged tells that the files are those of the last listing, whose identities then
  // still hold. A stamp within the file system's time granularity of the listing's start
  // is not trusted (a change in the same tick would leave it as it was).
  struct TQvlDirectoryStamp {
    uint64_t Device = 0, Inode = 0;
    int64_t Modified = 0, Changed = 0;
    bool operator==(const TQvlDirectoryStamp&) const = default;
    // Read from the directory; false when it cannot be.
    bool Read(const std::string& directory);
    // Whether no later change of the directory can leave it as it is (StampSettled).
    bool Settled(int64_t start) const;
  };
  std::vector<ThvFindFileRec> RuleTableFiles(ThvFileSystem& fs, bool& unchanged);
  std::vector<ThvFindFileRec> FRuleFiles;
  TQvlDirectoryStamp FRuleFilesStamp;
  bool FRuleFilesTrusted = false;
  int64_t FRuleListings = 0;
  int64_t FRuleTableReads = 0;
  // The foreign-key graph of the database's tables: for each parent (standard name in
  // lower case) the parent names and the files of the tables whose foreign keys name it.
  // Built from one listing of the directory and kept while the tables' change counter
  // (TQvlTablesCounter, shared by every session of the directory) stays where it was when
  // the listing began; without a counter, while RuleTableFiles finds the directory as it
  // was.
  struct TQvlChildFile {
    std::string ParentName;
    std::string FileName;
  };
  std::map<std::string, std::vector<TQvlChildFile>> FChildFiles;
  bool FGraphKnown = false;
  int64_t FGraphCount = 0;
  // Whether FGraphCount is the count the graph's listing began at (false for a graph
  // listed while there was no readable counter).
  bool FGraphCounted = false;
  std::unique_ptr<TQvlTablesCounter> FTablesCounter;
  bool FTablesCounterTried = false;
  // A table file copied in by hand under a new name moves no counter. The kernel tells the
  // names made, renamed and removed in the directory since the graph's listing
  // (FGraphWatch); where it cannot, the directory's stamp then moves, and the table files'
  // names and identities of the graph's listing are compared with the directory's until
  // the stamp is settled.
  std::unique_ptr<TOsDirectoryWatch> FGraphWatch;
  std::vector<std::string> FGraphNames;
  // The identities of the graph's listing (see ListTableFileNames): a table removed and
  // another copied in under its name, or two swapped by renames, leave the names as they
  // were.
  std::map<std::string, std::string> FGraphIdentities;
  // Whether the directory lies on a network file system (NetworkDirectory), asked once.
  bool OnNetworkFileSystem(const std::string& directory);
  std::string FNetworkAsked;
  bool FNetworkDirectory = false;
  // Whether file identities tell the tables' files apart (not on a network file system,
  // whose change times come from the server's clock): without, every table is read.
  bool FIdentitiesTrusted = true;
  TQvlDirectoryStamp FGraphStamp;
  bool FGraphStampSettled = false;
  bool TableNamesChanged(const std::string& directory);
  // Starts the watch of the directory's table file names (once) before a listing.
  void WatchTableNames(const std::string& directory);
  // The counter the graph goes by: one deleted or replaced since it was mapped is let go
  // (and the graph with it) for the one the name now leads to; with create, a missing one
  // is made (one try), without, one another session made is opened.
  void CheckTablesCounter(const std::string& directory, bool create);
  // Brings FChildFiles up to date; 0 or negative (a table that could not be read).
  int16_t RefreshTableGraph(ThvFileSystem& fs);
  // Tells every session of the database that a table was created, altered, renamed or
  // deleted here (see TQvlTablesCounter).
  void NoteTablesChanged();
  // Notes a change of the tables when it goes out of scope, however the change ended.
  struct TQvlTablesChange {
    TQvlCatalog& Catalog;
    ~TQvlTablesChange() { Catalog.NoteTablesChanged(); }
  };
  // The slots that hold a base table (the tables that may have foreign keys), in order.
  std::vector<TQvlRltnIdx> FBaseTableSlots;
  int16_t HoldChildTables(TQvlRltnIdx parent, TQvlRuleTables& tables);
  int16_t CatchUpChildTables(TQvlRelation* relation);
  void CloseRuleTables();
  int16_t FinishRuleChange(bool begun, int16_t result);
  // The table files of the database directory (sys_ tables left out), link tables (".rel")
  // included when asked for.
  std::vector<ThvFindFileRec> ListTableFiles(bool withLinkTables);
  // The same (link tables left out) for a directory of the operating system, by the names
  // of its entries: only the table files are looked at, not every index, journal and lock
  // file beside them. Each file's identity (TableFileIdentity, settled by start) goes into
  // identities under its name; names gets every table file name of the directory, sorted.
  static std::vector<ThvFindFileRec>
  ListTableFileNames(const std::string& directory, int64_t start,
                     std::map<std::string, std::string>& identities,
                     std::vector<std::string>& names);
  // The identities of the last ListTableFileNames, while its graph is being made.
  std::map<std::string, std::string> FListedIdentities;
  // Creates every file exclusively: temporary tables are made through it.
  std::unique_ptr<ThvFileSystem> FPrivateFileSystem;
  // The files of open temporary tables: names as the catalog drew them, no crash safety.
  std::unique_ptr<ThvFileSystem> FScratchFileSystem;
  // The private directory last found sound (owned by the user, no link, mode 0700): later
  // temporary tables skip its check; a create that fails in it checks it again.
  std::string FCheckedPrivateDir;
  // The user's private directory as the system gave it, when the services name none.
  std::string FOsPrivateDir;
  // One try at a temporary table in the directory dir (TempTableAttempts names drawn).
  TQvlRltnIdx CreateTempTableIn(const std::string& dir, const std::string& tableName,
                                TQvlColumnDefs& columnDefs);
};

// Copies every file of a backup container into a new directory (72 when it exists; a
// name that is not a plain file name, 58). Raises EQvlEngine.
void RestoreContainer(const std::string& containerPath, const std::string& directory);

// ---- the plan of a restructure's file swap ---------------------------------------------------

struct TQvlAlterPlan {
  std::vector<std::pair<std::string, std::string>> Renames; // a new file and its final name
  std::vector<std::string> Deletes;                         // old files nothing replaces
};
// False for anything that is not a whole plan.
bool ParseAlterPlan(const std::string& text, TQvlAlterPlan& plan);
std::string FormatAlterPlan(const TQvlAlterPlan& plan);

// ---- the control file of a directory database ---------------------------------------------

// The text of the control file, written without a line end.
extern const char* const QvlControlFileText;
// The control file's path for a database directory: inside the directory (resolved to an
// absolute path; an empty location is the current directory), named after its last folder
// with the extension ".qvld".
std::string ControlFilePath(const std::string& location);
// Writes the control file when it is missing or does not hold exactly its text (a write
// cut short): a new file beside it is written whole and then renamed over it, so the
// file is never seen half written. Best effort: false when it could not be written.
bool EnsureControlFile(ThvFileSystem& fileSystem, const std::string& path);
// Whether bytes are a sound control file.
bool IsControlFileText(const void* data, size_t size);
