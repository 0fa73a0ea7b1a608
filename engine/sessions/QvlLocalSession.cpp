/*
 * Runs one database session inside the process: it opens a directory or a single-file container,
 * puts file systems into a services object, and builds the QuorvelPL environment over the catalog.
 * Initialize must come first, because the other methods use the services and catalog it creates.
 * OpenDb then attaches the database, CompileProgram needs it open, and CloseDb takes it apart in
 * an order that respects the raw pointers between the parts. CreateDatabase and DeleteDatabase go
 * through OpenDb and CloseDb themselves. Sessions share two mutex-guarded statics, the table of
 * open containers and the break probe.
 */
#include "QvlLocalSession.h"

#include "OsRandom.h"
#include "QplCompiler.h"
#include "QplConditions.h"
#include "QplDatabase.h"
#include "QplInterpreter.h"
#include "QplProgram.h"
#include "QplSystem.h"
#include "QvlAccessorScope.h"
#include "QvlColumnDefs.h"
#include "QvlDataTypes.h"
#include "QvlFieldCodecs.h"
#include "QvlPageMan.h"
#include "QvlServices.h"
#include "hvCompoundFile.h"
#include "hvFileSystem.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <random>

namespace {

namespace fs = std::filesystem;

// The containers that local sessions of this process hold open, with the number of
// sessions on each: a session that asks for exclusive use of one held already is refused.
struct TContainerUsers {
  // Guards Users, which sessions on different threads may change at the same time.
  std::mutex Mutex;
  std::map<std::string, int> Users;
};
// Never destroyed: sessions left open when the process ends are closed after the static
// objects made after this one are gone.
TContainerUsers& ContainerUsers() {
  static TContainerUsers& users = *new TContainerUsers;
  return users;
}

// Brings different spellings of a path to one key, so "a/../shop.qvld" and "shop.qvld" count as
// the same container. weakly_canonical also accepts a path whose last parts do not exist yet.
std::string ContainerKey(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(fs::path(path), ec), ec);
  return p.lexically_normal().string();
}

// The error_code overload turns a failed lookup into false instead of an exception.
bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(fs::path(path), ec);
}

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(fs::path(path), ec);
}

// Draws a number from 1 to 2147483645, so it stays positive when Initialize casts it to int32_t. A
// draw of 2147483647 becomes 1, while 2147483646 becomes 0 and is drawn again. If the system
// source fails, std::random_device supplies the value.
uint32_t DrawStationNo() {
  uint32_t n = 0;
  while (n == 0) {
    if (!OsRandomBytes(&n, sizeof n)) n = uint32_t(std::random_device{}());
    n %= 2147483646u;
  }
  return n;
}

// A wide text column of the system tables.
void AddWideColumn(TQvlColumnDefs& defs, const std::string& name, int32_t length,
                   uint32_t options = 0) {
  const TQvlDataType* type = TQvlDataType::GetStringType(qctWideString, false, length, "", 6);
  defs.Add(TQvlColumnDef::CreateStringColumnDef(name, type, "", options));
}

void AddPlainColumn(TQvlColumnDefs& defs, const std::string& name, int16_t columnType) {
  defs.Add(
      TQvlColumnDef::CreateColumnDef(name, TQvlDataType::GetDataType(columnType, false, 6), 0));
}

} // namespace

TQvlLocalSession::TQvlLocalSession() = default;

TQvlLocalSession::~TQvlLocalSession() {
  // A destructor is noexcept by default, so an exception from closing the database would end the
  // process if it left here.
  try {
    Uninitialize();
  } catch (...) {
  }
}

