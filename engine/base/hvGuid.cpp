#include "hvGuid.h"

#include <algorithm>
#include <iterator>

int CompareGuids(const TGUID& a, const TGUID& b) {
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = cmp(a.D1, b.D1)) return c;
  if (int c = cmp(a.D2, b.D2)) return c;
  if (int c = cmp(a.D3, b.D3)) return c;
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
