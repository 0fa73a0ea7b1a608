// The QuorvelPL interpreter: runs checked p-code (QplProgram.h) on a machine of a call
// stack, a try stack and the value stack. It runs a procedure of a compiled program,
// optionally under the debugger (trace into, step over), and evaluates the token streams
// of conditions, calculations and statement blocks.
//
// Calls: every call of a user procedure starts with fresh local variables (their types'
// defaults, new array objects); when the procedure is already running further down the
// call stack (recursion) the caller's locals are set aside and come back on return.
// Outside the debugger a call keeps its integers in registers (TQplProcedure::
// RegisterLayout): slots of its own on the machine's register stack, the integer
// parameters copied there from the value stack when the call is made. The procedure's
// storage and those parameter slots are then left alone; every reader of a variable
// (LookupVariable, the fused operations, the statements over tables, the result of a
// return) asks the frame where the variable is, so each sees the same value.
// Parameters live on the value stack below the call; a "var" parameter is passed in and
// written back to its variable (or array element) when the callee returns. The slot of a
// variable pushed as a reference is marked (in its value's reserved bytes) with its entry
// in the machine's reference list; any new value in the slot has no mark, so an
// expression over a variable is never written back. A procedure
// with a result type has the local variable "Result", whose value the call leaves.
//
// Errors: an engine error (EQvlEngine) raised by an instruction goes to the innermost try
// entry: the call stack, the value stack, the open loops and the pending finally parts are
// cut back to where the entry was made, and the run continues at its except part, or at
// its finally part, which raises the error again at its end. Other exceptions leave the
// run. Globals are those of the module owning the running procedure.
//
// File objects (QplFile.h) are reached only by procedures a user runs explicitly
// (StartProcedure/Run) and only below the interpreter's file base directory; conditions,
// calculations and blocks evaluated here never reach files.
#pragma once

#include "QplFastCode.h"
#include "QplPrintout.h"
#include "QplProgram.h"
#include "Streams.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TQplLoop;
class TQvlCatalog;
class TQvlExpression;
class TQvlRecordAccess;
class TQvlSearchCondition;
// An open for-each loop: its accessors, condition and plan (QplInterpreterSql.cpp).
struct TQplLoopDeleter {
  void operator()(TQplLoop* loop) const;
};

// value := other, converted by the target's type when the types differ.
void AssignConverted(const TQvlDataType* targetType, TQvlDataValue& target,
                     const TQvlDataValue& other, const TQvlDataType* otherType);

enum TQplDebugMode : uint8_t { tdmNone, tdmRun, tdmTraceInto, tdmStepOver };
enum TQplDebugState : uint8_t { tdsNone, tdsRunning, tdsBreaked, tdsHalted };

class TQplMachine {
public:
  struct TCallFrame {
    TQplProcedure* Procedure = nullptr; // none for a band or a token stream
    const TQplBand* Band = nullptr;
    TQplModule* Module = nullptr; // the module owning the procedure (its globals)
    int32_t StackHeight = 0;      // value-stack height at the call (arguments included)
    int32_t ReturnAddress = 0;
    int32_t SavedLocals = -1;     // where the caller's locals were set aside; -1: none
    int32_t ArrayBase = 0;        // the call's own array objects start here
    // The call's registers (parameters first, then locals; the procedure's RegisterLayout);
    // none: every variable is where the object model keeps it.
    TQvlDataValue* Registers = nullptr;
    // The fused operation at the return address, when a fused call made the frame.
    const TQplFastOp* ReturnOp = nullptr;
    // Counted in its procedure's active calls. A call made with every variable in
    // registers never uses the procedure's storage, so a later call of the same procedure
    // has nothing of it to set aside: it is not counted.
    bool Counted = true;
  };
  struct TTryEntry {
    int32_t CallLevel = 0; // call-stack top - 1 at entry
    int32_t ExceptAddress = 0;
    int32_t ContinueAddress = 0;
    int32_t StackHeight = 0;
    int32_t LoopTop = 0;
    int32_t PendingTop = 0;
    int32_t RefTop = 0;
    bool IsFinally = false;
  };
  // A variable a "var" argument was taken from: written back when the callee returns.
  struct TRefEntry {
    int32_t Slot = 0; // absolute value-stack position of the argument
    TQvlDataValue* Owner = nullptr;
    TQplArrayObject* Array = nullptr; // an element: the array and its flat position
    int64_t Position = 0;
    const TQvlDataType* Type = nullptr;
  };

  TQplMachine();
  ~TQplMachine();
  TQplMachine(const TQplMachine&) = delete;
  TQplMachine& operator=(const TQplMachine&) = delete;

  // No frames, no try entries, an empty value stack, address 0. Set-aside locals come
  // back into their procedures.
  void Reset();

