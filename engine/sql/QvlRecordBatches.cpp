/*
 * Walks a relation forward in growing batches, with FAfter as the resume point. ReadNext fills the
 * same buffers again, so pointers into the previous batch are stale after the next call. The
 * highest record number is fixed by Restart, which the constructor calls too.
 */
#include "QvlRecordBatches.h"

#include "QvlAccessor.h"
#include "QvlRelation.h"

#include <algorithm>

namespace {
constexpr int32_t FirstBatch = 16;
constexpr size_t BatchBytes = 256 * 1024;
} // namespace

bool WalksPlainRecordOrder(const TQvlAccessor& accessor) {
  return accessor.AccessType() == tatRecordNo && !accessor.HasRange() && !accessor.IsFiltered() &&
         !accessor.Reverse() && accessor.EditState() == esBrowse;
}

// Records of 4096 bytes give batches of at most 64; a record larger than 256 KB still gives 1.
TQvlRecordBatches::TQvlRecordBatches(TQvlRelation& relation)
    : FRelation(relation), FSize(size_t(std::max<int32_t>(relation.RecordSize(), 1))),
      FMaxBatch(int32_t(std::clamp<size_t>(BatchBytes / FSize, 1, 256))) {
  Restart();
}

void TQvlRecordBatches::Restart() {
  // Under the walk's read lock the records and their count stay as they are.
  FHighest = std::max(FRelation.RecordCount(), FRelation.GetLastRecordNo());
  FAfter = 0;
  FAtEnd = false;
  FBatch = std::min(FirstBatch, FMaxBatch);
}

int32_t TQvlRecordBatches::ReadNext() {
  if (FAtEnd) return 0;
  // After Restart the batch is small again while the buffers keep their grown size.
  if (FRecNos.size() < size_t(FBatch)) {
    FRecNos.resize(size_t(FBatch));
    FBuffer.resize(FSize * size_t(FBatch));
  }
  int32_t n;
  try {
    n = FRelation.ReadNextRecords(FAfter, FBatch, FBuffer.data(), FRecNos.data());
  } catch (const std::exception& e) {
    n = FRelation.RecordException(e);
  }
  if (n < 0) throw EQvlRecorded(int16_t(n));
  // Records beyond the walk's highest number end it.
  while (n > 0 && FRecNos[size_t(n - 1)] > FHighest) {
    --n;
    FAtEnd = true;
  }
  if (n == 0) {
    FAtEnd = true;
    return 0;
  }
  FAfter = FRecNos[size_t(n - 1)];
  FBatch = std::min(FBatch * 2, FMaxBatch);
  return n;
}
