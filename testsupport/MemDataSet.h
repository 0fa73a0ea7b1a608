// A small in-memory dataset for the tests of the dataset framework, its reports and its
// data-aware controls, derived from TDataSet as the
// engine's components are: rows of native field data in insertion order, a cursor over
// the rows that its master shows, bookmarks by row id, blobs through streams, key
// editing, locate and lookup by scanning, and counters that make the next edit, post,
// delete or fetch fail with an EDatabaseError.
#pragma once

#include "DataSet.h"
#include "DataSource.h"

#include <map>
#include <string>
#include <vector>

class TMemDataSet : public TDataSet {
public:
  explicit TMemDataSet(TComponent* owner = nullptr);
  ~TMemDataSet() override;

  // Columns, given before the first open.
  void DefineField(const std::string& name, TFieldType type, int size = 0, bool required = false,
                   TFieldAttributes attributes = 0);

  // Rows written directly, as another user would (seen after Refresh).
  struct TRow {
    int32_t Id;
    std::vector<uint8_t> Data;
    std::map<int, std::vector<uint8_t>> Blobs; // by column index
  };
  std::vector<TRow>& Rows() { return FRows; }
  // Appends a row through the dataset (Append, values of the first fields but empty
  // ones, Post).
  void AddRow(const std::vector<Variant>& values);

  // Master-detail on same-named fields.
  void SetMasterSource(TDataSource* source) { FMasterLink.SetDataSource(source); }
  void SetMasterFields(const std::string& names) { FMasterLink.SetFieldNames(names); }

  // Key editing: SetKey enters the key state, GotoKey searches the value given to field.
  void SetKey();
  bool GotoKey(const std::string& fieldName);
  void Post() override;
  void Cancel() override;

  void SetReadOnly(bool value) { FReadOnly = value; }

  bool Locate(std::string_view keyFields, const Variant& keyValues,
              TLocateOptions options) override;
  Variant Lookup(std::string_view keyFields, const Variant& keyValues,
                 std::string_view resultFields) override;
  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  bool IsSequenced() override { return !(Filtered() && OnFilterRecord()); }
  void SetRecNo(int value) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;

  // Fault injection: the next n calls fail with EDatabaseError "Record locked".
  int FailEdit = 0, FailPost = 0, FailDelete = 0, FailInsert = 0;
  // The next n fetches fail (GetRecord with doCheck raises "Fetch failed").
  int FailFetch = 0;
  // Names of the internal operations in the order they ran.
  std::vector<std::string> Calls;

  // Exposed services for the buffer-ring tests.
  int TestBufferCount() const { return BufferCount(); }
  int TestActiveRecord() const { return ActiveRecord(); }
  int TestBufferedRecordCount() const { return BufferedRecordCount(); }
  int32_t TestBufferId(int index) const;

protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  int GetRecordSize() override { return FRecordSize; }
  void GetBookmarkData(TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void InternalFirst() override { FPos = -1; }
  void InternalLast() override { FPos = static_cast<int>(FView.size()); }
  void InternalGotoBookmark(const void* bookmark) override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  bool IsCursorOpen() const override { return FOpen; }
  void InternalRefresh() override;
  void InternalInsert() override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  int GetRecordCount() override;
  int GetRecNo() override;
  bool GetCanModify() const override { return !FReadOnly; }
  TDataSource* GetDataSource() const override { return FMasterLink.DataSource(); }
  void DoOnNewRecord() override;

private:
  struct TDef {
    std::string Name;
    TFieldType Type;
    int Size;
    bool Required;
    TFieldAttributes Attributes;
    int Offset = 0; // null flag byte, then the native data
    int NativeSize = 0;
  };
  TRecordBuffer GetActiveRecBuf();
  int32_t GetId(TRecordBuffer buffer) const;
  void SetId(TRecordBuffer buffer, int32_t id) const;
  uint8_t* FlagOf(TRecordBuffer buffer) const;
  int RowIndexOfId(int32_t id) const;
  int ViewPosOfId(int32_t id) const;
  void RebuildView();
  void FillBuffer(TRecordBuffer buffer, const TRow& row);
  bool AcceptedByFilter(TRecordBuffer buffer);
  // Runs read with the fields reading buffer (the filter state).
  template <class F> auto InFilterState(TRecordBuffer buffer, F read) {
    const TRecordBuffer saved = FFilterBuffer;
    FFilterBuffer = buffer;
    const TDataSetState state = SetTempState(dsFilter);
    struct Restore {
      TMemDataSet* Self;
      TRecordBuffer Saved;
      TDataSetState State;
      ~Restore() {
        Self->RestoreState(State);
        Self->FFilterBuffer = Saved;
      }
    } restore{this, saved, state};
    return read();
  }
  // A field's value in a row, read through the scratch buffer.
  Variant RowValue(int rowIndex, TField* field);
  int FindRow(std::string_view keyFields, const Variant& keyValues, TLocateOptions options);
  void StoreRecord(TRecordBuffer buffer, bool inserting);
  void Fail(int& counter, const char* what);
  void MasterChanged();

  std::vector<TDef> FDefs;
  std::vector<TRow> FRows;
  std::vector<int> FView; // row indexes the cursor walks
  int FPos = -1;          // -1 before the first, FView.size() after the last
  bool FOpen = false;
  bool FReadOnly = false;
  int FRecordSize = 0;
  int FRecBufSize = 0;
  int32_t FNextId = 0;
  TRecordBuffer FFilterBuffer = nullptr;
  TRecordBuffer FKeyBuffer = nullptr;
  TRecordBuffer FScratch = nullptr;
  std::map<TRecordBuffer, std::map<int, std::vector<uint8_t>>> FBlobEdits;
  TMasterDataLink FMasterLink;
};
