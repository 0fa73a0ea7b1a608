#include "StatRun.h"

#include "DataModule2.h"
#include "DbFields.h"
#include "DbParams.h"
#include "OsRandom.h"
#include "QvlDbQuery.h"
#include "QvlTable.h"
#include "SysConvert.h"
#include "UiDialogs.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <random>

const QString TooLargeMessage =
    QString::fromUtf8("A statisztika nem készíthető el: túl nagy összeg !!!");
const QString TooLargeTitle = QString::fromUtf8("Hiba:");
const QString StatTmpInUseMessage = QString::fromUtf8(
    "A statisztika nem készíthető el (másik felhasználó zárolta a Stat_tmp táblát) !!!");

EStatTmpInUse::EStatTmpInUse() : EDatabaseError(StatTmpInUseMessage.toStdString()) {}

namespace {

// Keys are drawn below this bound, as every range window of the program does.
constexpr int32_t KeyBound = 1310065408;

// One generator for the process, seeded once from the operating system, so that two
// processes started in the same second never draw the same sequence of keys.
int32_t DrawKey() {
  static std::mt19937_64 generator = [] {
    std::seed_seq::result_type seed[4] = {};
    if (!OsRandomBytes(seed, sizeof seed)) {
      std::random_device device;
      for (auto& word : seed)
        word = device();
    }
    std::seed_seq sequence(std::begin(seed), std::end(seed));
    return std::mt19937_64(sequence);
  }();
  static std::mutex lock;
  std::lock_guard guard(lock);
  return std::uniform_int_distribution<int32_t>(0, KeyBound - 1)(generator);
}

// A value for one of Stat_tmp's 32-bit columns.
int32_t Stored32(int64_t value) {
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    throw EStatTotalTooLarge();
  return static_cast<int32_t>(value);
}

// Counts and sums are added in 64 bits; only a sum beyond them is too large.
int64_t Added(int64_t total, int64_t value) {
  int64_t sum = 0;
  if (__builtin_add_overflow(total, value, &sum)) throw EStatTotalTooLarge();
  return sum;
}

// A group's count or sum as text: empty adds nothing; otherwise a whole number.
void AddText(int64_t& total, const std::string& text) {
  const std::string trimmed = Trim(text);
  if (trimmed.empty()) return;
  total = Added(total, StrToInt64(trimmed));
}

// A group's count or sum from its field: a whole number (an integer field, or a float
// field holding a whole number below 10^15, whose text is just its digits) is added as the
// number it is; anything else goes by its text as above, which refuses a fraction. The
// field's kind is told once, not at every group.
class TFieldTotal {
public:
  explicit TFieldTotal(const TField* field)
      : FField(field), FInteger(dynamic_cast<const TIntegerField*>(field) != nullptr),
        FFloat(!FInteger && dynamic_cast<const TFloatField*>(field) != nullptr) {}
  explicit operator bool() const { return FField != nullptr; }
  void AddTo(int64_t& total) const {
    if (FInteger) {
      if (!FField->IsNull()) total = Added(total, FField->AsLargeInt());
      return;
    }
    if (FFloat) {
      double value = 0;
      if (!FField->GetData(&value)) return;
      if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        total = Added(total, static_cast<int64_t>(value));
        return;
      }
    }
    AddText(total, FField->AsString());
  }

private:
  const TField* FField;
  bool FInteger, FFloat;
};

// RetryWhileLocked on Stat_tmp: a hold beyond the wait is told as another user's.
void RetryOnStatTmp(const std::function<void()>& run) {
  try {
    RetryWhileLocked(run);
  } catch (const EDatabaseError& error) {
    if (IsLockRefusal(error)) throw EStatTmpInUse();
    throw;
  }
}

std::string Utf8Trim(const QString& text) {
  return Trim(text.toStdString());
}

} // namespace

