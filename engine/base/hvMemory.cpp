/*
 * Reads and writes typed values, strings and plain blocks at byte offsets of a caller's buffer.
 * The numeric and GUID accessors go through Load and Store, which add the offset and leave the
 * byte order to LoadLE and StoreLE. The string routines work in two steps: a length is read or cut
 * first, then the characters are moved. Nothing is remembered between calls and no buffer size is
 * known here, so the caller must leave room for length prefix, text and terminator.
 */
#include "hvMemory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const uint8_t* At(const void* ptr, size_t offset) {
  return static_cast<const uint8_t*>(ptr) + offset;
}
uint8_t* At(void* ptr, size_t offset) {
  return static_cast<uint8_t*>(ptr) + offset;
}

template <class T> T Load(const void* ptr, size_t offset) {
  return LoadLE<T>(At(ptr, offset));
}

// The number of bytes written follows from T. Callers that pass a literal or a computed length
// name T explicitly, since a plain 0 would be deduced as int and overwrite more than one 16-bit
// character.
template <class T> void Store(void* ptr, size_t offset, T value) {
  StoreLE<T>(At(ptr, offset), value);
}

// A clamped length: the whole length, or limit when that is smaller.
size_t CutLength(size_t length, int64_t limit) {
  // The comparison is signed, so limit must not be negative: it would win and turn into a huge
  // size_t. The callers below map negative limits to a default or to 0 first.
  return static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length), limit));
}

// The caller passes count already cut to the length of value; no terminator or prefix is written
// here.
void WriteWideChars(void* ptr, size_t offset, const WideString& value, size_t count) {
  for (size_t i = 0; i < count; ++i)
    Store<uint16_t>(ptr, offset + 2 * i, value[i]);
}

} // namespace

void* ThvMemory::AllocMemory(size_t size, bool init) {
  // A size of 0 is raised to 1 because malloc and calloc may answer null for 0 bytes, which the
  // next test would take for a failure.
  void* p =
      init ? std::calloc(std::max<size_t>(size, 1), 1) : std::malloc(std::max<size_t>(size, 1));
  if (!p) throw std::bad_alloc();
  return p;
}

void ThvMemory::ReallocMemory(void*& ptr, size_t size) {
  // The result goes to a local first: when realloc fails the old block is still valid, and ptr
  // must go on pointing to it. A null ptr makes this a plain allocation.
  void* p = std::realloc(ptr, std::max<size_t>(size, 1));
  if (!p) throw std::bad_alloc();
  ptr = p;
}

void ThvMemory::FreeMemory(void* ptr) {
  std::free(ptr);
}

void ThvMemory::Copy(const void* srcPtr, size_t srcOffset, void* dstPtr, size_t dstOffset,
                     size_t size) {
  // memmove lets source and destination overlap, as when data shifts within one page. The size
  // test keeps null pointers of empty blocks away from memmove.
  if (size) std::memmove(At(dstPtr, dstOffset), At(srcPtr, srcOffset), size);
}

void ThvMemory::Copy(const uint8_t* source, size_t srcOffset, void* dstPtr, size_t size) {
  if (size) std::memmove(dstPtr, source + srcOffset, size);
}

void ThvMemory::Fill(void* ptr, size_t offset, size_t size, uint8_t value) {
  if (size) std::memset(At(ptr, offset), value, size);
}

int8_t ThvMemory::ReadInt8(const void* ptr, size_t offset) {
  return Load<int8_t>(ptr, offset);
}
uint8_t ThvMemory::ReadUInt8(const void* ptr, size_t offset) {
  return Load<uint8_t>(ptr, offset);
}
int16_t ThvMemory::ReadInt16(const void* ptr, size_t offset) {
  return Load<int16_t>(ptr, offset);
}
int32_t ThvMemory::ReadInt32(const void* ptr, size_t offset) {
  return Load<int32_t>(ptr, offset);
}
int64_t ThvMemory::ReadInt64(const void* ptr, size_t offset) {
  return Load<int64_t>(ptr, offset);
}
double ThvMemory::ReadDouble(const void* ptr, size_t offset) {
  return Load<double>(ptr, offset);
}

long double ThvMemory::ReadReal48(const void* ptr, size_t offset) {
  const uint8_t* b = At(ptr, offset);
  if (b[0] == 0) return 0.0L;
  uint64_t mantissa = 0;
  // Byte 5 is the most significant, so it is shifted in first and byte 1 ends up in the low 8
  // bits.
  for (int i = 5; i >= 1; --i)
    mantissa = (mantissa << 8) | b[i];
  // Drops the sign, which shares byte 5 with the mantissa; it is read from b[5] again at the end.
  mantissa &= (uint64_t{1} << 39) - 1;
  // Example: bytes 84 00 00 00 00 20 (hex) give a mantissa of 2^37, so the fraction is 1 + 2^37 /
  // 2^39 = 1.25; the exponent is 132 - 129 = 3 and the value 1.25 * 8 = 10.
  const long double fraction = 1.0L + std::ldexp(static_cast<long double>(mantissa), -39);
  const long double value = std::ldexp(fraction, static_cast<int>(b[0]) - 129);
  return (b[5] & 0x80) ? -value : value;
}

