#include "DateTimePicker.h"
#include "FormDriver.h"
#include "GuiTestKit.h"
#include "MonthCalendar.h"
#include "UiForms.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

class TPickerForm : public TOrmForm {
public:
  TPickerForm() : TOrmForm("Dátum") {
    auto* layout = new QVBoxLayout(this);
    Picker = new TDateTimePicker(this);
    Picker->setObjectName("DateTimePicker1");
    auto* edit = new QLineEdit(this);
    edit->setObjectName("Edit1");
    layout->addWidget(Picker);
    layout->addWidget(edit);
  }
  TDateTimePicker* Picker;
};

} // namespace

class DateTimePickerTest : public GuiTest::Fixture {};

// The date shows year first with points, typed digits change it in place, the drop-down
// is the Hungarian month calendar and Enter moves on to the next input.
TEST_F(DateTimePickerTest, ShowsTypesDropsTheCalendarAndMovesOnWithEnter) {
  TPickerForm form;
  FormDriver driver(form);
  driver.Show();
  form.Picker->SetDate(QDate(2015, 8, 9));
  EXPECT_EQ(form.Picker->text(), "2015.08.09");
  ASSERT_NE(dynamic_cast<TMonthCalendar*>(form.Picker->calendarWidget()), nullptr);
  EXPECT_EQ(
      form.Picker->calendarWidget()->findChild<QToolButton*>("qt_calendar_monthbutton")->text(),
      "augusztus");

  driver.Focus("DateTimePicker1");
  form.Picker->setSelectedSection(QDateTimeEdit::DaySection);
  driver.TypeToFocused("21");
  EXPECT_EQ(form.Picker->Date(), QDate(2015, 8, 21));
  driver.KeyToFocused(Qt::Key_Return);
  EXPECT_EQ(driver.FocusedName(), "Edit1");
  EXPECT_EQ(form.Picker->Date(), QDate(2015, 8, 21));
}
