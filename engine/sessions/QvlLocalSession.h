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
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ThvFileSystem;
class TQplCompiler;
class TQvlAccessorScope;
class TQplContext;
class TQplDbEnvironment;
class TQplInterpreter;
class TQPlProgram;
struct TQplUnitSpec;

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
  // The session's loaded program, whose procedures the host runs (CompileProgram fills it).
  TQPlProgram* QplProgram() const { return FQplProgram.get(); }
  // The compile-time environment over the catalog; exists while the database is open.
  TQplDbEnvironment* QplEnvironment() const { return FQplEnvironment.get(); }

  // Clears the session's program and compiles the units into it, in order, with every
  // relation open in the catalog available to their code. A unit without source text is
  // read from its file. outputFile is not used. Compile errors are raised (EQvlCompilerError
  // descendants, EQvlEngine); the program then holds the units compiled before the failure.
  // Raises Exception "No database is open in this session." when none is.
  void CompileProgram(std::vector<TQplUnitSpec>& unitList, const std::string& searchPath,
                      const std::string& outputFile = {});
  // The units whose procedures QvlSessExecuteProcedure searches when its caller names none
  // (comma-separated unit names; set by QvlSessUseModule).
  std::string UsedModules;

  // The break switches of running programs.
  bool StopPrg = false;
  bool CtrlU = false;
  bool MustBreak = true;
  // True when CtrlU is set, or when the host reports a pending Ctrl+U key press (the probe
  // installed with SetUserBreakKeyProbe, which consumes the key press it reports).
  bool UserBreak() const;
  // The host's look at its input queue for Ctrl+U; none: only CtrlU breaks. Process-wide
  // (the key press belongs to the user-interface thread, not to a session).
  static void SetUserBreakKeyProbe(std::function<bool()> probe);

private:
  // Releases the data, lock and OS file systems.
  void CloseServices();
  int16_t RecordError(int16_t code, const std::string& argument);
  std::unique_ptr<ThvFileSystem> LockFileSystemOf(const std::string& directory);

  int16_t FHandle = 0;
  std::unique_ptr<TQvlServices> FServices;
  std::unique_ptr<TQvlCatalog> FCatalog;
  std::unique_ptr<TQplContext> FQplContext;
  std::unique_ptr<TQplDbEnvironment> FQplEnvironment;
  // The columns the context's code reads: the catalog's accessors.
  std::unique_ptr<TQvlAccessorScope> FQplScope;
  std::unique_ptr<TQplCompiler> FQplCompiler;
  std::unique_ptr<TQplInterpreter> FQplInterpreter;
  std::unique_ptr<TQPlProgram> FQplProgram;
  // The OS file system the services reach through a non-owning pointer.
  std::unique_ptr<ThvFileSystem> FOSFileSystem;
  // The container this session holds open (empty for a directory database).
  std::string FContainerKey;
};
