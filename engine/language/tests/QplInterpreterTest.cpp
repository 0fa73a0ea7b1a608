#include "QplCompiler.h"
#include "AnsiCodePage.h"
#include "QplInterpreter.h"
#include "QplSystem.h"

#include "QplTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Compiles modules and runs their procedures; globals are read back by name.
struct TRunFixture : ::testing::Test {
  TFakeEnvironment Environment;
  TQplCompiler Compiler{&Environment};
  TQPlProgram Program;
  TQplContext Context{&QplSystemLibrary(), nullptr};
  TQplInterpreter Interpreter;

  void Compile(const std::string& source, const std::string& second = {}) {
    TQplUnitList units{{"Modul1.qpl", "", "", source}};
    if (!second.empty()) units.push_back({"Modul2.qpl", "", "", second});
    Compiler.Compile(units, "", &Environment, &Program);
  }
  void Start(const std::string& procedure, const std::string& units = "Modul1") {
    Interpreter.StartProcedure(procedure, &Context, &Program, units);
  }
  void RunMain(const std::string& source) {
    Compile(source);
    Start("Main");
    Interpreter.Run(tdmRun);
    EXPECT_EQ(Interpreter.DebugState(), tdsNone);
  }
  TQplVariable* Global(const std::string& name, int32_t unit = 0) {
    TQplModule* module = Program.GetModule(unit);
    return module->GetVariable(module->FindGlobalVariable(name));
  }
  int64_t Int(const std::string& name, int32_t unit = 0) {
    TQplVariable* v = Global(name, unit);
    return v->DataType()->GetInteger(*v->DataValuePtr());
  }
  std::string Text(const std::string& name) {
    TQplVariable* v = Global(name);
    return WideToUtf8(v->DataType()->ConvertToString(*v->DataValuePtr()));
  }
};

} // namespace

TEST_F(TRunFixture, StatementsLoopsAndChoice) {
  RunMain("vardef n, s, r, w, c: integer;\r\nvardef t: string;\r\n"
          "procedure Main;\r\n"
          "  vardef i: integer;\r\n"
          "  for i := 1 to 10 do s := s + i; next;\r\n"
          "  while n < 5 do n := n + 2; end;\r\n"
          "  repeat r := r + 1; until r >= 3;\r\n"
          "  if s = 55 and not (n = 5) then w := 1; elseif s = 55 then w := 2; else w := 3; end;\r\n"
          "  c := Choice(2, 10, 20, 30);\r\n"
          "  t := 'a' + 'b';\r\n"
          "endproc;\r\n");
  EXPECT_EQ(Int("s"), 55);
  EXPECT_EQ(Int("n"), 6);
  EXPECT_EQ(Int("r"), 3);
  EXPECT_EQ(Int("w"), 1);
  EXPECT_EQ(Int("c"), 20);
  EXPECT_EQ(Text("t"), "ab");
}

TEST_F(TRunFixture, CallsRecursionResultsAndVarParameters) {
  RunMain("vardef f, total, d: integer;\r\nvardef name: string;\r\n"
          "procedure Fib(n: integer): integer;\r\n"
          "  if n < 2 then Result := n; else Result := Fib(n - 1) + Fib(n - 2); end;\r\n"
          "endproc;\r\n"
          // a local of a recursive procedure belongs to its own call
          "procedure Depth(n: integer): integer;\r\n"
          "  vardef mine: integer;\r\n"
          "  mine := n;\r\n"
          "  if n > 0 then Result := Depth(n - 1) + mine; else Result := 0; end;\r\n"
          "endproc;\r\n"
          "procedure Add(var sum: integer; var s: string; v: integer);\r\n"
          "  sum := sum + v; s := s + 'xyz long text that needs more room';\r\n"
          "endproc;\r\n"
          "procedure Main;\r\n"
          "  f := Fib(15);\r\n"
          "  d := Depth(4);\r\n"
          "  Add(total, name, 5); Add(total, name, 7);\r\n"
          "endproc;\r\n");
  EXPECT_EQ(Int("f"), 610);
  EXPECT_EQ(Int("d"), 10);
  EXPECT_EQ(Int("total"), 12);
  EXPECT_EQ(Text("name"), "xyz long text that needs more roomxyz long text that needs more room");
}

