// A position on one relation: which record is current, in which order records are
// walked (the access path: record numbers, a bookmark list or an index), which part of
// that order is visible (a key range, the bookmark list, a filter condition), and the two
// record buffers through which the current record is read and a new or changed record is
// written, with the pending memo and blob values of that record.
//
// Results are signed 16-bit engine codes: 0 (or a count, a record number) for success,
// the negated engine code for a failure, recorded as the session's last error. -19 is the
// ordinary answer of a navigation step that finds no further record and is not recorded.
//
// Positions: -1 before the first record (BoT), 0 the record being appended, n > 0 the
// physical record n. Sequence numbers count every step along the unfiltered access path
// (1-based); -1 means not computed yet, -2 no position.
//
// Key buffers (current key, lower and upper bound, work keys) hold a record number
// followed by the key bytes of the current access path; a bound whose record number is 0
// is absent. Changing the access path resizes them and clears the range.
//
// An accessor is used by one thread at a time and has no lock of its own; operations that
// walk several records take the relation's read lock for their duration, single steps
// rely on the caller's. It registers with its relation as a listener for its whole life.
#pragma once

#include "QvlBitArray.h"
#include "QvlRelation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TQvlCondition;
class TQvlAccessor;

// Values a repair's copy could not read and left empty, by the file they lie in.
struct TQvlUnreadableValues {
  int32_t Memo = 0; // memo file
  int32_t Blob = 0; // blob file (blobs and wide memos)
};

// Holds a relation's read (or upgrade) lock for a scope; Code() is the refusal, 0 when
// the lock was granted.
class TQvlRelationLock {
public:
  explicit TQvlRelationLock(TQvlRelation* relation, bool upgrade = false)
      : FRelation(relation), FUpgrade(upgrade),
        FCode(upgrade ? relation->WaitUpgrade() : relation->WaitRead()) {}
  ~TQvlRelationLock() {
    if (FCode < 0) return;
    if (FUpgrade)
      FRelation->EndUpgrade();
    else
      FRelation->EndRead();
  }
  TQvlRelationLock(const TQvlRelationLock&) = delete;
  TQvlRelationLock& operator=(const TQvlRelationLock&) = delete;
  int16_t Code() const { return FCode < 0 ? FCode : int16_t(0); }

private:
  TQvlRelation* FRelation;
  bool FUpgrade;
  int16_t FCode;
};

enum TQvlEditState : uint8_t { esBrowse, esAppend, esEdit };
enum TQvlTakeOverMode : uint8_t { tomIgnore, tomCopy, tomMove };

// Pairs of columns for copying records between unlike relations: pair i (from 1) copies
// source column FieldNos[0][i] into destination column FieldNos[1][i].
struct TQvlTransferVector {
  int16_t Size = 0;
  int16_t FieldNos[2][1001] = {};
};

// Access ids: 100 record-number order, 101 the bookmark list, any other an index number.
constexpr TQvlSortNo QvlRecordNoAccess = 100;
constexpr TQvlSortNo QvlBookmarkAccess = 101;
// The navigation answer "no further record".
constexpr int16_t QvlNoRecord = -19;
// Counting by stepping stops at this many records (the count is then -1).
constexpr int32_t QvlMaxCountedRecords = 10000;

using TQvlRecordDeletedEvent =
    std::function<void(TQvlAccessor* sender, int32_t deletedRecordNo, int32_t movedRecordNo)>;
using TQvlRelationChangedEvent = std::function<void()>;
using TQvlRelationEmptiedEvent = std::function<void()>;

class TQvlAccessor : public IRelationListener {
public:
  // Binds the relation (not owned), registers as its listener; BoT in record-number order.
  TQvlAccessor(TQvlRelation* relation, std::string tag);
  // A new accessor on the same relation; only IsUnidirectional is copied.
  static std::unique_ptr<TQvlAccessor> CreateClone(TQvlAccessor& accessor);
  ~TQvlAccessor() override;
  TQvlAccessor(const TQvlAccessor&) = delete;
  TQvlAccessor& operator=(const TQvlAccessor&) = delete;

