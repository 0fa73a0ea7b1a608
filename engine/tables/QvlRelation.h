// The engine's abstract table: anything with columns, records addressed by record
// number, indexes, locks and memo or blob data. Base tables (files), virtual relations (a
// second name for an open relation) and SQL result sets implement it; the catalog,
// cursors, accessors and the SQL executor reach every table only through this class.
//
// What every kind shares lives here: typed access to the fields of record buffers, index
// names, file names and keys bound to the relation's columns, index access, creation and
// search, the listener protocol and the lock shorthands.
//
// Results are signed 16-bit engine codes unless said otherwise: 0 or positive for
// success, the negated engine code for a failure, with code and message recorded as the
// session's last error (-9999: the real code is recorded already). Column numbers are
// 1-based everywhere.
#pragma once

#include "QvlBlobData.h"
#include "QvlColumnDefs.h"
#include "QvlCommon.h"
#include "QvlIndexKeys.h"
#include "QvlServices.h"
#include "QvlTreeBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TQvlServices;
class TQvlIndexFile;
class TQvlEncryption;
class TQvlBookmarkList;
class TQvlBitArray;
class ThvFileSystem;
class TQvlRelation;

// An operation of the abstract relation that its kind does not supply: a programming
// error.
class EAbstractError : public Exception {
public:
  EAbstractError() : Exception("Abstract error") {}
};

// A failure whose code and message are recorded already: the operation answers the code.
class EQvlRecorded : public EQvlEngine {
public:
  explicit EQvlRecorded(int16_t result)
      : EQvlEngine(QvlSilentErrorCode, TQvlArgs{}), Result(result) {}
  int16_t Result;
};

enum TQvlBlobFormat : uint8_t {
  tbfUnknown,
  tbfBMP,
  tbfPCX,
  tbfWAV,
  tbfWMF,
  tbfGIF,
  tbfJPG,
  tbfPNG
};
enum TQvlAccessType : uint8_t { tatRecordNo, tatBookmarks, tatIndex, tatNone };

// An index number 0..50, 100 for the relation's native order, -1 for none.
using TQvlSortNo = int16_t;
constexpr TQvlSortNo QvlNativeSortNo = 100;
using TQvlColumnNoList = std::vector<int16_t>;
// Progress of a long operation: steps done and the total; an answer of 1 asks to stop.
using TQvlProgFun = std::function<int32_t(int32_t done, int32_t total)>;

// How a relation tells its accessors (and virtual relations) about changes. Listeners are
// plain pointers, not owned: a listener unregisters (RemoveAccessor) before it is freed
// and is never called afterwards.
class IRelationListener {
public:
  virtual ~IRelationListener() = default;
  virtual std::string GetTag() = 0;
  // A record was deleted; movedRecordNo (0 when none) is the record that moved into its
  // number.
  virtual void RecordDeleted(int32_t deletedRecordNo, int32_t movedRecordNo) = 0;
  virtual void RecordChanged(int32_t recordNo) = 0;
  // Records were appended, replaced or deleted.
  virtual void RelationChanged() = 0;
  virtual void RelationEmptied() = 0;
  // Clears allowed when the listener still uses the index.
  virtual void CanRemoveIndex(TQvlIndexNo indexNo, bool& allowed) = 0;
  // The index was removed; higher index numbers moved down.
  virtual void IndexRemoved(TQvlIndexNo indexNo) = 0;
  virtual bool IsEditing(int32_t recordNo) = 0;
};

// The catalog's referential-integrity code, called by the base table: 0 or a negative
// code (recorded).
using TCheckReferentialIntegrityEvent =
    std::function<int16_t(TQvlRelation* relation, TQvlForeignKeyDef* rule, uint8_t* newRecBuffer)>;
using TExecuteReferentialIntegrityRulesEvent = std::function<int16_t(
    TQvlRelation* relation, uint8_t* newRecBuffer, uint8_t* origRecBuffer, bool before)>;

class TQvlRelation {
public:
  explicit TQvlRelation(TQvlServices* services = nullptr);
  virtual ~TQvlRelation();
  TQvlRelation(const TQvlRelation&) = delete;
  TQvlRelation& operator=(const TQvlRelation&) = delete;