  TQplValueStack& ValueStack() { return FValueStack; }
  int32_t CurrentAddress() const { return FCurrentAddress; }
  void SetCurrentAddress(int32_t address) { FCurrentAddress = address; }
  int32_t CallStackTop() const { return static_cast<int32_t>(FCallStack.size()); }
  const TCallFrame* TopFrame() const { return FCallStack.empty() ? nullptr : &FCallStack.back(); }
  TQplProcedure* ActiveProcedure() const {
    return FCallStack.empty() ? nullptr : FCallStack.back().Procedure;
  }
  int32_t TryStackTop() const { return static_cast<int32_t>(FTryStack.size()); }
  int32_t LoopStackTop() const { return static_cast<int32_t>(FLoops.size()); }
  // Frees the innermost loop with its accessors, condition and plan.
  void LeaveLoop() { FLoops.pop_back(); }

  // Pushes a frame and continues at the procedure's address; module owns the procedure.
  // Fresh locals; a procedure already running has its locals set aside.
  void CallUserProcedure(TQplProcedure* procedure, TQplModule* module);
  // Pushes a frame for a band (or a job's own part) and continues at address.
  void CallJobBand(const TQplBand* band, int32_t address);
  // pcoReturn: the result (a procedure's "Result", else an empty placeholder) in place of
  // the parameters; var arguments written back; the frame popped.
  void Return();

  void EnterTryBlock(int32_t exceptAddress, int32_t continueAddress, bool isFinally);
  void LeaveTryBlock();
  // Cuts everything back to the innermost try entry and pops it; answers the address to
  // continue at. With a finally entry the exception waits for the end of the finally part.
  int32_t CatchEngineError(std::exception_ptr error);
  // The end of a finally part: raises the error that entered it, if any.
  void EndFinally();

  // Parameter i (0-based) of the active procedure.
  const TQvlDataType* GetParameterDataType(int32_t parameterIdx);
  TQvlDataValue& GetParameterDataValue(int32_t parameterIdx);
  int32_t ParameterDelta(int32_t parameterIdx) const;

  // The variable a push (pcoPushLocal ... pcoPushGlobalRef) or an assignment kind
  // (qakLocal, qakParameter, qakGlobal: the same numbers) names in the active frame: a
  // local or global variable, or a parameter's slot on the value stack.
  void LookupVariable(uint16_t code, uint16_t index, const TQvlDataType*& type,
                      TQvlDataValue*& value) {
    const TCallFrame& frame = FCallStack.back();
    if (code == pcoPushParam || code == pcoPushParamRef) {
      if (frame.Registers && frame.Procedure->RegisterLayout().Parameter[index] >= 0) {
        type = FIntType;
        value = frame.Registers + frame.Procedure->RegisterLayout().Parameter[index];
        return;
      }
      const int32_t delta = ParameterDelta(index);
      type = FValueStack.GetStackDataType(delta);
      value = &FValueStack.GetStackDataValue(delta);
      return;
    }
    if (code <= pcoPushLocalRef) {
      if (frame.Registers && frame.Procedure->RegisterLayout().Local[index] >= 0) {
        type = FIntType;
        value = frame.Registers + frame.Procedure->RegisterLayout().Local[index];
        return;
      }
      TQplVariable* variable = frame.Procedure->LocalVariable(index);
      type = variable->DataType();
      value = variable->DataValuePtr();
      return;
    }
    TQplVariable* variable = frame.Module->GetVariable(index);
    type = variable->DataType();
    value = variable->DataValuePtr();
  }

  // A "var" argument pushed at the top: remembers where it came from.
  void RecordReference(TQvlDataValue* owner, TQplArrayObject* array, int64_t position,
                       const TQvlDataType* type);

  void StepBack() { FCurrentAddress -= 2; }

  // The most frames and try entries; one more is "Stack overflow".
  static constexpr int32_t MaxCallDepth = 10000;
  static constexpr int32_t MaxTryDepth = 10000;
  // The most open for-each loops; one more is "Stack overflow: Too many open loops".
  static constexpr int32_t MaxOpenLoops = 100;
  // Registers of all frames together; a call that would need more keeps its variables
  // where the object model keeps them.
  static constexpr int32_t RegisterCapacity = 1 << 15;

