/*
 * Serves rows held in FRows as packed field bytes to the dataset framework, which asks for them
 * one buffer at a time. FView lists the indexes of the rows the master link lets through, FPos
 * walks that list, and GetRecord copies the row found there into a buffer and drops those the
 * filter rejects. Behind the fields' bytes each buffer carries the id of its row and a bookmark
 * flag, and through this id edits, deletes and bookmarks find their row again. Field reads and
 * writes go to the buffer that GetActiveRecBuf picks for the current state; StoreRecord alone
 * carries an edited buffer back to FRows. Since FView holds indexes and not ids, it must be built
 * again after rows are inserted or erased.
 */
#include "MemDataSet.h"

#include "DbConsts.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes a value takes in the record, without its null flag. Text has room for a terminator: an
// ftString of size 10 takes 11 bytes, an ftWideString of size 10 takes 22. A type not listed gets
// 0, so only its flag byte lies in the record.
int NativeSize(TFieldType type, int size) {
  switch (type) {
  case ftString:
  case ftGuid:
    return size + 1;
  case ftWideString:
    return (size + 1) * 2;
  case ftSmallint:
  case ftWord:
  case ftBoolean:
    return 2;
  case ftInteger:
  case ftAutoInc:
  case ftDate:
  case ftTime:
    return 4;
  case ftLargeint:
  case ftFloat:
  case ftCurrency:
  case ftDateTime:
    return 8;
  default:
    return 0; // blobs live beside the record
  }
}

// A stream over bytes: a copy for reading, or the buffer's pending contents for writing,
// with a notice when a writing stream closes.
class TMemBlobStream : public TStream {
public:
  // For writing: data is not owned and must outlive the stream. The presence of onClose is also
  // what makes the stream writable.
  TMemBlobStream(std::vector<uint8_t>* data, std::function<void()> onClose)
      : FData(data), FOnClose(std::move(onClose)) {}
  // For reading: FData points at the stream's own FCopy, so later changes to the row do not reach
  // an open stream.
  explicit TMemBlobStream(std::vector<uint8_t> copy) : FCopy(std::move(copy)), FData(&FCopy) {}
  ~TMemBlobStream() override {
    // The change event may raise; a destructor hands that to the program's handler.
    try {
      if (FOnClose) FOnClose();
    } catch (...) {
      ApplicationHandleException(std::current_exception());
    }
  }
  int32_t Read(void* buffer, int32_t count) override {
    // After a seek past the end the difference is negative and the clamp gives 0. With 10 bytes,
    // position 8 and a count of 5, 2 bytes are read.
    const int64_t n = std::clamp<int64_t>(int64_t(FData->size()) - FPos, 0, count);
    if (n > 0) std::memcpy(buffer, FData->data() + FPos, static_cast<size_t>(n));
    FPos += n;
    return static_cast<int32_t>(n);
  }
  int32_t Write(const void* buffer, int32_t count) override {
    if (!FOnClose) return 0;
    // Grows only when the write passes the end: 4 bytes at position 6 of 8 make 10. A gap left by
    // an earlier seek is filled with zeros.
    if (FData->size() < static_cast<size_t>(FPos + count))
      FData->resize(static_cast<size_t>(FPos + count));
    if (count > 0) std::memcpy(FData->data() + FPos, buffer, static_cast<size_t>(count));
    FPos += count;
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                         : origin == TSeekOrigin::soCurrent ? FPos
                                                            : int64_t(FData->size());
    // A position before the start becomes 0; one past the end is kept, and Read and Write deal
    // with it.
    FPos = std::max<int64_t>(0, base + offset);
    return FPos;
  }
  void SetSize(int64_t) override {}

private:
  std::vector<uint8_t> FCopy;
  std::vector<uint8_t>* FData;
  std::function<void()> FOnClose;
  int64_t FPos = 0;
};

} // namespace

TMemDataSet::TMemDataSet(TComponent* owner) : TDataSet(owner), FMasterLink(this) {
  FMasterLink.OnMasterChange = [this] { MasterChanged(); };
  FMasterLink.OnMasterDisable = [this] { MasterChanged(); };
}