TEST_F(TRunFixture, GlobalsBelongToTheirModule) {
  // The second module is the program's last unit; the first module's procedure still
  // reaches its own globals.
  Compile("vardef g: integer;\r\nprocedure Main;\r\n  g := 1;\r\nendproc;\r\n",
          "vardef h, g: integer;\r\nprocedure Other;\r\n  h := 5; g := 7;\r\nendproc;\r\n");
  Start("Main", "Modul2, Modul1");
  Interpreter.Run(tdmRun);
  EXPECT_EQ(Int("g", 0), 1);
  EXPECT_EQ(Int("g", 1), 0);
  Start("Other", "Modul1, Modul2");
  Interpreter.Run(tdmRun);
  EXPECT_EQ(Int("g", 0), 1);
  EXPECT_EQ(Int("g", 1), 7);
  EXPECT_EQ(Int("h", 1), 5);
}

TEST_F(TRunFixture, ArraysAreCheckedPerDimension) {
  RunMain("vardef a: integer[2, 3];\r\nvardef x, y: integer;\r\n"
          "procedure Main;\r\n  a[1, 3] := 42; a[2, 0] := 7;\r\n"
          "  x := a[1, 3]; y := a[2, 0];\r\nendproc;\r\n");
  EXPECT_EQ(Int("x"), 42);
  EXPECT_EQ(Int("y"), 7);
  // (0, 4) would lie inside the flat storage, but 4 is beyond the second bound.
  Program.Clear();
  for (const char* body : {"a[0, 4] := 1;", "x := a[3, 0];", "x := a[-1, 0];"}) {
    SCOPED_TRACE(body);
    Compile(std::string("vardef a: integer[2, 3];\r\nvardef x: integer;\r\nprocedure Main;\r\n") +
            body + "\r\nendproc;\r\n");
    Start("Main");
    EXPECT_EQ(Raised([&] { Interpreter.Run(tdmRun); }).second, 81);
    Program.Clear();
  }
}

TEST_F(TRunFixture, TryExceptFinallyUnwind) {
  RunMain("vardef a, b, c, d, e: integer;\r\n"
          "procedure Fail(n: integer);\r\n  vardef x: integer;\r\n"
          "  x := n / 0;\r\nendproc;\r\n"
          "procedure Main;\r\n"
          // an error deep in calls lands in the caller's except part, the stack unwound
          "  try a := 1; Fail(3); a := 2; except a := a + 10; end;\r\n"
          "  try b := 1; except b := 2; finally c := 3; end;\r\n"
          // an error in the except part still runs the finally part, then leaves
          "  try try Fail(1); except Fail(2); finally d := 4; end; except e := 5; end;\r\n"
          "endproc;\r\n");
  EXPECT_EQ(Int("a"), 11);
  EXPECT_EQ(Int("b"), 1);
  EXPECT_EQ(Int("c"), 3);
  EXPECT_EQ(Int("d"), 4);
  EXPECT_EQ(Int("e"), 5);
}

TEST_F(TRunFixture, FinallyRunsAndRaisesAgain) {
  Compile("vardef f: integer;\r\nprocedure Main;\r\n"
          "  try f := 1 / 0; finally f := 9; end;\r\n  f := 100;\r\nendproc;\r\n");
  Start("Main");
  const auto raised = Raised([&] { Interpreter.Run(tdmRun); });
  EXPECT_NE(raised.second, -1);
  EXPECT_NE(raised.second, 0) << raised.first; // the engine error itself
  EXPECT_EQ(Int("f"), 9);
  EXPECT_EQ(Interpreter.DebugState(), tdsNone);
}

