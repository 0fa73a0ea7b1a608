// The records of one relation in record-number order, read a batch at a time, for a walk
// whose caller holds the relation's read lock from the first batch to the last: the
// records and their count then stay as read, so a batch serves until its last record is
// used. Each batch is one read of the relation (contiguous record numbers in one file
// read); batches start small and double up to about 256 KB, so that a walk that stops
// early reads little more than it uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TQvlAccessor;
class TQvlRelation;

// Whether the accessor's walk gives exactly what the batches give: record numbers,
// forward, all of them, the stored bytes (no range, filter or bookmarks, no work record of
// an edit or append standing in for one).
bool WalksPlainRecordOrder(const TQvlAccessor& accessor);

class TQvlRecordBatches {
public:
  explicit TQvlRecordBatches(TQvlRelation& relation);

  // The next batch: the records after the last one of the previous batch (from the first
  // record after construction or Restart). Answers its count, 0 past the last record. A
  // record that cannot be read fails the walk as stepping onto it would: EQvlRecorded
  // with the read's code (the error is recorded).
  int32_t ReadNext();
  // Walks again from the first record, with the record count as it stands now.
  void Restart();

  TQvlRelation& Relation() const { return FRelation; }
  size_t RecordSize() const { return FSize; }
  // The batch's records, one after the other, and their record numbers.
  const uint8_t* Records() const { return FBuffer.data(); }
  uint8_t* Record(int32_t i) { return FBuffer.data() + FSize * size_t(i); }
  const int32_t* RecordNos() const { return FRecNos.data(); }

private:
  TQvlRelation& FRelation;
  size_t FSize;
  int32_t FMaxBatch;
  int32_t FBatch = 0;
  // The highest record number of the walk, taken at its start.
  int32_t FHighest = 0;
  int32_t FAfter = 0;
  bool FAtEnd = false;
  std::vector<uint8_t> FBuffer;
  std::vector<int32_t> FRecNos;
};
