// TQvlDataSet: the base of the engine's dataset components. It plugs an engine cursor (a
// table handle of the flat interface) into the dataset framework: it lays out the record
// buffers, fetches and moves through the cursor, converts field values between the
// framework's native buffers and the engine's record image, keeps memo and blob contents
// in a per-buffer cache, shows link and relation columns as texts, and carries inserts,
// edits, posts, cancels, deletes, filters, selections and Locate down to the cursor.
//
// A record buffer (FRecBufSize bytes) holds, in this order:
//   [0, FRecordSize)            the engine's record image, as the cursor reads and writes it
//   calculated-field area       per calculated field a flag byte (1 = value) and its value
//   FBlobCacheOfs               (at a multiple of 4) int32 slot in FBlobInfoList, -1 = none
//   FRelationsOfs               int32 slot in FRelationInfoList, -1 = none
//   FRecInfoOfs                 the record information (TQvlRecInfo): sequence number
//                               (0 not yet known, -1 cleared), bookmark flag, record number
//                               (the bookmark), deleted flag
// A bookmark is the 4-byte record number.
//
// Descendants (the table and query components) obtain the table handle in OpenHandle.
// One dataset belongs to one thread.
#pragma once

#include "DataSet.h"
#include "QvlDbTypes.h"
#include "QvlDbUtils.h"
#include "QvlDefinitions.h"
#include "QvlTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TQvlDatabase;
class TQvlDataSet;
class TQvlFieldDef;

// Where the cursor stands when it is on no record: before the first or after the last.
enum TOutOfTableState : uint8_t { ootNone, ootBOT, ootEOT };
// How the cursor evaluates the dataset's filter text: the default and tfeAuto and
// tfeStatic build the list of matching records at once, tfeIncremental tests while moving.
enum TQvlFilterMethod : uint8_t { tfeDefault, tfeAuto, tfeStatic, tfeIncremental };
// The key buffers of key editing.
enum TKeyIndex : uint8_t { kiLookup, kiRangeStart, kiRangeEnd };
// The format of a blob's contents (stored in its 2-byte header).
enum TQvlBlobFormat : uint8_t { tbfUnknown, tbfBMP, tbfPCX, tbfWAV, tbfWMF, tbfGIF, tbfJPG, tbfPNG };

// Resolves a link text to a record id: set recordId and clear cancel to accept.
using TResolveLinkEvent = std::function<void(TQvlDataSet& sender, int fieldNo, const std::string& text,
                                             int32_t& recordId, bool& cancel)>;
// A field write failed: daFail re-raises, daAbort ends silently, daRetry goes on without
// the value.
using TQvlWriteFieldErrorEvent =
    std::function<void(TQvlDataSet& sender, TField& field, std::exception& error, TDataAction& action)>;

// The contents of one memo, wide-memo or blob column in one record buffer.
struct TBlobInfo {
  std::vector<uint8_t> Data;
  bool Loaded = false;   // Data holds the engine's contents (or their replacement)
  bool Modified = false; // must be written at post
};

// One link of a relation column: as stored (-1 new) and as edited (0 removed).
struct TRelation {
  int32_t OldRecordId = -1;
  int32_t NewRecordId = 0;
  std::string Indication;
};

// The links of one relation column of one record buffer; entries may be empty slots.
class TRelations {
public:
  void Clear() { FRelationList.clear(); }
  void RemoveAllLinks();
  // Sets entry index (growing the list), keeping its stored id.
  void SetLink(int index, int32_t recordId, const std::string& indication);
  void AddStored(int32_t recordId, const std::string& indication);
  // The indications of the entries linked now, joined by '/'.
  std::string Text() const;
  std::vector<std::unique_ptr<TRelation>>& Items() { return FRelationList; }

private:
  std::vector<std::unique_ptr<TRelation>> FRelationList;
};

// The routines that open a record's relation table and change one of its entries; the
// flat interface's QvlTableCreateRelTable and QvlTableChangeRelEntry once they exist
// there. Until set, relation columns fail with "Creating access to relations".
struct TQvlRelationTableRoutines {
  int16_t (*CreateRelTable)(int16_t tableHdl, const void* recordBuf, const char16_t* fieldName) = nullptr;
  int16_t (*ChangeRelEntry)(int16_t tableHdl, int32_t primAutoNo, int32_t oldAutoNo,
                            int32_t newAutoNo) = nullptr;
};
void SetRelationTableRoutines(const TQvlRelationTableRoutines& routines);

