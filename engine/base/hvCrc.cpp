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
// The CRC instruction takes three cycles but a new one can start every cycle: three
// independent streams over three neighbouring blocks keep it busy, and the three results
// are joined afterwards. Joining moves a stream's register past the bytes of the blocks
// behind it as if they were zeros (the register is linear in its start value), which the
// shift tables below do in four look-ups.
constexpr size_t LongBlock = 1360;  // three of them: 4080 bytes, nearly a 4 KB page
constexpr size_t ShortBlock = 128;

// The register after feeding size zero bytes from any start value, as four tables of the
// start value's bytes. Made by the compiler: the register is linear in its start value, so
// each table entry joins the images of its set bits.
struct TShift {
  uint32_t T[4][256];
};

constexpr uint32_t ZerosSoftware(uint32_t c, size_t size) {
  for (size_t i = 0; i < size; ++i)
    c = CrcTable.T[c & 0xFF] ^ (c >> 8);
  return c;
}

constexpr TShift MakeShift(size_t size) {
  TShift s{};
  uint32_t bit[32]{};
  for (int b = 0; b < 32; ++b)
    bit[b] = ZerosSoftware(uint32_t(1) << b, size);
  for (int k = 0; k < 4; ++k)
    for (uint32_t v = 0; v < 256; ++v) {
      uint32_t r = 0;
      for (int b = 0; b < 8; ++b)
        if (v & (1u << b)) r ^= bit[8 * k + b];
      s.T[k][v] = r;
    }
  return s;
}

uint32_t Shift(const TShift& s, uint32_t c) {
  return s.T[0][c & 0xFF] ^ s.T[1][(c >> 8) & 0xFF] ^ s.T[2][(c >> 16) & 0xFF] ^ s.T[3][c >> 24];
}

constexpr TShift LongShift = MakeShift(LongBlock);
constexpr TShift ShortShift = MakeShift(ShortBlock);

uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Three blocks of size bytes (a multiple of 8) from p, continuing c.
__attribute__((target("sse4.2"))) uint32_t CrcThree(const uint8_t* p, size_t size, uint32_t c,
                                                    const TShift& shift) {
  uint64_t a = c, b = 0, d = 0;
  const uint8_t* q = p + size;
  const uint8_t* r = p + 2 * size;
  for (size_t i = 0; i < size; i += 8) {
    a = __builtin_ia32_crc32di(a, Load64(p + i));
    b = __builtin_ia32_crc32di(b, Load64(q + i));
    d = __builtin_ia32_crc32di(d, Load64(r + i));
  }
  return Shift(shift, Shift(shift, uint32_t(a)) ^ uint32_t(b)) ^ uint32_t(d);
}

__attribute__((target("sse4.2"))) uint32_t CrcHardware(const uint8_t* p, size_t n, uint32_t c) {
  while (n >= 3 * LongBlock) {
    c = CrcThree(p, LongBlock, c, LongShift);
    p += 3 * LongBlock;
    n -= 3 * LongBlock;
  }
  while (n >= 3 * ShortBlock) {
    c = CrcThree(p, ShortBlock, c, ShortShift);
    p += 3 * ShortBlock;
    n -= 3 * ShortBlock;
  }
  uint64_t c64 = c;
  while (n >= 8) {
    c64 = __builtin_ia32_crc32di(c64, Load64(p));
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

uint32_t Crc32cPortable(const void* data, size_t size, uint32_t crc) {
  return ~CrcSoftware(static_cast<const uint8_t*>(data), size, ~crc);
}
