// The dataset: the framework's protocol between a cursor over records (the descendant)
// and everything that shows or changes them (fields, data sources, data links).
//
// The descendant supplies the cursor through the hooks below (record buffers, fetching,
// bookmarks, the internal operations) and the field data (GetFieldData, SetFieldData).
// The base keeps a window of fetched records, the buffer ring:
//
//   FBuffers[0 .. FBufferCount]   FBufferCount buffers plus one spare, allocated at open;
//                                 the spare (index FRecordCount) receives each fetch
//   FRecordCount                  buffers holding records, from index 0
//   FActiveRecord                 the buffer of the current record
//   FCurrentRecord                the buffer the cursor stands on, -1 when unknown
//
// Moving fetches into the spare and rotates the ring; a rotation by n positions is
// announced to the links as deDataSetScroll with -n, so a link's window keeps showing the
// same records. The buffer count is the largest that a data link asks for (a grid asks
// for its row count), at least 1.
//
// One dataset belongs to one thread.
#pragma once

#include "Classes.h"
#include "DbDefs.h"
#include "DbFields.h"
#include "DbTypes.h"
#include "Streams.h"
#include "Variants.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDataSet;
class TDataSource;
class TParams;

using TDataSetNotifyEvent = std::function<void(TDataSet& dataSet)>;
// The handler sets action: daFail raises the error, daAbort ends silently (EAbort),
// daRetry runs the operation again.
using TDataSetErrorEvent =
    std::function<void(TDataSet& dataSet, EDatabaseError& error, TDataAction& action)>;
using TFilterRecordEvent = std::function<void(TDataSet& dataSet, bool& accept)>;

class TDataSet : public TComponent {
public:
  explicit TDataSet(TComponent* owner = nullptr);
  // Descendants close the dataset in their own destructor (Close calls their hooks).
  ~TDataSet() override;