  // ---- the virtual operations, in the order of their slots ----------------------------
  virtual void ClearDefinitions();
  virtual std::string GetDirectory(TQvlIndexKind kind);
  virtual TQvlEncryption* GetEncryption() { return nullptr; }
  // True while the relation's storage is open. Called by any session's thread that holds
  // a handle of the relation.
  virtual bool GetActive() = 0;
  virtual bool GetReadOnly() { throw EAbstractError(); }
  virtual bool GetExclusive() { throw EAbstractError(); }
  // File name without directory; Name also without extension.
  virtual std::string GetFullName() { throw EAbstractError(); }
  virtual std::string GetName() { throw EAbstractError(); }
  virtual int16_t GetLevel() { throw EAbstractError(); }
  virtual int32_t GetRecordSize() { throw EAbstractError(); }
  virtual int32_t GetRecordCount() { throw EAbstractError(); }
  virtual int32_t GetConstraintCount() { throw EAbstractError(); }
  virtual TQvlCheckDef* GetConstraint(int32_t) { throw EAbstractError(); }
  virtual int32_t GetIntegrityRuleCount() { throw EAbstractError(); }
  virtual TQvlForeignKeyDef* GetIntegrityRule(int32_t) { throw EAbstractError(); }
  virtual void IndexDeleted(TQvlIndexNo) {}
  // Opens the storage and fills the column definitions and the work buffer.
  virtual int16_t DoOpen(bool) { throw EAbstractError(); }
  virtual void UpdateColumnInfo();
  virtual int16_t DoClose() { return 0; }
  // Registers a new index slot for a copy of indexDef (may be null): the slot or negative.
  virtual int16_t InitIndex(const std::string&, const TQvlSortDef*) { throw EAbstractError(); }
  virtual TQvlIndexNo GetFirstIndexNo() { return 0; }
  virtual TQvlIndexNo GetLastIndexNo() { return TQvlIndexNo(FLastIndexNo); }
  virtual int16_t GetIndexCount() { return int16_t(FLastIndexNo + 1); }
  virtual TQvlIndexFile* GetIndexFile(int32_t) { throw EAbstractError(); }
  virtual int16_t BeginRead(bool) { throw EAbstractError(); }
  virtual int16_t BeginUpgrade(bool) { throw EAbstractError(); }
  virtual int16_t BeginWrite(bool) { throw EAbstractError(); }
  virtual int16_t BeginExclusive() { throw EAbstractError(); }
  // Creates, fills and registers an index: its number or negative.
  virtual int16_t NewIndex(const std::string&, const TQvlSortDef&, int32_t, const TQvlProgFun&) {
    throw EAbstractError();
  }
  virtual void RemoveInd(TQvlIndexNo) { throw EAbstractError(); }
  virtual std::string CalcIndexFileName(const std::string& indexName);
  virtual void IndexAdded() {}
  virtual ThvFileSystem* GetIndexFileSystem(TQvlIndexKind kind);
  virtual int32_t GetBlobLength(int16_t, int32_t) { throw EAbstractError(); }
  virtual int32_t GetMemoLength(int16_t, int32_t) { throw EAbstractError(); }
  virtual int16_t ReadMemoString(int16_t, int32_t, int32_t, bool, AnsiString&) {
    throw EAbstractError();
  }
  virtual int32_t GetBlobType(int16_t, int32_t) { throw EAbstractError(); }
  virtual int16_t ReadBlobData(int16_t, int32_t, AnsiString&) { throw EAbstractError(); }
  virtual int16_t ReadBlobDataWide(int16_t, int32_t, WideString&) { throw EAbstractError(); }
  // The order in which record numbers run, if any (not owned by the caller).
  virtual TQvlSortDef* GetNativeSortDef() { throw EAbstractError(); }
  virtual bool IsSameTableName(const std::string& tableName);
  // Writes findings into reportRelation (may be null).
  virtual int16_t Check(TQvlRelation*, const TQvlProgFun&) { throw EAbstractError(); }
  virtual bool CanRealDelete() { throw EAbstractError(); }
  virtual int16_t OpenForTranslate();
  virtual int16_t Setup(bool force);
  virtual int16_t Close();
  virtual int16_t CloseForTranslate() { return 0; }
  // Deletes all records: the number deleted or a negative code.
  virtual int32_t ClearDat() { throw EAbstractError(); }
  virtual int16_t Flush(int64_t) { throw EAbstractError(); }
  virtual int16_t Undo() { throw EAbstractError(); }
  virtual std::string GetBlobBaseDir(int16_t) { throw EAbstractError(); }
  virtual int16_t GetBaseField(int16_t, std::string&, std::string&) { throw EAbstractError(); }
  virtual int32_t GetCapacity() { throw EAbstractError(); }
  virtual int16_t FindColumn(const std::string& name, bool caseSensitive);
  virtual std::string CalcRelTableFileName(const std::string& relFieldName);
  virtual std::string GetPhysicalColumnName(int16_t fieldNo);
  // Work buffer workInfoIndex of the index's file; the index is opened on demand (the
  // silent internal error when it cannot be).
  virtual uint8_t* GetIndexWorkInfo(int32_t accessId, int32_t workInfoIndex);
  virtual int16_t MoveIndex(TQvlIndexNo, TQvlIndexNo) { throw EAbstractError(); }
  virtual int16_t FindFirstIndexInfo(TQvlIndexNo indexNo, TQvlLongIndexInfo& value);
  virtual int16_t FindSortInfo(int32_t accessId, const TQvlLongIndexInfo& searchInfo,
                               TQvlLongIndexInfo& foundInfo);
  virtual int16_t FindNextIndexInfo(TQvlIndexNo indexNo, TQvlLongIndexInfo& value);
  virtual int16_t FindLastIndexInfo(TQvlIndexNo indexNo, TQvlLongIndexInfo& value);
  virtual int16_t FindPrevIndexInfo(TQvlIndexNo indexNo, TQvlLongIndexInfo& value);
  virtual int16_t GetNativeSortInfo(int32_t recordNo, TQvlLongIndexInfo& sortInfo);
  // Record numbers; a number below 1 means none.
  virtual int32_t GetFirstRecordNo() { throw EAbstractError(); }
  virtual int32_t GetNextRecordNo(int32_t) { throw EAbstractError(); }
  virtual int32_t GetPrevRecordNo(int32_t) { throw EAbstractError(); }
  virtual int32_t GetLastRecordNo() { throw EAbstractError(); }
  virtual int16_t SetAutoNum(uint8_t*) { throw EAbstractError(); }
  virtual int16_t AdjustRecordId(uint8_t*) { throw EAbstractError(); }
  virtual void CancelAutoNum(int32_t) { throw EAbstractError(); }
  virtual int16_t ReadRecord(int32_t, uint8_t*) { throw EAbstractError(); }
  // Up to maxCount records that follow afterRecNo in record-number order (from the first
  // record when afterRecNo < 1): their numbers into recNos and their bytes one after the
  // other into buffer, which holds maxCount records. A table reads them under one read
  // lock, so they are one state of the table, another process's change included up to
  // that lock. The count read (0 past the last record), or the negative code of the
  // first record when it cannot be read (a later one that cannot ends the count before
  // it: the next call reports it).
  virtual int32_t ReadNextRecords(int32_t afterRecNo, int32_t maxCount, uint8_t* buffer,
                                  int32_t* recNos);
  virtual int16_t InitRecord(uint8_t*, bool) { throw EAbstractError(); }
  // The new record number, or a negative code.
  virtual int32_t AppendRecord(uint8_t*, const TQvlBlobDataList&) { throw EAbstractError(); }
  virtual int16_t ReplaceRecord(uint8_t*, uint8_t*, const TQvlBlobDataList&, int32_t) { return 0; }
  virtual int16_t DeleteRecord(uint8_t*, int32_t) { throw EAbstractError(); }
  virtual int16_t BerechneFormeln(uint8_t*, TQvlCalculationPurposes) { throw EAbstractError(); }
  virtual int32_t ReadNextRecordId() { throw EAbstractError(); }
  virtual int16_t WriteMemoString(uint8_t*, int16_t, const AnsiString&) { throw EAbstractError(); }
  virtual int16_t WriteBlobData(uint8_t*, int16_t, const AnsiString&) { throw EAbstractError(); }
  virtual int16_t WriteBlobDataWide(uint8_t*, int16_t, const WideString&) {
    throw EAbstractError();
  }
  virtual int16_t DoGetLinkString(int32_t, std::string&) { throw EAbstractError(); }
  virtual TQvlSortNo FindIndex(const TQvlSortDef& indexDef, TQvlIndexFindOptions options,
                               bool& reverse);
  virtual int16_t FindFtIndexNo(const TQvlColumnNoList&) { throw EAbstractError(); }
  virtual std::string GetRealIndexName(const std::string&) { throw EAbstractError(); }
  virtual int16_t GetFullTextIndexNo(const std::string&) { throw EAbstractError(); }
  virtual int32_t SearchFullText(const TQvlColumnNoList&, const std::string&, TQvlBitArray&,
                                 int32_t, const TQvlProgFun&) {
    throw EAbstractError();
  }
  virtual int16_t NetUsers() { throw EAbstractError(); }
  virtual int16_t CountReadLocks() { throw EAbstractError(); }
  virtual int16_t CountWriteLocks() { throw EAbstractError(); }
  // Positive when another process changed the table.
  virtual int16_t CheckUpdate() { throw EAbstractError(); }
  virtual void EndRead() { throw EAbstractError(); }
  virtual void EndUpgrade() { throw EAbstractError(); }
  virtual void EndWrite() { throw EAbstractError(); }
  virtual void EndExclusive() { throw EAbstractError(); }
  virtual int16_t CheckEdit(int32_t, IRelationListener*) { throw EAbstractError(); }
  virtual int16_t SwitchEdit(int32_t, int32_t) { throw EAbstractError(); }
  virtual int16_t EndEdit(int32_t) { throw EAbstractError(); }
  virtual void UpdateTable(int64_t, int32_t, int16_t) { throw EAbstractError(); }

