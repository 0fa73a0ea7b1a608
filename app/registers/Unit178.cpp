/*
 * Runs the shared diary entry form in its Change mode.
 */
#include "Unit178.h"

TForm178::TForm178()
    : TDiaryEntryForm(FormId, "Határidő napló bejegyzések módosítása:", TDiaryEntryMode::Change) {}
