/*
 * Turns typed fields into little-endian message bytes and back, at the current position of a
 * memory stream. Writers end in Write, which raises when the stream takes fewer bytes than
 * offered. Readers get their bytes through Take, which compares the wanted size with the bytes
 * left before it moves the position on, and counts come through ReadCount, which refuses negative
 * ones. Fields carry no tags, so they must be read in the order and kinds in which they were
 * written.
 */
#include "QvlPipeMessages.h"

#include "AnsiCodePage.h"
#include "hvMemory.h"

#include <algorithm>
#include <cstring>

namespace {
const char* const EndOfStream = "Formatter found end of stream";

template <class T> void WriteLE(TQvlFormatter& f, T value) {
  uint8_t bytes[sizeof(T)];
  StoreLE<T>(bytes, value);
  f.WriteData(bytes, sizeof(T));
}

// A negative limit counts as 0; the caller's buffer still needs room for the terminator the text
// readers store.
int32_t ClampMax(int32_t maxLen) {
  return std::max(maxLen, 0);
}
} // namespace

int32_t TQvlFormatter::Remaining() const {
  const int64_t pos = FStream->Seek(0, TSeekOrigin::soCurrent);
  return pos < 0 ? 0 : static_cast<int32_t>(std::max<int64_t>(FStream->GetSize() - pos, 0));
}

// The next size bytes of the message, the position moved past them.
const uint8_t* TQvlFormatter::Take(int64_t size) {
  // The size is 64-bit so that callers can pass a doubled unit count without wrapping, and the
  // check comes before the move, so a refused read leaves the position alone. The returned pointer
  // is into the stream's own memory and holds only until that is resized or rewritten.
  if (size < 0 || size > Remaining()) throw EQvlFormatter(EndOfStream);
  const int64_t pos = FStream->Seek(0, TSeekOrigin::soCurrent);
  FStream->Seek(size, TSeekOrigin::soCurrent);
  return FStream->Memory() + pos;
}

// A count before LP data or text: a negative count is no count at all.
int32_t TQvlFormatter::ReadCount() {
  const int32_t count = ReadInt32();
  if (count < 0) throw EQvlFormatter("Formatter found a negative length");
  return count;
}

void TQvlFormatter::Write(const void* data, int32_t size) {
  if (size > 0 && FStream->Write(data, size) != size) throw EQvlFormatter("Message too long");
}

void TQvlFormatter::WriteInt16(int16_t value) {
  WriteLE(*this, value);
}
void TQvlFormatter::WriteWord(uint16_t value) {
  WriteLE(*this, value);
}
void TQvlFormatter::WriteInt32(int32_t value) {
  WriteLE(*this, value);
}
void TQvlFormatter::WriteInt64(int64_t value) {
  WriteLE(*this, value);
}
void TQvlFormatter::WriteBool(bool value) {
  WriteByte(value ? 1 : 0);
}
void TQvlFormatter::WriteByte(uint8_t value) {
  Write(&value, 1);
}

void TQvlFormatter::WriteZTWideString(std::u16string_view value) {
  // The text must hold no zero unit itself, since a reader stops at the first one.
  for (const char16_t unit : value)
    WriteWord(unit);
  WriteWord(0);
}

void TQvlFormatter::WritePChar(std::string_view ansi) {
  WriteZTWideString(AnsiToWide(ansi));
}

void TQvlFormatter::WritePAnsiChar(std::string_view ansi) {
  Write(ansi.data(), static_cast<int32_t>(ansi.size()));
  WriteByte(0);
}

void TQvlFormatter::WriteLPWideString(std::u16string_view value) {
  // The count is in units, not bytes: "ab" is written as 02 00 00 00 61 00 62 00.
  WriteInt32(static_cast<int32_t>(value.size()));
  for (const char16_t unit : value)
    WriteWord(unit);
}

void TQvlFormatter::WriteLPWideStringFromAnsi(std::string_view ansi) {
  WriteLPWideString(AnsiToWide(ansi));
}

void TQvlFormatter::WriteLPAnsiString(std::string_view ansi) {
  WriteLPData(ansi.data(), static_cast<int32_t>(ansi.size()));
}

void TQvlFormatter::WriteLPData(const void* value, int32_t len) {
  len = std::max(len, 0);
  WriteInt32(len);
  Write(value, len);
}

void TQvlFormatter::WriteData(const void* value, int32_t size) {
  Write(value, size);
}

int16_t TQvlFormatter::ReadInt16() {
  return LoadLE<int16_t>(Take(2));
}
uint16_t TQvlFormatter::ReadWord() {
  return LoadLE<uint16_t>(Take(2));
}
int32_t TQvlFormatter::ReadInt32() {
  return LoadLE<int32_t>(Take(4));
}
int64_t TQvlFormatter::ReadInt64() {
  return LoadLE<int64_t>(Take(8));
}
bool TQvlFormatter::ReadBool() {
  return *Take(1) != 0;
}
uint8_t TQvlFormatter::ReadByte() {
  return *Take(1);
}

