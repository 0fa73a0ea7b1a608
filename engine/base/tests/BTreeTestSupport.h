// Shared pieces of the tree tests: a storage over the in-memory file system and keys
// compared as unsigned bytes (inline, without a call per comparison).
#pragma once

#include "MemoryFileSystem.h"
#include "QvlPageMan.h"
#include "QvlTreeBase.h"

#include <cstring>
#include <string>

inline TVglFun BytesOrder(size_t keySize) {
  return TVglFun::Bytes(int32_t(keySize));
}

// A key of keySize bytes whose order is the order of n.
inline std::string Key(uint32_t n, size_t keySize) {
  std::string k(keySize, '\0');
  for (int i = 0; i < 4; ++i)
    k[size_t(i)] = char(n >> (24 - 8 * i));
  for (size_t i = 4; i < keySize; ++i)
    k[i] = char('a' + (n + i) % 26);
  return k;
}

struct TTreeFixture {
  TTreeFixture() { PM.RegisterClient(1, 40960); }
  std::unique_ptr<TQvlClientStorage> NewStorage(int32_t pageSize,
                                                const std::string& name = "x.ind") {
    auto c = std::make_unique<TQvlClientStorage>(&PM, nullptr, 1, &FS);
    c->SetName(name);
    c->SetPageSize(pageSize);
    c->NewStorage();
    return c;
  }
  std::unique_ptr<TQvlClientStorage> OpenStorage(int32_t pageSize,
                                                 const std::string& name = "x.ind") {
    auto c = std::make_unique<TQvlClientStorage>(&PM, nullptr, 1, &FS);
    c->SetName(name);
    c->SetPageSize(pageSize);
    c->Open(false, false);
    return c;
  }
  TQvlPageManager PM;
  TMemoryFileSystem FS;
};
