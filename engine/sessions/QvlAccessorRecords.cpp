// The accessor's record side: the current and the work buffer, field access, the pending
// memo and blob values of the record being written, chunked long-value transfer, the
// edit states and the copying of records between accessors.
//
// A record being appended or edited lives in the work buffer; RecordPtr hands out the
// work buffer while the current record is that record (number 0 while appending) and
// the current buffer otherwise. Memo, blob and wide-memo values of the record being
// written wait in FPendingBlobs (a blob's bytes start with its 2-byte format) until the
// relation stores them with the record.
#include "QvlAccessor.h"

#include "AnsiCodePage.h"
#include "OsTime.h"
#include "QvlFieldCodecs.h"
#include "QvlServices.h"
#include "hvBytes.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <cstring>

namespace {
// These column types keep their values outside the record's own bytes. They are read and written
// through the pending list or the stored chain, because the relation's plain value calls take only
// the record buffer and so would not see a value still waiting in FPendingBlobs.
bool IsLongColumn(int16_t type) {
  return type == qctMemo || type == qctBlob || type == qctWideMemo;
}

// Edit waits this long between tries for a refused edit lock.
constexpr uint32_t EditRetryMs = 100;

} // namespace

// Sleep and TickCount are optional hooks that replace the operating system's calls when set. Edit
// relies on both: it sleeps between tries and gives up by the tick count, so a replacement clock
// must advance, or a refused edit is polled without end.
void TQvlAccessor::SleepMs(uint32_t milliseconds) {
  if (Sleep)
    Sleep(milliseconds);
  else
    OsSleep(milliseconds);
}

uint32_t TQvlAccessor::Ticks() {
  return TickCount ? TickCount() : OsTickCount();
}

// Every column but the long ones and relation columns is read through a reference into
// the current buffer.
void TQvlAccessor::BindFieldRefs() {
  const int16_t count = FRelation->ColumnCount();
  // The old references are dropped first. The new list has a slot for every column, also for those
  // skipped below, so that field number n stays at slot n - 1. With five columns and a memo as
  // column 3, slot 2 exists but is not bound.
  FFields.clear();
  FFields.resize(size_t(count));
  for (int16_t i = 1; i <= count; ++i) {
    const TQvlColumnDef* c = FRelation->GetColumnDef(i);
    const int16_t type = c->ColumnType();
    if (IsLongColumn(type) || type == qctRelation) continue;
    // The reference is an address inside FCurrentRecBuf, so the buffer's storage must not move
    // while the references are in use. That is why new contents are copied or swapped into the
    // buffer rather than the buffer being exchanged for another.
    c->DataType->SetReference(FFields[size_t(i - 1)], FCurrentRecBuf.data() + c->Position);
  }
}

// Answers the bound slot as it stands. It does not load the record first and does not look at the
// work buffer, so unposted changes of an edit are not visible here. Field numbers start at 1; with
// five columns both 0 and 6 throw error 83.
TQvlDataValue& TQvlAccessor::GetField(int16_t fieldNo) {
  if (fieldNo < 1 || fieldNo > int16_t(FFields.size())) throw EQvlEngine(83, {IntText(fieldNo)});
  return FFields[size_t(fieldNo - 1)];
}

// ---- record buffers ---------------------------------------------------------------------------

int16_t TQvlAccessor::UpdateRecBuf() {
  // Without a current record the buffer becomes an initialised record instead of a stored one, and
  // waiting long values are dropped with it. A caller that adds a pending value must therefore do
  // so after this call, as InitGetBlob does.
  if (FCurrentRecordNo < 1) {
    ClearPendingBlobs();
    const int16_t r = FRelation->InitRecord(FCurrentRecBuf.data(), false);
    if (r < 0) return r;
    FCurrentRecBufUpdated = true;
    return 0;
  }
  int16_t r;
  try {
    r = FRelation->ReadRecord(FCurrentRecordNo, FCurrentRecBuf.data());
  } catch (const std::exception& e) {
    // Exceptions from the relation are turned into negative result codes here, as in the other
    // methods that answer a code, so callers have one kind of failure to test.
    r = FRelation->RecordException(e);
  }
  if (r < 0) {
    // A record the index named but the table does not hold: the index's key is damaged
    // (unless another session changed the index meanwhile), and the index is named.
    if (FCurrentAccessType == tatIndex && FCurrentIndexInfo.size() >= 4 &&
        KeyRecordNo(FCurrentIndexInfo) == FCurrentRecordNo &&
        (FCurrentRecordNo < 1 || FCurrentRecordNo > HighestRecordNo())) {
      const int16_t c = FRelation->CheckIndexKey(FCurrentIndexNo, FCurrentIndexInfo.data());
      if (c < 0) return c;
    }
    return r;
  }
  FCurrentRecBufUpdated = true;
  if (FCurrentAccessType == tatIndex) {
    // The key the index answered for this record must be the record's own: a damaged key
    // (another record number, another value) would send the next step back to where the
    // record's key lies, round and round, or hand on a record the range does not hold.
    const size_t size = size_t(FIndexInfoSize);
    // The comparison makes sense only if the stored key came from the index for this very record.
    // A key shorter than four bytes cannot hold a record number, and a key left over from another
    // record proves nothing about this one.
    const bool fromIndex = size >= 4 && FCurrentIndexInfo.size() >= size &&
                           KeyRecordNo(FCurrentIndexInfo) == FCurrentRecordNo;
    // CalcCurrentKey overwrites FCurrentIndexInfo with the key worked out from the record just
    // read, so the index's own answer has to be saved before it.
    if (fromIndex)
      FIndexAnswer.assign(FCurrentIndexInfo.begin(), FCurrentIndexInfo.begin() + ptrdiff_t(size));
    CalcCurrentKey();
    // The byte comparison settles the usual case cheaply. Only keys that differ in their bytes go
    // to SameIndexKey, and only if that too finds them different is the index itself checked. If
    // the check finds no damage, the calculated key stays and the read succeeds.
    if (fromIndex && std::memcmp(FIndexAnswer.data(), FCurrentIndexInfo.data(), size) != 0 &&
        !FRelation->SameIndexKey(FCurrentIndexNo, FIndexAnswer.data(), FCurrentIndexInfo.data())) {
      r = FRelation->CheckIndexKey(FCurrentIndexNo, FIndexAnswer.data());
      if (r < 0) {
        // The walk goes on from the index's key, and its next step fails with the damage.
        std::copy(FIndexAnswer.begin(), FIndexAnswer.end(), FCurrentIndexInfo.begin());
        // The record was read but must not be handed out, so the buffer counts as not loaded
        // again, and the failure is kept in FIndexKeyFailure beside the returned code.
        FCurrentRecBufUpdated = false;
        FIndexKeyFailure = r;
        return r;
      }
    }
  }
  return 0;
}

// Loads the current record only when it is first needed: while FCurrentRecBufUpdated is false, a
// call reads it through UpdateRecBuf. The work buffer is handed out without a read, since it holds
// unposted changes that a read would lose. A null answer means that the load failed.
uint8_t* TQvlAccessor::RecordPtr() {
  if (OnWorkRecord()) return FWorkRecBuf.data();
  if (!FCurrentRecBufUpdated && UpdateRecBuf() < 0) return nullptr;
  return FCurrentRecBuf.data();
}

