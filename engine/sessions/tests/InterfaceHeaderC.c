/* The public interface header compiled as C: its record layout checks run in C too. */
#include "QvlInterface.h"

int QvlInterfaceHeaderCompilesAsC(void) { return QVL_ENGINE_VERSION; }