  // --- Opening -------------------------------------------------------------------------
  bool Active() const { return FState != dsInactive && FState != dsOpening; }
  // Opening runs BeforeOpen, opens the cursor, fetches the first records, enters the
  // browse state and runs AfterOpen and, with a record, AfterScroll. A failed open leaves
  // the dataset closed. Closing runs BeforeClose and AfterClose around it.
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return FState; }

  // --- Moving --------------------------------------------------------------------------
  // Every move first ends a pending change (CheckBrowseMode) and runs BeforeScroll and
  // AfterScroll around it.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves by up to distance records; returns how many it moved.
  int MoveBy(int distance);
  bool Bof() const { return FBOF; }
  bool Eof() const { return FEOF; }
  bool IsEmpty() const { return FActiveRecord >= FRecordCount; }
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool Found() const { return FFound; }
  // Ends a pending change, re-reads the records from the cursor and keeps the current
  // record current when it still exists.
  void Refresh();
  // Refills the buffers around the record the cursor stands on. With rmExact that record
  // must exist ("Record not found"); without it a record that is gone gives way to the
  // next one, else to the one before it (then Eof is set). With rmCenter the record comes
  // to the middle of the buffers.
  virtual void Resync(TResyncMode mode);
  // Puts the cursor on the current record / forgets where the cursor stands.
  void UpdateCursorPos();
  void CursorPosChanged() { FCurrentRecord = -1; }

  // --- Changing ------------------------------------------------------------------------
  // Insert adds a record before the current one, Append after the last; both run
  // BeforeInsert, BeforeScroll, OnNewRecord, AfterInsert and AfterScroll.
  void Insert();
  void Append();
  // Edit of an empty dataset inserts. BeforeEdit runs first; a failing InternalEdit goes
  // to OnEditError.
  void Edit();
  // Post outside edit or insert state raises "Dataset not in edit or insert mode". It
  // gathers the controls' pending values (deUpdateRecord), runs BeforePost, checks the
  // required fields, then InternalPost (failures go to OnPostError) and AfterPost.
  virtual void Post();
  virtual void Cancel();
  // Delete of an empty dataset raises "Cannot perform this operation on an empty
  // dataset"; in insert state it cancels. Failures go to OnDeleteError.
  void Delete();
  // Adds a record with the values of the first fields in one step (InternalAddRecord).
  void InsertRecord(const std::vector<Variant>& values) { AddRecordWithValues(values, false); }
  void AppendRecord(const std::vector<Variant>& values) { AddRecordWithValues(values, true); }
  // Ends a pending change: posts it when modified, else cancels it; posts key values.
  void CheckBrowseMode();
  // Asks the controls for their pending values (deUpdateRecord).
  void UpdateRecord();
  bool Modified() const { return FModified; }
  bool CanModify() const { return GetCanModify(); }

  // --- Bookmarks -----------------------------------------------------------------------
  // A bookmark of the current record; empty when there is none (an empty dataset, an
  // inserted record).
  TBookmark GetBookmark();
  TBookmark Bookmark() { return GetBookmark(); }
  // Makes the record of the bookmark current (an empty bookmark does nothing; one of
  // another size raises "Invalid bookmark").
  void GotoBookmark(const TBookmark& bookmark);
  void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
  void FreeBookmark(TBookmark& bookmark) const { bookmark.clear(); }
  bool BookmarkAvailable();
  virtual bool BookmarkValid(const TBookmark& bookmark);
  // -1, 0 or 1 in the dataset's order; a missing bookmark sorts after a present one.
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);

  // --- Counting ------------------------------------------------------------------------
  int RecordCount() { return GetRecordCount(); }
  int RecNo() { return GetRecNo(); }
  // Makes the record of that sequence number current (nothing by default).
  virtual void SetRecNo(int value) { (void)value; }

  // --- Controls ------------------------------------------------------------------------
  // While disabled the data sources hear nothing; enabling again tells them the state
  // (when it changed) and that the data changed.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount != 0; }
  int BlockReadSize() const { return FBlockReadSize; }
  // A positive size enters the block-read state (moves tell no control), 0 leaves it.
  void SetBlockReadSize(int value);

  // --- Fields --------------------------------------------------------------------------
  TFields& Fields() const { return *FFields; }
  int FieldCount() const { return FFields->Count(); }
  TField* FindField(std::string_view name) const { return FFields->FindField(name); }
  // Raises EDatabaseError "Field '%s' not found" after the dataset's name.
  TField* FieldByName(std::string_view name) const { return FFields->FieldByName(name); }
  TField* FieldByNumber(int fieldNo) const { return FFields->FieldByNumber(fieldNo); }
  void GetFieldNames(TStrings& list) const;
  // The fields named in a ';'-separated list (blanks around names ignored, double quotes
  // group a name); an unknown name raises the not-found error.
  void GetFieldList(std::vector<TField*>& list, std::string_view fieldNames) const;
  // One field's value, or an array of the values of a ';'-separated list.
  Variant FieldValues(std::string_view fieldNames) const;
  void SetFieldValues(std::string_view fieldNames, const Variant& values);
  TFieldDefs& FieldDefs() const { return *FFieldDefs; }
  TCheckConstraints& Constraints() const { return *FConstraints; }
  // The fields were made from the field definitions at open (and go at close).
  bool DefaultFields() const { return FDefaultFields; }
  // OnCalcFields also runs after every change of a data field in edit or insert state.
  bool AutoCalcFields() const { return FAutoCalcFields; }
  void SetAutoCalcFields(bool value) { FAutoCalcFields = value; }
  // The field class for a field type.
  virtual TFieldClass GetFieldClass(TFieldType type) const;
  // The numeric fields that hold amounts: the fields made from the definitions at open
  // show them in the amount format (TNumericField::AmountFormat). Names not among the
  // fields are passed over.
  const std::vector<std::string>& AmountFieldNames() const { return FAmountFieldNames; }
  void SetAmountFieldNames(std::vector<std::string> names) { FAmountFieldNames = std::move(names); }

  // --- Filter --------------------------------------------------------------------------
  const std::string& Filter() const { return FFilterText; }
  void SetFilter(const std::string& text) { SetFilterText(text); }
  bool Filtered() const { return FFiltered; }
  virtual void SetFiltered(bool value);
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  virtual void SetFilterOptions(TFilterOptions options);
  const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
  virtual void SetOnFilterRecord(TFilterRecordEvent handler);

  // --- Searching -----------------------------------------------------------------------
  // keyFields: ';'-separated names; keyValues: one value, or an array with one per name.
  virtual bool Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options);
  virtual Variant Lookup(std::string_view keyFields, const Variant& keyValues,
                         std::string_view resultFields);

  // --- Record data (the descendant's) ----------------------------------------------------
  // The field's native data of the buffer that the state selects (see DbFields.h); false
  // without a value. buffer may be null to ask only whether there is a value.
  virtual bool GetFieldData(TField* field, void* buffer) = 0;
  // Stores native data (null: no value) into the buffer that the state selects; the
  // descendant checks the state, validates (TField::Validate) and tells the change
  // (DataEvent deFieldChange).
  virtual void SetFieldData(TField* field, const void* buffer) = 0;
  // A stream over a blob field's contents in the buffer of the state; none by default.
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);
  // Reads the record the cursor stands on into buffer; false when there is none.
  virtual bool GetCurrentRecord(TRecordBuffer buffer);
  // Record numbers (RecNo) are positions the cursor can go to directly.
  virtual bool IsSequenced() { return false; }

  // --- Data sources --------------------------------------------------------------------
  // The master data source of a detail dataset, if any.
  TDataSource* DataSource() const { return GetDataSource(); }
  // True when following master data sources from dataSource reaches this dataset.
  bool IsLinkedTo(const TDataSource* dataSource) const;

  // --- Provider support ----------------------------------------------------------------
  virtual std::string PSGetKeyFields();
  virtual std::string PSGetTableName() { return std::string(); }
  virtual bool PSIsSQLBased() { return false; }
  virtual bool PSIsSQLSupported() { return false; }
  virtual std::string PSGetQuoteChar() { return "\""; }
  virtual TParams* PSGetParams() { return nullptr; }
  virtual void PSSetParams(TParams& params) { (void)params; }
  // Runs a statement with parameters; returns the rows affected. Not supported here.
  virtual int PSExecuteStatement(const std::string& sql, TParams* params);
  virtual void PSReset();

  // --- Events --------------------------------------------------------------------------
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnNewRecord, OnCalcFields;
  TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

