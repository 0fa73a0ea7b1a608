// Any bytes as p-code, and any text compiled as QuorvelPL, run by the interpreter: checked
// code must run to a value, an engine error or a plain error (defect, stack overflow, the
// step limit), never a crash, a hang, a leak or a read outside the code; the evaluation
// into a caller's buffer never writes beyond the size it is given.
//
// The first byte chooses: 0-2 p-code as a scalar, a condition or statements; 3 a scalar
// expression, 4 a condition, 5 a statement block, 6 a module whose first procedure runs.
// The rest is the bytes or the text (UTF-8).
#include "QplCompiler.h"
#include "QplInterpreter.h"
#include "QplTestSupport.h"
#include "QvlJobs.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

void Run(int mode, const std::string& input) {
  TFakeEnvironment environment;
  TQplCompiler compiler(&environment);
  TQplContext context(&QplSystemLibrary(), nullptr);
  TQplInterpreter interpreter;
  interpreter.SetStepLimit(10000);
  TQvlRltnIdxSet used;
  std::string tokens;
  try {
    switch (mode) {
    case 0: {
      // The caller's buffer with a guard after the size it names.
      uint8_t buffer[40];
      std::memset(buffer, 0x5A, sizeof buffer);
      QplEvaluateExpressionInto(interpreter, &context, 0, qctWideString, input, buffer, 24);
      for (size_t i = 24; i < sizeof buffer; ++i)
        if (buffer[i] != 0x5A) __builtin_trap();
      break;
    }
    case 1:
      ValidateTokenStream(input, QplSystemLibrary(), TQplStreamKind::Boolean);
      interpreter.EvaluateBooleanExpression(0, input, &context);
      break;
    case 2:
      ValidateTokenStream(input, QplSystemLibrary(), TQplStreamKind::Statements);
      interpreter.EvaluateStatements(0, input, &context);
      break;
    case 3: {
      compiler.CompileScalarExpression(0, input, &environment, nullptr, tokens, used);
      TQvlDataValue value;
      const TQvlDataType* type =
          interpreter.EvaluateScalarExpression(0, tokens, &context, value, nullptr);
      type->DoneValue(value);
      break;
    }
    case 4:
      tokens = compiler.CompileBooleanExpression(0, input, &environment, 0, used);
      interpreter.EvaluateBooleanExpression(0, tokens, &context);
      break;
    case 5:
      compiler.CompileBlock(0, input, &environment, nullptr, tokens, used);
      interpreter.EvaluateStatements(0, tokens, &context);
      break;
    default: {
      if (input.empty()) break; // an empty source would be read from a file
      TQPlProgram program;
      TQplUnitList units{{"Fuzz.qpl", "", "", input}};
      compiler.Compile(units, "", &environment, &program);
      TQplModule* module = program.UnitCount() > 0 ? program.GetModule(0) : nullptr;
      if (!module || module->ProcedureCount() == 0) break;
      interpreter.StartProcedure(module->GetProcedure(0)->Name(), &context, &program, "Fuzz");
      interpreter.Run(tdmRun);
      break;
    }
    }
  } catch (const std::exception&) {
    // an engine error, a compile error, a defect, a stack overflow or the step limit
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Run(data[0] % 7, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
