/*
 * Scans checked p-code and builds a table of fused operations, looked up by the address where a
 * sequence starts. Build first tries to match a sequence at each address through TScan, which
 * decodes operands and resolves integer variables to registers or storage. Later passes work on
 * the finished list: jumps are folded into assignments, line markers into the operation after
 * them, and then links are resolved and larger patterns recognised. The order of these passes
 * matters, because each relies on what the earlier ones have or have not yet changed. Positions
 * are 1-based with 0 for none, and become pointers only in the last pass, when the list has
 * stopped growing.
 */
#include "QplFastCode.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads checked code; every read is bounded by the code's size (a sequence that would run
// past it is simply not fused).
class TScan {
public:
  // Addresses are 1-based: code[0] is address 1, and the last valid address equals size.
  TScan(const uint8_t* code, int32_t size) : FCode(code), FSize(size) {}

  // The procedure and module of the part being scanned (none in a job).
  TQplProcedure* Procedure = nullptr;
  TQplModule* Module = nullptr;

  // The value of an integer local or global variable; none for anything else.
  TQvlDataValue* Variable(bool local, uint16_t index) const {
    // Types are compared by pointer, so the integer type is fetched once and any variable of
    // another type yields none.
    static const TQvlDataType* const IntType = TQvlDataType::GetQuorvelPLDataType(qctInt64);
    TQplVariable* variable = nullptr;
    if (local && Procedure && index < Procedure->LocalVariableCount())
      variable = Procedure->LocalVariable(index);
    else if (!local && Module && index < Module->GlobalVariableCount())
      variable = Module->GetVariable(index);
    return variable && variable->DataType() == IntType ? variable->DataValuePtr() : nullptr;
  }
  // The register of a local or parameter in frames of the procedure that have them; -1.
  int32_t Register(bool local, uint16_t index) const {
    if (!Procedure) return -1;
    const TQplProcedure::TRegisterLayout& layout = Procedure->RegisterLayout();
    const std::vector<int32_t>& registers = local ? layout.Local : layout.Parameter;
    return index < registers.size() ? registers[index] : -1;
  }

  // Moves at only on success. With a size of 10, a word at 9 passes (9 + 2 = 11, not above 11) and
  // takes bytes 9 and 10; at 10 it fails.
  bool Word(int32_t& at, uint16_t& value) const {
    if (at < 1 || at + 2 > FSize + 1) return false;
    std::memcpy(&value, FCode + at - 1, 2);
    at += 2;
    return true;
  }
  bool Long(int32_t& at, int32_t& value) const {
    if (at < 1 || at + 4 > FSize + 1) return false;
    std::memcpy(&value, FCode + at - 1, 4);
    at += 4;
    return true;
  }
  // A variable push without subscripts or a non-null integer literal.
  bool Operand(int32_t& at, TQplFastOperand& operand) const {
    int32_t p = at;
    uint16_t code, a, b;
    if (!Word(p, code)) return false;
    switch (code) {
    case pcoPushLocal:
    case pcoPushLocalRef:
    case pcoPushParam:
    case pcoPushParamRef:
    case pcoPushGlobal:
    case pcoPushGlobalRef:
      // The second word is the subscript count; anything but 0 means an array element, which is
      // not fused.
      if (!Word(p, a) || !Word(p, b) || b != 0) return false;
      // Relies on the order of the instruction codes: the local pushes come first, then the
      // parameter pushes, then the global ones.
      operand.Kind = code <= pcoPushLocalRef ? fokLocal
                     : code <= pcoPushParamRef ? fokParameter
                                               : fokGlobal;
      operand.Index = a;
      if (operand.Kind != fokGlobal) operand.Register = Register(operand.Kind == fokLocal, a);
      // A parameter has no fixed storage to point at, so it passes without a Value and its type is
      // not checked here. A local or global that is not an integer ends the match.
      if (operand.Kind != fokParameter &&
          !(operand.Value = Variable(operand.Kind == fokLocal, a)))
        return false;
      break;
    case pcoPushLiteral:
      // A literal takes 13 bytes: code word, type word, indicator byte and eight bytes of number.
      // Starting at address 1, p is 5 here and 14 afterwards. An indicator other than 1 is not
      // fused.
      if (!Word(p, a) || a != qctInt64 || p + 9 > FSize + 1 || FCode[p - 1] != 1) return false;
      operand.Kind = fokLiteral;
      std::memcpy(operand.Literal, FCode + p - 1, 9);
      p += 9;
      break;
    default:
      return false;
    }
    at = p;
    return true;
  }
  // pcoAssign to a variable without subscripts, then pcoPop 1.
  bool AssignPop(int32_t& at, TQplFastOp& op) const {
    int32_t p = at;
    uint16_t code, kind, index, count, pop, n;
    if (!Word(p, code) || code != pcoAssign || !Word(p, kind) || !Word(p, index) ||
        !Word(p, count) || count != 0 || !Word(p, pop) || pop != pcoPop || !Word(p, n) || n != 1)
      return false;
    if (kind != qakLocal && kind != qakParameter && kind != qakGlobal) return false;
    op.TargetKind = kind;
    op.Target = index;
    if (kind != qakGlobal) op.TargetRegister = Register(kind == qakLocal, index);
    if (kind != qakParameter && !(op.TargetValue = Variable(kind == qakLocal, index)))
      return false;
    at = p;
    return true;
  }
  // Takes one instruction code if it lies in the inclusive range first to last; at stays put
  // otherwise.
  bool Code(int32_t& at, uint16_t first, uint16_t last, uint16_t& code) const {
    int32_t p = at;
    if (!Word(p, code) || code < first || code > last) return false;
    at = p;
    return true;
  }

private:
  const uint8_t* FCode;
  int32_t FSize;
};

} // namespace

