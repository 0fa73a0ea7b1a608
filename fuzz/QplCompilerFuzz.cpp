// Any text as QuorvelPL: compiling must end in code or a clear error, never a crash, a
// hang, a leak or a stack overflow, and code the compiler produced must pass the p-code
// check. Any bytes as p-code: the check must accept them or refuse them with "Program is
// defect", never read outside them.
//
// The first byte chooses: 0 a scalar expression, 1 a condition, 2 a statement block,
// 3 a module, 4 a report job, 5-7 p-code checked as statements, a scalar or a condition;
// bit 3 renames an identifier in the text as well. The rest is the text (UTF-8) or the
// bytes.
#include "QplCompiler.h"
#include "QplTestSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Code the compiler made must pass the check.
void MustPass(const std::string& tokens, TQplStreamKind kind, const std::string& text) {
  try {
    ValidateTokenStream(tokens, QplSystemLibrary(), kind);
  } catch (const EQplProgramDefect& e) {
    std::fprintf(stderr, "compiled code refused at %d: %s\n%s\n", e.Address, e.Reason.c_str(),
                 text.c_str());
    std::abort();
  }
}

void Compile(int mode, const std::string& text) {
  TFakeEnvironment environment;
  TQplCompiler compiler(&environment);
  TQvlRltnIdxSet used;
  std::string tokens;
  try {
    switch (mode) {
    case 0:
      compiler.CompileScalarExpression(0, text, &environment, nullptr, tokens, used);
      MustPass(tokens, TQplStreamKind::Scalar, text);
      break;
    case 1:
      tokens = compiler.CompileBooleanExpression(0, text, &environment, 0, used);
      MustPass(tokens, TQplStreamKind::Boolean, text);
      break;
    case 2:
      compiler.CompileBlock(0, text, &environment, nullptr, tokens, used);
      MustPass(tokens, TQplStreamKind::Statements, text);
      break;
    default: {
      TQPlProgram program;
      TQplUnitList units{{mode == 3 ? "Fuzz.qpl" : "Fuzz.job", "", "", text}};
      if (text.empty()) break; // an empty source would be read from the file
      compiler.Compile(units, "", &environment, &program);
      try {
        ValidateProgram(program, QplSystemLibrary());
      } catch (const EQplProgramDefect& e) {
        std::fprintf(stderr, "compiled program refused at %d: %s\n%s\n", e.Address,
                     e.Reason.c_str(), text.c_str());
        std::abort();
      }
      break;
    }
    }
  } catch (const EQvlEngine&) {
    // a compile error with its position
  }
}

void Check(int mode, const std::string& bytes) {
  const TQplStreamKind kinds[] = {TQplStreamKind::Statements, TQplStreamKind::Scalar,
                                  TQplStreamKind::Boolean};
  try {
    ValidateTokenStream(bytes, QplSystemLibrary(), kinds[mode - 5]);
  } catch (const EQplProgramDefect&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int mode = data[0] & 7;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (mode <= 4)
    Compile(mode, text);
  else
    Check(mode, text);
  if (data[0] & 8) {
    try {
      (void)TQPlScanner::ReplaceIdentifier(text, "NEV", "Új név");
    } catch (const EQvlEngine&) {
    }
  }
  return 0;
}