TMemDataSet::~TMemDataSet() {
  // Closing must happen here: once the base destructor runs, virtual calls no longer reach this
  // class's InternalClose and FreeRecordBuffer.
  Destroying();
  Close();
}

void TMemDataSet::DefineField(const std::string& name, TFieldType type, int size, bool required,
                              TFieldAttributes attributes) {
  // Offset and NativeSize stay 0 until InternalOpen lays out the record.
  FDefs.push_back({name, type, size, required, attributes});
}

// Values go to the fields by position, so there may be no more of them than fields. An empty
// Variant skips its column, which keeps what Append gave it, such as a value taken from the
// master.
void TMemDataSet::AddRow(const std::vector<Variant>& values) {
  Append();
  for (size_t i = 0; i < values.size(); ++i)
    if (!values[i].IsEmpty()) Fields()[static_cast<int>(i)]->SetValue(values[i]);
  Post();
}

// --- Layout --------------------------------------------------------------------------

int32_t TMemDataSet::GetId(TRecordBuffer buffer) const {
  int32_t id;
  // Copied bytewise because the id follows fields of any length and may lie at an unaligned
  // address.
  std::memcpy(&id, buffer + FRecordSize + CalcFieldsSize(), 4);
  return id;
}

void TMemDataSet::SetId(TRecordBuffer buffer, int32_t id) const {
  std::memcpy(buffer + FRecordSize + CalcFieldsSize(), &id, 4);
}

uint8_t* TMemDataSet::FlagOf(TRecordBuffer buffer) const {
  return buffer + FRecordSize + CalcFieldsSize() + 4;
}

int32_t TMemDataSet::TestBufferId(int index) const {
  return GetId(Buffers(index));
}

TRecordBuffer TMemDataSet::AllocRecordBuffer() {
  // The parentheses zero the buffer, so every field starts as null.
  return new uint8_t[FRecBufSize]();
}

void TMemDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  // Pending blobs are keyed by buffer address. Left behind, they would pass to a later buffer
  // allocated at the same address.
  FBlobEdits.erase(buffer);
  delete[] buffer;
  buffer = nullptr;
}

void TMemDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  for (const TDef& def : FDefs) {
    TFieldDef* fieldDef = FieldDefs().Add(def.Name, def.Type, def.Size, def.Required);
    fieldDef->SetAttributes(def.Attributes | (def.Required ? faRequired : 0));
  }
}

// Lays out the record and sets the cursor before the first row. The order matters: the buffer size
// needs the size of the calculated fields, the two private buffers need the buffer size, and
// RebuildView reads rows through FScratch.
void TMemDataSet::InternalOpen() {
  FOpen = true;
  FieldDefs().SetUpdated(false);
  FieldDefs().Update();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  FRecordSize = 0;
  for (TDef& def : FDefs) {
    // Each column is a flag byte (0 for null) and then its native data. An ftInteger followed by
    // an ftString of size 10 get offsets 0 and 5, and the record is 16 bytes long.
    def.Offset = FRecordSize;
    def.NativeSize = NativeSize(def.Type, def.Size);
    FRecordSize += 1 + def.NativeSize;
  }
  // The last 5 bytes are the row id (4) and the bookmark flag (1).
  FRecBufSize = FRecordSize + CalcFieldsSize() + 5;
  SetBookmarkSize(4);
  FKeyBuffer = AllocRecordBuffer();
  FScratch = AllocRecordBuffer();
  RebuildView();
  FPos = -1;
}

// FRows and FNextId are kept, so the rows are there again at the next open and ids go on from
// where they were.
void TMemDataSet::InternalClose() {
  if (FKeyBuffer) FreeRecordBuffer(FKeyBuffer);
  if (FScratch) FreeRecordBuffer(FScratch);
  FBlobEdits.clear();
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FOpen = false;
}

// --- Rows, view, cursor --------------------------------------------------------------

int TMemDataSet::RowIndexOfId(int32_t id) const {
  for (size_t i = 0; i < FRows.size(); ++i)
    if (FRows[i].Id == id) return static_cast<int>(i);
  return -1;
}

int TMemDataSet::ViewPosOfId(int32_t id) const {
  for (size_t i = 0; i < FView.size(); ++i)
    if (FRows[static_cast<size_t>(FView[i])].Id == id) return static_cast<int>(i);
  return -1;
}

