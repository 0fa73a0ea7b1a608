// The engine's exception and the routines that turn negative 16-bit results into it;
// database locations. It brings the message arguments (QvlArgs.h) and the text aliases
// (hvTexts.h) its declarations use, and the identifier checks (QvlIdentifiers.h).
#pragma once

#include "QvlArgs.h"
#include "QvlIdentifiers.h"
#include "SysExceptions.h"
#include "hvTexts.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Formats a message text over typed arguments. Placeholders:
//   %[index:][-][width][.precision]type     ("%%" is a literal percent sign)
// with type s (text), d/u (integer), x (integer, upper-case hex), f/e/g (float);
// width and precision may be '*' (taken from the next integer argument); "index:" picks
// the argument for this and the following placeholders. Precision is the minimum digit
// count for d/u/x and the maximum length for s. Numbers never depend on the C locale.
// Returns false, leaving out unspecified, when an argument is missing or of the wrong
// kind for its placeholder or a placeholder is malformed; arguments left over are
// ignored. Never undefined behaviour.
bool QvlFormatMessage(std::string_view format, const TQvlArgs& args, std::string& out);

// format formatted with args; when that fails, invalidPrefix followed by the raw format.
std::string QvlFormatOrRaw(std::string_view format, const TQvlArgs& args,
                           std::string_view invalidPrefix = {});

// The prefix of a last-error message whose text could not be formatted.
constexpr std::string_view QvlInvalidMessagePrefix = "Invalid error message: ";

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

// ---- database locations: a path, optionally '@' and a server name ----
bool IsRemoteLocation(std::string_view location);
std::string ServerOfLocation(std::string_view location);   // after the first '@'
std::string DatabaseOfLocation(std::string_view location); // before the first '@'
