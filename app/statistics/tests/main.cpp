#include "GuiTestMain.h"
#include "StatRunner.h"

// "--runs DIR COUNT" runs this program as the second user of the shared Stat_tmp test
// (StatRunner.h); anything else runs the tests.
int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--runs") return RunStatRunner(argc, argv);
  return RunGuiTests(argc, argv);
}
