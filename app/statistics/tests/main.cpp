#include "GuiTestMain.h"
#include "StatRunner.h"

// "--runs DIR COUNT" runs this program as another user of the shared Stat_tmp test, and
// "--stall DIR HOW" as a user who stops mid-work (StatRunner.h); anything else runs the
// tests.
int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--runs") return RunStatRunner(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "--stall") return RunStallingUser(argc, argv);
  return RunGuiTests(argc, argv);
}
