// The accessor's access paths, navigation, ranges, filters, bookmark sets and the
// notifications of its relation. The record side is in QvlAccessorRecords.cpp.
#include "QvlAccessor.h"

#include "QvlIndexFile.h"
#include "QvlServices.h"
#include "QvlStack.h"
#include "hvMemory.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// A key buffer for a path whose keys the relation builds: room for any key, since the
// relation's key routines take whole key records.
constexpr size_t FullKeySize = sizeof(TQvlLongIndexInfo);

// Up to `batch` records after record number `after`, read in one go into records (of
// `size` bytes each) and their numbers into numbers: their count, or a negative code when
// the next record cannot be read (the error is recorded).
int32_t ReadRecordBatch(TQvlRelation& relation, int32_t after, int32_t batch, size_t size,
                        std::vector<uint8_t>& records, std::vector<int32_t>& numbers) {
  if (numbers.size() < size_t(batch)) {
    numbers.resize(size_t(batch));
    records.resize(size * size_t(batch));
  }
  try {
    return relation.ReadNextRecords(after, batch, records.data(), numbers.data());
  } catch (const std::exception& e) {
    return relation.RecordException(e);
  }
}

// Whole key records outlive their accessors in a small pool per thread. A statement makes
// and drops an accessor per relation it reads, each with three or more key records;
// handing such blocks back to the heap every time let it shrink and grow again (a system
// call and fresh pages per statement), which cost more than a small statement's own work.
thread_local bool KeyPoolGone = false;

class TKeyPool {
public:
  using TKey = std::vector<uint8_t>;
  ~TKeyPool() { KeyPoolGone = true; }
  // A buffer of size bytes whose first `zeroed` bytes are 0. A whole key record from the
  // pool is cleared only that far: no key of the path reaches beyond its index's key size
  // (bounds and keys are copied that far too), and clearing all 32 KB of each record was
  // a good part of a small statement's work.
  // A short key (a record number, a small bound) comes from a second list of small blocks.
  TKey Take(size_t size, size_t zeroed) {
    if (size == 0) return TKey();
    if (size <= SmallKeySize) {
      if (FSmall.empty()) {
        TKey key;
        key.reserve(SmallKeySize);
        key.assign(size, 0);
        return key;
      }
      TKey key = std::move(FSmall.back());
      FSmall.pop_back();
      key.assign(size, 0);
      return key;
    }
    if (size != FullKeySize || FFree.empty()) return TKey(size, 0);
    TKey key = std::move(FFree.back());
    FFree.pop_back();
    std::fill_n(key.begin(), std::min(zeroed, key.size()), uint8_t(0));
    return key;
  }
  void Give(TKey& key) {
    if (key.size() == FullKeySize && FFree.size() < MaxFree)
      FFree.push_back(std::move(key));
    else if (key.capacity() == SmallKeySize && FSmall.size() < MaxFree)
      FSmall.push_back(std::move(key));
    key = TKey();
  }

private:
  static constexpr size_t MaxFree = 64;
  static constexpr size_t SmallKeySize = 64;
  std::vector<TKey> FFree;
  std::vector<TKey> FSmall;
};

// The thread's pool; none once the thread's end has destroyed it (an accessor that
// outlives it frees its buffers as usual).
TKeyPool* KeyPool() {
  if (KeyPoolGone) return nullptr;
  thread_local TKeyPool pool;
  return &pool;
}

std::vector<uint8_t> TakeKey(size_t size, size_t zeroed) {
  TKeyPool* pool = KeyPool();
  return pool ? pool->Take(size, zeroed) : std::vector<uint8_t>(size, 0);
}

void GiveKey(std::vector<uint8_t>& key) {
  if (TKeyPool* pool = KeyPool())
    pool->Give(key);
  else
    key = std::vector<uint8_t>();
}

// The key buffer sized anew and zeroed as far as the path's keys reach; a whole key record
// comes from the pool.
void ResetKey(std::vector<uint8_t>& key, size_t size, size_t zeroed) {
  if (key.size() == size) {
    std::fill_n(key.begin(), std::min(zeroed, key.size()), uint8_t(0));
    return;
  }
  GiveKey(key);
  key = TakeKey(size, zeroed);
}

} // namespace

TQvlAccessor::TQvlAccessor(TQvlRelation* relation, std::string tag)
    : FRelation(relation), FTag(std::move(tag)) {
  const size_t recordSize = size_t(std::max(FRelation->RecordSize(), 1));
  FCurrentRecBuf.assign(recordSize, 0);
  FWorkRecBuf.assign(recordSize, 0);
  BindFieldRefs();
  ResizeKeyBuffers();
  FRelation->AddAccessor(this);
}

TQvlBookmarkList& TQvlAccessor::Bookmarks() {
  if (!FBookmarks) FBookmarks = std::make_unique<TQvlBookmarkList>();
  return *FBookmarks;
}

std::unique_ptr<TQvlAccessor> TQvlAccessor::CreateClone(TQvlAccessor& accessor) {
  auto clone = std::make_unique<TQvlAccessor>(accessor.FRelation, accessor.FTag);
  clone->FIsUnidirectional = accessor.FIsUnidirectional;
  return clone;
}

TQvlAccessor::~TQvlAccessor() {
  FRelation->RemoveAccessor(this);
  for (TKey* key : {&FCurrentIndexInfo, &FRangeLowerBound, &FRangeUpperBound})
    GiveKey(*key);
  for (TKey& key : FSortInfoWorkBuffers)
    GiveKey(key);
}

// Record numbers run up to the record count in a heap file and up to the highest record
// id in a B+tree data file, whose deleted records leave gaps.
int32_t TQvlAccessor::HighestRecordNo() {
  return std::max(FRelation->RecordCount(), FRelation->GetLastRecordNo());
}

int16_t TQvlAccessor::RecordError(int16_t code, const TQvlArgs& args) {
  return Services()->SetLastError(code, args);
}

int32_t TQvlAccessor::KeyRecordNo(const TKey& key) {
  return key.size() >= 4 ? LoadLE<int32_t>(key.data()) : 0;
}

void TQvlAccessor::SetKeyRecordNo(TKey& key, int32_t recordNo) {
  if (key.size() >= 4) StoreLE<int32_t>(key.data(), recordNo);
}

TQvlSortDef* TQvlAccessor::CurrentSortDef() {
  if (FCurrentAccessType == tatRecordNo) return FRelation->NativeSortDef();
  if (FCurrentAccessType == tatIndex) {
    TQvlIndexFile* file = FRelation->GetIndexFile(FCurrentIndexNo);
    return file ? &file->IndexDef() : nullptr;
  }
  return nullptr;
}

