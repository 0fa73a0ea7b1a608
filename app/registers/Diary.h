// What the deadline diary's windows share: the diary table of the data module, the chosen
// day of the maintenance window, and the texts of the diary's messages.
#pragma once

#include <QDate>

class TQvlTable;

// The day chosen in the maintenance window's calendar; the new-entry window writes its
// entries on that day.
class IDiaryDay {
public:
  virtual QDate DiaryDay() const = 0;

protected:
  ~IDiaryDay() = default;
};

// The data module's diary table (Hinapl) and name-day table (Nevn).
TQvlTable& DiaryTable();
TQvlTable& NameDayTable();

namespace DiaryTexts {
inline constexpr const char* Attention = "Figyelem:";
inline constexpr const char* Done = "Eljárás:";
inline constexpr const char* NoEntry =
    "Eljárás nem hajtható végre (nincs bejegyzés az aktuális napra) !!!";
} // namespace DiaryTexts
