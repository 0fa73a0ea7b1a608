/*
 * Backs the engine's object lists, critical sections, memory stream and stream string routines
 * with their non-inline code. List changes that drop an item go through SetPtr, which frees the
 * old object when the list owns its items, while the Extract calls bypass it and hand the object
 * back. The memory stream keeps position, size and capacity apart: a seek moves only the position,
 * and a later write grows the buffer and fills any gap. The string routines put a character count
 * before UTF-16LE data, so each reader must be paired with the writer of the same prefix width.
 */
#include "hvUtils.h"

#include "OsTime.h"
#include "hvMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

// ---- object lists ----

ThvObjectListBase::~ThvObjectListBase() {
  if (FOwnsObjects)
    for (void* item : FList)
      FDeleter(item);
}

// ---- ThvCriticalSection -----------------------------------------------------------------

static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
              "the section's word is slept on as a plain int");

// Marks the word contended (2) and sleeps while it stays so; the Leave that finds 2 wakes
// one sleeper, which takes the word (again as contended, since others may still sleep).
void ThvCriticalSection::WaitForLock() {
  int* word = reinterpret_cast<int*>(&FState);
  // Only an exchange that returns 0 takes the lock. If the holder leaves between the exchange and
  // the call, the word is no longer 2 and the kernel returns at once, so that wake-up is not lost.
  // Early returns from the wait merely repeat the loop.
  while (FState.exchange(2, std::memory_order_acquire) != 0)
    syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
}