// Every change of path sizes the three key buffers anew, clears both bounds and the
// current key's record number, and drops the work keys.
void TQvlAccessor::ResizeKeyBuffers() {
  size_t allocate = 0;
  switch (FCurrentAccessType) {
  case tatRecordNo: {
    TQvlSortDef* native = FRelation->NativeSortDef();
    const bool levels = native && native->LevelCount > 0;
    FIndexInfoSize = levels ? 4 + native->Size() : 4;
    allocate = levels ? FullKeySize : 4;
    break;
  }
  case tatBookmarks:
    FIndexInfoSize = 4;
    allocate = 4;
    break;
  case tatIndex: {
    TQvlIndexFile* file = FRelation->GetIndexFile(FCurrentIndexNo);
    FIndexInfoSize = file ? file->IndSize() : 4;
    allocate = FullKeySize;
    break;
  }
  case tatNone:
    FIndexInfoSize = 0;
    allocate = 0;
    break;
  }
  const size_t zeroed = size_t(std::max<int32_t>(FIndexInfoSize, 4));
  ResetKey(FCurrentIndexInfo, allocate, zeroed);
  ResetKey(FRangeLowerBound, allocate, zeroed);
  ResetKey(FRangeUpperBound, allocate, zeroed);
  for (TKey& key : FSortInfoWorkBuffers)
    GiveKey(key);
  FSortInfoWorkBuffers.clear();
}

uint8_t* TQvlAccessor::GetIndexWorkInfo(int32_t index) {
  if (index < 0) index = 0;
  if (FSortInfoWorkBuffers.size() <= size_t(index)) FSortInfoWorkBuffers.resize(size_t(index) + 1);
  TKey& buffer = FSortInfoWorkBuffers[size_t(index)];
  if (buffer.empty())
    buffer = TakeKey(std::max(FCurrentIndexInfo.size(), size_t(4)),
                     size_t(std::max<int32_t>(FIndexInfoSize, 4)));
  return buffer.data();
}

bool TQvlAccessor::CalcCurrentKey() {
  if (FCurrentAccessType != tatIndex && FCurrentIndexInfo.size() != FullKeySize) return true;
  TQvlSortDef* def = CurrentSortDef();
  if (!def || FCurrentRecordNo < 1) {
    SetKeyRecordNo(FCurrentIndexInfo, 0);
    return FCurrentRecordNo < 1;
  }
  if (!FCurrentRecBufUpdated && UpdateRecBuf() < 0) return false;
  try {
    return FRelation->CalcIndexInfo(FCurrentRecBuf.data(), *def, FCurrentRecordNo,
                                    Info(FCurrentIndexInfo)) >= 0;
  } catch (const std::exception& e) {
    FRelation->RecordException(e);
    return false;
  }
}

// ---- access path ----------------------------------------------------------------------------

void TQvlAccessor::SetAccess(TQvlSortNo accessId, bool reverse) {
  if (accessId != QvlRecordNoAccess && accessId != QvlBookmarkAccess) {
    const TQvlIndexNo indexNo = TQvlIndexNo(accessId);
    if (accessId < 0 || accessId > 127 || !FRelation->CheckIndexOpen(indexNo, true)) {
      TQvlIndexFile* file =
          accessId >= 0 && accessId <= 127 ? FRelation->GetIndexFile(indexNo) : nullptr;
      if (!file) throw EQvlEngine(95, {"#" + std::to_string(accessId)});
      // A file that is there names where it lies: the index's name alone does not say
      // which table's it is.
      if (file->FileIsThere()) throw EQvlEngine::CreateMsg(95, file->CorruptText());
      throw EQvlEngine(95, {file->Name()});
    }
  }
  ClearRange();
  FIndexKeyFailure = 0;
  FReverse = reverse;
  if (accessId == QvlRecordNoAccess) {
    FCurrentAccessType = tatRecordNo;
    FCurrentIndexNo = -1;
    ResizeKeyBuffers();
    FCurrentSequenceNo = FCurrentRecordNo;
    if (FCurrentRecordNo > 0 && FCurrentIndexInfo.size() == FullKeySize) CalcCurrentKey();
  } else if (accessId == QvlBookmarkAccess) {
    FCurrentAccessType = tatBookmarks;
    FCurrentIndexNo = -1;
    ResizeKeyBuffers();
    SetBookmarkSequence();
  } else {
    FCurrentAccessType = tatIndex;
    FCurrentIndexNo = TQvlIndexNo(accessId);
    ResizeKeyBuffers();
    FCurrentSequenceNo = -1;
    CalcCurrentKey();
  }
}

void TQvlAccessor::SetBookmarkSequence() {
  const int32_t position = Bookmarks().FindSequence(FCurrentRecordNo);
  if (FCurrentRecordNo > 0 && position >= 0) {
    FCurrentSequenceNo = position + 1;
    return;
  }
  if (First() < 0) ToBoT();
}

void TQvlAccessor::SetAccess(TQvlAccessType accessType, TQvlIndexNo indexNo, bool reverse) {
  if (accessType == tatRecordNo || indexNo == TQvlIndexNo(-1))
    SetAccess(QvlRecordNoAccess, reverse);
  else if (accessType == tatBookmarks || indexNo == TQvlIndexNo(-2))
    SetAccess(QvlBookmarkAccess, reverse);
  else
    SetAccess(TQvlSortNo(indexNo), reverse);
}

void TQvlAccessor::SetBestAccess(TQvlCondition& condition) {
  TKey lower(FullKeySize, 0), upper(FullKeySize, 0);
  const int8_t indexNo = condition.FindBestIndexAndBounds(RltnIdx(), lower.data(), upper.data());
  if (indexNo < 0) return;
  SetAccess(TQvlSortNo(indexNo), false);
  SetRange(lower.data(), upper.data());
}

void TQvlAccessor::SetRange(const uint8_t* lowerBound, const uint8_t* upperBound) {
  const size_t size = size_t(std::min<int32_t>(FIndexInfoSize, int32_t(FRangeLowerBound.size())));
  if (lowerBound)
    std::memcpy(FRangeLowerBound.data(), lowerBound, size);
  else
    SetKeyRecordNo(FRangeLowerBound, 0);
  if (upperBound)
    std::memcpy(FRangeUpperBound.data(), upperBound, size);
  else
    SetKeyRecordNo(FRangeUpperBound, 0);
}

int16_t TQvlAccessor::SetRange(const std::string* lowerBound, const std::string* upperBound,
                               char separator) {
  auto convert = [&](const std::string* text, TKey& bound, bool first) -> int16_t {
    if (!text) {
      SetKeyRecordNo(bound, 0);
      return 0;
    }
    if (bound.size() < FullKeySize) {
      // Record-number and bookmark paths: the bound is a record number.
      int32_t n = 0;
      if (!TryShortStrToInt(*text, n)) return RecordError(46, {*text});
      SetKeyRecordNo(bound, n);
      return 0;
    }
    const int16_t r = FRelation->CalcRangeInfo(FCurrentAccessType, FCurrentIndexNo, *text,
                                               Info(bound), separator, first);
    return r > 0 ? RecordError(r, {*text}) : r;
  };
  int16_t r = convert(lowerBound, FRangeLowerBound, true);
  if (r == 0) r = convert(upperBound, FRangeUpperBound, false);
  return r;
}

