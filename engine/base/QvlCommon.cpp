#include "QvlCommon.h"

#include "QvlMessages.h"

#include <charconv>

namespace {

std::string EngineMessage(int16_t code, const TQvlArgs& args) {
  if (code == QvlSilentErrorCode) return QvlSilentErrorMessage;
  const std::string& text = QvlMessageText(code);
  std::string out;
  if (QvlFormatMessage(text, args, out)) return out;
  return text;
}

} // namespace

bool QvlFormatMessage(std::string_view format, const TQvlArgs& args, std::string& out) {
  out.clear();
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (++i >= format.size()) return false;
    if (format[i] == '%') {
      out += '%';
      continue;
    }
    if (next >= args.size()) return false;
    const TQvlArg& arg = args[next++];
    char buf[32];
    switch (format[i]) {
    case 's':
      if (arg.Kind() != TQvlArg::TKind::Text) return false;
      out += arg.AsText();
      break;
    case 'd': {
      if (arg.Kind() != TQvlArg::TKind::Int) return false;
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, arg.AsInt());
      out.append(buf, end);
      break;
    }
    default:
      return false;
    }
  }
  return true;
}

EQvlEngine::EQvlEngine(int16_t code, std::string_view description)
    : EQvlEngine(code, TQvlArgs{TQvlArg(description)}) {}

EQvlEngine::EQvlEngine(int16_t code, const TQvlArgs& args)
    : Exception(EngineMessage(code, args)), FCode(code) {}

EQvlEngine EQvlEngine::CreateMsg(int16_t code, std::string message) {
  return EQvlEngine(TExactMessage{}, code, std::move(message));
}

EQvlCompilerError::EQvlCompilerError(int16_t code, std::string unitName, std::string line,
                                     int32_t lineNo, int32_t charNo, const TQvlArgs& args)
    : EQvlEngine(code, args), ErrorUnitName(std::move(unitName)), ErrorLine(std::move(line)),
      ErrorLineNo(lineNo), ErrorCharNo(charNo) {}

void RaiseEngineError(int16_t code, std::string_view description) {
  throw EQvlEngine(code, description);
}

int16_t CheckResult(int16_t result, const TQvlArgs& args) {
  if (result >= 0) return result;
  throw EQvlEngine(static_cast<int16_t>(-result), args);
}

int16_t CheckResultInternal(int16_t result) {
  if (result >= 0) return result;
  throw EQvlEngine(QvlSilentErrorCode, std::string_view());
}
