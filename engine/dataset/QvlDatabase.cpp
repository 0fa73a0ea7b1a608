/*
 * Connects a database component to an engine session and runs table, transaction and maintenance
 * calls on it. Connecting creates the session, sets its network parameters, opens the database and
 * then passes on the stored settings; disconnecting closes the datasets, the database and the
 * session, in this order. FSessionHdl is the handle these calls share, and the property fields
 * keep their values between connections. Engine result codes are turned into exceptions close to
 * the call, except where a caller has to react to the code first. The shared database list serves
 * to keep the names of connected databases apart and to number automatic names.
 */
#include "QvlDatabase.h"

#include "AnsiCodePage.h"
#include "DataSet.h"
#include "QvlDbConsts.h"
#include "QvlDbErrors.h"
#include "QvlDbUtils.h"
#include "QvlTable.h"
#include "QvlTableText.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>

namespace {

constexpr int16_t NoSession = 0;
// Engine error code of a refused key or login (a wrong database password).
constexpr int16_t WrongKeyError = 38;

// Lock and reader are local statics, created at first use, so a reader can be installed even while
// other static objects are still being initialised.
std::mutex& ColumnSpecReaderLock() {
  static std::mutex lock;
  return lock;
}
TQvlDatabase::TColumnSpecReader& ColumnSpecReader() {
  static TQvlDatabase::TColumnSpecReader reader;
  return reader;
}

using QvlTableText::Wide;

// Copies text into a fixed field of an interface record, cut to the field's characters.
template <size_t N> void PutText(char16_t (&field)[N], const std::string& text) {
  const std::u16string wide = Wide(text);
  // One character is kept for the terminating zero: "Berlin" in a field of 4 becomes "Ber" and a
  // zero. The rest of the field is cleared too, so nothing of an earlier text remains behind the
  // new one.
  const size_t count = std::min(wide.size(), N - 1);
  std::copy_n(wide.begin(), count, field);
  std::fill(field + count, field + N, char16_t(0));
}

// The directory part of a table name, with its separator ("" when there is none).
std::string DirectoryPart(const std::string& tableName) {
  // Both separators count, and the last one wins: "data/orders" gives "data/", which OpenRelation
  // puts in front of the names of linked tables.
  const size_t slash = tableName.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : tableName.substr(0, slash + 1);
}

} // namespace

TQvlDatabase::TQvlDatabase(TComponent* owner)
    : TCustomConnection(owner), ManagementLevel(tmlUnmanaged), EncryptionMethod(temDefault),
      FDatabaseType(dbtDbDirectory), FTableDefs(std::make_unique<TQvlBaseTableDefs>(this)) {
  // Registered only when the members are initialised, because other databases read names and
  // numbers through this list.
  DatabaseList().Add(this);
}

// An exception leaving a destructor would end the program, so a failure to disconnect goes to the
// application's handler and the database is still taken off the list. Destroying() comes first:
// UnRegisterClient sees that state and does not delete the object a second time.
TQvlDatabase::~TQvlDatabase() {
  Destroying();
  try {
    if (Connected()) SetConnected(false);
  } catch (...) {
    ApplicationHandleException(std::current_exception());
  }
  DatabaseList().Remove(this);
}

void TQvlDatabase::SetColumnSpecReader(TColumnSpecReader reader) {
  // The reader is shared by all databases, and OpenRelation copies it under the same lock.
  std::lock_guard guard(ColumnSpecReaderLock());
  ColumnSpecReader() = std::move(reader);
}

// --- Settings ------------------------------------------------------------------------

void TQvlDatabase::CheckConnected() const {
  if (!Connected()) DatabaseError(SDatabaseClosed);
}

// Used by settings that matter only when the database is opened. The connection is not restored;
// the new value takes effect at the next connect.
void TQvlDatabase::DisconnectIfConnected() {
  if (Connected()) SetConnected(false);
}

void TQvlDatabase::SetDatabaseName(const std::string& name) {
  // Name, location and private directory raise an error on an open connection instead of closing
  // it, unlike the open-mode settings below.
  if (Connected()) DatabaseError(SDatabaseNameConnected);
  FDatabaseName = name;
  // With automatic naming the number is added to the new name at once, and the datasets of the
  // same owner follow.
  if (FAutoDatabaseName) MakeAutoDatabaseName();
}

