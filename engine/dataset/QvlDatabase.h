// The database component: the program's handle on one engine session and the one
// database that session has open. Datasets register with it as clients and find it by
// DatabaseName (FindOrCreateDatabase); it speaks to the engine only through the flat
// interface and turns negative result codes into exceptions (QvlDbErrors.h).
#pragma once

#include "CustomConnection.h"
#include "QvlDatabaseKinds.h"
#include "QvlInterface.h"
#include "QvlDbTypes.h"
#include "QvlDefinitions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TParams;
class TQvlDatabase;
class TQvlTable;
class Variant;

// Asked for the key of an encrypted table: set key and retry to try it.
using TQvlPasswordEvent = std::function<void(TQvlDatabase& sender, const std::string& tableName,
                                             std::string& key, bool& retry)>;

class TQvlDatabase : public TCustomConnection {
public:
  explicit TQvlDatabase(TComponent* owner = nullptr);
  // Disconnects when connected and leaves DatabaseList.
  ~TQvlDatabase() override;

  // --- Connection settings --------------------------------------------------------------
  const std::string& DatabaseName() const { return FDatabaseName; }
  // Refused while connected; with AutoDatabaseName the session number is appended.
  void SetDatabaseName(const std::string& name);
  bool AutoDatabaseName() const { return FAutoDatabaseName; }
  void SetAutoDatabaseName(bool value);
  int32_t SessionNumber() const { return FSessionNumber; }
  // A directory or a single-file path; "@" addresses a server. Refused while connected.
  const std::string& Location() const { return FLocation; }
  void SetLocation(const std::string& location);
  const std::string& PrivateDir() const { return FPrivateDir; }
  void SetPrivateDir(const std::string& directory);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  TQvlDatabaseType DatabaseType() const { return FDatabaseType; }
  void SetDatabaseType(TQvlDatabaseType type);
  // Disconnects first when the value changes.
  void SetSharedReadOnly(bool value);
  bool SharedReadOnly() const { return FSharedReadOnly; }
  int32_t IndexPageSize() const { return FIndexPageSize; }
  void SetIndexPageSize(int32_t size);
  int32_t BlobBlockSize() const { return FBlobBlockSize; }
  void SetBlobBlockSize(int32_t size);
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value);
  bool CaretSwitch() const { return FCaretSwitch; }
  void SetCaretSwitch(bool value);
  bool AutoCreateIndexes() const { return FAutoCreateIndexes; }
  void SetAutoCreateIndexes(bool value);
  int32_t LogLevel() const { return FLogLevel; }
  void SetLogLevel(int32_t level);
  // Plain settings: a change while connected takes effect at the next connect.
  TQvlFlushMode FlushMode = tfmDefault;
  // Every flush forced to the device, so that posted records survive a power cut, not only
  // a killed program (FlushMode tfmSecure implies it).
  bool DurableFlush = false;
  std::string ConnectionName;
  TQvlManagementLevel ManagementLevel;
  TQvlEncryptionMethod EncryptionMethod;
  std::string UserName;
  std::string Password;
  int32_t CacheSizeKB = 40960;
  int32_t LockingTimeout = 20000;
  int32_t ServerTimeout = 0; // 0: the engine's default, read back at connect
  TQvlPasswordEvent OnPassword;

  // --- State ------------------------------------------------------------------------------
  int16_t Handle() const { return FSessionHdl; }
  uint32_t ConnectionId() const { return FConnectionId; }
  bool Automatic() const { return FAutomatic; }
  void SetAutomatic() { FAutomatic = true; }
  TQvlBaseTableDefs& TableDefs() { return *FTableDefs; }
  // False when not connected (no engine call), else whether a transaction is running.
  bool InTransaction();

  // --- Operations (those marked * need a connection: "Cannot perform this action on a
  // disconnected database") ----------------------------------------------------------------
  // * Opens a table into the session (with its linked tables); returns its relation handle.
  int16_t OpenTable(const std::string& tableName, const std::string& key, bool exclusive,
                    TQvlAccessRights accessRights, TQvlFlushMode flushMode);
  void CloseCachedTables(); // *
  // Closes every registered dataset, the last registered first.
  void CloseDataSets();
  // * Lets the engine note other users' changes, then refreshes the datasets in browse.
  void RefreshDataSets();
  void AddTable(const std::string& tableName);
  void RemoveTable(const std::string& tableName);
  void StartTransaction(); // *
  void Commit();           // *
  void Rollback();         // *
  void Compress();         // *
  void Backup(const std::string& targetLocation, TQvlDatabaseType databaseType);
  // Creates / deletes the database at Location with a session of its own; refused while
  // connected.
  void CreateDatabase();
  void DeleteDatabase();
  // The table names of the database (connecting for the call when not connected); with
  // systemTables the list is only cleared.
  void GetTableNames(TStrings& list, bool systemTables);
  std::unique_ptr<TStringList> CreateTableNameList();
  // Runs an SQL statement that returns no rows through a query component of this
  // database, with params (none: no parameters); answers the rows affected.
  int32_t Execute(const std::string& sql, const TParams* params = nullptr);
  // * Compiles the program (its unit files, ";" between them; relative to the database's
  // directory) into the session and selects its module "StoredProcs" for ExecuteProcedure.
  // A compile error raises "Loading program "%s"" with the compiler's message and position.
  void LoadProgram(const std::string& programName);
  // * Runs a procedure of the loaded program. No arguments reach the procedure and none
  // come back: outParams is only cleared. Failures raise "Executing procedure "%s"".
  void ExecuteProcedure(const std::string& procedureName, const std::vector<Variant>& inParams,
                        std::vector<Variant>& outParams);
  // * Checks checkTable's table (the whole database when checkTable is not open) and opens
  // resultTable on the check's result; progress goes to checkTable's OnProgress.
  void Check(TQvlTable& checkTable, TQvlTable& resultTable);
  // Appends the 16 property description lines.
  void GetPropertyDescriptions(TStrings* descriptions) const;

  // --- Used by the datasets and the collections ------------------------------------------
  // The relation handle of a table (already open in the session, or opened now together
  // with the tables its link and relation columns name); a negative engine code when it
  // cannot be opened. A wrong key asks OnPassword until it declines; a full relation table
  // closes the unneeded tables and tries once more.
  int16_t OpenRelation(const std::string& tableName, std::string key, uint16_t flags, bool force);
  // The flags word of QvlSessOpenTable for these settings and this component's.
  uint16_t TableOpenFlags(bool exclusive, TQvlAccessRights accessRights,
                          TQvlFlushMode flushMode) const;
  // * Switches a table's edit locks.
  void SetTableProperties(const std::string& tableName, bool useEditLocks);
  // A record moved by another cursor: passed to the first registered dataset on tableHdl.
  void NotifyDataSet(int16_t tableHdl, int32_t recNoA, int32_t recNoB);
  // Reads the column specs of a relation (step of OpenRelation finding linked
  // tables). The table routines of the flat interface supply it once they exist (a
  // temporary cursor "CheckRelationOpen_Temp"); without a reader linked tables are opened
  // by the engine's own open of related tables only.
  using TColumnSpecReader = std::function<std::vector<TQvlFieldSpec>(int16_t rltnHdl)>;
  static void SetColumnSpecReader(TColumnSpecReader reader);

  void SetName(const std::string& name) override;
  void UnRegisterClient(TComponent* client) override;