// Builds the objects that live as long as the session, while those tied to one database are made
// in OpenDb. The connection id stays -1 until the station number is drawn, and then both hold the
// same number.
int16_t TQvlLocalSession::Initialize(int16_t sessionHdl) {
  FConnectionId = -1;
  FHandle = sessionHdl;
  FServices = std::make_unique<TQvlServices>(sessionHdl);
  // Expressions and conditions of this session's tables resolve against its relations, in
  // QuorvelPL or in SQL (the SQL factories, registered last, serve the SQL syntax).
  RegisterQplExpressionFactories(*FServices);
  RegisterSqlExpressionFactories(*FServices);
  FQplContext = std::make_unique<TQplContext>(TQplLazyLibrary{&QplSystemLibrary}, nullptr);
  FQplInterpreter = std::make_unique<TQplInterpreter>();
  FQplProgram = std::make_unique<TQPlProgram>();
  FQplCompiler = std::make_unique<TQplCompiler>();
  const uint32_t station = DrawStationNo();
  FServices->StationId = station;
  FServices->StationName = std::to_string(station);
  FConnectionId = int32_t(station);
  FServices->SetLogLevel(0);
  FCatalog = std::make_unique<TQvlCatalog>(FServices.get());
  // Tables find the other open tables of the session (parents of foreign keys, linked
  // tables) through the catalog.
  TQvlCatalog* catalog = FCatalog.get();
  // The callbacks hold a plain pointer to the catalog, so they are valid only while this catalog
  // exists; replacing it means setting them again.
  FServices->OnFindRltnIdx = [catalog](const std::string& name) {
    return catalog->FindRltnIdx(name);
  };
  FServices->OnCalcRltnHdl = [catalog](TQvlRltnIdx rltnIdx) {
    return catalog->CalcRltnHdl(rltnIdx);
  };
  return 0;
}

// Without services there is nothing to undo, so a second call, or one before Initialize, returns
// at once. CloseDb runs first because it needs the catalog and services, and the catalog goes
// before the services whose pointer it was given.
void TQvlLocalSession::Uninitialize() {
  if (!FServices) return;
  CloseDb();
  FQplInterpreter.reset();
  FQplCompiler.reset();
  FQplProgram.reset();
  FQplContext.reset();
  FCatalog.reset();
  FServices.reset();
}

// The data file system serves as the open flag: OpenDb installs it and CloseServices removes it.
bool TQvlLocalSession::GetIsOpen() {
  return FServices && FServices->DataFileSystem() != nullptr;
}

int16_t TQvlLocalSession::RecordError(int16_t code, const std::string& argument) {
  return FServices->SetLastError(code, TQvlArgs{argument});
}

// The file system of the lock files in directory. A database opened for reading only
// without sharing uses none, and nothing may make one there; a read-only open that shares
// the tables with writers logs in to them like any session.
std::unique_ptr<ThvFileSystem> TQvlLocalSession::LockFileSystemOf(const std::string& directory) {
  if (FCatalog->ReadOnly && FCatalog->SharedReadOnly)
    return std::make_unique<ThvReadOnlyOSFileSystem>(directory);
  return std::make_unique<ThvOSFileSystem>(directory);
}

