#include "QplInterpreter.h"

#include "AnsiCodePage.h"
#include "QplSystem.h"
#include "QvlColumnAccess.h"
#include "QvlCommon.h"
#include "Streams.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The language integer (nullable 64-bit at level 6): indicator byte, then the number.
// The dispatch reads and writes it in place; every other type goes through its methods.
const TQvlDataType* const IntType = TQvlDataType::GetQuorvelPLDataType(qctInt64);
const TQvlDataType* const BoolType = TQvlDataType::GetQuorvelPLDataType(qctBoolean);
constexpr int32_t IntIndicator = 0;
constexpr int32_t IntNumber = 1;

inline bool IntIsNull(const TQvlDataValue& value) {
  return value.Field()[IntIndicator] == 0;
}
inline int64_t IntGet(const TQvlDataValue& value) {
  int64_t n;
  std::memcpy(&n, value.Field() + IntNumber, 8);
  return n;
}
// A language integer's bytes are written as the indicator and then the number in an 8-byte
// store of its own, never as one 9-byte block: a later read of the number is then served
// from that store, where a block copied as two overlapping stores cannot be forwarded to
// it and stalls the read.
inline void CopyIntField(uint8_t* to, const uint8_t* from) {
  to[IntIndicator] = from[IntIndicator];
  uint64_t n;
  std::memcpy(&n, from + IntNumber, 8);
  std::memcpy(to + IntNumber, &n, 8);
}
inline void SetIntField(uint8_t* to, uint64_t n) {
  to[IntIndicator] = 1;
  std::memcpy(to + IntNumber, &n, 8);
}
inline void IntSet(TQvlDataValue& value, int64_t n) {
  value.ColumnType = qctInt64;
  std::memset(value.Reserved, 0, sizeof value.Reserved); // no longer a variable's value
  value.Bytes[IntIndicator] = 1;
  std::memcpy(value.Bytes + IntNumber, &n, 8);
}
// The language Boolean (nullable, level 6): indicator byte, then the value byte. Its two
// values are made once by the type and copied from then on.
struct TBooleans {
  TQvlDataValue Values[2];
  TBooleans() {
    BoolType->SetInteger(Values[0], 0);
    BoolType->SetInteger(Values[1], 1);
  }
};
const TBooleans Booleans;

// The default of the language integer, made once by the type and copied from then on.
struct TIntDefault {
  TQvlDataValue Value;
  TIntDefault() { IntType->GetDefault(Value); }
};
const TIntDefault IntDefault;

// value := source for a value without storage of its own (an integer): the bytes.
inline void CopyPlain(TQvlDataValue& value, const TQvlDataValue& source) {
  std::memcpy(static_cast<void*>(&value), &source, sizeof value);
}

inline void BoolSet(TQvlDataValue& value, bool b) {
  std::memcpy(static_cast<void*>(&value), &Booleans.Values[b ? 1 : 0], sizeof value);
}

// Whether a value counts as true: non-zero (null is false).
inline bool IsTrue(TQplValueStack& stack, int32_t delta) {
  const TQvlDataType* type = stack.GetStackDataType(delta);
  const TQvlDataValue& value = stack.GetStackDataValue(delta);
  if (type == IntType) return !IntIsNull(value) && IntGet(value) != 0;
  if (type == BoolType) return value.Field()[0] != 0 && value.Field()[1] != 0;
  return !type->IsNull(value) && type->GetInteger(value) != 0;
}


// A fresh value of the type: its default, or null for types without one.
void DefaultValue(const TQvlDataType* type, TQvlDataValue& value) {
  type->DoneValue(value);
  value.ReleaseStorage();
  type->GetDefault(value);
}

// The array object a variable of an array class holds; engine error 81 otherwise.
TQplArrayObject* ArrayOf(const TQvlDataType* type, const TQvlDataValue& value) {
  auto* object = dynamic_cast<const TQplArrayClass*>(type)
                     ? static_cast<TQplObject*>(type->GetObject(value))
                     : nullptr;
  auto* array = dynamic_cast<TQplArrayObject*>(object);
  if (!array) throw EQvlEngine(81, {"no array"});
  return array;
}

// The context's library; the process's when the context names none.
const TQplLibrary* ContextLibrary(const TQplContext* context) {
  return context && context->QplLibrary() ? context->QplLibrary() : &QplSystemLibrary();
}

// Reads the operands of an instruction from checked code.
struct TReader {
  const uint8_t* Code; // address 1 is Code[0]
  uint16_t Word(int32_t& at) const {
    uint16_t v;
    std::memcpy(&v, Code + at - 1, 2);
    at += 2;
    return v;
  }
  int32_t Long(int32_t& at) const {
    int32_t v;
    std::memcpy(&v, Code + at - 1, 4);
    at += 4;
    return v;
  }
  int32_t Jump(int32_t& at) const {
    const int32_t operand = at;
    const int32_t displacement = Long(at);
    return operand + 4 + displacement;
  }
};

} // namespace

void AssignConverted(const TQvlDataType* targetType, TQvlDataValue& target,
                     const TQvlDataValue& other, const TQvlDataType* otherType) {
  if (targetType == otherType || otherType->IsNull(other)) {
    targetType->Assign(target, other, otherType);
    return;
  }
  TQvlDataValue converted;
  TQvlDataType::Convert(other, converted, otherType, targetType, true);
  targetType->Assign(target, converted, targetType);
  targetType->DoneValue(converted);
}

// ---- machine ---------------------------------------------------------------------------

TQplMachine::TQplMachine() : FIntType(IntType) {
  FCallStack.reserve(1000);
}

TQplMachine::~TQplMachine() {
  Reset();
  for (int32_t i = 0; i < FRegistersMade; ++i)
    FRegisters[i].~TQvlDataValue();
}

void TQplMachine::MakeRegisters(int32_t top) {
  if (!FRegisterMemory) {
    FRegisterMemory.reset(new std::byte[sizeof(TQvlDataValue) * size_t(RegisterCapacity)]);
    FRegisters = reinterpret_cast<TQvlDataValue*>(FRegisterMemory.get());
  }
  // A page's worth at a time.
  top = std::min(RegisterCapacity, std::max(top, FRegistersMade + 128));
  for (; FRegistersMade < top; ++FRegistersMade)
    new (&FRegisters[FRegistersMade]) TQvlDataValue;
}

void TQplMachine::Reset() {
  while (!FCallStack.empty())
    PopFrame(true);
  FCallStack.reserve(1000);
  FTryStack.clear();
  FPending.clear();
  FRefs.clear();
  FSavedLocals.clear();
  FArrays.clear();
  FLoops.clear();
  FValueStack.Reset();
  FCurrentAddress = 0;
  FRegisterTop = 0;
  FUseRegisters = false;
}

void TQplMachine::GiveRegisters(TCallFrame& frame, bool locals) {
  TQplProcedure* procedure = frame.Procedure;
  const TQplProcedure::TRegisterLayout& layout = procedure->RegisterLayout();
  if (layout.Count == 0) return;
  TQvlDataValue* registers = FreeRegisters(layout.Count);
  if (!registers) return;
  // The arguments lie below the frame's stack height; a parameter whose argument is no
  // plain integer (another type, a reference into a record or an array) stays on the
  // stack, and so does the whole call.
  const int32_t parameterCount = procedure->ParameterCount();
  const int32_t first = frame.StackHeight - parameterCount - FValueStack.Height();
  for (int32_t i = 0; i < parameterCount; ++i)
    if (layout.Parameter[size_t(i)] >= 0 &&
        (FValueStack.GetStackDataType(first + i) != IntType ||
         FValueStack.GetStackDataValue(first + i).IsReference()))
      return;
  FRegisterTop += layout.Count;
  for (int32_t i = 0; i < parameterCount; ++i)
    if (const int32_t r = layout.Parameter[size_t(i)]; r >= 0) {
      CopyPlain(registers[r], FValueStack.GetStackDataValue(first + i));
      std::memset(registers[r].Reserved, 0, sizeof registers[r].Reserved);
    }
  const int32_t count = procedure->LocalVariableCount();
  for (int32_t i = 0; i < count; ++i)
    if (const int32_t r = layout.Local[size_t(i)]; r >= 0) {
      if (locals) {
        CopyPlain(registers[r], IntDefault.Value);
      } else {
        // The current value, from the procedure's storage.
        const TQvlDataValue& value = *procedure->LocalVariable(i)->DataValuePtr();
        IntSet(registers[r], 0);
        std::memcpy(registers[r].Bytes, value.Field(), 9);
      }
    }
  frame.Registers = registers;
}

void TQplMachine::PromoteTopFrame() {
  if (FCallStack.empty() || !FCallStack.back().Procedure || FCallStack.back().Registers) return;
  GiveRegisters(FCallStack.back(), false);
}

