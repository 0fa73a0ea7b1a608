// Messages between a remote session and the database server, and the reader and writer of
// their fields.
//
// Every number is little-endian. A request is
//   Int16 1 (the message kind), Int16 the request number, then the request's fields;
// a reply is
//   Int16 the reply kind (2 the request's result, 4 a progress report),
//   Int16 the number of the request it answers, then for kind 2 the reply's fields and
//   for kind 4 two Int32 values, the work achieved and the total.
// A progress report never ends a request; any other kind, or another request number, is a
// communication error.
//
// Field kinds:
//   Int16, Word (booleans sent as Word are 1 or 0), Int32, Int64: 2, 2, 4, 8 bytes;
//   Bool, Byte: one byte (a Bool reads as true for anything but 0);
//   ZT wide text: the UTF-16 code units, then one zero unit;
//   ZT 8-bit text: the bytes, then one zero byte;
//   LP wide text, LP 8-bit text, LP data: Int32 count (of units or bytes), then the units
//   or bytes, no terminator;
//   raw data: exactly the bytes, their count known to both sides.
// Texts are never absent: an empty text is a lone zero unit (ZT) or a zero count (LP).
#pragma once

#include "SysExceptions.h"
#include "hvUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

// Message kinds.
constexpr int16_t QvlMsgRequest = 1;
constexpr int16_t QvlMsgResult = 2;
constexpr int16_t QvlMsgProgress = 4;

// A field read found the message too short ("Formatter found end of stream") or a count
// that cannot be a count.
class EQvlFormatter : public Exception {
public:
  using Exception::Exception;
};

// Reads and writes message fields at the position of a memory stream that it does not
// own. Writing appends and grows the stream; every read checks the bytes left in the
// stream's size and raises EQvlFormatter when they are too few, so a truncated or
// malformed message never reads beyond itself nor makes an allocation larger than the
// message.
class TQvlFormatter {
public:
  explicit TQvlFormatter(ThvMemoryStream* stream) : FStream(stream) {}

  ThvMemoryStream* Stream() const { return FStream; }

  void WriteInt16(int16_t value);
  void WriteWord(uint16_t value);
  void WriteInt32(int32_t value);
  void WriteInt64(int64_t value);
  void WriteBool(bool value);
  void WriteByte(uint8_t value);
  // ZT wide text; the 8-bit form converts from the process code page first.
  void WriteZTWideString(std::u16string_view value);
  void WritePChar(std::string_view ansi);
  // ZT 8-bit text.
  void WritePAnsiChar(std::string_view ansi);
  // LP wide text; the 8-bit form converts from the process code page first.
  void WriteLPWideString(std::u16string_view value);
  void WriteLPWideStringFromAnsi(std::string_view ansi);
  // LP 8-bit text.
  void WriteLPAnsiString(std::string_view ansi);
  void WriteLPString(std::u16string_view value) { WriteLPWideString(value); }
  void WriteLPString(std::string_view ansi) { WriteLPAnsiString(ansi); }
  void WriteLPData(const void* value, int32_t len);
  void WriteData(const void* value, int32_t size);

  int16_t ReadInt16();
  uint16_t ReadWord();
  int32_t ReadInt32();
  int64_t ReadInt64();
  bool ReadBool();
  uint8_t ReadByte();
  // The ZT text at the position; the position moves past its terminator.
  std::u16string GetPWideChar();
  std::string_view GetPAnsiChar();
  // The ZT wide text into the caller's buffer of maxLen + 1 units: at most maxLen units
  // and a zero. The position moves past the whole text and its terminator. Answers the
  // units stored. The 8-bit form converts to the process code page first.
  int32_t ReadZTWideString(char16_t* value, int32_t maxLen);
  int32_t ReadZTWideString(char* value, int32_t maxLen);
  // The LP wide text into a buffer of maxLen + 1 units: the count is cut to maxLen, that
  // many units are read and a zero is stored after them. Units beyond maxLen stay unread.
  // The 8-bit form reads through the process code page.
  int32_t ReadLPWideString(char16_t* value, int32_t maxLen);
  int32_t ReadLPWideString(char* value, int32_t maxLen);
  // As ReadLPWideString, then skips the units beyond maxLen, so that the fields after the
  // text are read from their own place.
  int32_t ReadLPWideStringWhole(char16_t* value, int32_t maxLen);
  // The LP 8-bit text into a buffer of maxLen + 1 bytes, as ReadLPWideString.
  int32_t ReadLPAnsiString(char* value, int32_t maxLen);
  // The LP data: the count cut to maxLen, that many bytes read; answers the bytes read.
  int32_t ReadLPData(void* value, int32_t maxLen);
  // Exactly size bytes (nothing for a size of 0 or less); answers size.
  int32_t ReadData(void* value, int32_t size);
  // An LP text of any length as a value.
  std::string ReadAnsiString();
  std::u16string ReadWideString();
  void Skip(int32_t size);

  // Bytes between the position and the end of the message.
  int32_t Remaining() const;

private:
  const uint8_t* Take(int64_t size);
  int32_t ReadCount();
  void Write(const void* data, int32_t size);

  ThvMemoryStream* FStream;
};