protected:
  // --- Hooks of the record buffers and the cursor ----------------------------------------
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
  // Reads the current, next or prior record into buffer. With doCheck a failure raises;
  // without it a failure answers grError.
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  // Clears a buffer for a new record.
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  // InternalInitRecord, calculated fields cleared, flag bfInserted.
  virtual void InitRecord(TRecordBuffer buffer);
  virtual int GetRecordSize() { return 0; }
  // BookmarkSize() bytes of bookmark data of a buffer.
  virtual void GetBookmarkData(TRecordBuffer buffer, void* data) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const void* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
  // Puts the cursor before the first / after the last record.
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalGotoBookmark(const void* bookmark) = 0;
  // Puts the cursor on the record held in buffer.
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  // Opens the cursor before the first record: IsCursorOpen becomes true first, then the
  // field definitions are read (FieldDefs().Update()), the default fields made when
  // DefaultFields() (CreateFields), the fields bound (BindFields) and BookmarkSize set.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalHandleException() {}
  virtual void InternalRefresh() {}
  virtual void InternalInsert() {}
  virtual void InternalEdit() {}
  virtual void InternalPost() = 0;
  // Ends a change in edit or insert state without storing it.
  virtual void InternalCancel() {}
  virtual void InternalDelete() = 0;
  // Stores buffer as a new record in one step (InsertRecord, AppendRecord).
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append);
  virtual void ClearCalcFields(TRecordBuffer buffer) { (void)buffer; }
  virtual void RefreshInternalCalcFields(TRecordBuffer buffer) { (void)buffer; }
  // Computes the calculated fields of buffer (the state is dsCalcFields).
  virtual void CalculateFields(TRecordBuffer buffer);
  virtual int GetRecordCount() { return -1; }
  virtual int GetRecNo() { return -1; }
  virtual bool GetCanModify() const { return true; }
  // Moves to the first, last, next or prior record of the filter (FindFirst ...); the
  // answer is also kept as Found.
  virtual bool FindRecord(bool restart, bool goForward);
  // Opens the cursor; infoQuery opens it only to read the field definitions.
  virtual void OpenCursor(bool infoQuery);
  virtual void CloseCursor();
  virtual void SetFilterText(const std::string& text);
  virtual TDataSource* GetDataSource() const { return nullptr; }
  // Tells the data sources (and through them the links) of an event.
  virtual void DataEvent(TDataEvent event, intptr_t info);
  // A definition collection of this dataset changed.
  virtual void DefChanged(TDefCollection* sender) { (void)sender; }
  // Refills the index definitions (TIndexDefs::Update).
  virtual void UpdateIndexDefs() {}
  void Loaded() override;

  virtual void DoBeforeOpen() { Fire(BeforeOpen); }
  virtual void DoAfterOpen() { Fire(AfterOpen); }
  virtual void DoBeforeClose() { Fire(BeforeClose); }
  virtual void DoAfterClose() { Fire(AfterClose); }
  virtual void DoBeforeInsert() { Fire(BeforeInsert); }
  virtual void DoAfterInsert() { Fire(AfterInsert); }
  virtual void DoBeforeEdit() { Fire(BeforeEdit); }
  virtual void DoAfterEdit() { Fire(AfterEdit); }
  virtual void DoBeforePost() { Fire(BeforePost); }
  virtual void DoAfterPost() { Fire(AfterPost); }
  virtual void DoBeforeCancel() { Fire(BeforeCancel); }
  virtual void DoAfterCancel() { Fire(AfterCancel); }
  virtual void DoBeforeDelete() { Fire(BeforeDelete); }
  virtual void DoAfterDelete() { Fire(AfterDelete); }
  virtual void DoBeforeScroll() { Fire(BeforeScroll); }
  virtual void DoAfterScroll() { Fire(AfterScroll); }
  virtual void DoBeforeRefresh() { Fire(BeforeRefresh); }
  virtual void DoAfterRefresh() { Fire(AfterRefresh); }
  virtual void DoOnNewRecord() { Fire(OnNewRecord); }
  virtual void DoOnCalcFields() { Fire(OnCalcFields); }

  // --- Services for descendants --------------------------------------------------------
  TRecordBuffer ActiveBuffer() const {
    return FBuffers.empty() ? nullptr : FBuffers[FActiveRecord];
  }
  TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
  // The spare buffer (the next fetch's target), free for temporary reads.
  TRecordBuffer TempBuffer() const { return FBuffers.empty() ? nullptr : FBuffers[FRecordCount]; }
  // The buffer at a position of the ring (0 .. BufferCount()).
  TRecordBuffer Buffers(int index) const { return FBuffers.at(static_cast<size_t>(index)); }
  int BufferCount() const { return FBufferCount; }
  int ActiveRecord() const { return FActiveRecord; }
  int CurrentRecord() const { return FCurrentRecord; }
  // Buffers holding records.
  int BufferedRecordCount() const { return FRecordCount; }
  int BookmarkSize() const { return FBookmarkSize; }
  void SetBookmarkSize(int size) { FBookmarkSize = size; }
  // Bytes of the calculated-field area: per calculated field a flag byte and its data.
  int CalcFieldsSize() const { return FCalcFieldsSize; }
  bool HasInternalCalcFields() const { return FInternalCalcFields; }

  void SetState(TDataSetState state);
  // A state for reading another buffer (dsCalcFields, dsFilter, ...) without telling
  // anyone; RestoreState returns to the saved one.
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState state);
  void SetModified(bool value) { FModified = value; }
  void SetFound(bool value) { FFound = value; }
  // Puts the cursor on the record of a buffer by its bookmark flag.
  void SetCurrentRecord(int index);
  void ClearBuffers();
  void ActivateBuffers();
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  // Runs the calculated fields of a buffer in the calc-fields state.
  void GetCalcFields(TRecordBuffer buffer);
  // Fields from the field definitions, bound to their columns.
  void CreateFields();
  void DestroyFields();
  // Binds the fields to the field definitions (column numbers, calculated-field offsets).
  void BindFields(bool binding);
  // Reads the field definitions, opening the cursor for information only when closed.
  void InitFieldDefs();
  void CheckActive() const;
  void CheckInactive() const;
  void CheckCanModify() const;
  // Raises "Field '%s' must have a value" for a required data field without a value.
  void CheckRequiredFields();
  // Runs operation; an EDatabaseError goes to the error event, which may retry it.
  void CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& errorEvent);
  // Ends each field's pending-change state (after post, cancel and close).
  void FreeFieldBuffers();
  void Fire(const TDataSetNotifyEvent& event) {
    if (event) event(*this);
  }