// Overwrites FScratch, so a caller must not count on another row still being in it. The filter
// state makes the field read from there and leaves the active record alone.
Variant TMemDataSet::RowValue(int rowIndex, TField* field) {
  FillBuffer(FScratch, FRows[static_cast<size_t>(rowIndex)]);
  return InFilterState(FScratch, [&] { return field->Value(); });
}

void TMemDataSet::RebuildView() {
  FView.clear();
  const std::vector<TField*>& masterFields = FMasterLink.Fields();
  // Without an active master or linked fields every row is shown. Otherwise all linked fields must
  // match: with a master value of 2 and rows holding 1, 2, 2, FView becomes 1, 2.
  const bool linked = FMasterLink.Active() && !masterFields.empty();
  for (size_t i = 0; i < FRows.size(); ++i) {
    bool shown = true;
    for (TField* master : masterFields) {
      if (!linked) break;
      if (!VarSameValue(RowValue(static_cast<int>(i), FieldByName(master->FieldName())),
                        master->Value()))
        shown = false;
    }
    if (shown) FView.push_back(static_cast<int>(i));
  }
}

void TMemDataSet::MasterChanged() {
  if (!Active()) return;
  // A pending edit has to be settled while the view still fits the old master record.
  CheckBrowseMode();
  RebuildView();
  First();
}

// Makes the buffer a clean image of a stored row: calculated fields are null until they are
// computed, and blob edits of the record that was in the buffer before are dropped.
void TMemDataSet::FillBuffer(TRecordBuffer buffer, const TRow& row) {
  std::memcpy(buffer, row.Data.data(), static_cast<size_t>(FRecordSize));
  std::memset(buffer + FRecordSize, 0, static_cast<size_t>(CalcFieldsSize()));
  SetId(buffer, row.Id);
  *FlagOf(buffer) = bfCurrent;
  FBlobEdits.erase(buffer);
}

bool TMemDataSet::AcceptedByFilter(TRecordBuffer buffer) {
  if (!Filtered() || !OnFilterRecord()) return true;
  return InFilterState(buffer, [&] {
    // A row is accepted unless the handler says otherwise.
    bool accept = true;
    OnFilterRecord()(*this, accept);
    return accept;
  });
}

// Moves the cursor and loads the row it lands on. With three rows, gmNext goes from -1 through 0,
// 1, 2 to 3 and then stays there with grEOF; gmPrior from 3 gives row 2 again.
TGetResult TMemDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  const int n = static_cast<int>(FView.size());
  for (;;) {
    if (FailFetch > 0) {
      --FailFetch;
      if (doCheck) DatabaseError("Fetch failed", this);
      return grError;
    }
    TGetResult result;
    switch (mode) {
    case gmNext:
      if (FPos < n) ++FPos;
      result = FPos < n ? grOK : grEOF;
      break;
    case gmPrior:
      if (FPos >= 0) --FPos;
      result = FPos >= 0 ? grOK : grBOF;
      break;
    default:
      result = FPos < 0 ? grBOF : FPos >= n ? grEOF : grOK;
      break;
    }
    if (result != grOK) return result;
    FillBuffer(buffer, FRows[static_cast<size_t>(FView[static_cast<size_t>(FPos)])]);
    // Must come before the filter, which sees the buffer as it stands.
    GetCalcFields(buffer);
    if (AcceptedByFilter(buffer)) return grOK;
    // For gmNext and gmPrior the loop goes on to the neighbour of a rejected row; gmCurrent may
    // not move, so it has no record to give.
    if (mode == gmCurrent) return grError;
  }
}

void TMemDataSet::InternalInitRecord(TRecordBuffer buffer) {
  // Clears the fields only. The id and flag behind them stay, because for an insert they tell
  // StoreRecord and InternalCancel where the new record belongs.
  std::memset(buffer, 0, static_cast<size_t>(FRecordSize));
  FBlobEdits.erase(buffer);
}

void TMemDataSet::ClearCalcFields(TRecordBuffer buffer) {
  std::memset(buffer + FRecordSize, 0, static_cast<size_t>(CalcFieldsSize()));
}

void TMemDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
  const int32_t id = GetId(buffer);
  std::memcpy(data, &id, 4);
}

void TMemDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  int32_t id;
  std::memcpy(&id, data, 4);
  SetId(buffer, id);
}

TBookmarkFlag TMemDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(*FlagOf(buffer));
}

void TMemDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  *FlagOf(buffer) = static_cast<uint8_t>(flag);
}

void TMemDataSet::InternalGotoBookmark(const void* bookmark) {
  int32_t id;
  std::memcpy(&id, bookmark, 4);
  const int pos = ViewPosOfId(id);
  // An id that is not in the view puts the cursor after the last row.
  FPos = pos >= 0 ? pos : static_cast<int>(FView.size());
}

void TMemDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  const int32_t id = GetId(buffer);
  InternalGotoBookmark(&id);
}

bool TMemDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (bookmark.size() != 4) return false;
  int32_t id;
  std::memcpy(&id, bookmark.data(), 4);
  // Searches the view, so the bookmark of a row hidden by the master is not valid, though the row
  // still exists.
  return ViewPosOfId(id) >= 0;
}

int TMemDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() || b.empty()) return TDataSet::CompareBookmarks(a, b);
  int32_t x, y;
  std::memcpy(&x, a.data(), 4);
  std::memcpy(&y, b.data(), 4);
  // Order is that of FRows, not of the ids, since an insert can put a higher id in front of a
  // lower one. An id no longer there gives -1 and sorts before all present rows.
  const int px = RowIndexOfId(x), py = RowIndexOfId(y);
  return px < py ? -1 : px > py ? 1 : 0;
}

int TMemDataSet::GetRecordCount() {
  if (!(Filtered() && OnFilterRecord())) return static_cast<int>(FView.size());
  // The filter's answer is not stored anywhere, so each count runs the handler over the whole
  // view.
  int count = 0;
  for (int index : FView) {
    FillBuffer(FScratch, FRows[static_cast<size_t>(index)]);
    if (AcceptedByFilter(FScratch)) ++count;
  }
  return count;
}

int TMemDataSet::GetRecNo() {
  if (IsEmpty() || State() == dsInsert) return -1;
  // Counts from 1 within the view, without regard to the filter; 0 means the row has left the
  // view.
  return ViewPosOfId(GetId(ActiveBuffer())) + 1;
}

void TMemDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  DoBeforeScroll();
  // Numbers below 1 lead to the first row. Those past the end lead after the last: 5 with three
  // rows gives position 3.
  FPos = std::clamp(value - 1, 0, static_cast<int>(FView.size()));
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

void TMemDataSet::InternalRefresh() {
  Calls.push_back("Refresh");
  // Rows may have moved under the view: the current record is known by its buffer.
  const int32_t current = IsEmpty() ? -1 : GetId(ActiveBuffer());
  RebuildView();
  const int pos = ViewPosOfId(current);
  // If the current row is gone, the cursor keeps its number, limited by the next line to the new
  // end.
  if (pos >= 0) FPos = pos;
  FPos = std::min(FPos, static_cast<int>(FView.size()));
}

// --- Changes -------------------------------------------------------------------------

void TMemDataSet::Fail(int& counter, const char* what) {
  // Counts down once per failure: with 2 the next two calls raise and the third goes through.
  // Callers log to Calls first, so failed attempts appear there too.
  if (counter > 0) {
    --counter;
    DatabaseError(std::string(what) + ": Record locked", this);
  }
}

void TMemDataSet::InternalInsert() {
  Calls.push_back("Insert");
  Fail(FailInsert, "Inserting record");
}

void TMemDataSet::DoOnNewRecord() {
  // A detail record takes the master's values of the linked fields.
  for (TField* master : FMasterLink.Fields())
    if (FMasterLink.Active()) FieldByName(master->FieldName())->SetValue(master->Value());
  // The base class comes last, so it already finds the linked fields filled.
  TDataSet::DoOnNewRecord();
}

void TMemDataSet::InternalEdit() {
  Calls.push_back("Edit");
  Fail(FailEdit, "Entering record");
  // The row can have been erased through Rows() since it was fetched.
  if (RowIndexOfId(GetId(ActiveBuffer())) < 0) DatabaseError("This record has been deleted", this);
}