class TQvlDataSet : public TDataSet, public TQvlDataSetHooks {
public:
  explicit TQvlDataSet(TComponent* owner = nullptr);
  ~TQvlDataSet() override;

  // --- Properties ----------------------------------------------------------------------
  int16_t Handle() const { return FTableHdl; }
  // The record number of the current record: 0 while inserting, -1 for an empty dataset.
  int32_t RecordNo();
  void SetRecordNo(int32_t value);
  // The database component of DatabaseName, found or created (and connected).
  TQvlDatabase* Database() { return CheckDatabase(); }
  const std::string& DatabaseName() const override { return FDatabaseName; }
  void SetDatabaseName(const std::string& name) override;
  const std::string& FilterW() const { return FFilterW; }
  virtual void SetFilterW(const std::string& text);
  const std::string& WordFilter() const { return FWordFilter; }
  virtual void SetWordFilter(const std::string& words);
  TQvlFilterMethod FilterMethod() const { return FFilterMethod; }
  void SetFilterMethod(TQvlFilterMethod method) { FFilterMethod = method; }
  bool ResolveAlways() const { return FResolveAlways; }
  void SetResolveAlways(bool value) { FResolveAlways = value; }
  bool CacheBlobs() const { return FCacheBlobs; }
  void SetCacheBlobs(bool value) { FCacheBlobs = value; }
  // "6.1.9/<engine major>.<minor>.<release>".
  std::string Version() const;
  int32_t TableLevel() const { return FTableLevel; }
  TQvlFieldDefs& FieldDefsQvl() { return *FFieldDefsQvl; }
  TQvlForeignKeyDefs& ForeignKeyDefs() { return *FForeignKeyDefs; }
  TResolveLinkEvent OnResolveLink;
  TQvlWriteFieldErrorEvent OnWriteFieldError;
  TQvlProgressEvent OnProgress;

  // --- Operations ----------------------------------------------------------------------
  // Appends a copy of the current record (written even when no field changes).
  void AppendCopy();
  // Hands the active buffer to the cursor with its blobs and relation links.
  void WriteRecord();
  // Puts the cursor on the active record and hands it pending values, so that code run in
  // the engine sees them.
  void BeginStoredProcedure();
  void Invalidate() { SetModified(true); }
  Variant CalcExpression(const std::string& expression);
  // Whether the condition holds for the active row: tokenized for this table, evaluated on
  // the cursor synced to the row. A condition that does not tokenize, or an evaluation the
  // engine refuses (a local session answers -187, not supported), raises "Evaluating
  // condition '%s'" with the engine's code.
  bool IsConditionValid(const std::string& condition);
  int32_t GetEnumValue(int16_t fieldNo, const std::string& valueName);
  // Writes the records (through a batch move) into a file of that format; answers the
  // number of rows written.
  int32_t SaveToFile(const std::string& fileName, TQvlTableFormat format);

