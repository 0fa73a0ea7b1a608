// The physical table: the relation over a set of files in one directory or one
// single-file container. The data file (heap or B+tree) holds the records and the
// definitions, one index file per index beside it, a memo file and a blob file when the
// table has such columns.
//
// Files of table T (level 6 / levels below 6):
//   data    T.qvlt / T.dat (link tables T.rel)
//   index   T!<index>.qvli / T!<index>.ind (levels 4, 5), <index>.ind (levels 1 to 3)
//   memo    T.qvlm / T.mmo        blob (and wide memos)  T.qvlb / T.blb
//   flush mark  <data file name>-flush (see below)
//
// Locks: every access is bracketed by read, upgrade, write or exclusive locks counted in
// this object under its locking mutex (re-entrant; the unlock thread calls CheckUnlock
// under it). A lock that is no longer needed is given back late (the deferred unlock):
// the table keeps the level it holds (FUnlockAction) until CheckUnlock runs 10 ms after
// the last lock ended, and giving up a write lock first flushes every modified page of
// the table's files. Between processes the levels become lock-file states; the lock file
// and the redo log plug in through CreateLockFile and CreateRedoLog (QvlLocks.h).
//
// Flushes of the table's files are one group. Each file's flush is all or nothing (the
// storage journal), and the group is ordered and marked so that a killed writer never
// leaves a table whose files disagree:
//   1. the flush mark (the data file name + "-flush", 8 bytes "QVLFLUSH") is created,
//      unless one file alone changed (its own journal then suffices);
//   2. memo and blob chains freed since the last flush are put on their free chains (until
//      then their blocks are never reused, so the records of the last flushed state still
//      read their values), and the memo and blob files are flushed;
//   3. every open index file is flushed; 4. the data file is flushed; 5. the mark is
//      removed.
// A mark found at open (or after a failed flush was undone) means the files may hold
// states of two flushes, the data file the older one: the memo and blob free chains are
// rebuilt from the records' chains and every index is rebuilt from the records, then the
// group is flushed again. Only the owner of the table's write lock flushes, so the mark
// can be trusted when no live session writes the table.
#pragma once

#include "QvlLocks.h"
#include "QvlRelation.h"
#include "hvUtils.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>

class TQvlDataFile;
class TQvlMemoFile;
class TQvlBlobFile;
class TQvlBlockedBinaryFile;
class ThvCryptor;
class TQvlClientStorage;
class TQvlFulltextIndex;
class TQvlFulltextResult;
struct TQvlCommitJournalEntry;

// The random early release's countdown: how many Ends of a lock pass before the one that
// releases, when each releases with the chance 1 in 3,000, for a uniform 64-bit draw
// (the largest draw gives 0, the smallest the most).
int32_t QvlEndsBeforeRelease(uint64_t draw);

enum TChangeType : uint8_t { mtEdit, mtDelete, mtAppend };
using TQvlRecordChangeEvent = std::function<void(TChangeType changeType, int32_t recNo)>;

// Rights word bits.
constexpr uint16_t tarAppend = 1;
constexpr uint16_t tarEdit = 2;
constexpr uint16_t tarDelete = 4;
constexpr uint16_t tarIndex = 8;
constexpr uint16_t qrExclusive = 256;
constexpr uint16_t qrDeepFlush = 512;
constexpr uint16_t qrSharedReadOnly = 1024;

class TQvlBaseTable : public TQvlRelation {
public:
  static constexpr int32_t IndexSlots = 52;
  static constexpr const char* FlushMarkSuffix = "-flush";

  explicit TQvlBaseTable(TQvlServices* services);
  ~TQvlBaseTable() override;