  // Whether new calls get registers (the interpreter's runs outside the debugger).
  void SetUseRegisters(bool use) { FUseRegisters = use; }
  // Gives the top frame registers when it has none and its procedure has a layout: the
  // current values move there (a run prepared before the debug mode was known).
  void PromoteTopFrame();

private:
  void PopFrame(bool restoreOnly);
  // Registers for the frame when its procedure has a layout, its integer parameters hold
  // plain integers and the register stack has room; the parameters are copied in.
  void GiveRegisters(TCallFrame& frame, bool locals);
  // A call whose parameters and locals all have registers (TRegisterLayout::AllRegisters)
  // and whose arguments are plain integers, and its return: made without the object
  // model's storage; answers the call's registers. None: not such a call (nothing done).
  // With argument (a number, not
  // null), the one parameter's value, not pushed. A fused call names the operation at
  // its return address.
  TQvlDataValue* CallInRegisters(TQplProcedure* procedure, TQplModule* module,
                                 const int64_t* argument = nullptr,
                                 const TQplFastOp* returnOp = nullptr);
  // A new frame for a call of the procedure (its active calls counted), at the top.
  TCallFrame& PushProcedureFrame(TQplProcedure* procedure, TQplModule* module);
  bool ReturnFromRegisters();
  // count registers from the top on, made; none when the register stack has no room.
  TQvlDataValue* FreeRegisters(int32_t count) {
    const int32_t top = FRegisterTop + count;
    if (top > RegisterCapacity) return nullptr;
    if (top > FRegistersMade) MakeRegisters(top);
    return FRegisters + FRegisterTop;
  }
  void MakeRegisters(int32_t top);
  // Local variable i of the frame's procedure, wherever the frame keeps it.
  TQvlDataValue& LocalValue(const TCallFrame& frame, int32_t index) const {
    if (frame.Registers && frame.Procedure->RegisterLayout().Local[index] >= 0)
      return frame.Registers[frame.Procedure->RegisterLayout().Local[index]];
    return *frame.Procedure->LocalVariable(index)->DataValuePtr();
  }
  void InitLocals(TCallFrame& frame);
  void RestoreLocals(TCallFrame& frame);

  std::vector<TCallFrame> FCallStack;
  std::vector<TTryEntry> FTryStack;
  std::vector<std::unique_ptr<TQplLoop, TQplLoopDeleter>> FLoops;
  // Pending finally parts: the error that entered each (none on the normal path).
  std::vector<std::exception_ptr> FPending;
  std::vector<TRefEntry> FRefs;
  // Locals set aside by recursive calls, and array objects of the calls.
  std::vector<TQvlDataValue> FSavedLocals;
  std::vector<std::unique_ptr<TQplObject>> FArrays;
  TQplValueStack FValueStack;
  int32_t FCurrentAddress = 0;
  // The register stack: its memory reserved once at its full size (references into it
  // stay valid); its values are made as the stack first reaches them, so that only the
  // pages in use are ever touched.
  std::unique_ptr<std::byte[]> FRegisterMemory;
  TQvlDataValue* FRegisters = nullptr;
  int32_t FRegistersMade = 0;
  int32_t FRegisterTop = 0;
  bool FUseRegisters = false;
  const TQvlDataType* const FIntType;

  friend class TQplInterpreter;
};

class TQplInterpreter {
public:
  TQplInterpreter();
  ~TQplInterpreter();
  TQplInterpreter(const TQplInterpreter&) = delete;
  TQplInterpreter& operator=(const TQplInterpreter&) = delete;

  // Machine reset, state tdsNone, no program, no context.
  void Reset();

  // Prepares a run of the procedure, found in the first of the comma-separated modules
  // that has it. The program is checked before its first run. "Unit "%s" not found.",
  // "Procedure "%s" not found." (plain exceptions).
  void StartProcedure(const std::string& procedureName, TQplContext* context,
                      TQPlProgram* program, const std::string& accessibleUnits);
  // Runs or continues the prepared run. The run ends (tdsNone) when the procedure returns;
  // a line marker under trace or step breaks it (tdsBreaked), a further Run continues.
  void Run(TQplDebugMode debugMode);
  void GetCurrentSourceLocation(uint16_t& unitId, int32_t& lineNo) const {
    unitId = FCurrentUnitId;
    lineNo = FCurrentLineNo;
  }

  // Token streams (which must have passed ValidateTokenStream) evaluated over the context
  // on a machine of their own: a running procedure's state stays untouched. Files are not
  // reachable from them. 161 when the stream does not leave the expected item count.
  bool EvaluateBooleanExpression(int32_t objectId, std::string_view tokens, TQplContext* context);
  bool EvaluateBooleanExpression(const TQPlProgram& tokens, TQplContext* context);
  // The value converted into resultType when one is given and differs; answers the type.
  const TQvlDataType* EvaluateScalarExpression(int32_t objectId, std::string_view tokens,
                                               TQplContext* context, TQvlDataValue& resultValue,
                                               const TQvlDataType* resultType);
  const TQvlDataType* EvaluateScalarExpression(const TQPlProgram& tokens, TQplContext* context,
                                               TQvlDataValue& resultValue,
                                               const TQvlDataType* resultType);
  void EvaluateStatements(int32_t objectId, std::string_view tokens, TQplContext* context);