// Writes a buffer to FRows as a new row or over the one with its id, then puts the cursor on it,
// or after the last row if the master does not show it.
void TMemDataSet::StoreRecord(TRecordBuffer buffer, bool inserting) {
  TRow row;
  int index = -1;
  if (inserting) {
    row.Id = ++FNextId;
    const TBookmarkFlag flag = GetBookmarkFlag(buffer);
    // For bfInserted the buffer still has the id of the row it was inserted before, and the new
    // row takes that index. With ids 1, 2, 3 and an insert at 2, the new row gets id 4 and the
    // order is 1, 4, 2, 3. Without such a row it goes to the end.
    index = flag == bfInserted ? RowIndexOfId(GetId(buffer)) : flag == bfBOF ? 0 : -1;
    if (index < 0) index = static_cast<int>(FRows.size());
  } else {
    index = RowIndexOfId(GetId(buffer));
    if (index < 0) DatabaseError("This record has been deleted", this);
    // Starting from the stored row keeps the blobs that were not edited.
    row = FRows[static_cast<size_t>(index)];
  }
  row.Data.assign(buffer, buffer + FRecordSize);
  if (auto edits = FBlobEdits.find(buffer); edits != FBlobEdits.end()) {
    for (auto& [column, bytes] : edits->second) {
      row.Blobs[column] = bytes;
      // The null flag of an edited blob is set only here; until then GetFieldData answers from the
      // pending bytes.
      row.Data[static_cast<size_t>(FDefs[static_cast<size_t>(column)].Offset)] =
          bytes.empty() ? 0 : 1;
    }
    FBlobEdits.erase(edits);
  }
  if (inserting)
    FRows.insert(FRows.begin() + index, row);
  else
    FRows[static_cast<size_t>(index)] = row;
  RebuildView();
  const int pos = ViewPosOfId(row.Id);
  FPos = pos >= 0 ? pos : static_cast<int>(FView.size());
}

void TMemDataSet::InternalPost() {
  Calls.push_back("Post");
  Fail(FailPost, "Writing record");
  StoreRecord(ActiveBuffer(), State() == dsInsert);
}

void TMemDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
  // append only chooses the logged name; the place comes from the buffer's bookmark flag.
  Calls.push_back(append ? "AddRecord append" : "AddRecord insert");
  StoreRecord(buffer, true);
}

void TMemDataSet::InternalCancel() {
  Calls.push_back("Cancel");
  FBlobEdits.erase(ActiveBuffer());
  if (State() == dsInsert) {
    // Back to the record the new one was made before, else after the last.
    const TBookmarkFlag flag = GetBookmarkFlag(ActiveBuffer());
    const int pos = flag == bfInserted ? ViewPosOfId(GetId(ActiveBuffer())) : -1;
    FPos = pos >= 0 ? pos : static_cast<int>(FView.size());
  }
}

void TMemDataSet::InternalDelete() {
  Calls.push_back("Delete");
  Fail(FailDelete, "Deleting record");
  const int index = RowIndexOfId(GetId(ActiveBuffer()));
  if (index < 0) DatabaseError("This record has been deleted", this);
  FRows.erase(FRows.begin() + index);
  RebuildView();
  // The erase shifts later rows down. Position 2 of three rows then lies after the last of the
  // remaining two.
  FPos = std::min(FPos, static_cast<int>(FView.size()));
}

// --- Field data ----------------------------------------------------------------------

TRecordBuffer TMemDataSet::GetActiveRecBuf() {
  // No buffer, as for an empty dataset in browse mode, makes GetFieldData report null.
  switch (State()) {
  case dsBrowse:
  case dsBlockRead:
    return IsEmpty() ? nullptr : ActiveBuffer();
  case dsEdit:
  case dsInsert:
    return ActiveBuffer();
  case dsSetKey:
    return FKeyBuffer;
  case dsCalcFields:
    return CalcBuffer();
  case dsFilter:
    return FFilterBuffer;
  default:
    return nullptr;
  }
}

