// TQuickReport175: the printout of one deadline diary entry. It reads no table: the
// entry's view fills its labels (QRLabel5 date, QRLabel6 time, QRLabel8 done, QRLabel14
// text) and its memo (QRMemo1, the description) before the preview.
#pragma once

#include <QString>

#include <memory>

class TQuickReport;

std::unique_ptr<TQuickReport> MakeQuickReport175();

// The values of one entry as the report prints them; Done is "Igen" or "Nem".
struct TDiaryEntryPrint {
  QString Date, Time, Done, Text, Description;
};
// Writes entry into the report's value labels and memo (what an earlier print left goes).
void FillQuickReport175(TQuickReport& report, const TDiaryEntryPrint& entry);
