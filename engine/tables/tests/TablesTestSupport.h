// Shared pieces of the table-file tests: a page manager of their own over the in-memory
// file system, and client storages on it.
#pragma once

#include "MemoryFileSystem.h"
#include "QvlPageMan.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct TTableFilesFixture {
  TTableFilesFixture() { PM.RegisterClient(1, 40960); }
  std::unique_ptr<TQvlClientStorage> Storage(const std::string& name, ThvFileSystem* fs = nullptr) {
    auto c = std::make_unique<TQvlClientStorage>(&PM, nullptr, 1, fs ? fs : &FS);
    c->SetName(name);
    return c;
  }
  std::vector<uint8_t>& Bytes(const std::string& name) { return FS.File(name); }
  TQvlPageManager PM;
  TMemoryFileSystem FS;
};

inline int32_t I32(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
inline int16_t I16(const std::vector<uint8_t>& b, size_t at) {
  int16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}
