// UTF-8 code points and the letter case of the scripts whose names the engine meets
// (Latin-1, Latin Extended-A, Greek, Cyrillic), without any locale.
#pragma once

#include <string>
#include <string_view>

// Decodes the sequence at text[i] and moves i past it. An invalid byte b counts alone and
// comes back as 0xDC00 + b, which OsUtf8Append writes back as that byte.
char32_t OsUtf8Decode(std::string_view text, size_t& i);
void OsUtf8Append(std::string& out, char32_t c);
// Lower-case folding (for comparing names) and upper case of one code point.
char32_t OsFoldChar(char32_t c);
char32_t OsUpperChar(char32_t c);