  // ---- properties -----------------------------------------------------------------------
  const std::string& Name() const { return FName; }
  void SetName(const std::string& name) { FName = name; }
  const std::string& Tag() const { return FTag; }
  TQvlServices* Services() const { return FRelation->Services(); }
  bool ReadOnly() { return FRelation->ReadOnly(); }
  bool IsUnidirectional() const { return FIsUnidirectional; }
  void SetIsUnidirectional(bool value) { FIsUnidirectional = value; }
  bool IsSequenced() const { return true; }
  TQvlRltnIdx RltnIdx() const { return FRelation->RltnIdx(); }
  TQvlRelation* Relation() const { return FRelation; }
  // The native order in record-number access, the index's definition in index access.
  TQvlSortDef* CurrentSortDef();
  TQvlIndexNo CurrentIndexNo() const { return FCurrentIndexNo; }
  int32_t IndexInfoSize() const { return FIndexInfoSize; }
  TQvlAccessType AccessType() const { return FCurrentAccessType; }
  bool Reverse() const { return FReverse; }
  TQvlEditState EditState() const { return FCurrentEditState; }
  int32_t RecordNo() const { return FCurrentRecordNo; }
  uint8_t* CurrentIndexInfoPtr() { return FCurrentIndexInfo.data(); }
  TQvlBlobDataList& PendingBlobs() { return FPendingBlobs; }
  bool IsFiltered() const { return FFilter != nullptr; }
  TQvlCondition* Filter() const { return FFilter.get(); }
  // Made at the first use: most accessors (one per relation a statement reads) never
  // hold bookmarks.
  TQvlBookmarkList& Bookmarks();
  TQvlBitArray* FullTextResult() const { return FFullTextResult.get(); }

  TQvlRecordDeletedEvent OnRecordDeleted;
  TQvlRelationChangedEvent OnRelationChanged;
  TQvlRelationEmptiedEvent OnRelationEmptied;

  // How Edit waits between tries for a refused edit lock, and the clock it measures the
  // session's locking time-out by (milliseconds); the system's sleep and tick count by
  // default. Tests give both a clock of their own.
  std::function<void(uint32_t milliseconds)> Sleep;
  std::function<uint32_t()> TickCount;

  // ---- access path ------------------------------------------------------------------------
  // 100 record numbers, 101 the bookmark list, else an index (EQvlEngine 95 with the index
  // name when it cannot be used). Clears the range.
  void SetAccess(TQvlSortNo accessId, bool reverse);
  void SetAccess(TQvlAccessType accessType, TQvlIndexNo indexNo, bool reverse);
  // Switches to the index the condition finds best, with its key bounds as the range.
  void SetBestAccess(TQvlCondition& condition);
  // Bounds of key-size bytes; a null bound clears that side.
  void SetRange(const uint8_t* lowerBound, const uint8_t* upperBound);
  // Bounds as texts of key parts joined by separator; a null text clears that side.
  int16_t SetRange(const std::string* lowerBound, const std::string* upperBound, char separator);
  void GetRange(uint8_t* lowerBound, uint8_t* upperBound) const;
  bool HasRange() const;
  void ClearRange();

  // ---- position and navigation ------------------------------------------------------------
  void ToBoT();
  int16_t First();
  int16_t Last();
  int16_t Next();
  int16_t Prior();
  int16_t MoveBy(int32_t delta);
  int16_t GotoRecord(int32_t recordNo);
  // GotoRecord onto a record of the record-number path whose bytes the caller read under
  // the relation's read lock, still held (a batched walk): they become the current
  // buffer, the record is not read again.
  void GotoReadRecord(int32_t recordNo, const uint8_t* recBuffer);
  // The record number reached, or -19.
  int32_t GotoSequenceNo(int32_t sequenceNo);
  bool IsValidRecord();
  bool IsValidRecord(int32_t recordNo, const uint8_t* recBuffer, const uint8_t* indexBuffer);
  // -1 beyond QvlMaxCountedRecords when the count needs stepping (a filter or an index
  // range); a refused read lock is answered as the count.
  int32_t RecordCount();
  int32_t SequenceNo();
  // Save and restore the position on the session's value stack.
  void Push();
  void Pop();
  void Reset();
  // 1 found and positioned, 0 not found, -95 when the index cannot be opened. Takes no
  // lock: the caller holds one.
  int16_t LocateRecord(TQvlIndexNo indexNo, const std::string& indexString, char separator);
  // The record number found (valid in this accessor), 0 when none, or a lock error.
  int32_t LocateRecord2(TQvlIndexNo indexNo, const uint8_t* indexInfo, int32_t indexItemCount,
                        bool& exact);
  // The first record of the other accessor's path that is valid here; stays there when
  // move. Raises the silent EQvlEngine 9999 on a refused lock or a failed step.
  bool FindFirstCommonRecord(TQvlAccessor& accessor, bool move);