// For callers that have no result code to pass on, such as ReadInt32 and WriteInt32: a failed load
// becomes an exception instead of a null pointer.
uint8_t* TQvlAccessor::RecordPtrExc() {
  uint8_t* record = RecordPtr();
  if (!record) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
  return record;
}

void TQvlAccessor::GetRecord(uint8_t* recBuffer) {
  std::memcpy(recBuffer, RecordPtrExc(), FCurrentRecBuf.size());
}

// The whole record is overwritten, so it is not loaded first. The caller's buffer must hold a full
// record, as many bytes as FCurrentRecBuf has.
void TQvlAccessor::SetRecord(const uint8_t* recBuffer) {
  uint8_t* record = OnWorkRecord() ? FWorkRecBuf.data() : FCurrentRecBuf.data();
  std::memcpy(record, recBuffer, FCurrentRecBuf.size());
}

uint8_t* TQvlAccessor::SwitchRecBuffer(uint8_t* recBuffer) {
  // Unlike RecordPtr, this choice takes the work buffer only for a record number above 0.
  // UnswitchRecBuffer repeats the same test, so the current and the work record must not change
  // between the two calls, or the contents go back into the other buffer.
  const bool work = FCurrentRecordNo > 0 && FCurrentRecordNo == FWorkRecordNo;
  std::vector<uint8_t>& target = work ? FWorkRecBuf : FCurrentRecBuf;
  // The caller's buffer is copied in and the replaced contents handed back in its place,
  // so both buffers stay owned where they were.
  std::swap_ranges(target.begin(), target.end(), recBuffer);
  // The caller's bytes now count as the loaded record; otherwise the next RecordPtr would read the
  // stored record over them.
  if (!work) FCurrentRecBufUpdated = true;
  return recBuffer;
}

void TQvlAccessor::UnswitchRecBuffer(uint8_t* recBuffer) {
  const bool work = FCurrentRecordNo > 0 && FCurrentRecordNo == FWorkRecordNo;
  std::vector<uint8_t>& target = work ? FWorkRecBuf : FCurrentRecBuf;
  // Equal contents need no swap, and the buffer stays valid as it is. After a real swap the
  // current buffer is marked as not loaded, so the next access reads the record from the table
  // again.
  if (std::equal(target.begin(), target.end(), recBuffer)) return;
  std::swap_ranges(target.begin(), target.end(), recBuffer);
  if (!work) FCurrentRecBufUpdated = false;
}

// Fills the buffer with a new record's initial values and then runs the formulas for
// initialisation, appending and updating over it. The record number is 0 during this and stays 0
// on success; on failure the former number returns, and the current buffer is marked for a fresh
// read.
int16_t TQvlAccessor::PresetRecBuf(uint8_t* buffer) {
  const int32_t saved = FCurrentRecordNo;
  FCurrentRecordNo = 0;
  int16_t r;
  try {
    r = FRelation->InitRecord(buffer, true);
    if (r >= 0)
      r = FRelation->BerechneFormeln(buffer, clpInitialization | clpAppending | clpUpdating);
  } catch (const std::exception& e) {
    r = FRelation->RecordException(e);
  }
  if (r < 0) {
    FCurrentRecordNo = saved;
    FCurrentRecBufUpdated = false;
    return r;
  }
  FCurrentRecBufUpdated = true;
  return 0;
}

int16_t TQvlAccessor::InitRecord(bool preset) {
  if (preset) {
    const int16_t r = PresetRecBuf(FCurrentRecBuf.data());
    // The record's number is remembered so that AppendRecord can compare it with the number
    // finally stored, and Cancel can give it back.
    if (r == 0) FRelation->GetRecordId(FCurrentRecBuf.data(), FWorkRecordId);
    return r;
  }
  // The plain form leaves an initialised record with no formulas run. Record number 0 marks it as
  // not stored, and -1 in FWorkRecordId says that no record id was reserved for it, so Cancel
  // gives none back.
  ClearPendingBlobs();
  FRelation->InitRecord(FCurrentRecBuf.data(), false);
  FCurrentRecBufUpdated = true;
  FCurrentRecordNo = 0;
  FWorkRecordId = -1;
  return 0;
}

// Id and error code share the one return value here. A caller that has to tell them apart uses the
// form with the reference parameter.
int32_t TQvlAccessor::GetRecordId() {
  int32_t recordId = 0;
  const int16_t r = GetRecordId(recordId);
  return r < 0 ? r : recordId;
}

int16_t TQvlAccessor::GetRecordId(int32_t& recordId) {
  uint8_t* record = RecordPtr();
  if (!record) return -QvlSilentErrorCode;
  return FRelation->GetRecordId(record, recordId);
}

int16_t TQvlAccessor::SetRecordId(int32_t recordId) {
  uint8_t* record = RecordPtr();
  if (!record) return -QvlSilentErrorCode;
  return FRelation->SetRecordId(record, recordId);
}

bool TQvlAccessor::ReadInt32(int16_t fieldNo, int32_t& value) {
  return FRelation->GetInt32(RecordPtrExc(), fieldNo, value);
}

void TQvlAccessor::WriteInt32(int16_t fieldNo, int32_t value, bool isNull) {
  FRelation->SetInt32(RecordPtrExc(), fieldNo, value, isNull);
}

// ---- field values -------------------------------------------------------------------------------

int16_t TQvlAccessor::GetValue(int16_t fieldNo, TQvlDataValue& value,
                               const TQvlDataType* dataType) {
  // Long columns have to leave before RecordPtr, since their current value may be a pending one
  // that the record buffer knows nothing about.
  if (IsLongColumn(FRelation->GetDataType(fieldNo))) return GetLongValue(fieldNo, value, dataType);
  uint8_t* record = RecordPtr();
  if (!record) return -QvlSilentErrorCode;
  return FRelation->GetValue(record, fieldNo, value, dataType);
}

// The long-value write: a null value clears the memo or blob.
static int16_t SetLongValue(TQvlAccessor& accessor, int16_t type, int16_t fieldNo,
                            const TQvlDataValue& value, const TQvlDataType* dataType) {
  // A missing data type counts as null as well. Null is written as an empty string, so the column
  // gets a pending entry without content; that entry replaces the stored value when the record is
  // posted, whereas having no entry would say nothing about the column.
  const bool null = !dataType || dataType->IsNull(value);
  switch (type) {
  case qctMemo:
    return accessor.SetMemo(fieldNo, null ? AnsiString() : dataType->GetAnsiString(value));
  case qctBlob:
    return accessor.SetBlob(fieldNo, null ? AnsiString() : dataType->GetAnsiString(value));
  case qctWideMemo:
    return accessor.SetWideMemo(fieldNo, null ? WideString() : dataType->GetWideString(value));
  default:
    return 0;
  }
}

int16_t TQvlAccessor::SetValue(int16_t fieldNo, const TQvlDataValue& value,
                               const TQvlDataType* dataType) {
  const int16_t type = FRelation->GetDataType(fieldNo);
  if (IsLongColumn(type)) return SetLongValue(*this, type, fieldNo, value, dataType);
  uint8_t* record = RecordPtr();
  if (!record) return -QvlSilentErrorCode;
  return FRelation->SetValue(record, fieldNo, value, dataType);
}

