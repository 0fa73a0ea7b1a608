/*
 * Runs procedures and evaluates token streams on an interpreter the caller supplies, and fills a
 * process-wide table of print callbacks. Normal outcomes and an undersized buffer come back as
 * numbers, while an unknown result type or a damaged stream is thrown as EQvlEngine. The callback
 * table shares no state with the interpreter routines.
 */
#include "QvlJobs.h"

#include "QplSystem.h"
#include "QvlCommon.h"

int16_t QplExecuteProcedure(TQplInterpreter& interpreter, TQplContext* context,
                            TQPlProgram* program, int32_t objectId,
                            const std::string& accessibleUnits, const std::string& procedureName,
                            int16_t mode) {
  const TQplDebugMode debugMode = mode == 1 ? tdmRun : mode == 2 ? tdmTraceInto : tdmNone;
  if (context) context->SetActiveObject(context->GetObject(objectId));
  interpreter.StartProcedure(procedureName, context, program, accessibleUnits);
  interpreter.Run(debugMode);
  // The state is read after Run returns; one outside these three cases gives -203.
  switch (interpreter.DebugState()) {
  case tdsNone: return 0;
  case tdsBreaked: return 1;
  case tdsHalted: return 2;
  default: return -203;
  }
}

int16_t QplEvaluateExpressionInto(TQplInterpreter& interpreter, TQplContext* context,
                                  int32_t objectId, int16_t resultColumnType,
                                  std::string_view tokens, uint8_t* resultBuffer,
                                  int32_t resultSize) {
  const TQvlDataType* resultType = TQvlDataType::GetQuorvelPLDataType(resultColumnType);
  if (!resultType) throw EQvlEngine(44, {"->" + std::to_string(resultColumnType)});
  const TQplLibrary& library =
      context && context->QplLibrary() ? *context->QplLibrary() : QplSystemLibrary();
  // Checking comes first, so a stream that fails it never reaches the interpreter.
  try {
    ValidateTokenStream(tokens, library, TQplStreamKind::Scalar);
  } catch (const EQplProgramDefect& e) {
    throw EQvlEngine(7, {std::string(e.what()) + ": " + e.Reason});
  }
  TQvlDataValue value;
  interpreter.EvaluateScalarExpression(objectId, tokens, context, value, resultType);
  // The size is taken from the value, so it is known only after evaluation. If it is 8 and
  // resultSize is 4, the value is released and -103 returned; a null buffer takes the same path.
  const int32_t size = resultType->GetSize(value);
  if (!resultBuffer || resultSize < size) {
    resultType->DoneValue(value);
    return -103;
  }
  // The result in place in the caller's buffer, in the type's stored form.
  TQvlDataValue target;
  // The target refers to the caller's bytes, so Assign writes straight into them.
  resultType->SetReference(target, resultBuffer);
  resultType->Assign(target, value, resultType);
  resultType->DoneValue(value);
  return resultType->ColumnType();
}

void TPrintAdapter::SetPrintCtlProcs(TIntFunc beginPrinting, TIntFunc beginPage,
                                     TProc endPrinting, TIntFuncInt endPage) {
  FBeginPrintingProc = beginPrinting;
  FBeginPageProc = beginPage;
  FEndPrintingProc = endPrinting;
  FEndPageProc = endPage;
}

// lineTo comes before moveTo and both have one type, so the compiler accepts them swapped.
void TPrintAdapter::SetPrintProcs(TProcVarIntVarInt getResolution, TProcVarIntVarInt getPageSize,
                                  TIntFuncPtrLngBlbFmt4Int drawPicture, TIntFuncIntInt lineTo,
                                  TIntFuncIntInt moveTo, TProcStrIntVarIntVarInt getTextSize,
                                  TProcVarIntVarInt getCharSize, TProcIntIntStr printXY) {
  FGetResolutionProc = getResolution;
  FGetPageSizeProc = getPageSize;
  FDrawPictureProc = drawPicture;
  FLineToProc = lineTo;
  FMoveToProc = moveTo;
  FGetTextSizeProc = getTextSize;
  FGetCharSizeProc = getCharSize;
  FPrintXYProc = printXY;
}

// Built on the first call, with null callbacks until a setter runs.
TPrintAdapter& PrintAdapter() {
  static TPrintAdapter adapter;
  return adapter;
}