  // ---- lifecycle, rights, listeners -----------------------------------------------------
  int16_t Open(bool force);
  int16_t ActivateEditLocks(bool value) {
    FUseEditLocks = value;
    return 0;
  }
  void SetRights(uint16_t rights) { FRights = rights; }
  void SetRltnIdx(TQvlRltnIdx rltnIdx) {
    FRltnIdx = rltnIdx;
    ClearRltnIdxSet(FBaseRelations);
    IncludeRltnIdx(FBaseRelations, rltnIdx);
  }
  TQvlRltnIdx RltnIdx() const { return FRltnIdx; }
  int16_t GetRltnHdl() const;

  void AddAccessor(IRelationListener* listener);
  void RemoveAccessor(IRelationListener* listener);
  int32_t GetCountAccessors() const { return int32_t(FClientAccessors.size()); }
  IRelationListener* GetClientAccessor(int32_t index) const {
    return FClientAccessors.at(size_t(index));
  }

  void EnableNotifications(bool enabled);
  void NotifyRelationChanged();
  void NotifyRelationEmptied();
  void NotifyRecordMoved(int32_t deletedRecordNo, int32_t movedRecordNo);
  void NotifyRecordChanged(int32_t recordNo);

  int16_t WaitRead() { return BeginRead(true); }
  int16_t WaitUpgrade() { return BeginUpgrade(true); }
  int16_t WaitWrite() { return BeginWrite(true); }
  int16_t CheckRead() { return BeginRead(false); }
  int16_t CheckUpgrade() { return BeginUpgrade(false); }
  int16_t CheckWrite() { return BeginWrite(false); }
  int16_t CheckExclusive() { return BeginExclusive(); }

