// The main of a GUI test executable: the program's application object on Qt's offscreen
// platform (unless QT_QPA_PLATFORM says otherwise) and the test kit's hooks.
//   int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
#pragma once

#include "GuiTestKit.h"

#include <cstdlib>

inline int RunGuiTests(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TOrmApplication application(argc, argv);
  GuiTest::Install();
  return RUN_ALL_TESTS();
}