  // ---- properties -----------------------------------------------------------------------
  const std::string& FileName() const { return FFileName; }
  // Also sets the standard name. A name that would resolve outside the database
  // directory is refused when the table is created or opened (error 58).
  void SetFileName(const std::string& fileName);
  void SetLevel(int16_t level);
  void SetCapacity(int32_t capacity) { FCapacity = capacity; }
  std::string GetCollationName() const {
    return FCollationName.empty() ? "Quorvel" : FCollationName;
  }
  void SetCollationName(const std::string& name) { FCollationName = name == "Quorvel" ? "" : name; }
  void SetEncryptionMethod(TQvlEncryptionMethod method);
  // The table's cipher as the public setting names it.
  TQvlEncryptionMethod EncryptionMethod() const;
  void SetKey(const std::string& key);
  ThvFileSystem* FileSystem() const;
  // The file system of the table's files in place of the one the services give for its
  // directory (not owned; nullptr goes back to that one). Set before NewFile or Open.
  void SetFileSystem(ThvFileSystem* fileSystem) { FOwnFileSystem = fileSystem; }
  std::string PhysicalDirectory() const;
  int64_t StorageSize() const;
  int32_t CandidateKeyCount() const { return FKeyDefs.Count(); }
  int32_t FullTextIndexCount() const { return int32_t(FFullTextIndexes.size()); }
  TQvlNamedDefs& KeyDefs() { return FKeyDefs; }
  TQvlNamedDefs& Checks() { return FChecks; }
  TQvlNamedDefs& ForeignKeyDefs() { return FForeignKeyDefs; }
  TQvlDataFile* DataFile() const { return FDataFile.get(); }
  TQvlMemoFile* MemoFile() const { return Memo.get(); }
  TQvlBlobFile* BlobFile() const { return Blob.get(); }
  bool RollingBack() const { return FRollingBack; }
  int64_t GetMemoStorageSize() const;
  int64_t GetBlobStorageSize() const;
  bool IsMemoDamaged() const;
  bool IsBlobDamaged() const;
  void GetFileNames(std::vector<std::string>& fileList);
  void AddListener(TQvlRecordChangeEvent listener) { FRecordChangeListeners.push_back(listener); }
  void RemoveListener() { FRecordChangeListeners.clear(); }
  TQvlRecordChangeEvent OnRecordChange;

  // ---- lifecycle ----------------------------------------------------------------------------
  // Writes a new table from the definitions set before (FileName, Level, Capacity,
  // collation, encryption, AddColumn): 0 or negative. Null lists stand for the table's own.
  int16_t NewFile(ThvFileSystem* fileSystem, TQvlNamedDefs* checkDefs = nullptr,
                  TQvlNamedDefs* keyDefs = nullptr, TQvlNamedDefs* foreignKeyDefs = nullptr);
  int16_t DoOpen(bool force) override;
  int16_t Setup(bool force) override;
  int16_t DoClose() override;
  int16_t OpenForTranslate() override;
  void ClearDefinitions() override;
  int16_t Undo() override;

