// The process-wide table of engine error texts, codes 1 to 190.
#pragma once

#include <cstdint>
#include <string>

constexpr int QvlMaxMessageCode = 190;

// The text of an engine error code; empty for a code without an entry or out of range.
const std::string& QvlMessageText(int code);

// The fixed message of the silent internal condition (code 9999).
extern const char* const QvlSilentErrorMessage;
