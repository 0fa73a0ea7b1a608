// The engine side of the flat routines that run QuorvelPL for the dataset components: a
// procedure of a session's loaded program, a compiled expression evaluated into a
// caller's buffer, and the process-wide print adapter through which a host could receive
// report output. The flat interface wraps these with the session handle and the last error.
#pragma once

#include "QplInterpreter.h"

#include <cstdint>
#include <string>
#include <string_view>

// Runs the procedure of the program in the context: mode 1 runs, 2 traces into (stops at
// the first statement), anything else runs without debugger. The object objectId of the
// context becomes the active object (none when there is none). Answers 0 when the
// procedure ended, 1 when it stopped at a break, 2 when halted, -203 when still running.
// Errors are raised (EQvlEngine for engine errors).
int16_t QplExecuteProcedure(TQplInterpreter& interpreter, TQplContext* context,
                            TQPlProgram* program, int32_t objectId,
                            const std::string& accessibleUnits, const std::string& procedureName,
                            int16_t mode);

// Evaluates p-code (a scalar expression's token stream; it is checked first: a damaged one
// raises EQvlEngine 7) on the context's current records and writes the result into
// resultBuffer in the stored form of the language type of resultColumnType. Answers that
// column type, or -103 when resultSize is smaller than the stored result (nothing is
// written then). Engine errors are raised.
int16_t QplEvaluateExpressionInto(TQplInterpreter& interpreter, TQplContext* context,
                                  int32_t objectId, int16_t resultColumnType,
                                  std::string_view tokens, uint8_t* resultBuffer,
                                  int32_t resultSize);

// The answer of the flat condition routine: evaluating a compiled condition through it is
// not supported (-187).
constexpr int16_t QplEvaluateConditionResult = -187;

// The host's print callbacks, stored through the flat interface and never called: report
// jobs reach the page through the interpreter's printout (SetPrintingCallbacks).
struct TPrintAdapter {
  using TIntFunc = int16_t (*)();
  using TIntFuncInt = int16_t (*)(int16_t);
  using TProc = void (*)();
  using TProcVarIntVarInt = void (*)(int32_t*, int32_t*);
  using TProcIntIntStr = void (*)(int32_t, int32_t, const char16_t*);
  using TProcStrIntVarIntVarInt = void (*)(const char16_t*, int32_t, int32_t*, int32_t*);
  using TIntFuncIntInt = int16_t (*)(int16_t, int16_t);
  using TIntFuncPtrLngBlbFmt4Int = int16_t (*)(const void*, int32_t, int32_t, int16_t, int16_t,
                                               int16_t, int16_t);

  TIntFunc FBeginPrintingProc = nullptr;
  TIntFunc FBeginPageProc = nullptr;
  TIntFuncInt FEndPageProc = nullptr;
  TProc FEndPrintingProc = nullptr;
  TProcVarIntVarInt FGetResolutionProc = nullptr;
  TProcVarIntVarInt FGetPageSizeProc = nullptr;
  TProcIntIntStr FPrintXYProc = nullptr;
  TProcVarIntVarInt FGetCharSizeProc = nullptr;
  TProcStrIntVarIntVarInt FGetTextSizeProc = nullptr;
  TIntFuncIntInt FMoveToProc = nullptr;
  TIntFuncIntInt FLineToProc = nullptr;
  TIntFuncPtrLngBlbFmt4Int FDrawPictureProc = nullptr;

  void SetPrintCtlProcs(TIntFunc beginPrinting, TIntFunc beginPage, TProc endPrinting,
                        TIntFuncInt endPage);
  void SetPrintProcs(TProcVarIntVarInt getResolution, TProcVarIntVarInt getPageSize,
                     TIntFuncPtrLngBlbFmt4Int drawPicture, TIntFuncIntInt lineTo,
                     TIntFuncIntInt moveTo, TProcStrIntVarIntVarInt getTextSize,
                     TProcVarIntVarInt getCharSize, TProcIntIntStr printXY);
};

// The process-wide print adapter.
TPrintAdapter& PrintAdapter();
