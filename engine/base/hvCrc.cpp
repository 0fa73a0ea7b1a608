#include "hvCrc.h"

#include <array>
#include <cstring>

namespace {

constexpr uint32_t Polynomial = 0x82F63B78; // reflected Castagnoli

struct TCrcTable {
  std::array<uint32_t, 256> T{};
  constexpr TCrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k)
        c = (c & 1) ? (c >> 1) ^ Polynomial : c >> 1;
      T[i] = c;
    }
  }
};
constexpr TCrcTable CrcTable;

uint32_t CrcSoftware(const uint8_t* p, size_t n, uint32_t c) {
  for (size_t i = 0; i < n; ++i)
    c = CrcTable.T[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) uint32_t CrcHardware(const uint8_t* p, size_t n, uint32_t c) {
  uint64_t c64 = c;
  while (n >= 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    c64 = __builtin_ia32_crc32di(c64, v);
    p += 8;
    n -= 8;
  }
  uint32_t c32 = uint32_t(c64);
  while (n > 0) {
    c32 = __builtin_ia32_crc32qi(c32, *p++);
    --n;
  }
  return c32;
}
const bool HasHardwareCrc = __builtin_cpu_supports("sse4.2");
#endif

} // namespace

uint32_t Crc32c(const void* data, size_t size, uint32_t crc) {
  const auto* p = static_cast<const uint8_t*>(data);
  crc = ~crc;
#if defined(__x86_64__)
  if (HasHardwareCrc) return ~CrcHardware(p, size, crc);
#endif
  return ~CrcSoftware(p, size, crc);
}
