/*
 * Runs the shared diary entry form in its New mode.
 */
#include "Unit177.h"

TForm177::TForm177()
    : TDiaryEntryForm(FormId, "Határidő napló bejegyzések felvétele:", TDiaryEntryMode::New) {}
