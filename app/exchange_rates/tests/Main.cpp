#include "GuiTestMain.h"
#include "RateStoreUser.h"

#include <string_view>

// "--store-day DIR DAY RATE" runs this program as the other user who stores a day of rates
// (RateStoreUser.h); anything else runs the tests.
int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--store-day") return RunRateStoreUser(argc, argv);
  return RunGuiTests(argc, argv);
}
