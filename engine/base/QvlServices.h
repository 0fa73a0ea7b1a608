// The services of one engine session: its last error, its log, its defaults, its file
// systems and the factories through which ciphers, calculations and conditions are made.
//
// The expression classes live in the language layer above: this unit only declares the
// factory seam. The local session registers the real factories; a session without one
// refuses a calculation or condition with engine error 52.
#pragma once

#include "QvlArgs.h"
#include "QvlDatabaseKinds.h"
#include "QvlRltnIdx.h"
#include "hvTexts.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

class ThvFileSystem;
class TQvlStack;
class TQvlSorter;
class TQvlCalculation;
class TQvlCondition;
class EQvlEngine;
class EQvlCompilerError;
class TQvlEncryption;
enum TQvlExpressionSyntax : uint8_t; // tesQuorvelPL = 0, tesQuorvelSQL = 1

enum TQvlIsolationLevel : uint8_t { tilNone, tilDirtyRead, tilReadCommited, tilRepeatableRead };

enum TQvlIndexFindOption : uint8_t {
  tifoExact = 1,
  tifoNoOpen = 2,
  tifoCreate = 4,
  tifoNoReverse = 8,
  tifoIncludeSpecial = 16
};
using TQvlIndexFindOptions = uint8_t;

using TQvlCalculationFactory = std::function<std::unique_ptr<TQvlCalculation>(
    TQvlExpressionSyntax kind, const std::string& source)>;
using TQvlConditionFactory = std::function<std::unique_ptr<TQvlCondition>(
    TQvlExpressionSyntax kind, const std::string& source)>;
// Asked by the catalog for the password of a table; false when the user gives none.
using TQvlPasswordCallback =
    std::function<bool(const std::string& tableName, std::string& password)>;

// The language of an expression stored at a table level, and the text it is compiled
// from: levels up to 4 are always QuorvelPL; from 5 on a leading '@' marks QuorvelPL (the
// '@' is dropped) and anything else is QuorvelSQL.
TQvlExpressionSyntax ExpressionSyntaxOf(const std::string& stored, int16_t tableLevel,
                                        std::string& source);
// The stored text of an expression: the reverse of ExpressionSyntaxOf.
std::string ExpressionDefOf(TQvlExpressionSyntax kind, const std::string& source,
                            int16_t tableLevel);

class TQvlServices {
public:
  explicit TQvlServices(int16_t sessionHdl);
  ~TQvlServices();
  TQvlServices(const TQvlServices&) = delete;
  TQvlServices& operator=(const TQvlServices&) = delete;

  int16_t SessionHdl() const { return FSessionHdl; }

  bool CaseSensitive = false;
  char DecimalChar = ',';
  bool AutoCreateIndexes = true;
  uint32_t StationId = 0;
  std::string StationName;
  std::string GetCD;
  std::string NetDrv;
  int32_t LockingTimeout = 0;
  int32_t DefBlobBlockSize = 512;
  int32_t DefIndPageSize = 4096;
  // Whether the session's flushes also survive a power cut (off by default: they survive a
  // killed process only). The catalog hands it to the page manager with the session's
  // handle (TQvlPageManager::SetDurableFlush) when it registers the session as a client.
  bool DurableFlush = false;

  std::function<TQvlRltnIdx(const std::string& tableName)> OnFindRltnIdx;
  std::function<int16_t(TQvlRltnIdx rltnIdx)> OnCalcRltnHdl;
  TQvlCalculationFactory OnCreateCalculation;
  TQvlConditionFactory OnCreateCondition;
  TQvlPasswordCallback PasswordCallback;

  TQvlIndexFindOptions AutoCreateIndexesOption() const {
    return AutoCreateIndexes ? TQvlIndexFindOptions{tifoCreate} : TQvlIndexFindOptions{0};
  }

  TQvlStack& Stack() { return *FStack; }
  TQvlSorter& Sorter() { return *FSorter; }

  // ---- last error ----
  int16_t LastErrorCode() const { return FLastErrorCode; }
  const std::string& LastErrorMsg() const { return FLastErrorMsg; }
  const std::string& LastErrorUnitName() const { return FLastErrorUnitName; }
  const std::string& LastErrorLine() const { return FLastErrorLine; }
  uint16_t LastErrorLineNo() const { return FLastErrorLineNo; }
  uint16_t LastErrorPos() const { return FLastErrorPos; }

