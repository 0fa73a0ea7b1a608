#include "ClaimUser.h"
#include "GuiTestMain.h"
#include "LockHolder.h"
#include "StagingUser.h"

// "--stage DIR ROWS" runs this program as the second user of the staging tests
// (StagingUser.h), "--claim DIR FROM TO" as the other user of the change-guard tests
// (ClaimUser.h), "--hold DIR DATABASE TABLE HOW" as the lock holder (LockHolder.h);
// anything else runs the tests.
int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--stage") return RunStagingUser(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "--claim") return RunClaimUser(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "--hold") return RunLockHolder(argc, argv);
  return RunGuiTests(argc, argv);
}