  void ColumnDefChanged() { FColumnDefs.ColumnDefChanged(); }
  bool GetCalculated(int16_t fieldNo) { return IsOptionSet(fieldNo, 1); }
  bool IsCalculationPurpose(TQvlCalculationPurpose purpose) const {
    return (FCalculationPurposes & purpose) != 0;
  }
  std::string GetLinkedTableName(int16_t columnNo);
  int16_t GetLinkInfo(int16_t fieldNo, int32_t recordId, std::string& linkInfo);

  // Raise EQvlEngine of the code; the internal error is the silent 9999 (the last error
  // is recorded already). RecordLastError records and answers -9999.
  [[noreturn]] void CreateEngineError(int16_t code, const TQvlArgs& args) const;
  [[noreturn]] void CreateInternalError() const;
  int16_t RecordLastError(int16_t code, const TQvlArgs& args) const;
  // Records an engine exception (or any other failure as code 52): its negated code.
  int16_t RecordException(const std::exception& e) const;

  // ---- properties ------------------------------------------------------------------------
  bool Active() { return GetActive(); }
  bool ReadOnly() { return GetReadOnly(); }
  bool Exclusive() { return GetExclusive(); }
  std::string FullName() { return GetFullName(); }
  std::string Name() { return GetName(); }
  int16_t Level() { return GetLevel(); }
  int32_t RecordSize() { return GetRecordSize(); }
  int32_t RecordCount() { return GetRecordCount(); }
  TQvlIndexNo FirstIndexNo() { return GetFirstIndexNo(); }
  TQvlIndexNo LastIndexNo() { return GetLastIndexNo(); }
  int16_t IndexCount() { return GetIndexCount(); }
  TQvlSortDef* NativeSortDef() { return GetNativeSortDef(); }
  int16_t ColumnCount() const { return int16_t(FColumnDefs.Count()); }
  bool HasAuto() const { return FRecordIdFieldNo > 0; }
  bool HasRecordId() const { return FRecordIdFieldNo > 0; }
  bool HasMemo() const { return FHasMemo; }
  bool HasBlob() const { return FHasBlob; }
  int16_t RecordIdFieldNo() const { return FRecordIdFieldNo; }
  std::string IdIndexExpression() const;
  bool IdUnique() const;
  const TQvlRltnIdxSet& BaseRelations() const { return FBaseRelations; }
  TQvlIndexNo InrIndexNo() const { return FInrIndexNo; }
  TQvlIndexNo IdIndexNo() const { return FIdIndexNo; }
  TQvlIndexNo PrimIndexNo() const { return FPrimIndexNo; }
  uint16_t Rights() const { return FRights; }
  TQvlServices* Services() const { return FServices; }
  const std::string& StdName() const { return FStdName; }
  TQvlColumnDefs& ColumnDefs() { return FColumnDefs; }
  uint8_t* RecBuffer() { return FRecBuffer.data(); }

