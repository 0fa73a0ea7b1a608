/*
 * Creates a database in the given directory, connects a component to it under a generated name,
 * and makes test tables there. Tables reach the database through that name, so the constructor
 * must finish first. The create methods attach the caller's table, define its fields and index,
 * and leave it open.
 */
#include "EngineTables.h"

#include "AnsiCodePage.h"
#include "QvlDbErrors.h"
#include "QvlInterface.h"
#include "QvlTable.h"

#include <atomic>

TEngineTables::TEngineTables(const std::string& directory) : FDirectory(directory) {
  // Database components are found by name in the process: each fixture has its own.
  static std::atomic<int> made{0};
  // The atomic increment keeps names distinct across threads: EngineTables1, then EngineTables2.
  FName = "EngineTables" + std::to_string(++made);
  const std::u16string location = Utf8ToWide(FDirectory);
  // The result is either a session handle or an error code, so it is checked before use.
  const int16_t session = QvlCreateSession(location.c_str());
  CheckEngineResult(session, 0, "Creating database %s", {FDirectory});
  const int16_t created = QvlSessCreateDatabase(session, 0, location.c_str(), 0, 0, u"");
  try {
    // The check is given the session, so the session is deleted only afterwards, on the failing
    // path too.
    CheckEngineResult(created, session, "Creating database %s", {FDirectory});
  } catch (...) {
    QvlSessDelete(session);
    throw;
  }
  QvlSessDelete(session);
  FDatabase.SetDatabaseName(FName);
  FDatabase.SetLocation(FDirectory);
  FDatabase.LockingTimeout = 0;
  FDatabase.SetConnected(true);
}

TEngineTables::~TEngineTables() = default;

void TEngineTables::Attach(TQvlTable& table, const std::string& tableName) {
  table.SetDatabaseName(FName);
  table.SetTableName(tableName);
}

void TEngineTables::CreateItems(TQvlTable& table, const std::string& tableName) {
  Attach(table, tableName);
  table.FieldDefsQvl().Add("NEV", dtString, 35, false);
  table.FieldDefsQvl().Add("DB", dtInteger, 0, false);
  table.FieldDefsQvl().Add("AR", dtFloat, 0, false);
  table.FieldDefsQvl().Add("AKTIV", dtBoolean, 0, false);
  table.FieldDefsQvl().Add("DAT", dtString, 10, false);
  table.FieldDefsQvl().Add("ORSZ", dtString, 30, false);
  table.FieldDefsQvl().Add("LEIRAS", dtMemo, 0, false);
  table.FieldDefsQvl().Add("FOTO", dtBlob, 0, false);
  table.IndexDefs().Add("NEV", "NEV", 0);
  table.CreateTable();
  table.Open();
}

void TEngineTables::CreateCountries(TQvlTable& table, const std::vector<std::string>& names) {
  Attach(table, "Orsz");
  table.FieldDefsQvl().Add("MEGNEV", dtString, 30, false);
  table.IndexDefs().Add("MEGNEV", "MEGNEV", 0);
  table.CreateTable();
  table.Open();
  for (const std::string& name : names)
    table.AppendRecord({Variant(name)});
  // Callers start at the first record, wherever the appends left the cursor.
  table.First();
}
