// The deadline diary for formshot: TForm176 with the script "two-entries" (the calendar on
// 9 August 2026, a day with two entries and the name day "Emőd") and TForm174 with the
// script "print" (the preview of TQuickReport175).
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "DbFields.h"
#include "MonthCalendar.h"
#include "QvlTable.h"
#include "ShotDatabase.h"
#include "Unit174.h"
#include "Unit176.h"
#include "Unit177.h"
#include "Unit178.h"
#include "Unit179.h"
#include "Variants.h"

#include <QAbstractButton>

#include <vector>

namespace {
// Shared by both diary shots and run before their forms are registered, so these start over a
// filled diary.
void SeedDiary() {
  TQvlTable& diary = *ShotDataModule().tbl_HINaplo;
  const char* const fields[] = {"DAT", "TIME", "SZOV", "LEIR", "OK"};
  // Two entries fall on the day the script clicks, one open and one done; the third, a day later,
  // must not appear among them. The first description holds a line break, so text of two lines is
  // shown as well.
  const std::vector<std::vector<Variant>> rows = {
      {"2026.08.09", "08:30", "Bankkivonat bekérése", "Az OTP fiókban,\r\na júliusi forgalomról.",
       false},
      {"2026.08.09", "14:00", "Szállítói egyeztetés (Béta Bt.)", "", true},
      {"2026.08.10", "09:00", "ÁFA bevallás", "", false}};
  for (const std::vector<Variant>& row : rows) {
    diary.Append();
    // Values pair with the field names by index, so a row may not have more values than there are
    // names.
    for (size_t i = 0; i < row.size(); ++i)
      diary.FieldByName(fields[i])->SetAsVariant(row[i]);
    diary.Post();
  }
  diary.First();
}

const bool AddedMaintenance =
    AddShotForm("TForm176", {[]() -> QWidget& {
                               SeedDiary();
                               // These three are registered ahead of TForm176, which alone is
                               // returned as the window to show.
                               Forms::Register<TForm177>();
                               Forms::Register<TForm178>();
                               Forms::Register<TForm179>();
                               return Forms::Register<TForm176>();
                             },
                             {{"two-entries", [](QWidget& form) {
                                 auto* calendar = form.findChild<TMonthCalendar*>("MonthCalendar1");
                                 const QDate day(2026, 8, 9);
                                 calendar->SetDate(day);
                                 // The signal is emitted by hand after the date is set, so the
                                 // handlers of a click run for that day as they would for the
                                 // mouse.
                                 emit calendar->clicked(day);
                               }}}});

const bool AddedEntry =
    AddShotForm("TForm174", {[]() -> QWidget& {
                               SeedDiary();
                               return Forms::Register<TForm174>();
                             },
                             {{"print", [](QWidget& form) {
                                 // Goes through the button's own click, so the print path is the
                                 // one a user starts.
                                 form.findChild<QAbstractButton*>("SpeedButton1")->click();
                               }}}});
} // namespace