std::u16string TQvlFormatter::GetPWideChar() {
  std::u16string text;
  for (char16_t unit = ReadWord(); unit != 0; unit = ReadWord())
    text.push_back(unit);
  return text;
}

std::string_view TQvlFormatter::GetPAnsiChar() {
  const int32_t left = Remaining();
  const int64_t pos = FStream->Seek(0, TSeekOrigin::soCurrent);
  const auto* start = reinterpret_cast<const char*>(FStream->Memory() + pos);
  // The search stays within the message. For "abc" and its zero, len is 3 and the position moves
  // 4; the returned view points into the stream, so it must be used or copied before the stream
  // changes.
  const void* zero = left > 0 ? std::memchr(start, 0, static_cast<size_t>(left)) : nullptr;
  if (!zero) throw EQvlFormatter(EndOfStream);
  const auto len = static_cast<int32_t>(static_cast<const char*>(zero) - start);
  Take(len + 1);
  return {start, static_cast<size_t>(len)};
}

int32_t TQvlFormatter::ReadZTWideString(char16_t* value, int32_t maxLen) {
  // The whole text is consumed before the cut, so the next field is found even when value is too
  // small.
  const std::u16string text = GetPWideChar();
  const auto n = static_cast<int32_t>(std::min<size_t>(text.size(), ClampMax(maxLen)));
  std::copy_n(text.data(), n, value);
  value[n] = 0;
  return n;
}

int32_t TQvlFormatter::ReadZTWideString(char* value, int32_t maxLen) {
  const std::string text = WideToAnsi(GetPWideChar());
  // The cut follows the conversion, so maxLen counts bytes here, not wide units.
  const auto n = static_cast<int32_t>(std::min<size_t>(text.size(), ClampMax(maxLen)));
  std::memcpy(value, text.data(), static_cast<size_t>(n));
  value[n] = 0;
  return n;
}

int32_t TQvlFormatter::ReadLPWideString(char16_t* value, int32_t maxLen) {
  const int32_t n = std::min(ReadCount(), ClampMax(maxLen));
  const uint8_t* units = Take(static_cast<int64_t>(n) * 2);
  for (int32_t i = 0; i < n; ++i)
    value[i] = LoadLE<uint16_t>(units + 2 * i);
  value[n] = 0;
  return n;
}

int32_t TQvlFormatter::ReadLPWideString(char* value, int32_t maxLen) {
  const int32_t n = std::min(ReadCount(), ClampMax(maxLen));
  // Take proves that the units are there before a string of that size is allocated.
  const uint8_t* units = Take(static_cast<int64_t>(n) * 2);
  std::u16string wide(static_cast<size_t>(n), u'\0');
  for (int32_t i = 0; i < n; ++i)
    wide[i] = LoadLE<uint16_t>(units + 2 * i);
  // A multi-byte code page may need more bytes than units: the buffer still ends at maxLen.
  const std::string ansi = WideToAnsi(wide);
  const auto len = static_cast<int32_t>(std::min<size_t>(ansi.size(), ClampMax(maxLen)));
  std::memcpy(value, ansi.data(), static_cast<size_t>(len));
  value[len] = 0;
  return len;
}

int32_t TQvlFormatter::ReadLPWideStringWhole(char16_t* value, int32_t maxLen) {
  const int32_t count = ReadCount();
  // The count is read once to learn the full length, then the position goes back so that
  // ReadLPWideString can read it again. With a count of 10 and a maxLen of 4, 8 bytes are read and
  // 12 skipped; the cap at INT32_MAX keeps a huge count from wrapping to a small skip.
  FStream->Seek(-4, TSeekOrigin::soCurrent);
  const int32_t n = ReadLPWideString(value, maxLen);
  Skip(static_cast<int32_t>(std::min<int64_t>((static_cast<int64_t>(count) - n) * 2, INT32_MAX)));
  return n;
}

int32_t TQvlFormatter::ReadLPAnsiString(char* value, int32_t maxLen) {
  const int32_t n = ReadLPData(value, maxLen);
  value[n] = 0;
  return n;
}

int32_t TQvlFormatter::ReadLPData(void* value, int32_t maxLen) {
  const int32_t n = std::min(ReadCount(), ClampMax(maxLen));
  return ReadData(value, n);
}

int32_t TQvlFormatter::ReadData(void* value, int32_t size) {
  if (size <= 0) return size;
  std::memcpy(value, Take(size), static_cast<size_t>(size));
  return size;
}

std::string TQvlFormatter::ReadAnsiString() {
  const int32_t n = ReadCount();
  const uint8_t* bytes = Take(n);
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
}

std::u16string TQvlFormatter::ReadWideString() {
  const int32_t n = ReadCount();
  const uint8_t* units = Take(static_cast<int64_t>(n) * 2);
  std::u16string text(static_cast<size_t>(n), u'\0');
  for (int32_t i = 0; i < n; ++i)
    text[i] = LoadLE<uint16_t>(units + 2 * i);
  return text;
}

void TQvlFormatter::Skip(int32_t size) {
  // Take refuses a negative size, so a skip never goes backwards.
  Take(size);
}