  TCheckReferentialIntegrityEvent OnCheckReferentialIntegrity;
  TExecuteReferentialIntegrityRulesEvent OnExecuteInsertIntegrityRules;
  TExecuteReferentialIntegrityRulesEvent OnExecuteUpdateIntegrityRules;
  TExecuteReferentialIntegrityRulesEvent OnExecuteDeleteIntegrityRules;
  // Bracket a record change that an accessor makes (a replace, or a delete when isDelete):
  // OnBeginChange answers 1 when it began a transaction for the change because its
  // integrity rules write other tables, 0 when it began none, or a negative code when the
  // change must not be made (then OnEndChange is not called). Otherwise
  // OnEndChange(begun, result) follows: it commits a transaction begun, or rolls it back
  // when result is negative, and answers the change's result.
  std::function<int16_t(TQvlRelation* relation, bool isDelete)> OnBeginChange;
  std::function<int16_t(bool begun, int16_t result)> OnEndChange;

  bool IsRelFile = false;
  bool HasLinkField = false;
  bool Temporary = false;
  TQvlRltnIdxSet DirectLinkSet;

  // ---- typed column access ---------------------------------------------------------------
  // Getters answer true when the field is not null; setters store null when undefined.
  // They work on any record buffer laid out for the relation and never lock or read the
  // table. A column number outside the relation raises EQvlEngine 83.
  bool GetBoolean(const uint8_t* buffer, int16_t fieldNo, bool& value);
  void SetBoolean(uint8_t* buffer, int16_t fieldNo, bool value, bool undefined);
  bool GetUInt8(const uint8_t* buffer, int16_t fieldNo, uint8_t& value);
  void SetUInt8(uint8_t* buffer, int16_t fieldNo, uint8_t value, bool undefined);
  bool GetInt16(const uint8_t* buffer, int16_t fieldNo, int16_t& value);
  void SetInt16(uint8_t* buffer, int16_t fieldNo, int16_t value, bool undefined);
  bool GetInt32(const uint8_t* buffer, int16_t fieldNo, int32_t& value);
  void SetInt32(uint8_t* buffer, int16_t fieldNo, int32_t value, bool undefined);
  bool GetInt64(const uint8_t* buffer, int16_t fieldNo, int64_t& value);
  void SetInt64(uint8_t* buffer, int16_t fieldNo, int64_t value, bool undefined);
  bool GetDouble(const uint8_t* buffer, int16_t fieldNo, double& value);
  void SetDouble(uint8_t* buffer, int16_t fieldNo, double value, bool undefined);
  bool GetTicks(const uint8_t* buffer, int16_t fieldNo, int64_t& value);
  void SetTicks(uint8_t* buffer, int16_t fieldNo, int64_t value, bool undefined);
  bool GetTimeStamp(const uint8_t* buffer, int16_t fieldNo, TQvlTimeStamp& value);
  void SetTimeStamp(uint8_t* buffer, int16_t fieldNo, const TQvlTimeStamp& value, bool undefined);
  bool GetLink(const uint8_t* buffer, int16_t fieldNo, int32_t& value);
  void SetLink(uint8_t* buffer, int16_t fieldNo, int32_t value, bool undefined);
  bool GetGuid(const uint8_t* buffer, int16_t fieldNo, TGUID& value);
  void SetGuid(uint8_t* buffer, int16_t fieldNo, const TGUID& value, bool undefined);
  bool GetAnsiString(const uint8_t* buffer, int16_t fieldNo, AnsiString& value);
  void SetAnsiString(uint8_t* buffer, int16_t fieldNo, const AnsiString& value, bool undefined);
  bool GetWideString(const uint8_t* buffer, int16_t fieldNo, WideString& value);
  void SetWideString(uint8_t* buffer, int16_t fieldNo, const WideString& value, bool undefined);

  int16_t GetBlockIdx(const uint8_t* buffer, int16_t fieldNo, int32_t& blockIdx);
  int16_t SetBlockIdx(uint8_t* buffer, int16_t fieldNo, int32_t blockIdx);
  // 4, or -1 with recordId $80000000 without a record-id column.
  int16_t GetRecordId(const uint8_t* buffer, int32_t& recordId);
  int16_t SetRecordId(uint8_t* buffer, int32_t recordId);

  // The memo and blob reads by the block index in the record's field.
  int32_t GetMemoLengthOf(const uint8_t* buffer, int16_t fieldNo);
  int16_t ReadMemoStringOf(const uint8_t* buffer, int16_t fieldNo, AnsiString& memo, int32_t maxLen,
                           bool supressCrLf);
  int32_t GetBlobLengthOf(const uint8_t* buffer, int16_t fieldNo);
  int32_t GetBlobTypeOf(const uint8_t* buffer, int16_t fieldNo);
  int16_t ReadBlobDataOf(const uint8_t* buffer, int16_t fieldNo, AnsiString& data);
  int16_t ReadBlobDataWideOf(const uint8_t* buffer, int16_t fieldNo, WideString& data);

