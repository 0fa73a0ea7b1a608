#include "CounterUser.h"
#include "GuiTestMain.h"
#include "LockHolder.h"

#include <string_view>

// "--hold ..." and "--draw ..." run this program as the second user of the lock and counter
// tests (LockHolder.h, CounterUser.h); anything else runs the tests.
int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--hold") return RunLockHolder(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "--draw") return RunCounterUser(argc, argv);
  return RunGuiTests(argc, argv);
}
