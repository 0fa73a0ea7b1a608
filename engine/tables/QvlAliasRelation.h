// A second name for an open relation: a relation of its own (its own name, catalog slot,
// accessors and column definition copies) whose every table operation is carried out by
// the base relation. It listens to the base relation's notifications and passes them on
// to its own listeners, so they learn of changes made through the base or any alias.
// The base relation must outlive its virtual relations.
#pragma once

#include "QvlBlobData.h"
#include "QvlRelation.h"

// The two base classes work in opposite directions. As a TQvlRelation it sends calls down to
// FBaseRelation; as an IRelationListener it takes notifications coming up and gives them to its
// own accessors. Something registered only with the alias hears of a change by this second path,
// so a new notification needs an override here that relays it.
class TQvlVirtualRelation : public TQvlRelation, public IRelationListener {
public:
  // Registers itself as a listener of the base relation.
  TQvlVirtualRelation(TQvlServices* services, std::string name, TQvlRelation* baseRelation);
  // Unregisters from the base relation first.
  ~TQvlVirtualRelation() override;

  // Lends the pointer without giving up or taking ownership, as the alias does not own it either.
  TQvlRelation* GetBaseRelation() const { return FBaseRelation; }

  // ---- its own behaviour ----
  bool GetActive() override { return FIsOpen; }
  // Both name functions return the alias name without any path. Code that needs the name of the
  // real table has to ask GetBaseRelation().
  std::string GetFullName() override { return FName; }
  std::string GetName() override { return FName; }
  // The force argument has no effect: each call copies the definitions and index numbers afresh
  // and returns 0. The base relation is not opened here, so it must already be open.
  int16_t DoOpen(bool force) override;
  // Refused with -82 whatever the arguments. An index is made through NewIndex, which the base
  // relation carries out.
  int16_t InitIndex(const std::string&, const TQvlSortDef*) override { return -82; }
  // Reports success without work, since DoOpen already takes over what the alias needs.
  int16_t Setup(bool) override { return 0; }
  // Ends only the open state of this name. It makes no call to close the base relation, which
  // other names may still be using.
  int16_t Close() override;

