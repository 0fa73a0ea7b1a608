// Record counts and key searches as the forms use them on the data module's tables.
#pragma once

#include <QString>

#include <functional>
#include <string>

class TQvlDatabase;
class TQvlTable;

// The exact number of records in table's view (its filter or master link in force). The
// engine answers -1 for a filtered or linked view of a large table; then the records are
// walked, with the controls and the scroll events held, and the current record comes
// back. A table being edited or inserted into is not walked (that would end the change):
// it answers the engine's count. Count labels show this number; emptiness is tested as
// ViewIsEmpty, never as a count of 0 or less.
int ViewCount(TQvlTable& table);
QString ViewCountText(TQvlTable& table);
// Whether table's view holds no stored record (a row being inserted is not counted).
bool ViewIsEmpty(TQvlTable& table);

// Sets table's index to indexName and looks value up with FindKey (exact, as given; a
// pending change is ended first). A database error on either step shows "Hiba történt !!!"
// titled errorTitle and counts as not found (failed, when given, set); any other error
// propagates.
bool GuardedFindKey(TQvlTable& table, const std::string& indexName, const QString& value,
                    const QString& errorTitle, bool* failed = nullptr);

// Assigns the fields of table's pending row (after Insert or Edit) and posts it. When either
// fails (a value refused, a post given up at the retry question) the row is cancelled, so
// that no later refresh or move posts it, and the failure goes on.
void PostRow(TQvlTable& table, const std::function<void()>& assign);

// Runs work as one transaction of database: a transaction already running is joined;
// otherwise one is begun, committed after work, or rolled back when work fails, after
// which rolledBack runs (the tables re-read) and the failure goes on.
void RunInTransaction(TQvlDatabase& database, const std::function<void()>& work,
                      const std::function<void()>& rolledBack);

// A text for a filter condition: value in single quotes with inner quotes doubled.
std::string QuotedFilterValue(const QString& value);