void ThvCriticalSection::WakeWaiter() {
  syscall(SYS_futex, reinterpret_cast<int*>(&FState), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void ThvObjectListBase::CheckIndex(int32_t index) const {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

// A list that does not own its items would never delete an object handed over to it.
void ThvObjectListBase::CheckOwning() const {
  if (!FOwnsObjects)
    throw EListError("An owned object cannot be added to a list that does not own its items");
}

int32_t ThvObjectListBase::AddPtr(void* item) {
  FList.push_back(item);
  return Count() - 1;
}

void ThvObjectListBase::InsertPtr(int32_t index, void* item) {
  // An index equal to Count() is valid here and appends.
  if (index < 0 || index > Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  FList.insert(FList.begin() + index, item);
}

// Storing the pointer already in the slot frees nothing. FDeleter can be called with null, since
// SetCount creates null slots.
void ThvObjectListBase::SetPtr(int32_t index, void* item) {
  CheckIndex(index);
  void*& slot = FList[static_cast<size_t>(index)];
  if (FOwnsObjects && slot != item) {
    // Cleared before freeing, so a destructor that looks at the list sees no dangling slot.
    void* old = slot;
    slot = nullptr;
    FDeleter(old);
  }
  slot = item;
}

int32_t ThvObjectListBase::IndexOfPtr(const void* item) const {
  const auto it = std::find(FList.begin(), FList.end(), item);
  return it == FList.end() ? -1 : static_cast<int32_t>(it - FList.begin());
}

// SetPtr checks the index and frees an owned item before the slot is closed up, so a bad index
// throws with the list unchanged.
void ThvObjectListBase::Delete(int32_t index) {
  SetPtr(index, nullptr);
  FList.erase(FList.begin() + index);
}

int32_t ThvObjectListBase::RemovePtr(const void* item) {
  const int32_t index = IndexOfPtr(item);
  if (index >= 0) Delete(index);
  return index;
}

// Takes the first match out without freeing it. The argument comes back even when it was not in
// the list, so the result does not show whether it was found.
void* ThvObjectListBase::ExtractPtr(void* item) {
  const int32_t index = IndexOfPtr(item);
  if (index >= 0) FList.erase(FList.begin() + index);
  return item;
}

void* ThvObjectListBase::ExtractAtPtr(int32_t index) {
  void* item = GetPtr(index);
  FList.erase(FList.begin() + index);
  return item;
}

void ThvObjectListBase::Exchange(int32_t index1, int32_t index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(FList[static_cast<size_t>(index1)], FList[static_cast<size_t>(index2)]);
}

// Items are freed while their slots still exist, so Count() stays constant during the loop and the
// slots go in one step afterwards.
void ThvObjectListBase::Clear() {
  for (int32_t i = 0; i < Count(); ++i)
    SetPtr(i, nullptr);
  FList.clear();
}

void ThvObjectListBase::SetCount(int32_t value) {
  if (value < 0) throw EListError("List count out of bounds (" + std::to_string(value) + ")");
  // Shrinking frees from the end: going from 5 to 3 deletes index 4, then 3. Growing adds null
  // slots.
  while (Count() > value)
    Delete(Count() - 1);
  FList.resize(static_cast<size_t>(value), nullptr);
}

void ThvObjectListBase::SetCapacity(int32_t value) {
  if (value < Count())
    throw EListError("List capacity out of bounds (" + std::to_string(value) + ")");
  FList.reserve(static_cast<size_t>(value));
}

// ---- memory stream ----

namespace {

constexpr int64_t MemoryDelta = 4096;

} // namespace

ThvMemoryStream::ThvMemoryStream(ThvMemoryBlock memory, int32_t size)
    : FMemory(std::move(memory)), FSize(std::max(size, 0)), FCapacity(std::max(size, 0)) {}

void ThvMemoryStream::SetCapacity(int32_t value) {
  if (value <= FCapacity) return;
  // Rounds up in 64 bits to avoid overflow: 5000 becomes 9095 / 4096 * 4096 = 8192, and 4096 stays
  // 4096.
  const int64_t rounded =
      (static_cast<int64_t>(value) + MemoryDelta - 1) / MemoryDelta * MemoryDelta;
  if (rounded > std::numeric_limits<int32_t>::max())
    throw EStreamError("Out of memory while expanding memory stream");
  // On failure realloc leaves the old block valid and FMemory still owns it. On success the old
  // pointer is already gone, so it is released rather than freed before the new one is adopted.
  auto* grown = static_cast<uint8_t*>(std::realloc(FMemory.get(), static_cast<size_t>(rounded)));
  if (!grown) throw EStreamError("Out of memory while expanding memory stream");
  (void)FMemory.release();
  FMemory.reset(grown);
  FCapacity = static_cast<int32_t>(rounded);
}

int32_t ThvMemoryStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || FPosition < 0 || FPosition >= FSize) return 0;
  const int32_t n = std::min(count, FSize - FPosition);
  std::memcpy(buffer, FMemory.get() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int32_t ThvMemoryStream::Write(const void* buffer, int32_t count) {
  if (count <= 0 || FPosition < 0) return 0;
  const int64_t end = static_cast<int64_t>(FPosition) + count;
  if (end > std::numeric_limits<int32_t>::max())
    throw EStreamError("Out of memory while expanding memory stream");
  // The capacity covers the end of this write even when the position lies beyond the
  // size; the gap between size and position reads as zero bytes.
  const int64_t needed = std::max<int64_t>(end, static_cast<int64_t>(FSize) + count);
  if (needed > FCapacity)
    SetCapacity(
        static_cast<int32_t>(std::min<int64_t>(needed, std::numeric_limits<int32_t>::max())));
  // With size 10 and position 16, a write of 4 bytes zeroes bytes 10 to 15 and leaves the size at
  // 20.
  if (FPosition > FSize)
    std::memset(FMemory.get() + FSize, 0, static_cast<size_t>(FPosition - FSize));
  std::memcpy(FMemory.get() + FPosition, buffer, static_cast<size_t>(count));
  FPosition = static_cast<int32_t>(end);
  if (FPosition > FSize) FSize = FPosition;
  return count;
}

int64_t ThvMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = FPosition;
  if (origin == TSeekOrigin::soEnd) base = FSize;
  const int64_t target = std::clamp<int64_t>(base + offset, std::numeric_limits<int32_t>::min(),
                                             std::numeric_limits<int32_t>::max());
  FPosition = static_cast<int32_t>(target);
  return FPosition;
}

void ThvMemoryStream::SetSize(int64_t newSize) {
  if (newSize > std::numeric_limits<int32_t>::max())
    throw EStreamError("Out of memory while expanding memory stream");
  const auto size = static_cast<int32_t>(std::max<int64_t>(newSize, 0));
  SetCapacity(size);
  // Bytes past the old size may be fresh from realloc or left over from an earlier shrink, so they
  // are cleared explicitly.
  if (size > FSize) std::memset(FMemory.get() + FSize, 0, static_cast<size_t>(size - FSize));
  FSize = size;
  if (FPosition > FSize) FPosition = FSize;
}

// The caller must read the size beforehand, because it is reset here along with position and
// capacity.
ThvMemoryBlock ThvMemoryStream::DetachMemory() {
  FSize = 0;
  FPosition = 0;
  FCapacity = 0;
  return std::move(FMemory);
}

// ---- preconditions ----

void Precondition(bool condition, const std::string& msg) {
  if (!condition) throw EhvPreconditionFailed(msg);
}

// ---- stream routines ----

namespace {

// Lowest byte first: 0x0102 in 2 bytes gives 02 01. The buffer limits bytes to 4.
void WriteLittleEndian(TStream& stream, uint32_t value, int bytes) {
  uint8_t buf[4];
  for (int i = 0; i < bytes; ++i)
    buf[i] = static_cast<uint8_t>(value >> (8 * i));
  stream.Write(buf, bytes);
}

// Reads count UTF-16LE characters in bounded chunks, so that a damaged count cannot
// reserve memory the stream does not hold; a short read raises EReadError.
std::u16string ReadChars(TStream& stream, int64_t count) {
  std::u16string text;
  constexpr int64_t chunk = 32768;
  uint8_t buf[chunk * 2];
  // A zero or negative count yields an empty text without reading. A count of 40000 is read as
  // 32768 and then 7232 characters.
  while (count > 0) {
    const auto n = static_cast<int32_t>(std::min(count, chunk));
    stream.ReadBuffer(buf, n * 2);
    for (int32_t i = 0; i < n; ++i)
      text += LoadLE<char16_t>(buf + 2 * i);
    count -= n;
  }
  return text;
}

void WriteChars(TStream& stream, const std::u16string& text) {
  std::vector<uint8_t> buf(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i)
    StoreLE(buf.data() + 2 * i, text[i]);
  stream.WriteBuffer(buf.data(), static_cast<int32_t>(buf.size()));
}

void WriteZeroChars(TStream& stream, int64_t count) {
  // A negative count would turn into a huge size in the cast below.
  if (count <= 0) return;
  const std::vector<uint8_t> zeros(static_cast<size_t>(count) * 2, 0);
  stream.WriteBuffer(zeros.data(), static_cast<int32_t>(zeros.size()));
}

} // namespace

uint16_t StreamReadWord(TStream& stream) {
  // Starts as zero so that bytes a short read does not deliver count as zero.
  uint8_t buf[2] = {0, 0};
  stream.Read(buf, 2);
  return LoadLE<uint16_t>(buf);
}

std::u16string StreamReadWPStr(TStream& stream) {
  uint8_t buf[2];
  stream.ReadBuffer(buf, 2);
  return ReadChars(stream, LoadLE<uint16_t>(buf));
}

std::u16string StreamReadFixedWPStr(TStream& stream, int32_t n) {
  std::u16string text = StreamReadWPStr(stream);
  // Skips the padding: with n = 10 and a text of 3 characters, it moves 14 bytes on to the end of
  // the field.
  stream.Seek((static_cast<int64_t>(n) - static_cast<int64_t>(text.size())) * 2,
              TSeekOrigin::soCurrent);
  return text;
}

std::u16string StreamReadLPStr(TStream& stream) {
  uint8_t buf[4];
  stream.ReadBuffer(buf, 4);
  return ReadChars(stream, LoadLE<int32_t>(buf));
}

void StreamWriteByte(TStream& stream, uint8_t value) {
  WriteLittleEndian(stream, value, 1);
}
void StreamWriteWord(TStream& stream, uint16_t value) {
  WriteLittleEndian(stream, value, 2);
}
void StreamWriteInt32(TStream& stream, int32_t value) {
  WriteLittleEndian(stream, static_cast<uint32_t>(value), 4);
}

void StreamWriteWPStr(TStream& stream, const std::u16string& text) {
  // Checked before anything is written, so a text too long for the 16-bit count leaves the stream
  // untouched.
  if (text.size() > 0xFFFF) throw EWriteError("Stream write error");
  const uint8_t count[2] = {static_cast<uint8_t>(text.size()),
                            static_cast<uint8_t>(text.size() >> 8)};
  stream.WriteBuffer(count, 2);
  WriteChars(stream, text);
}

// The text "ab" with n = 5 takes 2 count bytes, 4 text bytes and 6 zero bytes.
void StreamWriteFixedWPStr(TStream& stream, const std::u16string& text, int32_t n) {
  StreamWriteWPStr(stream, text);
  WriteZeroChars(stream, static_cast<int64_t>(n) - static_cast<int64_t>(text.size()));
}

void StreamWriteLPStr(TStream& stream, const std::u16string& text) {
  // Half the 32-bit maximum, because WriteChars passes the length in bytes, two per character, as
  // an int32_t.
  if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2))
    throw EWriteError("Stream write error");
  StreamWriteInt32(stream, static_cast<int32_t>(text.size()));
  WriteChars(stream, text);
}

// ---- floats, time ----

bool SameFloatDigits(int digits, double a, double b) {
  const float t = std::pow(10.0f, static_cast<float>(-digits));
  const double sum = std::fabs(a) + std::fabs(b);
  // Two values this close to zero count as equal, which also keeps a zero sum out of the division.
  if (sum <= t) return true;
  // The difference is measured against the sum of magnitudes: for 2 digits, 100 and 101 give 1 /
  // 201, about 0.005, and match, while 100 and 103 give about 0.015 and do not. A NaN never
  // matches.
  return std::fabs(a - b) / sum <= t;
}

uint32_t TickCountMs() {
  return OsTickCount();
}
void SleepMs(uint32_t milliseconds) {
  OsSleep(milliseconds);
}
