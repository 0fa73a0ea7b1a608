/*
 * Tests the compiled form of programs, first as a byte stream that is written, patched, cut back
 * and read, then through the check that has to accept it before it runs. Positions in the stream
 * count from 1, and numbers are stored low byte first. Stream() lets a function write code and
 * returns the bytes, and DefectReason() checks them against a small library and turns the outcome
 * into a text to compare. ValidateTokenStream takes a single piece of code whose kind decides what
 * may be left on the stack, while ValidateProgram takes a whole program with its units and the
 * addresses of their procedures.
 */
#include "QplProgram.h"

#include "QplTestSupport.h"
#include "QvlCommon.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A library with one default class whose static member takes two arguments, and one dot
// procedure of one argument.
struct TTwoMemberLibrary {
  TQplLibrary Library;
  // System gets class identifier 1 and its member index 0, the two words the tests write after
  // pcoCallMember. ML becomes dot procedure number 1.
  TTwoMemberLibrary() {
    auto system = std::make_unique<TQplClass>("System", "System", nullptr, true);
    auto member = std::make_unique<TQplBuiltInProcedure>(
        1, "Two", TQvlDataType::GetQuorvelPLDataType(qctInt64), cmaStatic, "");
    TQplParameterList parameters;
    for (const char* name : {"a", "b"})
      parameters.push_back(std::make_unique<TQplParameter>(
          name, TQvlDataType::GetQuorvelPLDataType(qctInt64), tppIn));
    // The check needs the parameter count to know how many values a call takes from the stack, so
    // a change here shifts the expected reasons below.
    member->SetParameters(std::move(parameters));
    system->AddProcedure(std::move(member));
    Library.AddClass(std::move(system));
    // ML has no result type, so a call to it needs its argument but no empty slot for a result.
    auto dot = std::make_unique<TQplBuiltInProcedure>(1, "ML", nullptr, 0, "");
    TQplParameterList one;
    one.push_back(std::make_unique<TQplParameter>(
        "Value", TQvlDataType::GetQuorvelPLDataType(qctInt64), tppIn));
    dot->SetParameters(std::move(one));
    Library.AddDotProcedure(std::move(dot));
  }
};

} // namespace

TEST(QplProgram, LiteralEncodings) {
  TQPlProgram program;
  program.AppendInt64Value(1);
  // The layout is operation code, type code, a flag byte and the value: 01 00, then 14 00 for
  // qctInt64, 01, and eight bytes of value.
  EXPECT_EQ(Hex(program.TokenStream()), "01 00 14 00 01 01 00 00 00 00 00 00 00");

  program.Clear();
  program.AppendStringLiteral("abc");
  // 2 for the operation, 2 for the type, 1 flag, 2 for the count and 3 * 2 for the characters make
  // 13. The count is in characters, not bytes.
  EXPECT_EQ(program.Size(), 13);
  EXPECT_EQ(Hex(program.TokenStream()), "01 00 12 00 01 03 00 61 00 62 00 63 00");

  program.Clear();
  // With false as the second argument the flag byte is 0, but the count word is still written.
  program.AppendStringLiteral("", false);
  EXPECT_EQ(Hex(program.TokenStream()), "01 00 12 00 00 00 00");

  // Every language type through AppendLiteralValue, read back by ExtractLiteral.
  const std::pair<int16_t, std::string> values[] = {
      {qctInt64, "01 00 14 00 01 F9 FF FF FF FF FF FF FF"},
      {qctFloat, "01 00 03 00 01 00 00 00 00 00 00 F8 3F"},
      {qctBoolean, "01 00 05 00 01 01"},
      {qctWideString, "01 00 12 00 01 02 00 C9 00 2D 00"},
  };
  for (const auto& [code, bytes] : values) {
    const TQvlDataType* type = TQvlDataType::GetQuorvelPLDataType(code);
    TQvlDataValue value;
    if (code == qctInt64) type->SetInteger(value, -7);
    if (code == qctFloat) type->SetDouble(value, 1.5);
    if (code == qctBoolean) type->SetInteger(value, 1);
    if (code == qctWideString) type->SetWideString(value, u"É-");
    program.Clear();
    program.AppendLiteralValue(type, value);
    EXPECT_EQ(Hex(program.TokenStream()), bytes) << code;
    // The Extract methods take the position by reference and move it past what they read.
    // ExtractPCode steps from 1 to 3, and ExtractLiteral starts there with the type code.
    int32_t position = 1;
    EXPECT_EQ(program.ExtractPCode(position), pcoPushLiteral);
    const TQvlDataType* readType = nullptr;
    TQvlDataValue read;
    program.ExtractLiteral(position, readType, read);
    // Types are compared by pointer: reading must yield the very type object the value was written
    // with.
    EXPECT_EQ(readType, type);
    // One past the last byte means that the literal was read completely, with nothing left over.
    EXPECT_EQ(position, program.Size() + 1);
    EXPECT_EQ(TQvlDataType::Compare(read, value, readType, type, 0), qcrEqual) << code;
  }
  // Only language types are written as literals.
  EXPECT_THROW(
      program.AppendLiteralValue(TQvlDataType::GetDataType(qctInt16, true, 6), TQvlDataValue()),
      EQvlEngine);
}

