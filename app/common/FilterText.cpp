/*
 * Turns condition rows into preview lines, and the possibly hand-edited lines back into one filter
 * string. BuildFilterLines looks up the label of a row once, and that result decides both the
 * field name and whether the value is quoted. Field or connective text that matches nothing known
 * becomes a quoted literal, while operators and bare values pass through as typed.
 */
#include "FilterText.h"

namespace {

const TFilterLabel* FindLabel(const TFilterMember& member, const QString& fieldText) {
  for (const TFilterLabel& label : member.Labels)
    if (QString::fromUtf8(label.Label.data(), qsizetype(label.Label.size())) == fieldText)
      return &label;
  return nullptr;
}

// The field name of a label; a typed text is taken as a quoted text, not as a field.
QString FieldPart(const TFilterLabel* label, const QString& fieldText) {
  if (label) return QString::fromUtf8(label->Field.data(), qsizetype(label->Field.size()));
  return fieldText.isEmpty() ? QString() : QuotedFilterText(fieldText);
}

QString ValuePart(const TFilterMember& member, const TFilterLabel* label, const TFilterRow& row) {
  const QString value = row.Value.trimmed();
  // A matched label decides by its own flag; OtherFieldsBare counts just when the lookup found
  // none. A bare value returns before the empty-text rule below, so an empty number stays empty.
  const bool bare = label ? label->Bare : member.OtherFieldsBare;
  if (bare) return value;
  if (!value.isEmpty()) return QuotedFilterText(value);
  // A chosen field and operator with nothing typed compare with the empty text.
  if (!row.Field.trimmed().isEmpty() && !row.Operator.trimmed().isEmpty())
    return QStringLiteral("''");
  return row.Value;
}

QString ConnectivePart(const QString& connective) {
  // The comparison is case-sensitive: "And" passes as it is, while a typed "and" comes out in
  // quotes.
  if (connective.isEmpty() || connective == QLatin1String("And") ||
      connective == QLatin1String("Or") || connective == QLatin1String("Xor"))
    return connective;
  return QuotedFilterText(connective);
}

} // namespace

QStringList FilterOperators() {
  return {"<", ">", "=", "<=", ">=", "<>"};
}

QStringList FilterConnectives() {
  return {"And", "Or"};
}

QString QuotedFilterText(const QString& text) {
  // O'Neil becomes 'O''Neil'; without the doubling the inner quote would end the literal early.
  QString doubled = text;
  doubled.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

QStringList BuildFilterLines(const TFilterMember& member, std::span<const TFilterRow> rows) {
  QStringList lines;
  for (const TFilterRow& row : rows) {
    const QString fieldText = row.Field.trimmed();
    const TFilterLabel* label = FindLabel(member, fieldText);
    const QString field = FieldPart(label, fieldText);
    const QString op = row.Operator.trimmed();
    const QString value = ValuePart(member, label, row);
    const QString connective = ConnectivePart(row.Connective.trimmed());
    if ((field + op + value + connective).isEmpty()) continue;
    // A label standing for NEV with "=", Kiss and "And" gives: NEV = 'Kiss' And
    lines.push_back(field + ' ' + op + ' ' + value + ' ' + connective);
  }
  return lines;
}

QString JoinFilterLines(const QStringList& memoLines) {
  QString text;
  for (const QString& line : memoLines)
    text += line.trimmed() + ' ';
  return text.trimmed();
}
