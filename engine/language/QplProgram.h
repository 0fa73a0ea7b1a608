// The compiled form of QuorvelPL: one byte buffer of p-code holding the instructions of
// every unit of a program, with the list of those units; and the check every program and
// token stream passes before it runs.
//
// Encoding (all numbers little-endian; addresses are 1-based byte positions):
//   operation code   16 bits
//   word operand     16 bits unsigned
//   long operand     32 bits signed
//   string operand   a long count of UTF-16 code units, then the units (no terminator)
//   literal operand  a 16-bit column type, then the value in its level-6 in-record form
//                    as the language type of that column type reads it:
//                      20 Integer   indicator byte (1 = a value), 8 bytes
//                       3 Real      indicator byte, 8-byte double
//                       5 Boolean   indicator byte, 1 byte
//                       6 Date      4 bytes (packed date)
//                      13 Time      indicator byte, 4 bytes
//                      17 DateTime  8 bytes
//                      18 String    indicator byte, 16-bit count n, n UTF-16 units
//   jump operand     a long displacement from the address after it:
//                    target = operand address + 4 + displacement
// pcoEnterTry's continue address is negative for a finally part: its except address is
// then where the finally part begins, which ends with pcoEndFinally.
// A token stream is the first Size bytes: the code of one condition, calculation or
// statement block, kept as a byte string and run on its own.
#pragma once

#include "QplBase.h"
#include "SysExceptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum TQplPCode : uint16_t {
  pcoPushLiteral = 1,       // literal                              +1
  pcoPushLocal = 2,         // word index, word subscripts s        -s +1
  pcoPushLocalRef = 3,      // as 2
  pcoPushParam = 4,         // as 2, a parameter of the procedure
  pcoPushParamRef = 5,      //
  pcoPushGlobal = 6,        // as 2, a global variable of the module
  pcoPushGlobalRef = 7,     //
  pcoAssign = 10,           // code kind, word index, word count or column
  pcoCallProcedure = 11,    // word unit (1-based), word procedure   -p +1
  pcoCallMember = 12,       // word class id, word member            -p (slot + p -> result)
  pcoCallDotProcedure = 13, // word dot procedure (1-based)        -p
  pcoPushColumn = 14,       // word relation index, word column      +1
  pcoChoice = 15,           // word item count n                    -n +1
  pcoReturn = 16,           //
  pcoJump = 18,             // jump
  pcoJumpTruePop = 19,      // jump                                 -1
  pcoJumpFalsePop = 20,     // jump                                 -1
  pcoJumpTrue = 21,         // jump
  pcoJumpFalse = 22,        // jump
  pcoForEachBegin = 23,     // word r, r words relation indexes, condition code
  pcoForEachNext = 24,      // (followed by pcoJump to the loop's end)
  pcoEnterTry = 25,         // long except address, long continue address
  pcoLeaveTry = 26,         //
  pcoPop = 27,              // word count n                         -n
  pcoPushEmpty = 28,        //                                      +1
  pcoAsObjectClass = 29,    //
  pcoDefineFont = 30,       //                                      -6
  pcoSetFont = 31,          // string font name
  pcoSqlUpdate = 32,        // string statement text
  pcoSqlSelect = 33,        // expression code, assignment, word relation index, condition code
  pcoPrintText = 34,        // word justification                   -2
  pcoLineBreak = 35,        //
  pcoPushActiveObject = 36, //                                     +1
  pcoAdd = 37,              //                                      -2 +1
  pcoSubtract = 38,
  pcoMultiply = 39,
  pcoDivide = 40,
  pcoAnd = 41,
  pcoOr = 42,
  pcoNot = 43,   //                                      -1 +1
  pcoEqual = 44, //                                      -2 +1
  pcoLess = 45,
  pcoLessOrEqual = 46,
  pcoGreater = 47,
  pcoGreaterOrEqual = 48,
  pcoNotEqual = 49,
  pcoEndFinally = 50,    // the end of a finally part: raises the error that entered it
  pcoLineMarker = 61423, // word unit (1-based), long source line
};