TEST(QplProgram, JumpsAndPatching) {
  TQPlProgram program;
  // A jump to the instruction right after itself has displacement 0.
  const int32_t operand = program.AppendJump(pcoJump, 0);
  EXPECT_EQ(operand, 3);
  // AppendJump returned the position of the four-byte operand behind the two-byte operation code.
  // The target, Size() + 1 = 7, is where the next instruction will start, and displacements count
  // from there, so 7 - 7 = 0 is stored.
  program.UpdateJump(operand, program.Size() + 1);
  EXPECT_EQ(Hex(program.TokenStream()), "12 00 00 00 00 00");
  // Backwards.
  program.AppendJump(pcoJumpFalsePop, 1);
  // The second jump fills bytes 7 to 12, so its displacement counts from 13: 1 - 13 = -12, stored
  // as F4 FF FF FF.
  EXPECT_EQ(Hex(program.TokenStream()), "12 00 00 00 00 00 14 00 F4 FF FF FF");
  program.ReplaceWord(1, pcoJumpTrue);
  // SetLongInt stores the number as it is. Unlike UpdateJump it does not turn a target into a
  // displacement.
  program.SetLongInt(3, 2);
  EXPECT_EQ(Hex(program.TokenStream().substr(0, 6)), "15 00 02 00 00 00");
  // The stream has 12 bytes, and four bytes from position 10 would end at 13, so the write is
  // refused.
  EXPECT_THROW(program.SetLongInt(program.Size() - 2, 0), Exception);
}

TEST(QplProgram, CutCodeAndStates) {
  TQPlProgram program;
  program.AppendPCode(pcoPushEmpty);
  program.SaveState();
  program.AppendPCode(pcoPop);
  program.AppendWord(1);
  // RestoreState drops everything appended since SaveState, here the pop and its operand, and
  // returns to two bytes.
  program.RestoreState();
  EXPECT_EQ(program.Size(), 2);
  program.AppendPCode(pcoLineBreak);
  EXPECT_EQ(Hex(program.TokenStream()), "1C 00 23 00");
  const int32_t saved = program.Size();
  program.AppendString("Ár");
  // CutCode takes the length to keep, not the number of bytes to remove. The next instruction then
  // lands directly behind the kept code.
  program.CutCode(saved);
  program.AppendPCode(pcoNot);
  EXPECT_EQ(Hex(program.TokenStream()), "1C 00 23 00 2B 00");
  // A program made over a token stream grows when code is appended.
  TQPlProgram over(program.TokenStream());
  for (int i = 0; i < 5000; ++i)
    over.AppendPCode(pcoNot);
  // Each operation code takes two bytes, so 5000 of them add 10000 to the six bytes the program
  // started with.
  EXPECT_EQ(over.Size(), 6 + 10000);
  EXPECT_EQ(over.TokenStream().substr(0, 6), program.TokenStream());
}

