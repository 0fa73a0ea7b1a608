// Engine identifiers: the names of tables, columns, indexes and the like.
#pragma once

#include <string>
#include <string_view>

// Identifier letters: A-Z, a-z, Ä Ö Ü ä ö ü; identifier characters: the letters, 0-9, '-',
// '_' and 'ß'. Names are engine text (UTF-8).

// 0 valid; 1 empty or 40 characters or more; 2 a first character that is not an
// identifier letter or a character that is not an identifier character (malformed UTF-8
// included).
int CheckIdentifier(std::string_view name);
// A first character that is not a letter becomes 'A'; later blanks become '_' and other
// non-identifier characters are dropped. The result is not cut to length.
std::string MakeIdentifier(std::string_view text);
