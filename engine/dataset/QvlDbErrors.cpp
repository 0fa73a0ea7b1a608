/*
 * Turns negative engine results into exceptions. CheckEngineResult lets successes pass and sends
 * failures through RaiseDataSetErrorFmt to RaiseDataSetError, which picks the exception class and
 * wording; RaiseExpressionError does the same for expressions and adds the faulty line. The
 * details are read from the session at the moment of raising, so raise before making further calls
 * on it.
 */
#include "QvlDbErrors.h"

#include "AnsiCodePage.h"
#include "QvlDbConsts.h"
#include "QvlInterface.h"

#include <algorithm>

namespace {

constexpr int16_t MessageMaxLen = 255;

// The session's last error: its code (0 when none) and message.
struct TLastError {
  int16_t Code = 0;
  std::string Message;
};

TLastError LastErrorOf(int16_t sessHdl) {
  TLastError last;
  char16_t buffer[MessageMaxLen + 1] = {};
  // A failed read returns a fresh TLastError, dropping whatever was partly filled in, so callers
  // see Code 0.
  if (QvlSessGetLastError(sessHdl, &last.Code, buffer, MessageMaxLen) < 0) return {};
  last.Message = WideToUtf8(buffer);
  return last;
}

// RaiseDataSetError tests these codes first, so LastErrorOf is not called on a session whose
// handle or connection may be the very thing that failed.
bool IsHandleOrTransportFailure(int16_t code) {
  switch (code) {
  case QVL_ERR_INVALID_TABLE_HANDLE:
  case QVL_ERR_EXCEPTION:
  case QVL_ERR_INVALID_STATEMENT_HANDLE:
  case QVL_ERR_INVALID_SESSION_HANDLE:
  case QVL_ERR_TIMEOUT:
  case QVL_ERR_NOT_SUPPORTED:
  case QVL_ERR_COMMUNICATION:
  case QVL_ERR_UNSPECIFIED:
    return true;
  default:
    return false;
  }
}

} // namespace

EQuorvelError EQuorvelError::CreateFmt(int16_t code, int16_t reason, std::string_view format,
                                       std::initializer_list<TFormatArg> args) {
  return EQuorvelError(code, reason, Format(format, args));
}

std::string QvlResultText(int16_t code) {
  char16_t buffer[MessageMaxLen + 1] = {};
  // The result is ignored: the buffer starts zeroed, so if nothing is written the text is empty.
  QvlGetErrorMessage(code, buffer, MessageMaxLen);
  return WideToUtf8(buffer);
}

void RaiseDataSetError(int16_t sessHdl, const std::string& operation, int16_t code) {
  if (IsHandleOrTransportFailure(code))
    throw EDatabaseError(Format(SQvlErrorFmt, {operation, QvlResultText(code)}));
  const TLastError last = LastErrorOf(sessHdl);
  if (last.Code == 0)
    throw EQuorvelError(code, 0, Format(SQvlErrorFmt, {operation, QvlResultText(code)}));
  // Reached only with a recorded error; without one, even QVL_ERR_ENGINE has already been raised
  // with its own text.
  if (code != QVL_ERR_ENGINE)
    throw EQuorvelError(code, last.Code, Format(SQvlErrorWithReasonFmt,
                                                {operation, QvlResultText(code), last.Message}));
  throw EQuorvelError(code, last.Code, Format(SQvlErrorFmt, {operation, last.Message}));
}

void RaiseDataSetErrorFmt(int16_t sessHdl, std::string_view operationFormat,
                          std::initializer_list<TFormatArg> args, int16_t code) {
  RaiseDataSetError(sessHdl, Format(operationFormat, args), code);
}

// The code is clamped before narrowing: -40000 becomes -32768, where a bare cast would wrap to the
// positive 25536.
void CheckEngineResult(int32_t code, int16_t sessHdl, std::string_view operationFormat,
                       std::initializer_list<TFormatArg> args) {
  if (code >= 0) return;
  // Results wider than 16 bits (list lengths) keep their sign; a code never exceeds -32768.
  RaiseDataSetErrorFmt(sessHdl, operationFormat, args,
                       static_cast<int16_t>(std::max<int32_t>(code, INT16_MIN)));
}

void RaiseExpressionError(int16_t sessHdl, const std::string& expression, int16_t code) {
  const std::string codeText = QvlResultText(code);
  char16_t lineBuffer[MessageMaxLen + 1] = {};
  // With a 12-character line, position 5 keeps five characters, 40 keeps all twelve, and 0 or a
  // negative result leaves the line empty.
  const int16_t position = QvlSessGetLastErrorPos(sessHdl, lineBuffer, MessageMaxLen);
  std::u16string line(lineBuffer);
  // The line up to and including the error column (counted from 1).
  line.resize(position <= 0 ? 0 : std::min<size_t>(line.size(), size_t(position)));
  // Converted only after the cut, because non-ASCII characters take several UTF-8 bytes and would
  // shift the column.
  const std::string errorLine = WideToUtf8(line);
  const TLastError last = LastErrorOf(sessHdl);
  throw EQuorvelExpressionError(
      code, last.Code,
      Format(SQvlExpressionErrorFmt, {codeText, expression, errorLine, last.Message}), expression,
      errorLine, last.Message);
}
