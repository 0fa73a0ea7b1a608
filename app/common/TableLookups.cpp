/*
 * Counts and searches tables, posts pending rows, runs work in transactions and quotes filter
 * texts. Counting asks the engine first and walks the view only when no number comes back, under a
 * guard that restores position and events. The helpers that run a caller's function undo what is
 * still pending when it throws and pass the exception on.
 */
#include "TableLookups.h"

#include "DbTypes.h"
#include "QvlDatabase.h"
#include "QvlTable.h"
#include "UiDialogs.h"

#include <utility>

namespace {
// Holds a table's controls and scroll events while it is walked and puts its current
// record back.
class TWalkGuard {
public:
  explicit TWalkGuard(TQvlTable& table)
      : FTable(table), FBefore(std::exchange(table.BeforeScroll, nullptr)),
        FAfter(std::exchange(table.AfterScroll, nullptr)) {
    FTable.DisableControls();
    FBookmark = FTable.GetBookmark();
  }
  ~TWalkGuard() {
    try {
      if (!FBookmark.empty() && FTable.BookmarkValid(FBookmark)) FTable.GotoBookmark(FBookmark);
    } catch (...) {
      // The walk's own failure is the one reported.
    }
    // The handlers return only after the jump back to the bookmark, so neither the walk nor that
    // jump fires a scroll event.
    FTable.BeforeScroll = std::move(FBefore);
    FTable.AfterScroll = std::move(FAfter);
    FTable.EnableControls();
  }
  TWalkGuard(const TWalkGuard&) = delete;
  TWalkGuard& operator=(const TWalkGuard&) = delete;

private:
  TQvlTable& FTable;
  TDataSetNotifyEvent FBefore, FAfter;
  TBookmark FBookmark;
};
} // namespace

int ViewCount(TQvlTable& table) {
  const int count = table.RecordCount();
  if (count >= 0 || !table.Active() || table.State() != dsBrowse) return count;
  TWalkGuard guard(table);
  int walked = 0;
  for (table.First(); !table.Eof(); table.Next())
    ++walked;
  return walked;
}

QString ViewCountText(TQvlTable& table) {
  return QString::number(ViewCount(table));
}

bool ViewIsEmpty(TQvlTable& table) {
  // While a row is edited or inserted the view holds the stored rows alone.
  if (table.State() == dsBrowse) return table.IsEmpty();
  // An engine answer of -1 is not 0, so a view it could not count passes as holding rows.
  return table.RecordCount() == 0;
}

bool GuardedFindKey(TQvlTable& table, const std::string& indexName, const QString& value,
                    const QString& errorTitle, bool* failed) {
  if (failed) *failed = false;
  try {
    table.SetIndexName(indexName);
    return table.FindKey({Variant(value.toStdString())});
  } catch (const EDatabaseError&) {
    MessageDlg(QStringLiteral("Hiba történt !!!"), errorTitle, mbOK);
    if (failed) *failed = true;
    return false;
  }
}

void PostRow(TQvlTable& table, const std::function<void()>& assign) {
  try {
    assign();
    table.Post();
  } catch (...) {
    if (table.State() == dsInsert || table.State() == dsEdit) table.Cancel();
    throw;
  }
}

std::string QuotedFilterValue(const QString& value) {
  std::string text = "'";
  for (char c : value.toStdString()) {
    text += c;
    // The value d'Or becomes 'd''Or', so the inner quote does not end the text.
    if (c == '\'') text += '\'';
  }
  return text + "'";
}

void RunInTransaction(TQvlDatabase& database, const std::function<void()>& work,
                      const std::function<void()>& rolledBack) {
  const bool own = !database.InTransaction();
  if (own) database.StartTransaction();
  try {
    work();
    if (own) database.Commit();
  } catch (...) {
    // A joined transaction is left to whoever began it; only the exception goes on. An own one may
    // have ended before the failure arrives, and then neither Rollback nor rolledBack runs.
    if (own && database.InTransaction()) {
      database.Rollback();
      rolledBack();
    }
    throw;
  }
}
