// Fused forms of the commonest p-code sequences, for runs outside the debugger.
//
// The compiler emits small stack instructions: `s := s + i` is a push of s, a push of i,
// an addition, an assignment and a pop; a counting loop's test is a push, a push, a
// comparison and a conditional jump. After a program has passed its check, every address
// where such a sequence starts gets one fused operation: operands are variables (local,
// parameter, global, without subscripts) or integer literals, read and written in place,
// and the value stack is not touched. A fused operation runs only when its operands are
// language integers (and not null where arithmetic or a comparison reads them); otherwise
// the instructions run one by one as compiled, so errors, conversions and null rules stay
// exactly those of the instructions. Line markers become fused operations that only
// record the position.
//
// The table is kept per address of the code: the interpreter only ever stands on
// instruction starts, so entries found inside operands are never consulted.
#pragma once

#include "QplProgram.h"

#include <cstdint>
#include <vector>

enum TQplFastKind : uint8_t {
  fkMarker = 1,  // a line marker
  fkAssign,      // target := A, or target := A op B; the value is not pushed
  fkCompareJump, // A cmp B, then the conditional jump with pop
  fkPushBinary,  // pushes A op B
  fkAssignTop,   // target := top; the top popped
  fkJump,        // pcoJump
  fkCall,        // pcoCallProcedure, the procedure and its module found beforehand
  fkReturn,      // pcoReturn
  fkStackBinary, // pcoAdd ... pcoMultiply on the two items on top
  // The end of a counting loop: v := v + literal, the jump back, and the loop's test
  // (v cmp B with its conditional jump) straight on: an fkAssign whose target is the
  // local it adds to, with ThenCompare testing that local.
  fkCountLoop,
  // A counting loop whose body is one fkAssign: the loop's test (an fkCompareJump), with
  // the body at its NextOp and the body's NextOp the loop's fkCountLoop. Runs the whole
  // loop over the variables' bytes found once; any operand that does not qualify hands
  // the operation where it stands back to the instructions.
  fkForLoop,
  // fkPushBinary whose value is the one argument of the fkCall after it (no marker
  // between); the call's operation is at NextOp.
  fkPushCall,
};

enum TQplFastOperandKind : uint8_t { fokLocal, fokParameter, fokGlobal, fokLiteral };

// Only integer variables are fused. A call that has registers (QplInterpreter.h) keeps its
// integer locals and parameters there, reached by the register's number in the frame;
// otherwise a local is storage of its procedure (a recursive call sets the caller's
// values aside in place), reached directly, and a parameter lives on the value stack and
// is looked up. A global is storage of its module.
struct TQplFastOperand {
  TQplFastOperandKind Kind = fokLiteral;
  uint16_t Index = 0;      // a parameter's index
  int32_t Register = -1;   // a local's or parameter's register in a frame that has them
  TQvlDataValue* Value = nullptr; // a local or global variable's value
  uint8_t Literal[9] = {}; // an integer literal: indicator byte 1, then the number
};

struct TQplFastOp {
  TQplFastKind Kind = fkMarker;
  uint16_t Code = 0;      // pcoAdd ... pcoMultiply, pcoEqual ... pcoNotEqual; 0: a copy
  uint16_t JumpCode = 0;  // pcoJumpTruePop or pcoJumpFalsePop
  uint16_t TargetKind = 0; // qakLocal, qakParameter or qakGlobal
  uint16_t Target = 0;     // a parameter's index
  int32_t TargetRegister = -1;          // a local's or parameter's register
  TQvlDataValue* TargetValue = nullptr; // a local or global variable's value
  TQplFastOperand A, B;
  int32_t Next = 0;       // the address after the sequence
  // fkCompareJump and fkJump: where the jump goes; fkAssign: where a pcoJump that
  // followed it goes (folded in), 0 for none.
  int32_t JumpTarget = 0;
  bool StepOnJump = false; // the jump goes backwards (a step of the step limit)
  // fkAssign with a jump folded in: the fkCompareJump at its target (1-based position in
  // the operations), run straight on; 0 for none. fkStackBinary followed by an
  // fkAssignTop: that assignment, run with it (its target copied into this operation's
  // target fields).
  uint32_t ThenCompare = 0;
  // The operations at Next and at JumpTarget (1-based positions), 0 for none.
  uint32_t NextOp = 0, JumpOp = 0;
  // A line marker recorded before the operation: fkMarker, or the marker before the
  // operation folded into it.
  bool Marked = false;
  uint16_t UnitId = 0;
  int32_t LineNo = 0;
  TQplProcedure* Procedure = nullptr; // fkCall
  TQplModule* Module = nullptr;
  // The operations at NextOp, JumpOp and ThenCompare, and for fkCall the one at the
  // called procedure's address: pointers into the finished table, none for 0.
  const TQplFastOp* ToNext = nullptr;
  const TQplFastOp* ToJump = nullptr;
  const TQplFastOp* ToThen = nullptr;
  const TQplFastOp* ToCallee = nullptr;
};

class TQplFastCode {
public:
  TQplFastCode() = default;
  // The operations point at each other: the table is never copied.
  TQplFastCode(const TQplFastCode&) = delete;
  TQplFastCode& operator=(const TQplFastCode&) = delete;

  // Builds the table for checked code (ValidateProgram passed); it points at the
  // program's variables, so it lives no longer than the program's generation.
  void Build(const TQPlProgram& program);
  void Clear();
  // The fused operation starting at the address, none.
  const TQplFastOp* At(int32_t address) const {
    const uint32_t i = FIndex[size_t(address)];
    return i ? &FOps[i - 1] : nullptr;
  }
  // The table's index (one entry per address, 0 none) and operations, for the dispatch.
  const uint32_t* Index() const { return FIndex.data(); }
  const TQplFastOp* Ops() const { return FOps.data(); }
  bool IsBuilt() const { return !FIndex.empty(); }

private:
  std::vector<uint32_t> FIndex;
  std::vector<TQplFastOp> FOps;
};