TEST_F(TRunFixture, ComparisonsOfMismatchedTypesRaise) {
  // A number against a text: an error, not a false comparison.
  TQPlProgram tokens;
  tokens.AppendInt64Value(1);
  tokens.AppendStringLiteral("x");
  tokens.AppendPCode(pcoLess);
  ValidateTokenStream(tokens.TokenStream(), QplSystemLibrary(), TQplStreamKind::Boolean);
  EXPECT_EQ(Raised([&] { Interpreter.EvaluateBooleanExpression(tokens, &Context); }).second, 44);
}

TEST_F(TRunFixture, TraceIntoAndStepOver) {
  Compile("vardef n: integer;\r\n"
          "procedure Inner;\r\n  n := n + 1;\r\n  n := n + 1;\r\nendproc;\r\n"
          "procedure Main;\r\n  Inner;\r\n  n := n + 10;\r\nendproc;\r\n");
  Start("Main");
  std::vector<int32_t> lines;
  for (TQplDebugMode mode = tdmTraceInto;;) {
    Interpreter.Run(mode);
    if (Interpreter.DebugState() != tdsBreaked) break;
    uint16_t unit;
    int32_t line;
    Interpreter.GetCurrentSourceLocation(unit, line);
    EXPECT_EQ(unit, 1);
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<int32_t>{7, 3, 4, 8}));
  EXPECT_EQ(Int("n"), 12);
  EXPECT_EQ(Interpreter.Program(), nullptr);

  lines.clear();
  Start("Main");
  for (;;) {
    Interpreter.Run(tdmStepOver);
    if (Interpreter.DebugState() != tdsBreaked) break;
    uint16_t unit;
    int32_t line;
    Interpreter.GetCurrentSourceLocation(unit, line);
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(Int("n"), 24);
}

TEST_F(TRunFixture, StartErrorsAndStackOverflow) {
  Compile("procedure Main;\r\n  Main;\r\nendproc;\r\n");
  EXPECT_EQ(Raised([&] { Start("Nope"); }).first, "Procedure \"Nope\" not found.");
  EXPECT_EQ(Raised([&] { Start("Main", "Nowhere"); }).first, "Unit \"Nowhere\" not found.");
  Start("Main");
  EXPECT_EQ(Raised([&] { Interpreter.Run(tdmRun); }).first, "Stack overflow");
  EXPECT_EQ(Interpreter.Machine().CallStackTop(), 0);
  // The step limit a host may set ends an endless loop, also one that keeps failing.
  Program.Clear();
  Compile("procedure Main;\r\n  vardef n: integer;\r\n"
          "  while 1 = 1 do try n := 1 / 0; except n := 2; end; end;\r\nendproc;\r\n");
  Interpreter.SetStepLimit(1000);
  Start("Main");
  EXPECT_EQ(Raised([&] { Interpreter.Run(tdmRun); }).first, "Instruction limit reached");
}

TEST_F(TRunFixture, EvaluationLeavesARunningProcedureAlone) {
  Compile("vardef n: integer;\r\nprocedure Main;\r\n  n := 1;\r\n  n := 2;\r\nendproc;\r\n");
  Start("Main");
  Interpreter.Run(tdmTraceInto);
  ASSERT_EQ(Interpreter.DebugState(), tdsBreaked);
  const int32_t address = Interpreter.Machine().CurrentAddress();
  const int32_t height = Interpreter.Machine().ValueStack().Height();
  const int32_t size = Program.Size();

  TQvlRltnIdxSet used;
  const std::string condition = Compiler.CompileBooleanExpression(0, "3 > 2", &Environment, 0, used);
  EXPECT_TRUE(Interpreter.EvaluateBooleanExpression(0, condition, &Context));
  std::string scalar;
  Compiler.CompileScalarExpression(0, "Length('abcd') * 2", &Environment, nullptr, scalar, used);
  TQvlDataValue value;
  const TQvlDataType* realType = TQvlDataType::GetQuorvelPLDataType(qctFloat);
  EXPECT_EQ(Interpreter.EvaluateScalarExpression(0, scalar, &Context, value, realType), realType);
  EXPECT_EQ(realType->GetDouble(value), 8.0);
  // A stream leaving nothing where a value is wanted: 161.
  EXPECT_EQ(Raised([&] { Interpreter.EvaluateBooleanExpression(0, std::string(), &Context); }).second,
            161);

  EXPECT_EQ(Interpreter.Machine().CurrentAddress(), address);
  EXPECT_EQ(Interpreter.Machine().ValueStack().Height(), height);
  EXPECT_EQ(Program.Size(), size);
  Interpreter.Run(tdmRun);
  EXPECT_EQ(Int("n"), 2);
}

