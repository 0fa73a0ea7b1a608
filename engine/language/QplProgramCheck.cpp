// The check of p-code before it runs (see ValidateProgram in QplProgram.h).
//
// A part (a procedure, a job's own statements, a band, or a whole token stream) is first
// decoded from its start to its end, instruction after instruction, which fixes where
// instructions start and checks every operand. Then every path is followed with the
// state (value-stack height above the part's frame, open for-each loops, open try
// entries): each instruction needs a height, changes it, and hands the state to its
// successors; where paths meet the states must agree. The contract this gives the
// interpreter:
//   - a call leaves exactly one item: pcoCallProcedure takes its p arguments and leaves
//     the result placeholder, pcoCallMember takes the result slot (or the object) and its
//     p arguments and leaves the result, pcoCallDotProcedure takes its arguments;
//   - an engine error caught by a try entry continues at its except address with the
//     value stack, the loops and the try entries as they were at pcoEnterTry;
//   - pcoReturn is reached with nothing of the part left on the stack, no open loop and no
//     try entry of the part.
// Nothing runs out of the buffer: every read is bounded by the part's end.
#include "QplProgram.h"

#include "SysExceptions.h"

#include <algorithm>
#include <deque>
#include <map>

namespace {

constexpr int32_t MaxOpenLoops = 100;

struct TFrame {
  const TQplProcedure* Procedure = nullptr; // none in bands, jobs and token streams
  const TQplModule* Module = nullptr;       // the module owning the procedure
  bool MayReturn = false;                   // procedures and bands end with pcoReturn
};

struct TPart {
  int32_t Start = 1, End = 1; // [Start, End)
  TFrame Frame;
  int32_t EndDepth = -1; // a token stream's height at its end; -1: the end is not reachable
};

struct TState {
  int32_t Depth = -1; // -1: not reached yet
  int32_t Loops = 0;
  int32_t Tries = 0;
  uint64_t FinallyTries = 0; // bit i: try entry i (from the outermost) guards a finally part
  int32_t Pending = 0;       // finally parts entered and not ended (pcoEndFinally)
  bool operator==(const TState&) const = default;
};

// The try entries of one part nest at most this deep.
constexpr int32_t MaxTryNesting = 64;

struct TInstr {
  int32_t Address = 0, Next = 0;
  uint16_t Code = 0;
  int32_t Need = 0;  // items the instruction takes
  int32_t Delta = 0; // change of the height
  int32_t LoopDelta = 0, TryDelta = 0;
  bool FallsThrough = true;
  int32_t FallThroughTo = 0;   // where it falls through to (Next, or past a loop's jump)
  int32_t Target = 0;          // a jump target, 0 none
  int32_t TargetLoopDelta = 0; // loops closed on the way to the target
  int32_t ExceptTarget = 0;    // pcoEnterTry's except address, 0 none
  bool FinallyTry = false;     // pcoEnterTry of a finally part (negative continue address)
  bool Returns = false;
};

class TChecker {
public:
  TChecker(const TQPlProgram& program, const TQplLibrary& library)
      : FProgram(program), FLibrary(library) {}

  int32_t Check(const TPart& part);

private:
  [[noreturn]] void Defect(int32_t address, const std::string& reason) const {
    throw EQplProgramDefect(address, reason);
  }
  TInstr Decode(const TPart& part, int32_t address);
  // Reads the expression code that the interpreter rebuilds into a tree (literals,
  // columns, arithmetic, comparisons) and answers where it ends; wantScalar: exactly one
  // scalar must remain, else nothing or one comparison.
  int32_t DecodeTree(const TPart& part, int32_t position, bool wantScalar, bool allowEmpty);
  void CheckVariable(const TPart& part, uint16_t code, uint16_t index, int32_t address);
  void CheckRelation(uint16_t rltnIdx, int32_t address) const {
    if (rltnIdx < 1 || rltnIdx > QvlMaxRltnIdx) Defect(address, "relation index");
  }
  void Flow(const TPart& part);
  void Reach(const TPart& part, int32_t address, const TState& state, int32_t from);

