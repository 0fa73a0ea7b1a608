// Building and reading the byte layouts of table file headers: little-endian integers,
// WP strings (a 16-bit length and that many characters) and fixed areas. The reader
// checks every read against the bytes it has and raises engine error 134 (a corrupt
// header) instead of reading past them, so a length read from a file never drives an
// allocation or a copy beyond the file.
#pragma once

#include "QvlCommon.h"
#include "hvBytes.h"

#include <cstdint>
#include <string>
#include <vector>

class TByteWriter {
public:
  std::vector<uint8_t> Bytes;
  void Put8(uint8_t v) { Bytes.push_back(v); }
  void Put16(uint16_t v) { Put(&v, 2); }
  void Put32(uint32_t v) { Put(&v, 4); }
  void Put64(uint64_t v) { Put(&v, 8); }
  void PutDouble(double v) { Put(&v, 8); }
  void PutWP(const std::u16string& s) {
    Put16(uint16_t(s.size()));
    for (char16_t c : s)
      Put16(c);
  }
  // A 16-bit length and ANSI bytes.
  void PutWA(const std::string& s) {
    Put16(uint16_t(s.size()));
    PutBytes(s.data(), s.size());
  }
  // A length byte and up to width - 1 ANSI bytes, padded with zeros to width.
  void PutShort(const std::string& s, size_t width) {
    const size_t n = std::min(s.size(), width - 1);
    Put8(uint8_t(n));
    PutBytes(s.data(), n);
    Zeros(width - 1 - n);
  }
  void PutBytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    Bytes.insert(Bytes.end(), b, b + n);
  }
  void Zeros(size_t n) { Bytes.insert(Bytes.end(), n, 0); }
  size_t Size() const { return Bytes.size(); }

private:
  // Values are stored little-endian whatever the host.
  template <class T> void Put(const T* v, size_t n) {
    uint8_t b[8];
    StoreLE<T>(b, *v);
    PutBytes(b, n);
  }
};

class TByteReader {
public:
  TByteReader(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
  explicit TByteReader(const std::vector<uint8_t>& v) : TByteReader(v.data(), v.size()) {}

  uint8_t Get8() { return *Take(1); }
  uint16_t Get16() { return LoadLE<uint16_t>(Take(2)); }
  int16_t GetI16() { return LoadLE<int16_t>(Take(2)); }
  int32_t Get32() { return LoadLE<int32_t>(Take(4)); }
  double GetDouble() { return LoadLE<double>(Take(8)); }
  std::u16string GetWP() {
    const size_t n = Get16();
    const uint8_t* p = Take(2 * n);
    std::u16string s(n, u'\0');
    for (size_t i = 0; i < n; ++i)
      s[i] = LoadLE<uint16_t>(p + 2 * i);
    return s;
  }
  std::string GetWA() {
    const size_t n = Get16();
    const uint8_t* p = Take(n);
    return std::string(reinterpret_cast<const char*>(p), n);
  }
  // A length byte and width - 1 bytes; the length is cut to what the slot holds.
  std::string GetShort(size_t width) {
    const uint8_t* p = Take(width);
    const size_t n = std::min<size_t>(p[0], width - 1);
    return std::string(reinterpret_cast<const char*>(p + 1), n);
  }
  const uint8_t* Take(size_t n) {
    if (n > FSize - FPos) {
      FShort = true;
      throw EQvlEngine(134, TQvlArgs{});
    }
    const uint8_t* p = FData + FPos;
    FPos += n;
    return p;
  }
  void Skip(size_t n) { Take(n); }
  size_t Pos() const { return FPos; }
  size_t Left() const { return FSize - FPos; }
  // A read ran out of bytes (rather than finding a bad value).
  bool Short() const { return FShort; }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
  bool FShort = false;
};
