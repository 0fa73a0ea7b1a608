// The height a one-line label needs in its font. A layout gives a label the height of its
// font's line (ascent and descent), but in the forms' 11-pixel Tahoma the accents of
// capitals (Á, É, Ő, Ü) rise above the ascent and the tails of g, j, p, q, y reach below
// the descent, so such a label would show "ÁFA" as "AFA". HoldInk gives the label the
// height that holds both, the text centred in it.
#pragma once

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

inline void HoldInk(QLabel* label) {
  const QFontMetrics metrics(label->font());
  // Rows relative to the baseline: the line holds -ascent to descent - 1.
  const QRect ink = metrics.tightBoundingRect(QStringLiteral("ÁÉÍÓÖŐÚÜŰgjpqy"));
  const int overhang =
      std::max({0, -metrics.ascent() - ink.top(), ink.bottom() - (metrics.descent() - 1)});
  label->setMinimumHeight(std::max(label->minimumHeight(), metrics.height() + 2 * overhang));
}