  const TQPlProgram& FProgram;
  const TQplLibrary& FLibrary;
  std::vector<TInstr> FInstrs;
  std::map<int32_t, size_t> FIndex; // instruction start -> position in FInstrs
  std::vector<TState> FStates;
  std::deque<size_t> FWork;
  int32_t FMaxDepth = 0;
};

void TChecker::CheckVariable(const TPart& part, uint16_t code, uint16_t index, int32_t address) {
  const TQplProcedure* procedure = part.Frame.Procedure;
  int32_t count = -1;
  if (code == pcoPushLocal || code == pcoPushLocalRef || code == qakLocal)
    count = procedure ? procedure->LocalVariableCount() : -1;
  else if (code == pcoPushParam || code == pcoPushParamRef || code == qakParameter)
    count = procedure ? procedure->ParameterCount() : -1;
  else
    count = part.Frame.Module ? part.Frame.Module->GlobalVariableCount() : -1;
  if (index >= count) Defect(address, "variable index");
}

int32_t TChecker::DecodeTree(const TPart& part, int32_t position, bool wantScalar,
                             bool allowEmpty) {
  int32_t failAddress = position;
  const int32_t after = ReadTreeCode(
      FProgram, position, part.End, wantScalar, allowEmpty, failAddress,
      [&](const TQplTreeItem& item) {
        if (item.Code == pcoPushColumn) {
          CheckRelation(item.First, item.Address);
          if (item.Second < 1) Defect(item.Address, "column number");
        } else if (item.Code >= pcoPushLocal && item.Code <= pcoPushGlobalRef) {
          CheckVariable(part, item.Code, item.First, item.Address);
        }
      });
  if (after < 0) Defect(failAddress, "condition code");
  return after;
}

TInstr TChecker::Decode(const TPart& part, int32_t address) {
  TInstr in;
  in.Address = address;
  int32_t p = address;
  if (p + 2 > part.End) Defect(address, "operation code beyond the end");
  in.Code = FProgram.ExtractPCode(p);
  // Operands must lie inside the part.
  const auto word = [&]() -> uint16_t {
    if (p + 2 > part.End) Defect(address, "operand beyond the end");
    return FProgram.ExtractWord(p);
  };
  const auto longInt = [&]() -> int32_t {
    if (p + 4 > part.End) Defect(address, "operand beyond the end");
    return FProgram.ExtractLongInt(p);
  };
  const auto jump = [&]() {
    // p is the address after the operand; the end of a token stream is a target too.
    const int32_t displacement = longInt();
    const int64_t target = int64_t(p) + displacement;
    if (target < part.Start || target > part.End) Defect(address, "jump");
    in.Target = static_cast<int32_t>(target);
  };
  const auto string = [&]() {
    const int32_t count = longInt();
    if (count < 0 || count > (part.End - p) / 2) Defect(address, "operand beyond the end");
    p += 2 * count;
  };
  switch (in.Code) {
  case pcoPushLiteral: {
    const int16_t type = static_cast<int16_t>(word());
    const int32_t size = FProgram.LiteralSize(type, p);
    if (size < 0 || p + size > part.End) Defect(address, "literal");
    p += size;
    in.Delta = 1;
    break;
  }
  case pcoPushLocal:
  case pcoPushLocalRef:
  case pcoPushParam:
  case pcoPushParamRef:
  case pcoPushGlobal:
  case pcoPushGlobalRef: {
    CheckVariable(part, in.Code, word(), address);
    in.Need = word();
    in.Delta = 1 - in.Need;
    break;
  }
  case pcoAssign: {
    const uint16_t kind = word();
    const uint16_t index = word();
    const uint16_t count = word();
    switch (kind) {
    case qakLocal:
    case qakParameter:
    case qakGlobal:
      CheckVariable(part, kind, index, address);
      in.Need = count + 1;
      in.Delta = -count;
      break;
    case qakProperty: // the member is checked against the object's class when it runs
      in.Need = 2;
      in.Delta = -1;
      break;
    case qakColumn:
      CheckRelation(index, address);
      if (count < 1) Defect(address, "column number");
      in.Need = 1;
      break;
    default:
      Defect(address, "assignment kind");
    }
    break;
  }
  case pcoCallProcedure: {
    const uint16_t unit = word();
    const uint16_t index = word();
    const TQplModule* module =
        unit >= 1 && unit <= FProgram.UnitCount() ? FProgram.GetModule(unit - 1) : nullptr;
    if (!module || index >= module->ProcedureCount()) Defect(address, "procedure");
    in.Need = module->GetProcedure(index)->ParameterCount();
    in.Delta = 1 - in.Need;
    break;
  }
  case pcoCallMember: {
    const TQplClass* qplClass = FLibrary.GetClass(static_cast<int16_t>(word()));
    const uint16_t index = word();
    const TQplProcedure* member = qplClass ? qplClass->GetMember(index) : nullptr;
    if (!member) Defect(address, "class member");
    in.Need = member->ParameterCount() + 1;
    in.Delta = -member->ParameterCount();
    break;
  }
  case pcoCallDotProcedure: {
    const TQplProcedure* procedure = FLibrary.GetDotProcedure(word() - 1);
    if (!procedure) Defect(address, "dot procedure");
    in.Need = procedure->ParameterCount();
    in.Delta = -in.Need;
    break;
  }
  case pcoPushColumn:
    CheckRelation(word(), address);
    if (word() < 1) Defect(address, "column number");
    in.Delta = 1;
    break;
  case pcoChoice:
    in.Need = word();
    if (in.Need < 2) Defect(address, "choice");
    in.Delta = 1 - in.Need;
    break;
  case pcoReturn:
    if (!part.Frame.MayReturn) Defect(address, "return outside a procedure");
    in.Returns = true;
    in.FallsThrough = false;
    break;
  case pcoJump:
    jump();
    in.FallsThrough = false;
    break;
  case pcoJumpTruePop:
  case pcoJumpFalsePop:
    jump();
    in.Need = 1;
    in.Delta = -1;
    break;
  case pcoJumpTrue:
  case pcoJumpFalse:
    jump();
    in.Need = 1;
    break;
  case pcoForEachBegin: {
    const uint16_t count = word();
    if (count < 1 || count > QvlMaxRltnIdx) Defect(address, "relation count");
    for (uint16_t i = 0; i < count; ++i)
      CheckRelation(word(), address);
    p = DecodeTree(part, p, false, true);
    in.LoopDelta = 1;
    break;
  }
  case pcoForEachNext: {
    // A row: the body after the following jump; none: the loop closes, the jump is taken.
    int32_t q = p;
    if (q + 6 > part.End || FProgram.ExtractPCode(q) != pcoJump) Defect(address, "loop");
    const int32_t displacement = FProgram.ExtractLongInt(q);
    const int64_t target = int64_t(q) + displacement;
    if (target < part.Start || target > part.End) Defect(address, "jump");
    in.Target = static_cast<int32_t>(target);
    in.TargetLoopDelta = -1;
    in.FallThroughTo = q;
    break;
  }
  case pcoEnterTry: {
    in.ExceptTarget = longInt();
    int32_t continueAddress = longInt();
    if (continueAddress < 0) {
      if (continueAddress == INT32_MIN || in.ExceptTarget == 0) Defect(address, "try addresses");
      continueAddress = -continueAddress;
      in.FinallyTry = true;
    }
    if ((in.ExceptTarget != 0 && (in.ExceptTarget < p || in.ExceptTarget > part.End)) ||
        (continueAddress != 0 && (continueAddress < p || continueAddress > part.End)))
      Defect(address, "try addresses");
    in.TryDelta = 1;
    break;
  }
  case pcoLeaveTry:
    in.TryDelta = -1;
    break;
  case pcoEndFinally:
    break;
  case pcoPop:
    in.Need = word();
    in.Delta = -in.Need;
    break;
  case pcoPushEmpty:
  case pcoPushActiveObject:
    in.Delta = 1;
    break;
  case pcoAsObjectClass:
  case pcoNot:
    in.Need = 1;
    break;
  case pcoDefineFont:
    in.Need = 6;
    in.Delta = -6;
    break;
  case pcoSetFont:
  case pcoSqlUpdate:
    string();
    break;
  case pcoSqlSelect: {
    // expression code; pcoAssign to a local variable; pcoPop 1; relation; condition code
    p = DecodeTree(part, p, true, false);
    if (word() != pcoAssign || word() != qakLocal) Defect(address, "select assignment");
    CheckVariable(part, qakLocal, word(), address);
    if (word() != 0 || word() != pcoPop || word() != 1) Defect(address, "select assignment");
    CheckRelation(word(), address);
    p = DecodeTree(part, p, false, false);
    break;
  }
  case pcoPrintText:
    if (word() > tjuRight) Defect(address, "justification");
    in.Need = 2;
    in.Delta = -2;
    break;
  case pcoLineBreak:
    break;
  case pcoAdd:
  case pcoSubtract:
  case pcoMultiply:
  case pcoDivide:
  case pcoAnd:
  case pcoOr:
  case pcoEqual:
  case pcoLess:
  case pcoLessOrEqual:
  case pcoGreater:
  case pcoGreaterOrEqual:
  case pcoNotEqual:
    in.Need = 2;
    in.Delta = -1;
    break;
  case pcoLineMarker:
    if (word() > FProgram.UnitCount()) Defect(address, "unit number");
    if (longInt() < 0) Defect(address, "line number");
    break;
  default:
    Defect(address, "operation code");
  }
  in.Next = p;
  if (in.FallThroughTo == 0) in.FallThroughTo = p;
  return in;
}

void TChecker::Reach(const TPart& part, int32_t address, const TState& state, int32_t from) {
  if (state.Loops > MaxOpenLoops) Defect(from, "too many open loops");
  if (address == part.End) {
    if (part.EndDepth < 0) Defect(from, "runs off the end");
    if (state.Depth != part.EndDepth || state.Loops != 0 || state.Tries != 0 ||
        state.Pending != 0)
      Defect(from, "stack at the end");
    return;
  }
  const auto found = FIndex.find(address);
  if (found == FIndex.end()) Defect(from, "jump into an instruction");
  TState& known = FStates[found->second];
  if (known.Depth < 0) {
    known = state;
    FWork.push_back(found->second);
  } else if (!(known == state)) {
    Defect(address, "stack differs where paths meet");
  }
}

void TChecker::Flow(const TPart& part) {
  FStates.assign(FInstrs.size(), TState{});
  FWork.clear();
  Reach(part, part.Start, TState{0, 0, 0}, part.Start);
  while (!FWork.empty()) {
    const TInstr& in = FInstrs[FWork.front()];
    const TState state = FStates[FWork.front()];
    FWork.pop_front();
    if (state.Depth < in.Need) Defect(in.Address, "stack underflow");
    if (in.Returns &&
        (state.Depth != 0 || state.Loops != 0 || state.Tries != 0 || state.Pending != 0))
      Defect(in.Address, "stack at return");
    TState after{state.Depth + in.Delta, state.Loops + in.LoopDelta, state.Tries + in.TryDelta,
                 state.FinallyTries, state.Pending};
    if (after.Tries < 0) Defect(in.Address, "no try entry");
    if (after.Tries > MaxTryNesting) Defect(in.Address, "try nesting");
    TState caught = state; // where an error caught by a new entry continues
    if (in.Code == pcoEnterTry && in.FinallyTry) {
      after.FinallyTries |= uint64_t(1) << state.Tries;
      ++caught.Pending;
    } else if (in.Code == pcoLeaveTry) {
      const uint64_t bit = uint64_t(1) << after.Tries;
      if (after.FinallyTries & bit) ++after.Pending;
      after.FinallyTries &= ~bit;
    } else if (in.Code == pcoEndFinally) {
      if (state.Pending < 1) Defect(in.Address, "no finally part");
      --after.Pending;
    }
    FMaxDepth = std::max(FMaxDepth, after.Depth);
    if (in.FallsThrough) Reach(part, in.FallThroughTo, after, in.Address);
    if (in.Target) {
      TState jumped = after;
      jumped.Loops += in.TargetLoopDelta;
      Reach(part, in.Target, jumped, in.Address);
    }
    if (in.ExceptTarget) Reach(part, in.ExceptTarget, caught, in.Address);
  }
}

int32_t TChecker::Check(const TPart& part) {
  FInstrs.clear();
  FIndex.clear();
  try {
    for (int32_t address = part.Start; address < part.End;) {
      FIndex.emplace(address, FInstrs.size());
      FInstrs.push_back(Decode(part, address));
      address = FInstrs.back().Next;
    }
  } catch (const EQplProgramDefect&) {
    throw;
  } catch (const Exception& e) {
    // A read beyond the buffer's end or an undecodable operand.
    throw EQplProgramDefect(FInstrs.empty() ? part.Start : FInstrs.back().Next, e.Message());
  }
  Flow(part);
  return FMaxDepth;
}

} // namespace

