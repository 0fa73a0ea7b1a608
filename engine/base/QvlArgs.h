// The arguments of a formatted engine message (see QvlFormatMessage in QvlCommon.h).
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One argument of a formatted engine message: an integer, a float or a text.
class TQvlArg {
public:
  enum class TKind : uint8_t { Int, Float, Text };

  template <std::integral T>
  TQvlArg(T value) : FKind(TKind::Int), FInt(static_cast<int64_t>(value)) {}
  template <std::floating_point T>
  TQvlArg(T value) : FKind(TKind::Float), FFloat(static_cast<double>(value)) {}
  TQvlArg(std::string_view text) : FKind(TKind::Text), FText(text) {}
  TQvlArg(const std::string& text) : FKind(TKind::Text), FText(text) {}
  TQvlArg(const char* text) : FKind(TKind::Text), FText(text ? text : "") {}

  TKind Kind() const { return FKind; }
  int64_t AsInt() const { return FInt; }
  double AsFloat() const { return FFloat; }
  const std::string& AsText() const { return FText; }

private:
  TKind FKind;
  int64_t FInt = 0;
  double FFloat = 0;
  std::string FText;
};

using TQvlArgs = std::vector<TQvlArg>;