void TQplMachine::InitLocals(TCallFrame& frame) {
  TQplProcedure* procedure = frame.Procedure;
  const int32_t count = procedure->LocalVariableCount();
  if (count == 0) return;
  // Every local in a register: the procedure's storage is not touched.
  if (frame.Registers && procedure->RegisterLayout().LocalCount == count) return;
  // Already running further down: its locals belong to that call (the new frame is
  // counted already).
  const bool running = procedure->ActiveCalls() > 1;
  if (running) {
    frame.SavedLocals = static_cast<int32_t>(FSavedLocals.size());
    for (int32_t i = 0; i < count; ++i)
      FSavedLocals.push_back(std::move(*procedure->GetLocalVariable(i)->DataValuePtr()));
  }
  const bool arrays = procedure->HasArrayLocals();
  for (int32_t i = 0; i < count; ++i) {
    if (frame.Registers && procedure->RegisterLayout().Local[size_t(i)] >= 0) continue;
    TQplVariable* variable = procedure->LocalVariable(i);
    const TQvlDataType* type = variable->DataType();
    TQvlDataValue& value = *variable->DataValuePtr();
    if (type == IntType && !value.IsReference()) {
      CopyPlain(value, IntDefault.Value);
      continue;
    }
    if (const auto* arrayClass = arrays ? dynamic_cast<const TQplArrayClass*>(type) : nullptr) {
      value.ReleaseStorage();
      FArrays.push_back(variable->CreateArrayObject());
      arrayClass->SetObject(value, FArrays.back().get());
    } else {
      if (running) value.ReleaseStorage();
      DefaultValue(type, value);
    }
  }
}

void TQplMachine::RestoreLocals(TCallFrame& frame) {
  TQplProcedure* procedure = frame.Procedure;
  if (!procedure || frame.SavedLocals < 0) return;
  const int32_t count = procedure->LocalVariableCount();
  for (int32_t i = 0; i < count; ++i) {
    TQplVariable* variable = procedure->LocalVariable(i);
    TQvlDataValue& value = *variable->DataValuePtr();
    TQvlDataValue& saved = FSavedLocals[frame.SavedLocals + i];
    if (variable->DataType() == IntType && !value.IsReference() && !saved.IsReference()) {
      CopyPlain(value, saved);
      continue;
    }
    if (!TQvlDataType::IsEmpty(value)) variable->DataType()->DoneValue(value);
    value = std::move(saved);
  }
  FSavedLocals.resize(frame.SavedLocals);
}

void TQplMachine::PopFrame(bool) {
  TCallFrame& frame = FCallStack.back();
  RestoreLocals(frame);
  // The call's own arrays go; a variable still naming one is cleared first.
  if (frame.Procedure && frame.SavedLocals < 0 && frame.Procedure->HasArrayLocals())
    for (int32_t i = 0; i < frame.Procedure->LocalVariableCount(); ++i) {
      TQplVariable* variable = frame.Procedure->GetLocalVariable(i);
      if (dynamic_cast<const TQplArrayClass*>(variable->DataType()))
        variable->DataValuePtr()->ReleaseStorage();
    }
  FArrays.resize(frame.ArrayBase);
  if (frame.Registers) FRegisterTop = static_cast<int32_t>(frame.Registers - FRegisters);
  if (frame.Procedure && frame.Counted) --frame.Procedure->ActiveCalls();
  FCallStack.pop_back();
}

inline TQplMachine::TCallFrame& TQplMachine::PushProcedureFrame(TQplProcedure* procedure,
                                                                TQplModule* module) {
  TCallFrame& frame = FCallStack.emplace_back();
  frame.Procedure = procedure;
  frame.Module = module;
  frame.StackHeight = FValueStack.Height();
  frame.ReturnAddress = FCurrentAddress;
  frame.ArrayBase = static_cast<int32_t>(FArrays.size());
  ++procedure->ActiveCalls();
  return frame;
}

__attribute__((always_inline)) inline TQvlDataValue*
TQplMachine::CallInRegisters(TQplProcedure* procedure, TQplModule* module, const int64_t* argument,
                             const TQplFastOp* returnOp) {
  const TQplProcedure::TRegisterLayout& layout = procedure->RegisterLayout();
  if (!layout.AllRegisters || FCallStack.size() >= size_t(MaxCallDepth)) return nullptr;
  // Registers above the top are free: the arguments (the top items) are copied while they
  // are checked.
  TQvlDataValue* registers = FreeRegisters(layout.Count);
  if (!registers) return nullptr;
  const int32_t parameterCount = procedure->ParameterCount();
  if (argument) {
    // The one argument never went on the stack: the frame's stack height counts it all
    // the same, so that the return finds the stack as a pushed argument would leave it.
    if (parameterCount != 1) return nullptr;
    registers[0].ColumnType = qctInt64;
    std::memset(registers[0].Reserved, 0, sizeof registers[0].Reserved);
    SetIntField(registers[0].Bytes, uint64_t(*argument));
  }
  for (int32_t i = argument ? 1 : 0; i < parameterCount; ++i) {
    const int32_t delta = i - parameterCount;
    const TQvlDataValue& value = FValueStack.GetStackDataValue(delta);
    if (FValueStack.GetStackDataType(delta) != IntType || value.IsReference()) return nullptr;
    registers[i].ColumnType = qctInt64;
    std::memset(registers[i].Reserved, 0, sizeof registers[i].Reserved);
    CopyIntField(registers[i].Bytes, value.Bytes);
  }
  for (int32_t i = parameterCount; i < layout.Count; ++i) {
    registers[i].ColumnType = qctInt64;
    std::memset(registers[i].Reserved, 0, sizeof registers[i].Reserved);
    CopyIntField(registers[i].Bytes, IntDefault.Value.Bytes);
  }
  FRegisterTop += layout.Count;
  TCallFrame& frame = FCallStack.emplace_back();
  frame.Procedure = procedure;
  frame.Module = module;
  frame.StackHeight = FValueStack.Height() + (argument ? 1 : 0);
  frame.ReturnAddress = FCurrentAddress;
  frame.ArrayBase = static_cast<int32_t>(FArrays.size());
  frame.Registers = registers;
  frame.ReturnOp = returnOp;
  frame.Counted = false;
  FCurrentAddress = procedure->Address();
  return registers;
}

inline bool TQplMachine::ReturnFromRegisters() {
  TCallFrame& frame = FCallStack.back();
  // Only the calls made here (the uncounted ones). A call that got its registers later
  // may have set its callers' locals aside (made under the debugger, moved into
  // registers since): the general return brings them back.
  if (frame.Counted) return false;
  // Integers only, parameters by value: nothing to write back, nothing to release, no
  // array objects of its own. The result is "Result", the first local.
  TQplProcedure* procedure = frame.Procedure;
  const int32_t parameterCount = procedure->ParameterCount();
  const int32_t base = frame.StackHeight - parameterCount;
  const int32_t returnAddress = frame.ReturnAddress;
  const bool result = procedure->ResultType() && procedure->LocalVariableCount() > 0;
  uint8_t indicator = 0;
  uint64_t number = 0;
  if (result) {
    const uint8_t* field = frame.Registers[parameterCount].Bytes;
    indicator = field[IntIndicator];
    std::memcpy(&number, field + IntNumber, 8);
  }
  FRegisterTop = static_cast<int32_t>(frame.Registers - FRegisters);
  if (frame.Counted) --procedure->ActiveCalls();
  FCallStack.pop_back();
  while (!FRefs.empty() && FRefs.back().Slot >= base)
    FRefs.pop_back();
  if (FValueStack.Height() != base) FValueStack.Pop(FValueStack.Height() - base);
  if (result) {
    // A popped slot is zero-filled: the tag and the number are all there is to write.
    TQvlDataValue& slot = FValueStack.Push(IntType);
    slot.ColumnType = qctInt64;
    slot.Bytes[IntIndicator] = indicator;
    std::memcpy(slot.Bytes + IntNumber, &number, 8);
  } else {
    FValueStack.PushEmpty();
  }
  FCurrentAddress = returnAddress;
  return true;
}

void TQplMachine::CallUserProcedure(TQplProcedure* procedure, TQplModule* module) {
  if (FUseRegisters && CallInRegisters(procedure, module)) return;
  if (static_cast<int32_t>(FCallStack.size()) >= MaxCallDepth) throw Exception("Stack overflow");
  TCallFrame& frame = PushProcedureFrame(procedure, module);
  if (FUseRegisters) GiveRegisters(frame, true);
  InitLocals(frame);
  FCurrentAddress = procedure->Address();
}

void TQplMachine::CallJobBand(const TQplBand* band, int32_t address) {
  if (static_cast<int32_t>(FCallStack.size()) >= MaxCallDepth) throw Exception("Stack overflow");
  TCallFrame frame;
  frame.Band = band;
  frame.StackHeight = FValueStack.Height();
  frame.ReturnAddress = FCurrentAddress;
  frame.ArrayBase = static_cast<int32_t>(FArrays.size());
  FCallStack.push_back(frame);
  FCurrentAddress = address;
}

