// The update description file "update.nfo" handed to the updater: 11 lines, each one
// uuencoded line of a fixed "LABEL           : value" text, ended by CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One uuencode line of data (at most 45 bytes): the length character, then four
// characters for every three bytes, a short last group filled with zero bits. The value 0
// is written "`", every other value v as the character 32 + v.
std::string UuEncodeLine(std::string_view data);

// The 11 texts of the file, before encoding.
const std::vector<std::string>& UpdateInfoTexts();

// Writes "update.nfo" in dir as a new file renamed over an earlier one (a link of that
// name is replaced, never followed). Throws Exception when the file cannot be written
// completely; the earlier file then stays as it was.
void WriteUpdateInfo(const std::string& dir);
