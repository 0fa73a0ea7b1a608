// A range statistics run: up to five ranges of one field of one register, each counted
// (and, for most registers, summed) by one grouped query, the results kept as rows of the
// shared work table Stat_tmp under the run's key while the run's result window shows them.
//
// Stat_tmp row of one range (the table is shared by every range window of every user of
// the database directory; SZUR keeps the runs apart):
//   SZOV  the label: trimmed lower text, " - ", trimmed upper text, as typed
//   TAR   the number of records in the range
//   BAR, AR, ERT  the sums the member writes (others stay null)
//   SZUR  the run key
// The table's index is SZOV, so readers meet a run's rows in the text order of labels.
#pragma once

#include "DbTypes.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TQvlDbQuery;
class TQvlTable;

// What the bounds are and how the window words them.
enum class TRangeVariant {
  Date,       // date texts yyyy.mm.dd, compared as texts
  Amount,     // whole forints, compared as numbers
  Stock,      // current stock, whole numbers
  StockValue, // stock value, whole numbers
};

// The texts of a variant: window caption, hint of "Elkészít", the three messages (no
// range; one bound of a range missing; lower bound above the upper).
struct TRangeWording {
  QString Caption;
  QString MakeHint;
  QString NoRange;
  QString MissingBound;
  QString LowerAbove;
};
const TRangeWording& WordingOf(TRangeVariant variant);
inline bool IsDateVariant(TRangeVariant variant) {
  return variant == TRangeVariant::Date;
}

// A sum column of the member's query and the Stat_tmp field its total goes into.
struct TRangeSum {
  std::string_view Column{}; // "SNETT"
  std::string_view Target{}; // "BAR", "AR" or "ERT"
};

// The sums of the invoice members (net, VAT, gross) and of the receivables, payables and
// subcontractor performance members (VAT, gross).
constexpr std::array<TRangeSum, 3> InvoiceSums = {
    {{"SNETT", "BAR"}, {"SAFA", "AR"}, {"SBR", "ERT"}}};
constexpr std::array<TRangeSum, 3> TwoSums = {{{"SAFA", "AR"}, {"SBR", "ERT"}, {}}};

// One range statistics input window.
struct TRangeInputSpec {
  std::string_view FormId{}; // "TForm269"
  std::string_view Table{};  // the FROM table, "In_Szamla"
  std::string_view Field{};  // the range field, "SZLAKELET"
  TRangeVariant Variant{};
  std::string_view Select{};       // the first SQL line
  std::string_view CountColumn{};  // the alias of the COUNT, "CSZLAKELET"
  std::array<TRangeSum, 3> Sums{}; // in the order of the SELECT line; unused: empty Column
  std::string_view ResultForm{};   // the result window, "TForm270"
};

// The member's four SQL lines.
std::array<std::string, 4> RangeSqlLines(const TRangeInputSpec& spec);

// The bounds of one range line as typed (untrimmed mask texts).
struct TRangeBounds {
  QString Lower;
  QString Upper;
};

// Raised when a range's count or sum leaves the range of the Stat_tmp column it is stored
// in: 32 bits for the count (and for the sums of an older database's narrow table), 64
// bits for the sums; counts and sums are added, and a run's totals kept, in 64 bits.
class EStatTotalTooLarge : public std::exception {
public:
  const char* what() const noexcept override { return "statistics total too large"; }
};

// The message and title a run shows when a total is too large.
extern const QString TooLargeMessage;
extern const QString TooLargeTitle;

// Raised when Stat_tmp stays held by another user beyond the lock wait: its text tells
// the user so in the program's words (StatTmpInUseMessage), in place of the engine's.
class EStatTmpInUse : public EDatabaseError {
public:
  EStatTmpInUse();
};
extern const QString StatTmpInUseMessage;

// The run of one input window over its own query component (on the database of
// Stat_tmp's table component) and the data module's tbl_Stat_tmp.
class TStatRun {
public:
  TStatRun(const TRangeInputSpec& spec, TQvlDbQuery& query, TQvlTable& statTmp);

  // A key in 0 .. 1310065407 that no row of Stat_tmp carries: drawn from a generator
  // seeded once from the operating system, and tested against the whole table (not
  // through the table component, whose filter may still be the last run's).
  int32_t NewStatRunKey();
  int32_t Key() const { return FKey; }

  // The counts and sums of one row.
  struct TRowTotals {
    int64_t Count = 0;
    std::array<int64_t, 3> Sums{}; // in the order of the member's TRangeInputSpec::Sums
  };

  // Runs the member's query over [lower, upper] (trimmed texts; date members bind them as
  // texts, the others as 32-bit integers) and appends the range's row under Key().
  // Raises EConvertError for a value that is no whole number, EStatTotalTooLarge for a
  // count or sum that its Stat_tmp column cannot hold, and the engine's errors;
  // then nothing is appended.
  TRowTotals AddRangeRow(int line, const QString& lower, const QString& upper);

  // The whole run once the bounds passed the checks: a new key, the run filter
  // "SZUR = '<key>'" on Stat_tmp, a row for each flagged line in order 1 to 5, then
  // showResult while the rows are there. The run's rows are deleted on every way out:
  // after showResult, and when a query, a row or showResult fails (the failure is then
  // raised again); a run that appended no row has none to delete and raises its failure
  // at once (a Stat_tmp held by another user is waited for once, not again for the
  // deletion). A range's total that its Stat_tmp column cannot hold shows
  // TooLargeMessage instead of the result. Stat_tmp held beyond the lock wait raises
  // EStatTmpInUse.
  void RunRanges(const std::array<bool, 5>& flags, const std::array<TRangeBounds, 5>& bounds,
                 const std::function<void()>& showResult);

  // Deletes the rows that carry Key() and leaves Stat_tmp filtered to them.
  void DeleteRunRows();

private:
  const TRangeInputSpec& FSpec;
  TQvlDbQuery& FQuery;
  TQvlTable& FStatTmp;
  int32_t FKey = 0;
  // The rows this run appended, so far.
  int FRowsWritten = 0;
};

// Runs body while this process holds Stat_tmp: alone (write) for appending and deleting
// a run's rows, or shared with other readers for walking them. Every user's run writes
// the table, and the engine keeps it for a few milliseconds after each write, longer than
// the program's locking time-out: taking it waits for another user's hold for a while
// (RetryWhileLocked), so that two users' runs take turns at each write instead of
// refusing each other. A hold that lasts beyond that wait raises EStatTmpInUse.
void WithStatTmp(TQvlTable& statTmp, bool write, const std::function<void()>& body);

// The filter text of a run: SZUR = '<key>'.
std::string RunFilter(int32_t key);
