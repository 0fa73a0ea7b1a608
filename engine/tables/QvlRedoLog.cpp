// The redo log file of a table's transaction (layout in QvlLocks.h).
#include "QvlLocks.h"

#include "OsFile.h"
#include "QvlIndexKeys.h"
#include "QvlTableBytes.h"
#include "hvFileSystem.h"

#include <cstring>

namespace {
constexpr int32_t HeaderSize = 8;
constexpr int32_t EntryHead = 5; // kind and number

// The directory part stays as given; just the file name is folded, so spellings that differ in
// case give one log name. For data/Orders the cut is 5 and Orders is folded.
std::string FoldedStem(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t cut = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, cut) + OsFoldNameCase(path.substr(cut));
}

void PutEntryHead(std::vector<uint8_t>& entry, uint8_t kind, int32_t number) {
  entry.push_back(kind);
  uint8_t n[4];
  StoreLE<int32_t>(n, number);
  entry.insert(entry.end(), n, n + 4);
}

// Counts what the buffer holds so far, so it fits a buffer with a single entry. The length leaves
// out its own four bytes and stands last, which lets the log be read from its end backwards.
void PutLength(std::vector<uint8_t>& entry) {
  uint8_t n[4];
  StoreLE<int32_t>(n, int32_t(entry.size()));
  entry.insert(entry.end(), n, n + 4);
}
} // namespace

// Negative sizes become 0. FLastActionRecBuffer is sized from FRecordSize, so FRecordSize must be
// declared before it.
TQvlRedoLog::TQvlRedoLog(ThvFileSystem& fileSystem, const std::string& redoBaseName,
                         int16_t tableLevel, bool isRelTable, int32_t recordSize,
                         int32_t maxFieldNo)
    : FFileSystem(fileSystem),
      FFileName(TableFileName(FoldedStem(redoBaseName), tfkRedo, tableLevel, isRelTable)),
      FRecordSize(std::max(recordSize, 0)), FMaxFieldNo(std::max(maxFieldNo, 0)),
      FLastActionRecBuffer(size_t(FRecordSize), 0) {}

TQvlRedoLog::~TQvlRedoLog() {
  Close();
}

int16_t TQvlRedoLog::NewFile() {
  Close();
  FDamaged = false;
  // The creation takes the exclusive share before it empties an existing file, so the
  // live log of another session is never cut.
  FHandle = FFileSystem.CreateFile(FFileName);
  if (!ThvFileSystem::IsValidHandle(FHandle)) {
    FHandle = -1;
    return -3;
  }
  // The four zero bytes after the tag read as an entry length of 0, the stop mark for the backward
  // reader.
  uint8_t header[HeaderSize] = {};
  StoreLE<uint32_t>(header, Tag);
  if (FFileSystem.FileWrite(FHandle, 0, header, HeaderSize) != HeaderSize) {
    Erase();
    return -3;
  }
  FPosition = HeaderSize;
  return 0;
}

// After 0 or -4 the handle stays open and holds the file exclusively; after -1 or -2 it is closed.
int16_t TQvlRedoLog::Open() {
  Close();
  FDamaged = false;
  if (!FFileSystem.FileExists(FFileName)) return -2;
  FHandle = FFileSystem.OpenFile(FFileName, fmOpenReadWrite | fmShareExclusive);
  if (!ThvFileSystem::IsValidHandle(FHandle)) {
    FHandle = -1;
    return -2;
  }
  int64_t size = 0;
  try {
    size = FFileSystem.GetFileSize(FHandle);
  } catch (const std::exception&) {
    Close();
    return -2;
  }
  uint8_t header[HeaderSize] = {};
  if (size < HeaderSize) return -4; // its writer died while creating it: kept open to erase
  if (!ReadAt(0, header, HeaderSize) || LoadLE<uint32_t>(header) != Tag) {
    Close();
    return -1;
  }
  // Reading starts at the end of the file. FPosition is also where Append writes, so an append
  // after ReadPriorAction goes over the entries already stepped past.
  FPosition = size;
  return 0;
}

void TQvlRedoLog::Close() {
  if (FHandle >= 0) FFileSystem.CloseFile(FHandle);
  FHandle = -1;
}

void TQvlRedoLog::Erase() {
  // Deleted while this handle still holds the exclusive share: nobody opens the name in
  // between and finds a half-removed log.
  FFileSystem.DeleteFile(FFileName);
  Close();
}

// All or nothing: a short read counts as failure. Zero bytes succeed without touching the file, as
// with an empty blob or a record size of 0.
bool TQvlRedoLog::ReadAt(int64_t pos, void* buffer, int64_t n) {
  if (n == 0) return true;
  return FHandle >= 0 && n <= INT32_MAX &&
         FFileSystem.FileRead(FHandle, pos, buffer, int32_t(n)) == int32_t(n);
}

void TQvlRedoLog::Append(const std::vector<uint8_t>& entry) {
  // A closed log, an oversized entry and a short write end alike in error 3, with FPosition
  // unmoved.
  if (FHandle < 0 || entry.size() > size_t(INT32_MAX) ||
      FFileSystem.FileWrite(FHandle, FPosition, entry.data(), int32_t(entry.size())) !=
          int32_t(entry.size())) {
    // A torn entry at the end is cut off, so the log still reads back to what it held.
    if (FHandle >= 0) {
      try {
        FFileSystem.SetFileSize(FHandle, FPosition);
      } catch (const std::exception&) {
      }
    }
    throw EQvlEngine(3, {ExtractFileName(FFileName)});
  }
  FPosition += int64_t(entry.size());
}

