#include "ExclusiveHold.h"

#include "QvlDatabase.h"
#include "QvlDbErrors.h"
#include "QvlInterface.h"
#include "Schema.h"

#include <cstdlib>

namespace {
// The engine's answers when another session has the table open or locked: the table is in
// use exclusively (103), locked (104, 105), a locking error (110), its file is open
// elsewhere and cannot be had exclusively (115).
bool HeldByOther(const EDatabaseError& error) {
  const auto* engine = dynamic_cast<const EQuorvelError*>(&error);
  if (!engine) return false;
  const int reason = std::abs(int(engine->Reason));
  return engine->QvlError == QVL_ERR_TABLE_LOCKED || reason == 103 || reason == 104 ||
         reason == 105 || reason == 110 || reason == 115;
}
} // namespace

std::string TExclusiveHold::HeldElsewhere(const std::string& dataDir) {
  TQvlDatabase database;
  database.SetDatabaseName("QvlMaintenanceProbe");
  database.SetLocation(dataDir);
  database.LockingTimeout = 10;
  try {
    database.SetConnected(true);
    // The first table the program opens; a hold takes every table.
    database.OpenTable(Schema::Tables().front().Name, std::string(), false, QvlAllAccessRights,
                       tfmDefault);
    database.SetConnected(false);
  } catch (const EDatabaseError& error) {
    // Only a table in exclusive use (103) or whose file another process holds alone (115,
    // even for reading): a lock of a user at work (104, 105, 110) passes in a moment.
    const auto* engine = dynamic_cast<const EQuorvelError*>(&error);
    const int reason = engine ? std::abs(int(engine->Reason)) : 0;
    if (reason == 103 || reason == 115) return error.what();
  }
  return std::string();
}

TExclusiveHold::TExclusiveHold() : FDatabase(std::make_unique<TQvlDatabase>()) {}

TExclusiveHold::~TExclusiveHold() {
  try {
    FDatabase->SetConnected(false);
  } catch (const std::exception&) {
    // The hold changed nothing in the tables: a failed close leaves nothing to mend.
  }
}

std::unique_ptr<TExclusiveHold> TExclusiveHold::Take(const std::string& dataDir) {
  std::unique_ptr<TExclusiveHold> hold(new TExclusiveHold());
  TQvlDatabase& database = *hold->FDatabase;
  database.SetDatabaseName("QvlMaintenanceHold");
  database.SetLocation(dataDir);
  database.SetExclusive(true);
  database.LockingTimeout = 10;
  try {
    database.SetConnected(true);
  } catch (const EDatabaseError& error) {
    if (HeldByOther(error)) return nullptr;
    throw;
  }
  for (const Schema::TTable& table : Schema::Tables()) {
    try {
      // With the rights to change it: only such an open takes the table's files for itself.
      database.OpenTable(table.Name, std::string(), true, QvlAllAccessRights, tfmDefault);
    } catch (const EDatabaseError& error) {
      if (HeldByOther(error)) return nullptr;
    }
  }
  return hold;
}