  int16_t GetValue(const uint8_t* buffer, int16_t fieldNo, TQvlDataValue& value,
                   const TQvlDataType* dataType);
  int16_t SetValue(uint8_t* buffer, int16_t fieldNo, const TQvlDataValue& value,
                   const TQvlDataType* dataType);
  // The checked assignment of accessors and SQL: 0 or negative (47, 50, 44, 88, 81).
  int16_t PutValue(uint8_t* buffer, int16_t fieldNo, const TQvlDataValue& value,
                   const TQvlDataType* dataType);
  int16_t GetAsStringA(const uint8_t* buffer, int16_t fieldNo, AnsiString& s);
  int16_t GetAsStringW(const uint8_t* buffer, int16_t fieldNo, WideString& s);
  // s null: no value. 0 or -55 (recorded).
  int16_t SetAsStringA(uint8_t* buffer, int16_t fieldNo, const AnsiString* s, bool undefined);
  int16_t SetAsStringW(uint8_t* buffer, int16_t fieldNo, const WideString* s, bool undefined);
  // The flat interface's generic read (forms 0 to 6): 0, or -14 writing nothing. Never
  // more than bufferLength bytes are written.
  int16_t GetRecordField(const uint8_t* recordPtr, int16_t fieldNo, int16_t genericType,
                         void* buffer, int32_t bufferLength, int16_t& indicator);
  std::string GetEnumString(int16_t columnNo, int32_t value);
  int32_t GetEnumValue(int16_t fieldNo, const std::string& name);
  std::string GetFieldName(int16_t fieldNo);
  int32_t GetFieldPos(int16_t fieldNo);
  int16_t GetFieldSize(int16_t fieldNo);
  int16_t GetDataType(int16_t fieldNo);
  TQvlColumnDef* GetColumnDef(int16_t fieldNo);
  int16_t GetColumnCount() const { return ColumnCount(); }
  bool IsOptionSet(int16_t fieldNo, uint32_t option);
  bool GetHasNullByte(int16_t fieldNo) { return IsOptionSet(fieldNo, qcoHasNullByte); }
  bool RecordFieldsEqual(const uint8_t* recordPtr1, const uint8_t* recordPtr2);
  int16_t CopyField() { return 0; }
  static bool ColumnTypesCompatible(int16_t type1, int16_t type2);
  // Stores value (of dataType) into the field: 0 or -81 (nothing stored).
  static int16_t StoreFieldValue(uint8_t* buffer, int16_t columnType, int32_t position,
                                 const TQvlDataType* dataType, const TQvlDataValue& value,
                                 int16_t level, bool hasNullByte, int32_t size);
  int32_t SetLinkFromText(uint8_t* buffer, int16_t fieldNo, const std::string& text);
  void SetRelationFromText(uint8_t* buffer, int16_t fieldNo, const std::string* text);