  // ---- filter, bookmarks, full-text results ------------------------------------------------
  void SetFilter(std::unique_ptr<TQvlCondition> filter);
  std::unique_ptr<TQvlCondition> ExchangeFilter(std::unique_ptr<TQvlCondition> filter);
  void SetBookmarks(std::unique_ptr<TQvlBookmarkList> list);
  std::unique_ptr<TQvlBookmarkList> ExchangeBookmarks(std::unique_ptr<TQvlBookmarkList> list);
  void BookmarksChanged();
  int16_t SortBookmarks(const std::string& sortOrder);
  void AppendBookmarks(TQvlCondition& condition, TQvlAccessor* referenceAccessor,
                       TQvlBookmarkList& list);
  void RemoveBookmarks(TQvlCondition& condition, TQvlBookmarkList& list);
  void IntersectBookmarks(TQvlCondition& condition, TQvlBookmarkList& list);
  void AddFullTextResult(std::unique_ptr<TQvlBitArray> result);
  void ClearFullTextResults() { FFullTextResult.reset(); }
  // Work key index of the current access path, allocated on first use.
  uint8_t* GetIndexWorkInfo(int32_t index);

  // ---- record buffers ---------------------------------------------------------------------
  int16_t UpdateRecBuf();
  void InvalidateRecBuf() { FCurrentRecBufUpdated = false; }
  bool RecBufUpdated() const { return FCurrentRecBufUpdated; }
  // The buffer of the current record: the work buffer while it is the record being
  // written, else the current buffer, loaded first. Null when loading fails (recorded).
  uint8_t* RecordPtr();
  // The same; a failed load raises the silent EQvlEngine 9999.
  uint8_t* RecordPtrExc();
  void GetRecord(uint8_t* recBuffer);
  void SetRecord(const uint8_t* recBuffer);
  // Lets the accessor read a buffer of the caller's (record-size bytes, the caller's) in
  // place of its own; UnswitchRecBuffer puts the answer back.
  uint8_t* SwitchRecBuffer(uint8_t* recBuffer);
  void UnswitchRecBuffer(uint8_t* recBuffer);
  int16_t InitRecord(bool preset);
  int32_t GetRecordId();
  int16_t GetRecordId(int32_t& recordId);
  int16_t SetRecordId(int32_t recordId);
  bool ReadInt32(int16_t fieldNo, int32_t& value);
  void WriteInt32(int16_t fieldNo, int32_t value, bool isNull);

  // ---- field values (columns from 1) -------------------------------------------------------
  int16_t GetValue(int16_t fieldNo, TQvlDataValue& value, const TQvlDataType* dataType);
  int16_t SetValue(int16_t fieldNo, const TQvlDataValue& value, const TQvlDataType* dataType);
  int16_t PutFieldValue(int16_t fieldNo, const TQvlDataValue& value, const TQvlDataType* dataType);
  int16_t GetFieldValue(int16_t test, int16_t fieldNo, TQvlDataValue& value);
  TQvlDataValue& GetField(int16_t fieldNo);
  int16_t GetDataType(int16_t columnNo) { return FRelation->GetDataType(columnNo); }
  int16_t GetLongValue(int16_t fieldNo, TQvlDataValue& value, const TQvlDataType* dataType);
  // 1 when there is a value, 0 for null (long columns: 1 for a non-empty text), or
  // negative.
  int16_t GetAsString(int16_t fieldNo, AnsiString& s);
  int16_t GetAsString(int16_t fieldNo, WideString& s);
  int16_t SetAsStringA(int16_t fieldNo, const AnsiString& s, bool undefined);
  int16_t SetAsStringW(int16_t fieldNo, const WideString& s, bool undefined);