int32_t ValidateProgram(const TQPlProgram& program, const TQplLibrary& library) {
  std::vector<TPart> parts;
  const auto add = [&](int32_t start, const TFrame& frame) {
    if (start < 1 || start > program.Size()) throw EQplProgramDefect(start, "start address");
    TPart part;
    part.Start = start;
    part.Frame = frame;
    parts.push_back(part);
  };
  for (int32_t u = 0; u < program.UnitCount(); ++u) {
    if (const TQplModule* module = program.GetModule(u)) {
      for (int32_t i = 0; i < module->ProcedureCount(); ++i)
        add(module->GetProcedure(i)->Address(), {module->GetProcedure(i), module, true});
    } else if (const auto* job = dynamic_cast<const TQplJob*>(program.GetUnit(u))) {
      add(job->Address(), {nullptr, nullptr, true});
      for (int32_t i = 0; i < job->BandCount(); ++i)
        add(job->GetBand(i)->Address(), {nullptr, nullptr, true});
    }
  }
  std::sort(parts.begin(), parts.end(),
            [](const TPart& a, const TPart& b) { return a.Start < b.Start; });
  for (size_t i = 0; i < parts.size(); ++i) {
    parts[i].End = i + 1 < parts.size() ? parts[i + 1].Start : program.Size() + 1;
    if (parts[i].End == parts[i].Start) throw EQplProgramDefect(parts[i].Start, "start address");
  }
  TChecker checker(program, library);
  int32_t maxDepth = 0;
  for (const TPart& part : parts)
    maxDepth = std::max(maxDepth, checker.Check(part));
  return maxDepth;
}

int32_t ValidateTokenStream(std::string_view tokens, const TQplLibrary& library,
                            TQplStreamKind kind) {
  const TQPlProgram program(tokens);
  TPart part;
  part.Start = 1;
  part.End = program.Size() + 1;
  part.EndDepth = kind == TQplStreamKind::Statements ? 0 : 1;
  TChecker checker(program, library);
  if (program.Size() == 0) {
    if (part.EndDepth != 0) throw EQplProgramDefect(1, "stack at the end");
    return 0;
  }
  return checker.Check(part);
}
