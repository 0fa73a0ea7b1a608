#include "DateTimePicker.h"

#include "MonthCalendar.h"
#include "UiControls.h"

#include <QLocale>

TDateTimePicker::TDateTimePicker(QWidget* parent) : QDateEdit(parent) {
  setLocale(QLocale(QLocale::Hungarian, QLocale::Hungary));
  setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
  setCalendarPopup(true);
  setCalendarWidget(new TMonthCalendar(this));
  // The full range of the stored date texts, from the first year with four digits on.
  setDateRange(QDate(1000, 1, 1), QDate(9999, 12, 31));
  EnterToNextControl(this);
}