void TQplMachine::Return() {
  if (ReturnFromRegisters()) return;
  TCallFrame& frame = FCallStack.back();
  TQplProcedure* procedure = frame.Procedure;
  const int32_t parameterCount = procedure ? procedure->ParameterCount() : 0;
  const int32_t base = frame.StackHeight - parameterCount;
  const int32_t returnAddress = frame.ReturnAddress;
  // The result leaves with the call: a copy of "Result" taken before the locals go.
  TQvlDataValue result;
  const TQvlDataType* resultType = procedure ? procedure->ResultType() : nullptr;
  // The compiler declares "Result" as the first local of a procedure with a result type.
  if (resultType) {
    const TQvlDataValue* value =
        procedure->LocalVariableCount() > 0 ? &LocalValue(frame, 0) : nullptr;
    if (value && resultType == IntType && !value->IsReference()) {
      CopyPlain(result, *value);
      std::memset(result.Reserved, 0, sizeof result.Reserved);
    } else if (value)
      resultType->Assign(result, *value, resultType);
    else
      resultType = nullptr;
  }
  const bool varParameters = procedure && procedure->RegisterLayout().VarParameters;
  PopFrame(false);
  // Var arguments go back to their variables, now that the caller's locals are back. An
  // argument slot still carries the mark of its reference only when it is the variable
  // pushed itself (an expression over it made a new value without the mark).
  for (int32_t i = 0; varParameters && i < parameterCount; ++i) {
    if (procedure->GetParameter(i)->PassType() == tppIn) continue;
    const int32_t delta = base + i - FValueStack.Height();
    const TQvlDataValue& value = FValueStack.GetStackDataValue(delta);
    uint16_t mark;
    std::memcpy(&mark, value.Reserved, 2);
    if (mark == 0 || mark > FRefs.size() || FRefs[mark - 1].Slot != base + i) continue;
    const TRefEntry& ref = FRefs[mark - 1];
    const TQvlDataType* type = FValueStack.GetStackDataType(delta);
    if (ref.Owner)
      AssignConverted(ref.Type, *ref.Owner, value, type);
    else if (ref.Array && ref.Position < ref.Array->ElementCount())
      ref.Array->SetElementAt(ref.Position, value, type);
  }
  while (!FRefs.empty() && FRefs.back().Slot >= base)
    FRefs.pop_back();
  FValueStack.Pop(FValueStack.Height() - base);
  if (resultType) {
    TQvlDataValue& slot = FValueStack.Push(resultType);
    slot = std::move(result);
  } else {
    FValueStack.PushEmpty();
  }
  FCurrentAddress = returnAddress;
}

void TQplMachine::RecordReference(TQvlDataValue* owner, TQplArrayObject* array,
                                  int64_t position, const TQvlDataType* type) {
  const int32_t slot = FValueStack.Height() - 1;
  while (!FRefs.empty() && FRefs.back().Slot >= slot)
    FRefs.pop_back();
  if (FRefs.size() >= 0xFFFF) return; // deeper than any value stack a program reaches
  FRefs.push_back({slot, owner, array, position, type});
  const uint16_t mark = static_cast<uint16_t>(FRefs.size());
  std::memcpy(FValueStack.GetStackDataValue(-1).Reserved, &mark, 2);
}

void TQplMachine::EnterTryBlock(int32_t exceptAddress, int32_t continueAddress, bool isFinally) {
  if (static_cast<int32_t>(FTryStack.size()) >= MaxTryDepth) throw Exception("Stack overflow");
  TTryEntry entry;
  entry.CallLevel = static_cast<int32_t>(FCallStack.size()) - 1;
  entry.ExceptAddress = exceptAddress;
  entry.ContinueAddress = continueAddress;
  entry.StackHeight = FValueStack.Height();
  entry.LoopTop = static_cast<int32_t>(FLoops.size());
  entry.PendingTop = static_cast<int32_t>(FPending.size());
  entry.RefTop = static_cast<int32_t>(FRefs.size());
  entry.IsFinally = isFinally;
  FTryStack.push_back(entry);
}

void TQplMachine::LeaveTryBlock() {
  // The normal way into a finally part: nothing to raise at its end.
  if (FTryStack.back().IsFinally) FPending.emplace_back();
  FTryStack.pop_back();
}

int32_t TQplMachine::CatchEngineError(std::exception_ptr error) {
  const TTryEntry entry = FTryStack.back();
  FTryStack.pop_back();
  while (static_cast<int32_t>(FCallStack.size()) > entry.CallLevel + 1)
    PopFrame(true);
  FRefs.resize(std::min<size_t>(FRefs.size(), size_t(entry.RefTop)));
  FValueStack.Pop(FValueStack.Height() - entry.StackHeight);
  while (static_cast<int32_t>(FLoops.size()) > entry.LoopTop)
    FLoops.pop_back();
  FPending.resize(entry.PendingTop);
  if (entry.IsFinally) FPending.push_back(std::move(error));
  return entry.ExceptAddress;
}

void TQplMachine::EndFinally() {
  if (FPending.empty()) throw Exception("Program is defect");
  std::exception_ptr error = std::move(FPending.back());
  FPending.pop_back();
  if (error) std::rethrow_exception(error);
}

int32_t TQplMachine::ParameterDelta(int32_t parameterIdx) const {
  const TCallFrame& frame = FCallStack.back();
  const int32_t count = frame.Procedure ? frame.Procedure->ParameterCount() : 0;
  return frame.StackHeight - count + parameterIdx - FValueStack.Height();
}

const TQvlDataType* TQplMachine::GetParameterDataType(int32_t parameterIdx) {
  const TQvlDataType* type;
  TQvlDataValue* value;
  LookupVariable(pcoPushParam, uint16_t(parameterIdx), type, value);
  return type;
}

TQvlDataValue& TQplMachine::GetParameterDataValue(int32_t parameterIdx) {
  const TQvlDataType* type;
  TQvlDataValue* value;
  LookupVariable(pcoPushParam, uint16_t(parameterIdx), type, value);
  return *value;
}

// ---- interpreter -----------------------------------------------------------------------

TQplInterpreter::TQplInterpreter()
    : FMachine(std::make_unique<TQplMachine>()), FPrintout(std::make_unique<TQplPrintout>()) {}

TQplInterpreter::~TQplInterpreter() = default;

void TQplInterpreter::Reset() {
  FMachine->Reset();
  FRunPrepared = false;
  FDebugState = tdsNone;
  FProgram = nullptr;
  FCode = nullptr;
  FContext = nullptr;
}

void TQplInterpreter::InitGlobals(TQPlProgram* program) {
  if (FGlobalsProgram != program) {
    FGlobalArrays.clear();
    FGlobalsProgram = program;
  }
  for (int32_t u = 0; u < program->UnitCount(); ++u) {
    TQplModule* module = program->GetModule(u);
    if (!module) continue;
    for (int32_t i = 0; i < module->GlobalVariableCount(); ++i) {
      TQplVariable* variable = module->GetVariable(i);
      TQvlDataValue& value = *variable->DataValuePtr();
      if (!TQvlDataType::IsEmpty(value)) continue;
      const TQvlDataType* type = variable->DataType();
      if (const auto* arrayClass = dynamic_cast<const TQplArrayClass*>(type)) {
        FGlobalArrays.push_back(variable->CreateArrayObject());
        arrayClass->SetObject(value, FGlobalArrays.back().get());
      } else {
        type->GetDefault(value);
      }
    }
  }
}

void TQplInterpreter::StartProcedure(const std::string& procedureName, TQplContext* context,
                                     TQPlProgram* program, const std::string& accessibleUnits) {
  FMachine->Reset();
  FContext = context;
  FProgram = program;
  FCode = program;
  FDebugState = tdsNone;
  CheckProgram(program, context);
  std::vector<std::string> units;
  SplitToList(accessibleUnits, ',', 0, units);
  TQplProcedure* found = nullptr;
  TQplModule* owner = nullptr;
  for (std::string name : units) {
    name = TrimStrA(name);
    if (name.empty()) continue;
    const int32_t u = program->FindUnit(name);
    TQplModule* module = u >= 0 ? program->GetModule(u) : nullptr;
    if (!module) throw Exception("Unit \"" + name + "\" not found.");
    const int32_t p = module->FindProcedure(procedureName);
    if (p >= 0) {
      found = module->GetProcedure(p);
      owner = module;
      break;
    }
  }
  if (!found) throw Exception("Procedure \"" + procedureName + "\" not found.");
  InitGlobals(program);
  // Called from address 0: its return ends the run.
  FMachine->SetCurrentAddress(0);
  FMachine->ValueStack().Reset();
  for (int32_t i = 0; i < found->ParameterCount(); ++i) {
    const TQvlDataType* type = found->GetParameter(i)->DataType();
    DefaultValue(type, FMachine->ValueStack().Push(type));
  }
  FMachine->CallUserProcedure(found, owner);
  FRunPrepared = true;
}

void TQplInterpreter::EndRun() {
  FDebugMode = tdmRun;
  FDebugState = tdsNone;
  FRunPrepared = false;
  FMachine->Reset();
  FProgram = nullptr;
  FCode = nullptr;
  FContext = nullptr;
}

void TQplInterpreter::CheckProgram(TQPlProgram* program, TQplContext* context) {
  if (FChecked == program && FCheckedSize == program->Size() &&
      FCheckedGeneration == program->Generation())
    return;
  FChecked = nullptr;
  FFast.Clear();
  ValidateProgram(*program, *ContextLibrary(context));
  FFast.Build(*program);
  FChecked = program;
  FCheckedSize = program->Size();
  FCheckedGeneration = program->Generation();
}