protected:
  void DoConnect() override;
  void DoDisconnect() override;
  bool GetConnected() const override { return FSessionHdl > 0; }
  void Loaded() override;
  // QvlSessOpenDb for this component's session and location with the given flags; a
  // descendant may stand in for the engine (tests of the open's fallback).
  virtual int16_t OpenDb(const std::string& location, uint16_t flags);

private:
  void CheckConnected() const;
  void DisconnectIfConnected();
  void MakeAutoDatabaseName();
  void ApplyDatabaseNameToOwner();
  void ApplySettings();
  // The location handed to the engine: an automatic component's is made absolute against
  // the current directory when it connects, so the database (and its control file) stays
  // where the program started it.
  std::string EngineLocation() const;
  // Creates a session of its own for CreateDatabase / DeleteDatabase.
  void RunWithOwnSession(const std::function<int16_t(int16_t sessHdl)>& body,
                         const char* operationFormat);

  int16_t FSessionHdl = 0;
  bool FAutomatic = false;
  uint32_t FConnectionId = 0;
  std::string FPrivateDir;
  std::string FDatabaseName;
  int32_t FSessionNumber = 0;
  std::string FLocation;
  std::string FConnectedLocation;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FCaseSensitive = false;
  bool FCaretSwitch = false;
  bool FAutoCreateIndexes = true;
  bool FSharedReadOnly = false;
  TQvlDatabaseType FDatabaseType;
  bool FAutoDatabaseName = false;
  int32_t FBlobBlockSize = 512;
  int32_t FIndexPageSize = 4096;
  int32_t FLogLevel = 0;
  bool FClosingDataSets = false;
  std::unique_ptr<TQvlBaseTableDefs> FTableDefs;
};

// The database component of that name (case-insensitive) from DatabaseList; when there is
// none, a new automatic one with that DatabaseName and Location (an empty name gives the
// one shared automatic component with an empty name and location). Either is connected
// before it is returned; an automatic component frees itself when its last dataset
// unregisters (and when its first connect fails).
TQvlDatabase* FindOrCreateDatabase(const std::string& databaseName);