// The target kinds of pcoAssign.
enum TQplAssignKind : uint16_t {
  qakLocal = 2,
  qakParameter = 4,
  qakGlobal = 6,
  qakProperty = 8,
  qakColumn = 14,
};

// The justifications of pcoPrintText.
enum TQplJustification : uint16_t { tjuDefault, tjuLeft, tjuCenter, tjuRight, tjuTab };

class TQPlProgram {
public:
  // An empty program growing by 4096 bytes.
  TQPlProgram();
  // A program over a token stream (no units).
  explicit TQPlProgram(std::string_view tokens);
  ~TQPlProgram();
  TQPlProgram(const TQPlProgram&) = delete;
  TQPlProgram& operator=(const TQPlProgram&) = delete;

  // Size 0, units freed.
  void Clear();
  int32_t Size() const { return FSize; }
  // Differs between programs and changes whenever the program is emptied or gets a unit:
  // what is derived from a program (its check, its fused operations, which point at its
  // variables) holds only for the same program, generation and size.
  uint64_t Generation() const { return FGeneration; }
  // The first Size bytes.
  std::string TokenStream() const;

  // ---- units ----
  void AddUnit(std::unique_ptr<TQplUnit> unit);
  int32_t FindUnit(const std::string& name) const;
  TQplUnit* GetUnit(int32_t index) const { return FUnits.at(index).get(); }
  // The unit as a module; none when it is not one.
  TQplModule* GetModule(int32_t index) const;
  int32_t UnitCount() const { return static_cast<int32_t>(FUnits.size()); }
  // The last unit when it is a module.
  TQplModule* ActiveModule() const;
  // The last procedure of the active module.
  TQplProcedure* ActiveProcedure() const;
  // The last unit when it is a job.
  TQplJob* ActiveJob() const;
  // The last band of the active job.
  TQplBand* ActiveArea() const;

  // ---- appending ----
  void AppendPCode(TQplPCode code) { AppendWord(code); }
  void AppendTypeCode(int16_t typeCode) { AppendWord(static_cast<uint16_t>(typeCode)); }
  void AppendWord(uint16_t value);
  void AppendLongInt(int32_t value);
  // A long count of UTF-16 units and the units of the engine text.
  void AppendString(std::string_view value);
  // pcoPushLiteral, the type's column type and the value in place. The type must be a
  // language type (`TQvlDataType::GetQuorvelPLDataType` of its own column type); a null
  // value of a type without null byte is written as the type's default.
  void AppendLiteralValue(const TQvlDataType* dataType, const TQvlDataValue& dataValue);
  // pcoPushLiteral, 20, the assigned byte, the 8 value bytes.
  void AppendInt64Value(int64_t value, bool assigned = true);
  // pcoPushLiteral, 18, then the text (null when not assigned).
  void AppendStringLiteral(std::string_view value, bool assigned = true);
  // The code and the displacement for target (0 when target is 0: not yet known); the
  // address of the displacement operand.
  int32_t AppendJump(TQplPCode code, int32_t target);
  // Rewrites the displacement at address to reach target.
  void UpdateJump(int32_t address, int32_t target);
  void SetLongInt(int32_t address, int32_t value);
  void ReplaceWord(int32_t address, uint16_t value);
  void ReplacePCode(int32_t address, TQplPCode code) { ReplaceWord(address, code); }
  // The address where the bytes were appended.
  int32_t AppendCode(std::string_view bytes);
  // Size := address (a former size): everything after it is dropped.
  void CutCode(int32_t address);