namespace {
// Gives the context file access for the duration of a run, and takes it back.
class TFileAccessSwitch {
public:
  TFileAccessSwitch(TQplContext* context, const std::string* directory) : FContext(context) {
    if (FContext) {
      FPrevious = FContext->FileBaseDirectory();
      FContext->SetFileBaseDirectory(directory);
    }
  }
  ~TFileAccessSwitch() {
    if (FContext) FContext->SetFileBaseDirectory(FPrevious);
  }
  TFileAccessSwitch(const TFileAccessSwitch&) = delete;
  TFileAccessSwitch& operator=(const TFileAccessSwitch&) = delete;

private:
  TQplContext* FContext;
  const std::string* FPrevious = nullptr;
};
} // namespace

void TQplInterpreter::Run(TQplDebugMode debugMode) {
  if (!FProgram || !FRunPrepared) throw Exception("No procedure to run");
  FDebugMode = debugMode;
  FDebugState = tdsRunning;
  FStepsLeft = FStepLimit > 0 ? FStepLimit : INT64_MAX;
  try {
    TFileAccessSwitch files(FContext,
                            FFileBaseDirectory.empty() ? nullptr : &FFileBaseDirectory);
    FCode = FProgram;
    // Outside the debugger the prepared call, made before the mode was known, gets its
    // registers now (after a break too: its values move there).
    if (debugMode != tdmTraceInto && debugMode != tdmStepOver) FMachine->PromoteTopFrame();
    Dispatch();
  } catch (...) {
    EndRun();
    throw;
  }
  FDebugMode = tdmRun;
  if (FDebugState == tdsNone) {
    FRunPrepared = false;
    FMachine->ValueStack().Reset();
    FProgram = nullptr;
    FCode = nullptr;
    FContext = nullptr;
  }
}

// ---- printing a report job ------------------------------------------------------------

void TQplInterpreter::SetPrintingCallbacks(TQplPrintStringProc printString,
                                           TQplMeasureStringProc measureString,
                                           TQplNewPageProc newPage,
                                           TQplGetSheetSizeProc getSheetSize, TQplSetFont setFont) {
  FPrintout->OnPrintString = std::move(printString);
  FPrintout->OnMeasureString = std::move(measureString);
  FPrintout->OnNewPage = std::move(newPage);
  FPrintout->OnGetSheetSize = std::move(getSheetSize);
  FPrintout->OnSetFont = std::move(setFont);
}

void TQplInterpreter::RunBand(const TQplBand* band, int32_t address) {
  FMachine->Reset();
  // Called from address 0: its return ends the band.
  FMachine->CallJobBand(band, address);
  FDebugMode = tdmRun;
  FDebugState = tdsRunning;
  FStepsLeft = FStepLimit > 0 ? FStepLimit : INT64_MAX;
  Dispatch();
}

namespace {
const char* BandName(const TQplBand* band) {
  if (!band) return "job";
  switch (band->AreaKind()) {
  case takPrologue:
    return "prologue";
  case takPageHeader:
    return "header";
  case takPageFooter:
    return "footer";
  default:
    return "data";
  }
}

[[noreturn]] void BandDoesNotFit(const TQplBand* band, const std::string& jobName) {
  throw EQvlEngine::CreateMsg(79, "Not enough space on page for the band \"" +
                                      std::string(BandName(band)) + "\" of the job \"" + jobName +
                                      "\"");
}
} // namespace

bool TQplInterpreter::PrintBand(const TQplBand* band, const std::string& jobName) {
  FPrintout->StartBand();
  RunBand(band, band->Address());
  const bool fits = FPrintout->EndBand();
  if (!fits && band->AreaKind() != takPrologue) BandDoesNotFit(band, jobName);
  return fits;
}

void TQplInterpreter::PrintInstruction(uint16_t op, int32_t& position) {
  TQplValueStack& stack = FMachine->ValueStack();
  TQplPrintout& printout = *FPrintout;
  const auto text = [&](int32_t delta) -> std::u16string {
    const TQvlDataType* type = stack.GetStackDataType(delta);
    const TQvlDataValue& value = stack.GetStackDataValue(delta);
    return type->IsNull(value) ? std::u16string() : type->ConvertToString(value);
  };
  const auto integer = [&](int32_t delta) -> int64_t {
    const TQvlDataType* type = stack.GetStackDataType(delta);
    const TQvlDataValue& value = stack.GetStackDataValue(delta);
    return type->IsNull(value) ? 0 : type->GetInteger(value);
  };
  switch (op) {
  case pcoDefineFont: {
    TQplFont font;
    font.FName = WideToUtf8(text(-6));
    font.FFaceName = WideToUtf8(text(-5));
    font.FSize = static_cast<int16_t>(std::clamp<int64_t>(integer(-4), 1, 1000));
    font.FBold = integer(-3) != 0;
    font.FItalic = integer(-2) != 0;
    font.FUnderline = integer(-1) != 0;
    stack.Pop(6);
    printout.AddFont(font);
    break;
  }
  case pcoSetFont:
    printout.SetFont(FCode->ExtractString(position));
    break;
  case pcoPrintText: {
    TReader code{FCode->GetCodePtr(1)};
    const uint16_t justification = code.Word(position);
    const int64_t width = integer(-1);
    std::u16string str = text(-2);
    stack.Pop(2);
    printout.AddTextComponent(std::move(str),
                              justification <= tjuTab ? TQplJustification(justification) : tjuLeft,
                              static_cast<int32_t>(std::clamp<int64_t>(width, 0, INT32_MAX)));
    break;
  }
  default:
    printout.AddLineBreakComponent();
    break;
  }
}