// Settles what the location means, installs the file systems, builds the language objects and
// opens the catalog last. Location, key and access flags must be set in the catalog beforehand. An
// open database is closed first. The early error returns come before anything is installed, so
// they have nothing to undo.
int16_t TQvlLocalSession::OpenDb() {
  if (GetIsOpen()) CloseDb();
  std::string location = FCatalog->Location();
  bool singleFile = false;
  // An existing file is either a container or stands for its directory: "/data/x.dat" that is no
  // compound file opens "/data".
  if (IsRegularFile(location)) {
    singleFile = ThvCompoundFileIntf::IsCompoundFile(location);
    if (!singleFile) location = fs::path(location).parent_path().string();
  } else if (!location.empty() && !IsDirectory(location)) {
    // A name that does not exist is taken for a container without its extension, so "/data/shop"
    // becomes "/data/shop.qvld". One that already has an extension cannot be completed and is
    // refused. An empty location falls through to the current directory.
    if (fs::path(location).has_extension()) return RecordError(37, location);
    location += ".qvld";
    singleFile = true;
  }

  if (singleFile) {
    const std::string key = ContainerKey(location);
    {
      TContainerUsers& users = ContainerUsers();
      std::lock_guard guard(users.Mutex);
      // Only an exclusive request is checked here, against sessions of this process; this
      // session's own hold was already released by the CloseDb above.
      if (users.Users.count(key) && FCatalog->Exclusive) return RecordError(130, location);
    }
    auto container = std::make_unique<ThvCompoundFileIntf>(location);
    // The access modes are set before Open, which has to work under them.
    container->SetReadOnly(FCatalog->ReadOnly || FCatalog->SharedReadOnly);
    container->SetExclusive(FCatalog->Exclusive);
    container->SetDurableFlush(FCatalog->DeepFlush);
    try {
      // The location may be the completed name, which nothing has checked for existence yet.
      // Opening must not stand in for creating, which is CreateDatabase's task.
      if (!IsRegularFile(location)) throw EInOutError("no container");
      container->Open();
    } catch (const std::exception&) {
      return RecordError(37, location);
    }
    {
      TContainerUsers& users = ContainerUsers();
      std::lock_guard guard(users.Mutex);
      // Counted only after Open succeeded, so a failed open leaves no entry behind.
      ++users.Users[key];
    }
    // Remembered so that CloseServices can take the count back. The lock directory below also
    // comes from the key, since a bare "shop.qvld" has no parent path while the key is absolute.
    FContainerKey = key;
    FOSFileSystem = std::make_unique<ThvOSFileSystem>();
    // The services get only a pointer here, as the session keeps ownership; the data and lock file
    // systems are handed over with ownership.
    FServices->SetOSFileSystem(FOSFileSystem.get());
    FServices->SetDatabaseType(dbtSingleFile);
    FServices->SetDataFileSystem(std::move(container));
    // Lock files stay beside the container.
    FServices->SetLockFileSystem(LockFileSystemOf(fs::path(key).parent_path().string()));
  } else {
    std::error_code ec;
    const std::string directory =
        location.empty() ? fs::current_path(ec).string() : fs::absolute(location, ec).string();
    FOSFileSystem = std::make_unique<ThvOSFileSystem>(directory);
    FServices->SetOSFileSystem(FOSFileSystem.get());
    FServices->SetDatabaseType(dbtDbDirectory);
    FServices->SetDataFileSystem(FCatalog->ReadOnly
                                     ? std::make_unique<ThvReadOnlyOSFileSystem>(directory)
                                     : std::make_unique<ThvOSFileSystem>(directory));
    FServices->SetLockFileSystem(LockFileSystemOf(directory));
    // Best effort: the database opens without it. One opened for reading only makes none.
    if (!FCatalog->ReadOnly) {
      ThvOSFileSystem plain;
      EnsureControlFile(plain, ControlFilePath(directory));
    }
    location = directory;
  }
  // The catalog keeps the resolved location, with the extension added or the directory made
  // absolute.
  FCatalog->SetLocation(location);

  // The language's run-time context and compile-time environment over the open catalog.
  FQplEnvironment =
      std::make_unique<TQplDbEnvironment>(TQplLazyLibrary{&QplSystemLibrary}, FCatalog.get());
  // The context borrows the accessor set and the scope, so CloseDb must detach both before the
  // scope is destroyed.
  FQplContext->SetAccessors(&FCatalog->AccessorSet());
  FQplScope = std::make_unique<TQvlAccessorScope>(FCatalog.get(), &FCatalog->AccessorSet());
  FQplContext->SetColumnScope(FQplScope.get());
  int16_t result = 0;
  try {
    FCatalog->Open();
  } catch (const EQvlEngine& e) {
    FServices->SetLastError(e);
    // Failures are returned as negative codes: engine code 37 gives -37. A code of 0 would look
    // like success, so it is replaced by the negated silent code.
    result = int16_t(-e.Code());
    if (result == 0) result = -QvlSilentErrorCode;
  }
  // By now the file systems are installed and a container is counted, so a failed open has to be
  // taken down like a full one.
  if (result < 0) CloseDb();
  return result;
}