int16_t TQvlAccessor::PutFieldValue(int16_t fieldNo, const TQvlDataValue& value,
                                    const TQvlDataType* dataType) {
  // The record is loaded before the column type is looked at, so a failed read also stops the
  // write of a long value, which SetValue would accept without touching the record.
  if (!FCurrentRecBufUpdated && !OnWorkRecord()) {
    const int16_t r = UpdateRecBuf();
    if (r < 0) return r;
  }
  const int16_t type = FRelation->GetDataType(fieldNo);
  if (IsLongColumn(type)) return SetLongValue(*this, type, fieldNo, value, dataType);
  uint8_t* record = RecordPtr();
  if (!record) return -QvlSilentErrorCode;
  return FRelation->PutValue(record, fieldNo, value, dataType);
}

int16_t TQvlAccessor::GetFieldValue(int16_t test, int16_t fieldNo, TQvlDataValue& value) {
  // The value is taken from the index key when the key holds it, which saves reading the record.
  // The answer 0 means that the key supplied it and 1 that the record was used. With test 3 the
  // key is passed over and the read's own result is returned.
  if (test != 3 && FCurrentAccessType == tatIndex && KeyRecordNo(FCurrentIndexInfo) > 0 &&
      FRelation->GetValueFromIndex(FCurrentIndexNo, Info(FCurrentIndexInfo), fieldNo, value))
    return 0;
  const TQvlColumnDef* c = FRelation->GetColumnDef(fieldNo);
  const int16_t r = GetValue(fieldNo, value, c->DataType);
  return test == 3 ? r : int16_t(1);
}

int16_t TQvlAccessor::GetLongValue(int16_t fieldNo, TQvlDataValue& value,
                                   const TQvlDataType* dataType) {
  const int16_t type = FRelation->GetDataType(fieldNo);
  if (!dataType) dataType = FRelation->GetColumnDef(fieldNo)->DataType;
  // An empty memo or blob is stored as no block at all, which is how a null one is stored:
  // both read as null where the type allows it (M IS NULL holds, as the value prints).
  switch (type) {
  case qctMemo: {
    AnsiString memo;
    const int16_t r = GetMemo(fieldNo, memo, -1);
    if (r < 0) return r;
    // Only an empty text can become null, and only where the type allows null; for a type that
    // does not, the empty text itself is the value.
    if (memo.empty() && dataType->Nullable())
      dataType->SetNull(value);
    else
      dataType->SetAnsiString(value, memo);
    return 0;
  }
  case qctBlob: {
    AnsiString data;
    const int16_t r = GetBlob(fieldNo, data, -1);
    if (r < 0) return r;
    if (data.empty())
      dataType->SetNull(value);
    else
      dataType->SetBytes(value, data.data(), nullptr, int32_t(data.size()), 0);
    return 0;
  }
  case qctWideMemo: {
    WideString memo;
    const int16_t r = GetWideMemo(fieldNo, memo, -1);
    if (r < 0) return r;
    if (memo.empty() && dataType->Nullable())
      dataType->SetNull(value);
    else
      dataType->SetWideString(value, memo);
    return 0;
  }
  default:
    return -52;
  }
}

// Long columns answer 1 for a non-empty text, else the read's result; memo and blob
// texts are 8-bit, wide memos are converted.
int16_t TQvlAccessor::GetAsString(int16_t fieldNo, AnsiString& s) {
  const int16_t type = FRelation->GetDataType(fieldNo);
  // The two GetAsString forms hand long columns to each other: this one reads memos and blobs
  // itself, the other one wide memos. Each delegates only the kind the other handles, so the call
  // goes one step and ends. A blob's text contains its two format bytes.
  if (type == qctWideMemo) {
    WideString w;
    const int16_t r = GetAsString(fieldNo, w);
    s = WideToAnsi(w);
    return r;
  }
  if (type == qctMemo || type == qctBlob) {
    const int16_t r = type == qctMemo ? GetMemo(fieldNo, s, -1) : GetBlob(fieldNo, s, -1);
    return !s.empty() ? int16_t(1) : r;
  }
  uint8_t* record = RecordPtr();
  if (!record) return -QvlSilentErrorCode;
  return FRelation->GetAsStringA(record, fieldNo, s);
}

int16_t TQvlAccessor::GetAsString(int16_t fieldNo, WideString& s) {
  const int16_t type = FRelation->GetDataType(fieldNo);
  if (type == qctMemo || type == qctBlob) {
    AnsiString a;
    const int16_t r = GetAsString(fieldNo, a);
    s = AnsiToWide(a);
    return r;
  }
  if (type == qctWideMemo) {
    const int16_t r = GetWideMemo(fieldNo, s, -1);
    return !s.empty() ? int16_t(1) : r;
  }
  uint8_t* record = RecordPtr();
  if (!record) return -QvlSilentErrorCode;
  return FRelation->GetAsStringW(record, fieldNo, s);
}

int16_t TQvlAccessor::SetAsStringA(int16_t fieldNo, const AnsiString& s, bool undefined) {
  const int16_t type = FRelation->GetDataType(fieldNo);
  if (type == qctWideMemo) return SetAsStringW(fieldNo, AnsiToWide(s), undefined);
  // SetMemo serves blobs too, because InitSetBlob and SetBlobChunk choose the storage by column
  // type. The text must then begin with the format word, as the one GetAsString delivers does, so
  // a blob read and written as text keeps its format.
  if (type == qctMemo || type == qctBlob) return SetMemo(fieldNo, undefined ? AnsiString() : s);
  uint8_t* record = RecordPtr();
  if (!record) return -QvlSilentErrorCode;
  // An undefined value is null: the relation reads no text then (a number would not parse).
  return FRelation->SetAsStringA(record, fieldNo, undefined ? nullptr : &s, undefined);
}

int16_t TQvlAccessor::SetAsStringW(int16_t fieldNo, const WideString& s, bool undefined) {
  const int16_t type = FRelation->GetDataType(fieldNo);
  if (type == qctMemo || type == qctBlob) return SetAsStringA(fieldNo, WideToAnsi(s), undefined);
  if (type == qctWideMemo) return SetWideMemo(fieldNo, undefined ? WideString() : s);
  uint8_t* record = RecordPtr();
  if (!record) return -QvlSilentErrorCode;
  return FRelation->SetAsStringW(record, fieldNo, undefined ? nullptr : &s, undefined);
}

// ---- pending long values ------------------------------------------------------------------------

TQvlBlobData* TQvlAccessor::FindPendingBlob(int16_t fieldNo) {
  // The pointer answered goes into the vector and is good only until the list grows or is cleared.
  // Callers look the entry up again for each chunk instead of keeping it.
  for (TQvlBlobData& entry : FPendingBlobs)
    if (entry.FieldNo == fieldNo) return &entry;
  return nullptr;
}

// The entry of the column, else the first free one (emptied), else a new one.
size_t TQvlAccessor::AddPendingBlob(int16_t fieldNo) {
  for (size_t i = 0; i < FPendingBlobs.size(); ++i) {
    TQvlBlobData& entry = FPendingBlobs[i];
    if (entry.FieldNo == fieldNo) return i;
    // A field number of 0 or less marks a free entry. Finished reads leave such entries behind,
    // and they are used again so that repeated reads do not lengthen the list.
    if (entry.FieldNo <= 0) {
      entry.FieldNo = fieldNo;
      entry.AnsiData.clear();
      entry.WideData.clear();
      return i;
    }
  }
  // The index is returned rather than a pointer because this push may move all entries, and with
  // them every pointer or reference taken before.
  FPendingBlobs.push_back(TQvlBlobData{fieldNo, {}, {}});
  return FPendingBlobs.size() - 1;
}

