// ormidal-scenario: the program of the end-to-end tests. It is ormidal itself (the same
// libraries, the same start-up and exit, ProgramRun.h) with the scenario runner watching
// the run: it plays the scenario the test switch names (ScenarioRunner.h) and ends with
// its verdict as the exit status. Without the switch it refuses to start.
#include "ProgramRun.h"
#include "ScenarioRunner.h"

#include <stdexcept>

int main(int argc, char** argv) {
  return RunProgram(argc, argv, []() -> std::unique_ptr<TProgramObserver> {
    std::unique_ptr<TScenarioRunner> runner = TScenarioRunner::FromEnvironment();
    if (!runner)
      throw std::runtime_error("no scenario: set ORMIDAL_TEST_SCENARIO to a scenario file");
    return runner;
  });
}
