// Whether a form's texts fit their controls, in the font the program has found: no label,
// button, check box, radio button, group-box title or grid column title is wider than its
// control, and no grid's columns are wider than its frame; no label's, check box's, radio
// button's or group box's text is cut at the top or the bottom, where the accents of
// capitals (Á, É, Ő, Ü) rise above the font's ascent. Each fault is one line naming the
// control, its text, the width (or height) the text needs and the width (height) it has.
//
// The form need not have been shown: the widths are those of its design (the geometry it
// was given) and the texts those it holds now. Hidden controls are skipped.
#pragma once

#include "DbGrid.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QStyleOptionHeader>
#include <QWidget>

#include <string>
#include <vector>

namespace LayoutCheck {

inline int TextWidth(const QFontMetrics& metrics, const QString& text) {
  int width = 0;
  for (const QString& line : text.split(QLatin1Char('\n')))
    width = std::max(width, metrics.horizontalAdvance(line));
  return width;
}

// A button's text as drawn: "&" marks the underlined letter, "&&" is one ampersand.
inline QString ShownText(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

inline std::string Fault(const QWidget& control, const QString& what, const QString& text,
                         int needed, int has) {
  return (control.objectName() + " " + what + " \"" + text + "\" needs " + QString::number(needed) +
          " px, has " + QString::number(has))
      .toStdString();
}

// How far a text's ink reaches beyond the line box a control draws it in (the font's
// ascent above the baseline, its descent below): above it for the accent of a capital.
struct TInkOverhang {
  int Above = 0;
  int Below = 0;
};

inline TInkOverhang InkOverhang(const QFontMetrics& metrics, const QString& text) {
  TInkOverhang overhang;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    if (line.trimmed().isEmpty()) continue;
    // Rows relative to the baseline: the line box holds -ascent to descent - 1.
    const QRect ink = metrics.tightBoundingRect(line);
    overhang.Above = std::max(overhang.Above, -metrics.ascent() - ink.top());
    overhang.Below = std::max(overhang.Below, ink.bottom() - (metrics.descent() - 1));
  }
  return overhang;
}

// A fault when text, drawn with the vertical alignment into a box of the given height
// whose top is at top within the control, has ink outside the control (0 to its height).
inline void CheckTextHeight(const QWidget& control, const QString& what, const QString& text,
                            int top, int boxHeight, Qt::Alignment alignment,
                            std::vector<std::string>& faults) {
  if (text.trimmed().isEmpty()) return;
  const QFontMetrics metrics = control.fontMetrics();
  const int lines = int(text.count(QLatin1Char('\n'))) + 1;
  const int textHeight = metrics.height() + (lines - 1) * metrics.lineSpacing();
  // As QPainter places a text: at the top unless centred or at the bottom.
  int offset = 0;
  if (alignment & Qt::AlignVCenter) offset = (boxHeight - textHeight) / 2;
  if (alignment & Qt::AlignBottom) offset = boxHeight - textHeight;
  const TInkOverhang ink = InkOverhang(metrics, text);
  const int inkTop = top + offset - ink.Above;
  const int inkBottom = top + offset + textHeight + ink.Below;
  if (inkTop >= 0 && inkBottom <= control.height()) return;
  // Centred, the text needs its line box and its larger overhang on both sides.
  const int needed = textHeight + 2 * std::max(ink.Above, ink.Below) + control.height() - boxHeight;
  faults.push_back((control.objectName() + " " + what + " \"" + text + "\" needs " +
                    QString::number(needed) + " px high, has " + QString::number(control.height()) +
                    (inkTop < 0 ? " (cut at the top)" : " (cut at the bottom)"))
                       .toStdString());
}

inline void CheckLabel(const QLabel& label, std::vector<std::string>& faults) {
  if (label.wordWrap() || label.text().isEmpty() || label.textFormat() == Qt::RichText ||
      Qt::mightBeRichText(label.text()))
    return;
  const int margins = 2 * label.margin() + std::max(label.indent(), 0) +
                      label.contentsMargins().left() + label.contentsMargins().right();
  const int needed = TextWidth(label.fontMetrics(), label.text()) + margins;
  if (needed > label.width())
    faults.push_back(Fault(label, "label", label.text(), needed, label.width()));
  const QRect box = label.contentsRect().adjusted(0, label.margin(), 0, -label.margin());
  CheckTextHeight(label, "label", label.text(), box.top(), box.height(), label.alignment(), faults);
}

inline void CheckButton(const QAbstractButton& button, std::vector<std::string>& faults) {
  const QString text = ShownText(button.text());
  if (text.isEmpty()) return;
  int needed = 0;
  if (qobject_cast<const QCheckBox*>(&button) || qobject_cast<const QRadioButton*>(&button)) {
    // Indicator, spacing and text, as the style lays them out; the text centred in the
    // button's height.
    needed = button.sizeHint().width();
    CheckTextHeight(button, "button", text, 0, button.height(), Qt::AlignVCenter, faults);
  } else {
    // The text, the glyph beside it, and the bevel a button draws on both sides.
    needed = TextWidth(button.fontMetrics(), text) + 8;
    if (!button.icon().isNull()) needed += button.iconSize().width() + 4;
  }
  if (needed > button.width())
    faults.push_back(Fault(button, "button", text, needed, button.width()));
}

inline void CheckGroupBox(const QGroupBox& box, std::vector<std::string>& faults) {
  if (box.title().isEmpty()) return;
  // The title sits inside the frame with a few pixels to each side.
  const int needed = TextWidth(box.fontMetrics(), ShownText(box.title())) + 12;
  if (needed > box.width())
    faults.push_back(Fault(box, "group title", box.title(), needed, box.width()));
  // The title in the box the style gives it, at the frame's top.
  QStyleOptionGroupBox option;
  option.initFrom(&box);
  option.text = box.title();
  option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
  option.textAlignment = box.alignment();
  const QRect title =
      box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
  CheckTextHeight(box, "group title", ShownText(box.title()), title.top(), title.height(),
                  Qt::AlignVCenter, faults);
}

inline void CheckGrid(const TDBGrid& grid, bool scrollsSideways, std::vector<std::string>& faults) {
  const QHeaderView& header = *grid.horizontalHeader();
  const int titleMargin = 2 * grid.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
  int columns = 0;
  for (int i = 0; i < grid.ColumnCount(); ++i) {
    if (!grid.ColumnVisible(i)) continue;
    const TColumn& column = grid.Column(i);
    const int width = grid.columnWidth(i) > 0 ? grid.columnWidth(i) : column.Width;
    columns += width;
    const QFont font = grid.Model().headerData(i, Qt::Horizontal, Qt::FontRole).value<QFont>();
    const int needed = TextWidth(QFontMetrics(font), column.Title) + titleMargin;
    if (needed > width) faults.push_back(Fault(grid, "column title", column.Title, needed, width));
  }
  const int frame = 2 * grid.frameWidth();
  const int indicator = grid.verticalHeader()->isHidden() ? 0 : grid.verticalHeader()->width();
  const int bar = grid.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn
                      ? grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid)
                      : 0;
  const int needed = frame + indicator + columns + bar;
  if (!scrollsSideways && needed > grid.width())
    faults.push_back(Fault(grid, "grid", QStringLiteral("columns"), needed, grid.width()));
}