void TQvlAccessor::GetRange(uint8_t* lowerBound, uint8_t* upperBound) const {
  const size_t size = size_t(std::min<int32_t>(FIndexInfoSize, int32_t(FRangeLowerBound.size())));
  if (lowerBound) std::memcpy(lowerBound, FRangeLowerBound.data(), size);
  if (upperBound) std::memcpy(upperBound, FRangeUpperBound.data(), size);
}

bool TQvlAccessor::HasRange() const {
  return KeyRecordNo(FRangeLowerBound) > 0 || KeyRecordNo(FRangeUpperBound) > 0;
}

void TQvlAccessor::ClearRange() {
  SetKeyRecordNo(FRangeLowerBound, 0);
  SetKeyRecordNo(FRangeUpperBound, 0);
}

// ---- raw steps --------------------------------------------------------------------------------

// The first (or, upper, last) index entry within the range, starting from the bound.
int16_t TQvlAccessor::RawIndexBound(bool upper) {
  TQvlLongIndexInfo& key = Info(FCurrentIndexInfo);
  const TKey& bound = upper ? FRangeUpperBound : FRangeLowerBound;
  const bool hasBound = upper ? HasUpperBound() : HasLowerBound();
  const TKey saved(FCurrentIndexInfo.begin(), FCurrentIndexInfo.begin() + FIndexInfoSize);
  auto fail = [&](int16_t r) {
    std::copy(saved.begin(), saved.end(), FCurrentIndexInfo.begin());
    return r;
  };
  const TQvlIndexNo indexNo = FCurrentIndexNo;
  if (!hasBound) {
    const int16_t r = upper ? FRelation->FindLastIndexInfo(indexNo, key)
                            : FRelation->FindFirstIndexInfo(indexNo, key);
    if (r < 0) return fail(r);
    return r != 0 || key.DateiVerweis < 1 ? fail(QvlNoRecord) : int16_t(0);
  }
  if (!FRelation->CheckIndexOpen(indexNo, false)) return fail(-QvlSilentErrorCode);
  TQvlIndexFile* file = FRelation->GetIndexFile(indexNo);
  std::memcpy(FCurrentIndexInfo.data(), bound.data(), size_t(FIndexInfoSize));
  const uint8_t* lower = HasLowerBound() ? FRangeLowerBound.data() : nullptr;
  const uint8_t* upperBound = HasUpperBound() ? FRangeUpperBound.data() : nullptr;
  int16_t r;
  {
    TQvlRelationLock lock(FRelation);
    if (lock.Code() < 0) return fail(lock.Code());
    r = file->Suche_Index(FCurrentIndexInfo.data());
    if (upper) {
      // The search lands on the first entry at or after the bound: step back from there
      // (or from the end when nothing lies after it).
      if (r == 1 || r == -1) r = file->Letzter_Index(FCurrentIndexInfo.data());
      if (r == 0 &&
          FRelation->TestFilterRange(indexNo, lower, upperBound, FCurrentIndexInfo.data(), 0) != 0)
        r = file->Vorheriger_Index(FCurrentIndexInfo.data());
    }
  }
  if (r < -1) return fail(r);
  if (r != 0 || key.DateiVerweis < 1) return fail(QvlNoRecord);
  if (FRelation->TestFilterRange(indexNo, lower, upperBound, FCurrentIndexInfo.data(), 0) != 0)
    return fail(QvlNoRecord);
  return 0;
}

// Raw first (last false) and raw last: the lower (upper) bound or the path's first
// (last) entry.
int16_t TQvlAccessor::RawEnd(bool last) {
  if (FRelation->RecordCount() <= 0) return QvlNoRecord;
  switch (FCurrentAccessType) {
  case tatRecordNo: {
    int32_t recordNo;
    if (last)
      recordNo = HasUpperBound() ? std::min(KeyRecordNo(FRangeUpperBound), HighestRecordNo())
                                 : FRelation->GetLastRecordNo();
    else
      recordNo = HasLowerBound() ? KeyRecordNo(FRangeLowerBound) : FRelation->GetFirstRecordNo();
    if (recordNo <= 0 || recordNo > HighestRecordNo()) return QvlNoRecord;
    if (last && HasLowerBound() && recordNo < KeyRecordNo(FRangeLowerBound)) return QvlNoRecord;
    FCurrentRecordNo = recordNo;
    FCurrentRecBufUpdated = false;
    CalcCurrentKey();
    return 0;
  }
  case tatBookmarks: {
    const int32_t index = last ? Bookmarks().FindLast() : Bookmarks().FindFirst();
    if (index < 0) return QvlNoRecord;
    FCurrentRecordNo = Bookmarks().GetItem(index);
    FCurrentRecBufUpdated = false;
    return 0;
  }
  case tatIndex: {
    const int16_t r = RawIndexBound(last);
    if (r < 0) return r;
    FCurrentRecordNo = KeyRecordNo(FCurrentIndexInfo);
    FCurrentRecBufUpdated = false;
    return 0;
  }
  case tatNone:
    break;
  }
  return QvlNoRecord;
}