void TQvlAccessor::ClearPendingBlobs() {
  ClearBlobDataList(FPendingBlobs);
  FBlobTransferFieldNo = 0;
}

int16_t TQvlAccessor::GetMemo(int16_t fieldNo, AnsiString& memo, int32_t maxLen) {
  int32_t type = 0;
  // A size of 0 or less means that no transfer was opened, so DoneGetBlob is not needed; the value
  // is then either empty or the error code itself.
  int32_t size = InitGetBlob(fieldNo, -1, type);
  if (size <= 0) {
    memo.clear();
    return int16_t(size);
  }
  // The limit counts bytes, and a negative one means the whole text. A 100-byte memo read with
  // maxLen 10 gives its first 10 bytes.
  if (maxLen >= 0 && maxLen < size) size = maxLen;
  memo.assign(size_t(size), '\0');
  GetBlobChunk(0, size, memo.data());
  DoneGetBlob();
  return 0;
}

// The whole value, format word included. A value shorter than its format word (one byte
// written as a blob) is still a value: the transfer sees it as empty, so it is read here
// from the pending entry or the stored chain directly, as the record's own reading does.
int16_t TQvlAccessor::GetBlob(int16_t fieldNo, AnsiString& data, int32_t maxLen) {
  data.clear();
  if (TQvlBlobData* entry = FindPendingBlob(fieldNo)) {
    data = entry->AnsiData;
  } else {
    if (FRelation->GetDataType(fieldNo) != qctBlob) return RecordError(168, TQvlArgs{});
    const int16_t lock = FRelation->WaitRead();
    if (lock < 0) return lock;
    // The record is read anew under the read lock, so that the reference to the long value and the
    // chain it leads to belong together. Another session could otherwise change the value between
    // the two reads.
    int16_t r = UpdateRecBuf();
    if (r >= 0) {
      try {
        r = FRelation->ReadBlobDataOf(FCurrentRecBuf.data(), fieldNo, data);
      } catch (const std::exception& e) {
        r = FRelation->RecordException(e);
      }
    }
    FRelation->EndRead();
    if (r < 0) {
      data.clear();
      return r;
    }
  }
  // The limit includes the format word: a blob of 10 bytes read with maxLen 4 gives the format and
  // the first two content bytes.
  if (maxLen >= 0 && size_t(maxLen) < data.size()) data.resize(size_t(maxLen));
  return 0;
}

int16_t TQvlAccessor::GetWideMemo(int16_t fieldNo, WideString& memo, int32_t maxLen) {
  int32_t type = 0;
  int32_t size = InitGetBlob(fieldNo, -1, type);
  if (size <= 0) {
    memo.clear();
    return int16_t(size);
  }
  // Here maxLen counts characters while the transfer counts bytes. A memo of 20 bytes with maxLen
  // 4 is cut to 8 bytes, which makes 4 UTF-16 units.
  if (maxLen >= 0 && maxLen * 2 < size) size = maxLen * 2;
  memo.assign(size_t(size / 2), u'\0');
  GetBlobChunk(0, size / 2 * 2, memo.data());
  DoneGetBlob();
  return 0;
}

int16_t TQvlAccessor::SetMemo(int16_t fieldNo, const AnsiString& memo) {
  const int32_t length = int32_t(memo.size());
  // An empty text still leaves an entry in the pending list, which is how a memo is cleared. No
  // transfer is opened for it, so there is nothing to fill or to end.
  const int16_t r = InitSetBlob(fieldNo, length);
  if (r < 0) return r;
  if (length > 0) {
    SetBlobChunk(0, length, memo.data());
    DoneSetBlob();
  }
  return r;
}

int16_t TQvlAccessor::SetWideMemo(int16_t fieldNo, const WideString& memo) {
  FPendingBlobs[AddPendingBlob(fieldNo)].WideData = memo;
  return 0;
}

bool TQvlAccessor::HasPendingBlob(int16_t fieldNo) {
  return OnWorkRecord() && FindPendingBlob(fieldNo) != nullptr;
}

int32_t TQvlAccessor::GetBlobType(int16_t fieldNo) {
  if (OnWorkRecord()) {
    // A pending value counts only while the work record is current; otherwise the stored value
    // answers. The format is the first two bytes read low byte first, so 02 00 gives 2. Pending
    // values of other types, and blobs too short for a format, give 0.
    if (TQvlBlobData* entry = FindPendingBlob(fieldNo)) {
      if (FRelation->GetDataType(fieldNo) == qctBlob && entry->AnsiData.size() >= 2)
        return LoadLE<uint16_t>(reinterpret_cast<const uint8_t*>(entry->AnsiData.data()));
      return 0;
    }
  }
  return ReadStoredLong(
      fieldNo, [&](const uint8_t* record) { return FRelation->GetBlobTypeOf(record, fieldNo); });
}

// A fact of the stored long value of the current record, under a read lock; a negative
// answer is recorded as the last error.
template <class TRead> int32_t TQvlAccessor::ReadStoredLong(int16_t fieldNo, TRead read) {
  // The lock covers both the load of the record and the read through it, so a stored value cannot
  // change in between.
  TQvlRelationLock lock(FRelation);
  if (lock.Code() < 0) return lock.Code();
  int32_t r;
  const uint8_t* record = RecordPtr();
  try {
    r = record ? read(record) : -QvlSilentErrorCode;
  } catch (const std::exception& e) {
    r = FRelation->RecordException(e);
  }
  // The silent code is passed on without being recorded. An error already standing as the last one
  // is not recorded again either, so its original details survive.
  if (r < 0 && r != -QvlSilentErrorCode && Services()->LastErrorCode() != -r)
    RecordError(int16_t(-r), {FRelation->GetFieldName(fieldNo)});
  return r;
}

int64_t TQvlAccessor::GetBlobSize(int16_t fieldNo) {
  if (OnWorkRecord()) {
    if (TQvlBlobData* entry = FindPendingBlob(fieldNo)) {
      // For a pending blob this size includes the format word, unlike the size a transfer reports:
      // 10 pending bytes give 10 here and 8 from InitGetBlob.
      switch (FRelation->GetDataType(fieldNo)) {
      case qctWideMemo:
        return int64_t(entry->WideData.size()) * 2;
      case qctMemo:
      case qctBlob:
        return int64_t(entry->AnsiData.size());
      default:
        return -144;
      }
    }
  }
  return ReadStoredLong(fieldNo, [&](const uint8_t* record) {
    return FRelation->GetDataType(fieldNo) == qctMemo ? FRelation->GetMemoLengthOf(record, fieldNo)
                                                      : FRelation->GetBlobLengthOf(record, fieldNo);
  });
}

// The size of a pending value as a transfer sees it: a blob without its format word.
static int32_t PendingTransferSize(int16_t type, const TQvlBlobData& entry, int32_t& blobType) {
  blobType = 0;
  switch (type) {
  case qctMemo:
    return int32_t(entry.AnsiData.size());
  case qctBlob:
    // The format word is split off and reported through blobType, so the transfer offers only the
    // content. A blob of 10 bytes has a transfer size of 8; one with only the format word, or
    // less, has size 0 and opens no transfer.
    if (entry.AnsiData.size() < 2) return 0;
    blobType = LoadLE<uint16_t>(reinterpret_cast<const uint8_t*>(entry.AnsiData.data()));
    return int32_t(entry.AnsiData.size()) - 2;
  case qctWideMemo:
    return int32_t(entry.WideData.size()) * 2;
  default:
    return 0;
  }
}

