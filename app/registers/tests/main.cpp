#include "CounterUser.h"
#include "GuiTestMain.h"
#include "LockHolder.h"
#include "StockUser.h"

#include <string_view>

// "--hold ...", "--draw ..." and "--stock ..." run this program as the second user of the
// lock, counter and warehouse store tests (LockHolder.h, CounterUser.h, StockUser.h);
// anything else runs the tests.
int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--hold") return RunLockHolder(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "--draw") return RunCounterUser(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "--stock") return RunStockUser(argc, argv);
  return RunGuiTests(argc, argv);
}
