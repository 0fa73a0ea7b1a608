#include "SummaryFigures.h"

#include "AmountText.h"
#include "SysConvert.h"

#include <cmath>

bool DateTakesPart(std::string_view text) {
  return text.find_first_not_of(" .") != std::string_view::npos;
}

int64_t RoundHalfEven(double value) {
  // The default rounding mode rounds to nearest with ties to even.
  return static_cast<int64_t>(std::nearbyint(value));
}

QString FigureText(int64_t value) {
  return QString::number(value);
}

QString GroupedFigure(const QString& figure) {
  bool whole = false;
  const qlonglong value = figure.toLongLong(&whole);
  return whole ? QString::fromStdString(FormatAmount(double(value), 0)) : figure;
}

QString TextOr(const std::optional<std::string>& value, const QString& missing) {
  return value ? QString::fromStdString(*value) : missing;
}

QString NumberOr0(const std::optional<int64_t>& value) {
  return FigureText(value.value_or(0));
}

QString AverageOrNA(int64_t sum, int64_t count) {
  if (count == 0) return QStringLiteral("N.A");
  return FigureText(RoundHalfEven(double(sum) / double(count)));
}

QString AmountAverage(const AmountFigures& amounts) {
  return amounts.Sum == 0 ? QStringLiteral("N.A") : AverageOrNA(amounts.Sum, amounts.Count);
}

QString ShareOrNA(int64_t part, int64_t whole, const QString& suffix) {
  if (whole == 0) return QStringLiteral("N.A");
  return FigureText(RoundHalfEven(double(part) * 100.0 / double(whole))) + suffix;
}

std::optional<int64_t> DaysBetween(std::string_view from, std::string_view to) {
  TDateTime a = 0, b = 0;
  if (!TryStrToDate(Trim(from), a) || !TryStrToDate(Trim(to), b)) return std::nullopt;
  return std::llabs(static_cast<int64_t>(std::floor(a)) - static_cast<int64_t>(std::floor(b)));
}
