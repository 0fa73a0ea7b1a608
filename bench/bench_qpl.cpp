// The QuorvelPL interpreter against Lua 5.4 (the lua5.4 program) in the same run: a loop
// of 10,000,000 integer additions and a recursive Fibonacci(27). Both are measured in CPU
// seconds (the machine is shared): Lua measures itself with os.clock, so its start-up is
// not counted; the interpreter is timed around StartProcedure and Run with the thread's
// CPU clock (the program is compiled once beforehand). The ratios (QuorvelPL / Lua) are printed at the
// end; below 2 is the goal.
#include "QplCompiler.h"
#include "QplInterpreter.h"
#include "QplSystem.h"

#include <benchmark/benchmark.h>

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

std::map<std::string, double> GSeconds;

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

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
};

void RunQpl(benchmark::State& state, const char* procedure, int64_t expected, const char* key) {
  TQplRun run;
  double best = 1e9;
  for (auto _ : state) {
    const double start = CpuSeconds();
    run.Interpreter.StartProcedure(procedure, &run.Context, &run.Program, "Bench");
    run.Interpreter.Run(tdmNone);
    const double seconds = CpuSeconds() - start;
    state.SetIterationTime(seconds);
    best = std::min(best, seconds);
    if (run.Result() != expected) state.SkipWithError("wrong result");
  }
  GSeconds[key] = best;
}

void RunLua(benchmark::State& state, const char* script, int64_t expected, const char* key) {
  double best = 1e9;
  for (auto _ : state) {
    std::string command = "lua5.4 -e \"";
    command += script;
    command += "\"";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
      state.SkipWithError("lua5.4 cannot be started");
      return;
    }
    double seconds = 0;
    long long result = 0;
    const int read = std::fscanf(pipe, "%lf %lld", &seconds, &result);
    ::pclose(pipe);
    if (read != 2 || result != expected) {
      state.SkipWithError("lua5.4 is missing or answered wrongly");
      return;
    }
    state.SetIterationTime(seconds);
    best = std::min(best, seconds);
  }
  GSeconds[key] = best;
}

void BM_QplIntegerLoop(benchmark::State& state) {
  RunQpl(state, "Loop", 50000005000000, "qpl-loop");
}
void BM_LuaIntegerLoop(benchmark::State& state) {
  RunLua(state, LuaLoop, 50000005000000, "lua-loop");
}
void BM_QplFibonacci27(benchmark::State& state) {
  RunQpl(state, "RunFib", 196418, "qpl-fib");
}
void BM_LuaFibonacci27(benchmark::State& state) {
  RunLua(state, LuaFib, 196418, "lua-fib");
}

BENCHMARK(BM_QplIntegerLoop)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaIntegerLoop)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QplFibonacci27)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaFibonacci27)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto ratio = [](const char* qpl, const char* lua) {
    if (GSeconds.count(qpl) && GSeconds.count(lua) && GSeconds[lua] > 0)
      std::printf("%s / %s: %.2f\n", qpl, lua, GSeconds[qpl] / GSeconds[lua]);
  };
  ratio("qpl-loop", "lua-loop");
  ratio("qpl-fib", "lua-fib");
  return 0;
}