// Raw next (forward) and raw prior: one step along the path within the range.
int16_t TQvlAccessor::RawStep(bool forward) {
  if (FCurrentRecordNo < 0) return forward ? First() : Last();
  if (FCurrentRecordNo == 0 && (forward || FCurrentAccessType == tatIndex))
    return forward ? QvlNoRecord : RawLast();
  const int32_t before = FCurrentRecordNo;
  int16_t r = QvlNoRecord;
  switch (FCurrentAccessType) {
  case tatRecordNo: {
    const int32_t to = forward                 ? FRelation->GetNextRecordNo(FCurrentRecordNo)
                       : FCurrentRecordNo == 0 ? FRelation->GetLastRecordNo()
                                               : FRelation->GetPrevRecordNo(FCurrentRecordNo);
    if (to >= 1 && to <= HighestRecordNo() &&
        !(HasLowerBound() && to < KeyRecordNo(FRangeLowerBound)) &&
        !(HasUpperBound() && to > KeyRecordNo(FRangeUpperBound))) {
      FCurrentRecordNo = to;
      FCurrentRecBufUpdated = false;
      CalcCurrentKey();
      r = 0;
    }
    break;
  }
  case tatBookmarks: {
    // The sequence number points at the current entry unless the list changed.
    int32_t index = FCurrentSequenceNo - 1;
    if (index < 0 || Bookmarks().GetItem(index) != FCurrentRecordNo)
      index = Bookmarks().Find(FCurrentRecordNo);
    if (index < 0)
      index = forward ? Bookmarks().FindFirst() : Bookmarks().FindLast();
    else
      index = forward ? Bookmarks().FindNext(index) : Bookmarks().FindPrev(index);
    if (index >= 0) {
      FCurrentRecordNo = Bookmarks().GetItem(index);
      FCurrentRecBufUpdated = false;
      r = 0;
    }
    break;
  }
  case tatIndex: {
    if (FIndexKeyFailure < 0) {
      r = FIndexKeyFailure;
      FIndexKeyFailure = 0;
      break;
    }
    uint8_t* saved = GetIndexWorkInfo(0);
    std::memcpy(saved, FCurrentIndexInfo.data(), size_t(FIndexInfoSize));
    r = forward ? FRelation->FindNextIndexInfo(FCurrentIndexNo, Info(FCurrentIndexInfo))
                : FRelation->FindPrevIndexInfo(FCurrentIndexNo, Info(FCurrentIndexInfo));
    bool unique = true;
    const bool beyond = forward
                            ? HasUpperBound() && FRelation->IndexLess(FRangeUpperBound.data(),
                                                                      FCurrentIndexInfo.data(),
                                                                      unique, 0, *CurrentSortDef())
                            : HasLowerBound() && FRelation->IndexLess(FCurrentIndexInfo.data(),
                                                                      FRangeLowerBound.data(),
                                                                      unique, 0, *CurrentSortDef());
    if (r > 0 || (r == 0 && beyond)) r = QvlNoRecord;
    // A key whose record number is outside the table: a damaged key, unless another
    // session changed the index meanwhile.
    if (r == 0 && (KeyRecordNo(FCurrentIndexInfo) < 1 ||
                   KeyRecordNo(FCurrentIndexInfo) > HighestRecordNo())) {
      const int16_t c = FRelation->CheckIndexKey(FCurrentIndexNo, FCurrentIndexInfo.data());
      if (c < 0) r = c;
    }
    if (r < 0) {
      std::memcpy(FCurrentIndexInfo.data(), saved, size_t(FIndexInfoSize));
    } else {
      FCurrentRecordNo = KeyRecordNo(FCurrentIndexInfo);
      FCurrentRecBufUpdated = false;
    }
    break;
  }
  case tatNone:
    break;
  }
  if (forward && r == QvlNoRecord && FWorkRecordNo == 0 && before != 0) {
    // Appending: the step past the end comes back to the new record.
    FCurrentRecordNo = 0;
    FCurrentRecBufUpdated = false;
  }
  return r;
}

// ---- filtered steps ---------------------------------------------------------------------------

int16_t TQvlAccessor::EvaluateCondition(TQvlCondition& condition, const uint8_t* recBuffer) {
  if (!recBuffer) return -QvlSilentErrorCode;
  try {
    return condition.Evaluate(RltnIdx(), const_cast<uint8_t*>(recBuffer)) ? 1 : 0;
  } catch (const std::exception& e) {
    return FRelation->RecordException(e);
  }
}

int16_t TQvlAccessor::CheckFilter() {
  if (!FFilter) return 1;
  return EvaluateCondition(*FFilter, RecordPtr());
}

int16_t TQvlAccessor::First() {
  int16_t r = FReverse ? RawLast() : RawFirst();
  if (r == 0) {
    FCurrentSequenceNo = FReverse ? RecordCountUnfiltered() : 1;
    // A condition that cannot be evaluated (a value that cannot be read or compared) is
    // the move's failure, not a record that fails the filter.
    for (int16_t pass; r == 0 && (pass = CheckFilter()) <= 0;) {
      if (pass < 0) return pass;
      r = StepForward();
      if (r == 0) FCurrentSequenceNo += FReverse ? -1 : 1;
    }
  }
  return r < 0 ? r : int16_t(0);
}

int16_t TQvlAccessor::Last() {
  int16_t r = FReverse ? RawFirst() : RawLast();
  if (r == 0) {
    FCurrentSequenceNo = FReverse ? 1 : RecordCountUnfiltered();
    // A condition that cannot be evaluated (a value that cannot be read or compared) is
    // the move's failure, not a record that fails the filter.
    for (int16_t pass; r == 0 && (pass = CheckFilter()) <= 0;) {
      if (pass < 0) return pass;
      r = StepBackward();
      if (r == 0) FCurrentSequenceNo += FReverse ? 1 : -1;
    }
  }
  return r < 0 ? r : int16_t(0);
}

// The length of the unfiltered access path, for the sequence number of Last.
int32_t TQvlAccessor::RecordCountUnfiltered() {
  if (FCurrentAccessType == tatBookmarks) return Bookmarks().Count();
  return FRelation->RecordCount();
}

// A record outside the range can be current: a range that finds no record leaves the
// position as it was, and GotoRecord tests no range. A step from there towards the range
// must not land on the records between the position and the bound: from below the lower
// bound it lands where the first record of the range is, from above the upper bound on the
// last one.
bool TQvlAccessor::BeyondBound(bool upper) {
  if (FCurrentRecordNo <= 0 || !(upper ? HasUpperBound() : HasLowerBound())) return false;
  const TKey& bound = upper ? FRangeUpperBound : FRangeLowerBound;
  switch (FCurrentAccessType) {
  case tatRecordNo:
    return upper ? FCurrentRecordNo > KeyRecordNo(bound) : FCurrentRecordNo < KeyRecordNo(bound);
  case tatIndex: {
    const TQvlSortDef* def = CurrentSortDef();
    if (!def || KeyRecordNo(FCurrentIndexInfo) != FCurrentRecordNo) return false;
    bool unique = true;
    return upper ? FRelation->IndexLess(bound.data(), FCurrentIndexInfo.data(), unique, 0, *def)
                 : FRelation->IndexLess(FCurrentIndexInfo.data(), bound.data(), unique, 0, *def);
  }
  default:
    return false;
  }
}

// Next and Prior from BoT land where First and Last land, with their sequence numbers.
// Sequence numbers count rejected records too: they are positions in the unfiltered path.
int16_t TQvlAccessor::Next() {
  if (FCurrentRecordNo < 0 || BeyondBound(FReverse)) return First();
  if (CanStepInBatches()) return NextInBatches();
  int16_t r;
  do {
    r = StepForward();
    if (r == 0) {
      const int16_t pass = CheckFilter();
      if (pass >= 0 && FCurrentSequenceNo > 0) FCurrentSequenceNo += 1;
      r = pass;
    }
  } while (r == 0);
  return r < 0 ? r : int16_t(0);
}

// The path of RawStep(true) and CheckFilter, record by record, without an append's work
// record (the step past the end comes back to it) and without a key of the current
// record to keep (CalcCurrentKey has nothing to do).
bool TQvlAccessor::CanStepInBatches() const {
  return FFilter && FCurrentAccessType == tatRecordNo && !FReverse && FCurrentRecordNo >= 1 &&
         FWorkRecordNo < 0 && FCurrentIndexInfo.size() != FullKeySize;
}