int32_t TQvlAccessor::InitGetBlob(int16_t fieldNo, int32_t, int32_t& blobType) {
  const int16_t type = FRelation->GetDataType(fieldNo);
  blobType = 0;
  // Opens a read transfer. A pending value is used where it lies and survives the transfer; a
  // stored one is first loaded whole into a pending entry that belongs to the transfer. A positive
  // size must be followed by DoneGetBlob, or the loaded copy stays in the list as if it had been
  // written.
  if (TQvlBlobData* entry = FindPendingBlob(fieldNo)) {
    const int32_t size = PendingTransferSize(type, *entry, blobType);
    if (size > 0) {
      FBlobTransferFieldNo = fieldNo;
      FBlobTransferWriting = false;
      FBlobTransferTransient = false;
    }
    return size;
  }
  if (!IsLongColumn(type)) return RecordError(168, TQvlArgs{});
  const int16_t lock = FRelation->WaitRead();
  if (lock < 0) return lock;
  int16_t r = UpdateRecBuf();
  if (r < 0) {
    FRelation->EndRead();
    return r;
  }
  // The entry is added after UpdateRecBuf, which may clear the list. The reference taken below
  // stays good because nothing adds another entry while it is in use.
  const size_t index = AddPendingBlob(fieldNo);
  TQvlBlobData& entry = FPendingBlobs[index];
  const uint8_t* record = FCurrentRecBuf.data();
  try {
    if (type == qctMemo)
      r = FRelation->ReadMemoStringOf(record, fieldNo, entry.AnsiData, -1, false);
    else if (type == qctBlob)
      r = FRelation->ReadBlobDataOf(record, fieldNo, entry.AnsiData);
    else
      r = FRelation->ReadBlobDataWideOf(record, fieldNo, entry.WideData);
  } catch (const std::exception& e) {
    r = FRelation->RecordException(e);
  }
  FRelation->EndRead();
  const int32_t size = r < 0 ? r : PendingTransferSize(type, entry, blobType);
  if (size < 1) {
    // An empty value or a failed read opens no transfer, so the entry is released at once. Left in
    // place, it would pass for a pending value of this column.
    entry.FieldNo = 0;
    entry.AnsiData.clear();
    entry.WideData.clear();
    return size;
  }
  FBlobTransferFieldNo = fieldNo;
  FBlobTransferWriting = false;
  FBlobTransferTransient = true;
  return size;
}

// A chunk must lie inside the value: reading or writing beyond it is refused rather than
// reaching outside the value's bytes.
int16_t TQvlAccessor::GetBlobChunk(int32_t start, int32_t size, void* data) {
  TQvlBlobData* entry = FBlobTransferFieldNo > 0 ? FindPendingBlob(FBlobTransferFieldNo) : nullptr;
  if (!entry || size == 0) return 0;
  const int16_t type = FRelation->GetDataType(FBlobTransferFieldNo);
  const uint8_t* bytes;
  int64_t available;
  int64_t from = start;
  // An odd start is rounded down to a whole UTF-16 unit, so start 5 reads from byte 4. For blobs
  // the start counts from the content: start 0 reads byte 2 of the entry, behind the format word.
  if (type == qctWideMemo) {
    from = start & ~int32_t(1);
    bytes = reinterpret_cast<const uint8_t*>(entry->WideData.data());
    available = int64_t(entry->WideData.size()) * 2;
  } else {
    bytes = reinterpret_cast<const uint8_t*>(entry->AnsiData.data());
    available = int64_t(entry->AnsiData.size());
    if (type == qctBlob)
      from += 2;
    else if (type != qctMemo)
      return 0;
  }
  // The sum is formed in 64 bits. Two large values, such as a start and a size of 2000000000 each,
  // would overflow 32 bits and could slip past the comparison.
  if (start < 0 || size < 0 || from + size > available)
    return RecordError(43, {"Start " + IntText(start) + ", Size " + IntText(size)});
  std::memcpy(data, bytes + from, size_t(size));
  return 0;
}

void TQvlAccessor::DoneGetBlob() {
  // Only an entry that InitGetBlob loaded for this transfer is released. A value set by the caller
  // is still waiting to be stored and must stay.
  if (FBlobTransferTransient && FBlobTransferFieldNo > 0) {
    if (TQvlBlobData* entry = FindPendingBlob(FBlobTransferFieldNo)) {
      entry->FieldNo = 0;
      entry->AnsiData.clear();
      entry->WideData.clear();
    }
  }
  FBlobTransferFieldNo = 0;
  FBlobTransferTransient = false;
}

int16_t TQvlAccessor::InitSetBlob(int16_t fieldNo, int32_t size) {
  if (size < 0) return RecordError(43, {"Size " + IntText(size)});
  const int16_t type = FRelation->GetDataType(fieldNo);
  // The value gets its full length at once, filled with zeros, and the chunks then overwrite parts
  // of it; a part that no chunk reaches stays zero. The size is in bytes, so a wide memo of size
  // 10 gets 5 units.
  TQvlBlobData& entry = FPendingBlobs[AddPendingBlob(fieldNo)];
  if (type == qctWideMemo)
    entry.WideData.assign(size_t(size / 2), u'\0');
  else
    entry.AnsiData.assign(size_t(size), '\0');
  if (size > 0) {
    FBlobTransferFieldNo = fieldNo;
    FBlobTransferWriting = true;
    FBlobTransferTransient = false;
  }
  return 0;
}

int16_t TQvlAccessor::SetBlobChunk(int32_t start, int32_t size, const void* data) {
  TQvlBlobData* entry = FBlobTransferFieldNo > 0 ? FindPendingBlob(FBlobTransferFieldNo) : nullptr;
  if (!entry || size == 0) return 0;
  uint8_t* bytes;
  int64_t available;
  int64_t from = start;
  // Blobs have no offset here, unlike in GetBlobChunk. For a blob opened with size 6 the writer
  // puts the format in bytes 0 and 1 and the content in bytes 2 to 5; reading it back gives size
  // 4, and start 0 is byte 2.
  if (FRelation->GetDataType(FBlobTransferFieldNo) == qctWideMemo) {
    from = start & ~int32_t(1);
    bytes = reinterpret_cast<uint8_t*>(entry->WideData.data());
    available = int64_t(entry->WideData.size()) * 2;
  } else {
    bytes = reinterpret_cast<uint8_t*>(entry->AnsiData.data());
    available = int64_t(entry->AnsiData.size());
  }
  if (start < 0 || size < 0 || from + size > available)
    return RecordError(43, {"Start " + IntText(start) + ", Size " + IntText(size)});
  std::memcpy(bytes + from, data, size_t(size));
  return 0;
}

void TQvlAccessor::DoneSetBlob() {
  FBlobTransferFieldNo = 0;
  FBlobTransferWriting = false;
}

// ---- editing ----------------------------------------------------------------------------------