// The faults of a form and of the controls on it. Grids named in scrollingGrids show whole
// records, more columns than their window is wide, and scroll sideways by design: their
// titles are checked, their width is not.
inline std::vector<std::string> Faults(QWidget& form, const QStringList& scrollingGrids = {}) {
  std::vector<std::string> faults;
  form.ensurePolished();
  // A form never shown has its layouts unapplied: each is applied to its widget's size, the
  // outer ones first (a pre-order walk), as showing would.
  const auto apply = [](QWidget* widget) {
    if (QLayout* layout = widget->layout()) {
      layout->invalidate();
      layout->activate();
    }
    // A scroll area sizes its content when it is shown: at least its viewport, at least
    // what the content asks for.
    if (auto* area = qobject_cast<QScrollArea*>(widget); area && area->widget()) {
      QWidget& content = *area->widget();
      if (area->widgetResizable())
        content.resize(content.sizeHint().expandedTo(area->viewport()->size()));
    }
  };
  apply(&form);
  for (QWidget* child : form.findChildren<QWidget*>())
    apply(child);
  for (QWidget* control : form.findChildren<QWidget*>()) {
    // Qt's own parts of a composite control (a calendar's month button) are not the form's.
    if (!control->isVisibleTo(&form) || control->isWindow() ||
        control->objectName().startsWith(QStringLiteral("qt_")))
      continue;
    control->ensurePolished();
    if (auto* label = qobject_cast<QLabel*>(control))
      CheckLabel(*label, faults);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
      CheckButton(*button, faults);
    else if (auto* box = qobject_cast<QGroupBox*>(control))
      CheckGroupBox(*box, faults);
    else if (auto* grid = qobject_cast<TDBGrid*>(control))
      CheckGrid(*grid, scrollingGrids.contains(grid->objectName()), faults);
  }
  return faults;
}

} // namespace LayoutCheck
