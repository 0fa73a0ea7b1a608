// The options of a collation (which differences between two texts count) and the
// engine collation's pseudo locale.
#pragma once

#include <cstdint>

enum TStrCmpOption : uint8_t {
  scoCaseSensitive = 1,
  scoLigatureSensitive = 2,
  scoAccentSensitive = 4,
};
using TStrCmpOptions = uint8_t; // a set of TStrCmpOption bits, stored as one byte

// The engine collation's pseudo locale id.
constexpr uint32_t QuorvelLocale = 512;
constexpr uint16_t QuorvelCodePage = 1252;
