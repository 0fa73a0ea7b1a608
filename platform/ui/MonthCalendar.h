// The month calendar: one month's days under a bar that steps and chooses the month and
// the year, with the week numbers at the left. Weeks begin on Monday and the month and
// day names are Hungarian, whatever the desktop's locale; the date is a QDate.
#pragma once

#include <QCalendarWidget>

class TMonthCalendar : public QCalendarWidget {
  Q_OBJECT

public:
  explicit TMonthCalendar(QWidget* parent = nullptr);

  QDate Date() const { return selectedDate(); }
  // Chooses date and shows its month.
  void SetDate(const QDate& date);
  // Whether the week numbers show (on by default).
  void SetWeekNumbers(bool value);

signals:
  // The focus went from the calendar to another control of its window (the toolkit's
  // on-exit event): not a change of the active window or a pop-up of its own.
  void Exit();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