const TRangeWording& WordingOf(TRangeVariant variant) {
  static const QString AmountHint =
      QString::fromUtf8("Megadott összegkategóriák szerinti statisztika elkészítése !");
  static const TRangeWording wordings[] = {
      {QString::fromUtf8(" Dátumkategóriák megadása:"),
       QString::fromUtf8("Megadott dátum kategóriák szerinti statisztika elkészítése !"),
       QString::fromUtf8("Nincs megadva dátum kategória !!!"),
       QString::fromUtf8("A dátum kategória alsó és felső értékét is meg kell adni !!!"),
       QString::fromUtf8("A dátum kategória alsó értéke nem lehet nagyobb mint a felső érték !!!")},
      {QString::fromUtf8(" Összegkategóriák megadása:"), AmountHint,
       QString::fromUtf8("Nincs megadva összeg kategória !!!"),
       QString::fromUtf8("Az összeg kategória alsó és felső értékét is meg kell adni !!!"),
       QString::fromUtf8(
           "Az összeg kategória alsó értéke nem lehet nagyobb mint a felső érték !!!")},
      {QString::fromUtf8("Készlet kategóriák megadása:"), AmountHint,
       QString::fromUtf8("Nincs megadva készlet kategória !!!"),
       QString::fromUtf8("A készlet kategória alsó és felső értékét is meg kell adni !!!"),
       QString::fromUtf8(
           "A készlet kategória alsó értéke nem lehet nagyobb mint a felső érték !!!")},
      {QString::fromUtf8("Készlet érték kategóriák megadása:"), AmountHint,
       QString::fromUtf8("Nincs megadva készlet érték kategória !!!"),
       QString::fromUtf8("A készlet érték kategória alsó és felső értékét is meg kell adni !!!"),
       QString::fromUtf8(
           "A készlet érték kategória alsó értéke nem lehet nagyobb mint a felső érték !!!")},
  };
  return wordings[static_cast<int>(variant)];
}

std::array<std::string, 4> RangeSqlLines(const TRangeInputSpec& spec) {
  const std::string field(spec.Field);
  return {std::string(spec.Select), "FROM " + std::string(spec.Table),
          "WHERE (" + field + " >= :Kezd) AND (" + field + " <= :Zar)", "GROUP BY " + field};
}

void WithStatTmp(TQvlTable& statTmp, bool write, const std::function<void()>& body) {
  // The engine's "write lock" of a table lets others read it; its total lock lets no
  // other session at it.
  const TQvlLockType lock = write ? tltTotalLock : tltWriteLock;
  RetryOnStatTmp([&] { statTmp.LockTable(lock); });
  try {
    body();
  } catch (...) {
    try {
      statTmp.UnlockTable(lock);
    } catch (const std::exception&) {
      // The body's failure is the one to report; the engine gives the lock back when the
      // table closes.
    }
    throw;
  }
  statTmp.UnlockTable(lock);
}

std::string RunFilter(int32_t key) {
  return "SZUR = '" + IntToStr(key) + "'";
}

TStatRun::TStatRun(const TRangeInputSpec& spec, TQvlDbQuery& query, TQvlTable& statTmp)
    : FSpec(spec), FQuery(query), FStatTmp(statTmp) {}

int32_t TStatRun::NewStatRunKey() {
  TQvlDbQuery probe;
  probe.SetDatabaseName(FStatTmp.DatabaseName());
  probe.SetRequestLive(false);
  probe.SetSQLW("SELECT SZUR FROM Stat_tmp WHERE SZUR = :Kulcs");
  for (;;) {
    const int32_t key = DrawKey();
    probe.Params().Items(0)->SetAsInteger(key);
    RetryOnStatTmp([&] { probe.Open(); });
    const bool taken = !probe.IsEmpty();
    probe.Close();
    if (!taken) return key;
  }
}

