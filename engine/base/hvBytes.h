// Little-endian loads and stores at any alignment: the primitive under every record,
// page and header codec of the engine.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "engine byte layouts are little-endian and read with plain copies");

template <class T> inline T LoadLE(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T> inline void StoreLE(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// The 6-byte real as stored (layout in hvMemory.h).
using TReal48 = std::array<uint8_t, 6>;