  // --- Filters, selections, searching --------------------------------------------------
  virtual void ApplyFilter(const std::string& filterText, const std::string& wordFilter,
                           TFilterOptions options);
  void SetFiltered(bool value) override;
  void SetFilterOptions(TFilterOptions options) override;
  void SetOnFilterRecord(TFilterRecordEvent handler) override;
  void AddToSelection(int32_t recNo);
  void AddToSelection(const std::string& filter);
  void RemoveFromSelection(int32_t recNo);
  void RemoveFromSelection(const std::string& filter);
  void IntersectSelection(const std::string& filter);
  void ClearSelection();
  bool IsSelected(int32_t recNo);
  void ActivateSelection();
  bool Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options) override;
  Variant Lookup(std::string_view keyFields, const Variant& keyValues,
                 std::string_view resultFields) override;
  // Assigns expressions to fields of the records of filter; answers the records changed.
  int32_t Replace(const std::string& filter, const std::string& fieldNames,
                  const std::string& expressions);
  // The condition Locate and Lookup hand to the cursor, and the mode they use.
  std::string LocateCondition(std::string_view keyFields, const Variant& keyValues,
                              TLocateOptions options);
  int16_t LocateMode(TLocateOptions options) const;
  // The mode ApplyFilter hands to the cursor for the current method and options.
  int16_t FilterMode(TFilterOptions options) const;

  // --- Blobs and links -----------------------------------------------------------------
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  // Makes a blob field's contents a link to a file inside the database directory.
  void LinkBlob(TField* field, const std::string& fileName);
  std::string GetLinkedBlobFileName(TField* field);
  int32_t GetLinkData(TField* field);
  void SetLinkData(TField* field, int32_t recordId);

  // --- Framework -----------------------------------------------------------------------
  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  bool GetCurrentRecord(TRecordBuffer buffer) override;
  bool IsSequenced() override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  void SetRecNo(int value) override;
  TFieldClass GetFieldClass(TFieldType type) const override;
  void Post() override;
  void Cancel() override;

  // --- Database component hooks --------------------------------------------------------
  int16_t TableHandle() const override { return FTableHdl; }
  const TQvlProgressEvent& ProgressHandler() const override { return OnProgress; }
  void RecordMoved(int32_t recNoA, int32_t recNoB) override;
  void RefreshFromEngine() override;

  // The engine session of the database component (0 without one).
  int16_t SessionHandle() const;
  TOutOfTableState OutOfTableState() const { return FOutOfTableState; }

  // Internal services of the blob streams and field classes.
  TRecordBuffer GetActiveRecBuf();
  TQvlFieldDef* ColumnDef(const TField* field);
  std::vector<uint8_t>& GetBlobData(TField* field, TRecordBuffer buffer);
  void SetBlobData(TField* field, TRecordBuffer buffer, std::vector<uint8_t> bytes);
  void WriteBlobBytes(TField* field, TRecordBuffer buffer, size_t count, const void* source,
                      size_t position);
  TBlobInfo* BlobInfo(TField* field, TRecordBuffer buffer);
  void FieldChanged(TField* field) { DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field)); }