bool TMemDataSet::GetFieldData(TField* field, void* buffer) {
  const TRecordBuffer record = GetActiveRecBuf();
  if (!record) return false;
  // Fields without a column number have their flag and data behind the record, at their own
  // offset. In the states not listed, such as the filter state, they read as null.
  if (field->FieldNo() <= 0) {
    const TDataSetState state = State();
    if (state != dsBrowse && state != dsEdit && state != dsInsert && state != dsCalcFields &&
        state != dsBlockRead)
      return false;
    const uint8_t* p = record + FRecordSize + field->Offset();
    if (!p[0]) return false;
    // A null buffer only asks whether there is a value.
    if (buffer) std::memcpy(buffer, p + 1, static_cast<size_t>(field->DataSize()));
    return true;
  }
  const TDef& def = FDefs[static_cast<size_t>(field->FieldNo() - 1)];
  if (field->IsBlob()) {
    auto edits = FBlobEdits.find(record);
    if (edits != FBlobEdits.end() && edits->second.count(field->FieldNo() - 1))
      return !edits->second[field->FieldNo() - 1].empty();
  }
  if (!record[def.Offset]) return false;
  if (buffer) std::memcpy(buffer, record + def.Offset + 1, static_cast<size_t>(def.NativeSize));
  return true;
}

void TMemDataSet::SetFieldData(TField* field, const void* buffer) {
  const TDataSetState state = State();
  if (!IsEditMode(state) && state != dsCalcFields && state != dsFilter && state != dsNewValue &&
      state != dsInternalCalc)
    DatabaseError(SNotEditing, this);
  TRecordBuffer record = GetActiveRecBuf();
  if (field->FieldNo() <= 0) {
    uint8_t* p = record + FRecordSize + field->Offset();
    p[0] = buffer ? 1 : 0;
    if (buffer) std::memcpy(p + 1, buffer, static_cast<size_t>(field->DataSize()));
  } else {
    if (state == dsCalcFields) DatabaseError(SNotEditing, this);
    if (field->Required() && !buffer) DatabaseErrorFmt(SFieldRequired, {field->DisplayName()});
    if (field->ReadOnly() && state != dsSetKey && state != dsFilter)
      DatabaseErrorFmt(SFieldReadOnly, {field->DisplayName()});
    // Runs before the record is touched, so a value refused by an exception leaves the old one in
    // place.
    field->Validate(buffer);
    const TDef& def = FDefs[static_cast<size_t>(field->FieldNo() - 1)];
    record[def.Offset] = buffer ? 1 : 0;
    if (buffer)
      std::memcpy(record + def.Offset + 1, buffer, static_cast<size_t>(def.NativeSize));
    else
      std::memset(record + def.Offset + 1, 0, static_cast<size_t>(def.NativeSize));
  }
  // Values set while calculating or filtering are not user changes and send no event.
  if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

std::unique_ptr<TStream> TMemDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  const TRecordBuffer record = GetActiveRecBuf();
  const int column = field->FieldNo() - 1;
  if (mode == bmRead) {
    if (!record) return std::make_unique<TMemBlobStream>(std::vector<uint8_t>());
    auto edits = FBlobEdits.find(record);
    // Pending bytes win over the stored row, so an edited blob reads back before the post.
    if (edits != FBlobEdits.end() && edits->second.count(column))
      return std::make_unique<TMemBlobStream>(edits->second[column]);
    const int row = RowIndexOfId(GetId(record));
    // A new record carries the id of its neighbour; without the flag check it would show that
    // row's blob.
    if (row < 0 || *FlagOf(record) != bfCurrent)
      return std::make_unique<TMemBlobStream>(std::vector<uint8_t>());
    auto& blobs = FRows[static_cast<size_t>(row)].Blobs;
    auto found = blobs.find(column);
    return std::make_unique<TMemBlobStream>(found == blobs.end() ? std::vector<uint8_t>()
                                                                 : found->second);
  }
  if (State() != dsEdit && State() != dsInsert) DatabaseError(SNotEditing, this);
  // The stream writes straight into this entry, so it must be closed before a post or cancel
  // erases it. Writing starts from nothing, and closing without a write leaves the blob null.
  std::vector<uint8_t>& pending = FBlobEdits[record][column];
  pending.clear();
  auto* blob = static_cast<TBlobField*>(field);
  return std::make_unique<TMemBlobStream>(&pending, [this, blob] {
    blob->SetModified(true);
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(blob));
  });
}