TEST_F(TRunFixture, DamagedProgramIsRefusedBeforeItRuns) {
  Compile("procedure Main;\r\nendproc;\r\n");
  TQPlProgram damaged;
  damaged.AddUnit(std::make_unique<TQplModule>("Modul1", ""));
  auto procedure = std::make_unique<TQplProcedure>(1, "Main", nullptr, 0, "");
  procedure->SetAddress(1);
  damaged.GetModule(0)->AddProcedure(std::move(procedure));
  damaged.AppendWord(999);
  EXPECT_EQ(Raised([&] { Interpreter.StartProcedure("Main", &Context, &damaged, "Modul1"); }).first,
            "Program is defect");
}

// Outside the debugger common sequences run fused (integers read and written in place);
// traced statement by statement they run as compiled. Both give the same results: where
// a fused operation's operands do not qualify (null, reals, texts, parameters of other
// types) the instructions run as compiled.
TEST_F(TRunFixture, FusedRunsMatchTracedRuns) {
  const char* const programs[] = {
      // loops, arithmetic with wrap-around, comparisons of every kind
      "vardef s, p, q, m: integer;\r\nprocedure Main;\r\n  vardef i, j: integer;\r\n"
      "  for i := 1 to 20 do s := s + i; p := p * 3 - i; if i >= 10 then q := q + 1; end;\r\n"
      "    if i <> 7 and i <= 15 then m := m + 2; end; if i = 3 or i < 2 then m := m - 1; end;\r\n"
      "  next;\r\n  j := 9223372036854775807; j := j + 1; s := s + j - j;\r\nendproc;\r\n",
      // nulls: an unassigned parameter-free local integer is null only through a null result
      "vardef a, b, c: integer;\r\nvardef r: real;\r\nprocedure Main;\r\n  vardef n, k: "
      "integer;\r\n"
      "  n := Log(0); k := n + 1; if k = 1 then a := 1; else a := 2; end;\r\n"
      "  r := 1.5; b := r * 2; c := b + n; if n < 3 then c := 5; end;\r\nendproc;\r\n",
      // recursion, results, var and In parameters
      "vardef f, v: integer;\r\n"
      "procedure Fib(n: integer): integer;\r\n"
      "  if n < 2 then Result := n; else Result := Fib(n - 1) + Fib(n - 2); end;\r\nendproc;\r\n"
      "procedure Inc(var x: integer; d: integer);\r\n  x := x + d; d := d * 2; x := x + "
      "d;\r\nendproc;\r\n"
      "procedure Main;\r\n  vardef t: integer;\r\n  f := Fib(15); t := 1; Inc(t, 3); v := "
      "t;\r\nendproc;\r\n",
      // integers of calls in registers beside a string local, passed as var arguments, an
      // array element as an argument, calls unwound by an error
      "vardef d, e, g, h: integer;\r\nvardef w: string;\r\n"
      "procedure Twice(var x: integer);\r\n  x := x * 2;\r\nendproc;\r\n"
      "procedure Mixed(n: integer; t: string): integer;\r\n  vardef k: integer;\r\n"
      "  vardef u: string;\r\n  k := n * 10; u := t + 'x'; Twice(k); Twice(n);\r\n"
      "  if n > 2 then Result := k + n + Mixed(n - 5, u); else Result := k; w := u; end;\r\n"
      "endproc;\r\n"
      "procedure Risky(n: integer): integer;\r\n  vardef k: integer;\r\n  k := n * 3;\r\n"
      "  if n = 0 then k := k / 0; end;\r\n  Result := Risky(n - 1) + k;\r\nendproc;\r\n"
      "procedure Main;\r\n  vardef r: integer[3];\r\n  vardef q: integer;\r\n  d := Mixed(3, "
      "'a');\r\n"
      "  r[1] := 4; e := Mixed(r[1], 'b');\r\n  try g := Risky(5); except g := g - 1; end;\r\n"
      "  q := 7; Twice(q); h := q + Mixed(4, 'c');\r\nendproc;\r\n",
      // recursion deeper than the registers of all calls hold: the deepest calls keep
      // their variables in the procedure's storage
      "vardef s: integer;\r\n"
      "procedure Deep(n: integer): integer;\r\n  vardef a, b, c, e, j: integer;\r\n"
      "  a := n; b := a + 1; c := b + 1; e := c - 2;\r\n"
      "  for j := 1 to 3 do e := e + j; next;\r\n  e := e - 6;\r\n"
      "  if n > 0 then Result := Deep(n - 1) + e; else Result := 0; end;\r\nendproc;\r\n"
      "procedure Main;\r\n  s := Deep(9000);\r\nendproc;\r\n",
      // loops of one assignment: the body assigning the counter or the limit, a copy, a
      // limit in a parameter, wrap-around, a loop that never runs, a null in the body
      "vardef s, p, q, m, a, b, c: integer;\r\n"
      "procedure Loops(n: integer; lim: integer);\r\n  vardef i, k, z: integer;\r\n"
      "  z := Log(0);\r\n  for i := 1 to n do s := s + i; next;\r\n"
      "  for i := 1 to 10 do i := i + 1; next;\r\n  c := c + i;\r\n"
      "  k := n;\r\n  for i := 1 to k do k := k - 1; next;\r\n  q := q + k;\r\n"
      "  for i := 1 to lim do p := i; next;\r\n"
      "  for i := 1 to 50 do m := m * 3; next;\r\n"
      "  for i := 5 to 1 do a := a + 1; next;\r\n"
      "  for i := 1 to 6 do a := a + z; next;\r\n"
      "  b := b + 1;\r\n  for i := 1 to 4 do b := b * 2; next;\r\nendproc;\r\n"
      "procedure Main;\r\n  m := 1;\r\n  Loops(100, 7);\r\n  Loops(3, 0);\r\nendproc;\r\n",
  };
  const char* const names[] = {"s", "p", "q", "m", "a", "b", "c",
                               "f", "v", "d", "e", "g", "h", "w"};
  for (const char* source : programs) {
    SCOPED_TRACE(source);
    std::map<std::string, std::string> fused, traced;
    Program.Clear();
    Compile(source);
    Start("Main");
    Interpreter.Run(tdmRun);
    for (const char* name : names)
      if (Program.GetModule(0)->FindGlobalVariable(name) >= 0) fused[name] = Text(name);
    Program.Clear(); // fresh globals
    Compile(source);
    Start("Main");
    int steps = 0;
    do {
      Interpreter.Run(tdmTraceInto);
      ++steps;
    } while (Interpreter.DebugState() == tdsBreaked);
    EXPECT_GE(steps, 10); // statement by statement
    for (const char* name : names)
      if (Program.GetModule(0)->FindGlobalVariable(name) >= 0) traced[name] = Text(name);
    EXPECT_EQ(fused, traced);
  }
  EXPECT_EQ(Int("s"), 5050 + 6);
}