int16_t TQvlAccessor::Append() {
  if ((FRelation->Rights() & 1) == 0) return RecordError(34, TQvlArgs{});
  // An edit or append still open is given up first. The order matters for the next line:
  // cancelling an append puts the earlier record number back from FSavedRecordNo, so that number
  // may be saved anew only afterwards.
  Cancel();
  FSavedRecordNo = FCurrentRecordNo;
  FCurrentRecBufUpdated = false;
  const int16_t r = PresetRecBuf(FWorkRecBuf.data());
  if (r < 0) return r;
  // Number 0 in both FWorkRecordNo and FCurrentRecordNo makes the work buffer the current record
  // from here on. It is set only after the preset has succeeded, so a failure leaves the accessor
  // browsing.
  FWorkRecordNo = 0;
  FRelation->GetRecordId(FWorkRecBuf.data(), FWorkRecordId);
  FCurrentEditState = esAppend;
  return 0;
}

int16_t TQvlAccessor::AppendDuplicate() {
  if ((FRelation->Rights() & 1) == 0) return RecordError(34, TQvlArgs{});
  if (!FCurrentRecBufUpdated && !OnWorkRecord()) {
    const int16_t r = UpdateRecBuf();
    if (r < 0) return r;
  }
  // The record that was current stays in the current buffer while the work buffer is
  // preset as the new record.
  const std::vector<uint8_t> source = FCurrentRecBuf;
  int16_t r = Append();
  if (r < 0) return r;
  bool locked = false;
  for (int16_t i = 1; i <= FRelation->ColumnCount() && r >= 0; ++i) {
    const TQvlColumnDef* c = FRelation->GetColumnDef(i);
    const int16_t type = c->ColumnType();
    if (IsLongColumn(type)) {
      // The read lock is taken at the first long column and kept to the end, so records without
      // long columns need no lock and the others take it only once. Every way out of the loop
      // passes the EndRead below.
      if (!locked) {
        r = FRelation->WaitRead();
        if (r < 0) break;
        locked = true;
      }
      AnsiString bytes;
      try {
        r = type == qctMemo ? FRelation->ReadMemoStringOf(source.data(), i, bytes, -1, false)
                            : FRelation->ReadBlobDataOf(source.data(), i, bytes);
      } catch (const std::exception& e) {
        r = FRelation->RecordException(e);
      }
      if (r < 0) break;
      // Wide memos too are copied as their stored bytes (UTF-16 code units).
      r = SetMemo(i, bytes);
    } else if (type == qctRecordId) {
      // The new record keeps the record id its preset gave it; copying the source's id would give
      // two records the same one.
      continue;
    } else if (type != qctRelation) {
      TQvlDataValue value;
      r = FRelation->GetValue(source.data(), i, value, c->DataType);
      if (r >= 0) r = FRelation->SetValue(FWorkRecBuf.data(), i, value, c->DataType);
    }
  }
  if (locked) FRelation->EndRead();
  // Positive results become 0. After a failure in the loop the accessor is still in the append
  // state with the columns copied so far, and Cancel ends it.
  return r < 0 ? r : int16_t(0);
}

int16_t TQvlAccessor::Edit() {
  if ((FRelation->Rights() & 2) == 0) return RecordError(160, {FRelation->Name()});
  Cancel();
  // The edit lock is polled: another editor of the record (in this process or another
  // session) makes CheckEdit refuse until the session's locking time-out has passed.
  const uint32_t started = Ticks();
  int16_t r;
  for (;;) {
    r = FRelation->WaitRead();
    if (r >= 0) {
      r = FRelation->CheckEdit(FCurrentRecordNo, this);
      FRelation->EndRead();
    }
    if (r >= 0) break;
    // The wait comes before the time check, so even a time-out of 0 costs one pause. With a
    // time-out of 250 ms the tries fall at about 0, 100 and 200 ms, and the check at 300 ms gives
    // up with the last refusal. The unsigned difference stays right when the tick counter wraps.
    SleepMs(EditRetryMs);
    if (int64_t(uint32_t(Ticks() - started)) >= int64_t(Services()->LockingTimeout)) return r;
  }
  // The record is read again once the edit is granted, since another editor may have changed it
  // during the wait. If that read fails, the edit registered by CheckEdit has to be given back.
  r = UpdateRecBuf();
  if (r < 0) {
    FRelation->EndEdit(FCurrentRecordNo);
    return r;
  }
  // From here the current buffer keeps the record as it was read, and the changes go to the work
  // buffer. Post needs both images: the relation is given the old and the new record.
  FWorkRecBuf = FCurrentRecBuf;
  FWorkRecordNo = FCurrentRecordNo;
  FCurrentEditState = esEdit;
  return 0;
}

int16_t TQvlAccessor::Post() {
  switch (FCurrentEditState) {
  case esEdit: {
    // The edited record must still be the current one, because ReplaceLocked writes to
    // FCurrentRecordNo. A move to another record without Cancel or Post would otherwise put the
    // changes into the wrong record.
    if (FWorkRecordNo <= 0 || FWorkRecordNo > HighestRecordNo() ||
        FWorkRecordNo != FCurrentRecordNo)
      return RecordError(19, TQvlArgs{});
    if (!FCurrentRecBufUpdated) {
      // The current buffer holds the record as stored, the work buffer the changes.
      const int16_t r = UpdateRecBuf();
      if (r < 0) return r;
    }
    const int16_t r = ReplaceRecord(FCurrentRecBuf.data());
    // A refused post leaves the edit state, the work buffer and the pending values as they are, so
    // the caller can correct the record and post again, or cancel.
    if (r < 0) return r;
    // EndEdit needs the record number, so it comes before FWorkRecordNo is reset to -1.
    FRelation->EndEdit(FWorkRecordNo);
    ClearPendingBlobs();
    FWorkRecordNo = -1;
    FCurrentEditState = esBrowse;
    FCurrentRecBufUpdated = false;
    return 0;
  }
  case esAppend: {
    const int16_t r = AppendRecord();
    if (r < 0) return r;
    ClearPendingBlobs();
    FWorkRecordNo = -1;
    FCurrentEditState = esBrowse;
    FCurrentRecBufUpdated = false;
    return 0;
  }
  case esBrowse:
    break;
  }
  return QvlNoRecord;
}

int16_t TQvlAccessor::AppendRecord() {
  if ((FRelation->Rights() & 1) == 0) return RecordError(34, TQvlArgs{});
  uint8_t* record = RecordPtr();
  if (!record) return -QvlSilentErrorCode;
  int32_t recordNo;
  try {
    // The formulas run before the record is stored, so their results are stored with it. A formula
    // that fails stops the append before anything is written.
    const int16_t r = FRelation->BerechneFormeln(record, clpAppending | clpUpdating);
    if (r < 0) return r;
    recordNo = FRelation->AppendRecord(record, FPendingBlobs);
  } catch (const std::exception& e) {
    return FRelation->RecordException(e);
  }
  if (recordNo <= 0) return recordNo < 0 ? int16_t(recordNo) : -QvlSilentErrorCode;
  if (FRelation->HasRecordId()) {
    int32_t stored = 0;
    FRelation->GetRecordId(record, stored);
    // The id reserved at Append may differ from the one in the stored record. With 12 reserved and
    // 9 stored, 12 is given back; with 20 stored, AdjustRecordId is told of the higher number.
    if (stored < FWorkRecordId)
      FRelation->CancelAutoNum(FWorkRecordId);
    else if (stored > FWorkRecordId)
      FRelation->AdjustRecordId(record);
  }
  FWorkRecordId = 0;
  // The new record becomes the current one. Its place in the sequence is unknown, hence -1, and
  // the buffer is marked for a fresh read.
  FCurrentRecordNo = recordNo;
  FCurrentSequenceNo = -1;
  FCurrentRecBufUpdated = false;
  return 0;
}