void TQvlDatabase::SetLocation(const std::string& location) {
  if (Connected()) DatabaseError(SLocationConnected);
  FLocation = location;
}

void TQvlDatabase::SetPrivateDir(const std::string& directory) {
  if (Connected()) DatabaseError(SPrivateDirConnected);
  FPrivateDir = directory;
}

void TQvlDatabase::SetExclusive(bool value) {
  if (value == FExclusive) return;
  DisconnectIfConnected();
  FExclusive = value;
}

void TQvlDatabase::SetReadOnly(bool value) {
  DisconnectIfConnected();
  FReadOnly = value;
}

// The type chosen here is what CreateDatabase uses; a successful connect replaces it with what the
// engine reports for the opened database.
void TQvlDatabase::SetDatabaseType(TQvlDatabaseType type) {
  if (type == FDatabaseType) return;
  DisconnectIfConnected();
  FDatabaseType = type;
}

void TQvlDatabase::SetSharedReadOnly(bool value) {
  if (value == FSharedReadOnly) return;
  DisconnectIfConnected();
  FSharedReadOnly = value;
}

void TQvlDatabase::SetIndexPageSize(int32_t size) {
  // The engine takes page size and block size in one call, so each of the two setters sends both.
  // On a closed database the value just waits for DoConnect.
  FIndexPageSize = size;
  if (Connected())
    QvlSessSetSystemSettings(FSessionHdl, FIndexPageSize, FBlobBlockSize);
}

void TQvlDatabase::SetBlobBlockSize(int32_t size) {
  FBlobBlockSize = size;
  if (Connected())
    QvlSessSetSystemSettings(FSessionHdl, FIndexPageSize, FBlobBlockSize);
}

// Sends the whole group of settings, since the engine call takes them together. While disconnected
// nothing is sent; DoConnect passes the stored values later.
void TQvlDatabase::ApplySettings() {
  if (Connected())
    QvlSessSetSettings(FSessionHdl, FCaseSensitive, FCaretSwitch, FAutoCreateIndexes,
                       LockingTimeout);
}

void TQvlDatabase::SetCaseSensitive(bool value) {
  if (value == FCaseSensitive) return;
  FCaseSensitive = value;
  ApplySettings();
}

void TQvlDatabase::SetCaretSwitch(bool value) {
  if (value == FCaretSwitch) return;
  FCaretSwitch = value;
  ApplySettings();
}

void TQvlDatabase::SetAutoCreateIndexes(bool value) {
  if (value == FAutoCreateIndexes) return;
  FAutoCreateIndexes = value;
  ApplySettings();
}

void TQvlDatabase::SetLogLevel(int32_t level) {
  FLogLevel = level;
  if (Connected()) QvlSessSetLogLevel(FSessionHdl, static_cast<int16_t>(FLogLevel));
}

void TQvlDatabase::SetName(const std::string& name) {
  TCustomConnection::SetName(name);
  // The component name serves as database name only as long as none is set, so a later renaming
  // does not change it.
  if (FDatabaseName.empty()) FDatabaseName = name;
}

// Switching on gives the database a number and renames it; switching off keeps the name as it is.
// The flag is stored last, so an error on the way leaves automatic naming off.
void TQvlDatabase::SetAutoDatabaseName(bool value) {
  if (value == FAutoDatabaseName) return;
  if (value) {
    if (Connected()) DatabaseError(SDatabaseNameConnected);
    // CheckOwnerSessions: one database per form or data module.
    if (const TComponent* owner = Owner())
      for (int i = 0; i < owner->ComponentCount(); ++i) {
        const TComponent* other = owner->Components(i);
        if (other != this && dynamic_cast<const TQvlDatabase*>(other))
          DatabaseError(SAutoSessionNameMultiple);
      }
    // The number ends one above the highest of the other databases, in whatever order they are
    // listed: with others at 0, 3 and 2 it goes from 0 to 1, then to 4, and stays there.
    FSessionNumber = 0;
    {
      // The block ends the lock before the new name is handed to the datasets, whose code should
      // not run under it.
      auto lock = DatabaseList().Lock();
      for (const TQvlDatabase* other : DatabaseList().Items())
        if (other != this && other->FSessionNumber >= FSessionNumber)
          FSessionNumber = other->FSessionNumber + 1;
    }
    MakeAutoDatabaseName();
  }
  FAutoDatabaseName = value;
}