TEST(QplProgram, ReadingPastTheEnd) {
  TQPlProgram program;
  program.AppendPCode(pcoSetFont);
  program.AppendString("Arial");
  int32_t position = 1;
  EXPECT_EQ(program.ExtractPCode(position), pcoSetFont);
  EXPECT_EQ(program.ExtractString(position), "Arial");
  // Runs one read and returns the message of its exception, so that a read that wrongly succeeds
  // shows up as "no error".
  const auto message = [&](const std::function<void()>& read) {
    try {
      read();
    } catch (const Exception& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  // Running out of code at an operation code has a message of its own with two dots; operands use
  // the one with a single dot.
  EXPECT_EQ(message([&] { program.ExtractPCode(position); }),
            "Unexpected end of program reached..");
  EXPECT_EQ(message([&] { program.ExtractWord(position); }), "Unexpected end of program.");
  // This is the position of the last byte, so only one of the four bytes needed is there.
  int32_t inside = program.Size();
  EXPECT_EQ(message([&] { program.ExtractLongInt(inside); }), "Unexpected end of program.");
  // A string count beyond the code.
  TQPlProgram damaged(std::string("\x1f\x00\xff\xff\xff\x7f", 6));
  // The string starts behind the two-byte operation code.
  int32_t at = 3;
  EXPECT_EQ(message([&] { damaged.ExtractString(at); }), "Unexpected end of program.");
}

TEST(QplProgram, UnitsAndActiveObjects) {
  TQPlProgram program;
  EXPECT_EQ(program.ActiveModule(), nullptr);
  program.AddUnit(std::make_unique<TQplJob>("Report", "Report.job"));
  program.ActiveJob()->AddBand(std::make_unique<TQplBand>(takData));
  EXPECT_EQ(program.ActiveArea()->AreaKind(), takData);
  program.AddUnit(std::make_unique<TQplModule>("Main", "Main.qpl"));
  // The unit added last is the active one. Since that is now a module, there is no active job any
  // more, although the job is still unit 0.
  EXPECT_EQ(program.ActiveJob(), nullptr);
  program.ActiveModule()->AddProcedure(std::make_unique<TQplProcedure>(1, "Run", nullptr, 0, ""));
  EXPECT_EQ(program.ActiveProcedure()->Name(), "Run");
  EXPECT_EQ(program.FindUnit("main"), 1);
  // Unit 0 exists but is a job, so asking for it as a module gives null.
  EXPECT_EQ(program.GetModule(0), nullptr);
  program.Clear();
  EXPECT_EQ(program.UnitCount(), 0);
}

// ---- the check before running ----------------------------------------------------------

namespace {

// A token stream built by a function over a program.
std::string Stream(const std::function<void(TQPlProgram&)>& build) {
  TQPlProgram program;
  build(program);
  return program.TokenStream();
}

// Returns the reason for the refusal, or "sound" if the check passes. The message of the exception
// must be the same for each defect; only Reason tells them apart.
std::string DefectReason(std::string_view tokens, TQplStreamKind kind) {
  TTwoMemberLibrary fixture;
  try {
    ValidateTokenStream(tokens, fixture.Library, kind);
  } catch (const EQplProgramDefect& e) {
    EXPECT_EQ(std::string(e.what()), "Program is defect");
    return e.Reason;
  }
  return "sound";
}

} // namespace

TEST(QplProgramCheck, SoundStreamsPass) {
  TTwoMemberLibrary fixture;
  // a + b * 2 > 3 or c = 'x', as the compiler lays it out (columns for the variables).
  const std::string condition = Stream([](TQPlProgram& p) {
    // pcoPushColumn has two operands, the relation index and the column number within that
    // relation.
    p.AppendPCode(pcoPushColumn), p.AppendWord(1), p.AppendWord(1);
    p.AppendPCode(pcoPushColumn), p.AppendWord(1), p.AppendWord(2);
    p.AppendInt64Value(2);
    p.AppendPCode(pcoMultiply);
    p.AppendPCode(pcoAdd);
    p.AppendInt64Value(3);
    p.AppendPCode(pcoGreater);
    // If the left side is true, the jump skips the right side and keeps its value on the stack.
    // Both paths therefore reach the end with one value: the kept one, or the result of pcoOr.
    const int32_t exit = p.AppendJump(pcoJumpTrue, 0);
    p.AppendPCode(pcoPushColumn), p.AppendWord(2), p.AppendWord(1);
    p.AppendStringLiteral("x");
    p.AppendPCode(pcoEqual);
    p.AppendPCode(pcoOr);
    // The target is the position just behind the last instruction, which the check accepts as the
    // end of the stream.
    p.UpdateJump(exit, p.Size() + 1);
  });
  // The result is the greatest stack height: a, b and 2 are on the stack together before the
  // multiplication.
  EXPECT_EQ(ValidateTokenStream(condition, fixture.Library, TQplStreamKind::Boolean), 3);
  // The same code leaves one value behind, which a stream of statements must not do.
  EXPECT_EQ(DefectReason(condition, TQplStreamKind::Statements), "stack at the end");

  // Statements: a built-in call, a loop over a table, a try block, a dot procedure.
  const std::string statements = Stream([](TQPlProgram& p) {
    p.AppendPCode(pcoLineMarker), p.AppendWord(0), p.AppendLongInt(1);
    // The empty slot receives the result and has to lie below the arguments. The call takes the
    // two arguments away and leaves this slot, which the pop then removes.
    p.AppendPCode(pcoPushEmpty);
    p.AppendInt64Value(1);
    p.AppendInt64Value(2);
    p.AppendPCode(pcoCallMember), p.AppendWord(1), p.AppendWord(0);
    p.AppendPCode(pcoPop), p.AppendWord(1);
    // The operands are the number of relations, 1, and then the relation index, 3. The condition
    // code follows directly and runs up to pcoForEachNext.
    p.AppendPCode(pcoForEachBegin), p.AppendWord(1), p.AppendWord(3);
    p.AppendPCode(pcoPushColumn), p.AppendWord(3), p.AppendWord(1);
    p.AppendInt64Value(0);
    p.AppendPCode(pcoGreater);
    // The position of pcoForEachNext is kept because the jump at the end of the body leads back
    // here, not to the condition.
    const int32_t loop = p.Size() + 1;
    p.AppendPCode(pcoForEachNext);
    // The check wants a jump directly behind pcoForEachNext. It leads out of the loop, and the
    // body starts after it.
    const int32_t exit = p.AppendJump(pcoJump, 0);
    p.AppendInt64Value(5);
    // An assignment leaves the assigned value on the stack, so the pop after it is needed to get
    // back to the height at the start of the body.
    p.AppendPCode(pcoAssign), p.AppendWord(qakColumn), p.AppendWord(3), p.AppendWord(2);
    p.AppendPCode(pcoPop), p.AppendWord(1);
    p.AppendJump(pcoJump, loop);
    p.UpdateJump(exit, p.Size() + 1);
    p.AppendPCode(pcoEnterTry);
    const int32_t except = p.Size() + 1;
    // Both addresses are placeholders of four bytes each, filled in once the code behind them has
    // been written.
    p.AppendLongInt(0), p.AppendLongInt(0);
    p.AppendInt64Value(10);
    p.AppendPCode(pcoCallDotProcedure), p.AppendWord(1);
    // The normal path has to end the try block itself before it jumps over the handler.
    p.AppendPCode(pcoLeaveTry);
    const int32_t end = p.AppendJump(pcoJump, 0);
    // Try addresses are positions in the stream, not displacements like the operands of jumps. The
    // first is the start of the handler.
    p.SetLongInt(except, p.Size() + 1);
    p.AppendPCode(pcoLineBreak);
    p.UpdateJump(end, p.Size() + 1);
    // The second address lies four bytes behind the first and gets the position after the whole
    // try statement.
    p.SetLongInt(except + 4, p.Size() + 1);
  });
  // The deepest point is the built-in call, with the result slot and two arguments.
  EXPECT_EQ(ValidateTokenStream(statements, fixture.Library, TQplStreamKind::Statements), 3);
  EXPECT_EQ(ValidateTokenStream("", fixture.Library, TQplStreamKind::Statements), 0);
}

TEST(QplProgramCheck, DamagedStreamsAreRefused) {
  // Each case pairs a function that writes damaged code with the exact reason expected, so a
  // stream must fail at the intended test and not at an earlier one.
  const std::pair<std::function<void(TQPlProgram&)>, std::string> cases[] = {
      {[](TQPlProgram& p) { p.AppendPCode(TQplPCode(8)); }, "operation code"},
      {[](TQPlProgram& p) { p.AppendPCode(TQplPCode(999)); }, "operation code"},
      {[](TQPlProgram& p) {
         p.AppendWord(1);
         p.AppendWord(20);
         // Written as a word, this gives the flag byte and a single byte of value where qctInt64
         // needs eight.
         p.AppendWord(1);
       },
       "literal"},
      {[](TQPlProgram& p) {
         p.AppendWord(1);
         // The type code 2 is not accepted in a literal, whatever follows it.
         p.AppendWord(2);
         p.AppendWord(1);
       },
       "literal"},
      {[](TQPlProgram& p) {
         p.AppendStringLiteral("abc");
         // The count still says three characters, but only five of their six bytes are left.
         p.CutCode(p.Size() - 1);
       },
       "literal"},
      {[](TQPlProgram& p) {
         p.AppendWord(1);
         p.AppendWord(20);
         // The nine bytes have the right length for a flag and an integer, so it is the flag value
         // 2 that is refused.
         p.AppendCode(std::string(9, 2));
       },
       "literal"},
      {[](TQPlProgram& p) { p.AppendPCode(pcoAdd); }, "stack underflow"},
      {[](TQPlProgram& p) {
         p.AppendInt64Value(1);
         p.AppendPCode(pcoPop);
         p.AppendWord(2);
       },
       "stack underflow"},
      {[](TQPlProgram& p) {
         p.AppendInt64Value(1);
         p.AppendInt64Value(1);
       },
       "stack at the end"},
      {[](TQPlProgram& p) {
         // A stream checked by itself belongs to no procedure, so even local variable 0 does not
         // exist.
         p.AppendPCode(pcoPushLocal);
         p.AppendWord(0);
         p.AppendWord(0);
       },
       "variable index"},
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoCallProcedure);
         p.AppendWord(1);
         p.AppendWord(0);
       },
       "procedure"},
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoPushEmpty);
         p.AppendPCode(pcoCallMember);
         p.AppendWord(2);
         p.AppendWord(0);
       },
       "class member"},
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoPushEmpty);
         p.AppendPCode(pcoCallMember);
         // Class 1 exists, but its only member has index 0.
         p.AppendWord(1);
         p.AppendWord(1);
       },
       "class member"},
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoPushEmpty);
         // There is a result slot and one argument, but the member takes two, so the call lacks
         // one value.
         p.AppendInt64Value(1);
         p.AppendPCode(pcoCallMember);
         p.AppendWord(1);
         p.AppendWord(0);
       },
       "stack underflow"},
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoCallDotProcedure);
         p.AppendWord(2);
       },
       "dot procedure"},
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoPushColumn);
         p.AppendWord(255);
         p.AppendWord(1);
       },
       "relation index"},
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoPushColumn);
         p.AppendWord(1);
         // Column numbers start at 1.
         p.AppendWord(0);
       },
       "column number"},
      {[](TQPlProgram& p) {
         p.AppendInt64Value(1);
         p.AppendPCode(pcoAssign);
         p.AppendWord(0);
         p.AppendWord(0);
         p.AppendWord(0);
         p.AppendPCode(pcoPop);
         p.AppendWord(1);
       },
       "assignment kind"},
      {[](TQPlProgram& p) { p.AppendJump(pcoJump, 2); }, "jump into an instruction"},
      {[](TQPlProgram& p) { p.AppendJump(pcoJump, 100); }, "jump"},
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoJump);
         // Written as a difference because 2147483648 does not fit an int. The target would lie
         // far before the start of the stream.
         p.AppendLongInt(-2147483647 - 1);
       },
       "jump"},
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoJump);
         // Added to the position after the jump, 7, this exceeds the signed 32-bit range, so the
         // target must not be computed in that width.
         p.AppendLongInt(2147483647);
       },
       "jump"},
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoJump);
         // Only two of the four operand bytes are there.
         p.AppendWord(0);
       },
       "operand beyond the end"},
      // Paths meeting with different heights: "if c then push".
      {[](TQPlProgram& p) {
         // The jump takes the condition off the stack and arrives with height 0, while the other
         // path has pushed 2 and arrives with height 1.
         p.AppendInt64Value(1);
         const int32_t j = p.AppendJump(pcoJumpFalsePop, 0);
         p.AppendInt64Value(2);
         p.UpdateJump(j, p.Size() + 1);
         p.AppendPCode(pcoPushEmpty);
       },
       "stack differs where paths meet"},
      {[](TQPlProgram& p) {
         // The first pass reaches the push with height 0, the jump back with height 1.
         const int32_t l = p.Size() + 1;
         p.AppendPCode(pcoPushEmpty);
         p.AppendJump(pcoJump, l);
       },
       "stack differs where paths meet"},
      {[](TQPlProgram& p) { p.AppendPCode(pcoReturn); }, "return outside a procedure"},
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoEnterTry);
         // Position 5 lies within the operands of pcoEnterTry itself, which fill bytes 3 to 10.
         p.AppendLongInt(5);
         p.AppendLongInt(0);
         p.AppendPCode(pcoLeaveTry);
       },
       "try addresses"},
      {[](TQPlProgram& p) { p.AppendPCode(pcoLeaveTry); }, "no try entry"},
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoEnterTry);
         // Address 0 is accepted for both; what is refused is the try block still open at the end.
         p.AppendLongInt(0);
         p.AppendLongInt(0);
       },
       "stack at the end"},
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoEnterTry);
         // pcoLeaveTry fills bytes 11 and 12, so 12 points at its second byte.
         p.AppendLongInt(12);
         p.AppendLongInt(0);
         p.AppendPCode(pcoLeaveTry);
       },
       "jump into an instruction"},
      // A loop without its jump, a loop condition that is no comparison, "and" inside it.
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoForEachBegin);
         p.AppendWord(1);
         p.AppendWord(1);
         p.AppendPCode(pcoForEachNext);
         p.AppendPCode(pcoLineBreak);
       },
       "loop"},
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoForEachBegin);
         p.AppendWord(1);
         p.AppendWord(1);
         p.AppendInt64Value(1);
         p.AppendPCode(pcoForEachNext);
         p.AppendJump(pcoJump, 0);
       },
       "condition code"},
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoForEachBegin);
         p.AppendWord(0);
       },
       "relation count"},
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoForEachBegin);
         p.AppendWord(1);
         p.AppendWord(1);
         const int32_t l = p.Size() + 1;
         p.AppendPCode(pcoForEachNext);
         const int32_t e = p.AppendJump(pcoJump, 0);
         p.AppendJump(pcoJump, l);
         // The way out leads back to pcoForEachNext. There the loop is open on one path and
         // already finished on the other, so their stacks differ.
         p.UpdateJump(e, l);
       },
       "stack differs where paths meet"},
      {[](TQPlProgram& p) {
         p.AppendInt64Value(1);
         p.AppendInt64Value(1);
         p.AppendPCode(pcoPrintText);
         p.AppendWord(4);
       },
       "justification"},
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoChoice);
         p.AppendWord(1);
       },
       "choice"},
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoSqlUpdate);
         // The operand announces 100, but no code follows it.
         p.AppendLongInt(100);
       },
       "operand beyond the end"},
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoLineMarker);
         // A stream without units accepts unit number 0 in a line marker, but not 1.
         p.AppendWord(1);
         p.AppendLongInt(1);
       },
       "unit number"},
      {[](TQPlProgram& p) {
         p.AppendPCode(pcoSqlSelect);
         p.AppendInt64Value(1);
       },
       "operand beyond the end"},
  };
  for (const auto& [build, reason] : cases)
    EXPECT_EQ(DefectReason(Stream(build), TQplStreamKind::Statements), reason) << reason;
  EXPECT_EQ(DefectReason("", TQplStreamKind::Scalar), "stack at the end");
  // An operation code takes two bytes, and only one is there.
  EXPECT_EQ(DefectReason(std::string("\x01", 1), TQplStreamKind::Scalar),
            "operation code beyond the end");
}

