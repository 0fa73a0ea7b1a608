#include "GuiTestMain.h"
#include "LockHolder.h"

// "--hold DIR DATABASE TABLE HOW" runs this program as the second user of the lock tests
// (LockHolder.h); anything else runs the tests.
int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--hold") return RunLockHolder(argc, argv);
  return RunGuiTests(argc, argv);
}