TGUID ThvMemory::ReadGuid(const void* ptr, size_t offset) {
  return Load<TGUID>(ptr, offset);
}

AnsiString ThvMemory::ReadBPAnsiString(const void* ptr, size_t offset) {
  const uint8_t n = ReadUInt8(ptr, offset);
  return AnsiString(reinterpret_cast<const char*>(At(ptr, offset + 1)), n);
}

AnsiString ThvMemory::ReadWPAnsiString(const void* ptr, size_t offset) {
  const int16_t n = ReadInt16(ptr, offset);
  if (n <= 0) return AnsiString();
  return AnsiString(reinterpret_cast<const char*>(At(ptr, offset + 2)), static_cast<size_t>(n));
}

AnsiString ThvMemory::ReadZTAnsiString(const void* ptr, size_t offset) {
  return AnsiString(reinterpret_cast<const char*>(At(ptr, offset)));
}

WideString ThvMemory::ReadWPWideString(const void* ptr, size_t offset) {
  const int16_t n = ReadInt16(ptr, offset);
  WideString s;
  // A negative or zero n skips the loop and gives an empty string.
  for (int16_t i = 0; i < n; ++i)
    s += static_cast<char16_t>(Load<uint16_t>(ptr, offset + 2 + 2 * i));
  return s;
}

WideString ThvMemory::ReadZTWideString(const void* ptr, size_t offset) {
  WideString s;
  for (size_t pos = offset;; pos += 2) {
    const auto c = Load<uint16_t>(ptr, pos);
    if (c == 0) break;
    s += static_cast<char16_t>(c);
  }
  return s;
}

void ThvMemory::WriteInt8(void* ptr, size_t offset, int8_t value) {
  Store(ptr, offset, value);
}
void ThvMemory::WriteUInt8(void* ptr, size_t offset, uint8_t value) {
  Store(ptr, offset, value);
}
void ThvMemory::WriteInt16(void* ptr, size_t offset, int16_t value) {
  Store(ptr, offset, value);
}
void ThvMemory::WriteInt32(void* ptr, size_t offset, int32_t value) {
  Store(ptr, offset, value);
}
void ThvMemory::WriteInt64(void* ptr, size_t offset, int64_t value) {
  Store(ptr, offset, value);
}
void ThvMemory::WriteDouble(void* ptr, size_t offset, double value) {
  Store(ptr, offset, value);
}

// Takes bytes already in Real48 form and copies them unchanged; ReadReal48 is the decoding
// counterpart.
void ThvMemory::WriteReal48(void* ptr, size_t offset, const TReal48& value) {
  std::memcpy(At(ptr, offset), value.data(), value.size());
}

void ThvMemory::WriteGuid(void* ptr, size_t offset, const TGUID& value) {
  Store(ptr, offset, value);
}

void ThvMemory::WriteBPAnsiString(void* ptr, size_t offset, const AnsiString& value,
                                  int32_t maxLen) {
  // Capping at 255 keeps the cast to one length byte lossless, even for a larger maxLen.
  const size_t n = CutLength(value.size(), maxLen < 0 ? 255 : std::min(maxLen, 255));
  WriteUInt8(ptr, offset, static_cast<uint8_t>(n));
  Copy(reinterpret_cast<const uint8_t*>(value.data()), 0, At(ptr, offset + 1), n);
}

void ThvMemory::WriteWPAnsiString(void* ptr, size_t offset, const AnsiString& value,
                                  int32_t maxLen) {
  const size_t n = CutLength(value.size(), maxLen < 0 ? 65535 : std::min(maxLen, 65535));
  Store<uint16_t>(ptr, offset, static_cast<uint16_t>(n));
  Copy(reinterpret_cast<const uint8_t*>(value.data()), 0, At(ptr, offset + 2), n);
}

void ThvMemory::WriteWPWideString(void* ptr, size_t offset, const WideString& value,
                                  int32_t maxLen) {
  const size_t n = CutLength(value.size(), maxLen < 0 ? 65535 : std::min(maxLen, 65535));
  Store<uint16_t>(ptr, offset, static_cast<uint16_t>(n));
  WriteWideChars(ptr, offset + 2, value, n);
}

void ThvMemory::WriteZTAnsiString(void* ptr, size_t offset, const AnsiString& value,
                                  int32_t maxLen) {
  // A negative maxLen counts as 0 here, so only the terminator is written. The buffer needs n + 1
  // bytes: "Hello" with maxLen 3 takes four, "Hel" and the zero.
  const size_t n = CutLength(value.size(), std::max(maxLen, 0));
  Copy(reinterpret_cast<const uint8_t*>(value.data()), 0, At(ptr, offset), n);
  WriteUInt8(ptr, offset + n, 0);
}

void ThvMemory::WriteZTWideString(void* ptr, size_t offset, const WideString& value,
                                  int32_t maxLen) {
  const size_t n = CutLength(value.size(), std::max(maxLen, 0));
  WriteWideChars(ptr, offset, value, n);
  Store<uint16_t>(ptr, offset + 2 * n, 0);
}