  // ---- memo and blob values ----------------------------------------------------------------
  // MaxLen < 0: the whole value.
  int16_t GetMemo(int16_t fieldNo, AnsiString& memo, int32_t maxLen);
  // The 2-byte blob format followed by the content.
  int16_t GetBlob(int16_t fieldNo, AnsiString& data, int32_t maxLen);
  int16_t GetWideMemo(int16_t fieldNo, WideString& memo, int32_t maxLen);
  int16_t SetMemo(int16_t fieldNo, const AnsiString& memo);
  int16_t SetBlob(int16_t fieldNo, const AnsiString& data) { return SetMemo(fieldNo, data); }
  int16_t SetWideMemo(int16_t fieldNo, const WideString& memo);
  bool HasPendingBlob(int16_t fieldNo);
  int32_t GetBlobType(int16_t fieldNo);
  int64_t GetBlobSize(int16_t fieldNo);
  // Chunked transfer of one column's value; chunks outside the value are refused with
  // engine error 43.
  int32_t InitGetBlob(int16_t fieldNo, int32_t maxSize, int32_t& blobType);
  int16_t GetBlobChunk(int32_t start, int32_t size, void* data);
  void DoneGetBlob();
  int16_t InitSetBlob(int16_t fieldNo, int32_t size);
  int16_t SetBlobChunk(int32_t start, int32_t size, const void* data);
  void DoneSetBlob();

  // ---- editing -------------------------------------------------------------------------------
  int16_t Append();
  int16_t AppendDuplicate();
  int16_t Edit();
  int16_t Post();
  void Cancel();
  int16_t DeleteRecord();
  int16_t AppendRecord();
  int16_t ReplaceRecord(uint8_t* origRecBuffer);
  int16_t WriteTo(int32_t recordNo);

  // ---- copying ---------------------------------------------------------------------------------
  int16_t AssignRecordFrom(TQvlAccessor& source, bool copyRecordId);
  int16_t AssignRecordFrom(TQvlAccessor& source, const TQvlTransferVector& mapping,
                           bool copyRecordId);
  int16_t TransferRecordFrom(TQvlAccessor& source, const TQvlTransferVector& mapping);
  // While set (a repair's copy), a transfer from this accessor leaves a memo, blob or wide
  // memo whose chain cannot be read empty in its target and counts it here, rather than
  // ending the copy. Not owned; nullptr ends it.
  void SetUnreadableValues(TQvlUnreadableValues* tally) { FUnreadable = tally; }
  void TakeOver(TQvlAccessor& accessor, TQvlTakeOverMode mode);

  // ---- IRelationListener ---------------------------------------------------------------------
  std::string GetTag() override { return FTag; }
  void RecordDeleted(int32_t deletedRecordNo, int32_t movedRecordNo) override;
  void RecordChanged(int32_t recordNo) override;
  void RelationChanged() override;
  void RelationEmptied() override;
  void CanRemoveIndex(TQvlIndexNo indexNo, bool& allowed) override;
  void IndexRemoved(TQvlIndexNo indexNo) override;
  bool IsEditing(int32_t recordNo) override;

private:
  int16_t TallyUnreadable(int16_t columnType, int16_t result);
  // The bodies of ReplaceRecord and DeleteRecord under the relation's upgrade lock.
  int16_t ReplaceLocked(uint8_t* origRecBuffer);
  int16_t DeleteLocked();
  using TKey = std::vector<uint8_t>;
  static TQvlLongIndexInfo& Info(TKey& key) {
    return *reinterpret_cast<TQvlLongIndexInfo*>(key.data());
  }
  static const TQvlLongIndexInfo& Info(const TKey& key) {
    return *reinterpret_cast<const TQvlLongIndexInfo*>(key.data());
  }
  static int32_t KeyRecordNo(const TKey& key);
  static void SetKeyRecordNo(TKey& key, int32_t recordNo);
  bool HasLowerBound() const { return KeyRecordNo(FRangeLowerBound) != 0; }
  bool HasUpperBound() const { return KeyRecordNo(FRangeUpperBound) != 0; }
  // The current record lies below the lower bound (upper false) or above the upper one.
  bool BeyondBound(bool upper);
  void ResizeKeyBuffers();
  void SetBookmarkSequence();
  // The current key from the current record (index access); false when it cannot be had.
  bool CalcCurrentKey();
  // The key the index answered for the current record, while UpdateRecBuf compares it
  // with the record's own.
  TKey FIndexAnswer;
  // The damaged-index error UpdateRecBuf met: the next step along the index answers it.
  int16_t FIndexKeyFailure = 0;
  int16_t RecordError(int16_t code, const TQvlArgs& args);
  int32_t HighestRecordNo();

