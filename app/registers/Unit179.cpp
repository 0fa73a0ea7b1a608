/*
 * Runs the shared diary entry form in its Delete mode.
 */
#include "Unit179.h"

TForm179::TForm179()
    : TDiaryEntryForm(FormId, "Határidő napló bejegyzések törlése:", TDiaryEntryMode::Delete) {}