TEST_F(TRunFixture, RunAfterBreakKeepsTheValuesOfEveryCall) {
  // Traced for some statements (the calls' variables where the object model keeps them),
  // then run to the end outside the debugger: the call at the top moves its values into
  // registers wherever the break was, the calls below it keep theirs. In the recursion the
  // calls below the break have their callers' locals set aside: each return must bring
  // them back, also from the call that moved into registers.
  const struct {
    const char* Source;
    int64_t Expected;
  } cases[] = {
      {"vardef s: integer;\r\n"
       "procedure Sum(n: integer): integer;\r\n  vardef i: integer;\r\n  Result := 0;\r\n"
       "  for i := 1 to n do Result := Result + i; next;\r\n  n := n * 100;\r\n"
       "  Result := Result + n;\r\nendproc;\r\n"
       "procedure Main;\r\n  vardef k: integer;\r\n  k := 5;\r\n  k := k + Sum(k) + Sum(2);\r\n"
       "  s := k;\r\nendproc;\r\n",
       5 + 515 + 203},
      {"vardef s: integer;\r\n"
       "procedure R(n: integer): integer;\r\n  vardef k: integer;\r\n  k := n * 10;\r\n"
       "  if n > 0 then Result := R(n - 1) + k; else Result := 1; end;\r\nendproc;\r\n"
       "procedure Main;\r\n  s := R(4);\r\nendproc;\r\n",
       1 + 10 + 20 + 30 + 40},
  };
  for (const auto& c : cases) {
    Program.Clear();
    Compile(c.Source);
    for (int breaks = 0; breaks < 24; ++breaks) {
      SCOPED_TRACE(breaks);
      Start("Main");
      for (int i = 0; i < breaks && Interpreter.Program(); ++i)
        Interpreter.Run(tdmTraceInto);
      if (Interpreter.Program()) Interpreter.Run(tdmRun);
      EXPECT_EQ(Interpreter.DebugState(), tdsNone);
      EXPECT_EQ(Int("s"), c.Expected);
    }
  }
}

