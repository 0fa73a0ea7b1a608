// The figures of the summary windows as pure functions over the values of a walk, so that
// each rule is one routine: which values take part, the running extremes, averages and
// shares rounded half to even, and the days between two stored dates.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A stored date takes part when it is neither empty nor an empty date mask ("    .  .  "):
// it has a character besides blanks and dots.
bool DateTakesPart(std::string_view text);

// The smallest and the largest of the values added; dates are compared as texts (the
// stored yyyy.mm.dd order is the date order), numbers as numbers.
template <typename T> struct Extremes {
  std::optional<T> Smallest, Largest;
  void Add(const T& value) {
    if (!Smallest || value < *Smallest) Smallest = value;
    if (!Largest || *Largest < value) Largest = value;
  }
};

// A stored date's extremes: the dates that take part, untrimmed.
struct DateExtremes : Extremes<std::string> {
  void AddDate(std::string_view text) {
    if (DateTakesPart(text)) Add(std::string(text));
  }
};

// The amounts of a walk: extremes, sum and count of the values that are not null (0 is a
// value).
struct AmountFigures {
  Extremes<int64_t> Range;
  int64_t Sum = 0;
  int64_t Count = 0;
  void Add(int64_t value) {
    Range.Add(value);
    Sum += value;
    ++Count;
  }
};

// A whole number rounded half to the even neighbour (2.5 gives 2, 3.5 gives 4).
int64_t RoundHalfEven(double value);

// A figure as shown: the decimal text of its 64-bit value (a label holds any length).
QString FigureText(int64_t value);
// A whole-number figure in the amount format ("2 197 100"); any other text ("N.A") as it is.
QString GroupedFigure(const QString& figure);
// An optional text figure, or missing when there is none.
QString TextOr(const std::optional<std::string>& value, const QString& missing);
// An optional number figure, or 0 when there is none.
QString NumberOr0(const std::optional<int64_t>& value);

// Round(sum / count), or "N.A" when count is 0.
QString AverageOrNA(int64_t sum, int64_t count);
// The average of amounts: "N.A" also when they add up to 0.
QString AmountAverage(const AmountFigures& amounts);
// Round(part × 100 / whole) followed by suffix, or "N.A" when whole is 0.
QString ShareOrNA(int64_t part, int64_t whole, const QString& suffix);

// The whole days between two stored dates, without sign, or nothing when either text is
// no calendar date of the short date format.
std::optional<int64_t> DaysBetween(std::string_view from, std::string_view to);

// The day of a stored date (whole days of the date-time value), or nothing when the text is
// no calendar date of the short date format. DaysBetween is the distance of two of them.
std::optional<int64_t> DayNumber(std::string_view text);

// Texts numbered 0, 1, 2, ... in the order first met. The texts are kept end to end in one
// buffer and found through one open-addressing table of their hashes and numbers: nothing
// is allocated per text, and a look-up reads one slot and one text.
class TTextNumbers {
public:
  static constexpr uint32_t None = UINT32_MAX;
  // Room for count texts of about textSize bytes each; the table of slots grows with the
  // texts that come.
  void Reserve(size_t count, size_t textSize);
  // The text's number; a text not met before gets the next one.
  uint32_t Number(std::string_view text);
  // The text's number, or None when it was never numbered.
  uint32_t Find(std::string_view text) const;
  size_t Count() const { return FEnds.size(); }

private:
  size_t SlotOf(std::string_view text, uint64_t hash) const;
  std::string_view Text(uint32_t number) const;
  // A table of size slots (a power of two) with the numbered texts in it.
  void Grow(size_t size);
  std::string FTexts;
  std::vector<size_t> FEnds;    // where each number's text ends in FTexts
  std::vector<uint64_t> FSlots; // high half: the hash's high half; low half: number + 1
};

// Stored dates as days, each distinct text converted once: a register's dates repeat (a
// few thousand days over years of records), and a walk meets each of them many times.
class TDayNumbers {
public:
  std::optional<int64_t> Of(std::string_view text);

private:
  TTextNumbers FTexts;
  std::vector<std::optional<int64_t>> FDays;
};