int16_t TQvlAccessor::NextInBatches() {
  const size_t size = FCurrentRecBuf.size();
  const int32_t lower = HasLowerBound() ? KeyRecordNo(FRangeLowerBound) : 0;
  const int32_t upper = HasUpperBound() ? KeyRecordNo(FRangeUpperBound) : INT32_MAX;
  // Few records at first, where the filter passes often; more while it rejects.
  int32_t batch = 8;
  for (;;) {
    const int32_t n = ReadRecordBatch(*FRelation, FCurrentRecordNo, batch, size, FBatch, FBatchNos);
    // The record count as the batch's lock left it.
    const int32_t highest = HighestRecordNo();
    auto outside = [&](int32_t recordNo) {
      return recordNo < 1 || recordNo > highest || recordNo < lower || recordNo > upper;
    };
    if (n < 0) {
      // The next record cannot be read: it becomes current, and the step fails as the
      // read of its buffer does.
      const int32_t to = FRelation->GetNextRecordNo(FCurrentRecordNo);
      if (outside(to)) return QvlNoRecord;
      FCurrentRecordNo = to;
      FCurrentRecBufUpdated = false;
      return -QvlSilentErrorCode;
    }
    if (n == 0) return QvlNoRecord;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t to = FBatchNos[size_t(i)];
      if (outside(to)) return QvlNoRecord;
      FCurrentRecordNo = to;
      FCurrentRecBufUpdated = false;
      const uint8_t* record = FBatch.data() + size * size_t(i);
      const int16_t pass = EvaluateCondition(*FFilter, record);
      if (pass >= 0 && FCurrentSequenceNo > 0) FCurrentSequenceNo += 1;
      if (pass != 0) {
        std::memcpy(FCurrentRecBuf.data(), record, size);
        FCurrentRecBufUpdated = true;
        return pass > 0 ? int16_t(0) : pass;
      }
    }
    batch = std::min(batch * 2, 256);
  }
}

int16_t TQvlAccessor::Prior() {
  if (FCurrentRecordNo < 0 || BeyondBound(!FReverse)) return Last();
  int16_t r;
  do {
    r = StepBackward();
    if (r == 0) {
      const int16_t pass = CheckFilter();
      if (pass >= 0 && FCurrentSequenceNo > 0) FCurrentSequenceNo -= 1;
      r = pass;
    }
  } while (r == 0);
  return r < 0 ? r : int16_t(0);
}

int16_t TQvlAccessor::MoveBy(int32_t delta) {
  if (delta > 0) {
    for (int32_t i = 0; i < delta; ++i) {
      const int16_t r = Next();
      if (r < 0) return r;
    }
    return 0;
  }
  if (delta < 0) {
    for (int32_t i = 0; i > delta; --i) {
      const int16_t r = Prior();
      if (r < 0) return r;
    }
    return 0;
  }
  if (FCurrentRecordNo > HighestRecordNo()) {
    ToBoT();
    return 0;
  }
  if (FCurrentRecordNo < 0) return QvlNoRecord;
  if (IsValidRecord()) return 0;
  const int16_t r = MoveBy(1);
  return r == QvlNoRecord ? Last() : r;
}

void TQvlAccessor::ToBoT() {
  FCurrentRecordNo = -1;
  FCurrentSequenceNo = -1;
  FCurrentRecBufUpdated = false;
}

void TQvlAccessor::Reset() {
  SetAccess(QvlRecordNoAccess, false);
  ToBoT();
  FFilter.reset();
  if (FBookmarks) FBookmarks->Clear();
  FFullTextResult.reset();
}

int16_t TQvlAccessor::GotoRecord(int32_t recordNo) {
  if (recordNo < -1 || recordNo > HighestRecordNo()) return QvlNoRecord;
  if (recordNo == -1) {
    ToBoT();
    return 0;
  }
  if (recordNo == FCurrentRecordNo) return 0;
  if (recordNo == 0) {
    if (FWorkRecordNo != 0) return QvlNoRecord;
    FCurrentRecordNo = 0;
    FCurrentSequenceNo = -2;
    return 0;
  }
  FCurrentRecordNo = recordNo;
  FCurrentSequenceNo = -1;
  FCurrentRecBufUpdated = false;
  if (FCurrentAccessType == tatIndex && !CalcCurrentKey()) return -QvlSilentErrorCode;
  return 0;
}

void TQvlAccessor::GotoReadRecord(int32_t recordNo, const uint8_t* recBuffer) {
  FCurrentRecordNo = recordNo;
  FCurrentSequenceNo = -1;
  std::memcpy(FCurrentRecBuf.data(), recBuffer, FCurrentRecBuf.size());
  FCurrentRecBufUpdated = true;
}

bool TQvlAccessor::IsValidRecord() {
  // A number outside the list is answered without reading its record.
  if (FCurrentAccessType == tatBookmarks && FCurrentRecordNo != 0 &&
      Bookmarks().Find(FCurrentRecordNo) < 0)
    return false;
  const uint8_t* record = RecordPtr();
  if (!record) return false;
  return IsValidRecord(FCurrentRecordNo, record,
                       FCurrentAccessType == tatIndex ? FCurrentIndexInfo.data() : nullptr);
}

bool TQvlAccessor::IsValidRecord(int32_t recordNo, const uint8_t* recBuffer,
                                 const uint8_t* indexBuffer) {
  if (recordNo < 0 || recordNo > HighestRecordNo()) return false;
  switch (FCurrentAccessType) {
  case tatRecordNo:
    if (recordNo > 0 && ((HasLowerBound() && recordNo < KeyRecordNo(FRangeLowerBound)) ||
                         (HasUpperBound() && recordNo > KeyRecordNo(FRangeUpperBound))))
      return false;
    break;
  case tatBookmarks:
    if (recordNo != 0 && Bookmarks().Find(recordNo) < 0) return false;
    break;
  case tatIndex:
    if (HasRange()) {
      TKey computed;
      if (!indexBuffer) {
        // A record without its key: build the key from the record.
        computed.assign(FullKeySize, 0);
        if (!recBuffer ||
            FRelation->CalcIndexInfo(recBuffer, *CurrentSortDef(), recordNo, Info(computed)) < 0)
          return false;
        indexBuffer = computed.data();
      }
      if (FRelation->TestFilterRange(
              FCurrentIndexNo, HasLowerBound() ? FRangeLowerBound.data() : nullptr,
              HasUpperBound() ? FRangeUpperBound.data() : nullptr, indexBuffer, 0) != 0)
        return false;
    }
    break;
  case tatNone:
    return false;
  }
  if (!FFilter) return true;
  return EvaluateCondition(*FFilter, recBuffer) == 1;
}

