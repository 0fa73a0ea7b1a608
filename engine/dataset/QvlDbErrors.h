// The components' engine errors: a negative result code of the flat interface becomes an
// exception whose text begins with the failed operation in English, followed by the
// code's text and the session's last error.
#pragma once

#include "DbTypes.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// An engine operation failed. QvlError is the negative flat-interface code that failed,
// Reason the session's last error code (0 when none was recorded).
class EQuorvelError : public EDatabaseError {
public:
  EQuorvelError(int16_t code, int16_t reason, std::string message)
      : EDatabaseError(std::move(message)), QvlError(code), Reason(reason) {}
  static EQuorvelError CreateFmt(int16_t code, int16_t reason, std::string_view format,
                                 std::initializer_list<TFormatArg> args);

  int16_t QvlError;
  int16_t Reason;
};

// A bad expression: the text as given, its faulty line cut after the error column, and
// the last error's message.
class EQuorvelExpressionError : public EQuorvelError {
public:
  EQuorvelExpressionError(int16_t code, int16_t reason, std::string message,
                          std::string expression, std::string errorLine, std::string errorReason)
      : EQuorvelError(code, reason, std::move(message)), FExpression(std::move(expression)),
        FErrorLine(std::move(errorLine)), FErrorReason(std::move(errorReason)) {}
  const std::string& Expression() const { return FExpression; }
  const std::string& ErrorLine() const { return FErrorLine; }
  const std::string& ErrorReason() const { return FErrorReason; }

private:
  std::string FExpression;
  std::string FErrorLine;
  std::string FErrorReason;
};

// The text of a flat-interface result code (at most 255 characters).
std::string QvlResultText(int16_t code);

// Raises for a failed engine call of session sessHdl (0: none) with the operation text.
// Codes of invalid handles, engine crashes, transport and server failures (-101, -102,
// -104 .. -108, -203) raise EDatabaseError "<operation>: <code's text>"; every other code
// raises EQuorvelError, with the session's last error when one was recorded:
// "<operation>: <code's text>. <last error>", and for -100 "<operation>: <last error>".
[[noreturn]] void RaiseDataSetError(int16_t sessHdl, const std::string& operation, int16_t code);
[[noreturn]] void RaiseDataSetErrorFmt(int16_t sessHdl, std::string_view operationFormat,
                                       std::initializer_list<TFormatArg> args, int16_t code);
// Nothing for code 0 or above; else RaiseDataSetErrorFmt.
void CheckEngineResult(int32_t code, int16_t sessHdl, std::string_view operationFormat,
                       std::initializer_list<TFormatArg> args = {});
// Raises EQuorvelExpressionError for expression, with the session's last error line,
// position and message.
[[noreturn]] void RaiseExpressionError(int16_t sessHdl, const std::string& expression,
                                       int16_t code);