namespace {

// A change whose integrity rules write other tables runs inside a transaction that the
// relation's catalog begins for it (when none runs), so that a rule failing part-way takes
// back the whole change; the catalog's answer is the change's.
template <class TChange> int16_t RuleChange(TQvlRelation* relation, bool isDelete, TChange change) {
  // Without the hook the change runs directly. A negative answer from OnBeginChange refuses the
  // change before it starts, and a positive one is passed back to OnEndChange as true. Once begun,
  // OnEndChange runs on every path, after an exception too, so that what was begun does not stay
  // open.
  if (!relation->OnBeginChange) return change();
  const int16_t begun = relation->OnBeginChange(relation, isDelete);
  if (begun < 0) return begun;
  int16_t r;
  try {
    r = change();
  } catch (...) {
    relation->OnEndChange(begun > 0, -QvlSilentErrorCode);
    throw;
  }
  return relation->OnEndChange(begun > 0, r);
}

} // namespace

int16_t TQvlAccessor::ReplaceRecord(uint8_t* origRecBuffer) {
  return RuleChange(FRelation, false, [&] { return ReplaceLocked(origRecBuffer); });
}

int16_t TQvlAccessor::ReplaceLocked(uint8_t* origRecBuffer) {
  // The write lock lives only inside the change, so it has gone out of scope before RuleChange
  // calls OnEndChange.
  TQvlRelationLock lock(FRelation, true);
  if (lock.Code() < 0) return lock.Code();
  uint8_t* record = RecordPtr();
  if (!record) return -QvlSilentErrorCode;
  try {
    const int16_t r = FRelation->BerechneFormeln(record, clpUpdating);
    if (r < 0) return r;
    return FRelation->ReplaceRecord(FWorkRecBuf.data(), origRecBuffer, FPendingBlobs,
                                    FCurrentRecordNo);
  } catch (const std::exception& e) {
    return FRelation->RecordException(e);
  }
}

int16_t TQvlAccessor::WriteTo(int32_t recordNo) {
  if (recordNo < 0 || recordNo > HighestRecordNo()) return QvlNoRecord;
  int16_t r;
  if (recordNo == 0) {
    r = AppendRecord();
  } else {
    // The target need not be the record this accessor stands on, so its stored image is read into
    // a separate buffer and serves as the old record for the replacement. The update formulas are
    // not run on this path; record number 0 appends instead.
    std::vector<uint8_t> stored(FCurrentRecBuf.size(), 0);
    uint8_t* record = RecordPtr();
    try {
      r = FRelation->ReadRecord(recordNo, stored.data());
      if (r >= 0)
        r = record ? RuleChange(FRelation, false,
                                [&] {
                                  return FRelation->ReplaceRecord(record, stored.data(),
                                                                  FPendingBlobs, recordNo);
                                })
                   : -QvlSilentErrorCode;
    } catch (const std::exception& e) {
      r = FRelation->RecordException(e);
    }
  }
  // The pending values are dropped whether the write succeeded or not, unlike in Post, which keeps
  // them after a failure.
  ClearPendingBlobs();
  return r;
}

void TQvlAccessor::Cancel() {
  switch (FCurrentEditState) {
  case esEdit:
    // The current buffer needs no new read here, because the changes were made in the work buffer.
    // The edit is released under its record number before that number is reset.
    FRelation->EndEdit(FWorkRecordNo);
    ClearPendingBlobs();
    FWorkRecordNo = -1;
    break;
  case esAppend:
    // A record id reserved for the append is given back. Then the record that was current before
    // Append becomes current again and is marked for reading, as the append left the accessor on
    // number 0.
    if (FRelation->HasRecordId() && FWorkRecordId > 0) FRelation->CancelAutoNum(FWorkRecordId);
    FWorkRecordId = 0;
    FCurrentRecordNo = FSavedRecordNo;
    FCurrentSequenceNo = -1;
    ClearPendingBlobs();
    FWorkRecordNo = -1;
    FCurrentRecBufUpdated = false;
    break;
  case esBrowse:
    return;
  }
  FCurrentEditState = esBrowse;
}

int16_t TQvlAccessor::DeleteRecord() {
  // The number is kept here because the change can still fail after DeleteLocked has succeeded,
  // when OnEndChange answers an error; the accessor then has to return to the record.
  const int32_t recordNo = FCurrentRecordNo;
  const int16_t r = RuleChange(FRelation, true, [this] { return DeleteLocked(); });
  // A change taken back puts the record back where it was.
  if (r < 0 && recordNo >= 1) GotoRecord(recordNo);
  return r;
}

int16_t TQvlAccessor::DeleteLocked() {
  TQvlRelationLock lock(FRelation, true);
  if (lock.Code() < 0) return lock.Code();
  FSavedRecordNo = FCurrentRecordNo;
  if (FCurrentRecordNo < 1) return QvlNoRecord;
  if (!FCurrentRecBufUpdated) {
    const int16_t r = UpdateRecBuf();
    if (r < 0) return r;
  }
  // The delete works on a copy in the work buffer, so the current buffer still holds the record as
  // it was read.
  FWorkRecBuf = FCurrentRecBuf;
  int16_t r;
  try {
    r = FRelation->DeleteRecord(FWorkRecBuf.data(), FCurrentRecordNo);
  } catch (const std::exception& e) {
    r = FRelation->RecordException(e);
  }
  if (r < 0) GotoRecord(FSavedRecordNo);
  return r;
}

// ---- copying ------------------------------------------------------------------------------------

int16_t TQvlAccessor::AssignField(int16_t destFieldNo, TQvlAccessor& source,
                                  int16_t sourceFieldNo) {
  const TQvlColumnDef* dest = FRelation->GetColumnDef(destFieldNo);
  switch (dest->ColumnType()) {
  case qctMemo:
  case qctBlob: {
    AnsiString s;
    // Memos and blobs travel as text, with the source's own conversion if its column has another
    // type. The text is written as defined even when it is empty, so the target is cleared rather
    // than left as it was.
    const int16_t r = source.GetAsString(sourceFieldNo, s);
    if (r < 0) return r;
    return SetAsStringA(destFieldNo, s, false);
  }
  case qctWideMemo: {
    WideString s;
    const int16_t r = source.GetAsString(sourceFieldNo, s);
    if (r < 0) return r;
    return SetAsStringW(destFieldNo, s, false);
  }
  default: {
    const TQvlDataType* sourceType = source.FRelation->GetColumnDef(sourceFieldNo)->DataType;
    TQvlDataValue value;
    const int16_t r = source.GetValue(sourceFieldNo, value, sourceType);
    if (r < 0) return r;
    // The value is passed on with the source's type, and the target relation converts it. The
    // check comes first so that an impossible pair is reported with both type names.
    if (!dest->DataType->CanConvertFrom(sourceType, false))
      return RecordError(44, {sourceType->QplName() + "->" + dest->DataType->QplName()});
    return SetValue(destFieldNo, value, sourceType);
  }
  }
}