int32_t TQvlAccessor::CountByStepping() {
  TQvlRelationLock lock(FRelation);
  if (lock.Code() < 0) return lock.Code();
  if (FRelation->RecordCount() >= QvlMaxCountedRecords) return -1;
  Push();
  int32_t count = 0;
  int16_t r = First();
  for (; r == 0; r = Next())
    ++count;
  Pop();
  // A step that failed is the count's failure, not the end of the records.
  return r == QvlNoRecord ? count : int32_t(r);
}

int32_t TQvlAccessor::RecordCount() {
  if (!FFilter && !HasRange()) {
    switch (FCurrentAccessType) {
    case tatRecordNo:
      return FRelation->RecordCount();
    case tatBookmarks:
      return Bookmarks().Count();
    case tatNone:
      return 0;
    case tatIndex:
      if (!FRelation->CheckIndexOpen(FCurrentIndexNo, false)) return -QvlSilentErrorCode;
      return FRelation->GetIndexFile(FCurrentIndexNo)->ItemCount();
    }
  }
  return CountByStepping();
}

int32_t TQvlAccessor::SequenceNo() {
  if (FCurrentSequenceNo != -1) return FCurrentSequenceNo;
  switch (FCurrentAccessType) {
  case tatRecordNo:
    FCurrentSequenceNo = FCurrentRecordNo;
    break;
  case tatBookmarks: {
    const int32_t position = Bookmarks().FindSequence(FCurrentRecordNo);
    FCurrentSequenceNo = position >= 0 ? position + 1 : -2;
    break;
  }
  case tatIndex: {
    if (KeyRecordNo(FCurrentIndexInfo) < 1) return -2;
    TQvlRelationLock lock(FRelation);
    if (lock.Code() < 0 || !FRelation->CheckIndexOpen(FCurrentIndexNo, false)) return -2;
    int32_t position = -2;
    try {
      position = FRelation->GetIndexFile(FCurrentIndexNo)
                     ->BTree->CalcItemSequenceNo(FCurrentIndexInfo.data());
    } catch (const std::exception& e) {
      FRelation->RecordException(e);
    }
    FCurrentSequenceNo = position > 0 ? position : -2;
    break;
  }
  case tatNone:
    FCurrentSequenceNo = 0;
    break;
  }
  return FCurrentSequenceNo;
}

int32_t TQvlAccessor::GotoSequenceNo(int32_t sequenceNo) {
  switch (FCurrentAccessType) {
  case tatRecordNo:
    return GotoRecord(sequenceNo) == 0 && sequenceNo > 0 ? sequenceNo : QvlNoRecord;
  case tatBookmarks: {
    int32_t index = Bookmarks().FindFirst();
    for (int32_t i = 1; i < sequenceNo && index >= 0; ++i)
      index = Bookmarks().FindNext(index);
    if (index < 0 || sequenceNo < 1) return QvlNoRecord;
    const int32_t recordNo = Bookmarks().GetItem(index);
    if (GotoRecord(recordNo) < 0) return QvlNoRecord;
    FCurrentSequenceNo = sequenceNo;
    return recordNo;
  }
  case tatIndex: {
    if (sequenceNo <= 1) {
      const int16_t r = First();
      return r < 0 ? r : FCurrentRecordNo;
    }
    const int32_t count = RecordCount();
    if (sequenceNo >= count) {
      const int16_t r = Last();
      return r < 0 ? r : FCurrentRecordNo;
    }
    TQvlRelationLock lock(FRelation);
    if (lock.Code() < 0) return lock.Code();
    // Every key of the index is a record of the path: the index finds its n-th key
    // itself, where its tree can, without stepping over the keys before it.
    if (!FFilter && !HasRange() && FWorkRecordNo < 0 &&
        std::min(sequenceNo - 1, count - sequenceNo) > 64) {
      TQvlIndexFile* index = FRelation->GetIndexFile(FCurrentIndexNo);
      TKey key(FullKeySize);
      const int16_t found =
          index ? index->KeyAt(FReverse ? count - sequenceNo : sequenceNo - 1, key.data())
                : int16_t(-1);
      if (found < -1) return found;
      if (found == 0) {
        const int16_t r = GotoRecord(KeyRecordNo(key));
        if (r < 0) return r;
        FCurrentSequenceNo = sequenceNo;
        return FCurrentRecordNo;
      }
    }
    // The cheapest start: the first record, the last one, or where the accessor stands.
    enum { FromFirst, FromLast, FromHere } start = FromFirst;
    int32_t best = sequenceNo - 1;
    if (count - sequenceNo < best) {
      start = FromLast;
      best = count - sequenceNo;
    }
    const int32_t here = FCurrentRecordNo > 0 ? SequenceNo() : -2;
    if (here > 0 && std::abs(sequenceNo - here) < best) start = FromHere;
    int16_t r = 0;
    int32_t distance = 0;
    switch (start) {
    case FromFirst:
      r = First();
      distance = sequenceNo - 1;
      break;
    case FromLast:
      r = Last();
      distance = sequenceNo - count;
      break;
    case FromHere:
      distance = sequenceNo - here;
      break;
    }
    if (r == 0) r = MoveBy(distance);
    return r < 0 ? r : FCurrentRecordNo;
  }
  case tatNone:
    break;
  }
  return QvlNoRecord;
}

// ---- saving the position ------------------------------------------------------------------

void TQvlAccessor::Push() {
  TQvlStack& stack = Services()->Stack();
  const int32_t size = FIndexInfoSize;
  stack.Push(FRangeUpperBound.data(), size);
  stack.Push(FRangeLowerBound.data(), size);
  stack.Push(FCurrentIndexInfo.data(), size);
  const uint8_t indexNo = uint8_t(FCurrentIndexNo);
  const uint8_t accessType = uint8_t(FCurrentAccessType);
  const uint8_t updated = FCurrentRecBufUpdated ? 1 : 0;
  stack.Push(&indexNo, 1);
  stack.Push(&accessType, 1);
  stack.Push(&updated, 1);
  stack.Push(&FCurrentSequenceNo, 4);
  stack.Push(&FCurrentRecordNo, 4);
}

void TQvlAccessor::Pop() {
  TQvlStack& stack = Services()->Stack();
  uint8_t indexNo = 0, accessType = 0, updated = 0;
  stack.Pop(&FCurrentRecordNo, 4);
  stack.Pop(&FCurrentSequenceNo, 4);
  stack.Pop(&updated, 1);
  stack.Pop(&accessType, 1);
  stack.Pop(&indexNo, 1);
  FCurrentAccessType = accessType <= tatNone ? TQvlAccessType(accessType) : tatNone;
  FCurrentIndexNo = TQvlIndexNo(indexNo);
  ResizeKeyBuffers();
  stack.Pop(FCurrentIndexInfo.data(), FIndexInfoSize);
  stack.Pop(FRangeLowerBound.data(), FIndexInfoSize);
  stack.Pop(FRangeUpperBound.data(), FIndexInfoSize);
  FCurrentRecBufUpdated = false;
}