  // ---- relation operations ----------------------------------------------------------------
  std::string GetDirectory(TQvlIndexKind kind) override;
  TQvlEncryption* GetEncryption() override;
  bool GetActive() override;
  bool GetReadOnly() override { return (FRights & 15) == 0; }
  // A table opened for reading only changes none of its files: -34 with the last error 34
  // (no permission) when it is such a table, else 0.
  int16_t RefuseWhenReadOnly();
  bool GetExclusive() override { return (FRights & qrExclusive) != 0; }
  std::string GetFullName() override;
  std::string GetName() override;
  int16_t GetLevel() override { return FLevel; }
  int32_t GetRecordSize() override;
  int32_t GetRecordCount() override;
  int32_t GetConstraintCount() override { return FChecks.Count(); }
  TQvlCheckDef* GetConstraint(int32_t index) override;
  int32_t GetIntegrityRuleCount() override { return FForeignKeyDefs.Count(); }
  TQvlForeignKeyDef* GetIntegrityRule(int32_t index) override;
  void IndexDeleted(TQvlIndexNo indexNo) override;
  void UpdateColumnInfo() override;
  int16_t InitIndex(const std::string& indexName, const TQvlSortDef* indexDef) override;
  TQvlIndexFile* GetIndexFile(int32_t index) override;
  int16_t NewIndex(const std::string& indexName, const TQvlSortDef& indexDef, int32_t capacity,
                   const TQvlProgFun& progFun) override;
  void RemoveInd(TQvlIndexNo indexNo) override;
  void IndexAdded() override;
  ThvFileSystem* GetIndexFileSystem(TQvlIndexKind kind) override;
  int32_t GetBlobLength(int16_t fieldNo, int32_t blockIdx) override;
  int32_t GetMemoLength(int16_t fieldNo, int32_t blockIdx) override;
  int16_t ReadMemoString(int16_t fieldNo, int32_t blockIdx, int32_t maxLen, bool supressCrLf,
                         AnsiString& memoStr) override;
  int32_t GetBlobType(int16_t fieldNo, int32_t blockIdx) override;
  int16_t ReadBlobData(int16_t fieldNo, int32_t blockIdx, AnsiString& blobData) override;
  int16_t ReadBlobDataWide(int16_t fieldNo, int32_t blockIdx, WideString& blobData) override;
  TQvlSortDef* GetNativeSortDef() override { return FNativeSortDef.get(); }
  bool IsSameTableName(const std::string& tableName) override;
  int16_t Check(TQvlRelation* reportRelation, const TQvlProgFun& progFun) override;
  void ReportLeftoverIndexFiles(TQvlRelation* reportRelation);
  // The user index files beside the table that its header does not list (names of the
  // indexes), what a kill during an index's creation or removal leaves.
  std::vector<std::string> LeftoverIndexFiles();
  // Deletes those files when the table is writable and its write lock is free at once: a
  // creation in progress holds that lock from its file's creation to the header listing
  // it, so no index being built is taken for a leftover. The header is read again under
  // the lock.
  void RemoveLeftoverIndexFiles();
  bool CanRealDelete() override { return false; }
  int32_t ClearDat() override;
  int16_t Flush(int64_t newFileSize = 0) override;
  // Whether the table is a scratch table of this session alone (a statement's temporary
  // result): no other session or process opens it, no crash leaves it to be read again.
  bool IsPrivateScratch() const;
  std::string GetBlobBaseDir(int16_t) override { return PhysicalDirectory(); }
  int16_t GetBaseField(int16_t fieldNo, std::string& tableName, std::string& columnName) override;
  int32_t GetCapacity() override { return FCapacity; }
  int16_t MoveIndex(TQvlIndexNo indexNoFrom, TQvlIndexNo indexNoTo) override;
  int32_t GetFirstRecordNo() override;
  int32_t GetNextRecordNo(int32_t recNo) override;
  int32_t GetPrevRecordNo(int32_t recNo) override;
  int32_t GetLastRecordNo() override;
  int16_t SetAutoNum(uint8_t* recBuffer) override;
  int16_t AdjustRecordId(uint8_t* recBuffer) override;
  void CancelAutoNum(int32_t recordId) override;
  int16_t ReadRecord(int32_t recNo, uint8_t* recBuffer) override;
  // Under one read lock; runs of consecutive numbers are read from the data file in one go.
  int32_t ReadNextRecords(int32_t afterRecNo, int32_t maxCount, uint8_t* buffer,
                          int32_t* recNos) override;
  int16_t InitRecord(uint8_t* recBuffer, bool preset) override;
  int32_t AppendRecord(uint8_t* recBuffer, const TQvlBlobDataList& blobs) override;
  int16_t ReplaceRecord(uint8_t* recBuffer, uint8_t* origRecBuffer, const TQvlBlobDataList& blobs,
                        int32_t recNo) override;
  int16_t DeleteRecord(uint8_t* recBuffer, int32_t recNo) override;
  int16_t BerechneFormeln(uint8_t* recordPtr, TQvlCalculationPurposes purposes) override;
  // Compiles the calculation of a column of this table for its relation index and checks
  // that the column takes its result: EQvlEngine 44, or the compiler's exception, when not.
  void PrepareCalculation(const TQvlColumnDef& column) const;
  int32_t ReadNextRecordId() override;
  int16_t WriteMemoString(uint8_t* recordPtr, int16_t fieldNo, const AnsiString& memoStr) override;
  int16_t WriteBlobData(uint8_t* recordPtr, int16_t fieldNo, const AnsiString& blobData) override;
  int16_t WriteBlobDataWide(uint8_t* recordPtr, int16_t fieldNo,
                            const WideString& blobData) override;
  int16_t DoGetLinkString(int32_t recordId, std::string& str) override;
  using TQvlRelation::FindIndex;
  TQvlSortNo FindIndex(const TQvlSortDef& indexDef, TQvlIndexFindOptions options,
                       bool& reverse) override;
  int16_t FindFtIndexNo(const TQvlColumnNoList& columnNos) override;
  std::string GetRealIndexName(const std::string& indexName) override;
  int16_t GetFullTextIndexNo(const std::string& indexName) override;
  // Mode 6 keeps only the bits of hits, any other mode makes the bits the hits.
  int32_t SearchFullText(const TQvlColumnNoList& columns, const std::string& searchExpression,
                         TQvlBitArray& bits, int32_t mode, const TQvlProgFun& progFun) override;

