// The QuorvelPL interpreter against Lua 5.4 (the lua5.4 program) in the same run: a loop
// of 10,000,000 integer additions and a recursive Fibonacci(27). Both are measured in CPU
// seconds (the machine is shared): Lua measures itself with os.clock, so its start-up is
// not counted; the interpreter is timed around StartProcedure and Run with the thread's
// CPU clock (the program is compiled once beforehand). The two take turns, ten runs each,
// and the best run of each side counts. The ratios (QuorvelPL / Lua) are printed at the
// end; below 2 is the goal.
#include "BenchSupport.h"

#include "QplCompiler.h"
#include "QplInterpreter.h"
#include "QplSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace {

const char* const Source = "vardef s: integer;\r\n"
                           "procedure Loop;\r\n"
                           "  vardef i: integer;\r\n"
                           "  s := 0;\r\n"
                           "  for i := 1 to 10000000 do s := s + i; next;\r\n"
                           "endproc;\r\n"
                           "procedure Fib(n: integer): integer;\r\n"
                           "  if n < 2 then Result := n; else Result := Fib(n - 1) + Fib(n - 2); end;\r\n"
                           "endproc;\r\n"
                           "procedure RunFib;\r\n"
                           "  s := Fib(27);\r\n"
                           "endproc;\r\n";

const char* const LuaLoop = "local t = os.clock() local s = 0 "
                            "for i = 1, 10000000 do s = s + i end "
                            "io.write(os.clock() - t, ' ', s)";
const char* const LuaFib = "local function fib(n) if n < 2 then return n "
                           "else return fib(n - 1) + fib(n - 2) end end "
                           "local t = os.clock() local s = fib(27) io.write(os.clock() - t, ' ', s)";

// The best CPU seconds of each side, by program.
std::map<std::string, double> GSeconds;

// Runs per program and side: the machine is shared, so the best run of each side is
// compared, and the two sides take turns so that both see the same load.
constexpr int Rounds = 10;

struct TQplRun {
  TQplDbEnvironment Environment{&QplSystemLibrary(), nullptr};
  TQplCompiler Compiler{&Environment};
  TQPlProgram Program;
  TQplContext Context{&QplSystemLibrary(), nullptr};
  TQplInterpreter Interpreter;
  TQplRun() {
    TQplUnitList units{{"Bench.qpl", "", "", std::string(Source)}};
    Compiler.Compile(units, "", &Environment, &Program);
  }
  int64_t Result() {
    TQplVariable* s = Program.GetModule(0)->GetVariable(0);
    return s->DataType()->GetInteger(*s->DataValuePtr());
  }
  // CPU seconds of one run of the procedure; negative when its result is wrong.
  double Time(const char* procedure, int64_t expected) {
    const double start = ThreadCpuSeconds();
    Interpreter.StartProcedure(procedure, &Context, &Program, "Bench");
    Interpreter.Run(tdmNone);
    const double seconds = ThreadCpuSeconds() - start;
    return Result() == expected ? seconds : -1;
  }
};

// CPU seconds of one run of the script by lua5.4, as the script measures them itself
// (os.clock, so the interpreter's start-up is not counted); negative when lua5.4 is
// missing or answers wrongly.
double TimeLua(const char* script, int64_t expected) {
  std::string command = "lua5.4 -e \"";
  command += script;
  command += "\"";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  double seconds = 0;
  long long result = 0;
  const int read = std::fscanf(pipe, "%lf %lld", &seconds, &result);
  ::pclose(pipe);
  return read == 2 && result == expected ? seconds : -1;
}

// One round per iteration: the program once in QuorvelPL, then once in Lua. The
// iteration's time is the QuorvelPL run's; the counters are the best of each side.
void RunBoth(benchmark::State& state, const char* procedure, const char* script, int64_t expected,
             const std::string& key) {
  TQplRun run;
  double bestQpl = 1e9, bestLua = 1e9;
  for (auto _ : state) {
    const double qpl = run.Time(procedure, expected);
    if (qpl < 0) {
      state.SkipWithError("wrong result");
      return;
    }
    const double lua = TimeLua(script, expected);
    if (lua < 0) {
      state.SkipWithError("lua5.4 is missing or answered wrongly");
      return;
    }
    state.SetIterationTime(qpl);
    bestQpl = std::min(bestQpl, qpl);
    bestLua = std::min(bestLua, lua);
  }
  state.counters["qpl_ms"] = bestQpl * 1e3;
  state.counters["lua_ms"] = bestLua * 1e3;
  GSeconds["qpl-" + key] = bestQpl;
  GSeconds["lua-" + key] = bestLua;
}

void BM_IntegerLoop(benchmark::State& state) {
  RunBoth(state, "Loop", LuaLoop, 50000005000000, "loop");
}
void BM_Fibonacci27(benchmark::State& state) {
  RunBoth(state, "RunFib", LuaFib, 196418, "fib");
}

BENCHMARK(BM_IntegerLoop)->UseManualTime()->Iterations(Rounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fibonacci27)->UseManualTime()->Iterations(Rounds)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  RunRegisteredBenchmarks(argc, argv);
  const auto ratio = [](const char* qpl, const char* lua) {
    if (GSeconds.count(qpl) && GSeconds.count(lua) && GSeconds[lua] > 0)
      std::printf("%s / %s: %.2f\n", qpl, lua, GSeconds[qpl] / GSeconds[lua]);
  };
  ratio("qpl-loop", "lua-loop");
  ratio("qpl-fib", "lua-fib");
  return 0;
}