void TQvlDatabase::MakeAutoDatabaseName() {
  // "Main" with number 2 becomes "Main_2". The current name is the base, so SetDatabaseName stores
  // the plain name before it calls this.
  FDatabaseName = Format("%s_%d", {FDatabaseName, FSessionNumber});
  ApplyDatabaseNameToOwner();
}

// Reaches only datasets with the same owner. Names that differ just in case count as equal and are
// not set again.
void TQvlDatabase::ApplyDatabaseNameToOwner() {
  const TComponent* owner = Owner();
  if (!owner) return;
  for (int i = 0; i < owner->ComponentCount(); ++i)
    if (auto* dataSet = dynamic_cast<TQvlDataSetHooks*>(owner->Components(i)))
      if (!SameText(dataSet->DatabaseName(), FDatabaseName))
        dataSet->SetDatabaseName(FDatabaseName);
}

// The datasets of the form may be read after the database, so the name is handed out once loading
// is complete. In the designer a failure is only shown, so that the form can still be opened.
void TQvlDatabase::Loaded() {
  TCustomConnection::Loaded();
  if (!FAutoDatabaseName) return;
  try {
    ApplyDatabaseNameToOwner();
  } catch (...) {
    if (!(ComponentState() & csDesigning)) throw;
    ApplicationHandleException(std::current_exception());
  }
}

// --- Connecting ----------------------------------------------------------------------

std::string TQvlDatabase::EngineLocation() const {
  // Only databases made for a dataset resolve their location. One that contains '@' is never
  // treated as a file path and goes to the engine unchanged.
  if (!FAutomatic || FLocation.find('@') != std::string::npos) return FLocation;
  namespace fs = std::filesystem;
  std::error_code ec;
  // An empty location stands for the current directory. With the current directory /srv,
  // "data/../db" becomes "/srv/db"; this normalising works on the text alone, so the target need
  // not exist. If the path cannot be made absolute, the location is used as written.
  const fs::path resolved = FLocation.empty() ? fs::current_path(ec) : fs::absolute(FLocation, ec);
  return ec ? FLocation : resolved.lexically_normal().string();
}

// Returns the engine's code without raising, because DoConnect may try again with other flags. The
// session must exist already.
int16_t TQvlDatabase::OpenDb(const std::string& location, uint16_t flags) {
  return QvlSessOpenDb(FSessionHdl, Wide(location).c_str(), Wide(UserName).c_str(),
                       Wide(Password).c_str(), CacheSizeKB, flags);
}

