// The filter texts of the filter builders: up to three condition rows (field label,
// operator, value, connective) become the preview memo's lines, and the memo's lines
// become the text set as a table's Filter. Pure functions, no table and no widget.
#pragma once

#include <QString>
#include <QStringList>

#include <span>
#include <string_view>

// One item of a builder's field list: the label the user picks, the field name it stands
// for in the filter text, and whether its values are written bare (numbers) or quoted.
struct TFilterLabel {
  std::string_view Label; // UTF-8
  std::string_view Field;
  bool Bare = false;
};

// A builder's field list in list order. OtherFieldsBare: the value of a row whose field
// text is none of the labels (typed, or empty) is written bare rather than quoted (the
// exchange rates, whose only quoted value is the date).
struct TFilterMember {
  std::span<const TFilterLabel> Labels;
  bool OtherFieldsBare = false;
};

// The four texts of one condition row as the controls hold them (untrimmed).
struct TFilterRow {
  QString Field;
  QString Operator;
  QString Value;
  QString Connective;
};

// The operators and connectives the row combos list. The engine's dialect has no "Xor",
// so it is not offered; a typed "Xor" still passes through and is refused by the table.
QStringList FilterOperators();
QStringList FilterConnectives();

// text between single quotes, a single quote inside it doubled.
QString QuotedFilterText(const QString& text);

// The preview lines of rows, in order: a row whose four parts are all empty adds none;
// any other adds field part, operator part, value part and connective part joined by
// single blanks (blanks stand around empty parts too, so an empty connective leaves a
// trailing blank).
QStringList BuildFilterLines(const TFilterMember& member, std::span<const TFilterRow> rows);

// The filter text of the memo's lines: each trimmed and followed by one blank, joined,
// the whole trimmed. No lines, or blank lines only, give the empty text.
QString JoinFilterLines(const QStringList& memoLines);
