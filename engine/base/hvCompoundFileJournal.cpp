// The container's journal: its byte layout, and the reader that decides whether a journal
// found beside a container is complete and sound. The flush and the replay that use it
// live in hvCompoundFile.cpp.
#include "hvCompoundFileParts.h"

#include <cstring>
#include "hvCrc.h"

namespace {

constexpr char JournalMagic[8] = {'Q', 'V', 'L', 'D', 'J', 'R', 'N', 'L'};
constexpr char CommitMagic[8] = {'Q', 'V', 'L', 'D', 'C', 'M', 'I', 'T'};
constexpr uint32_t JournalVersion = 1;

uint32_t Load32(const uint8_t* p) {
  return LoadLE<uint32_t>(p);
}

} // namespace


// The tile list sits between header and tiles, so the offset depends on the number of entries and
// is only right once Entries has its final size. With 3 entries, tile 1 starts at 36 + 24 + 8192 =
// 8252.
int64_t ThvJournalInfo::TileOffset(size_t index) const {
  return JournalHeaderSize + JournalEntrySize * static_cast<int64_t>(Entries.size()) +
         static_cast<int64_t>(hvCompoundTileSize) * static_cast<int64_t>(index);
}

// Asking for the offset one past the last tile gives the place of the commit record. With 3
// entries that is 24636, so the journal is 24652 bytes long.
int64_t ThvJournalInfo::TotalSize() const {
  return TileOffset(Entries.size()) + JournalCommitSize;
}

// Entries must already carry their tile checksums and stand in strictly ascending tile order.
// Nothing is sorted or checked here, and ReadJournal refuses any other order.
std::vector<uint8_t> EncodeJournalHead(const ThvJournalInfo& info) {
  const size_t n = info.Entries.size();
  std::vector<uint8_t> head(JournalHeaderSize + JournalEntrySize * n, 0);
  std::memcpy(head.data(), JournalMagic, 8);
  StoreLE<uint32_t>(&head[8], JournalVersion);
  StoreLE<uint32_t>(&head[12], hvCompoundTileSize);
  StoreLE<uint32_t>(&head[16], static_cast<uint32_t>(info.TileCount));
  StoreLE<uint32_t>(&head[20], info.CounterBefore);
  StoreLE<uint32_t>(&head[24], info.CounterAfter);
  StoreLE<uint32_t>(&head[28], static_cast<uint32_t>(n));
  // Covers the fields stored above, so it has to come after them. The tile list is left to the
  // checksum in the commit record.
  StoreLE<uint32_t>(&head[32], Crc32c(head.data(), 32));
  for (size_t i = 0; i < n; ++i) {
    uint8_t* e = &head[JournalHeaderSize + JournalEntrySize * i];
    StoreLE<uint32_t>(e, static_cast<uint32_t>(info.Entries[i].TileNo));
    StoreLE<uint32_t>(e + 4, info.Entries[i].Crc);
  }
  return head;
}

// Takes the encoded head rather than the info, so the checksum is made over the same bytes that
// are written. The count comes from the head's length: 60 bytes give (60 - 36) / 8 = 3.
std::vector<uint8_t> EncodeJournalCommit(const std::vector<uint8_t>& head) {
  std::vector<uint8_t> commit(JournalCommitSize, 0);
  std::memcpy(commit.data(), CommitMagic, 8);
  StoreLE<uint32_t>(&commit[8],
                    static_cast<uint32_t>((head.size() - JournalHeaderSize) / JournalEntrySize));
  StoreLE<uint32_t>(&commit[12], Crc32c(head.data(), head.size()));
  return commit;
}

