// The engine's exception and the routines that turn negative 16-bit results into it.
//
// Texts: engine "text" is UTF-8 in std::string; "8-bit text" (stored Char and String
// values, names inside container files, token strings) is std::string holding bytes of
// the process ANSI code page (alias AnsiString); wide values are std::u16string.
#pragma once

#include "SysExceptions.h"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

using AnsiString = std::string;
using WideString = std::u16string;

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

// Formats a message text with printf-like placeholders ("%s", "%d", ...) over typed
// arguments. Returns false, leaving out unspecified, when an argument is missing or of
// the wrong kind for its placeholder; never undefined behaviour.
bool QvlFormatMessage(std::string_view format, const TQvlArgs& args, std::string& out);

// Every failure inside the engine: a numeric engine error code and its message.
class EQvlEngine : public Exception {
public:
  // The table text of code, formatted with the single argument description.
  EQvlEngine(int16_t code, std::string_view description);
  // The table text of code formatted with args; the raw text when formatting fails;
  // the fixed text of the silent condition for code 9999.
  EQvlEngine(int16_t code, const TQvlArgs& args);
  EQvlEngine(int16_t code, std::initializer_list<TQvlArg> args)
      : EQvlEngine(code, TQvlArgs(args)) {}

  // The message is exactly message: recreates an exception from a recorded last error.
  static EQvlEngine CreateMsg(int16_t code, std::string message);

  int16_t Code() const { return FCode; }

protected:
  struct TExactMessage {};
  EQvlEngine(TExactMessage, int16_t code, std::string message)
      : Exception(std::move(message)), FCode(code) {}

private:
  int16_t FCode;
};

// Raised by the language and SQL compilers: an engine error with its source position.
class EQvlCompilerError : public EQvlEngine {
public:
  EQvlCompilerError(int16_t code, std::string unitName, std::string line, int32_t lineNo,
                    int32_t charNo, const TQvlArgs& args);

  std::string ErrorUnitName;
  std::string ErrorLine;
  int32_t ErrorLineNo;
  int32_t ErrorCharNo;
};

// The silent internal condition: aborts an operation without becoming the last error.
constexpr int16_t QvlSilentErrorCode = 9999;

[[noreturn]] void RaiseEngineError(int16_t code, std::string_view description);
// A non-negative result is returned; a negative one raises EQvlEngine of code -result.
int16_t CheckResult(int16_t result, const TQvlArgs& args = {});
// A non-negative result is returned; a negative one raises the silent condition.
int16_t CheckResultInternal(int16_t result);
// The error part of a result that is either a count or a negative code.
constexpr int32_t ErrorPart(int32_t value) {
  return value < 0 ? value : 0;
}