private:
  friend class TField;
  friend class TFields;
  friend class TFieldDefs;
  friend class TIndexDefs;
  friend class TDefCollection;
  friend class TDataSource;
  friend class TDataLink;

  void DoInternalOpen();
  void CloseCursorAfterFailure();
  void MoveToEnd(bool last);
  void ChangeFilterSetting(const std::function<void()>& store);
  void SetBufListSize(int size);
  void SetBufferCount(int count);
  void UpdateBufferCount();
  void MoveBuffer(int fromIndex, int toIndex);
  void SetActiveRecord(int index) { FActiveRecord = index; }
  void UpdateCalcFields(TField* field);
  void BeginInsertAppend();
  void EndInsertAppend();
  void AddRecordWithValues(const std::vector<Variant>& values, bool append);
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);

  std::unique_ptr<TFields> FFields;
  std::unique_ptr<TFieldDefs> FFieldDefs;
  std::unique_ptr<TCheckConstraints> FConstraints;
  std::vector<TDataSource*> FDataSources;

  std::vector<TRecordBuffer> FBuffers;
  int FBufferCount = 0;
  int FRecordCount = 0;
  int FActiveRecord = 0;
  int FCurrentRecord = -1;
  TRecordBuffer FCalcBuffer = nullptr;
  bool FBOF = true;
  bool FEOF = true;

  TDataSetState FState = dsInactive;
  TDataSetState FDisableState = dsInactive;
  TDataEvent FEnableEvent = deDataSetChange;
  int FDisableCount = 0;
  int FTempStateCount = 0;
  int FBlockReadSize = 0;
  int FBookmarkSize = 0;
  int FCalcFieldsSize = 0;
  bool FInternalCalcFields = false;
  bool FModified = false;
  bool FFound = false;
  bool FDefaultFields = false;
  std::vector<std::string> FAmountFieldNames;
  bool FAutoCalcFields = true;
  bool FStreamedActive = false;

  std::string FFilterText;
  bool FFiltered = false;
  TFilterOptions FFilterOptions = 0;
  TFilterRecordEvent FOnFilterRecord;
};
