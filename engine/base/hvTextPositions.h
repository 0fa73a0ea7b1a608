// Positions in a text of several lines, as an error message gives them.
#pragma once

#include <string_view>

// The 1-based index of a 1-based line and column; -1 when there is no such position.
int LineColToPos(std::string_view text, int line, int column);