// ---- searching ------------------------------------------------------------------------------

int16_t TQvlAccessor::LocateRecord(TQvlIndexNo indexNo, const std::string& indexString,
                                   char separator) {
  if (!FRelation->CheckIndexOpen(indexNo, false)) return -95;
  TQvlIndexFile* file = FRelation->GetIndexFile(indexNo);
  TKey searched(FullKeySize, 0);
  if (FRelation->StringToIndex(indexNo, indexString, 0, separator, Info(searched)) < 0) return 0;
  uint8_t* work = FRelation->GetIndexWorkInfo(indexNo, 0);
  std::memcpy(work, searched.data(), size_t(file->IndSize()));
  if (file->Suche_Index(work) != 0) return 0;
  if (!FRelation->IsSameIndexKey(searched.data(), work, file->IndexDef())) return 0;
  return GotoRecord(LoadLE<int32_t>(work)) == 0 ? 1 : 0;
}

int32_t TQvlAccessor::LocateRecord2(TQvlIndexNo indexNo, const uint8_t* indexInfo,
                                    int32_t indexItemCount, bool& exact) {
  TQvlRelationLock lock(FRelation);
  if (lock.Code() < 0) return lock.Code();
  if (!FRelation->CheckIndexOpen(indexNo, false)) return 0;
  const int32_t savedRecordNo = FCurrentRecordNo;
  const int32_t savedSequenceNo = FCurrentSequenceNo;
  TQvlIndexFile* file = FRelation->GetIndexFile(indexNo);
  const TQvlSortDef& def = file->IndexDef();
  uint8_t* work = FRelation->GetIndexWorkInfo(indexNo, 1);
  std::memcpy(work, indexInfo, size_t(file->IndSize()));
  int16_t r = file->Suche_Index(work);
  int32_t found = 0;
  while (r == 0) {
    const int32_t agreeing = FRelation->FindSortKeyDiff(indexInfo, work, def);
    if (exact && agreeing < indexItemCount) break;
    const int32_t recordNo = LoadLE<int32_t>(work);
    if (GotoRecord(recordNo) == 0 && IsValidRecord()) {
      if (!exact) exact = agreeing >= indexItemCount;
      found = recordNo;
      break;
    }
    r = file->Naechster_Index(work);
  }
  if (found == 0) {
    GotoRecord(savedRecordNo);
    FCurrentSequenceNo = savedSequenceNo;
  }
  return found;
}