TEST_F(TRunFixture, FusedRunsCountStepsAndRecordLines) {
  // One backward jump per iteration: ten steps for ten iterations.
  const std::string loop = "vardef s: integer;\r\nprocedure Main;\r\n  vardef i: integer;\r\n"
                           "  for i := 1 to 10 do s := s + i; next;\r\nendproc;\r\n";
  Compile(loop);
  Interpreter.SetStepLimit(10);
  Start("Main");
  Interpreter.Run(tdmRun);
  EXPECT_EQ(Int("s"), 55);
  Interpreter.SetStepLimit(9);
  Start("Main");
  EXPECT_EQ(Raised([&] { Interpreter.Run(tdmRun); }).first, "Instruction limit reached");
  Interpreter.SetStepLimit(0);

  // An error names the line of its statement, also after fused statements.
  Program.Clear();
  Compile("vardef s: integer;\r\nprocedure Main;\r\n  vardef i: integer;\r\n  i := 1;\r\n"
          "  s := s + i;\r\n  s := s + Sqrt(-1);\r\n  s := 0;\r\nendproc;\r\n");
  Start("Main");
  EXPECT_EQ(Raised([&] { Interpreter.Run(tdmRun); }).second, 43);
  uint16_t unit = 0;
  int32_t line = 0;
  Interpreter.GetCurrentSourceLocation(unit, line);
  EXPECT_EQ(unit, 1);
  EXPECT_EQ(line, 6);

  // The same program object compiled again (other variables at other places) runs the
  // new code, not operations made for the old one.
  Program.Clear();
  Compile("vardef a, s: integer;\r\nprocedure Main;\r\n  vardef k, i: integer;\r\n"
          "  for i := 1 to 4 do s := s + i * i; next;\r\nendproc;\r\n");
  Start("Main");
  Interpreter.Run(tdmRun);
  EXPECT_EQ(Int("s"), 30);
  EXPECT_EQ(Int("a"), 0);
}