TStatRun::TRowTotals TStatRun::AddRangeRow(int line, const QString& lower, const QString& upper) {
  (void)line;
  const std::string low = Utf8Trim(lower);
  const std::string high = Utf8Trim(upper);

  // The member's text stays the same from range to range: set it once, so that the
  // query keeps its parameters and only their values change.
  const std::array<std::string, 4> lines = RangeSqlLines(FSpec);
  TStrings& sql = FQuery.SQL();
  bool same = sql.Count() == 4;
  for (int i = 0; same && i < 4; ++i)
    same = sql[i] == lines[static_cast<size_t>(i)];
  FQuery.Close();
  if (!same) {
    sql.Clear();
    for (const std::string& text : lines)
      sql.Add(text);
  }
  if (!FQuery.Prepared()) FQuery.Prepare();
  TParam* kezd = FQuery.Params().Items(0);
  TParam* zar = FQuery.Params().Items(1);
  if (IsDateVariant(FSpec.Variant)) {
    kezd->SetAsString(low);
    zar->SetAsString(high);
  } else {
    kezd->SetAsInteger(StrToInt(low));
    zar->SetAsInteger(StrToInt(high));
  }
  RetryWhileLocked([&] { FQuery.Open(); });

  // One pass over the groups: the count column and each sum column of the member.
  TRowTotals totals;
  const TFieldTotal count(FQuery.FieldByName(std::string(FSpec.CountColumn)));
  std::array<TFieldTotal, 3> sums{TFieldTotal(nullptr), TFieldTotal(nullptr),
                                  TFieldTotal(nullptr)};
  for (size_t i = 0; i < FSpec.Sums.size() && !FSpec.Sums[i].Column.empty(); ++i)
    sums[i] = TFieldTotal(FQuery.FieldByName(std::string(FSpec.Sums[i].Column)));
  for (FQuery.First(); !FQuery.Eof(); FQuery.Next()) {
    count.AddTo(totals.Count);
    for (size_t i = 0; i < sums.size() && sums[i]; ++i)
      sums[i].AddTo(totals.Sums[i]);
  }

  WithStatTmp(FStatTmp, true, [&] {
    FStatTmp.Insert();
    try {
      FStatTmp.FieldByName("SZOV")->SetAsString(low + " - " + high);
      FStatTmp.FieldByName("TAR")->SetAsInteger(Stored32(totals.Count));
      for (size_t i = 0; i < sums.size() && sums[i]; ++i) {
        TField* target = FStatTmp.FieldByName(std::string(FSpec.Sums[i].Target));
        // An older database's narrow table (not yet remade, another user had it open at
        // this user's start) holds 32 bits.
        if (target->DataType() == ftLargeint)
          target->SetAsLargeInt(totals.Sums[i]);
        else
          target->SetAsInteger(Stored32(totals.Sums[i]));
      }
      FStatTmp.FieldByName("SZUR")->SetAsInteger(FKey);
      FStatTmp.Post();
      ++FRowsWritten;
    } catch (...) {
      FStatTmp.Cancel();
      throw;
    }
  });
  return totals;
}

void TStatRun::DeleteRunRows() {
  if (FStatTmp.State() == dsInsert || FStatTmp.State() == dsEdit) FStatTmp.Cancel();
  const std::string filter = RunFilter(FKey);
  WithStatTmp(FStatTmp, true, [&] {
    if (FStatTmp.Filter() != filter) FStatTmp.SetFilter(filter);
    FStatTmp.SetFiltered(true);
    FStatTmp.DeleteAll();
  });
}

void TStatRun::RunRanges(const std::array<bool, 5>& flags,
                         const std::array<TRangeBounds, 5>& bounds,
                         const std::function<void()>& showResult) {
  FKey = 0;
  FRowsWritten = 0;
  FKey = NewStatRunKey();
  WithStatTmp(FStatTmp, false, [&] {
    FStatTmp.SetFilter(RunFilter(FKey));
    FStatTmp.SetFiltered(true);
  });
  // From the first row on, every way out deletes the run's rows: they are only ever
  // seen through the result window. A failure is raised again after the deletion; should
  // the deletion fail as well, the first failure is the one reported and the rows stay
  // like those of a run whose process ended. A run that appended nothing deletes
  // nothing: the deletion would wait once more for the user who holds the table.
  bool tooLarge = false;
  try {
    // The run's totals over its rows are the result window's, in 64 bits: only each
    // row's figures must fit their columns.
    for (size_t line = 0; line < flags.size(); ++line)
      if (flags[line])
        AddRangeRow(static_cast<int>(line) + 1, bounds[line].Lower, bounds[line].Upper);
    showResult();
  } catch (const EStatTotalTooLarge&) {
    tooLarge = true;
  } catch (...) {
    try {
      if (FRowsWritten > 0) DeleteRunRows();
    } catch (...) {
    }
    throw;
  }
  if (FRowsWritten > 0) DeleteRunRows();
  if (tooLarge) MessageDlg(TooLargeMessage, TooLargeTitle, mbOK);
}