  // ---- full-text indexes (level 4 and above) -----------------------------------------------
  // Numbers count from 1. Each answers 0 (or the new number) or a negative code with the
  // last error set. Separators are UTF-8; empty keeps the level's default.
  int16_t NewFullTextIndex(const std::string& name, const std::string& fields,
                           const std::string& dictionary, const std::string& separators,
                           const TQvlProgFun& progFun);
  int16_t CreateFullTextIndex(const std::string& name, const std::string& fields,
                              const std::string& dictionary, const std::string& separators,
                              const TQvlProgFun& progFun);
  int16_t DeleteFulltextIndex(int16_t indexNo);
  int16_t RefreshFullTextIndex(int16_t indexNo, const TQvlProgFun& progFun);
  int16_t RefreshAllFulltextIndexes();
  bool CheckFullTextIndexOpen(int16_t indexNo);
  TQvlFulltextIndex* GetFullTextIndex(int16_t indexNo) const;
  std::string GetFullTextIndexName(int16_t indexNo) const;
  int16_t GetFullTextIndexCount() const { return int16_t(FFullTextIndexes.size()); }
  // The search the SQL full-text predicate uses: the hits of searchExpression in the index
  // over columns (the first index when empty), one bit per record number.
  int32_t SearchFullText(const TQvlColumnNoList& columns, const std::string& searchExpression,
                         TQvlFulltextResult& result);
  // Below level 4: the classic index of the first Relation column (its relation table and
  // word table bound by the catalog): 0 or a negative code.
  int32_t SearchClassicFullText(const std::string& searchExpression, TQvlFulltextResult& result);
  // Where the dictionary table of a full-text index comes from: the catalog sets this to
  // hand out its open relation (answering null with the last error set when it cannot).
  // Without it the table opens the dictionary itself, beside its own data file.
  std::function<TQvlRelation*(const std::string& dictionaryName)> OnOpenDictionary;
  // Words held by more records than this are not indexed by a rebuild (0: no limit).
  int32_t FrequentWordLimit = 0;
  // A table that takes no part in its session's transactions: no redo log, no locks kept
  // to the transaction's end, its changes written as outside one. The dictionary a table
  // opens for itself is such a table: no transaction's end reaches it, and the words a
  // transaction adds are kept by a rollback (a word no entry names is harmless), while
  // the index entries that name them are undone with the table's records.
  bool OutsideTransactions = false;

  // ---- locks (in-process counters; the lock file plugs in through CreateLockFile) ------
  // The session's isolation level as this table follows it (none when it stays outside
  // transactions).
  TQvlIsolationLevel TransactionIsolation() const;
  int16_t BeginRead(bool wait) override;
  int16_t BeginUpgrade(bool wait) override;
  int16_t BeginWrite(bool wait) override;
  int16_t BeginExclusive() override;
  void EndRead() override;
  void EndUpgrade() override;
  void EndWrite() override;
  void EndExclusive() override;
  int16_t CheckEdit(int32_t recordNo, IRelationListener* excludedAccessor) override;
  int16_t SwitchEdit(int32_t recNoFrom, int32_t recNoTo) override;
  int16_t EndEdit(int32_t recordNo) override;
  int16_t NetUsers() override;
  // Who uses the table and which locks are held, from the lock file (without one: one
  // user, no locks).
  void GetUsage(TQvlTableUsage& usage);
  int16_t CountReadLocks() override { return int16_t(FReadLocks & 0xFFFF); }
  int16_t CountWriteLocks() override { return int16_t(FWriteLocks & 0xFFFF); }
  int16_t CheckUpdate() override;
  void UpdateTable(int64_t tableChangeCount, int32_t recordCount, int16_t indexCount) override;
  // The deferred unlock, called by the unlock thread with the current tick count.
  virtual void CheckUnlock(uint32_t ticks);
  TQvlTableLockType UnlockAction() const { return FUnlockAction; }
  int32_t EditLocks() const { return FEditLocks; }
  int32_t ExclusiveLocks() const { return FExclusiveLocks; }
  int32_t UpgradeLocks() const { return FUpgradeLocks; }
  bool UnlockActive() const { return FUnlockActive; }
  TQvlLockFile* LockFile() const { return FLockFile.get(); }

