/*
 * Orders, fills, prints and parses 16-byte GUID records. GuidToString and StringToGuid rely on the
 * same fixed character positions, so they must change together. The sort order is not that of the
 * text, because CompareGuids weighs the last eight bytes differently from how they are printed.
 */
#include "hvGuid.h"

#include <algorithm>
#include <iterator>

int CompareGuids(const TGUID& a, const TGUID& b) {
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = cmp(a.D1, b.D1)) return c;
  if (int c = cmp(a.D2, b.D2)) return c;
  if (int c = cmp(a.D3, b.D3)) return c;
  // Byte 9 is the high half: bytes 01 02 give 0x0201 and sort after 02 01, which give 0x0102,
  // though their text sorts the other way.
  const auto a89 = static_cast<uint16_t>(a.D4[0] | (a.D4[1] << 8));
  const auto b89 = static_cast<uint16_t>(b.D4[0] | (b.D4[1] << 8));
  if (int c = cmp(a89, b89)) return c;
  for (int i = 7; i >= 2; --i)
    if (int c = cmp(a.D4[i], b.D4[i])) return c;
  return 0;
}

void ClearGuid(TGUID& guid) {
  guid = TGUID{};
}
void SetMaxGuid(TGUID& guid) {
  guid.D1 = 0xFFFFFFFFu;
  guid.D2 = guid.D3 = 0xFFFF;
  std::fill(std::begin(guid.D4), std::end(guid.D4), uint8_t{0xFF});
}

std::string GuidToString(const TGUID& g) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string out = "{";
  // Zero-padded to the given width, highest digit first: put(0x2F, 4) shifts by 12, 8, 4 and 0 and
  // appends 002F.
  auto put = [&](uint64_t v, int digits) {
    for (int i = digits - 1; i >= 0; --i)
      out += Hex[(v >> (4 * i)) & 15];
  };
  put(g.D1, 8);
  out += '-';
  put(g.D2, 4);
  out += '-';
  put(g.D3, 4);
  out += '-';
  put(g.D4[0], 2);
  put(g.D4[1], 2);
  out += '-';
  for (int i = 2; i < 8; ++i)
    put(g.D4[i], 2);
  return out + "}";
}

bool StringToGuid(std::string_view text, TGUID& guid) {
  // The length is tested first, which keeps the fixed indexes below inside text.
  if (text.size() != 38 || text[0] != '{' || text[37] != '}') return false;
  for (int dash : {9, 14, 19, 24})
    if (text[dash] != '-') return false;
  auto hex = [&](size_t at, int digits, uint64_t& v) {
    v = 0;
    for (int i = 0; i < digits; ++i) {
      const char c = text[at + i];
      const int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    return true;
  };
  uint64_t v;
  // Parsed into a local, so guid keeps its old value when a later digit is bad.
  TGUID g;
  if (!hex(1, 8, v)) return false;
  g.D1 = static_cast<uint32_t>(v);
  if (!hex(10, 4, v)) return false;
  g.D2 = static_cast<uint16_t>(v);
  if (!hex(15, 4, v)) return false;
  g.D3 = static_cast<uint16_t>(v);
  const size_t at[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!hex(at[i], 2, v)) return false;
    g.D4[i] = static_cast<uint8_t>(v);
  }
  guid = g;
  return true;
}
