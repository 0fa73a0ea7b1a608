// The code pages of import and export files: which bytes a text becomes in a delimited
// text or dBase file and back. Characters that a code page lacks become '?', never the
// low 8 bits of their code, and the writer counts them so that the caller can report them.
#pragma once

#include "QvlTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

// Declared code pages (Windows numbers where there is one).
constexpr uint16_t ExtCodePageAnsi = 0;     // the process ANSI code page
constexpr uint16_t ExtCodePageOem = 1;      // OEM: code page 850 through the engine's OEM table
constexpr uint16_t ExtCodePageUtf16 = 1200; // UTF-16, little-endian
constexpr uint16_t ExtCodePageUtf8 = 65001;

// The code page of a character set: tcsOem the OEM one, anything else ANSI.
uint16_t CharSetCodePage(TQvlCharSet charSet);
// True for ANSI, OEM, UTF-8, UTF-16 and every code page the platform converts.
bool IsExtCodePageSupported(uint16_t codePage);
// Bytes per character unit: 2 for UTF-16, else 1.
int ExtCodeUnitSize(uint16_t codePage);

// Bytes of a file in codePage as text. OEM bytes map through the engine's OEM table to
// Windows-1252; bytes a code page leaves undefined keep their code; malformed UTF-8 and
// an odd last byte of UTF-16 read as U+FFFD. An unsupported code page raises
// EConvertError.
std::u16string ExtBytesToWide(uint16_t codePage, std::string_view bytes);
// text as bytes of codePage ('?' for what it cannot hold). replaced, when given, grows by
// the number of characters replaced.
std::string ExtWideToBytes(uint16_t codePage, std::u16string_view text,
                           int64_t* replaced = nullptr);