void TQplInterpreter::PrintJob(const std::string& jobName, TQPlProgram* program,
                               TQplContext* context) {
  const int32_t u = program->FindUnit(jobName);
  if (u < 0) throw Exception("Job not found");
  const auto* job = dynamic_cast<const TQplJob*>(program->GetUnit(u));
  if (!job) throw Exception("Not a job");
  CheckProgram(program, context);
  TQplPrintout& printout = *FPrintout;
  FMachine->Reset();
  FRunPrepared = false;
  FContext = context;
  FProgram = program;
  FCode = program;
  FPrinting = true;
  SetCurrentPrintout(&printout);
  const auto finish = [&] {
    printout.EndDocument();
    SetCurrentPrintout(nullptr);
    FPrinting = false;
    EndRun();
  };
  try {
    TFileAccessSwitch files(FContext, FFileBaseDirectory.empty() ? nullptr : &FFileBaseDirectory);
    InitGlobals(program);
    printout.StartDocument();
    const TQplBand* header = job->GetFirstBand(takPageHeader);
    const TQplBand* footer = job->GetFirstBand(takPageFooter);
    const TQplBand* prologue = job->GetFirstBand(takPrologue);
    // The footer prints in the font it was measured in; the body's font comes back
    // after it (a font selected in one band stays in force for the next).
    std::string footerFont;
    const auto printFooter = [&] {
      if (!footer) return;
      const std::string bodyFont = printout.CurrentFontName();
      if (bodyFont != footerFont) printout.RestoreFont(footerFont);
      printout.StartFooter();
      printout.StartBand();
      RunBand(footer, footer->Address());
      printout.SetFooterHeight(0);
      const bool fits = printout.EndBand();
      printout.EndFooter();
      if (!fits) BandDoesNotFit(footer, jobName);
      if (printout.CurrentFontName() != bodyFont) printout.RestoreFont(bodyFont);
    };
    // Prints a flowing band (the job's own part, the prologue) over as many pages as it
    // takes. A pass that prints nothing on a fresh page would start pages without end.
    const auto printFlowing = [&](const TQplBand* band, int32_t address) {
      printout.StartBand();
      RunBand(band, address);
      bool freshPage = false;
      while (!printout.EndBand()) {
        if (freshPage && !printout.LastPassProgressed()) BandDoesNotFit(band, jobName);
        printFooter();
        printout.NewPage();
        if (header) PrintBand(header, jobName);
        freshPage = true;
      }
    };
    printFlowing(nullptr, job->Address());
    if (footer) {
      footerFont = printout.CurrentFontName();
      printout.StartMeasuring();
      printout.StartBand();
      RunBand(footer, footer->Address());
      const bool fits = printout.EndBand();
      const int32_t height = printout.MeasuredHeight();
      printout.EndMeasuring();
      if (!fits || height >= printout.PrintableHeight()) BandDoesNotFit(footer, jobName);
      printout.SetFooterHeight(height);
      if (printout.CurrentFontName() != footerFont) printout.RestoreFont(footerFont);
    } else {
      printout.SetFooterHeight(0);
    }
    if (prologue) printFlowing(prologue, prologue->Address());
    printFooter();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

bool TQplInterpreter::EvaluateBooleanExpression(int32_t, std::string_view tokens,
                                                TQplContext* context) {
  const TQPlProgram program(tokens);
  return EvaluateBooleanExpression(program, context);
}

bool TQplInterpreter::EvaluateBooleanExpression(const TQPlProgram& tokens, TQplContext* context) {
  TQvlDataValue value;
  const TQvlDataType* type = nullptr;
  Evaluate(tokens, context, TStream::Boolean, &value, type);
  const bool result = !type->IsNull(value) && type->GetInteger(value) != 0;
  type->DoneValue(value);
  return result;
}

const TQvlDataType* TQplInterpreter::EvaluateScalarExpression(int32_t, std::string_view tokens,
                                                              TQplContext* context,
                                                              TQvlDataValue& resultValue,
                                                              const TQvlDataType* resultType) {
  const TQPlProgram program(tokens);
  return EvaluateScalarExpression(program, context, resultValue, resultType);
}

const TQvlDataType* TQplInterpreter::EvaluateScalarExpression(const TQPlProgram& tokens,
                                                              TQplContext* context,
                                                              TQvlDataValue& resultValue,
                                                              const TQvlDataType* resultType) {
  const TQvlDataType* type = resultType;
  Evaluate(tokens, context, TStream::Scalar, &resultValue, type);
  return type;
}

void TQplInterpreter::EvaluateStatements(int32_t, std::string_view tokens, TQplContext* context) {
  const TQPlProgram program(tokens);
  const TQvlDataType* type = nullptr;
  Evaluate(program, context, TStream::Statements, nullptr, type);
}

void TQplInterpreter::Evaluate(const TQPlProgram& tokens, TQplContext* context, TStream kind,
                               TQvlDataValue* resultValue, const TQvlDataType*& resultType) {
  // A machine of its own: a running procedure's stacks and address stay as they are.
  std::unique_ptr<TQplMachine> machine;
  if (!FSpareMachines.empty()) {
    machine = std::move(FSpareMachines.back());
    FSpareMachines.pop_back();
  } else {
    machine = std::make_unique<TQplMachine>();
  }
  machine->SetCurrentAddress(1);
  std::swap(machine, FMachine);
  TQplContext* previousContext = FContext;
  const TQPlProgram* previousCode = FCode;
  const TQplDebugState previousState = FDebugState;
  const TQplDebugMode previousMode = FDebugMode;
  const int64_t previousSteps = FStepsLeft;
  FStepsLeft = FStepLimit > 0 ? FStepLimit : INT64_MAX;
  FContext = context;
  FCode = &tokens;
  FDebugMode = tdmNone;
  FDebugState = tdsRunning;
  auto restore = [&] {
    FMachine->Reset();
    std::swap(machine, FMachine);
    FSpareMachines.push_back(std::move(machine));
    FContext = previousContext;
    FCode = previousCode;
    FDebugState = previousState;
    FDebugMode = previousMode;
    FStepsLeft = previousSteps;
  };
  try {
    // Conditions, calculations and blocks never reach files.
    TFileAccessSwitch files(context, nullptr);
    Dispatch();
    TQplValueStack& stack = FMachine->ValueStack();
    const int32_t expected = kind == TStream::Statements ? 0 : 1;
    if (stack.Height() != expected || FMachine->CallStackTop() != 0)
      throw EQvlEngine(161, {"expression"});
    if (kind != TStream::Statements) {
      const TQvlDataType* type = stack.GetStackDataType(-1);
      TQvlDataValue& value = stack.GetStackDataValue(-1);
      if (kind == TStream::Scalar && resultType && resultType != type) {
        TQvlDataValue converted;
        if (type->IsNull(value))
          resultType->SetNull(converted);
        else
          TQvlDataType::Convert(value, converted, type, resultType, true);
        resultType->Assign(*resultValue, converted, resultType);
        resultType->DoneValue(converted);
      } else {
        type->Assign(*resultValue, value, type);
        resultType = type;
      }
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// ---- dispatch --------------------------------------------------------------------------

void TQplInterpreter::Dispatch() {
  for (;;) {
    try {
      Execute();
      return;
    } catch (const EQvlEngine&) {
      if (FMachine->TryStackTop() == 0) throw;
      // An entry without an except part (code of an older compiler) does not swallow it.
      if (FMachine->FTryStack.back().ExceptAddress < 1) throw;
      FMachine->SetCurrentAddress(FMachine->CatchEngineError(std::current_exception()));
    }
  }
}

// Runs fused operations (QplFastCode.h) from pc on, each ending with its own dispatch to
// the next (threaded code); answers the address where the instructions go on: one
// without a fused operation, or one whose operands did not qualify (failed set: its
// instruction runs as compiled).
// Every operation ends with a dispatch of its own (an indirect jump the processor predicts
// per operation); GCC's common-subexpression and cross-jumping passes would merge them
// back into one.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-gcse", "no-crossjumping")))
#endif
int32_t
TQplInterpreter::RunFused(int32_t pc, bool& failed) {
  TQplMachine& m = *FMachine;
  TQplValueStack& stack = m.FValueStack;
  const int32_t size = FCode->Size();
  const uint32_t* const index = FFast.Index();
  const TQplFastOp* const ops = FFast.Ops();
  // The running call's registers; none when its variables are where the object model
  // keeps them.
  const auto frameRegisters = [&]() -> TQvlDataValue* {
    return m.FCallStack.empty() ? nullptr : m.FCallStack.back().Registers;
  };
  TQvlDataValue* regs = frameRegisters();
  // The bytes of an integer operand (indicator, number); none when it is no integer.
  const auto intField = [&](const TQplFastOperand& x) -> const uint8_t* {
    // A register always holds its integer itself, never a reference.
    if (x.Register >= 0 && regs) return regs[x.Register].Bytes;
    if (x.Value) return x.Value->Field();
    if (x.Kind == fokLiteral) return x.Literal;
    const int32_t delta = m.ParameterDelta(x.Index);
    return stack.GetStackDataType(delta) == IntType ? stack.GetStackDataValue(delta).Field()
                                                    : nullptr;
  };
  // The target of an assignment when it holds integers; none otherwise.
  const auto intTarget = [&](const TQplFastOp& o) -> TQvlDataValue* {
    if (o.TargetRegister >= 0 && regs) return &regs[o.TargetRegister];
    if (o.TargetValue) return o.TargetValue;
    const int32_t delta = m.ParameterDelta(o.Target);
    return stack.GetStackDataType(delta) == IntType ? &stack.GetStackDataValue(delta) : nullptr;
  };
  // Pushes a language integer (indicator, number).
  // (A popped slot is zero-filled: the tag and the integer are all there is to write.)
  const auto pushNumber = [&](uint64_t n) {
    TQvlDataValue& v = stack.Push(IntType);
    v.ColumnType = qctInt64;
    SetIntField(v.Bytes, n);
  };
  const auto setInt = [](TQvlDataValue& target, const uint8_t* field) {
    if (!target.IsReference()) target.ColumnType = qctInt64;
    CopyIntField(target.Field(), field);
  };
  const auto setNumber = [](TQvlDataValue& target, uint64_t n) {
    if (!target.IsReference()) target.ColumnType = qctInt64;
    SetIntField(target.Field(), n);
  };
  // a op b over two integers that are not null (wrapping).
  const auto arithmetic = [](uint16_t op, const uint8_t* a, const uint8_t* b) {
    uint64_t x, y;
    std::memcpy(&x, a + IntNumber, 8);
    std::memcpy(&y, b + IntNumber, 8);
    return op == pcoAdd ? x + y : op == pcoSubtract ? x - y : x * y;
  };
  static void* const labels[] = {
      nullptr,          &&fusedMarker,  &&fusedAssign,  &&fusedCompare, &&fusedPushBinary,
      &&fusedAssignTop, &&fusedJump,    &&fusedCall,    &&fusedReturn,  &&fusedStackBinary,
      &&fusedCountLoop, &&fusedForLoop, &&fusedPushCall};
  // The operation at an address of the code (one in range), none.
  const auto opAt = [&](int32_t address) -> const TQplFastOp* {
    const uint32_t i = index[address];
    return i ? &ops[i - 1] : nullptr;
  };
  const TQplFastOp* o = nullptr;
  int32_t at = pc; // the address of the fused operation running
  failed = false;
  // The step counter lives in a register while the operations run; the interpreter gets it
  // back wherever the run leaves them or may raise.
  int64_t steps = FStepsLeft;
  const auto leave = [&](int32_t address) {
    FStepsLeft = steps;
    return address;
  };
  const auto stepLimitReached = [&] {
    FStepsLeft = steps;
    throw Exception("Instruction limit reached");
  };
  // Goes on with the operation at pc, if there is one.
#define QPL_FUSED_NEXT()                                                                           \
  do {                                                                                             \
    if (pc < 1 || pc > size) return leave(pc);                                                     \
    QPL_FUSED_TO(opAt(pc));                                                                        \
  } while (0)
  // Goes on with an operation (none: back to the instructions), recording a marker folded
  // into it first.
#define QPL_FUSED_TO(op)                                                                           \
  do {                                                                                             \
    const TQplFastOp* const next = (op);                                                           \
    if (!next) return leave(pc);                                                                   \
    o = next;                                                                                      \
    at = pc;                                                                                       \
    if (o->Marked) {                                                                               \
      FCurrentUnitId = o->UnitId;                                                                  \
      FCurrentLineNo = o->LineNo;                                                                  \
    }                                                                                              \
    goto* labels[o->Kind];                                                                         \
  } while (0)
  QPL_FUSED_TO(opAt(pc));
fusedMarker:
  pc = o->Next;
  QPL_FUSED_TO(o->ToNext);
fusedAssign: {
  const uint8_t* a = intField(o->A);
  if (!a) goto fusedFail;
  if (o->Code == 0) {
    TQvlDataValue* target = intTarget(*o);
    if (!target) goto fusedFail;
    setInt(*target, a);
  } else {
    const uint8_t* b = intField(o->B);
    if (!b || !a[IntIndicator] || !b[IntIndicator]) goto fusedFail;
    TQvlDataValue* target = intTarget(*o);
    if (!target) goto fusedFail;
    setNumber(*target, arithmetic(o->Code, a, b));
  }
  pc = o->Next;
  // A jump folded in: a backward one counts as a step.
  if (o->JumpTarget) {
    pc = o->JumpTarget;
    if (o->StepOnJump && --steps < 0) stepLimitReached();
    if (o->ThenCompare) {
      o = o->ToThen;
      at = pc;
      goto fusedCompare;
    }
    QPL_FUSED_TO(o->ToJump);
  }
  QPL_FUSED_TO(o->ToNext);
}
fusedCountLoop : {
  // v := v + step, back to the test, and the test on the new value.
  TQvlDataValue* target = intTarget(*o);
  if (!target) goto fusedFail;
  uint8_t* field = target->Field();
  if (!field[IntIndicator]) goto fusedFail;
  uint64_t x, step;
  std::memcpy(&x, field + IntNumber, 8);
  std::memcpy(&step, o->B.Literal + IntNumber, 8);
  x += step;
  if (!target->IsReference()) target->ColumnType = qctInt64;
  std::memcpy(field + IntNumber, &x, 8);
  pc = o->JumpTarget;
  if (o->StepOnJump && --steps < 0) stepLimitReached();
  o = o->ToThen;
  at = pc;
  goto fusedCompare;
}
fusedPushBinary:
fusedPushCall : {
  const uint8_t* a = intField(o->A);
  const uint8_t* b = a ? intField(o->B) : nullptr;
  if (!b || !a[IntIndicator] || !b[IntIndicator]) goto fusedFail;
  const int64_t result = int64_t(arithmetic(o->Code, a, b));
  if (o->Kind == fkPushCall) {
    // The value is the argument of the call after it: straight into the callee's first
    // register when the call gets registers.
    o = o->ToNext;
    if (--steps < 0) stepLimitReached();
    m.FCurrentAddress = o->Next;
    if (TQvlDataValue* callee = m.CallInRegisters(o->Procedure, o->Module, &result, o->ToNext)) {
      regs = callee;
      pc = m.FCurrentAddress;
      QPL_FUSED_TO(o->ToCallee);
    }
    pushNumber(uint64_t(result));
    goto fusedCallMade;
  }
  pushNumber(uint64_t(result));
  pc = o->Next;
  QPL_FUSED_TO(o->ToNext);
}
fusedCompare: {
  const uint8_t* a = intField(o->A);
  const uint8_t* b = a ? intField(o->B) : nullptr;
  if (!b || !a[IntIndicator] || !b[IntIndicator]) goto fusedFail;
  int64_t x, y;
  std::memcpy(&x, a + IntNumber, 8);
  std::memcpy(&y, b + IntNumber, 8);
  bool truth;
  switch (o->Code) {
  case pcoEqual: truth = x == y; break;
  case pcoLess: truth = x < y; break;
  case pcoLessOrEqual: truth = x <= y; break;
  case pcoGreater: truth = x > y; break;
  case pcoGreaterOrEqual: truth = x >= y; break;
  default: truth = x != y; break;
  }
  if (truth == (o->JumpCode == pcoJumpTruePop)) {
    pc = o->JumpTarget;
    if (o->StepOnJump && --steps < 0) stepLimitReached();
    QPL_FUSED_TO(o->ToJump);
  }
  pc = o->Next;
  QPL_FUSED_TO(o->ToNext);
}
fusedForLoop : {
  // o is the loop's test; the body and the count follow (QplFastCode.h). The bytes of
  // every variable are found once: registers, globals and the procedure's storage stay
  // where they are while the loop runs; they are read again at every iteration, since the
  // body may assign any of them.
  const TQplFastOp* const test = o;
  const TQplFastOp* const body = test->ToNext;
  const TQplFastOp* const count = body->ToNext;
  // The bytes of a plain integer operand or target that no call moves; none otherwise.
  const auto fixed = [&](const TQplFastOperand& x) -> uint8_t* {
    if (x.Register >= 0 && regs) return regs[x.Register].Bytes;
    if (x.Kind == fokLiteral) return const_cast<uint8_t*>(x.Literal);
    if (x.Kind == fokParameter || !x.Value || x.Value->IsReference()) return nullptr;
    return x.Value->Bytes;
  };
  TQplFastOperand target;
  target.Kind = body->TargetKind == qakGlobal  ? fokGlobal
                : body->TargetKind == qakLocal ? fokLocal
                                               : fokParameter;
  target.Register = body->TargetRegister;
  target.Value = body->TargetValue;
  TQplFastOperand counter = count->A;
  uint8_t* const t = fixed(target);
  uint8_t* const i = fixed(counter);
  const uint8_t* const limit = fixed(test->B);
  const uint8_t* const a = fixed(body->A);
  const uint8_t* const b = body->Code ? fixed(body->B) : a;
  if (!t || !i || !limit || !a || !b || count->B.Kind != fokLiteral) goto fusedCompare;
  uint64_t step;
  std::memcpy(&step, count->B.Literal + IntNumber, 8);
  const bool jumpOnTrue = test->JumpCode == pcoJumpTruePop;
  const uint16_t code = test->Code;
  bool first = true;
  for (;;) {
    // The test, at the loop's head.
    pc = at = count->JumpTarget;
    if (!i[IntIndicator] || !limit[IntIndicator]) goto fusedFail;
    int64_t x, y;
    std::memcpy(&x, i + IntNumber, 8);
    std::memcpy(&y, limit + IntNumber, 8);
    bool truth;
    switch (code) {
    case pcoEqual:
      truth = x == y;
      break;
    case pcoLess:
      truth = x < y;
      break;
    case pcoLessOrEqual:
      truth = x <= y;
      break;
    case pcoGreater:
      truth = x > y;
      break;
    case pcoGreaterOrEqual:
      truth = x >= y;
      break;
    default:
      truth = x != y;
      break;
    }
    if (truth == jumpOnTrue) {
      o = test;
      pc = test->JumpTarget;
      if (test->StepOnJump && --steps < 0) stepLimitReached();
      QPL_FUSED_TO(test->ToJump);
    }
    // The body.
    pc = at = test->Next;
    if (first) {
      // What the body and the count store is a language integer from now on.
      TQvlDataValue* const values[] = {
          target.Register >= 0 && regs ? &regs[target.Register] : target.Value,
          counter.Register >= 0 && regs ? &regs[counter.Register] : counter.Value};
      for (TQvlDataValue* value : values)
        value->ColumnType = qctInt64;
      if (body->Marked) {
        FCurrentUnitId = body->UnitId;
        FCurrentLineNo = body->LineNo;
      }
      first = false;
    }
    if (body->Code == 0) {
      CopyIntField(t, a);
    } else {
      if (!a[IntIndicator] || !b[IntIndicator]) {
        o = body;
        goto fusedFail;
      }
      SetIntField(t, arithmetic(body->Code, a, b));
    }
    // The count and the jump back.
    pc = at = body->Next;
    if (!i[IntIndicator]) {
      o = count;
      goto fusedFail;
    }
    uint64_t n;
    std::memcpy(&n, i + IntNumber, 8);
    n += step;
    std::memcpy(i + IntNumber, &n, 8);
    if (count->StepOnJump && --steps < 0) stepLimitReached();
  }
}
fusedAssignTop: {
  if (stack.GetStackDataType(-1) != IntType) goto fusedFail;
  TQvlDataValue* target = intTarget(*o);
  if (!target) goto fusedFail;
  setInt(*target, stack.GetStackDataValue(-1).Field());
  stack.Pop(1);
  pc = o->Next;
  QPL_FUSED_TO(o->ToNext);
}
fusedCall:
  if (--steps < 0) stepLimitReached();
  m.FCurrentAddress = o->Next;
  if (TQvlDataValue* callee = m.CallInRegisters(o->Procedure, o->Module, nullptr, o->ToNext)) {
    regs = callee;
    pc = m.FCurrentAddress;
    QPL_FUSED_TO(o->ToCallee);
  }
fusedCallMade: // the step counted, the address to return to set
  FStepsLeft = steps;
  m.CallUserProcedure(o->Procedure, o->Module);
  regs = frameRegisters();
  pc = m.FCurrentAddress;
  QPL_FUSED_NEXT();
fusedReturn : {
  m.FCurrentAddress = o->Next;
  // A frame made by a fused call knows the operation it returns to.
  const TQplFastOp* back = m.FCallStack.empty() ? nullptr : m.FCallStack.back().ReturnOp;
  if (!m.ReturnFromRegisters()) {
    FStepsLeft = steps;
    m.Return();
  }
  regs = frameRegisters();
  pc = m.FCurrentAddress;
  if (back) QPL_FUSED_TO(back);
  QPL_FUSED_NEXT();
}
fusedStackBinary: {
  // The two items on top, both integers and not null: the result in place of the lower.
  if (stack.GetStackDataType(-1) != IntType || stack.GetStackDataType(-2) != IntType)
    goto fusedFail;
  TQvlDataValue& v1 = stack.GetStackDataValue(-2);
  const uint8_t* a = v1.Field();
  const uint8_t* b = stack.GetStackDataValue(-1).Field();
  if (!a[IntIndicator] || !b[IntIndicator]) goto fusedFail;
  const uint64_t result = arithmetic(o->Code, a, b);
  if (o->ThenCompare) {
    // The assignment of the top after it (QplFastCode.cpp), when its target is a
    // register or a variable's storage: the result goes there, both items go.
    TQvlDataValue* target =
        o->TargetRegister >= 0 && regs ? &regs[o->TargetRegister] : o->TargetValue;
    if (target) {
      stack.Pop(2);
      setNumber(*target, result);
      o = o->ToThen;
      pc = o->Next;
      QPL_FUSED_TO(o->ToNext);
    }
  }
  stack.Pop(1);
  v1.ColumnType = qctInt64;
  std::memset(v1.Reserved, 0, sizeof v1.Reserved);
  SetIntField(v1.Bytes, result);
  pc = o->Next;
  QPL_FUSED_TO(o->ToNext);
}
fusedJump:
  pc = o->JumpTarget;
  if (o->StepOnJump && --steps < 0) stepLimitReached();
  QPL_FUSED_TO(o->ToJump);
#undef QPL_FUSED_NEXT
#undef QPL_FUSED_TO
fusedFail:
  // The instruction runs as compiled from the start of the operation (its folded marker
  // included).
  failed = true;
  return leave(at);
}

// Runs instructions until the state leaves tdsRunning. The loop keeps the address in a
// local and writes it back before anything that may raise or read it.
void TQplInterpreter::Execute() {
  TQplMachine& m = *FMachine;
  TQplValueStack& stack = m.FValueStack;
  const TQPlProgram& program = *FCode;
  const int32_t size = program.Size();
  if (size == 0) {
    FDebugState = tdsNone;
    return;
  }
  const TReader code{program.GetCodePtr(1)};
  if (FDebugMode == tdmStepOver) FStepOverStackLevel = m.CallStackTop();
  // The address lives in a register; the machine gets it back wherever it is read (calls,
  // returns, breaks, the end) and before anything raises that names the instruction.
  int32_t pc = m.FCurrentAddress;
  const auto step = [&] {
    if (--FStepsLeft < 0) throw Exception("Instruction limit reached");
  };
  // Fused operations: for the checked program, outside the debugger.
  const bool fused = FCode == FChecked && FCode->Size() == FCheckedSize &&
                     FCode->Generation() == FCheckedGeneration && FFast.IsBuilt() &&
                     FDebugMode != tdmTraceInto && FDebugMode != tdmStepOver;
  const uint32_t* const fastIndex = fused ? FFast.Index() : nullptr;
  m.SetUseRegisters(fused);

  bool noFuse = false; // the instruction at pc runs as compiled
  for (;;) {
    if (pc < 1 || pc >= size + 1) {
      m.FCurrentAddress = pc;
      FDebugState = tdsNone;
      return;
    }
    const int32_t start = pc;
    // Fused operations run as far as they go; where one's operands do not qualify, the
    // instruction at its address runs as compiled.
    if (fastIndex && !noFuse && fastIndex[pc]) {
      pc = RunFused(pc, noFuse);
      continue;
    }
    noFuse = false;
    const uint16_t op = code.Word(pc);
    switch (op) {
    case pcoPushLiteral: {
      int16_t columnType;
      std::memcpy(&columnType, code.Code + pc - 1, 2);
      if (columnType == qctInt64) {
        pc += 2;
        TQvlDataValue& v = stack.Push(IntType);
        if (code.Code[pc - 1]) {
          int64_t n;
          std::memcpy(&n, code.Code + pc, 8);
          IntSet(v, n);
        } else {
          IntType->SetNull(v);
        }
        pc += 9;
        break;
      }
      const TQvlDataType* type = nullptr;
      TQvlDataValue literal;
      program.ExtractLiteral(pc, type, literal);
      type->Assign(stack.Push(type), literal, type);
      break;
    }
    case pcoPushLocal:
    case pcoPushLocalRef:
    case pcoPushParam:
    case pcoPushParamRef:
    case pcoPushGlobal:
    case pcoPushGlobalRef: {
      const uint16_t index = code.Word(pc);
      const uint16_t subscripts = code.Word(pc);
      const TQvlDataType* type;
      TQvlDataValue* value;
      m.LookupVariable(op, index, type, value);
      const bool reference = op == pcoPushLocalRef || op == pcoPushParamRef ||
                             op == pcoPushGlobalRef;
      if (subscripts == 0) {
        if (type == IntType) {
          TQvlDataValue& v = stack.Push(IntType);
          std::memcpy(v.Bytes, value->Field(), 9);
          v.ColumnType = qctInt64;
        } else {
          type->Assign(stack.Push(type), *value, type);
        }
        if (reference) m.RecordReference(value, nullptr, 0, type);
      } else {
        pc = start; // an error names the instruction
        TQplArrayObject* array = ArrayOf(type, *value);
        const TQvlDataType* elementType =
            static_cast<const TQplArrayClass*>(array->MyClass())->ElementType();
        const int64_t position = array->ElementPosition(stack, -1, subscripts);
        TQvlDataValue element;
        array->GetElement(stack, -1, subscripts, element);
        stack.Pop(subscripts);
        stack.Push(elementType) = std::move(element);
        if (reference) m.RecordReference(nullptr, array, position, elementType);
        pc = start + 6;
      }
      break;
    }
    case pcoAssign: {
      const uint16_t kind = code.Word(pc);
      const uint16_t index = code.Word(pc);
      const uint16_t count = code.Word(pc);
      const TQvlDataType* valueType = stack.GetStackDataType(-1);
      TQvlDataValue& value = stack.GetStackDataValue(-1);
      switch (kind) {
      case qakLocal:
      case qakGlobal:
      case qakParameter: {
        const TQvlDataType* type;
        TQvlDataValue* target;
        m.LookupVariable(kind, index, type, target);
        if (count == 0) {
          if (type == IntType && valueType == IntType) {
            if (!target->IsReference()) target->ColumnType = qctInt64;
            std::memcpy(target->Field(), value.Field(), 9);
          } else {
            AssignConverted(type, *target, value, valueType);
          }
        } else {
          TQplArrayObject* array = ArrayOf(type, *target);
          array->SetElement(stack, -2, count, value, valueType);
          stack.RemoveBelowTop(count);
        }
        break;
      }
      case qakProperty: {
        const TQplClass* objectClass = dynamic_cast<const TQplClass*>(stack.GetStackDataType(-2));
        if (!objectClass || index >= objectClass->MemberCount())
          throw Exception("Program is defect");
        auto* member = dynamic_cast<TQplBuiltInProcedure*>(objectClass->GetMember(index));
        if (!member) throw Exception("Program is defect");
        member->ExecuteSetProperty(FContext, stack);
        break;
      }
      case qakColumn: {
        TQvlColumnScope* scope = FContext ? FContext->ColumnScope() : nullptr;
        TQvlRecordAccess* access = scope ? scope->GetRecordAccess(TQvlRltnIdx(index)) : nullptr;
        if (!access) throw EQvlEngine(52, {"relation " + std::to_string(index)});
        const int16_t result = AccessorPutValue(access, int16_t(count), value, valueType);
        if (result < 0) throw EQvlEngine(9999, {""});
        break;
      }
      default:
        break;
      }
      break;
    }
    case pcoCallProcedure: {
      const uint16_t unit = code.Word(pc);
      const uint16_t index = code.Word(pc);
      TQplModule* module = FProgram ? FProgram->GetModule(unit - 1) : nullptr;
      if (!module) throw Exception("Program is defect");
      step();
      m.FCurrentAddress = pc;
      m.CallUserProcedure(module->GetProcedure(index), module);
      pc = m.FCurrentAddress;
      break;
    }
    case pcoCallMember: {
      const uint16_t classId = code.Word(pc);
      const uint16_t member = code.Word(pc);
      const TQplLibrary* library = ContextLibrary(FContext);
      const TQplClass* qplClass = library->GetClass(int16_t(classId));
      auto* procedure =
          qplClass ? dynamic_cast<TQplBuiltInProcedure*>(qplClass->GetMember(member)) : nullptr;
      if (!procedure) throw Exception("Program is defect");
      if (procedure->IsStatic())
        procedure->ExecuteStatic(FContext, qplClass, stack);
      else
        procedure->ExecuteNonStatic(FContext, stack);
      break;
    }
    case pcoCallDotProcedure: {
      const uint16_t index = code.Word(pc);
      const TQplLibrary* library = ContextLibrary(FContext);
      TQplBuiltInProcedure* procedure = library->GetDotProcedure(index - 1);
      if (!procedure) throw Exception("Program is defect");
      if (!FPrinting) throw Exception("A report job needs a print context");
      procedure->ExecuteStatic(FContext, nullptr, stack);
      break;
    }
    case pcoPushColumn: {
      const uint16_t rltnIdx = code.Word(pc);
      const uint16_t column = code.Word(pc);
      // Inside a for-each loop its own accessors read the relation.
      TQvlRecordAccess* access = m.FLoops.empty() ? nullptr : LoopRecordAccess(TQvlRltnIdx(rltnIdx));
      if (!access) {
        TQvlColumnScope* scope = FContext ? FContext->ColumnScope() : nullptr;
        access = scope ? scope->GetRecordAccess(TQvlRltnIdx(rltnIdx)) : nullptr;
      }
      if (!access) throw EQvlEngine(52, {"relation " + std::to_string(rltnIdx)});
      const TQvlDataType* columnType = AccessorColumnType(access, int16_t(column));
      const TQvlDataType* type = TQvlDataType::GetQuorvelPLDataType(columnType->ColumnType());
      if (!type) type = columnType;
      AccessorGetValue(access, int16_t(column), stack.Push(type), type);
      break;
    }
    case pcoChoice: {
      const uint16_t n = code.Word(pc);
      int64_t k = 0;
      if (!stack.GetStackDataType(-n)->IsNull(stack.GetStackDataValue(-n)))
        k = stack.GetStackDataType(-n)->GetInteger(stack.GetStackDataValue(-n));
      if (k < 1 || k > n - 1) k = n - 1;
      // Alternative k lies at -(n - k).
      stack.MoveItem(-(n - int32_t(k)), -n);
      stack.Pop(n - 1);
      break;
    }
    case pcoReturn:
      m.FCurrentAddress = pc;
      m.Return();
      pc = m.FCurrentAddress;
      break;
    case pcoJump:
      pc = code.Jump(pc);
      if (pc <= start) step();
      break;
    case pcoJumpTruePop:
    case pcoJumpFalsePop: {
      const int32_t target = code.Jump(pc);
      const bool truth = IsTrue(stack, -1);
      stack.Pop(1);
      if (truth == (op == pcoJumpTruePop)) {
        pc = target;
        if (pc <= start) step();
      }
      break;
    }
    case pcoJumpTrue:
    case pcoJumpFalse: {
      const int32_t target = code.Jump(pc);
      if (IsTrue(stack, -1) == (op == pcoJumpTrue)) {
        pc = target;
        if (pc <= start) step();
      }
      break;
    }
    case pcoForEachBegin: {
      pc = start; // an error names the instruction
      int32_t operands = start + 2;
      ForEachBegin(operands);
      pc = operands;
      break;
    }
    case pcoForEachNext:
      // A row: past the jump that follows (code and displacement) into the body.
      pc = start;
      if (ForEachNext()) pc = start + 8;
      else pc = start + 2;
      break;
    case pcoEnterTry: {
      const int32_t exceptAddress = code.Long(pc);
      const int32_t continueAddress = code.Long(pc);
      // A negative continue address marks a finally part: the except address is its start.
      m.EnterTryBlock(exceptAddress, continueAddress < 0 ? -continueAddress : continueAddress,
                      continueAddress < 0);
      break;
    }
    case pcoLeaveTry:
      m.LeaveTryBlock();
      break;
    case pcoEndFinally:
      m.EndFinally();
      break;
    case pcoPop: {
      const uint16_t n = code.Word(pc);
      stack.Pop(n);
      break;
    }
    case pcoPushEmpty:
      stack.PushEmpty();
      break;
    case pcoAsObjectClass: {
      auto* object = static_cast<TQplObject*>(
          stack.GetStackDataType(-1)->GetObject(stack.GetStackDataValue(-1)));
      if (object) {
        stack.Pop(1);
        stack.PushObject(object);
      }
      break;
    }
    case pcoDefineFont:
    case pcoSetFont:
    case pcoPrintText:
    case pcoLineBreak: {
      if (!FPrinting) {
        pc = start;
        throw Exception("A report job needs a print context");
      }
      pc = start; // an error names the instruction
      int32_t operands = start + 2;
      PrintInstruction(op, operands);
      pc = operands;
      break;
    }
    case pcoSqlUpdate:
    case pcoSqlSelect: {
      pc = start; // an error names the instruction
      int32_t operands = start + 2;
      if (op == pcoSqlUpdate) SqlUpdate(operands);
      else SqlSelect(operands);
      pc = operands;
      break;
    }
    case pcoPushActiveObject: {
      TQplObject* object = FContext ? FContext->ActiveObject() : nullptr;
      if (object)
        stack.PushObject(object);
      else
        stack.PushEmpty();
      break;
    }
    case pcoAdd:
    case pcoSubtract:
    case pcoMultiply:
    case pcoDivide:
    case pcoAnd:
    case pcoOr: {
      const TQvlDataType* t1 = stack.GetStackDataType(-2);
      const TQvlDataType* t2 = stack.GetStackDataType(-1);
      TQvlDataValue& v1 = stack.GetStackDataValue(-2);
      TQvlDataValue& v2 = stack.GetStackDataValue(-1);
      if (t1 == IntType && t2 == IntType && (op == pcoAdd || op == pcoSubtract ||
                                             op == pcoMultiply)) {
        if (IntIsNull(v1) || IntIsNull(v2)) {
          stack.Pop(1);
          IntSet(v1, 0);
          IntType->SetNull(v1);
          break;
        }
        const uint64_t a = uint64_t(IntGet(v1)), b = uint64_t(IntGet(v2));
        const uint64_t r = op == pcoAdd ? a + b : op == pcoSubtract ? a - b : a * b;
        stack.Pop(1);
        IntSet(v1, int64_t(r));
        break;
      }
      static const TQvlDataBinaryOperator operators[] = {dboPlus, dboMinus, dboMultiply,
                                                         dboDivide, dboAnd, dboOr};
      const TQvlDataBinaryOperator dbo = operators[op - pcoAdd];
      pc = start;
      const TQvlDataType* resultType = TQvlDataType::GetResultDataType(dbo, t1, t2);
      if (!resultType) throw EQvlEngine(44, {t1->QplName() + "->" + t2->QplName()});
      TQvlDataValue result;
      TQvlDataType::Calculate(dbo, v1, v2, result, t1, t2, resultType);
      stack.Pop(2);
      stack.Push(resultType) = std::move(result);
      pc = start + 2;
      break;
    }
    case pcoNot: {
      const bool truth = IsTrue(stack, -1);
      stack.Pop(1);
      BoolSet(stack.Push(BoolType), !truth);
      break;
    }
    case pcoEqual:
    case pcoLess:
    case pcoLessOrEqual:
    case pcoGreater:
    case pcoGreaterOrEqual:
    case pcoNotEqual: {
      const TQvlDataType* t1 = stack.GetStackDataType(-2);
      const TQvlDataType* t2 = stack.GetStackDataType(-1);
      const TQvlDataValue& v1 = stack.GetStackDataValue(-2);
      const TQvlDataValue& v2 = stack.GetStackDataValue(-1);
      int c;
      if (t1 == IntType && t2 == IntType) {
        if (IntIsNull(v1) || IntIsNull(v2)) {
          c = qcrNotComparable;
        } else {
          const int64_t a = IntGet(v1), b = IntGet(v2);
          c = a < b ? qcrLess : a == b ? qcrEqual : qcrGreater;
        }
      } else {
        // Values that cannot be compared are an error, not a false comparison.
        if (!TQvlDataType::CanCompare(t1, t2)) {
          pc = start;
          throw EQvlEngine(44, {t1->QplName() + "->" + t2->QplName()});
        }
        c = t1->IsNull(v1) || t2->IsNull(v2) ? qcrNotComparable
                                             : TQvlDataType::Compare(v1, v2, t1, t2, 0);
      }
      bool truth = false;
      // A comparison with null (unknown) is false, as in the SQL filters.
      if (c != qcrNotComparable) switch (op) {
        case pcoEqual: truth = c == qcrEqual; break;
        case pcoLess: truth = c == qcrLess; break;
        case pcoLessOrEqual: truth = c != qcrGreater; break;
        case pcoGreater: truth = c == qcrGreater; break;
        case pcoGreaterOrEqual: truth = c != qcrLess; break;
        default: truth = c != qcrEqual; break;
        }
      stack.Pop(2);
      BoolSet(stack.Push(BoolType), truth);
      break;
    }
    case pcoLineMarker: {
      FCurrentUnitId = code.Word(pc);
      FCurrentLineNo = code.Long(pc);
      if (FDebugMode == tdmTraceInto ||
          (FDebugMode == tdmStepOver && FStepOverStackLevel >= m.CallStackTop())) {
        m.FCurrentAddress = pc;
        FDebugState = tdsBreaked;
        return;
      }
      break;
    }
    default:
      pc = start;
      throw Exception("Program is defect");
    }
  }
}