  // Prints a report job of the program through the printout's callbacks: "Job not found",
  // "Not a job" (plain exceptions). The job's bands read columns and files through the
  // context (that of the connection that compiled the program; none: no column reads).
  // The job's own part runs first, then the prologue; the page footer ends every page and
  // the page header starts every page after the first. The data, group and epilogue
  // bands are compiled but not run. A band that cannot print on a fresh page raises
  // EQvlEngine 79 naming the band.
  void PrintJob(const std::string& jobName, TQPlProgram* program, TQplContext* context = nullptr);
  void SetPrintingCallbacks(TQplPrintStringProc printString, TQplMeasureStringProc measureString,
                            TQplNewPageProc newPage, TQplGetSheetSizeProc getSheetSize,
                            TQplSetFont setFont);
  TQplPrintout& Printout() { return *FPrintout; }

  TQplDebugMode DebugMode() const { return FDebugMode; }
  TQplDebugState DebugState() const { return FDebugState; }
  TQplMachine& Machine() { return *FMachine; }
  TQPlProgram* Program() const { return FProgram; }

  // The most backward jumps and calls one run or evaluation may make (a guard against
  // endless loops for hosts that want one); 0, the default: no limit. Beyond it the run
  // ends with the exception "Instruction limit reached".
  void SetStepLimit(int64_t limit) { FStepLimit = limit; }

  // Where the file objects of explicitly run procedures may work; empty: nowhere.
  void SetFileBaseDirectory(std::string directory) { FFileBaseDirectory = std::move(directory); }
  const std::string& FileBaseDirectory() const { return FFileBaseDirectory; }

private:
  enum class TStream { Statements, Scalar, Boolean };
  void Dispatch();
  void Execute();
  int32_t RunFused(int32_t pc, bool& failed);
  void Evaluate(const TQPlProgram& tokens, TQplContext* context, TStream kind,
                TQvlDataValue* resultValue, const TQvlDataType*& resultType);
  void InitGlobals(TQPlProgram* program);
  // Ends a run or print run: no program, no context, the machine reset.
  void EndRun();
  // Checks the program before its first run (again after it changed).
  void CheckProgram(TQPlProgram* program, TQplContext* context);
  // The printing instructions of a print run; position is the operands' address.
  void PrintInstruction(uint16_t op, int32_t& position);
  // Runs one band (or the job's own part) of the print run to its return.
  void RunBand(const TQplBand* band, int32_t address);
  // Runs the band between StartBand and EndBand; false when the page is full.
  bool PrintBand(const TQplBand* band, const std::string& jobName);
  // Statements over tables (QplInterpreterSql.cpp); position is the operands' address
  // and moves past them.
  void RebuildTree(int32_t& position, bool wantScalar, TQvlCatalog* catalog,
                   std::unique_ptr<TQvlExpression>& scalar,
                   std::unique_ptr<TQvlSearchCondition>& condition);
  std::unique_ptr<TQplLoop, TQplLoopDeleter> OpenLoop(const std::vector<TQvlRltnIdx>& relations,
                                                      int32_t& position);
  void ForEachBegin(int32_t& position);
  bool ForEachNext();
  // The record access of the innermost open loop reading that relation; none.
  TQvlRecordAccess* LoopRecordAccess(TQvlRltnIdx rltnIdx) const;
  void SqlSelect(int32_t& position);
  void SqlUpdate(int32_t& position);

  TQplContext* FContext = nullptr;
  std::unique_ptr<TQplMachine> FMachine;
  TQPlProgram* FProgram = nullptr;       // the program of the current run or evaluation
  const TQPlProgram* FCode = nullptr;    // the code being executed
  const TQPlProgram* FChecked = nullptr; // the last program checked, and its size
  int32_t FCheckedSize = -1;
  uint64_t FCheckedGeneration = 0;
  std::unique_ptr<TQplPrintout> FPrintout;
  bool FPrinting = false; // a print run is in progress: the printing instructions work
  TQplDebugMode FDebugMode = tdmNone;
  int32_t FStepOverStackLevel = 0;
  TQplDebugState FDebugState = tdsNone;
  bool FRunPrepared = false;
  uint16_t FCurrentUnitId = 0;
  int32_t FCurrentLineNo = 0;
  std::string FFileBaseDirectory;
  int64_t FStepLimit = 0;
  int64_t FStepsLeft = 0; // backward jumps and calls left in this run or evaluation
  // The fused operations of the last program checked (runs outside the debugger).
  TQplFastCode FFast;
  // Machines of evaluations, kept for the next one.
  std::vector<std::unique_ptr<TQplMachine>> FSpareMachines;
  // Array objects of global variables.
  std::vector<std::unique_ptr<TQplObject>> FGlobalArrays;
  const TQPlProgram* FGlobalsProgram = nullptr;
};
