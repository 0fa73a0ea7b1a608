// Typed values at byte offsets of a raw buffer: little-endian, no alignment needed, no
// bounds checks (callers compute offsets inside their buffers). Every record, page and
// header codec of the engine is written in terms of these operations.
//
// String layouts at an offset:
//   BP ANSI   one unsigned byte n, then n bytes
//   WP ANSI   signed 16-bit n, then n bytes
//   WP wide   signed 16-bit character count n, then n UTF-16LE characters
//   ZT ANSI   bytes up to and including a zero byte
//   ZT wide   UTF-16LE characters up to and including a zero character
// Real48 is the 6-byte real: byte 0 the exponent biased by 129 (0 means the value 0),
// bytes 1-5 the mantissa least significant byte first with an implied leading 1, the top
// bit of byte 5 the sign.
#pragma once

#include "hvBytes.h"
#include "hvGuid.h"
#include "hvTexts.h"

#include <cstddef>
#include <cstdint>

class ThvMemory {
public:
  ThvMemory() = delete;

  // Blocks from std::malloc; AllocMemory zero-fills when init is true.
  static void* AllocMemory(size_t size, bool init);
  static void ReallocMemory(void*& ptr, size_t size);
  // Releases the block; ptr keeps its value.
  static void FreeMemory(void* ptr);
  static void Copy(const void* srcPtr, size_t srcOffset, void* dstPtr, size_t dstOffset,
                   size_t size);
  static void Copy(const uint8_t* source, size_t srcOffset, void* dstPtr, size_t size);
  static void Fill(void* ptr, size_t offset, size_t size, uint8_t value);

  static int8_t ReadInt8(const void* ptr, size_t offset);
  static uint8_t ReadUInt8(const void* ptr, size_t offset);
  static int16_t ReadInt16(const void* ptr, size_t offset);
  static int32_t ReadInt32(const void* ptr, size_t offset);
  static int64_t ReadInt64(const void* ptr, size_t offset);
  static long double ReadReal48(const void* ptr, size_t offset);
  static double ReadDouble(const void* ptr, size_t offset);
  static TGUID ReadGuid(const void* ptr, size_t offset);
  static AnsiString ReadBPAnsiString(const void* ptr, size_t offset);
  // A negative length gives an empty string.
  static AnsiString ReadWPAnsiString(const void* ptr, size_t offset);
  static AnsiString ReadZTAnsiString(const void* ptr, size_t offset);
  static WideString ReadWPWideString(const void* ptr, size_t offset);
  static WideString ReadZTWideString(const void* ptr, size_t offset);

  static void WriteInt8(void* ptr, size_t offset, int8_t value);
  static void WriteUInt8(void* ptr, size_t offset, uint8_t value);
  static void WriteInt16(void* ptr, size_t offset, int16_t value);
  static void WriteInt32(void* ptr, size_t offset, int32_t value);
  static void WriteInt64(void* ptr, size_t offset, int64_t value);
  static void WriteReal48(void* ptr, size_t offset, const TReal48& value);
  static void WriteDouble(void* ptr, size_t offset, double value);
  static void WriteGuid(void* ptr, size_t offset, const TGUID& value);
  // Length cut to maxLen; a negative maxLen means 255.
  static void WriteBPAnsiString(void* ptr, size_t offset, const AnsiString& value, int32_t maxLen);
  // Length cut to maxLen; a negative maxLen means 65535.
  static void WriteWPAnsiString(void* ptr, size_t offset, const AnsiString& value, int32_t maxLen);
  // maxLen characters when 0 <= maxLen < length, else the whole text.
  static void WriteWPWideString(void* ptr, size_t offset, const WideString& value, int32_t maxLen);
  // The first min(maxLen, length) characters, then a zero character.
  static void WriteZTAnsiString(void* ptr, size_t offset, const AnsiString& value, int32_t maxLen);
  static void WriteZTWideString(void* ptr, size_t offset, const WideString& value, int32_t maxLen);
};