void TQvlDatabase::DoConnect() {
  {
    // Datasets find their database by name, so two connected databases must not share one. The
    // list is locked only for this test, not while the engine opens the files.
    auto lock = DatabaseList().Lock();
    for (const TQvlDatabase* other : DatabaseList().Items())
      if (other != this && other->FDatabaseName == FDatabaseName && other->Connected())
        DatabaseErrorFmt(SDuplicateDatabaseName, {Name()});
  }
  const std::string location = EngineLocation();
  const int16_t session = QvlCreateSession(Wide(location).c_str());
  // Zero is a failure as well but carries no code of its own, so it is reported as
  // QVL_ERR_CREATE_SESSION. No session exists to ask for a message, hence NoSession.
  if (session <= 0)
    RaiseDataSetErrorFmt(NoSession, "Connecting to database \"%s\"", {FLocation},
                         session < 0 ? session : int16_t(QVL_ERR_CREATE_SESSION));
  FSessionHdl = session;

  TQvlNetParams params;
  std::memset(&params, 0, sizeof params);
  // The engine's defaults are fetched first and then changed in places, so the members not touched
  // here go back as they came.
  QvlSessGetDefaultNetParams(FSessionHdl, &params);
  params.NetDirs[0] = 0;
  PutText(params.PrivateDir, FPrivateDir);
  PutText(params.StationName, ConnectionName);
  FConnectionId = params.StationNo;
  // A ServerTimeout of 0 means the engine's default. That value is written back to the property,
  // so a later connect sends it as an explicit setting.
  if (ServerTimeout != 0)
    params.ServerTimeout = ServerTimeout;
  else
    ServerTimeout = params.ServerTimeout;
  QvlSessSetNetParams(FSessionHdl, &params);
  QvlSessSetPasswordCallback(FSessionHdl, &DatabasePasswordCallback);
  QvlSessSetSystemSettings(FSessionHdl, FIndexPageSize, FBlobBlockSize);

  uint16_t flags = 0;
  if (FReadOnly) flags |= QVL_OPEN_READ_ONLY;
  if (FExclusive) flags |= QVL_OPEN_EXCLUSIVE;
  if (FlushMode == tfmSecure) flags |= QVL_OPEN_DEEP_FLUSH;
  if (DurableFlush) flags |= QVL_OPEN_DURABLE_FLUSH;
  if (FSharedReadOnly) flags |= QVL_OPEN_SHARED_READ_ONLY;
  int16_t result = OpenDb(location, flags);
  // Files that cannot be opened for writing may still open read-only and exclusive; a
  // refused key or login is never tried again.
  if (result == QVL_ERR_DATABASE_NOT_FOUND && !FReadOnly && !FExclusive) {
    // The open call gives the same code for several causes, so the engine's last error is asked
    // for the reason; the text is not wanted, hence the length 0. The reason is compared with both
    // signs.
    int16_t reason = 0;
    char16_t message[2] = {};
    QvlSessGetLastError(FSessionHdl, &reason, message, 0);
    if (reason != WrongKeyError && reason != -WrongKeyError) {
      result = OpenDb(location, uint16_t(flags | QVL_OPEN_READ_ONLY | QVL_OPEN_EXCLUSIVE));
      // The properties are changed to show how the database really was opened. They keep these
      // values, so the next connect asks for read-only and exclusive from the start.
      if (result == 0) FReadOnly = FExclusive = true;
    }
  }
  if (result != 0) {
    // The error text is read before the session goes.
    const int16_t session = FSessionHdl;
    try {
      RaiseDataSetErrorFmt(session, "Opening database \"%s\"", {FLocation}, result);
    } catch (...) {
      QvlSessDelete(session);
      FSessionHdl = 0;
      throw;
    }
  }
  // Keeps the location as the engine got it, which for an automatic database can differ from
  // FLocation.
  FConnectedLocation = location;

  TQvlDatabaseInfo info{};
  // If the engine gives no information, the two properties keep their previous values and the
  // connection stands.
  if (QvlSessGetDbInfo(FSessionHdl, &info) == 0) {
    ManagementLevel = static_cast<TQvlManagementLevel>(info.ManagementLevel & 0xFF);
    EncryptionMethod = static_cast<TQvlEncryptionMethod>(info.EncryptionMethod & 0xFF);
  }
  QvlSessSetSettings(FSessionHdl, FCaseSensitive, FCaretSwitch, FAutoCreateIndexes,
                     LockingTimeout);
  QvlSessSetLogLevel(FSessionHdl, static_cast<int16_t>(FLogLevel));
  FDatabaseType = QvlSessIsSingleFile(FSessionHdl) == 1 ? dbtSingleFile : dbtDbDirectory;

  // The defined tables are opened with the connection. SetTableProperties looks the table up by
  // name among the open ones, so it has to follow OpenRelation.
  for (int i = 0; i < FTableDefs->Count(); ++i) {
    const TQvlBaseTableDef* def = FTableDefs->Items(i);
    OpenRelation(def->Name(), std::string(), TableOpenFlags(false, QvlAllAccessRights, tfmDefault),
                 false);
    SetTableProperties(def->Name(), def->UseEditLocks());
  }
}