protected:
  // Obtains FTableHdl (opens the cursor); the table and query components override it.
  virtual void OpenHandle() {}
  void SetTableHandle(int16_t handle) { FTableHdl = handle; }
  TQvlDatabase* CheckDatabase();
  // Raises for a negative engine code with the operation text (format and arguments).
  void CheckDataSetResult(int32_t code, std::string_view operation,
                          std::initializer_list<TFormatArg> args = {});
  void RegisterWithDatabase();
  void UnregisterFromDatabase();
  void ClearDataSetBuffer(TRecordBuffer buffer);
  void FillRecordBuffer(TRecordBuffer buffer);
  void SyncCursor(int32_t recNo);
  int32_t MoveWithFilter(int32_t delta, bool restart, bool useMarks);
  void EnterKeyMode(TKeyIndex index, bool clear);
  void LeaveKeyMode();
  TRecordBuffer KeyBuffer(TKeyIndex index) const { return FKeyBuffers[index]; }
  void SetKeyBuffer(TKeyIndex index, TRecordBuffer buffer) { FKeyBuffers[index] = buffer; }
  TKeyIndex CurrentKeyIndex() const { return FCurrentKeyIndex; }
  void SetCurrentKeyIndex(TKeyIndex index) { FCurrentKeyIndex = index; }
  void SetOutOfTableState(TOutOfTableState state) { FOutOfTableState = state; }
  void SetTableLevelValue(int32_t level) { FTableLevel = level; }
  bool FilterUpdated() const { return FFilterUpdated; }
  void SetFilterUpdated(bool value) { FFilterUpdated = value; }
  int RecordSize() const { return FRecordSize; }
  int RecBufSize() const { return FRecBufSize; }

  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  void InternalInitRecord(TRecordBuffer buffer) override { ClearDataSetBuffer(buffer); }
  int GetRecordSize() override { return FRecordSize; }
  void GetBookmarkData(TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalGotoBookmark(const void* bookmark) override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void OpenCursor(bool infoQuery) override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  bool IsCursorOpen() const override { return FTableHdl > 0; }
  void InternalRefresh() override;
  void InternalInsert() override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  int GetRecordCount() override;
  int GetRecNo() override;
  bool GetCanModify() const override { return FCanModify; }
  bool FindRecord(bool restart, bool goForward) override;
  void SetFilterText(const std::string& text) override { SetFilterW(text); }

private:
  // The record information at the end of a record buffer (packed: its bytes are the
  // buffer's layout).
#pragma pack(push, 1)
  struct TQvlRecInfo {
    int32_t SequenceNo;
    uint8_t BookmarkFlag;
    int32_t RecordNo;
    uint8_t Deleted;
  };
#pragma pack(pop)
  TQvlRecInfo& RecInfo(TRecordBuffer buffer) const;
  int32_t& BlobSlot(TRecordBuffer buffer) const;
  int32_t& RelationSlot(TRecordBuffer buffer) const;
  TGetResult Fetch(TRecordBuffer buffer, TGetMode mode, bool doCheck);
  bool FilterAccepts(TRecordBuffer buffer);
  // Runs OnFilterRecord on buffer in the filter state; answers whether it accepts.
  bool RunFilterHandler(TRecordBuffer buffer);
  // Moves the cursor to the first record of a Locate condition; false when none.
  bool LocateRecord(const std::string& condition, int16_t mode);
  void ReleaseBlobCache(TRecordBuffer buffer);
  void ReleaseRelations(TRecordBuffer buffer);
  std::vector<uint8_t> LoadBlob(TField* field, TRecordBuffer buffer);
  void WriteBlobs();
  int BlobFieldIndex(const TField* field) const;
  TRelations& GetRelations(TField* field, TRecordBuffer buffer);
  void ReadRelations(TField* field, TRecordBuffer buffer, TRelations& relations);
  // Opens the relation table of a relation column for the record in buffer.
  int16_t OpenRelationTable(TField* field, TRecordBuffer buffer);
  void WriteRelations();
  std::string LinkText(int16_t tableHdl, int16_t fieldNo, int32_t recordId);
  // The record id of a link text (0 for none); false when the text stays unresolved and
  // failIfUnresolved is not set.
  bool ResolveLink(TField* field, const std::string& text, int32_t& recordId, bool failIfUnresolved);
  bool ReadDataField(TField* field, const TQvlFieldDef& def, TRecordBuffer buffer, void* out);
  void WriteDataField(TField* field, const TQvlFieldDef& def, TRecordBuffer buffer, const void* value);
  // The directory linked blob files are resolved against and must stay inside.
  std::string BlobDirectory();
  void CheckBrowseModeForFilter();

  bool FCacheBlobs = true;
  int FRecordSize = 0;
  int FBlobCacheOfs = 0;
  int FRelationsOfs = 0;
  int FRecInfoOfs = 0;
  int FRecBufSize = 0;
  std::vector<std::vector<TBlobInfo>> FBlobInfoList;
  std::vector<std::vector<std::unique_ptr<TRelations>>> FRelationInfoList;
  std::vector<bool> FRelationSlotUsed;
  int32_t FFilteredRecordCount = -1;
  std::unique_ptr<TQvlFieldDefs> FFieldDefsQvl;
  std::unique_ptr<TQvlForeignKeyDefs> FForeignKeyDefs;
  bool FResolveAlways = false;
  TQvlFilterMethod FFilterMethod = tfeDefault;
  TRecordBuffer FFilterBuffer = nullptr;
  std::string FWordFilter;
  std::vector<uint8_t> FFieldBuffer;
  int32_t FCopyBaseRecordNo = 0;
  int32_t FTableLevel = 6;
  bool FCanModify = false;
  int16_t FTableHdl = 0;
  std::string FDatabaseName;
  TQvlDatabase* FDatabase = nullptr;
  bool FRegistered = false;
  TOutOfTableState FOutOfTableState = ootNone;
  std::string FFilterW;
  bool FFilterUpdated = false;
  TRecordBuffer FKeyBuffers[3] = {nullptr, nullptr, nullptr};
  TKeyIndex FCurrentKeyIndex = kiLookup;
  std::vector<int> FBlobFieldIndexes; // by field number - 1: position among blob fields, -1
  int FBlobFieldCount = 0;
};
