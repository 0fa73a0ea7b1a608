// The 16-byte Windows GUID record, its order and its text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};
};
static_assert(sizeof(TGUID) == 16);

// -1, 0 or 1: D1, D2, D3 unsigned, then bytes 8-9 as one little-endian 16-bit value,
// then bytes 15 down to 10.
int CompareGuids(const TGUID& a, const TGUID& b);
void ClearGuid(TGUID& guid);
// All bytes 255: the largest GUID under CompareGuids.
void SetMaxGuid(TGUID& guid);
// The braced upper-case text of a GUID, 38 characters; false when text is no such form.
std::string GuidToString(const TGUID& guid);
bool StringToGuid(std::string_view text, TGUID& guid);