  // ---- reading (at a 1-based position, which is advanced) ----
  // Past the end: "Unexpected end of program reached.." (a plain exception).
  TQplPCode ExtractPCode(int32_t& position) const;
  TQplPCode PeekPCode(int32_t position) const;
  // Past the end: "Unexpected end of program." (a plain exception).
  uint16_t ExtractWord(int32_t& position) const;
  int32_t ExtractLongInt(int32_t& position) const;
  int16_t ExtractLiteralType(int32_t& position) const;
  std::string ExtractString(int32_t& position) const;
  // Makes value refer to the literal's bytes in the buffer (read only) and gives its
  // language type; a literal that is no sound value of a language type raises
  // "Program is defect".
  void ExtractLiteral(int32_t& position, const TQvlDataType*& dataType, TQvlDataValue& value) const;
  const uint8_t* ExtractCodePtr(int32_t& position, int32_t size) const;
  const uint8_t* GetCodePtr(int32_t address) const;
  void RetractPCode(int32_t& position) const { position -= 2; }

  // The size of a sound literal of that column type at the address (after its column
  // type), or -1.
  int32_t LiteralSize(int16_t columnType, int32_t address) const;

  // ---- back-tracking ----
  void SaveState() { FStateStack.push_back(FSize); }
  void RestoreState();
  void ClearState() { FStateStack.pop_back(); }

  // The largest program: a longer one is refused with engine error 99.
  static constexpr int32_t MaxSize = 1 << 30;

private:
  uint8_t* Room(int32_t count);
  void CheckRead(int32_t position, int32_t count, const char* message) const;

  int32_t FSizeDelta;
  std::vector<uint8_t> FCode;
  int32_t FSize = 0;
  std::vector<std::unique_ptr<TQplUnit>> FUnits;
  std::vector<int32_t> FStateStack;
  uint64_t FGeneration;
};

// The expression code inside pcoForEachBegin and pcoSqlSelect runs as an SQL tree, so it
// holds only what such a tree can say: literals, columns, variables (without subscripts;
// read once when the statement starts), arithmetic, comparisons, "and", "or" and "not".
// The short-cut jumps of "and" and "or" (pcoJumpFalse/pcoJumpTrue before the right
// operand) belong to it and mean nothing to the tree.
struct TQplTreeItem {
  TQplPCode Code = pcoPushLiteral;
  int32_t Address = 0;  // of the instruction
  int32_t Operands = 0; // where its operands start
  // pcoPushColumn: relation index, column number; variable pushes: index, subscripts (0).
  uint16_t First = 0, Second = 0;
};
// Reads tree code from position up to end (where the first other instruction starts)
// and hands every item but the jumps to visit, in order; a whole condition ends before
// the next push (the code of the following statement). A sound tree is one scalar
// (wantScalar) or one comparison or logical combination; with allowEmpty no code at all
// is sound too. Answers the position after the code, or -1 with failAddress set when the
// code is no sound tree of the kind.
int32_t ReadTreeCode(const TQPlProgram& program, int32_t position, int32_t end, bool wantScalar,
                     bool allowEmpty, int32_t& failAddress,
                     const std::function<void(const TQplTreeItem&)>& visit);

// A program or token stream that fails the check: its message is "Program is defect"; the
// address and the reason say what was found.
class EQplProgramDefect : public Exception {
public:
  EQplProgramDefect(int32_t address, std::string reason);
  int32_t Address;
  std::string Reason;
};

// What a token stream must leave on the value stack.
enum class TQplStreamKind { Statements, Scalar, Boolean };

// Checks a compiled program before anything of it runs: every procedure, every job's own
// part and every band is decoded from its address to the next unit part (operation codes
// known; operands inside the code; literals sound values; jump targets on instruction
// starts of the same part; variable, parameter, unit, procedure, class, member and
// dot-procedure numbers that exist; relation indexes 1 to 254), and every path through it
// keeps the value stack, the open loops and the try entries consistent: no item taken
// that is not there, the same height wherever paths meet, nothing left at pcoReturn, and
// no path that runs off the end. Raises EQplProgramDefect; answers the most value-stack
// items a part needs.
int32_t ValidateProgram(const TQPlProgram& program, const TQplLibrary& library);

// The same for a token stream run on its own: no procedure, so no variables, parameters,
// procedure calls or pcoReturn; the end must be reached with nothing (statements) or one
// item (an expression) on the stack.
int32_t ValidateTokenStream(std::string_view tokens, const TQplLibrary& library,
                            TQplStreamKind kind);
