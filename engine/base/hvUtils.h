// The base library's small primitives that the whole engine is built on: owning object
// lists, a memory stream, critical sections, preconditions, length-prefixed UTF-16
// stream routines, GUID and float comparisons, tick count and sleep.
#pragma once

#include "Streams.h"
#include "SysExceptions.h"
#include "hvGuid.h"
#include "hvObjectList.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One exclusive section, re-entrant for the thread that holds it. The ForWriting flag of
// the engine's calls does not change the behaviour. Every record read enters a table's
// section a few times, so the section is light: re-entry is counted beside the lock, the
// owner is recognised by one comparison, and the lock itself is one atomic word (0 free,
// 1 held, 2 held with others waiting) that sleeps in the kernel only when contended.
class ThvCriticalSection {
public:
  void Enter(bool forWriting = true) {
    (void)forWriting;
    const void* self = Self();
    if (FOwner.load(std::memory_order_relaxed) == self) {
      ++FDepth;
      return;
    }
    int state = 0;
    if (!FState.compare_exchange_strong(state, 1, std::memory_order_acquire)) WaitForLock();
    FOwner.store(self, std::memory_order_relaxed);
    FDepth = 1;
  }
  void Leave(bool forWriting = true) {
    (void)forWriting;
    if (--FDepth > 0) return;
    FOwner.store(nullptr, std::memory_order_relaxed);
    if (FState.exchange(0, std::memory_order_release) == 2) WakeWaiter();
  }
  // True when the section was entered without waiting.
  bool TryEnter(bool forWriting = true) {
    (void)forWriting;
    const void* self = Self();
    if (FOwner.load(std::memory_order_relaxed) == self) {
      ++FDepth;
      return true;
    }
    int state = 0;
    if (!FState.compare_exchange_strong(state, 1, std::memory_order_acquire)) return false;
    FOwner.store(self, std::memory_order_relaxed);
    FDepth = 1;
    return true;
  }
  // Lockable names, so std::lock_guard / std::unique_lock work on a section.
  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

private:
  // A token of the calling thread: only that thread ever stores it as the owner, so reading
  // it back proves ownership without ordering against other threads.
  static const void* Self() {
    static thread_local const char token = 0;
    return &token;
  }
  // The contended paths: sleep until the word is given back, and wake one sleeper.
  void WaitForLock();
  void WakeWaiter();
  std::atomic<int> FState{0};
  std::atomic<const void*> FOwner{nullptr};
  int32_t FDepth = 0; // changed only by the owner
};

// An owning object list whose every operation runs under its own critical section.
// Several operations become atomic between Acquire and Release (the section is
// re-entrant for the thread that holds it).
template <class T> class ThvSynchronizedObjectList {
public:
  ThvSynchronizedObjectList() = default;

  void Acquire() { FCriticalSection.Enter(); }
  void Release() { FCriticalSection.Leave(); }

  int32_t Add(T* item) {
    return Locked([&] { return FObjectList.Add(item); });
  }
  int32_t Add(std::unique_ptr<T> item) {
    return Locked([&] { return FObjectList.Add(std::move(item)); });
  }
  void Insert(int32_t index, T* item) {
    Locked([&] { FObjectList.Insert(index, item); });
  }
  void Delete(int32_t index) {
    Locked([&] { FObjectList.Delete(index); });
  }
  int32_t Remove(const T* item) {
    return Locked([&] { return FObjectList.Remove(item); });
  }
  T* Extract(T* item) {
    return Locked([&] { return FObjectList.Extract(item); });
  }
  int32_t IndexOf(const T* item) {
    return Locked([&] { return FObjectList.IndexOf(item); });
  }
  T* GetItem(int32_t index) {
    return Locked([&] { return FObjectList.GetItem(index); });
  }
  void SetItem(int32_t index, T* item) {
    Locked([&] { FObjectList.SetItem(index, item); });
  }
  int32_t Count() {
    return Locked([&] { return FObjectList.Count(); });
  }
  bool OwnsObjects() {
    return Locked([&] { return FObjectList.OwnsObjects(); });
  }
  void SetOwnsObjects(bool value) {
    Locked([&] { FObjectList.SetOwnsObjects(value); });
  }

private:
  template <class F> auto Locked(F&& operation) {
    std::lock_guard<ThvCriticalSection> guard(FCriticalSection);
    return operation();
  }

  // Declared first so that it outlives the list it guards.
  ThvCriticalSection FCriticalSection;
  ThvObjectList<T> FObjectList{true};
};

// A memory block allocated with std::malloc and released with std::free.
struct ThvFreeMemory {
  void operator()(uint8_t* p) const { std::free(p); }
};
using ThvMemoryBlock = std::unique_ptr<uint8_t[], ThvFreeMemory>;

// A growable in-memory stream with 32-bit size and position. Its capacity grows in
// steps of 4096 bytes and never shrinks.
class ThvMemoryStream : public TStream {
public:
  ThvMemoryStream() = default;
  // Adopts memory: position 0, size and capacity size.
  ThvMemoryStream(ThvMemoryBlock memory, int32_t size);
  ThvMemoryStream(const ThvMemoryStream&) = delete;
  ThvMemoryStream& operator=(const ThvMemoryStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override;
  // Writing beyond the size fills the gap with zero bytes.
  int32_t Write(const void* buffer, int32_t count) override;
  // No bounds are enforced; reads and writes at a negative position transfer nothing.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return FSize; }
  void SetSize(int64_t newSize) override;

  uint8_t* Memory() const { return FMemory.get(); }
  int32_t Capacity() const { return FCapacity; }
  // Grows only: a larger value is rounded up to a multiple of 4096.
  void SetCapacity(int32_t value);
  // Hands the buffer to the caller; the stream is empty afterwards.
  ThvMemoryBlock DetachMemory();

private:
  ThvMemoryBlock FMemory;
  int32_t FPosition = 0;
  int32_t FSize = 0;
  int32_t FCapacity = 0;
};

// Raised when a precondition does not hold.
class EhvPreconditionFailed : public Exception {
public:
  using Exception::Exception;
};

void Precondition(bool condition, const std::string& msg);
// Same arguments as Precondition; checks nothing.
inline void CheckPrecondition(bool, const std::string&) {}

// Length-prefixed UTF-16LE strings and little-endian integers on any stream.
uint16_t StreamReadWord(TStream& stream);        // plain read, no error on a short read
std::u16string StreamReadWPStr(TStream& stream); // 16-bit count; short read raises
// The text in a field of n characters after its 16-bit count.
std::u16string StreamReadFixedWPStr(TStream& stream, int32_t n);
std::u16string StreamReadLPStr(TStream& stream); // signed 32-bit count
void StreamWriteByte(TStream& stream, uint8_t value);
void StreamWriteWord(TStream& stream, uint16_t value);
void StreamWriteInt32(TStream& stream, int32_t value);
void StreamWriteWPStr(TStream& stream, const std::u16string& text);
// Followed by zero characters up to n; a longer text is written whole.
void StreamWriteFixedWPStr(TStream& stream, const std::u16string& text, int32_t n);
void StreamWriteLPStr(TStream& stream, const std::u16string& text);

// A and B agree to about digits significant digits (threshold in single precision).
bool SameFloatDigits(int digits, double a, double b);

// Milliseconds since an arbitrary start, 32-bit and wrapping.
uint32_t TickCountMs();
void SleepMs(uint32_t milliseconds);
