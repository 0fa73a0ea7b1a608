// The session kind that works on a database the process reaches itself: a database
// directory (one set of files per table, a control file inside) or a single-file container
// (".qvld"). It owns the session's services and its catalog, decides from the location
// which kind of database it opens, sets up the file systems, and creates and deletes
// whole databases.
//
// Threads: a session is used by one thread at a time.
#pragma once

#include "QvlCatalog.h"
#include "QvlServices.h"
#include "QvlSession.h"

#include <cstdint>
#include <memory>
#include <string>

class ThvFileSystem;
class TQplContext;
class TQplInterpreter;
class TQPlProgram;

class TQvlLocalSession : public TQvlSession {
public:
  TQvlLocalSession();
  ~TQvlLocalSession() override;

  // The services and the catalog exist from Initialize to Uninitialize.
  int16_t Initialize(int16_t sessionHdl) override;
  void Uninitialize() override;
  // Between a successful OpenDb and CloseDb.
  bool GetIsOpen() override;

  // Opens the catalog's location (set with its switches beforehand): 0, or a negative
  // engine code recorded as the last error: -37 a missing file with an extension or a
  // container that cannot be opened, -130 a container this process holds already while
  // exclusive use is asked, the negated code of a failure while the catalog opens.
  int16_t OpenDb();
  // Closes the catalog and releases the file systems. 0.
  int16_t CloseDb();
  // Creates an empty database: 0 or -54. Raises Exception "Session must not be open to
  // create a new database." on an open session. A managed database gets its two system
  // tables (the database is opened in this session for it and closed again).
  int16_t CreateDatabase(TQvlDatabaseType databaseType, const std::string& databaseName,
                         TQvlManagementLevel managementLevel, TQvlEncryptionMethod encryptionMethod,
                         const std::string& key);
  // Deletes every table of a database directory with its own files, then its control file
  // (other files stay): 0 or the failure. A directory without a control file is no
  // database: -37, nothing is opened or deleted.
  int16_t DeleteDatabase(const std::string& databasePath, const std::string& key);

  int16_t Handle() const { return FHandle; }
  TQvlServices* Services() const { return FServices.get(); }
  TQvlCatalog* Catalog() const { return FCatalog.get(); }
  // The session's QuorvelPL context and interpreter (compiled expressions of the host run
  // here); they exist from Initialize to Uninitialize.
  TQplContext* QplContext() const { return FQplContext.get(); }
  TQplInterpreter* QplInterpreter() const { return FQplInterpreter.get(); }
  // The session's loaded program, whose procedures the host runs. Nothing loads a program
  // into a session: it stays empty.
  TQPlProgram* QplProgram() const { return FQplProgram.get(); }

  // The break switches of running programs.
  bool StopPrg = false;
  bool CtrlU = false;
  bool MustBreak = true;

private:
  // Releases the data, lock and OS file systems.
  void CloseServices();
  int16_t RecordError(int16_t code, const std::string& argument);

  int16_t FHandle = 0;
  std::unique_ptr<TQvlServices> FServices;
  std::unique_ptr<TQvlCatalog> FCatalog;
  std::unique_ptr<TQplContext> FQplContext;
  std::unique_ptr<TQplInterpreter> FQplInterpreter;
  std::unique_ptr<TQPlProgram> FQplProgram;
  // The OS file system the services reach through a non-owning pointer.
  std::unique_ptr<ThvFileSystem> FOSFileSystem;
  // The container this session holds open (empty for a directory database).
  std::string FContainerKey;
};