  // ---- index names, file names and keys ------------------------------------------------
  std::string GetSysIndexName(int32_t n);
  int32_t SysIndexNoOfName(const std::string& indexName);
  TQvlIndexNo GetSysIndexNo(int32_t indexType);
  // The definition of system index n (-3 .. -1, 1 .. 9), or none.
  std::unique_ptr<TQvlSortDef> GetSysIndexDefinition(int32_t n);
  TQvlIndexKind GetIndexKind(const std::string& indexName);
  std::string TempIndexName(int32_t n);
  int32_t TempIndexNoOfName(const std::string& indexName);
  // The slot of an index name, or -36 (recorded).
  int16_t GetIndexNo(const std::string& indexName);
  int32_t GetMaxIndexExpressionLength();
  int32_t GetMaxIndLevelCount();
  int32_t GetMaxIndSize();
  int16_t CalcIndexDefinition(const std::string& specification, bool unique,
                              std::unique_ptr<TQvlSortDef>& indexDef);
  int16_t CalcIndexDefinition(TQvlSortDef& indexDef);
  // The fitted key type of a calculation's result; false when it cannot be indexed.
  bool FitIndexResultType(TQvlCalculation& calculation);
  // False records the error.
  bool CheckIndexDefinition(const TQvlSortDef& indexDef);
  std::string CalcIndexSpecification(const TQvlSortDef& indexDef, bool readable, bool fieldNumbers,
                                     int withSize, bool reverse);
  std::string GetIndexSpecification(TQvlIndexNo indexNo, bool readable, bool fieldNumbers,
                                    int withSize, bool reverse);
  static bool CanIndexColumnType(int16_t columnType) { return ::CanIndexColumnType(columnType); }
  // The item size (4 + key length) or negative.
  int32_t CalcIndexInfo(const uint8_t* recBuffer, const TQvlSortDef& indexDef, int32_t recordNo,
                        TQvlLongIndexInfo& indexInfo);
  int32_t CalcIndexInfoC(const uint8_t* recBuffer, const TQvlSortDef& indexDef, int32_t recordNo,
                         TQvlLongIndexInfo& indexInfo);
  int16_t CalcRecordIdIndexInfo(int32_t recordId, int32_t recordNo, TQvlLongIndexInfo& indexInfo);
  void WriteIndexInfo(TQvlIndexNo indexNo, const TQvlLongIndexInfo& indexInfo, uint8_t* buffer);
  void CompleteIndexInfo(TQvlLongIndexInfo& indexInfo, TQvlIndexNo indexNo, int32_t levelCount,
                         bool upper);
  int16_t StringToIndex(TQvlIndexNo indexNo, const std::string& str, int32_t recordNo,
                        char separator, TQvlLongIndexInfo& indexInfo);
  int16_t CalcRangeInfo(TQvlAccessType accessType, TQvlIndexNo indexNo, const std::string& indStr,
                        TQvlLongIndexInfo& indexInfo, char separator, bool first);
  void IndString(const uint8_t* recBuffer, TQvlIndexNo indexNo, std::string& str);
  bool GetValueFromIndex(TQvlIndexNo indexNo, const TQvlLongIndexInfo& indexInfo, int16_t fieldNo,
                         TQvlDataValue& value);
  int32_t FindIndexField(int16_t fieldNo, TQvlIndexNo indexNo, int32_t& pos);
  bool IsSortInfoNull(const uint8_t* recordPtr, const TQvlSortDef& sortDef);
  bool IndexLess(const uint8_t* x, const uint8_t* y, bool& unique, TStrCmpOptions options,
                 const TQvlSortDef& indexDef);
  int32_t FindSortKeyDiff(const uint8_t* value1, const uint8_t* value2, const TQvlSortDef& sortDef);
  bool IsSameIndexKey(const uint8_t* value1, const uint8_t* value2, const TQvlSortDef& sortDef);
  bool IsSameIndexInfo(const uint8_t* value1, const uint8_t* value2, const TQvlSortDef& sortDef);
  // 1 when test lies outside the range (either bound may be null), else 0.
  int16_t TestFilterRange(TQvlIndexNo indexNo, const uint8_t* rangeLower, const uint8_t* rangeUpper,
                          const uint8_t* test, TStrCmpOptions options);
  // The key order handed to the index files of this relation.
  TVglFun KeyCompareFunction() { return TVglFun{&IndexLessFunction, &FKeyOrder}; }
  const TQvlKeyOrder& KeyOrder() const { return FKeyOrder; }

