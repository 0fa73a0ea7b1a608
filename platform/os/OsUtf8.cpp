/*
 * Converts between UTF-8 bytes and code points and maps letter case by fixed ranges. Bytes that
 * cannot be decoded travel as values from 0xDC80 to 0xDCFF, which the case functions leave
 * unchanged.
 */
#include "OsUtf8.h"

// The index must lie inside text, as the first byte is read unchecked.
char32_t OsUtf8Decode(std::string_view text, size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  const int extra = b0 < 0x80   ? 0
                    : b0 < 0xC0 ? -1
                    : b0 < 0xE0 ? 1
                    : b0 < 0xF0 ? 2
                    : b0 < 0xF8 ? 3
                                : -1;
  if (extra == 0) {
    ++i;
    return b0;
  }
  if (extra > 0 && i + extra < text.size()) {
    // The mask keeps the payload bits of the lead byte. For C5 91, extra is 1 and C5 gives 5;
    // shifting by six and adding 0x11 yields 0x151.
    char32_t cp = b0 & (0x3F >> extra);
    bool valid = true;
    for (int k = 1; k <= extra && valid; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      valid = (b & 0xC0) == 0x80;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (valid) {
      i += extra + 1;
      return cp;
    }
  }
  // Only one byte is skipped, so a valid character right after a broken lead byte is still
  // decoded.
  ++i;
  return 0xDC00 + b0;
}

char32_t OsFoldChar(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 0x20;
  // Here capitals are even and the small letter follows, so setting the low bit folds 0x150 to
  // 0x151 and leaves 0x151 alone.
  if (c >= 0x100 && c <= 0x12F) return c | 1;
  if (c >= 0x132 && c <= 0x137) return c | 1;
  // In this range the capitals are odd, so 0x139 becomes 0x13A; setting the low bit would do
  // nothing to them.
  if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
  if (c >= 0x14A && c <= 0x177) return c | 1;
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  return c;
}

void OsUtf8Append(std::string& out, char32_t c) {
  // This test must precede the three-byte branch, which would otherwise encode the marker instead
  // of restoring the byte.
  if (c >= 0xDC80 && c <= 0xDCFF) { // an invalid byte kept as it was
    out += static_cast<char>(c - 0xDC00);
  } else if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t OsUpperChar(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return c & ~char32_t{1};
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
  // Final sigma, 0x3C2, is left as it is, because 0x20 below it lies no letter.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}