// Tolerates a partly built session, since OpenDb also calls it after a failure. The interpreter is
// reset before the program it runs is cleared, and the catalog closes while its file systems still
// exist. The result is that of the catalog's Close.
int16_t TQvlLocalSession::CloseDb() {
  // The program's code names relations of this catalog by index: it goes with the database.
  if (FQplInterpreter) FQplInterpreter->Reset();
  if (FQplProgram) FQplProgram->Clear();
  if (FQplContext) {
    FQplContext->SetAccessors(nullptr);
    FQplContext->SetColumnScope(nullptr);
  }
  FQplScope.reset();
  FQplEnvironment.reset();
  const int16_t r = FCatalog ? FCatalog->Close() : int16_t(0);
  CloseServices();
  return r;
}

void TQvlLocalSession::CloseServices() {
  if (!FServices) return;
  if (ThvFileSystem* data = FServices->DataFileSystem()) data->Close();
  FServices->SetDataFileSystem(nullptr);
  if (ThvFileSystem* lock = FServices->LockFileSystem()) lock->Close();
  FServices->SetLockFileSystem(nullptr);
  // The services' pointer is cleared before the object it refers to is destroyed.
  FServices->SetOSFileSystem(nullptr);
  FOSFileSystem.reset();
  if (!FContainerKey.empty()) {
    TContainerUsers& users = ContainerUsers();
    std::lock_guard guard(users.Mutex);
    // OpenDb tests whether the key is present, not its value, so the entry must vanish with the
    // last user: 2 becomes 1 and stays, 1 becomes 0 and is erased. Clearing the key afterwards
    // keeps a second call from counting down twice.
    if (--users.Users[FContainerKey] <= 0) users.Users.erase(FContainerKey);
    FContainerKey.clear();
  }
}

// Returns 0 on success and -54 when the file, directory or system tables cannot be made. Key and
// encryption method matter only for a managed database; otherwise the work ends with the bare
// container or directory.
int16_t TQvlLocalSession::CreateDatabase(TQvlDatabaseType databaseType,
                                         const std::string& databaseName,
                                         TQvlManagementLevel managementLevel,
                                         TQvlEncryptionMethod encryptionMethod,
                                         const std::string& key) {
  if (GetIsOpen()) throw Exception("Session must not be open to create a new database.");
  std::error_code ec;
  std::string name = databaseName;
  int16_t result = -54;
  if (databaseType == dbtSingleFile) {
    if (!fs::path(name).has_extension()) name += ".qvld";
    const fs::path file(name);
    const fs::path parent = fs::absolute(file, ec).parent_path();
    // An existing file is never overwritten. The parent is tested first because create_directories
    // returns false for a directory that is already there.
    if (!fs::exists(file, ec) &&
        (fs::is_directory(parent, ec) || fs::create_directories(parent, ec))) {
      try {
        ThvCompoundFileIntf container(name);
        container.NewFile();
        result = 0;
      } catch (const std::exception&) {
        result = -54;
      }
    }
  } else {
    fs::create_directories(fs::path(name), ec);
    // Judged by the outcome, so a directory that existed before is accepted too.
    result = IsDirectory(name) ? 0 : -54;
  }
  if (result != 0 || managementLevel != tmlManaged) return result;

  // A managed database: its two system tables.
  FCatalog->SetLocation(name);
  FCatalog->SetKey(key);
  FCatalog->Exclusive = false;
  FCatalog->ReadOnly = false;
  if (OpenDb() < 0) return -54;
  TQvlColumnDefs tables;
  AddWideColumn(tables, "Name", 44);
  AddWideColumn(tables, "FileName", 255);
  AddWideColumn(tables, "Key", 40, 16);
  TQvlColumnDefs columns;
  AddWideColumn(columns, "Table", 44);
  AddWideColumn(columns, "Name", 40);
  AddPlainColumn(columns, "DataType", qctInt16);
  AddPlainColumn(columns, "Param", qctLongInt);
  AddWideColumn(columns, "SelectOfLink", 128);
  AddWideColumn(columns, "RangeOrFormula", 128);
  AddWideColumn(columns, "Default", 128);
  // The second table is tried only if the first was created.
  if (FCatalog->CreateTable("sys_UserTables", "", encryptionMethod, key, 0, 1000, tables, nullptr,
                            nullptr, nullptr, nullptr, rfmAll, nullptr) < 0 ||
      FCatalog->CreateTable("sys_UserColumns", "", encryptionMethod, key, 0, 10000, columns,
                            nullptr, nullptr, nullptr, nullptr, rfmAll, nullptr) < 0)
    result = -54;
  CloseDb();
  return result;
}