  // ---- transactions ------------------------------------------------------------------------
  // The two ends of a transaction on this table: 0 or a negative code. Commit writes the
  // table's pages, then deletes the redo log; rollback undoes the logged changes backwards.
  int16_t CommitModifications();
  int16_t UndoModifications();
  // A commit over several tables (QvlCommitJournal.h). PrepareCommit writes the table's
  // group flush with every file's commit record held back and adds the prepared journals,
  // under the table's pointer file name, to entries; FinishCommit commits them, ends the
  // transaction and deletes the pointer file; AbortCommit drops the prepared flush and the
  // transaction's pages (the process then sees the files). All answer 0 or a negative
  // code; a table without a transaction does nothing.
  int16_t PrepareCommit(std::vector<TQvlCommitJournalEntry>& entries);
  int16_t FinishCommit();
  void AbortCommit();
  std::string CommitPointer() const;
  TQvlRedoLog* RedoLog() const { return FRedoLog.get(); }
  // "<physical directory><table name>": the redo log's name without its extension.
  std::string RedoBaseName() const;

  // ---- definitions, renaming, emptying -----------------------------------------------------
  // 0, or -9999 with the last error set to the specific code.
  int16_t AddColumn(const std::string& name, int16_t columnType, int16_t size, uint32_t options,
                    const std::string& specification, const std::string& rangeOrFormula);
  void AddCheck(std::unique_ptr<TQvlCheckDef> check);
  int16_t AddIndex(const TQvlSortDef& indexDef);
  // Renames the table and all of its files: 0 or negative; a failed file rename puts the
  // files renamed before it back and leaves the table open under its old name.
  int16_t Rename(const std::string& newName);
  int16_t CheckBlockedBinaryFile(TQvlRelation* relation, int16_t dataType,
                                 TQvlBlockedBinaryFile* file);

  // ---- auto-increment values -----------------------------------------------------------------
  int16_t SetNextRecordId(int32_t value);
  int16_t RecalcAutoInc();

  // ---- index management ----------------------------------------------------------------------
  void InitSystemIndexes(TQvlNamedDefs& keyDefs);
  int16_t CreateUserIndex(const std::string& indexName, const std::string& indexSpec, bool unique,
                          int32_t capacity, const TQvlProgFun& progFun);
  int16_t DeleteIndex(TQvlIndexNo indexNo);
  int16_t RenameIndex(TQvlIndexNo indexNo, const std::string& newName);
  int16_t WriteIndNames(bool newFile);
  int16_t RegenIndex(const TQvlProgFun& progFun);
  // Rebuilds one index (indexNo >= 0) or every index (indexNo < 0) from the records and its
  // definition, without reading the old tree. It runs under the write lock and the flush
  // mark: a rebuild cut short (a kill, a failed write) leaves the mark, and the next open
  // rebuilds the indexes, so no index is left half built. -36 for a slot without index.
  int16_t RebuildIndexes(int32_t indexNo, const TQvlProgFun& progFun);
  int16_t CreateFastRelIndex(TQvlIndexNo indexNo, int16_t maskNr);
  int16_t DecodeAccessName(const std::string& access);
  void EntladeIndex();
  int16_t CalcSysIndexDef(TQvlIndexNo, const std::string&) { return 0; }
  // A name that can stand in a file name beside the table: no directory part, no "..".
  static bool IsPlainName(const std::string& name);
  // A file name without its extension.
  static std::string FileStem(const std::string& fileName);

