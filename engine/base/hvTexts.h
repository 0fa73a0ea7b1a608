// The engine's two text types besides UTF-8 engine text (std::string):
// AnsiString holds bytes of the process ANSI code page (stored Char and String values,
// names inside container files, token strings); WideString holds UTF-16 values.
#pragma once

#include <string>

using AnsiString = std::string;
using WideString = std::u16string;