// The control file test must precede OpenDb, which would create that file in a writable directory.
// A path to a container skips the test. Opening exclusively makes OpenDb refuse a container that
// another session of this process holds.
int16_t TQvlLocalSession::DeleteDatabase(const std::string& databasePath, const std::string& key) {
  // Only a directory that was a database before loses anything: a wrong path must neither
  // empty an ordinary folder nor get a control file.
  if (IsDirectory(databasePath) && !IsRegularFile(ControlFilePath(databasePath)))
    return RecordError(37, ControlFilePath(databasePath));
  FCatalog->SetLocation(databasePath);
  FCatalog->SetKey(key);
  FCatalog->Exclusive = true;
  FCatalog->ReadOnly = false;
  FCatalog->DeepFlush = false;
  int16_t result = OpenDb();
  if (result < 0) return result;
  try {
    result = FCatalog->DeleteDatabase();
  } catch (...) {
    // Closes before passing the exception on, so the session does not keep its exclusive hold.
    CloseDb();
    throw;
  }
  CloseDb();
  return result;
}

// The environment exists only between OpenDb and CloseDb, which makes it the test for an open
// database. The old program is dropped before compiling, so a failed compile does not leave it
// runnable. The relation set is refreshed on each call because tables may have been opened or
// closed since the last one.
void TQvlLocalSession::CompileProgram(std::vector<TQplUnitSpec>& unitList,
                                      const std::string& searchPath, const std::string&) {
  if (!FQplEnvironment) throw Exception("No database is open in this session.");
  FQplInterpreter->Reset();
  FQplProgram->Clear();
  FQplEnvironment->SetAvailableRltnIdxs(FCatalog->GetCurrentRltnSet());
  FQplCompiler->Compile(unitList, searchPath, FQplEnvironment.get(), FQplProgram.get());
}

namespace {
std::mutex& BreakProbeMutex() {
  static std::mutex mutex;
  return mutex;
}
std::function<bool()>& BreakProbe() {
  static std::function<bool()> probe;
  return probe;
}
} // namespace

// The probe serves all sessions of the process; an empty function removes it.
void TQvlLocalSession::SetUserBreakKeyProbe(std::function<bool()> probe) {
  std::lock_guard guard(BreakProbeMutex());
  BreakProbe() = std::move(probe);
}

// The session's own flag is asked first and spares the probe call.
bool TQvlLocalSession::UserBreak() const {
  if (CtrlU) return true;
  std::function<bool()> probe;
  {
    std::lock_guard guard(BreakProbeMutex());
    // Copied under the lock but called after its release, so a slow probe holds up no other
    // session and a probe may itself call SetUserBreakKeyProbe without deadlock. A probe replaced
    // meanwhile can therefore still run once more.
    probe = BreakProbe();
  }
  return probe && probe();
}
