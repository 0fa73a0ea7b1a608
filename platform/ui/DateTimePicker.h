// TDateTimePicker: a date input with a drop-down month calendar. The date shows as
// "yyyy.mm.dd", the calendar is the program's Hungarian one (weeks from Monday), the value
// is a QDate (the program's date text is the caller's), and Enter moves the focus on to
// the next control, as in every entry input of the program.
#pragma once

#include <QDateEdit>

class TDateTimePicker : public QDateEdit {
  Q_OBJECT

public:
  explicit TDateTimePicker(QWidget* parent = nullptr);

  QDate Date() const { return date(); }
  void SetDate(const QDate& value) { setDate(value); }
};
