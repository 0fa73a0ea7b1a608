// The thin layer under every dataset component: the process-wide list of database
// components, the table whose long operation runs on this thread, the callbacks the
// engine calls back into the components (progress, table password, moved records), the
// literal text of a value in a filter condition, field lists, and free expressions.
#pragma once

#include "QvlDbTypes.h"
#include "Variants.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TDataSet;
class TQvlDatabase;

// The progress of a long engine operation (index build, restructure, full-text build)
// in percent; setting stop asks the engine to end it.
using TQvlProgressEvent = std::function<void(TDataSet& sender, int percent, bool& stop)>;

// What the database component and the engine's callbacks need of an engine dataset
// registered with a database component (the table and query components implement it).
class TQvlDataSetHooks {
public:
  virtual ~TQvlDataSetHooks() = default;
  // The engine table handle of the open cursor; 0 when closed.
  virtual int16_t TableHandle() const = 0;
  virtual const TQvlProgressEvent& ProgressHandler() const = 0;
  // Another cursor removed record a; the record at b now stands at a.
  virtual void RecordMoved(int32_t recNoA, int32_t recNoB) = 0;
  // Other users changed the table: refresh the cursor (QvlTableRefresh) and, when it
  // changed, re-read the buffered records. Called only in the browse state.
  virtual void RefreshFromEngine() = 0;
  // The name by which the dataset finds its database component.
  virtual const std::string& DatabaseName() const = 0;
  virtual void SetDatabaseName(const std::string& name) = 0;
};

// Every database component of the process, not owned. A component enters in its
// constructor and leaves in its destructor. Every walk holds the list's lock, which is
// recursive: handlers called during a walk (a password dialog) may look up components.
class TQvlDatabaseList {
public:
  std::unique_lock<std::recursive_mutex> Lock() {
    return std::unique_lock<std::recursive_mutex>(FLock);
  }
  void Add(TQvlDatabase* database);
  void Remove(TQvlDatabase* database);
  // Under Lock() only.
  const std::vector<TQvlDatabase*>& Items() const { return FItems; }
  int Count();

private:
  std::recursive_mutex FLock;
  std::vector<TQvlDatabase*> FItems;
};
TQvlDatabaseList& DatabaseList();

// The index in DatabaseList of the component other than skip whose DatabaseName equals
// name without regard to letter case; -1 when none. Two such components raise
// EDatabaseError "Database name "%s" is not unique".
int FindDatabaseIndex(std::string_view name, const TQvlDatabase* skip);
// The component of FindDatabaseIndex, or none.
TQvlDatabase* FindDatabase(std::string_view name, const TQvlDatabase* skip = nullptr);

// The table component whose long operation runs on this thread (per thread).
TDataSet* CurrentTable();
void SetCurrentTable(TDataSet* table);
// Makes table the current table until the scope ends, also when the operation fails.
class TQvlCurrentTableScope {
public:
  explicit TQvlCurrentTableScope(TDataSet* table) { SetCurrentTable(table); }
  ~TQvlCurrentTableScope() { SetCurrentTable(nullptr); }
  TQvlCurrentTableScope(const TQvlCurrentTableScope&) = delete;
  TQvlCurrentTableScope& operator=(const TQvlCurrentTableScope&) = delete;
};

// --- Callbacks handed to the engine ------------------------------------------------------

// Reports done of total in percent (100 when total is 0 or less) to the OnProgress handler
// of the current table; answers 1 when the handler asked to stop.
int16_t ProgressOfCurrentTable(int32_t done, int32_t total);
// The same for the table component the engine passes back (a TDataSet*).
int16_t ProgressOfTable(int32_t done, int32_t total, void* table);
// Asks the OnPassword handler of the first database component with that session, else
// the default handler, for a table's key. Answers 0 with the key (at most 80 characters)
// in the engine's buffer to try it, 1 to give up.
int16_t DatabasePasswordCallback(int16_t sessHdl, const char16_t* tableName, char16_t* key);
// Passes a record moved by another cursor to every database component of that session.
void DispatchDatabaseNotification(int16_t sessHdl, int16_t tableHdl, int32_t recNoA,
                                  int32_t recNoB);

// The process-wide default table-password handler (tableName in; key and retry in and
// out), asked when no database component of the session has one. Nothing sets it by
// default.
using TQvlDefaultPasswordHandler =
    std::function<void(const std::string& tableName, std::string& key, bool& retry)>;
void SetDefaultPasswordHandler(TQvlDefaultPasswordHandler handler);

// --- Texts for the engine ------------------------------------------------------------------

// The literal text of value for a condition on a column of that type and precision.
// Texts (also enumerations, links, GUIDs and anything not numeric) are quoted with inner
// quotes doubled; numbers are converted first, so a value never adds to the condition.
std::string VariantToLiteral(const Variant& value, TQvlDbDataType type, int precision);
// A ';'-separated field list as the engine expects it (joined by ','); empty texts and
// texts beginning with '(' stay as they are.
std::string FieldListToEngine(std::string_view text);
// The characters from position up to the next ',' outside single and double quotes (the
// two kinds toggle independently); position moves past that comma. True when at least
// one character was taken.
bool NextExpression(std::string_view text, size_t& position, std::string& result);

// --- Free expressions --------------------------------------------------------------------

// Evaluates expression over the given table handles of session sessHdl. Errors raise
// EQuorvelExpressionError.
Variant EvaluateExpression(int16_t sessHdl, const std::vector<int16_t>& tableHdls,
                           const std::string& expression);
// The variant of an evaluated value in its stored form at the start of buffer: Float,
// Date, Time, DateTime, WideString and Int64 values; null gives Null; other types empty.
Variant EvaluatedValueToVariant(int16_t columnType, const uint8_t* buffer, int32_t size);