  // ---- forwarded to the base relation ----
  bool GetReadOnly() override { return FBaseRelation->GetReadOnly(); }
  bool GetExclusive() override { return FBaseRelation->GetExclusive(); }
  int16_t GetLevel() override { return FBaseRelation->GetLevel(); }
  // Asked of the base on each call, whereas the alias's own record buffer gets its size once, in
  // DoOpen.
  int32_t GetRecordSize() override { return FBaseRelation->GetRecordSize(); }
  // Not cached, so records added or removed under another name are counted at once.
  int32_t GetRecordCount() override { return FBaseRelation->GetRecordCount(); }
  int32_t GetConstraintCount() override { return FBaseRelation->GetConstraintCount(); }
  // Hands out the very pointer the base returns, unlike the column definitions, which DoOpen
  // clones. A change made through it is therefore not private to the alias.
  TQvlCheckDef* GetConstraint(int32_t index) override {
    return FBaseRelation->GetConstraint(index);
  }
  int32_t GetIntegrityRuleCount() override { return FBaseRelation->GetIntegrityRuleCount(); }
  TQvlForeignKeyDef* GetIntegrityRule(int32_t index) override {
    return FBaseRelation->GetIntegrityRule(index);
  }
  // Index numbers are those of the base relation, so a number obtained here can be used with the
  // base and the other way round.
  TQvlIndexNo GetFirstIndexNo() override { return FBaseRelation->GetFirstIndexNo(); }
  TQvlIndexNo GetLastIndexNo() override { return FBaseRelation->GetLastIndexNo(); }
  int16_t GetIndexCount() override { return FBaseRelation->GetIndexCount(); }
  TQvlIndexFile* GetIndexFile(int32_t index) override { return FBaseRelation->GetIndexFile(index); }
  // All the Begin and End calls act on the base relation. The alias keeps no lock count of its
  // own, so a lock taken through it is a lock on the shared table.
  int16_t BeginRead(bool wait) override { return FBaseRelation->BeginRead(wait); }
  int16_t BeginUpgrade(bool wait) override { return FBaseRelation->BeginUpgrade(wait); }
  int16_t BeginWrite(bool wait) override { return FBaseRelation->BeginWrite(wait); }
  int16_t BeginExclusive() override { return FBaseRelation->BeginExclusive(); }
  // The index is created in the base relation and so belongs to the table, not to this name.
  int16_t NewIndex(const std::string& indexName, const TQvlSortDef& indexDef, int32_t capacity,
                   const TQvlProgFun& progFun) override {
    return FBaseRelation->NewIndex(indexName, indexDef, capacity, progFun);
  }
  void RemoveInd(TQvlIndexNo indexNo) override { FBaseRelation->RemoveInd(indexNo); }
  std::string CalcIndexFileName(const std::string& indexName) override {
    return FBaseRelation->CalcIndexFileName(indexName);
  }
  // Goes down to the base, although IndexRemoved further below goes up to the accessors. The two
  // are not a pair: this one is a relation operation, the other a notification.
  void IndexAdded() override { FBaseRelation->IndexAdded(); }
  ThvFileSystem* GetIndexFileSystem(TQvlIndexKind kind) override {
    return FBaseRelation->GetIndexFileSystem(kind);
  }
  // The block index comes from a record's bytes. Records read through the alias are the base's
  // records, so their block indexes fit here unchanged.
  int32_t GetBlobLength(int16_t fieldNo, int32_t blockIdx) override {
    return FBaseRelation->GetBlobLength(fieldNo, blockIdx);
  }
  int32_t GetMemoLength(int16_t fieldNo, int32_t blockIdx) override {
    return FBaseRelation->GetMemoLength(fieldNo, blockIdx);
  }
  int16_t ReadMemoString(int16_t fieldNo, int32_t blockIdx, int32_t maxLen, bool supressCrLf,
                         AnsiString& memoStr) override {
    return FBaseRelation->ReadMemoString(fieldNo, blockIdx, maxLen, supressCrLf, memoStr);
  }
  int32_t GetBlobType(int16_t fieldNo, int32_t blockIdx) override {
    return FBaseRelation->GetBlobType(fieldNo, blockIdx);
  }
  int16_t ReadBlobData(int16_t fieldNo, int32_t blockIdx, AnsiString& blobData) override {
    return FBaseRelation->ReadBlobData(fieldNo, blockIdx, blobData);
  }
  int16_t ReadBlobDataWide(int16_t fieldNo, int32_t blockIdx, WideString& blobData) override {
    return FBaseRelation->ReadBlobDataWide(fieldNo, blockIdx, blobData);
  }
  TQvlSortDef* GetNativeSortDef() override { return FBaseRelation->GetNativeSortDef(); }
  int16_t Check(TQvlRelation* reportRelation, const TQvlProgFun& progFun) override {
    return FBaseRelation->Check(reportRelation, progFun);
  }
  bool CanRealDelete() override { return FBaseRelation->CanRealDelete(); }
  int32_t ClearDat() override { return FBaseRelation->ClearDat(); }
  int16_t Flush(int64_t newFileSize) override { return FBaseRelation->Flush(newFileSize); }
  int16_t Undo() override { return FBaseRelation->Undo(); }
  std::string GetBlobBaseDir(int16_t fieldNo) override {
    return FBaseRelation->GetBlobBaseDir(fieldNo);
  }
  // The table name filled in is the one the base reports, not FName.
  int16_t GetBaseField(int16_t fieldNo, std::string& tableName, std::string& columnName) override {
    return FBaseRelation->GetBaseField(fieldNo, tableName, columnName);
  }
  int32_t GetCapacity() override { return FBaseRelation->GetCapacity(); }
  int16_t MoveIndex(TQvlIndexNo from, TQvlIndexNo to) override {
    return FBaseRelation->MoveIndex(from, to);
  }
  int16_t FindFirstIndexInfo(TQvlIndexNo indexNo, TQvlLongIndexInfo& value) override {
    return FBaseRelation->FindFirstIndexInfo(indexNo, value);
  }
  int16_t FindNextIndexInfo(TQvlIndexNo indexNo, TQvlLongIndexInfo& value) override {
    return FBaseRelation->FindNextIndexInfo(indexNo, value);
  }
  int16_t FindLastIndexInfo(TQvlIndexNo indexNo, TQvlLongIndexInfo& value) override {
    return FBaseRelation->FindLastIndexInfo(indexNo, value);
  }
  int16_t FindPrevIndexInfo(TQvlIndexNo indexNo, TQvlLongIndexInfo& value) override {
    return FBaseRelation->FindPrevIndexInfo(indexNo, value);
  }
  int32_t GetFirstRecordNo() override { return FBaseRelation->GetFirstRecordNo(); }
  // Record numbers are shared with the base and the alias keeps no position. A scan may therefore
  // start under one name and go on under another with the same number.
  int32_t GetNextRecordNo(int32_t recNo) override { return FBaseRelation->GetNextRecordNo(recNo); }
  int32_t GetPrevRecordNo(int32_t recNo) override { return FBaseRelation->GetPrevRecordNo(recNo); }
  int32_t GetLastRecordNo() override { return FBaseRelation->GetLastRecordNo(); }
  // Automatic numbers are drawn from the base relation, so rows appended under different names
  // take them from one source.
  int16_t SetAutoNum(uint8_t* recBuffer) override { return FBaseRelation->SetAutoNum(recBuffer); }
  int16_t AdjustRecordId(uint8_t* recBuffer) override {
    return FBaseRelation->AdjustRecordId(recBuffer);
  }
  void CancelAutoNum(int32_t recordId) override { FBaseRelation->CancelAutoNum(recordId); }
  // The caller's buffer must hold GetRecordSize() bytes, which is the record size of the base.
  int16_t ReadRecord(int32_t recNo, uint8_t* recBuffer) override {
    return FBaseRelation->ReadRecord(recNo, recBuffer);
  }
  int32_t ReadNextRecords(int32_t afterRecNo, int32_t maxCount, uint8_t* buffer,
                          int32_t* recNos) override {
    return FBaseRelation->ReadNextRecords(afterRecNo, maxCount, buffer, recNos);
  }
  int16_t InitRecord(uint8_t* recBuffer, bool preset) override {
    return FBaseRelation->InitRecord(recBuffer, preset);
  }
  // The record is stored by the base relation. The alias does not tell its accessors here: they
  // hear of a change only when the base's notification arrives, which avoids telling them twice.
  int32_t AppendRecord(uint8_t* recBuffer, const TQvlBlobDataList& blobs) override {
    return FBaseRelation->AppendRecord(recBuffer, blobs);
  }
  int16_t ReplaceRecord(uint8_t* recBuffer, uint8_t* origRecBuffer, const TQvlBlobDataList& blobs,
                        int32_t recNo) override {
    return FBaseRelation->ReplaceRecord(recBuffer, origRecBuffer, blobs, recNo);
  }
  int16_t DeleteRecord(uint8_t* recBuffer, int32_t recNo) override {
    return FBaseRelation->DeleteRecord(recBuffer, recNo);
  }
  // Calculated by the base relation, not with the column copies held here. Changing a cloned
  // definition does not change the result.
  int16_t BerechneFormeln(uint8_t* recordPtr, TQvlCalculationPurposes purposes) override {
    return FBaseRelation->BerechneFormeln(recordPtr, purposes);
  }
  int32_t ReadNextRecordId() override { return FBaseRelation->ReadNextRecordId(); }
  int16_t WriteMemoString(uint8_t* recordPtr, int16_t fieldNo, const AnsiString& memoStr) override {
    return FBaseRelation->WriteMemoString(recordPtr, fieldNo, memoStr);
  }
  int16_t WriteBlobData(uint8_t* recordPtr, int16_t fieldNo, const AnsiString& blobData) override {
    return FBaseRelation->WriteBlobData(recordPtr, fieldNo, blobData);
  }
  int16_t WriteBlobDataWide(uint8_t* recordPtr, int16_t fieldNo,
                            const WideString& blobData) override {
    return FBaseRelation->WriteBlobDataWide(recordPtr, fieldNo, blobData);
  }
  // Emptied first, so the caller's old text cannot remain when the base returns without writing to
  // str.
  int16_t DoGetLinkString(int32_t recordId, std::string& str) override {
    str.clear();
    return FBaseRelation->DoGetLinkString(recordId, str);
  }
  using TQvlRelation::FindIndex;
  // This override alone would hide the other FindIndex overloads of TQvlRelation from callers of
  // this class; the using declaration above keeps them visible.
  TQvlSortNo FindIndex(const TQvlSortDef& indexDef, TQvlIndexFindOptions options,
                       bool& reverse) override {
    return FBaseRelation->FindIndex(indexDef, options, reverse);
  }
  int16_t FindFtIndexNo(const TQvlColumnNoList& columnNos) override {
    return FBaseRelation->FindFtIndexNo(columnNos);
  }
  std::string GetRealIndexName(const std::string& indexName) override {
    return FBaseRelation->GetRealIndexName(indexName);
  }
  int16_t GetFullTextIndexNo(const std::string& indexName) override {
    return FBaseRelation->GetFullTextIndexNo(indexName);
  }
  int32_t SearchFullText(const TQvlColumnNoList& columns, const std::string& searchExpression,
                         TQvlBitArray& result, int32_t mode, const TQvlProgFun& progress) override {
    return FBaseRelation->SearchFullText(columns, searchExpression, result, mode, progress);
  }
  // This and the two lock counts below describe the base relation, so they also cover use under
  // other names.
  int16_t NetUsers() override { return FBaseRelation->NetUsers(); }
  int16_t CountReadLocks() override { return FBaseRelation->CountReadLocks(); }
  int16_t CountWriteLocks() override { return FBaseRelation->CountWriteLocks(); }
  int16_t CheckUpdate() override { return FBaseRelation->CheckUpdate(); }
  // Must be matched with a BeginRead that succeeded, whether that was called here or on the base,
  // since both reach the same object.
  void EndRead() override { FBaseRelation->EndRead(); }
  void EndUpgrade() override { FBaseRelation->EndUpgrade(); }
  void EndWrite() override { FBaseRelation->EndWrite(); }
  void EndExclusive() override { FBaseRelation->EndExclusive(); }
  int16_t CheckEdit(int32_t recordNo, IRelationListener* excludedAccessor) override {
    return FBaseRelation->CheckEdit(recordNo, excludedAccessor);
  }
  int16_t SwitchEdit(int32_t from, int32_t to) override {
    return FBaseRelation->SwitchEdit(from, to);
  }
  int16_t EndEdit(int32_t recordNo) override { return FBaseRelation->EndEdit(recordNo); }
  void UpdateTable(int64_t changeCount, int32_t recordCount, int16_t indexCount) override {
    FBaseRelation->UpdateTable(changeCount, recordCount, indexCount);
  }

  // ---- IRelationListener: the base relation's notifications, passed on ----
  std::string GetTag() override { return "VirtualRelation_" + FStdName; }
  // Both record numbers are relayed unchanged, because the alias numbers its records exactly as
  // the base does.
  void RecordDeleted(int32_t deletedRecordNo, int32_t movedRecordNo) override;
  void RecordChanged(int32_t recordNo) override;
  void RelationChanged() override;
  void RelationEmptied() override;
  // allowed is both input and output: a refusal by an accessor of the alias travels back through
  // this reference to whoever asked.
  void CanRemoveIndex(TQvlIndexNo indexNo, bool& allowed) override;
  void IndexRemoved(TQvlIndexNo indexNo) override;
  // A question rather than a notice. It lets the base learn of an edit held by an accessor that is
  // registered only with the alias.
  bool IsEditing(int32_t recordNo) override;

private:
  // Set by DoOpen and cleared by a successful Close, independently of whether the base is open.
  bool FIsOpen = false;
  std::string FName;
  // Not owned: the destructor only unregisters from it. It is used without a null check from the
  // constructor on, so it must never be null.
  TQvlRelation* FBaseRelation;
};
