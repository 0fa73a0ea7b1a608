// A scripted source of random bytes for names drawn as letters a to z: each call answers
// the next of the given names (then the last again), so that a test knows the names a
// catalog will draw for its temporary tables. drawn counts the calls.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline std::function<void(uint8_t*, size_t)> ScriptedLetters(const std::vector<std::string>& names,
                                                             size_t& drawn) {
  return [names, &drawn](uint8_t* bytes, size_t count) {
    const std::string& name = names[std::min(drawn, names.size() - 1)];
    ++drawn;
    for (size_t i = 0; i < count; ++i)
      bytes[i] = uint8_t(name[i % name.size()] - 'a');
  };
}