  // A chosen tick source and random source make the deferred unlock deterministic in
  // tests; defaults are the system's tick count and a uniform draw.
  std::function<uint32_t()> TickCount;
  std::function<int32_t(int32_t range)> Random;

protected:
  // The table's lock file in the session's lock file system (none without one), and the
  // redo log object of the table (its file is not touched).
  virtual std::unique_ptr<TQvlLockFile> CreateLockFile();
  virtual std::unique_ptr<TQvlRedoLog> CreateRedoLog();

private:
  friend class TQvlBaseTableFlushGroup;
  // Record operations' steps.
  void CheckUniqueKeys(const uint8_t* recBuffer, int32_t recordNo);
  // Whether the index holds two keys of key's value (a unique index never does).
  bool HoldsTwoKeys(TQvlIndexFile& file, const uint8_t* key);
  void CheckConstraints(uint8_t* recBuffer);
  void CheckForeignKeys(uint8_t* recBuffer);
  // A large value written by a change, so that a failed change can take it back.
  struct TWrittenValue {
    int16_t FieldNo;
    int32_t OldBlock;
    int32_t NewBlock;
  };
  TQvlBlockedBinaryFile* LargeValueFile(int16_t columnType) const;
  int16_t LargeValueFailure(int32_t result, const TQvlBlockedBinaryFile& file);
  template <class TRead>
  int32_t ReadLargeValueInfo(TQvlBlockedBinaryFile* file, int16_t missingCode, TRead read);
  // Writes each listed value as a new chain into the record's field; freeOld frees the
  // chain the field named (its blocks return at the next flush). Raises on failure.
  void WriteLargeValues(uint8_t* recBuffer, const TQvlBlobDataList& blobs, bool freeOld,
                        std::vector<TWrittenValue>& written);
  void UndoLargeValues(uint8_t* recBuffer, const std::vector<TWrittenValue>& written,
                       bool freedOld);
  // Frees every large value of a stored record. Raises with the file named.
  void FreeLargeValues(uint8_t* recBuffer);
  // Raises, with the file named, when a large value of the stored record lies in a file
  // that refuses writes (damaged): before a delete changes anything, since the value's
  // chain could not be freed after it.
  void CheckLargeValuesFreeable(const uint8_t* recBuffer);
  int16_t AddRecordToIndexes(const uint8_t* recBuffer, int32_t recNo);
  int16_t ReplaceRecordToIndexes(const uint8_t* recBuffer, const uint8_t* origRecBuffer,
                                 int32_t recordNo);
  void RemoveRecordFromIndexes(const uint8_t* recBuffer, int32_t recNo, TQvlIndexNo upTo);
  void CollectLargeValues(const uint8_t* recBuffer, TQvlBlobDataList& values);
  void LogAction(TQvlTableActionKind kind, int32_t recNo, const TQvlBlobDataList& values,
                 const uint8_t* recBuffer);
  int16_t WriteLargeValue(uint8_t* recordPtr, int16_t fieldNo, const std::string& bytes,
                          bool freeOld, TWrittenValue* written);
  // The record number the data file gives a new record: the next number of a heap file,
  // the record id of a B+tree data file.
  int32_t NewRecordNo(const uint8_t* recBuffer);
  // Rebuilds an index whose keys a change could not keep up to date; an index that cannot
  // be rebuilt is marked lost.
  void RebuildAfterFailure(TQvlIndexNo indexNo);
  // Locks.
  TQvlTableLockType NeededLock() const;
  void AdjustFileLock();
  int16_t RaiseFileLock(TQvlTableLockType target, bool wait, bool& changed);
  int16_t TakeOverIfLeftovers(bool wait, bool& changed, bool& takenOver);
  bool TableChanged();
  void RefreshIfChanged(bool changed);
  // Takes over what a dead session left (mutex held, the Begin's lock counted): its flush
  // journals, an interrupted group flush and its transaction's redo log.
  void RecoverAfterHijack();
  // Whether a writer that died left something of a write behind: a journal of one of the
  // table's files, the flush mark, its transaction's redo log, a commit pointer. Looked
  // at while this session holds a lock-file lock of the table, when none of these can be
  // a live session's (a live writer holds the write lock from before it makes them until
  // they are gone, a failed flush keeping the lock).
  bool LeftoversExist();
  // Takes the write lock and recovers what a dead writer left (mutex held). Without a
  // counted lock the lock-file lock kept is given back first and the write lock waited for
  // from nothing (wait), so that two sessions doing so never wait on each other's read
  // lock; with counted locks only an immediate conversion is tried. False (FHijacked set
  // for the next lock) when the write lock could not be had.
  bool TakeOver(bool wait);
  // Under the write lock: the journals of every file of the table, a commit over several
  // tables, an interrupted group flush (repaired once the indexes are set up; noted in
  // FFlushInterrupted before), the dead transaction's redo log.
  void RecoverLeftovers();
  // Rolls back the transaction whose redo log a dead session left (write lock held).
  int16_t RecoverDeadTransaction();
  // Every file's journal (write lock held): open files through their storages, the others
  // by name (at open, the indexes not yet attached or opened).
  void RecoverJournals();
  // The journal of a table file about to be opened, beside it: taken over (write lock).
  void RecoverBeforeOpen(ThvFileSystem* fs, const std::string& fileName);
  // Drops what the table's objects keep of their files' headers (after an undo or a
  // recovery changed the files under them).
  void ReloadFromFiles();
  int16_t ReplayRedoLog();
  void EnterMutex();
  void LeaveMutex();
  // Holds the locking mutex for a scope, left however the scope ends: a lock file that
  // raises (it cannot be read or written) must not leave the table's mutex held for ever.
  // Marks, for a scope with the mutex held, a flush run by another thread than the
  // session's (the unlock thread, a waiting session): its failure is kept in FWriteError
  // for the session's next BeginWrite, not written into the session's last error, which
  // the session's own thread reads and writes meanwhile.
  class TOtherThreadFlush {
  public:
    explicit TOtherThreadFlush(TQvlBaseTable& table) : FTable(table) {
      table.FOtherThreadFlush = true;
    }
    ~TOtherThreadFlush() { FTable.FOtherThreadFlush = false; }
    TOtherThreadFlush(const TOtherThreadFlush&) = delete;
    TOtherThreadFlush& operator=(const TOtherThreadFlush&) = delete;

