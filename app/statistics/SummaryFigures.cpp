#include "SummaryFigures.h"

#include "AmountText.h"
#include "SysConvert.h"

#include <algorithm>
#include <cmath>
#include <functional>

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

std::optional<int64_t> DayNumber(std::string_view text) {
  TDateTime value = 0;
  if (!TryStrToDate(Trim(text), value)) return std::nullopt;
  return static_cast<int64_t>(std::floor(value));
}

std::optional<int64_t> DaysBetween(std::string_view from, std::string_view to) {
  const std::optional<int64_t> a = DayNumber(from), b = DayNumber(to);
  if (!a || !b) return std::nullopt;
  return std::llabs(*a - *b);
}

std::string_view TTextNumbers::Text(uint32_t number) const {
  const size_t start = number == 0 ? 0 : FEnds[number - 1];
  return std::string_view(FTexts).substr(start, FEnds[number] - start);
}

// The slot that holds text, or the empty slot where it would go. A slot's high half is the
// high half of its text's hash: the search starts where those bits say, so the table grows
// without reading a text again.
size_t TTextNumbers::SlotOf(std::string_view text, uint64_t hash) const {
  const size_t mask = FSlots.size() - 1;
  const uint64_t tag = hash & 0xFFFFFFFF00000000u;
  for (size_t i = size_t(hash >> 32) & mask;; i = (i + 1) & mask) {
    const uint64_t slot = FSlots[i];
    if (slot == 0) return i;
    if ((slot & 0xFFFFFFFF00000000u) == tag && Text(uint32_t(slot) - 1) == text) return i;
  }
}

void TTextNumbers::Reserve(size_t count, size_t textSize) {
  // Only the texts: a table of slots for more texts than come would be read slower.
  FTexts.reserve(count * textSize);
  FEnds.reserve(count);
}

void TTextNumbers::Grow(size_t size) {
  std::vector<uint64_t> before(std::max<size_t>(size, 1024), 0);
  FSlots.swap(before);
  const size_t mask = FSlots.size() - 1;
  for (uint64_t slot : before)
    if (slot != 0) {
      size_t i = size_t(slot >> 32) & mask;
      while (FSlots[i] != 0)
        i = (i + 1) & mask;
      FSlots[i] = slot;
    }
}

uint32_t TTextNumbers::Number(std::string_view text) {
  // At most three quarters full: a search stops after a few slots, and the table stays
  // small enough to be read from the cache.
  if (4 * (FEnds.size() + 1) > 3 * FSlots.size()) Grow(2 * FSlots.size());
  const uint64_t hash = std::hash<std::string_view>{}(text);
  const size_t i = SlotOf(text, hash);
  if (FSlots[i] != 0) return uint32_t(FSlots[i]) - 1;
  const auto number = uint32_t(FEnds.size());
  FTexts.append(text);
  FEnds.push_back(FTexts.size());
  FSlots[i] = (hash & 0xFFFFFFFF00000000u) | (uint64_t(number) + 1);
  return number;
}

uint32_t TTextNumbers::Find(std::string_view text) const {
  if (FSlots.empty()) return None;
  const uint64_t slot = FSlots[SlotOf(text, std::hash<std::string_view>{}(text))];
  return slot == 0 ? None : uint32_t(slot) - 1;
}

std::optional<int64_t> TDayNumbers::Of(std::string_view text) {
  const uint32_t number = FTexts.Number(text);
  if (number == FDays.size()) FDays.push_back(DayNumber(text));
  return FDays[number];
}
