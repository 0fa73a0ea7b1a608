// ormidal: the desktop program. Chooses and prepares the data directory, creates every
// instance in the creation order and runs the main window until the program ends
// (ProgramRun.h).
#include "ProgramRun.h"

int main(int argc, char** argv) {
  return RunProgram(argc, argv);
}
