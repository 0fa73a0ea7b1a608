// QuorvelPL statements over real tables: for-each loops, select and update, run by the
// interpreter in a context over a catalog.
#include "SqlTestSupport.h"

#include "QplCompiler.h"
#include "QplInterpreter.h"
#include "QplSystem.h"
#include "QvlAccessorScope.h"
#include "QvlAccessorSet.h"

namespace {

// Compiles small QuorvelPL programs against two real tables and runs them, then checks the values
// left in their global variables. SetUp builds the chain the interpreter needs: catalog,
// accessors, column scope, context and compile environment, each holding raw pointers to earlier
// ones. RunMain compiles a source into Program and runs its Main, after which Int reads results
// out of that same Program. CompileCode stops after compilation, for statements that must be
// refused. Since Program is replaced by every compilation, results have to be read before the next
// one.
class QplTableStatements : public SqlTest {
protected:
  void SetUp() override {
    SqlTest::SetUp();
    // P: K (nullable), NAME, N; Q: M.
    MakeTable("P",
              {{"K", qctLongInt, 0, qcoNullable, "", ""},
               {"NAME", qctString, 10, qcoNullable, "", ""},
               {"N", qctLongInt, 0, 0, "", ""}},
              {{"1", "alpha", "10"}, {"2", "beta", "20"}, {std::nullopt, "gamma", "30"}});
    MakeTable("Q", {{"M", qctLongInt, 0, 0, "", ""}}, {{"100"}, {"200"}});
    OpenCatalog();
    PIdx = Catalog->TryOpenTable("P", "", 15, false, false);
    QIdx = Catalog->TryOpenTable("Q", "", 15, false, false);
    // A fatal assertion leaves SetUp here, so nothing below is built on an invalid table index;
    // TearDown copes, as resetting an empty pointer does nothing.
    ASSERT_GT(PIdx, 0) << Services->LastErrorMsg();
    ASSERT_GT(QIdx, 0) << Services->LastErrorMsg();
    Accessors = std::make_unique<TQvlAccessorSet>(Catalog.get(), false);
    Scope = std::make_unique<TQvlAccessorScope>(Catalog.get(), Accessors.get());
    Context = std::make_unique<TQplContext>(&QplSystemLibrary(), Accessors.get());
    Context->SetColumnScope(Scope.get());
    Environment = std::make_unique<TQplDbEnvironment>(&QplSystemLibrary(), Catalog.get());
    TQvlRltnIdxSet available;
    ClearRltnIdxSet(available);
    // Only P is put in the available set; Q is reached in the tests by naming it in a from list.
    IncludeRltnIdx(available, PIdx);
    Environment->SetAvailableRltnIdxs(available);
  }
  void TearDown() override {
    // Users go before what they point to: the context holds raw pointers to the scope and the
    // accessors, and the scope one to the accessors. All of them go before the base class tears
    // down its own part.
    Interpreter.reset();
    Program.reset();
    Context.reset();
    Scope.reset();
    Accessors.reset();
    Environment.reset();
    SqlTest::TearDown();
  }

  void Compile(const std::string& source) {
    Program = std::make_unique<TQPlProgram>();
    TQplCompiler compiler(Environment.get());
    TQplUnitList units{{"Modul1.qpl", "", "", source}};
    compiler.Compile(units, "", Environment.get(), Program.get());
  }
  void RunMain(const std::string& source) {
    Compile(source);
    // The module name has to match the unit name Compile gives, Modul1.qpl without its extension.
    Interpreter->StartProcedure("Main", Context.get(), Program.get(), "Modul1");
    Interpreter->Run(tdmRun);
    EXPECT_EQ(Interpreter->DebugState(), tdsNone);
    // Checked after every run, so a loop left open by any statement fails the test that ran it,
    // even when its results are right.
    EXPECT_EQ(Interpreter->Machine().LoopStackTop(), 0);
  }
  int64_t Int(const std::string& name) {
    TQplModule* module = Program->GetModule(0);
    TQplVariable* v = module->GetVariable(module->FindGlobalVariable(name));
    // NULL comes back as -999, so a test value of -999 could not be told from it.
    return v->DataType()->IsNull(*v->DataValuePtr()) ? -999
                                                     : v->DataType()->GetInteger(*v->DataValuePtr());
  }
  // The engine code a compilation raises; -1 when it compiles.
  int CompileCode(const std::string& source) {
    try {
      Compile(source);
    } catch (const EQvlEngine& e) {
      // Only engine errors become a code; any other exception passes through and fails the test.
      return e.Code();
    }
    return -1;
  }

  TQvlRltnIdx PIdx = 0, QIdx = 0;
  std::unique_ptr<TQvlAccessorSet> Accessors;
  std::unique_ptr<TQvlAccessorScope> Scope;
  std::unique_ptr<TQplContext> Context;
  std::unique_ptr<TQplDbEnvironment> Environment;
  std::unique_ptr<TQPlProgram> Program;
  std::unique_ptr<TQplInterpreter> Interpreter = std::make_unique<TQplInterpreter>();
};

} // namespace