// Afterwards IsBuilt is false, and At must not be called, since it indexes the table without a
// check.
void TQplFastCode::Clear() {
  FIndex.clear();
  FOps.clear();
}

void TQplFastCode::Build(const TQPlProgram& program) {
  Clear();
  const int32_t size = program.Size();
  // Two entries more than the code has bytes: entry 0 is never used, and entry size + 1 lets the
  // address just after the last instruction be looked up. An empty program therefore still counts
  // as built.
  FIndex.assign(size_t(size) + 2, 0);
  if (size == 0) return;
  TScan scan(program.GetCodePtr(1), size);
  // Where each part (procedure, job, band) starts, to know whose variables its code names.
  struct TPart {
    int32_t Start;
    TQplProcedure* Procedure;
    TQplModule* Module;
  };
  std::vector<TPart> parts;
  for (int32_t u = 0; u < program.UnitCount(); ++u) {
    if (TQplModule* module = program.GetModule(u)) {
      for (int32_t i = 0; i < module->ProcedureCount(); ++i)
        parts.push_back({module->GetProcedure(i)->Address(), module->GetProcedure(i), module});
    } else if (auto* job = dynamic_cast<TQplJob*>(program.GetUnit(u))) {
      parts.push_back({job->Address(), nullptr, nullptr});
      for (int32_t b = 0; b < job->BandCount(); ++b)
        parts.push_back({job->GetBand(b)->Address(), nullptr, nullptr});
    }
  }
  std::sort(parts.begin(), parts.end(),
            [](const TPart& a, const TPart& b) { return a.Start < b.Start; });
  size_t part = 0;
  // Stores the position after the push, so it is 1-based and 0 can mean that no operation starts
  // at the address.
  const auto add = [&](int32_t address, const TQplFastOp& op) {
    FOps.push_back(op);
    FIndex[size_t(address)] = uint32_t(FOps.size());
  };
  // Every address is tried, not just instruction starts, so the scan needs no lengths for
  // instructions it does not fuse.
  for (int32_t address = 1; address + 2 <= size + 1; ++address) {
    // Parts are sorted by start, so one forward pass suffices. With parts at 1 and 40, addresses 1
    // to 39 use the first and the rest the second.
    while (part < parts.size() && parts[part].Start <= address) {
      scan.Procedure = parts[part].Procedure;
      scan.Module = parts[part].Module;
      ++part;
    }
    TQplFastOp op;
    int32_t p = address;
    uint16_t code;
    if (!scan.Word(p, code)) continue;
    if (code == pcoLineMarker) {
      int32_t line;
      if (!scan.Word(p, op.UnitId) || !scan.Long(p, line)) continue;
      op.Kind = fkMarker;
      op.Marked = true;
      op.LineNo = line;
      op.Next = p;
      add(address, op);
      continue;
    }
    if (code == pcoCallProcedure) {
      uint16_t unit, procedure;
      if (!scan.Word(p, unit) || !scan.Word(p, procedure)) continue;
      // The unit number in the code counts from 1, the procedure number from 0.
      op.Module = unit >= 1 && unit <= program.UnitCount() ? program.GetModule(unit - 1) : nullptr;
      if (!op.Module || procedure >= op.Module->ProcedureCount()) continue;
      op.Kind = fkCall;
      op.Procedure = op.Module->GetProcedure(procedure);
      op.Next = p;
      add(address, op);
      continue;
    }
    if (code == pcoReturn || (code >= pcoAdd && code <= pcoMultiply)) {
      op.Kind = code == pcoReturn ? fkReturn : fkStackBinary;
      op.Code = code;
      op.Next = p;
      add(address, op);
      continue;
    }
    if (code == pcoJump) {
      // The displacement counts from the byte after its own four bytes. For a jump at 20 the
      // operand is at 22, so a displacement of -16 gives 22 + 4 - 16 = 10, which is a backward
      // jump. The sum is made in 64 bits so that it cannot overflow.
      const int32_t operand = p;
      int32_t displacement;
      if (!scan.Long(p, displacement)) continue;
      op.Kind = fkJump;
      op.JumpTarget = int32_t(int64_t(operand) + 4 + displacement);
      op.StepOnJump = op.JumpTarget <= address;
      op.Next = p;
      add(address, op);
      continue;
    }
    if (code == pcoAssign) {
      // AssignPop reads the assignment's code itself, so it starts again from the address.
      p = address;
      if (!scan.AssignPop(p, op)) continue;
      op.Kind = fkAssignTop;
      op.Next = p;
      add(address, op);
      continue;
    }
    p = address;
    if (!scan.Operand(p, op.A)) continue;
    // target := A
    int32_t q = p;
    // The copy form is tried before a second operand is read; op.Code stays 0, which marks it as a
    // plain copy.
    if (scan.AssignPop(q, op)) {
      op.Kind = fkAssign;
      op.Next = q;
      add(address, op);
      continue;
    }
    if (!scan.Operand(p, op.B)) continue;
    uint16_t operation;
    q = p;
    if (scan.Code(q, pcoAdd, pcoMultiply, operation)) {
      op.Code = operation;
      int32_t r = q;
      // If the assignment does not match, the arithmetic is still fused as a push, and Next then
      // stops before the assignment so that it runs on its own.
      op.Kind = scan.AssignPop(r, op) ? fkAssign : fkPushBinary;
      op.Next = op.Kind == fkAssign ? r : q;
      add(address, op);
      continue;
    }
    if (scan.Code(q, pcoEqual, pcoNotEqual, operation)) {
      uint16_t jump;
      int32_t displacement;
      // A comparison without a popping jump after it gets no entry, since its result has to reach
      // the stack.
      if (!scan.Code(q, pcoJumpTruePop, pcoJumpFalsePop, jump)) continue;
      const int32_t operand = q;
      if (!scan.Long(q, displacement)) continue;
      op.Kind = fkCompareJump;
      op.Code = operation;
      op.JumpCode = jump;
      op.JumpTarget = int32_t(int64_t(operand) + 4 + displacement);
      // Measured from the first push of the sequence, so a jump back to the sequence's own start
      // counts as a step too.
      op.StepOnJump = op.JumpTarget <= address;
      op.Next = q;
      add(address, op);
    }
  }
  // Folding, to run fewer operations: an assignment takes the pcoJump after it (the end
  // of a loop's body); a line marker goes with the operation after it.
  const auto at = [&](int32_t address) -> TQplFastOp* {
    return address >= 1 && address <= size && FIndex[size_t(address)]
               ? &FOps[FIndex[size_t(address)] - 1]
               : nullptr;
  };
  // Must run before the markers are folded: a marked test still shows up as fkMarker here and is
  // left out, so its line is not skipped. Nothing is appended in this loop, which keeps the
  // pointers from at valid.
  for (TQplFastOp& op : FOps)
    if (const TQplFastOp* jump = op.Kind == fkAssign ? at(op.Next) : nullptr;
        jump && jump->Kind == fkJump) {
      op.JumpTarget = jump->JumpTarget;
      op.StepOnJump = jump->StepOnJump;
      // A loop's test at the target (no marker before it) runs straight on.
      if (const TQplFastOp* test = at(op.JumpTarget); test && test->Kind == fkCompareJump) {
        op.ThenCompare = FIndex[size_t(op.JumpTarget)];
        // The form is strict: v := v + 1 with a test starting with v qualifies, while v := 1 + v
        // stays an fkAssign.
        if (op.Code == pcoAdd && op.TargetKind == qakLocal && op.A.Kind == fokLocal &&
            op.A.Index == op.Target && op.B.Kind == fokLiteral && test->A.Kind == fokLocal &&
            test->A.Index == op.Target)
          op.Kind = fkCountLoop;
      }
    }
  for (int32_t address = 1; address <= size; ++address) {
    const TQplFastOp* marker = at(address);
    if (!marker || marker->Kind != fkMarker) continue;
    const TQplFastOp* next = at(marker->Next);
    // Of two markers in a row the first stays a plain marker, because the second is still unfolded
    // when the first is visited.
    if (!next || next->Kind == fkMarker) continue;
    // Copied by value, since push_back may move the list and leave next and marker dangling. The
    // original stays at its own address for jumps that land behind the marker.
    TQplFastOp folded = *next;
    folded.Marked = true;
    folded.UnitId = marker->UnitId;
    folded.LineNo = marker->LineNo;
    FOps.push_back(folded);
    FIndex[size_t(address)] = uint32_t(FOps.size());
  }
  // Where each operation goes on, found once.
  const auto position = [&](int32_t address) {
    return address >= 1 && address <= size ? FIndex[size_t(address)] : 0u;
  };
  // Done after the marker folding, so that a link to a marker's address reaches the folded copy. A
  // target outside the code or without an operation gives 0.
  for (TQplFastOp& op : FOps) {
    op.NextOp = position(op.Next);
    op.JumpOp = position(op.JumpTarget);
  }
  // A computed argument passed straight to a call of one integer parameter.
  for (TQplFastOp& push : FOps) {
    if (push.Kind != fkPushBinary || !push.NextOp) continue;
    const TQplFastOp& call = FOps[push.NextOp - 1];
    if (call.Kind == fkCall && !call.Marked && call.Procedure->ParameterCount() == 1 &&
        call.Procedure->RegisterLayout().AllRegisters)
      push.Kind = fkPushCall;
  }
  // Arithmetic on the two top items whose result is assigned at once: the assignment's
  // target in the arithmetic's operation, the assignment (run after it) at ThenCompare.
  for (TQplFastOp& arithmetic : FOps) {
    if (arithmetic.Kind != fkStackBinary || !arithmetic.NextOp) continue;
    const TQplFastOp& assign = FOps[arithmetic.NextOp - 1];
    // A marked assignment is kept apart, as running it inside the arithmetic would lose its line.
    if (assign.Kind != fkAssignTop || assign.Marked) continue;
    arithmetic.TargetKind = assign.TargetKind;
    arithmetic.Target = assign.Target;
    arithmetic.TargetRegister = assign.TargetRegister;
    arithmetic.TargetValue = assign.TargetValue;
    arithmetic.ThenCompare = arithmetic.NextOp;
  }
  // Loops of one assignment: test, body, count, and back to the test.
  for (TQplFastOp& count : FOps) {
    // The pattern is a ring: the count's ThenCompare is the test, the test's NextOp the body, and
    // the body's NextOp this very count. A folded jump in the body breaks it, as does an exit that
    // leads back to the test. The kind changes only on the test's unmarked entry; a copy made for
    // a marker stays an fkCompareJump.
    if (count.Kind != fkCountLoop || count.Marked) continue;
    TQplFastOp& test = FOps[count.ThenCompare - 1];
    if (test.Kind != fkCompareJump || test.Marked || !test.NextOp) continue;
    const TQplFastOp& body = FOps[test.NextOp - 1];
    if (body.Kind == fkAssign && !body.JumpTarget && body.NextOp &&
        &FOps[body.NextOp - 1] == &count && test.JumpOp != count.ThenCompare)
      test.Kind = fkForLoop;
  }
  // The links as pointers, now that the table no longer moves.
  const auto op = [&](uint32_t i) -> const TQplFastOp* { return i ? &FOps[i - 1] : nullptr; };
  for (TQplFastOp& o : FOps) {
    o.ToNext = op(o.NextOp);
    o.ToJump = op(o.JumpOp);
    o.ToThen = op(o.ThenCompare);
    if (o.Kind == fkCall) o.ToCallee = op(position(o.Procedure->Address()));
  }
}