// An insert carries no record bytes, and ReadPriorAction takes any as damage. It fills 9 bytes:
// kind, number and the length 5.
void TQvlRedoLog::LogInsert(int32_t recordNo) {
  std::vector<uint8_t> entry;
  PutEntryHead(entry, takInsert, recordNo);
  PutLength(entry);
  Append(entry);
}

void TQvlRedoLog::AppendChange(TQvlTableActionKind kind, int32_t recordNo, const uint8_t* recBuffer,
                               const TQvlBlobDataList& blobs) {
  // One write for the change and its large values: a failure leaves none of them.
  std::vector<uint8_t> entries;
  // The change goes before its large values because the log is read backwards: the reader gathers
  // the values first and ends at the change they belong to. With 20-byte records the change states
  // length 25 and takes 29 bytes.
  PutEntryHead(entries, kind, recordNo);
  entries.insert(entries.end(), recBuffer, recBuffer + FRecordSize);
  PutLength(entries);
  for (const TQvlBlobData& value : blobs) {
    if (value.FieldNo <= 0) continue;
    const size_t start = entries.size();
    // Wide data wins when both forms are filled. A value with both empty is still written, as a
    // takBlob entry of length 5, so the reader gets its field number with no content.
    if (!value.WideData.empty()) {
      PutEntryHead(entries, takWideMemo, value.FieldNo);
      for (char16_t c : value.WideData) {
        entries.push_back(uint8_t(c & 0xFF));
        entries.push_back(uint8_t(c >> 8));
      }
    } else {
      PutEntryHead(entries, takBlob, value.FieldNo);
      entries.insert(entries.end(), value.AnsiData.begin(), value.AnsiData.end());
    }
    // Measured from start, since PutLength would count the whole buffer, the change and earlier
    // values included.
    uint8_t n[4];
    StoreLE<int32_t>(n, int32_t(entries.size() - start));
    entries.insert(entries.end(), n, n + 4);
  }
  Append(entries);
}

void TQvlRedoLog::LogUpdate(int32_t recordNo, const uint8_t* recBuffer,
                            const TQvlBlobDataList& blobs) {
  AppendChange(takUpdate, recordNo, recBuffer, blobs);
}

void TQvlRedoLog::LogDelete(int32_t recordNo, const uint8_t* recBuffer,
                            const TQvlBlobDataList& blobs) {
  AppendChange(takDelete, recordNo, recBuffer, blobs);
}

// Steps back over one change and its large values and leaves them in the FLastAction members.
// FDamaged is set where an entry fails its checks.
bool TQvlRedoLog::ReadPriorAction() {
  FLastActionBlobs.clear();
  for (;;) {
    if (FPosition < HeaderSize + 4) return false; // only the header's 0 is left
    uint8_t n[4];
    if (!ReadAt(FPosition - 4, n, 4)) return FDamaged = true, false;
    const int32_t length = LoadLE<int32_t>(n);
    if (length < 1) return false; // the header
    // With FPosition 17 and length 5 the entry starts at 8, right behind the header.
    const int64_t start = FPosition - 4 - length;
    if (length < EntryHead || start < HeaderSize) return FDamaged = true, false;
    uint8_t head[EntryHead];
    if (!ReadAt(start, head, EntryHead)) return FDamaged = true, false;
    const uint8_t kind = head[0];
    const int32_t number = LoadLE<int32_t>(head + 1);
    const int64_t valueBytes = length - EntryHead;
    if (kind == takBlob || kind == takWideMemo) {
      if (number < 1 || number > FMaxFieldNo) return FDamaged = true, false;
      std::vector<uint8_t> bytes(static_cast<size_t>(valueBytes), 0);
      if (!ReadAt(start + EntryHead, bytes.data(), valueBytes)) return FDamaged = true, false;
      // Slots are placed by field number: a value for field 4 makes four slots, and a later one
      // for field 2 fills the second.
      if (FLastActionBlobs.size() < size_t(number)) FLastActionBlobs.resize(size_t(number));
      TQvlBlobData& value = FLastActionBlobs[size_t(number - 1)];
      value.FieldNo = number;
      if (kind == takBlob) {
        value.AnsiData.assign(bytes.begin(), bytes.end());
      } else {
        value.WideData.resize(bytes.size() / 2);
        for (size_t i = 0; i < value.WideData.size(); ++i)
          value.WideData[i] = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      }
      FPosition = start;
      continue;
    }
    if (kind == takInsert) {
      if (valueBytes != 0) return FDamaged = true, false;
    } else if (kind == takUpdate || kind == takDelete) {
      if (valueBytes != FRecordSize) return FDamaged = true, false;
      if (!ReadAt(start + EntryHead, FLastActionRecBuffer.data(), valueBytes))
        return FDamaged = true, false;
    } else {
      return FDamaged = true, false;
    }
    // Set after the checks, so a damaged entry leaves the kind and number of the action before.
    FLastActionKind = TQvlTableActionKind(kind);
    FLastActionRecordNo = number;
    FPosition = start;
    return true;
  }
}