TEST_F(QplTableStatements, ForEachRunsOverTheCrossProductAndNests) {
  RunMain("vardef rows, sum, inner, outer: integer;\n"
          "procedure Main;\n"
          "  for each from P, Q do rows := rows + 1; sum := sum + P.N * Q.M; next;\n"
          "  for each from P do\n"
          "    outer := outer + 1;\n"
          "    for each from Q do inner := inner + P.N + Q.M; next;\n"
          "  next;\n"
          "endproc;\n");
  EXPECT_EQ(Int("rows"), 6);
  // Six pairs of rows, and the sum of the products factors into 60 * 300 = 18000.
  EXPECT_EQ(Int("sum"), (10 + 20 + 30) * (100 + 200));
  EXPECT_EQ(Int("outer"), 3);
  // The inner body reads the outer loop's row of P.
  EXPECT_EQ(Int("inner"), 2 * (10 + 20 + 30) + 3 * (100 + 200));
}

TEST_F(QplTableStatements, ForEachConditionsSelectTheRows) {
  // The rows whose N the loop adds, for conditions of every kind the loop accepts.
  const std::pair<const char*, int64_t> cases[] = {
      {"N > 15", 50},
      {"N >= lo and N <= 20", 30},                // a variable, read when the loop starts
      {"K = 2 or NAME = 'alpha'", 30},
      {"not (K = 1)", 20},                        // NULL K: not true either way
      {"N * 2 - 10 = 30", 20},
      {"N / 10 < 2 or (K = 2 and not (N = 0))", 30},
      {"NAME <> 'beta' and K + 1 > 0", 10},
      {"N = 99", 0},
  };
  // Each program sets lo to 1000 in the loop body. With "N >= lo and N <= 20" the rows 10 and 20
  // give 30; if lo were read again for each row, the second would drop out and leave 10.
  for (const auto& [condition, expected] : cases) {
    SCOPED_TRACE(condition);
    EXPECT_NO_THROW(RunMain(std::string("vardef s: integer;\nprocedure Main;\n  vardef lo: integer;\n"
                        "  lo := 10;\n  for each from P where ") +
            condition + " do s := s + N; lo := 1000; next;\nendproc;\n"));
    EXPECT_EQ(Int("s"), expected);
  }
}

// The locals are copied to globals at the end because Int finds global variables only. The repeat
// loop runs one select twice with w changed between: 10 * 1 for K = 1, then 20 * 2 = 40 for K = 2,
// so a condition must take the variable's value at each execution.
TEST_F(QplTableStatements, SelectAssignsTheLastMatchingRowOrNothing) {
  RunMain("vardef a, b, c, d, e: integer;\n"
          "procedure Main;\n"
          "  vardef x, y, z, w, v: integer;\n"
          "  x := -1; y := -1;\n"
          "  select x := N + 1 from P where K = 2;\n"
          "  select y := N from P where N > 1000;\n"     // no row: y stays
          "  select z := N from P;\n"                     // the last row
          "  repeat w := w + 1; select v := N * w from P where K = w; until w >= 2;\n"
          "  a := x; b := y; c := z; d := w; e := v;\n"
          "endproc;\n");
  EXPECT_EQ(Int("a"), 21);
  EXPECT_EQ(Int("b"), -1);
  EXPECT_EQ(Int("c"), 30);
  EXPECT_EQ(Int("d"), 2);
  EXPECT_EQ(Int("e"), 40);
}

TEST_F(QplTableStatements, ErrorsInsideLoopsCloseThemAndConditionsAreCompiledOrRefused) {
  // An error in the body leaves through the try: the loop is closed, the next one runs.
  RunMain("vardef n, caught: integer;\n"
          "procedure Main;\n"
          "  try\n"
          "    for each from P do n := n + 1; if n = 2 then n := n + Sqrt(-1); end; next;\n"
          "  except\n"
          "    caught := 1;\n"
          "  end;\n"
          "  for each from Q do n := n + 10; next;\n"
          "endproc;\n");
  EXPECT_EQ(Int("caught"), 1);
  // The second row raises n to 2 and then fails in Sqrt before the assignment, so n stays 2; the
  // two rows of Q add 20.
  EXPECT_EQ(Int("n"), 22);

  const std::pair<const char*, int> refused[] = {
      {"for each from P where Length(NAME) = 4 do next;", 187},
      {"for each from P where a[1] = 4 do next;", 187},
      {"for each from P, Q, P do next;", 187},
      {"select x := Length(NAME) from P;", 187},
      {"for each from Nothing do next;", 25},
  };
  for (const auto& [statement, code] : refused) {
    SCOPED_TRACE(statement);
    // Both x and a are declared, so no refusal can come from an undeclared variable.
    EXPECT_EQ(CompileCode(std::string("procedure Main;\n  vardef x: integer;\n"
                                      "  vardef a: integer[3];\n  ") +
                          statement + "\nendproc;\n"),
              code);
  }
}

TEST_F(QplTableStatements, UpdateRunsItsTextAsSql) {
  RunMain("vardef failed: integer;\n"
          "procedure Main;\n"
          "  try update P set N = 55 where K = 1; except failed := 1; end;\n"
          "endproc;\n");
  // The program catches its own error, so a failed update shows only in this flag; the message
  // adds the engine's last code.
  EXPECT_EQ(Int("failed"), 0) << "engine error " << Services->LastErrorCode();
  // Read back through a separate SQL query, which shows that the new value reached the table.
  EXPECT_EQ(Query("SELECT N FROM P WHERE K = 1"), std::vector<std::string>{"55"});
}
