// dBase tables and memo files as other programs write them, built byte by byte from the
// published dBase III, dBase IV and FoxPro layouts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

struct TFixtureField {
  const char* Name;
  char Type;
  uint8_t Width;
  uint8_t Decimals;
};

inline void PutLE(std::string& s, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    s[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

inline void PutBE(std::string& s, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    s[at + i] = static_cast<char>(v >> (8 * (bytes - 1 - i)) & 0xFF);
}

// The header (version, last change 2021-03-04, record count, header size, record size),
// the descriptors (name, type, width, decimals) ending with 0x0D, then the records as
// given (deletion flag first) and the tail (normally the end mark 0x1A).
inline std::string DbfFile(uint8_t version, uint32_t count,
                           const std::vector<TFixtureField>& fields,
                           const std::vector<std::string>& records,
                           const std::string& tail = "\x1A") {
  uint16_t recSize = 1;
  for (const auto& f : fields)
    recSize += f.Width;
  std::string s(32 + 32 * fields.size() + 1, '\0');
  s[0] = static_cast<char>(version);
  s[1] = 121;
  s[2] = 3;
  s[3] = 4;
  PutLE(s, 4, count, 4);
  PutLE(s, 8, static_cast<uint32_t>(s.size()), 2);
  PutLE(s, 10, recSize, 2);
  for (size_t i = 0; i < fields.size(); ++i) {
    const size_t d = 32 * (i + 1);
    std::memcpy(&s[d], fields[i].Name, std::strlen(fields[i].Name));
    s[d + 11] = fields[i].Type;
    s[d + 16] = static_cast<char>(fields[i].Width);
    s[d + 17] = static_cast<char>(fields[i].Decimals);
  }
  s.back() = '\x0D';
  for (const auto& r : records) {
    EXPECT_EQ(r.size(), recSize) << r;
    s += r;
  }
  return s + tail;
}

// dBase III memo file: block 0 (next free block), then each memo from block 1 on in whole
// 512-byte blocks, ended by 0x1A 0x1A.
inline std::string Dbt3File(const std::vector<std::string>& memos) {
  std::string s(512, '\0');
  for (const auto& m : memos) {
    std::string block = m + "\x1A\x1A";
    block.resize((block.size() + 511) / 512 * 512, '\0');
    s += block;
  }
  PutLE(s, 0, static_cast<uint32_t>(s.size() / 512), 4);
  return s;
}

// dBase IV memo file: block size at offset 20 of block 0; every memo starts with FF FF 08
// 00 and its length counting those 8 bytes. Bytes after a memo are left as junk.
inline std::string Dbt4File(const std::vector<std::string>& memos) {
  std::string s(512, '\0');
  PutLE(s, 20, 512, 2);
  for (const auto& m : memos) {
    std::string block = std::string("\xFF\xFF\x08\x00", 4) + "    " + m + "JUNK";
    PutLE(block, 4, static_cast<uint32_t>(m.size() + 8), 4);
    block.resize((block.size() + 511) / 512 * 512, 'J');
    s += block;
  }
  PutLE(s, 0, static_cast<uint32_t>(s.size() / 512), 4);
  return s;
}

// FoxPro memo file: big-endian; next free block at 0, block size at 6, a 512-byte header;
// every memo starts with its type (1: text) and its length, then the text.
inline std::string FptFile(uint16_t blockSize, const std::vector<std::string>& memos) {
  std::string s(512, '\0');
  PutBE(s, 6, blockSize, 2);
  for (const auto& m : memos) {
    std::string block = std::string(8, '\0') + m + "JUNK";
    PutBE(block, 0, 1, 4);
    PutBE(block, 4, static_cast<uint32_t>(m.size()), 4);
    block.resize((block.size() + blockSize - 1) / blockSize * blockSize, 'J');
    s += block;
  }
  if (blockSize != 0) PutBE(s, 0, static_cast<uint32_t>(s.size() / blockSize), 4);
  return s;
}

inline std::string MemoRef(int block) {
  std::string s = std::to_string(block);
  return std::string(10 - s.size(), ' ') + s;
}

// A record: the deletion flag, then each value padded to its field's width (numbers and
// memo references on the left, the rest on the right).
inline std::string Rec(char flag, const std::vector<TFixtureField>& fields,
                       const std::vector<std::string>& values) {
  std::string s(1, flag);
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string& v = values[i];
    const std::string pad(fields[i].Width - std::min<size_t>(v.size(), fields[i].Width), ' ');
    const bool right = fields[i].Type == 'N' || fields[i].Type == 'F' || fields[i].Type == 'M';
    s += right ? pad + v : v + pad;
  }
  return s;
}
