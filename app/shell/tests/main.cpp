#include "GuiTestMain.h"
#include "LockHolder.h"
#include "PausedRestore.h"

// "--hold DIR DATABASE TABLE HOW" runs this program as the second user of the
// multi-process tests (LockHolder.h), "--restore DIR ARCHIVE N" as a user restoring a
// backup who pauses after N files (PausedRestore.h); anything else runs the tests.
int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--hold") return RunLockHolder(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "--restore") return RunPausedRestore(argc, argv);
  return RunGuiTests(argc, argv);
}
