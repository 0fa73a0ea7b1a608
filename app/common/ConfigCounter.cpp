#include "ConfigCounter.h"

#include "ClaimHandOver.h"
#include "DataModule2.h"
#include "DbFields.h"
#include "DbTypes.h"
#include "ProgramData.h"
#include "QvlDatabase.h"
#include "QvlTable.h"
#include "SysExceptions.h"
#include "TableLookups.h"
#include "UiDialogs.h"

#include <string>

namespace {

TQvlTable& Config() {
  return *DataModule2().tbl_Config;
}

void RefreshConfig() {
  RetryWhileLocked([] { Config().Refresh(); });
}

// The key's row made current. A database error shows "Hiba történt !!!" titled errorTitle
// and counts as a missing key.
bool LookUp(const QString& key, const QString& errorTitle) {
  try {
    return RetryWhileLocked([&] {
      Config().SetIndexName("A");
      return Config().FindKey({Variant(key.toStdString())});
    });
  } catch (const EDatabaseError&) {
    MessageDlg(QStringLiteral("Hiba történt !!!"), errorTitle, mbOK);
    return false;
  }
}

double StoredValue() {
  return Config().FieldByName("C")->AsFloat();
}

// Puts the current Config row into edit mode; false when the user gave the lock up at the
// data module's retry question (a failure other than a lock was shown there as well).
bool EditGuarded(TQvlTable& config) {
  try {
    config.Edit();
    return true;
  } catch (const EAbort&) {
    return false;
  }
}

// The rows that carry key, counted over the whole table (the index may be the failing part).
int RowsOfKey(TQvlTable& config, const std::string& key) {
  int rows = 0;
  for (config.First(); !config.Eof(); config.Next())
    if (config.FieldByName("A")->AsString() == key) ++rows;
  return rows;
}

// The transaction of one draw: a running one of the caller is joined, else one is begun
// here and ended by Commit or, when the draw ends otherwise, rolled back.
class TDrawTransaction {
public:
  explicit TDrawTransaction(TQvlDatabase& database)
      : FDatabase(database), FOwn(!database.InTransaction()) {
    if (FOwn) FDatabase.StartTransaction();
  }
  ~TDrawTransaction() {
    if (!FOwn) return;
    try {
      FDatabase.Rollback();
      Config().Refresh(); // the rows as stored again
    } catch (...) {
      // The failure that ended the draw is the one reported.
    }
  }
  void Commit() {
    if (FOwn) FDatabase.Commit();
    FOwn = false;
  }
  TDrawTransaction(const TDrawTransaction&) = delete;
  TDrawTransaction& operator=(const TDrawTransaction&) = delete;

private:
  TQvlDatabase& FDatabase;
  bool FOwn;
};

} // namespace

QString CounterText(double value) {
  return AmountText(value);
}

QString FormatRegistryNumber(double value, const QString& year) {
  return CounterText(value) + u'/' + year;
}

QString FormatWarehouseNumber(long long value, int year) {
  QString digits = QString::number(value);
  if (digits.size() < 7) digits = QString(7 - digits.size(), u'0') + digits;
  return QStringLiteral("T-") + digits + u'/' + QString::number(year);
}

double PeekConfigCounter(const QString& key, const QString& errorTitle) {
  RefreshConfig();
  return LookUp(key, errorTitle) ? StoredValue() + 1 : 1;
}

std::optional<double> NextConfigCounter(const QString& key, const QString& errorTitle,
                                        const TCounterStep& step) {
  TQvlTable& config = Config();
  if (step.CheckLockFirst) {
    RefreshConfig();
    if (!EditGuarded(config)) return std::nullopt;
    config.Cancel();
  }
  const std::string keyText = key.toStdString();
  RefreshConfig();
  bool found = LookUp(key, errorTitle);
  const double forecast = found ? StoredValue() + 1 : 1;
  if (step.Form != TCounterForm::Registry && step.Show) step.Show(forecast);

  TDrawTransaction transaction(*DataModule2().QvlDatabase1);
  for (;;) {
    if (found) {
      if (!EditGuarded(config)) return std::nullopt;
      double value = 0;
      PostRow(config, [&] {
        value = StoredValue() + 1; // read under the lock: another user's draw is counted
        if (step.Form == TCounterForm::Warehouse) value = double((long long)value);
        config.FieldByName("C")->SetAsFloat(value);
      });
      if (value != forecast && step.Form != TCounterForm::Registry && step.Show) step.Show(value);
      transaction.Commit();
      return value;
    }
    config.Insert();
    PostRow(config, [&] {
      config.FieldByName("A")->SetAsString(keyText);
      config.FieldByName("C")->SetAsFloat(1);
    });
    // The post holds the table's write lock until the commit, so a row that another user
    // made for the key meanwhile is in view now.
    const TBookmark own = config.GetBookmark();
    if (RowsOfKey(config, keyText) == 1) {
      transaction.Commit();
      return 1.0;
    }
    config.GotoBookmark(own);
    config.Delete();
    for (config.First(); !config.Eof(); config.Next())
      if (config.FieldByName("A")->AsString() == keyText) break;
    found = !config.Eof();
  }
}