TEST(QplProgramCheck, ProgramsArePartitionedByTheirUnits) {
  TTwoMemberLibrary fixture;
  TQPlProgram program;
  auto module = std::make_unique<TQplModule>("Main", "Main.qpl");
  auto first = std::make_unique<TQplProcedure>(1, "First", nullptr, 0, "");
  TQplParameterList parameters;
  parameters.push_back(
      std::make_unique<TQplParameter>("p", TQvlDataType::GetQuorvelPLDataType(qctInt64), tppIn));
  first->SetParameters(std::move(parameters));
  first->AddLocalVariable(
      std::make_unique<TQplVariable>("v", TQvlDataType::GetQuorvelPLDataType(qctInt64)));
  module->AddGlobalVariable(
      std::make_unique<TQplVariable>("g", TQvlDataType::GetQuorvelPLDataType(qctInt64)));
  // The module is about to take ownership. Moving the pointer does not move the procedure, so this
  // address stays valid while the program keeps its unit.
  TQplProcedure* firstPtr = first.get();
  module->AddProcedure(std::move(first));
  module->AddProcedure(std::make_unique<TQplProcedure>(2, "Second", nullptr, 0, ""));
  TQplProcedure* second = module->GetProcedure(1);
  program.AddUnit(std::move(module));

  // First: v := p + g; Second: First(1)
  firstPtr->SetAddress(program.Size() + 1);
  // Code numbers units from 1, so the module is unit 1 here and in the call below, although it has
  // index 0 in the program.
  program.AppendPCode(pcoLineMarker), program.AppendWord(1), program.AppendLongInt(2);
  program.AppendPCode(pcoPushParam), program.AppendWord(0), program.AppendWord(0);
  program.AppendPCode(pcoPushGlobal), program.AppendWord(0), program.AppendWord(0);
  program.AppendPCode(pcoAdd);
  program.AppendPCode(pcoAssign), program.AppendWord(qakLocal), program.AppendWord(0),
      program.AppendWord(0);
  program.AppendPCode(pcoPop), program.AppendWord(1);
  program.AppendPCode(pcoReturn);
  second->SetAddress(program.Size() + 1);
  program.AppendInt64Value(1);
  // The operands are unit 1 and procedure index 0, which is First. Its argument is still on the
  // stack after the call, and the pop removes it.
  program.AppendPCode(pcoCallProcedure), program.AppendWord(1), program.AppendWord(0);
  program.AppendPCode(pcoPop), program.AppendWord(1);
  program.AppendPCode(pcoReturn);
  EXPECT_EQ(ValidateProgram(program, fixture.Library), 2);

  // Second without its return runs off its end.
  program.CutCode(program.Size() - 2);
  try {
    ValidateProgram(program, fixture.Library);
    FAIL();
  } catch (const EQplProgramDefect& e) {
    EXPECT_EQ(e.Reason, "runs off the end");
  }
  program.AppendPCode(pcoReturn);
  // A jump from Second into First's code is refused.
  program.CutCode(program.Size() - 2);
  // The target is the start of a real instruction, but it belongs to another procedure, and a jump
  // must stay within its own part.
  program.AppendJump(pcoJump, firstPtr->Address());
  EXPECT_THROW(ValidateProgram(program, fixture.Library), EQplProgramDefect);
  // Two parts at one address.
  second->SetAddress(firstPtr->Address());
  EXPECT_THROW(ValidateProgram(program, fixture.Library), EQplProgramDefect);
}