  // Raw steps: 0 or -19 (or a negative error), ignoring the filter.
  int16_t RawEnd(bool last);
  int16_t RawFirst() { return RawEnd(false); }
  int16_t RawLast() { return RawEnd(true); }
  int16_t RawStep(bool forward);
  int16_t RawNext() { return RawStep(true); }
  int16_t RawPrior() { return RawStep(false); }
  int16_t RawIndexBound(bool upper);
  int16_t StepForward() { return FReverse ? RawPrior() : RawNext(); }
  int16_t StepBackward() { return FReverse ? RawNext() : RawPrior(); }
  // 1 passes, 0 rejected, negative: the condition failed.
  int16_t CheckFilter();
  // Next of a filtered walk forward in record-number order, outside an append: the
  // records that follow are read in batches, each under one read lock, and the filter is
  // evaluated on the batch's bytes; only the record that stops the walk is copied.
  bool CanStepInBatches() const;
  int16_t NextInBatches();
  int16_t EvaluateCondition(TQvlCondition& condition, const uint8_t* recBuffer);
  int32_t CountByStepping();
  int32_t RecordCountUnfiltered();
  template <class TVisit> void ForEachRecord(TQvlCondition& condition, TVisit visit);

  // Record side.
  int16_t PresetRecBuf(uint8_t* buffer);
  void BindFieldRefs();
  size_t AddPendingBlob(int16_t fieldNo);
  TQvlBlobData* FindPendingBlob(int16_t fieldNo);
  void ClearPendingBlobs();
  bool OnWorkRecord() const { return FCurrentRecordNo >= 0 && FCurrentRecordNo == FWorkRecordNo; }
  int16_t AssignField(int16_t destFieldNo, TQvlAccessor& source, int16_t sourceFieldNo);
  template <class TRead> int32_t ReadStoredLong(int16_t fieldNo, TRead read);
  void SleepMs(uint32_t milliseconds);
  uint32_t Ticks();

  TQvlRelation* FRelation;
  std::string FName;
  std::string FTag;
  bool FIsUnidirectional = false;
  TQvlAccessType FCurrentAccessType = tatRecordNo;
  TQvlIndexNo FCurrentIndexNo = TQvlIndexNo(-1);
  bool FReverse = false;
  std::unique_ptr<TQvlCondition> FFilter;
  std::unique_ptr<TQvlBookmarkList> FBookmarks;
  std::unique_ptr<TQvlBitArray> FFullTextResult;
  int32_t FIndexInfoSize = 0;
  TKey FRangeLowerBound;
  TKey FRangeUpperBound;
  TKey FCurrentIndexInfo;
  std::vector<TKey> FSortInfoWorkBuffers;
  int32_t FCurrentRecordNo = -1;
  int32_t FCurrentSequenceNo = -1;

  bool FCurrentRecBufUpdated = false;
  std::vector<uint8_t> FCurrentRecBuf;
  // The records of NextInBatches and their numbers.
  std::vector<uint8_t> FBatch;
  std::vector<int32_t> FBatchNos;
  std::vector<TQvlDataValue> FFields;
  int32_t FWorkRecordNo = -1;
  int32_t FWorkRecordId = 0;
  std::vector<uint8_t> FWorkRecBuf;
  TQvlBlobDataList FPendingBlobs;
  TQvlUnreadableValues* FUnreadable = nullptr;
  int32_t FSavedRecordNo = -1;
  TQvlEditState FCurrentEditState = esBrowse;
  int16_t FBlobTransferFieldNo = 0;
  bool FBlobTransferWriting = false;
  bool FBlobTransferTransient = false;
};
