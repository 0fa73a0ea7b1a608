// Helpers shared by the value, definition and function tests.
#pragma once

#include "QvlCommon.h"
#include "QvlMessages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Runs f and checks that it raises the engine error code whose message is the code's
// text formatted with args (the raw text when the arguments do not fit it).
template <class F> void ExpectEngineError(F f, int code, const TQvlArgs& args = {}) {
  try {
    f();
    ADD_FAILURE() << "no engine error " << code;
  } catch (const EQvlEngine& e) {
    EXPECT_EQ(e.Code(), code);
    std::string expected;
    if (!QvlFormatMessage(QvlMessageText(code), args, expected)) expected = QvlMessageText(code);
    EXPECT_EQ(e.Message(), expected);
  }
}

// Runs f and checks the exception class and its exact message.
template <class E, class F> void ExpectMessage(F f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no exception: " << message;
  } catch (const E& e) {
    EXPECT_EQ(e.Message(), message);
  }
}

inline std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> v;
  for (int b : list)
    v.push_back(static_cast<uint8_t>(b));
  return v;
}
