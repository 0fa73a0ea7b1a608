#include "MonthCalendar.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLocale>

TMonthCalendar::TMonthCalendar(QWidget* parent) : QCalendarWidget(parent) {
  setLocale(QLocale(QLocale::Hungarian, QLocale::Hungary));
  setFirstDayOfWeek(Qt::Monday);
  setGridVisible(false);
  SetWeekNumbers(true);
  // Every inner control (the day table, the month and year choosers) may hold the focus;
  // the calendar is left only when the focus goes to a control outside all of them.
  for (QWidget* child : findChildren<QWidget*>())
    child->installEventFilter(this);
  installEventFilter(this);
}

void TMonthCalendar::SetDate(const QDate& date) {
  setSelectedDate(date);
  setCurrentPage(date.year(), date.month());
}

void TMonthCalendar::SetWeekNumbers(bool value) {
  setVerticalHeaderFormat(value ? QCalendarWidget::ISOWeekNumbers
                                : QCalendarWidget::NoVerticalHeader);
}

bool TMonthCalendar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    QWidget* next = QApplication::focusWidget();
    const bool inside = next && (next == this || isAncestorOf(next));
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !inside)
      emit Exit();
  }
  return QCalendarWidget::eventFilter(watched, event);
}