// Clears info first and fills it only after the last check, so a refused header leaves it empty.
// On success Entries has the right length, but its elements are still defaults.
std::string ReadJournalHeader(int64_t size, const ThvJournalRead& read, ThvJournalInfo& info) {
  info = ThvJournalInfo();
  uint8_t h[JournalHeaderSize];
  if (size < JournalHeaderSize + JournalCommitSize ||
      read(0, h, JournalHeaderSize) != JournalHeaderSize)
    return "it is too short";
  if (std::memcmp(h, JournalMagic, 8) != 0) return "it has no journal header";
  if (Load32(&h[32]) != Crc32c(h, 32)) return "its header checksum is wrong";
  if (Load32(&h[8]) != JournalVersion || Load32(&h[12]) != hvCompoundTileSize)
    return "its version or tile size is unknown";
  // Read as signed, so a stored count above 2^31 - 1 turns negative and fails the range check. The
  // entry count stays unsigned in 64 bits, which keeps the size calculation below from
  // overflowing.
  const int64_t tileCount = static_cast<int32_t>(Load32(&h[16]));
  const int64_t n = Load32(&h[28]);
  if (tileCount < 2 || n > tileCount) return "its tile count is out of range";
  // The size follows from n; anything else is a journal cut short (or lengthened).
  if (size != JournalHeaderSize + (JournalEntrySize + hvCompoundTileSize) * n + JournalCommitSize)
    return "it is incomplete";
  info.TileCount = static_cast<int32_t>(tileCount);
  info.CounterBefore = Load32(&h[20]);
  info.CounterAfter = Load32(&h[24]);
  // The size check has already tied n to the real file length, so a forged count cannot cause a
  // huge allocation.
  info.Entries.resize(static_cast<size_t>(n));
  return {};
}

// Checks go from the outside in: header, commit record, tile list, then tile contents. When a
// later check fails, info may already hold the header fields and part of the list, so use it only
// after an empty result.
std::string ReadJournal(int64_t size, const ThvJournalRead& read, ThvJournalInfo& info) {
  if (std::string why = ReadJournalHeader(size, read, info); !why.empty()) return why;
  const size_t n = info.Entries.size();
  // Bounded by the file's size, checked above.
  std::vector<uint8_t> head(JournalHeaderSize + JournalEntrySize * n);
  if (read(0, head.data(), static_cast<int64_t>(head.size())) != static_cast<int64_t>(head.size()))
    return "it cannot be read";
  uint8_t commit[JournalCommitSize];
  if (read(info.TotalSize() - JournalCommitSize, commit, JournalCommitSize) != JournalCommitSize ||
      std::memcmp(commit, CommitMagic, 8) != 0 || Load32(&commit[8]) != n)
    return "it has no commit record";
  if (Load32(&commit[12]) != Crc32c(head.data(), head.size()))
    return "its tile list checksum is wrong";
  // Starting at -1 lets one comparison reject negative numbers, duplicates and descending order:
  // after tile 4, another 4 or a 3 is refused.
  int64_t previous = -1;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* e = &head[JournalHeaderSize + JournalEntrySize * i];
    const int64_t tileNo = static_cast<int32_t>(Load32(e));
    if (tileNo <= previous || tileNo >= info.TileCount) return "its tile list is out of order";
    previous = tileNo;
    info.Entries[i] = {static_cast<int32_t>(tileNo), Load32(e + 4)};
  }
  // One buffer serves the tiles in turn, so a long journal is checked without being held in
  // memory.
  std::vector<uint8_t> tile(hvCompoundTileSize);
  for (size_t i = 0; i < n; ++i) {
    if (read(info.TileOffset(i), tile.data(), hvCompoundTileSize) != hvCompoundTileSize)
      return "it cannot be read";
    if (Crc32c(tile.data(), tile.size()) != info.Entries[i].Crc)
      return "the checksum of tile " + std::to_string(info.Entries[i].TileNo) + " is wrong";
    // The header tile must describe the container the journal leaves behind.
    if (info.Entries[i].TileNo == 0 && (Load32(&tile[0]) != hvCompoundFileMagic ||
                                        static_cast<int32_t>(Load32(&tile[12])) != info.TileCount))
      return "its header tile does not fit";
  }
  return {};
}
