// Amounts as the balance and overdue lists show and print them: whole forints, rounded to
// the nearest (a half to the even neighbour), the thousands grouped by no-break spaces
// ("1 234 567"), so a sum never wraps between its digit groups.
#pragma once

#include <QString>
#include <QStyledItemDelegate>

class TQRItem;

QString WholeForintText(double value);

// The cells of a grid's amount column: the field's text read back and shown as whole
// forints; an empty value stays empty.
class TWholeForintDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QString displayText(const QVariant& value, const QLocale& locale) const override;
};

// A report's data text or sum printed as whole forints.
void PrintAsWholeForint(TQRItem& item);