void TQvlDatabase::DoDisconnect() {
  // The datasets go first, since their table handles belong to the session that is about to end.
  CloseDataSets();
  // Changes the engine could not write are reported when the database closes: the
  // session goes all the same, then the failure is raised with the engine's message.
  const int16_t closed = QvlSessCloseDb(FSessionHdl);
  std::exception_ptr failure;
  if (closed < 0) {
    try {
      RaiseDataSetError(FSessionHdl, "Closing database", closed);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  const int16_t session = FSessionHdl;
  // The field is cleared before the session is deleted, so it never holds the handle of a deleted
  // session.
  FSessionHdl = 0;
  FConnectedLocation.clear();
  QvlSessDelete(session);
  if (failure) std::rethrow_exception(failure);
}

void TQvlDatabase::CloseDataSets() {
  // The flag keeps UnRegisterClient from deleting the database while this loop runs. The former
  // value is restored instead of false, so an inner call does not lift the protection of an outer
  // one.
  const bool nested = FClosingDataSets;
  FClosingDataSets = true;
  try {
    // Closing one dataset can take others off the list, hence the way from the end and the second
    // test of the index. With three datasets, if closing number 2 leaves only one, index 1 is
    // skipped and index 0 is closed.
    for (int i = DataSetCount() - 1; i >= 0; --i)
      if (i < DataSetCount()) DataSets(i)->Close();
  } catch (...) {
    FClosingDataSets = nested;
    throw;
  }
  FClosingDataSets = nested;
}

void TQvlDatabase::UnRegisterClient(TComponent* client) {
  // The base class removes the client first, so the count below no longer includes it. The object
  // may be gone when this returns; a caller must not touch an automatic database afterwards.
  TCustomConnection::UnRegisterClient(client);
  // An automatic component lives as long as a dataset uses it. While it disconnects or is
  // destroyed its datasets leave it without freeing it (the caller still runs).
  if (FAutomatic && DataSetCount() == 0 && !FClosingDataSets &&
      !(ComponentState() & csDestroying))
    delete this;
}

// --- Tables --------------------------------------------------------------------------

uint16_t TQvlDatabase::TableOpenFlags(bool exclusive, TQvlAccessRights accessRights,
                                      TQvlFlushMode flushMode) const {
  // The fixed bits leave 0x100 and 0x200 free for the two choices below. Exclusive use by the
  // table or by the database is enough for the first; tfmDefault takes the flush mode of the
  // database. With both set and no rights bits added, the result is 0xFBF0.
  uint16_t flags = 0xF8F0;
  flags |= accessRights & QvlAllAccessRights;
  if (exclusive || FExclusive) flags |= 0x100;
  if (flushMode == tfmSecure || (flushMode == tfmDefault && FlushMode == tfmSecure))
    flags |= 0x200;
  return flags;
}

// Opens a table and the tables its columns link to. Engine refusals come back as a code of zero or
// less for the caller to judge; OpenTable turns them into an exception.
int16_t TQvlDatabase::OpenRelation(const std::string& tableName, std::string key, uint16_t flags,
                                   bool force) {
  const std::u16string name = Wide(tableName);
  int16_t result = QvlSessFindRltnHdl(FSessionHdl, name.c_str());
  // A table that is already open keeps its handle; key and flags have no effect on it then.
  if (result > 0) return result;
  for (;;) {
    result = QvlSessOpenTable(FSessionHdl, name.c_str(), Wide(key).c_str(), flags, true, force);
    if (result == QVL_ERR_OUT_OF_MEMORY) {
      // Tables the engine no longer needs are closed to gain memory, and the open is repeated just
      // once. Whatever that second attempt returns is final.
      CloseCachedTables();
      result = QvlSessOpenTable(FSessionHdl, name.c_str(), Wide(key).c_str(), flags, true, force);
      break;
    }
    if (result != QVL_ERR_WRONG_PASSWORD) break;
    // The refused key is cleared so that the handler starts with an empty one. The loop goes on as
    // long as the handler asks for a retry; without a handler the password error is returned.
    key.clear();
    bool retry = false;
    if (OnPassword) OnPassword(*this, tableName, key, retry);
    if (!retry) break;
  }
  if (result <= 0) return result;

  TColumnSpecReader reader;
  {
    // The reader is copied under the lock and called outside it, because the recursion below takes
    // the same lock again and the mutex is not recursive.
    std::lock_guard guard(ColumnSpecReaderLock());
    reader = ColumnSpecReader();
  }
  if (!reader) return result;
  const std::string directory = DirectoryPart(tableName);
  for (const TQvlFieldSpec& spec : reader(result)) {
    // Only these two column types are followed to another table.
    if (spec.FldType != 10 && spec.FldType != 12) continue;
    const std::string linked = directory + WideToUtf8(spec.SelectOrLink);
    // A linked table that is already open is skipped, which also ends the recursion for tables
    // linking to each other: if A links to B and B to A, A is found open when B is read. Linked
    // tables get the key that opened this one, and a failure to open them does not affect the
    // result.
    if (QvlSessFindRltnHdl(FSessionHdl, Wide(linked).c_str()) <= 0)
      OpenRelation(linked, key, flags, force);
  }
  return result;
}

int16_t TQvlDatabase::OpenTable(const std::string& tableName, const std::string& key,
                                bool exclusive, TQvlAccessRights accessRights,
                                TQvlFlushMode flushMode) {
  CheckConnected();
  const int16_t result =
      OpenRelation(tableName, key, TableOpenFlags(exclusive, accessRights, flushMode), false);
  CheckEngineResult(result, FSessionHdl, "Opening table \"%s\"", {tableName});
  return result;
}

void TQvlDatabase::CloseCachedTables() {
  CheckConnected();
  // The engine decides which tables are unneeded; tables in use stay open.
  CheckEngineResult(QvlSessCloseUnneededTables(FSessionHdl), FSessionHdl, "Closing tables");
}

void TQvlDatabase::SetTableProperties(const std::string& tableName, bool useEditLocks) {
  CheckConnected();
  const int16_t relation = QvlSessFindRltnHdl(FSessionHdl, Wide(tableName).c_str());
  CheckEngineResult(relation, FSessionHdl, "Setting table properties");
  // The edit locks belong to the open relation, so the setting has to be made again whenever the
  // table is newly opened, as DoConnect does for the defined tables.
  if (relation > 0) QvlRltnActivateEditLocks(relation, useEditLocks);
}

void TQvlDatabase::AddTable(const std::string& tableName) {
  CheckEngineResult(QvlSessAddTable(FSessionHdl, Wide(tableName).c_str()), FSessionHdl,
                    "Adding table");
}

void TQvlDatabase::RemoveTable(const std::string& tableName) {
  CheckEngineResult(QvlSessRemoveTable(FSessionHdl, Wide(tableName).c_str()), FSessionHdl,
                    "Removing table");
}

// The handle identifies one cursor, so the search stops at the first dataset that has it. Datasets
// without these hooks are passed over.
void TQvlDatabase::NotifyDataSet(int16_t tableHdl, int32_t recNoA, int32_t recNoB) {
  for (int i = 0; i < DataSetCount(); ++i)
    if (auto* hooks = dynamic_cast<TQvlDataSetHooks*>(DataSets(i));
        hooks && hooks->TableHandle() == tableHdl) {
      hooks->RecordMoved(recNoA, recNoB);
      return;
    }
}

void TQvlDatabase::RefreshDataSets() {
  CheckConnected();
  // The engine has to take note of changes made elsewhere before the datasets read again, or they
  // would get the old records. Datasets that are being edited are left alone, so that the user's
  // input is not lost.
  QvlSessRegisterModifications(FSessionHdl);
  for (int i = 0; i < DataSetCount(); ++i) {
    TDataSet* dataSet = DataSets(i);
    if (!dataSet->Active() || dataSet->State() != dsBrowse) continue;
    if (auto* hooks = dynamic_cast<TQvlDataSetHooks*>(dataSet)) hooks->RefreshFromEngine();
  }
}

// --- Transactions and maintenance ----------------------------------------------------

void TQvlDatabase::StartTransaction() {
  CheckConnected();
  CheckEngineResult(QvlSessBeginTransaction(FSessionHdl), FSessionHdl, "Starting transaction");
}

void TQvlDatabase::Commit() {
  CheckConnected();
  CheckEngineResult(QvlSessEndTransaction(FSessionHdl), FSessionHdl, "Committing transaction");
}

void TQvlDatabase::Rollback() {
  CheckConnected();
  CheckEngineResult(QvlSessCancelTransaction(FSessionHdl), FSessionHdl,
                    "Rolling-back transaction");
}

bool TQvlDatabase::InTransaction() {
  // A closed database answers false instead of raising an error, so the question can be asked at
  // any time.
  if (!Connected()) return false;
  const int16_t level = QvlSessGetIsolationLevel(FSessionHdl);
  CheckEngineResult(level, FSessionHdl, "Checking transaction state");
  // The engine's isolation level doubles as the answer: above zero a transaction is open, and an
  // error code has been raised before.
  return level > 0;
}

void TQvlDatabase::Compress() {
  CheckConnected();
  CheckEngineResult(QvlSessCompressDatabase(FSessionHdl), FSessionHdl, "Compressing database");
}

void TQvlDatabase::Backup(const std::string& targetLocation, TQvlDatabaseType databaseType) {
  CheckEngineResult(
      QvlSessBackupDatabase(FSessionHdl, databaseType, Wide(targetLocation).c_str()),
      FSessionHdl, "Backing up database %s", {FLocation});
}

void TQvlDatabase::LoadProgram(const std::string& programName) {
  CheckConnected();
  CheckEngineResult(QvlSessLoadProgram(FSessionHdl, Wide(programName).c_str()), FSessionHdl,
                    "Loading program \"%s\"", {programName});
  // The module is selected after the program is loaded; a failure of either step is reported under
  // the program's name.
  CheckEngineResult(QvlSessUseModule(FSessionHdl, u"StoredProcs"), FSessionHdl,
                    "Loading program \"%s\"", {programName});
}

void TQvlDatabase::ExecuteProcedure(const std::string& procedureName,
                                    const std::vector<Variant>&, std::vector<Variant>& outParams) {
  outParams.clear();
  CheckConnected();
  // The engine wants a table-handle list; its entries are not used.
  const TQvlTableHdlList tables[1] = {0};
  CheckEngineResult(
      QvlSessExecuteProcedure(FSessionHdl, 0, tables, u"", Wide(procedureName).c_str(), 0),
      FSessionHdl, "Executing procedure \"%s\"", {procedureName});
}

void TQvlDatabase::Check(TQvlTable& checkTable, TQvlTable& resultTable) {
  CheckConnected();
  // The result table is pointed to another table below, which needs it closed.
  resultTable.Close();
  // Tells the progress callback, which gets no object, which table it reports for.
  TQvlCurrentTableScope current(&checkTable);
  // A table that is not open has no relation handle, so 0 is passed for it.
  const int16_t tableHdl =
      QvlSessCheckTable(FSessionHdl, checkTable.Active() ? checkTable.RltnHdl() : int16_t(0),
                        &ProgressOfCurrentTable);
  if (tableHdl <= 0)
    RaiseDataSetErrorFmt(FSessionHdl, "Checking database", {},
                         tableHdl < 0 ? tableHdl : int16_t(QVL_ERR_ENGINE));
  TQvlTableInfo info{};
  const int16_t rltnHdl = QvlTableGetRltnHdl(tableHdl);
  // Without a valid relation the handle itself serves as the error code, which is raised further
  // down, once the release object exists.
  const int16_t result = rltnHdl > 0 ? QvlRltnGetTableInfo(rltnHdl, &info) : rltnHdl;
  // The handle keeps the result (a temporary table) open until the result table holds it.
  struct THandleRelease {
    int16_t Hdl;
    // Runs when the method ends, whether after Open or through an exception, so the handle is
    // freed on every path.
    ~THandleRelease() { QvlTableDelete(Hdl); }
  } release{tableHdl};
  CheckEngineResult(result, FSessionHdl, "Checking database");
  resultTable.SetDatabaseName(FDatabaseName);
  resultTable.SetTableName(QvlTableText::Narrow(info.FileName));
  resultTable.Open();
}

// For work that needs a session but no open database, such as creating or deleting one. The
// session lives only for the call and is deleted on success and failure alike.
void TQvlDatabase::RunWithOwnSession(const std::function<int16_t(int16_t sessHdl)>& body,
                                     const char* operationFormat) {
  if (Connected()) DatabaseError(SDatabaseNameConnected);
  const int16_t session = QvlCreateSession(Wide(FLocation).c_str());
  if (session <= 0)
    RaiseDataSetErrorFmt(NoSession, "Establishing session \"%s\"", {FLocation},
                         session < 0 ? session : int16_t(QVL_ERR_CREATE_SESSION));
  FSessionHdl = session;
  try {
    // The code of the body is checked while the session still exists, since the error message is
    // read from it.
    CheckEngineResult(body(session), session, operationFormat, {FLocation});
  } catch (...) {
    QvlSessDelete(session);
    FSessionHdl = 0;
    throw;
  }
  QvlSessDelete(session);
  FSessionHdl = 0;
}

void TQvlDatabase::CreateDatabase() {
  RunWithOwnSession(
      [this](int16_t session) {
        return QvlSessCreateDatabase(session, FDatabaseType, Wide(FLocation).c_str(),
                                     ManagementLevel, EncryptionMethod, Wide(Password).c_str());
      },
      "Creating database \"%s\"");
}

void TQvlDatabase::DeleteDatabase() {
  RunWithOwnSession(
      [this](int16_t session) {
        return QvlSessDeleteDatabase(session, Wide(FLocation).c_str(), Wide(Password).c_str());
      },
      "Deleting database \"%s\"");
}

void TQvlDatabase::GetTableNames(TStrings& list, bool systemTables) {
  if (systemTables) {
    list.Clear();
    return;
  }
  // A closed database is opened just for this list and closed again on both ways out, so the
  // caller finds the connection as it was.
  const bool wasConnected = Connected();
  if (!wasConnected) DoConnect();
  std::u16string names;
  try {
    // The whole list, however long: the routine answers its length.
    int32_t length = 4095;
    for (;;) {
      // One more character than the length passed, for the terminating zero. If the engine answers
      // 6000 for the first buffer of 4095, the loop repeats with 6000; should the list have grown
      // meanwhile, it goes round again.
      names.assign(size_t(length) + 1, char16_t(0));
      const int32_t total = QvlSessGetTableNames(FSessionHdl, names.data(), length);
      CheckEngineResult(total, FSessionHdl, "Getting table names");
      if (total <= length) break;
      length = total;
    }
  } catch (...) {
    if (!wasConnected) DoDisconnect();
    throw;
  }
  // Going through c_str() cuts the text at the first zero, so the unused rest of the buffer does
  // not become part of the last name.
  std::string text = WideToUtf8(std::u16string(names.c_str()));
  // The engine separates the names by semicolons, while SetCommaText expects commas.
  std::replace(text.begin(), text.end(), ';', ',');
  list.SetCommaText(text);
  if (!wasConnected) DoDisconnect();
}

std::unique_ptr<TStringList> TQvlDatabase::CreateTableNameList() {
  auto list = std::make_unique<TStringList>();
  GetTableNames(*list, false);
  return list;
}

void TQvlDatabase::GetPropertyDescriptions(TStrings* descriptions) const {
  // Without a list there is nothing to fill, and the call does nothing.
  if (!descriptions) return;
  static const char* const Lines[] = {
      "TQvlDataBase.AutoDatabaseName=X", "TQvlDataBase.Connected=X",
      "TQvlDataBase.DatabaseName=Name der Datenbank", "TQvlDataBase.Location=X",
      "TQvlDataBase.PrivateDir=X", "TQvlDataBase.Exclusive=X", "TQvlDataBase.ReadOnly=X",
      "TQvlDataBase.DatabaseType=X", "TQvlDataBase.FlushMode=X", "TQvlDataBase.IndexPageSize=X",
      "TQvlDataBase.BlobBlockSize=X", "TQvlDataBase.AfterConnect=X",
      "TQvlDataBase.BeforeConnect=X", "TQvlDataBase.AfterDisconnect=X",
      "TQvlDataBase.BeforeDisconnect=X", "TQvlDataBase.OnPassword=X"};
  for (const char* line : Lines)
    descriptions->Add(line);
}

// --- Finding the database of a dataset -------------------------------------------------

TQvlDatabase* FindOrCreateDatabase(const std::string& databaseName) {
  // Gives a dataset a connected database. If none has the name, one is created that uses the name
  // as its location too.
  TQvlDatabase* database = FindDatabase(databaseName);
  bool created = false;
  if (!database) {
    database = new TQvlDatabase(); // frees itself with its last dataset
    created = true;
    try {
      database->SetDatabaseName(databaseName);
      database->SetLocation(databaseName);
      // From here on the database resolves its location to a full path and deletes itself when its
      // last dataset leaves.
      database->SetAutomatic();
    } catch (...) {
      delete database;
      throw;
    }
  }
  try {
    database->SetConnected(true);
  } catch (...) {
    // Only a database made in this call is deleted after a failed connect, as no dataset uses it
    // yet. One that was found belongs to someone else and stays.
    if (created) delete database;
    throw;
  }
  return database;
}
