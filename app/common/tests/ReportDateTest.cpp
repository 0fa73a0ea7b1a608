// A report's print date in its footer is the program's date, not the system clock's: a
// report printed while the program's clock stands at a day long past shows that day.
#include "AppDates.h"
#include "QuickRep.h"

#include <gtest/gtest.h>

namespace {

TEST(ReportDateTest, TheFooterShowsTheProgramClocksMoment) {
  AppClock::SetNow([] { return QDateTime(QDate(2015, 8, 9), QTime(9, 5, 3)); });
  TQuickReport report("QuickReport1");
  report.AddBand(TQRBandType::PageFooter, 10)
      .AddSysData("QRSysData1", {0, 2, 60, 5}, TQRSysData::DateTime);
  const TQRDocument document = report.Prepare();
  AppClock::SetNow({});
  ASSERT_EQ(document.PageCount, 1);
  std::vector<QString> texts;
  for (const TQRDisplayItem* item : document.PageItems(0))
    if (item->Kind == TQRDisplayItem::TKind::Text) texts.push_back(item->Text);
  EXPECT_EQ(texts, std::vector<QString>{"2015.08.09 9:05:03"});
}

} // namespace