  // ---- index access ------------------------------------------------------------------------
  // A key an index answered whose record does not hold it: the record number outside the
  // table or the record's own key another. Checked again under a read lock, so that a key
  // another session changed meanwhile is no finding: 0 then, or when the index and the
  // record agree; else the index's damaged-file error (table and file named).
  int16_t CheckIndexKey(TQvlIndexNo indexNo, const uint8_t* key);
  // The one rule by which a key of an open index belongs to its record, for every reader and
  // the table check: the key's record number lies within the table (up to the highest
  // number given: a B+tree table's deleted rows keep their numbers) and the record's own
  // key is the same key under the index's order (bytes behind a value's end, which a key
  // changed to a shorter one leaves, do not count). 1 when the record holds the key, 0 when
  // it does not, negative when the record could not be read or its key not built (the
  // failure recorded). own receives the record's key, record its bytes (sized here). The
  // caller holds a read lock.
  int16_t RecordHoldsKey(TQvlIndexFile& file, const uint8_t* key, TQvlLongIndexInfo& own,
                         std::vector<uint8_t>& record);
  // Whether two keys of the index are the same key (record number and order); false when
  // the index is not open.
  bool SameIndexKey(TQvlIndexNo indexNo, const uint8_t* a, const uint8_t* b);
  bool CheckIndexOpen(TQvlIndexNo indexNo, bool checkSize);
  void CheckIndexOpen(TQvlIndexNo indexNo);
  int16_t OpenIndexFile(TQvlIndexNo indexNo, bool checkSize);
  int16_t CreateIndex(const std::string& indexName, const std::string& specification, bool unique,
                      int32_t capacity, const TQvlProgFun& progFun);
  int16_t CreateIndex(const TQvlSortDef& indexDef, int32_t capacity, const TQvlProgFun& progFun);
  int16_t CreateTempIndex(std::unique_ptr<TQvlSortDef> indexDef);
  int16_t ErzeugeIndexFile(TQvlIndexNo indexNo, int32_t capacity, bool repair,
                           const TQvlProgFun& progFun);
  void DeleteIndexFile(TQvlIndexNo indexNo);
  bool RemoveLostIndexes();
  int16_t CheckIndexRemovable(TQvlIndexNo indexNo);
  int16_t FirstFreeIndexSlot();
  TQvlSortNo FindIndex(const std::string& sortOrder, TQvlIndexFindOptions options, bool check,
                       bool& reverse);
  TQvlSortNo FindIndex(const std::string& sortOrder, TQvlIndexFindOptions options, bool& reverse);
  TQvlSortNo FindIndex(const std::string& sortOrder, TQvlIndexFindOptions options);
  TQvlSortNo FindIndex(const TQvlSortDef& indexDef, TQvlIndexFindOptions options);
  int32_t LocateRecord(const uint8_t* recBuffer, TQvlIndexNo indexNo);
  int32_t FindRecordId(int32_t recordId);
  int32_t FindIdInfo(const std::string& idInfo, int16_t& matchKind);
  int32_t ReadRecordId(int32_t recordNo);
  int16_t SortBookmarks(const std::string& indexExpression, TQvlBookmarkList& bookmarks);
  void InsertRecordIntoBookmarks(int32_t recNo, TQvlBookmarkList& bookmarks, TQvlIndexNo indexNo);

protected:
  // Inline: asked for every column of every relation each time one opens or closes.
  const TQvlColumnDef& Column(int16_t fieldNo) const {
    if (fieldNo < 1 || fieldNo > FColumnDefs.Count()) ThrowNoColumn(fieldNo);
    return *FColumnDefs.GetColumnDef(fieldNo - 1);
  }
  [[noreturn]] static void ThrowNoColumn(int16_t fieldNo);
  // The file's key buffer forms: the record number and the key bytes as one item.
  static uint8_t* Item(TQvlLongIndexInfo& info) { return reinterpret_cast<uint8_t*>(&info); }
  static const uint8_t* Item(const TQvlLongIndexInfo& info) {
    return reinterpret_cast<const uint8_t*>(&info);
  }
  // The index's stepping under a read lock (first, next, last, previous).
  int16_t StepIndex(TQvlIndexNo indexNo, TQvlLongIndexInfo& value, int step);
  // Recomputes the key order's level after the relation learned its level.
  void UpdateKeyOrder();
  // The index's calculation is prepared for this relation and its result type fitted.
  void PrepareIndexCalculation(TQvlSortDef& indexDef);
  // A record number of the linked relation of a link column, for link-key levels.
  int32_t LinkRecordNo(int16_t columnNo, int32_t recordId);
  // Called before an index file is opened: the kind may bring the file up to date first.
  virtual void RecoverIndexFile(TQvlIndexFile*) {}
  // 0 when a file of the relation (an index, memo or blob file) may be opened or made under
  // fileName in fs; else the refusal's negative code, recorded (a stored table's files stay
  // inside its database directory).
  virtual int16_t ConfineStorage(ThvFileSystem* /*fs*/, const std::string& /*fileName*/) {
    return 0;
  }
  // Writes an index file that ErzeugeIndexFile has just built, before it is closed.
  virtual int16_t FlushIndexBuild(TQvlIndexFile* file);
  // Per-record scratch keys (allocated once, not per record).
  TQvlLongIndexInfo& ScratchKey(int n);

  int32_t FNotificationDisableCount = 0;
  std::vector<IRelationListener*> FClientAccessors;
  TQvlServices* FServices;
  std::string FStdName;
  TQvlColumnDefs FColumnDefs;
  uint16_t FRights = 0;
  bool FUseEditLocks = true;
  int16_t FRecordIdFieldNo = 0;
  bool FHasMemo = false;
  bool FHasBlob = false;
  TQvlCalculationPurposes FCalculationPurposes = 0;
  std::vector<uint8_t> FRecBuffer;
  TQvlIndexNo FInrIndexNo = -1;
  TQvlIndexNo FIdIndexNo = -1;
  TQvlIndexNo FPrimIndexNo = -1;
  int16_t FLastIndexNo = -1;
  TQvlRltnIdxSet FBaseRelations;
  bool FUpdating = false;
  TQvlRltnIdx FRltnIdx = 0;
  TQvlKeyOrder FKeyOrder;

private:
  // An automatic index that cannot be opened is rebuilt from the records once (mayRebuild).
  int16_t OpenIndexFile(TQvlIndexNo indexNo, bool checkSize, bool mayRebuild);
  static bool IsLargeValueColumn(int16_t columnType);
  // The whole content of a memo, wide-memo or blob field as a value of the column's type.
  int16_t LargeValueOf(const uint8_t* buffer, int16_t fieldNo, TQvlDataValue& value);

  std::unique_ptr<TQvlLongIndexInfo> FScratchKeys[3];
};
