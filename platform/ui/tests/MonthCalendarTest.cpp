/*
 * Checks the month calendar inside a form: what its grid shows for a date, and when it reports
 * that the focus has left it. Each test shows a form through a driver, then reads cells from the
 * model behind Qt's calendar view, or moves the focus and counts the Exit signals. The view and
 * the month button are found by Qt's internal object names, so the tests depend on those.
 */
#include "MonthCalendar.h"
#include "FormDriver.h"
#include "GuiTestKit.h"
#include "UiForms.h"

#include "FormatSettings.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The line edit gives the focus somewhere to go outside the calendar.
class TCalendarForm : public TOrmForm {
public:
  TCalendarForm() : TOrmForm("Naptár") {
    auto* layout = new QVBoxLayout(this);
    Calendar = new TMonthCalendar(this);
    Calendar->setObjectName("MonthCalendar1");
    auto* edit = new QLineEdit(this);
    edit->setObjectName("Edit1");
    layout->addWidget(Calendar);
    layout->addWidget(edit);
    connect(Calendar, &TMonthCalendar::Exit, this, [this] { ++Exits; });
  }
  TMonthCalendar* Calendar;
  int Exits = 0;
};

// Row 0 holds the day titles; column 0 holds the week numbers while they are shown, otherwise the
// Mondays.
QString Cell(const TMonthCalendar& calendar, int row, int column) {
  const QAbstractItemModel& model =
      *calendar.findChild<QTableView*>("qt_calendar_calendarview")->model();
  return model.data(model.index(row, column)).toString();
}

} // namespace

class MonthCalendarTest : public GuiTest::Fixture {};

// August 2015 begins on a Saturday in week 31: the first row of days shows week 31, the
// second (Monday the 3rd) week 32; the titles are Monday first, in the user's day names.
TEST_F(MonthCalendarTest, ShowsHungarianNamesMondayFirstWithWeekNumbers) {
  TCalendarForm form;
  FormDriver driver(form);
  driver.Show();
  form.Calendar->SetDate(QDate(2015, 8, 9));
  EXPECT_EQ(form.Calendar->Date(), QDate(2015, 8, 9));
  const QToolButton* month = form.Calendar->findChild<QToolButton*>("qt_calendar_monthbutton");
  ASSERT_NE(month, nullptr);
  EXPECT_EQ(month->text(), "augusztus");
  const TFormatSettings& settings = UserFormatSettings();
  // ShortDayNames starts with Sunday, the grid with Monday: day 0 reads index 1, day 6 reads 7 % 7
  // = 0.
  for (int day = 0; day < 7; ++day)
    EXPECT_EQ(Cell(*form.Calendar, 0, 1 + day).toLower(),
              QString::fromStdString(settings.ShortDayNames[size_t((day + 1) % 7)]).toLower())
        << day;
  EXPECT_EQ(Cell(*form.Calendar, 1, 0), "31");
  EXPECT_EQ(Cell(*form.Calendar, 2, 0), "32");
  EXPECT_EQ(Cell(*form.Calendar, 2, 1), "3");
  form.Calendar->SetWeekNumbers(false);
  EXPECT_EQ(Cell(*form.Calendar, 1, 0), "27") << "Monday 27 July without the week column";
}

TEST_F(MonthCalendarTest, ExitFiresWhenTheFocusLeavesTheWholeCalendar) {
  TCalendarForm form;
  FormDriver driver(form);
  driver.Show();
  auto* days = form.Calendar->findChild<QTableView*>("qt_calendar_calendarview");
  days->setFocus(Qt::TabFocusReason);
  form.Calendar->findChild<QToolButton*>("qt_calendar_monthbutton")->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(form.Exits, 0) << "a move inside the calendar";
  driver.Focus("Edit1");
  EXPECT_EQ(form.Exits, 1);
  // The edit already has the focus, so asking again must not count a second exit.
  driver.Focus("Edit1");
  EXPECT_EQ(form.Exits, 1);
}