// --- Key editing, locate, lookup -----------------------------------------------------

void TMemDataSet::SetKey() {
  CheckBrowseMode();
  // Values of an earlier key must not carry over into the new search.
  InternalInitRecord(FKeyBuffer);
  SetState(dsSetKey);
  DataEvent(deDataSetChange, 0);
}

void TMemDataSet::Post() {
  TDataSet::Post();
  // Ends the key state if the base class has left it on. FKeyBuffer is not cleared, so GotoKey can
  // still read the key afterwards.
  if (State() == dsSetKey) {
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
  }
}

void TMemDataSet::Cancel() {
  TDataSet::Cancel();
  if (State() == dsSetKey) {
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
  }
}

bool TMemDataSet::GotoKey(const std::string& fieldName) {
  TField* field = FieldByName(fieldName);
  Variant key;
  {
    // In this state the field reads from FKeyBuffer, whatever state the dataset is in.
    const TDataSetState state = SetTempState(dsSetKey);
    key = field->Value();
    RestoreState(state);
  }
  CheckBrowseMode();
  for (size_t pos = 0; pos < FView.size(); ++pos) {
    if (VarSameValue(RowValue(FView[pos], field), key)) {
      DoBeforeScroll();
      FPos = static_cast<int>(pos);
      Resync(rmExact | rmCenter);
      DoAfterScroll();
      return true;
    }
  }
  return false;
}

// Returns the view position of the first row that passes the filter and matches all key fields, or
// -1. The cursor does not move, which lets Lookup use it as well.
int TMemDataSet::FindRow(std::string_view keyFields, const Variant& keyValues,
                         TLocateOptions options) {
  std::vector<TField*> fields;
  GetFieldList(fields, keyFields);
  for (size_t pos = 0; pos < FView.size(); ++pos) {
    FillBuffer(FScratch, FRows[static_cast<size_t>(FView[pos])]);
    if (!AcceptedByFilter(FScratch)) continue;
    bool match = true;
    for (size_t k = 0; k < fields.size() && match; ++k) {
      // An array gives one value per field in the order of keyFields; a single value is compared
      // with each of them.
      const Variant key =
          keyValues.IsArray() ? keyValues.ArrayItem(static_cast<int>(k)) : keyValues;
      const Variant value = RowValue(FView[pos], fields[k]);
      if (value.IsText() && key.IsText()) {
        std::string a = value.AsString(), b = key.AsString();
        // Cuts the row's text to the length of the key: the key "Sm" finds "Smith", while a key
        // longer than the text finds nothing.
        if (options & loPartialKey) a = a.substr(0, b.size());
        match = (options & loCaseInsensitive) ? SameText(a, b) : a == b;
      } else {
        match = VarSameValue(value, key);
      }
    }
    if (match) return static_cast<int>(pos);
  }
  return -1;
}

bool TMemDataSet::Locate(std::string_view keyFields, const Variant& keyValues,
                         TLocateOptions options) {
  CheckBrowseMode();
  const int pos = FindRow(keyFields, keyValues, options);
  // A failed search leaves the cursor where it is and fires no scroll events.
  if (pos < 0) return false;
  DoBeforeScroll();
  FPos = pos;
  Resync(rmExact | rmCenter);
  DoAfterScroll();
  return true;
}

Variant TMemDataSet::Lookup(std::string_view keyFields, const Variant& keyValues,
                            std::string_view resultFields) {
  CheckBrowseMode();
  const int pos = FindRow(keyFields, keyValues, 0);
  if (pos < 0) return Null();
  // The row is read through the temporary buffer, so the active record and the cursor stay as they
  // are.
  FillBuffer(TempBuffer(), FRows[static_cast<size_t>(FView[static_cast<size_t>(pos)])]);
  const TDataSetState state = SetTempState(dsCalcFields);
  Variant result;
  try {
    // Needed before the result is read, as resultFields may name calculated fields, which
    // FillBuffer has just cleared.
    CalculateFields(TempBuffer());
    result = FieldValues(resultFields);
  } catch (...) {
    // An error in a calculation must not leave the dataset in the calculating state.
    RestoreState(state);
    throw;
  }
  RestoreState(state);
  return result;
}