  // Each records code and message (nothing for the silent code 9999) and answers the
  // negated last error code. A text that cannot be formatted with the arguments is
  // recorded as "Invalid error message: " and the raw text.
  int16_t SetLastError(int16_t code, const std::string& description);
  int16_t SetLastError(int16_t code, const TQvlArgs& args);
  int16_t SetLastError(const EQvlEngine& exc);
  int16_t SetLastCompilerError(const EQvlCompilerError& exc);
  int16_t SetLastErrorMsgPos(int16_t code, const std::string& msg, int32_t position,
                             const std::string& expression);
  int16_t SetLastErrorPos(int16_t code, const std::string& description, int32_t position,
                          const std::string& expression, bool overwrite);
  void ClearLastError();
  // The last error as an exception; nullptr when there is none.
  std::unique_ptr<EQvlEngine> CreateLastErrorExc() const;

  // ---- session log ----
  int16_t LogLevel() const { return FLogLevel; }
  // 0 or a negative error code (-3 when the log file cannot be created).
  int16_t SetLogLevel(int16_t value);
  void LogMessage(int16_t level, const std::string& subSystem, const std::string& msgText);
  // The file name of log generation (1 to 5).
  std::string LogFileName(int generation) const;

  // ---- expressions ----
  // The factories' products; EQvlEngine 52 when no factory is registered.
  std::unique_ptr<TQvlCalculation> CreateCalculation(TQvlExpressionSyntax kind,
                                                     const std::string& source);
  std::unique_ptr<TQvlCondition> CreateCondition(TQvlExpressionSyntax kind,
                                                 const std::string& source);
  // The language chosen by table level (ExpressionSyntaxOf).
  std::unique_ptr<TQvlCalculation> CreateCalculation(const std::string& stored, int16_t tableLevel);
  std::unique_ptr<TQvlCondition> CreateCondition(const std::string& stored, int16_t tableLevel);
  // The stored text of a compiled expression at a table level.
  static std::string GetCalculationDef(const TQvlCalculation& calculation, int16_t tableLevel);
  static std::string GetConditionDef(const TQvlCondition& condition, int16_t tableLevel);
  // Raise EQvlEngine 52 when no factory is registered.
  void CheckCalculationFactory(const std::string& source) const;
  void CheckConditionFactory(const std::string& source) const;

  // A table cipher for the public method and key (nullptr when the key is unusable).
  std::unique_ptr<TQvlEncryption> CreateEncryption(TQvlEncryptionMethod method,
                                                   const std::string& key, int16_t level) const;

  // ---- file systems ----
  TQvlDatabaseType DatabaseType() const { return FDatabaseType; }
  void SetDatabaseType(TQvlDatabaseType value) { FDatabaseType = value; }
  ThvFileSystem* DataFileSystem() const { return FDataFileSystem.get(); }
  void SetDataFileSystem(std::unique_ptr<ThvFileSystem> value);
  ThvFileSystem* LockFileSystem() const { return FLockFileSystem.get(); }
  void SetLockFileSystem(std::unique_ptr<ThvFileSystem> value);
  ThvFileSystem* OSFileSystem() const { return FOSFileSystem; }
  void SetOSFileSystem(ThvFileSystem* value) { FOSFileSystem = value; }
  // The OS file system for a directory, the data file system for an empty one (the
  // database itself).
  ThvFileSystem* DetermineFileSystem(const std::string& directory) const;

  const std::string& PrivateDir() const { return FPrivateDir; }
  // An empty value stands for the user's private directory.
  void SetPrivateDir(const std::string& value);
  TQvlIsolationLevel IsolationLevel() const { return FIsolationLevel; }
  void SetIsolationLevel(TQvlIsolationLevel value) { FIsolationLevel = value; }

  TQvlRltnIdx FindRltnIdx(const std::string& tableName) const { return OnFindRltnIdx(tableName); }
  int16_t CalcRltnHdl(TQvlRltnIdx rltnIdx) const { return OnCalcRltnHdl(rltnIdx); }

  // The largest text of len characters in comparisons: len characters of code 127.
  static AnsiString MaximumStringL(int32_t len);
  static WideString MaximumStringW(int32_t len, bool unicode);

private:
  int16_t RecordError(int16_t code, std::string message);
  void WriteLogLine(int16_t level, const std::string& subSystem, const std::string& msgText);

  int16_t FSessionHdl;
  std::string FPrivateDir;
  TQvlIsolationLevel FIsolationLevel = tilNone;
  std::unique_ptr<TQvlStack> FStack;
  std::unique_ptr<TQvlSorter> FSorter;
  TQvlDatabaseType FDatabaseType = dbtDbDirectory;
  std::unique_ptr<ThvFileSystem> FDataFileSystem;
  std::unique_ptr<ThvFileSystem> FLockFileSystem;
  ThvFileSystem* FOSFileSystem = nullptr;
  int16_t FLastErrorCode = 0;
  std::string FLastErrorMsg;
  std::string FLastErrorUnitName;
  std::string FLastErrorLine;
  uint16_t FLastErrorLineNo = 0;
  uint16_t FLastErrorPos = 0;
  int16_t FLogLevel = 0;
  std::FILE* FLogFile = nullptr;
};