int16_t TQvlAccessor::AssignRecordFrom(TQvlAccessor& source, bool copyRecordId) {
  // Columns are paired by position, so the source needs a fitting column under each number.
  // Copying stops at the first failure, and the fields already set stay set.
  for (int16_t i = 1; i <= FRelation->ColumnCount(); ++i) {
    if (!copyRecordId && FRelation->GetDataType(i) == qctRecordId) continue;
    const int16_t r = AssignField(i, source, i);
    if (r < 0) return r;
  }
  return 0;
}

int16_t TQvlAccessor::AssignRecordFrom(TQvlAccessor& source, const TQvlTransferVector& mapping,
                                       bool copyRecordId) {
  // The mapping counts from 1, with the source column in row 0 and the target column in row 1. The
  // limit of 1000 keeps the index inside the vector whatever Size says.
  for (int16_t i = 1; i <= std::min<int16_t>(mapping.Size, 1000); ++i) {
    const int16_t dest = mapping.FieldNos[1][i];
    if (!copyRecordId && FRelation->GetDataType(dest) == qctRecordId) continue;
    const int16_t r = AssignField(dest, source, mapping.FieldNos[0][i]);
    if (r < 0) return r;
  }
  return 0;
}

// A read that failed on a memo or blob chain (the file's damage, 112 or 113): in a repair's
// copy the value is counted and 0 answered, so that its target is written empty (the
// record's other values go on); otherwise, and for any other failure, the result stands.
int16_t TQvlAccessor::TallyUnreadable(int16_t columnType, int16_t result) {
  // The counters belong to the source accessor, on which this is called. Without them damage is
  // not tolerated. Once a value has been counted, the last error is cleared, since the copy goes
  // on as if the value were empty.
  if (!FUnreadable || (result != -112 && result != -113)) return result;
  if (columnType == qctMemo)
    ++FUnreadable->Memo;
  else if (columnType == qctBlob || columnType == qctWideMemo)
    ++FUnreadable->Blob;
  else
    return result;
  FRelation->Services()->ClearLastError();
  return 0;
}

int16_t TQvlAccessor::TransferRecordFrom(TQvlAccessor& source, const TQvlTransferVector& mapping) {
  for (int16_t i = 1; i <= std::min<int16_t>(mapping.Size, 1000); ++i) {
    const int16_t from = mapping.FieldNos[0][i];
    const int16_t to = mapping.FieldNos[1][i];
    const int16_t fromType = source.FRelation->GetDataType(from);
    const int16_t toType = FRelation->GetDataType(to);
    int16_t r = 0;
    if (fromType == qctRelation && toType == qctRelation) continue;
    if (fromType == qctFloat && toType == qctFloat) {
      const TQvlDataType* type = source.FRelation->GetColumnDef(from)->DataType;
      TQvlDataValue value;
      // Floats cross as values, without a detour through text. A read that fails leaves r at 0, so
      // the target field is not touched and the transfer goes on with the next pair.
      if (source.GetValue(from, value, type) >= 0) r = SetValue(to, value, type);
    } else if ((toType == qctLink || toType == qctRelation) &&
               (fromType == qctString || fromType == qctInt16 || fromType == qctByte ||
                fromType == qctDate || fromType == qctTime || fromType == qctLongInt ||
                fromType == qctDateTime || fromType == qctWideString || fromType == qctInt64 ||
                fromType == qctGuid)) {
      // Link and relation columns get the source's value as wide text, and PutFieldValue leaves
      // its conversion to the target relation's PutValue.
      WideString text;
      r = source.GetAsString(from, text);
      if (r >= 0) {
        const TQvlDataType* wide =
            TQvlDataType::GetDataType(qctWideString, true, FRelation->Level());
        TQvlDataValue value;
        wide->SetWideString(value, text);
        r = PutFieldValue(to, value, wide);
      }
    } else if (fromType == qctWideString || fromType == qctWideMemo) {
      WideString text;
      r = source.GetAsString(from, text);
      if (r < 0 && source.TallyUnreadable(fromType, r) == 0) {
        text.clear();
        r = 0;
      }
      // A result of 0 means that there was no text, and the target is written as null. A memo
      // "abc" answers 1 and is written; an empty one answers 0 and becomes null, and so does a
      // damaged one that TallyUnreadable has counted.
      if (r >= 0) r = SetAsStringW(to, text, r == 0);
    } else {
      AnsiString text;
      r = source.GetAsString(from, text);
      if (r < 0 && source.TallyUnreadable(fromType, r) == 0) {
        text.clear();
        r = 0;
      }
      if (r >= 0) r = SetAsStringA(to, text, r == 0);
    }
    if (r < 0) return r;
  }
  return 0;
}

void TQvlAccessor::TakeOver(TQvlAccessor& accessor, TQvlTakeOverMode mode) {
  // The source loads its record first, so that the buffer copied below matches the record number
  // taken over with it.
  if (!accessor.FCurrentRecBufUpdated) accessor.UpdateRecBuf();
  FCurrentRecordNo = accessor.FCurrentRecordNo;
  FCurrentSequenceNo = accessor.FCurrentSequenceNo;
  FCurrentRecBufUpdated = accessor.FCurrentRecBufUpdated;
  // The two accessors may have record buffers of different length. Only the common part is copied,
  // and this accessor's buffer keeps its size and storage, which the bound field references need.
  std::copy_n(accessor.FCurrentRecBuf.begin(),
              std::min(FCurrentRecBuf.size(), accessor.FCurrentRecBuf.size()),
              FCurrentRecBuf.begin());
  FPendingBlobs = accessor.FPendingBlobs;
  // In this mode only the record, its position and its pending values are taken over; the edit
  // state, the index, the range and the bookmarks stay this accessor's own.
  if (mode == tomIgnore) return;
  FWorkRecordNo = accessor.FWorkRecordNo;
  std::copy_n(accessor.FWorkRecBuf.begin(),
              std::min(FWorkRecBuf.size(), accessor.FWorkRecBuf.size()), FWorkRecBuf.begin());
  FCurrentEditState = accessor.FCurrentEditState;
  FIsUnidirectional = accessor.FIsUnidirectional;
  FCurrentAccessType = accessor.FCurrentAccessType;
  FCurrentIndexNo = accessor.FCurrentIndexNo;
  FReverse = accessor.FReverse;
  // The key buffers are sized after the access type and index number have been taken over, and
  // before the keys are copied in, so that the sizing cannot disturb the copied keys.
  ResizeKeyBuffers();
  FCurrentIndexInfo = accessor.FCurrentIndexInfo;
  FRangeLowerBound = accessor.FRangeLowerBound;
  FRangeUpperBound = accessor.FRangeUpperBound;
  if (mode == tomCopy) {
    // Either list may not be made yet (an accessor makes its own at the first use).
    if (FBookmarks) FBookmarks->Clear();
    if (const TQvlBookmarkList* from = accessor.FBookmarks.get())
      for (int32_t i = from->FindFirst(); i >= 0; i = from->FindNext(i))
        Bookmarks().Append(from->GetItem(i));
  } else {
    // In the remaining mode the list itself changes hands, and the source is left without one
    // until it makes a new list at its next use.
    FBookmarks = std::move(accessor.FBookmarks);
  }
}