bool TQvlAccessor::FindFirstCommonRecord(TQvlAccessor& accessor, bool move) {
  TQvlRelationLock lock(FRelation);
  if (lock.Code() < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
  const int32_t savedRecordNo = FCurrentRecordNo;
  bool found = false;
  int16_t r = accessor.First();
  while (r == 0) {
    if (GotoRecord(accessor.RecordNo()) == 0 && IsValidRecord()) {
      found = true;
      break;
    }
    r = accessor.Next();
  }
  if (!found || !move) GotoRecord(savedRecordNo);
  if (r < 0 && r != QvlNoRecord) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
  return found;
}

// ---- filter, bookmarks -------------------------------------------------------------------------

void TQvlAccessor::SetFilter(std::unique_ptr<TQvlCondition> filter) {
  FFilter = std::move(filter);
}

std::unique_ptr<TQvlCondition> TQvlAccessor::ExchangeFilter(std::unique_ptr<TQvlCondition> filter) {
  std::swap(FFilter, filter);
  return filter;
}

void TQvlAccessor::SetBookmarks(std::unique_ptr<TQvlBookmarkList> list) {
  FBookmarks = list ? std::move(list) : std::make_unique<TQvlBookmarkList>();
}

std::unique_ptr<TQvlBookmarkList>
TQvlAccessor::ExchangeBookmarks(std::unique_ptr<TQvlBookmarkList> list) {
  if (!list) list = std::make_unique<TQvlBookmarkList>();
  Bookmarks();
  std::swap(FBookmarks, list);
  return list;
}

void TQvlAccessor::BookmarksChanged() {
  if (FCurrentAccessType == tatBookmarks) FCurrentSequenceNo = -1;
}

int16_t TQvlAccessor::SortBookmarks(const std::string& sortOrder) {
  int16_t r = 0;
  if (sortOrder.empty())
    Bookmarks().Sort();
  else
    r = FRelation->SortBookmarks(sortOrder, Bookmarks());
  BookmarksChanged();
  return r;
}

void TQvlAccessor::AddFullTextResult(std::unique_ptr<TQvlBitArray> result) {
  FFullTextResult = std::move(result);
}

// Walks the records the condition selects (best index first), under a read lock, and
// goes back to record-number access afterwards. A refused lock, a record or key that
// cannot be read, ends the walk with the silent exception, the cause recorded as the last
// error: a walk that stopped early never looks like one that saw every record.
template <class TVisit> void TQvlAccessor::ForEachRecord(TQvlCondition& condition, TVisit visit) {
  TQvlRelationLock lock(FRelation);
  if (lock.Code() < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
  auto fail = [&] {
    SetAccess(QvlRecordNoAccess, false);
    throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
  };
  // A condition that cannot be evaluated on a record (a value that cannot be read or
  // compared) ends the walk with its error, recorded as the last error: never a record
  // silently left out.
  auto holds = [&](const uint8_t* record) {
    const int16_t pass = EvaluateCondition(condition, record);
    if (pass < 0) fail();
    return pass == 1;
  };
  SetBestAccess(condition);
  if (FCurrentAccessType == tatRecordNo && !FReverse && !FFilter && !HasRange() &&
      FWorkRecordNo < 0 && FCurrentIndexInfo.size() != FullKeySize) {
    // A walk of all records in number order: the condition is tested on records read a
    // batch at a time under the lock held here, not record by record, each read taking
    // the lock again. A record that matches becomes current for the visit.
    const size_t size = FCurrentRecBuf.size();
    int32_t after = 0;
    int32_t batch = 16;
    for (bool more = true; more;) {
      const int32_t n = ReadRecordBatch(*FRelation, after, batch, size, FBatch, FBatchNos);
      // A record that cannot be read fails the walk, as the step onto it would.
      if (n < 0) fail();
      if (n == 0) break;
      const int32_t highest = HighestRecordNo();
      for (int32_t i = 0; i < n; ++i) {
        const int32_t recordNo = FBatchNos[size_t(i)];
        if (recordNo < 1 || recordNo > highest) {
          more = false;
          break;
        }
        after = recordNo;
        const uint8_t* record = FBatch.data() + size * size_t(i);
        if (!holds(record)) continue;
        FCurrentRecordNo = recordNo;
        FCurrentSequenceNo = -1;
        std::memcpy(FCurrentRecBuf.data(), record, size);
        FCurrentRecBufUpdated = true;
        visit();
      }
      batch = std::min(batch * 2, 256);
    }
    if (after >= 1) {
      FCurrentRecordNo = after;
      FCurrentRecBufUpdated = false;
    }
  } else {
    int16_t r = First();
    for (; r == 0; r = Next())
      if (holds(RecordPtr())) visit();
    if (r != QvlNoRecord) fail();
  }
  SetAccess(QvlRecordNoAccess, false);
}

void TQvlAccessor::AppendBookmarks(TQvlCondition& condition, TQvlAccessor* referenceAccessor,
                                   TQvlBookmarkList& list) {
  ForEachRecord(condition, [&] {
    if (!referenceAccessor ||
        referenceAccessor->IsValidRecord(FCurrentRecordNo, RecordPtr(), nullptr))
      list.Append(FCurrentRecordNo);
  });
}

void TQvlAccessor::RemoveBookmarks(TQvlCondition& condition, TQvlBookmarkList& list) {
  ForEachRecord(condition, [&] { list.Delete(FCurrentRecordNo); });
}

void TQvlAccessor::IntersectBookmarks(TQvlCondition& condition, TQvlBookmarkList& list) {
  TQvlRelationLock lock(FRelation);
  if (lock.Code() < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
  // The list to intersect is walked as this accessor's own for the time being.
  TQvlBookmarkList own;
  std::swap(own, Bookmarks());
  std::swap(Bookmarks(), list);
  SetAccess(QvlBookmarkAccess, false);
  auto giveBack = [&] {
    std::swap(Bookmarks(), list);
    std::swap(own, Bookmarks());
    SetAccess(QvlRecordNoAccess, false);
  };
  int16_t r = Last();
  while (r == 0) {
    const int32_t recordNo = FCurrentRecordNo;
    const int16_t pass = EvaluateCondition(condition, RecordPtr());
    if (pass < 0) break;
    const bool keep = pass == 1;
    r = Prior();
    if (!keep) Bookmarks().Delete(recordNo);
  }
  giveBack();
  // A record that could not be read or tested fails the intersection (its cause recorded).
  if (r != QvlNoRecord) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
}

// ---- notifications -----------------------------------------------------------------------------

void TQvlAccessor::RecordDeleted(int32_t deletedRecordNo, int32_t movedRecordNo) {
  if (deletedRecordNo == FCurrentRecordNo) {
    switch (FCurrentAccessType) {
    case tatRecordNo:
      if (FRelation->RecordCount() <= 0) {
        ToBoT();
      } else {
        // When the relation moved another record into the freed number, the accessor
        // stays on that number, which now holds the moved record; otherwise it goes on to
        // the next number.
        if (!FRelation->CanRealDelete() && movedRecordNo <= 0) {
          const int32_t next = FRelation->GetNextRecordNo(FCurrentRecordNo);
          FCurrentRecordNo = next >= 1 ? next : FRelation->GetLastRecordNo();
        }
        FCurrentRecordNo = std::min(FCurrentRecordNo, HighestRecordNo());
        FCurrentRecBufUpdated = false;
      }
      break;
    case tatBookmarks: {
      const int32_t index = Bookmarks().Find(deletedRecordNo);
      int32_t next = index >= 0 ? Bookmarks().FindNext(index) : -1;
      if (next < 0 && index >= 0) next = Bookmarks().FindPrev(index);
      if (next >= 0) {
        FCurrentRecordNo = Bookmarks().GetItem(next);
        FCurrentSequenceNo = -1;
        FCurrentRecBufUpdated = false;
      } else {
        ToBoT();
      }
      break;
    }
    case tatIndex: {
      SetKeyRecordNo(FCurrentIndexInfo, 0);
      uint8_t* work = GetIndexWorkInfo(0);
      std::memcpy(work, FCurrentIndexInfo.data(), size_t(FIndexInfoSize));
      TQvlLongIndexInfo& found = Info(FCurrentIndexInfo);
      const int16_t r = FRelation->FindSortInfo(FCurrentIndexNo, Info(FCurrentIndexInfo), found);
      bool unique = true;
      if (r > 0 && found.DateiVerweis > 0 &&
          !(HasUpperBound() &&
            FRelation->IndexLess(FRangeUpperBound.data(), FCurrentIndexInfo.data(), unique, 0,
                                 *CurrentSortDef()))) {
        FCurrentRecordNo = found.DateiVerweis;
        FCurrentSequenceNo = -1;
        FCurrentRecBufUpdated = false;
      } else if (Last() < 0) {
        ToBoT();
      }
      break;
    }
    case tatNone:
      break;
    }
  }
  if (movedRecordNo > 0) {
    if (movedRecordNo == FCurrentRecordNo) {
      FCurrentRecordNo = deletedRecordNo;
      FCurrentRecBufUpdated = false;
      if (FCurrentAccessType == tatIndex) SetKeyRecordNo(FCurrentIndexInfo, deletedRecordNo);
    }
    if (movedRecordNo == FWorkRecordNo) FWorkRecordNo = deletedRecordNo;
  }
  Bookmarks().Delete(deletedRecordNo);
  if (movedRecordNo > 0) {
    const int32_t index = Bookmarks().Find(movedRecordNo);
    if (index >= 0) Bookmarks().SetItem(index, deletedRecordNo);
  }
  if (OnRecordDeleted) OnRecordDeleted(this, deletedRecordNo, movedRecordNo);
}

void TQvlAccessor::RecordChanged(int32_t recordNo) {
  if (recordNo == FCurrentRecordNo) FCurrentRecBufUpdated = false;
  if (OnRelationChanged) OnRelationChanged();
}

void TQvlAccessor::RelationChanged() {
  FCurrentRecBufUpdated = false;
  if (OnRelationChanged) OnRelationChanged();
}

void TQvlAccessor::RelationEmptied() {
  if (OnRelationEmptied) OnRelationEmptied();
  ToBoT();
  if (FBookmarks) FBookmarks->Clear();
  FFullTextResult.reset();
}

void TQvlAccessor::CanRemoveIndex(TQvlIndexNo indexNo, bool& allowed) {
  if (FCurrentAccessType == tatIndex && FCurrentIndexNo == indexNo) allowed = false;
}

void TQvlAccessor::IndexRemoved(TQvlIndexNo indexNo) {
  if (FCurrentAccessType == tatIndex && FCurrentIndexNo == indexNo) {
    FCurrentAccessType = tatRecordNo;
    FCurrentIndexNo = -1;
    ResizeKeyBuffers();
    FCurrentSequenceNo = -1;
  } else if (FCurrentAccessType == tatIndex && indexNo < FCurrentIndexNo) {
    --FCurrentIndexNo;
  }
}

bool TQvlAccessor::IsEditing(int32_t recordNo) {
  return FCurrentEditState == esEdit && recordNo == FCurrentRecordNo;
}