  private:
    TQvlBaseTable& FTable;
  };
  class TMutexHold {
  public:
    explicit TMutexHold(TQvlBaseTable& table) : FTable(table) { table.EnterMutex(); }
    ~TMutexHold() { FTable.LeaveMutex(); }
    TMutexHold(const TMutexHold&) = delete;
    TMutexHold& operator=(const TMutexHold&) = delete;

  private:
    TQvlBaseTable& FTable;
  };
  // Another session of this process waits for the lock-file lock this table keeps only
  // for the deferred unlock: given back now, as the unlock thread would a little later.
  TQvlDeferredRelease ReleaseDeferredLock();
  bool ReaderInTheWay() const;
  // Answers other processes' requests for the lock-file lock (mutex held; the Once form
  // tries the mutex once and passes when it is busy).
  void ServeRequests();
  void ServeRequestsOnce();
  uint32_t Ticks() const;
  bool RandomEarlyRelease() const;
  void EarlyRelease(bool locksRemain);
  template <class TFile> std::unique_ptr<TFile> MakeLargeValueFile(TQvlTableFileKind kind);
  // Files.
  std::unique_ptr<TQvlClientStorage> MakeStorage(ThvFileSystem* fileSystem, const std::string& name,
                                                 bool enciphered);
  int16_t OpenLargeValueFiles(bool force);
  void CheckFirstRecord();
  void CheckRecordCount();
  // " (table "name", file "data file name")": where a damaged data file is.
  std::string DataFileWhereabouts() const;
  void RebuildNativeSortDef();
  int16_t ConfineFileName(const std::string& fileName) const;
  std::string FlushMarkName() const;
  bool FlushMarkExists() const;
  // Repairs the files after a flush that was cut short: free chains from the records,
  // every index from the records, then one complete flush.
  int16_t RepairInterruptedFlush();
  int16_t RebuildFreeChains();
  int16_t FlushFiles();
  // Whether any of the table's files holds changes a group flush would write.
  bool HasUnwrittenChanges() const { return UnwrittenFileCount() > 0; }
  // How many of the table's files hold changes a group flush would write.
  int32_t UnwrittenFileCount() const;
  // Drops every file's unwritten changes from the cache (after a group flush failed for
  // good): the files keep their last written state. -2 when the data file's cannot be.
  int16_t DropUnwrittenChanges();
  // Every open storage of the table's files.
  std::vector<TQvlClientStorage*> Storages() const;
  // Ends the transaction with its pages dropped, after its commit failed: the process sees
  // what the files hold again (a group flush cut short is repaired from the records).
  void AbandonTransaction();
  // Creates the flush mark unless it is there; false when it cannot be written.
  bool WriteFlushMark();
  int16_t FlushIndexBuild(TQvlIndexFile* file) override;
  void RecoverIndexFile(TQvlIndexFile* file) override;
  int16_t ConfineStorage(ThvFileSystem* fs, const std::string& fileName) override;
  // Finishes or drops the flush journal a killed writer left beside a file of the table
  // before the file is opened (shared opens; an exclusive open does it itself).
  void RecoverFileJournal(ThvFileSystem* fs, const std::string& fileName);
  void AttachIndexNames();
  TQvlIndexNo FindIndexByName(const std::string& name);
  int16_t RenameFiles(const std::vector<std::pair<std::string, std::string>>& renames);
  // Full-text maintenance inside the record operations (QvlBaseTableFullText.cpp).
  bool HasFullTextIndexes() const { return !FFullTextIndexes.empty(); }
  // The text of every column of an open full-text index, large values read from their
  // chains: one entry per column.
  void CollectFullTextStrings(const uint8_t* recBuffer, TQvlBlobDataList& strings);
  void FullTextAppended(const uint8_t* recBuffer, int32_t recNo);
  void FullTextReplaced(const TQvlBlobDataList& oldStrings, const uint8_t* recBuffer,
                        int32_t recNo);
  void FullTextDeleted(const TQvlBlobDataList& deleted, const TQvlBlobDataList& moved,
                       int32_t recNo, int32_t movedFrom);
  // Writes the staged changes of every open full-text index; an index that cannot follow
  // is rebuilt from the records, or left for the repair of the next open.
  void ApplyFullTextChanges();
  int16_t RegisterFullTextIndex(const std::string& name);
  TQvlRelation* OpenDictionary(const std::string& name);
  int16_t AttachDictionary(TQvlFulltextIndex& index);
  int16_t RebuildFullTextIndexes();
  void CloseFullTextIndexes();
  void FlushDictionaries();
  std::string TableDirectory() const;

  std::string FFileName;
  ThvFileSystem* FOwnFileSystem = nullptr;
  int16_t FLevel = 6;
  int32_t FCapacity = 1000;
  std::string FCollationName;
  std::unique_ptr<ThvCryptor> FCryptor;
  TQvlNamedDefs FKeyDefs, FChecks, FForeignKeyDefs;
  std::unique_ptr<TQvlSortDef> FNativeSortDef;
  std::unique_ptr<TQvlDataFile> FDataFile;
  std::unique_ptr<TQvlRedoLog> FRedoLog;
  bool FRollingBack = false;
  int32_t FFlushCounter = 0;
  std::unique_ptr<TQvlMemoFile> Memo;
  std::unique_ptr<TQvlBlobFile> Blob;
  std::array<std::unique_ptr<TQvlIndexFile>, IndexSlots> FIndexFiles;
  int32_t FEditLocks = 0;
  ThvCriticalSection FLockingMutex;
  int32_t FLockingMutexCounter = 0;
  std::unique_ptr<TQvlLockFile> FLockFile;
  int32_t FReadLocks = 0;
  int32_t FUpgradeLocks = 0;
  int32_t FWriteLocks = 0;
  int32_t FExclusiveLocks = 0;
  // Written under the locking mutex; the unlock thread reads them first without it (to
  // pass over the tables with nothing due without taking their mutex), so they are atomic.
  std::atomic<TQvlTableLockType> FUnlockAction = tltNone;
  std::atomic<bool> FUnlockActive = false;
  std::atomic<uint32_t> FUnlockTime = 0;
  // The lock file's in-use sign is held (an answer to another process's request), read by
  // the unlock thread without the mutex to take it back once the lock is gone.
  std::atomic<bool> FInUseSignHeld = false;
  // Ends of a lock left up to the next random early release (0: not drawn yet).
  mutable int32_t FEndsToRelease = 0;
  int16_t FWriteError = 0;
  std::string FWriteErrorFile; // the file FWriteError is about, without its directory
  bool FOtherThreadFlush = false;
  // The last flush of the table's files failed: its changes are still only in the cache.
  // They are written again by the next flush (the deferred unlock retries it), a write is
  // refused while that fails, and a close that cannot write them says that they were lost.
  bool FFlushFailed = false;
  std::vector<TQvlRecordChangeEvent> FRecordChangeListeners;
  bool FFlushInterrupted = false;
  bool FHijacked = false; // the lock file cleared dead sessions: recover what they left
  bool FRecovering = false;
  bool FSetUp = false;      // Setup has attached the indexes: a flush mark can be repaired
  bool FCommitting = false; // the commit's flush may write while the redo log exists
  bool FPreparing = false;  // the commit's flush is prepared only: the flush mark stays
  bool FLogFailed = false;  // a change of the transaction could not be logged
  std::vector<uint8_t> FMoveBuffer;
  std::vector<uint8_t> FStoredBuffer;
  std::vector<std::unique_ptr<TQvlFulltextIndex>> FFullTextIndexes;
  // Dictionaries this table opened itself (without OnOpenDictionary).
  std::vector<std::unique_ptr<TQvlBaseTable>> FOwnedDictionaries;
  std::vector<TWrittenValue> FWritten;
};
