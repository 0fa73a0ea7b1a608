// The flat interface's session and database routines: each is the frame of
// QvlInterfaceFrame.h around the local session's and its catalog's operations.
#include "QvlInterface.h"

#include "AnsiCodePage.h"
#include "OsRandom.h"
#include "QplCompiler.h"
#include "QplSystem.h"
#include "QvlBaseTable.h"
#include "QvlCatalogRegistry.h"
#include "QvlColumnDefs.h"
#include "QvlCursor.h"
#include "QvlIndexDefs.h"
#include "QvlInterfaceFrame.h"
#include "QvlJobs.h"
#include "QvlLocalSession.h"
#include "QvlNamedDefs.h"
#include "QvlRelation.h"
#include "QvlRelationList.h"
#include "QvlRemoteSession.h"
#include "QvlServices.h"
#include "hvFileSystem.h"

#include <cstring>
#include <filesystem>
#include <random>

namespace {

// Leaves Way at the frame type's default and sets only the code a failure is reported with. A
// routine with a code of its own passes it, as QvlSessOpenDb does with QVL_ERR_CREATE_SESSION.
// With mustBeOpen left false the routine can also be called on a session that has no database open
// yet.
TQvlRoutineFrame EngineFrame(int16_t engineCode = QVL_ERR_ENGINE, bool mustBeOpen = false) {
  TQvlRoutineFrame frame;
  frame.EngineCode = engineCode;
  frame.MustBeOpen = mustBeOpen;
  return frame;
}

// Leaves EngineCode at the frame type's default, for routines that work out their own codes, as
// the table opens do through RelationHandleOf.
TQvlRoutineFrame AnyFrame(bool mustBeOpen = false) {
  TQvlRoutineFrame frame;
  frame.Way = TQvlFailureWay::Any;
  frame.MustBeOpen = mustBeOpen;
  return frame;
}

using QvlInterfaceResult::Result;

// Opens a table as a relation of the catalog, listed in a managed database's system tables:
// its relation index or a negative code.
TQvlRltnIdx AddTable(TQvlCatalog& catalog, const std::string& tableName, const std::string& key,
                     uint16_t rights, bool force) {
  // The catalog's failure code is returned unchanged, because RelationHandleOf tells the failures
  // apart by it. Registration must stay behind the test for a positive index, since the result of
  // GetRelation is dereferenced.
  const TQvlRltnIdx rltnIdx = catalog.OpenTable(tableName, key, rights, true, force, false);
  if (rltnIdx > 0) RegisterTable(catalog, *catalog.GetRelation(rltnIdx), key);
  return rltnIdx;
}

// The relation handle of an opened table, or the interface's code for the failure.
int32_t RelationHandleOf(TQvlLocalSession& session, TQvlRltnIdx rltnIdx) {
  // Only two engine codes keep a meaning of their own for the host; everything else that is not
  // positive, 0 included, becomes QVL_ERR_CANNOT_OPEN_TABLE. So -38 gives QVL_ERR_WRONG_PASSWORD,
  // while -5 gives the general code.
  if (rltnIdx == -94) return QVL_ERR_OUT_OF_MEMORY;
  if (rltnIdx == -38) return QVL_ERR_WRONG_PASSWORD;
  if (rltnIdx <= 0) return QVL_ERR_CANNOT_OPEN_TABLE;
  // The handle carries both the session handle and the relation index. QvlSessCheckTable takes the
  // two apart again to see whether a handle belongs to its session.
  return TRelationList::CalcRltnHdl(session.Handle(), rltnIdx);
}

// Deletes every statement and closes every table handle of a session.
void ReleaseSessionHandles(int16_t sessHdl) {
  QvlReleaseSessionHandles(sessHdl);
}

// The remainder lies between 0 and 2147483646, so it stays non-negative when QvlSessSetNetParams
// casts a station number to int32_t. For example, 4294967295 becomes 1. If the system's random
// source fails, std::random_device supplies the number instead.
uint32_t RandomStationNo() {
  uint32_t n = 0;
  if (!OsRandomBytes(&n, sizeof n)) n = uint32_t(std::random_device{}());
  return n % 2147483647u;
}

// Compiles Source for an editor's syntax colouring over the relations of the table
// handles (the first the primary), or every open relation of the catalog without any:
// an expression (its column-type code) or, with asCondition, a condition (0; an empty
// source gives an empty token string). Tokens receives the 32-bit length and the bytes;
// -103 when Size cannot hold them.
int32_t QvlTokenize(TQvlLocalSession& s, int32_t classId, const TQvlTableHdlList* tableHdls,
                    int16_t tableHdlCount, uint8_t* tokens, const char16_t* source, int32_t size,
                    bool asCondition) {
  TQvlServices& services = *s.Services();
  // An error left by an earlier call is dropped first, so that what the host reads afterwards
  // belongs to this source text.
  services.ClearLastError();
  TQvlCatalog& catalog = *s.Catalog();
  TQplDbEnvironment environment(&QplSystemLibrary(), &catalog);
  TQvlRltnIdxSet available{};
  // A missing list or a negative count is treated as no handles at all, which leads to the whole
  // catalog being made available further down.
  const int16_t count = tableHdls ? std::max<int16_t>(tableHdlCount, 0) : 0;
  for (int16_t i = 0; i < count; ++i) {
    TQvlCursor* cursor = CursorOfHandle(tableHdls[i]);
    // A cursor of another session is refused because its relation index counts within that
    // session's catalog and would name a different table here.
    if (!cursor || cursor->Session() != &s) return QVL_ERR_INVALID_TABLE_HANDLE;
    IncludeRltnIdx(available, cursor->RltnIdx());
    if (i == 0) environment.SetPrimaryRltnIdx(cursor->RltnIdx());
  }
  // This tests the cleaned count, so a null list with a positive tableHdlCount also ends up here.
  // No primary relation is set in that case.
  if (count == 0) available = catalog.GetCurrentRltnSet();
  environment.SetAvailableRltnIdxs(available);
  const std::string text = QvlTextIn(source);
  std::string code;
  int32_t result = 0;
  // An empty condition never reaches the compiler: code stays empty and result stays 0, so the
  // caller gets a length of 0 and no bytes. An empty expression is still compiled.
  if (!(asCondition && text.empty())) {
    TQplCompiler compiler(&environment);
    TQvlRltnIdxSet used;
    if (asCondition) {
      code = compiler.CompileBooleanExpression(int16_t(classId), text, &environment, 0, used);
    } else {
      const TQvlDataType* type = compiler.CompileScalarExpression(
          int16_t(classId), text, &environment, nullptr, code, used);
      // The column type doubles as the return value, so the host learns in one call which result
      // type to pass on to QvlSessEvaluateExpression. No type gives 0.
      result = type ? type->ColumnType() : 0;
    }
  }
  // The test for less than 4 must come first: a smaller size would wrap around in the unsigned
  // subtraction and pass as a huge buffer. With 10 bytes of code a size of 14 is enough, while 13
  // leaves 9 and fails. A null buffer gets the same code, and nothing is written on failure.
  if (!tokens || size < 4 || size_t(size) - 4 < code.size()) return QVL_ERR_BUFFER_TOO_SMALL;
  const int32_t length = int32_t(code.size());
  // The length is copied bytewise because the host's buffer need not be aligned for an int32_t.
  // QvlSessEvaluateExpression reads the same layout back.
  std::memcpy(tokens, &length, sizeof length);
  if (!code.empty()) std::memcpy(tokens + sizeof length, code.data(), code.size());
  return result;
}

} // namespace

extern "C" {

int16_t QvlSessOpenDb(int16_t SessHdl, const char16_t* Location, const char16_t* UserName,
                      const char16_t* Password, int32_t CacheSize, uint16_t Flags) {
  (void)UserName; // a local database has no login
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(QVL_ERR_CREATE_SESSION),
      [&](TQvlLocalSession& s) {
        // OpenDb takes no arguments, so location, key, open mode and cache size must all be on the
        // catalog and the services before it is called.
        TQvlCatalog& catalog = *s.Catalog();
        catalog.SetLocation(QvlTextIn(Location));
        catalog.SetKey(QvlTextIn(Password));
        catalog.ReadOnly = (Flags & QVL_OPEN_READ_ONLY) != 0;
        catalog.Exclusive = (Flags & QVL_OPEN_EXCLUSIVE) != 0;
        catalog.DeepFlush = (Flags & QVL_OPEN_DEEP_FLUSH) != 0;
        // A deep flush includes a durable one: either flag turns DurableFlush on, while DeepFlush
        // itself needs its own flag.
        s.Services()->DurableFlush = (Flags & (QVL_OPEN_DURABLE_FLUSH | QVL_OPEN_DEEP_FLUSH)) != 0;
        catalog.SharedReadOnly = (Flags & QVL_OPEN_SHARED_READ_ONLY) != 0;
        // Zero or a negative size asks for the default, so a host without a preference can pass 0.
        catalog.CacheSize = CacheSize > 0 ? CacheSize : TQvlCatalog::DefaultCacheSize;
        const int16_t r = s.OpenDb();
        if (r == 0) return 0;
        // Here -38, which RelationHandleOf reports as a wrong password, shares the code for a
        // database not found with -37. Any other result but 0 becomes QVL_ERR_CREATE_SESSION.
        if (r == -37 || r == -38) return int(QVL_ERR_DATABASE_NOT_FOUND);
        return int(QVL_ERR_CREATE_SESSION);
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlSessOpenDb(SessHdl, Location, UserName, Password, CacheSize, Flags);
      }));
}

// The result is a relation handle, not a cursor's table handle. WithRelTables has no effect on a
// local session and is only passed on to a remote one.
int16_t QvlSessOpenTable(int16_t SessHdl, const char16_t* TableName, const char16_t* Key,
                         uint16_t Rights, bool WithRelTables, bool Force) {
  (void)WithRelTables;
  return Result(QvlSessionRoutine(
      SessHdl, AnyFrame(),
      [&](TQvlLocalSession& s) -> int32_t {
        TQvlCatalog& catalog = *s.Catalog();
        const std::string name = QvlTextIn(TableName);
        // Exclusive rights on one table need a file system that can open files exclusively. The
        // test is skipped when the whole catalog is already exclusive. It runs before the open, so
        // a refusal leaves no table behind and has error 117 with the table's name as its text.
        if ((Rights & QVL_RIGHTS_EXCLUSIVE) && !catalog.Exclusive) {
          ThvFileSystem* data = s.Services()->DataFileSystem();
          if (!data || !data->SupportsExclusiveFiles()) {
            s.Services()->SetLastError(117, TQvlArgs{name, "Exlusive"});
            return QVL_ERR_ENGINE;
          }
        }
        const int32_t handle =
            RelationHandleOf(s, AddTable(catalog, name, QvlTextIn(Key), Rights, Force));
        // What the open got over on the way (an automatic index rebuilt after its file
        // could not be opened) is no error of the call.
        if (handle > 0) s.Services()->ClearLastError();
        return handle;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlSessOpenTable(SessHdl, TableName, Key, Rights, WithRelTables, Force);
      }));
}

// A shorter QvlSessOpenTable: it opens with an empty key, the fixed rights value 15 and no force.
// It does not clear the last error after a successful open, so an error the open got over can
// still be read there.
int16_t QvlSessAddTable(int16_t SessHdl, const char16_t* TablePath) {
  return Result(QvlSessionRoutine(
      SessHdl, AnyFrame(),
      [&](TQvlLocalSession& s) {
        return RelationHandleOf(s, AddTable(*s.Catalog(), QvlTextIn(TablePath), "", 15, false));
      },
      [&](TQvlSession& r) -> int32_t { return RemoteOf(r).QvlSessAddTable(SessHdl, TablePath); }));
}

int16_t QvlSessCloseUnneededTables(int16_t SessHdl) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(),
      [](TQvlLocalSession& s) {
        s.Catalog()->CloseUnneededTables(false, false);
        return 0;
      },
      [&](TQvlSession& r) -> int32_t { return RemoteOf(r).QvlSessCloseUnneededTables(SessHdl); }));
}

// Checking a table answers a table handle on its result: that comes with the cursors.
int16_t QvlSessCheckTable(int16_t SessHdl, int16_t RltnHdl, TQvlProgressFunc ProgFun) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(QVL_ERR_ENGINE, true),
      [&](TQvlLocalSession& s) -> int32_t {
        const TQvlRltnIdx rltnIdx =
            RltnHdl == 0 ? TQvlRltnIdx(0) : TQvlCatalog::GetRltnIdx(RltnHdl);
        // Handle 0 names no single table and goes on to the catalog as index 0 without these
        // tests. For any other handle the session is compared as well as the index, because an
        // index taken from another session's handle could be valid here and lead to the wrong
        // table being checked.
        if (RltnHdl != 0 && (TRelationList::GetSessionHandle(RltnHdl) != SessHdl ||
                             !s.Catalog()->IsValidRltnIdx(rltnIdx)))
          return QVL_ERR_INVALID_RELATION_HANDLE;
        // The catalog gets a callback in every case; without a ProgFun it answers 0 each time.
        // With one, the host's own return value goes back to the catalog.
        const TQvlRltnIdx result =
            s.Catalog()->CheckTable(rltnIdx, [&](int32_t done, int32_t total) -> int32_t {
              return ProgFun ? ProgFun(done, total) : 0;
            });
        if (result <= 0) return QVL_ERR_ENGINE;
        // The check leaves its findings in a relation of the catalog, so the host receives a
        // cursor handle on it and can read them like any table.
        return CreateCursorHandle(s, result, "CheckDatabase_Result");
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlSessCheckTable(SessHdl, RltnHdl, ProgFun);
      }));
}

int16_t QvlSessCompressDatabase(int16_t SessHdl) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(),
      [](TQvlLocalSession& s) { return int(s.Catalog()->CompressDatabase()); },
      [&](TQvlSession& r) -> int32_t { return RemoteOf(r).QvlSessCompressDatabase(SessHdl); }));
}

int16_t QvlSessBackupDatabase(int16_t SessHdl, uint8_t DbType, const char16_t* BackupPath) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(),
      [&](TQvlLocalSession& s) {
        // DbType arrives as a bare byte, so its range is tested before the cast to the
        // enumeration.
        if (DbType > dbtSingleFile) {
          s.Services()->SetLastError(117, TQvlArgs{QvlTextIn(BackupPath), "DbType"});
          return int(QVL_ERR_ENGINE);
        }
        s.Catalog()->BackupDatabase(TQvlDatabaseType(DbType), QvlTextIn(BackupPath));
        return 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlSessBackupDatabase(SessHdl, DbType, BackupPath);
      }));
}

int16_t QvlSessBeginTransaction(int16_t SessHdl) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(QVL_ERR_TRANSACTION, true),
      [](TQvlLocalSession& s) {
        // Any result that is not negative is folded to 0, so the host sees only success or
        // QVL_ERR_TRANSACTION and no value the catalog may have returned beyond that.
        return s.Catalog()->BeginTransaction() < 0 ? int(QVL_ERR_TRANSACTION) : 0;
      },
      [&](TQvlSession& r) -> int32_t { return RemoteOf(r).QvlSessBeginTransaction(SessHdl); }));
}

int16_t QvlSessCancelTransaction(int16_t SessHdl) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(QVL_ERR_TRANSACTION, true),
      [](TQvlLocalSession& s) {
        // Cancelling and ending go through the same catalog call; only the flag differs, false
        // here and true in QvlSessEndTransaction.
        return s.Catalog()->EndTransaction(false) < 0 ? int(QVL_ERR_TRANSACTION) : 0;
      },
      [&](TQvlSession& r) -> int32_t { return RemoteOf(r).QvlSessCancelTransaction(SessHdl); }));
}

int16_t QvlSessEndTransaction(int16_t SessHdl) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(QVL_ERR_TRANSACTION),
      [](TQvlLocalSession& s) {
        return s.Catalog()->EndTransaction(true) < 0 ? int(QVL_ERR_TRANSACTION) : 0;
      },
      [&](TQvlSession& r) -> int32_t { return RemoteOf(r).QvlSessEndTransaction(SessHdl); }));
}

int16_t QvlSessCloseDb(int16_t SessHdl) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(),
      [&](TQvlLocalSession& s) {
        // Statements and cursors refer to relations of the catalog, so they have to go before the
        // database they read from is closed.
        ReleaseSessionHandles(SessHdl);
        // Changes that could not be written: the engine's error, its text the last error.
        return s.CloseDb() < 0 ? int(QVL_ERR_ENGINE) : 0;
      },
      [&](TQvlSession& r) -> int32_t { return RemoteOf(r).QvlSessCloseDb(SessHdl); }));
}

int16_t QvlSessCreateDatabase(int16_t SessHdl, uint8_t DbType, const char16_t* DbName,
                              uint8_t ManagementLevel, uint8_t SecurityLevel, const char16_t* Key) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(QVL_ERR_FILE_ACCESS),
      [&](TQvlLocalSession& s) {
        // All three bytes are tested before they are cast to their enumerations. This refusal sets
        // no last error, so the return code is all the host gets.
        if (DbType > dbtSingleFile || ManagementLevel > tmlManaged || SecurityLevel > temRijndael)
          return int(QVL_ERR_FILE_ACCESS);
        return int(s.CreateDatabase(TQvlDatabaseType(DbType), QvlTextIn(DbName),
                                    TQvlManagementLevel(ManagementLevel),
                                    TQvlEncryptionMethod(SecurityLevel), QvlTextIn(Key)));
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlSessCreateDatabase(SessHdl, DbType, DbName, ManagementLevel,
                                                 SecurityLevel, Key);
      }));
}

// Statements come with the statement unit.
int16_t QvlSessCreateStatement(int16_t SessHdl) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(QVL_ERR_ENGINE, true),
      [](TQvlLocalSession& s) -> int32_t { return QvlCreateStatementHandle(s); },
      [&](TQvlSession& r) -> int32_t { return RemoteOf(r).QvlSessCreateStatement(SessHdl); }));
}

// Creates the table file, then opens the table once so that it is registered and its automatic
// indexes are built, and closes it again. The relations open before the call are the ones open
// after it. Only the steps up to CreateTable can make the local routine return
// QVL_ERR_CREATE_TABLE itself.
int16_t QvlSessCreateTable(int16_t SessHdl, const TQvlTableInfo* TableInfo,
                           const char16_t* Password, int16_t AFieldCount,
                           const TQvlFieldSpec* AFieldSpecs, int16_t AKeyCount,
                           const TQvlKeySpec* AKeySpecs, int16_t ACheckCount,
                           const TQvlCheckSpec* ACheckSpecs, int16_t AIntegrityRuleCount,
                           const TQvlIntegrityRuleSpec* AIntegrityRuleSpecs) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(QVL_ERR_CREATE_TABLE),
      [&](TQvlLocalSession& s) -> int32_t {
        const TQvlTableSpecs specs{AFieldCount,         AFieldSpecs,        AKeyCount,
                                   AKeySpecs,           ACheckCount,        ACheckSpecs,
                                   AIntegrityRuleCount, AIntegrityRuleSpecs};
        // The specifications are checked before TableSpecsToDefs reads the arrays, since that step
        // relies on the counts and pointers fitting together.
        if (!TableInfo || !specs.Valid()) return QVL_ERR_CREATE_TABLE;
        TQvlServices& services = *s.Services();
        TQvlCatalog& catalog = *s.Catalog();
        const std::string fileName = QvlFieldText(TableInfo->FileName);
        // The capacity is the most records the table may hold; a table file that says none
        // would be refused as damaged by every later open.
        if (TableInfo->Capacity <= 0) {
          services.SetLastError(117, TQvlArgs{fileName, "Capacity"});
          return QVL_ERR_CREATE_TABLE;
        }
        const int16_t level = TableInfo->Level;
        const std::string collation = QvlFieldText(TableInfo->Language);
        TQvlColumnDefs columns;
        TQvlNamedDefs keys, checks, foreignKeys;
        TableSpecsToDefs(specs, level, collation, level, services, columns, keys, checks,
                         foreignKeys);
        // An unknown method is not refused but becomes temDefault. That also decides which key the
        // reopening below uses: the catalog's own with temDefault, the given password otherwise.
        const uint8_t method = TableInfo->EncryptionMethod <= temRijndael
                                   ? TableInfo->EncryptionMethod
                                   : uint8_t(temDefault);
        const std::string password = QvlTextIn(Password);
        if (catalog.CreateTable(fileName, collation, TQvlEncryptionMethod(method), password, level,
                                TableInfo->Capacity, columns, &keys, &checks, &foreignKeys, nullptr,
                                rfmList, nullptr) < 0)
          return QVL_ERR_CREATE_TABLE;
        // The new table is registered with the catalog (a managed database lists it) and closed.
        const std::string key = method != temDefault ? password : catalog.GetKey();
        // Only the extension is cut off and a directory part stays, so "data/Orders.tbl" is opened
        // as "data/Orders".
        const std::string title = std::filesystem::path(fileName).replace_extension().string();
        // One slot more than the highest index lets a relation index be used directly; slot 0
        // stays unused.
        std::vector<bool> wasOpen(size_t(QvlMaxRltnIdx) + 1);
        // This record has to be made before the open, because afterwards nothing tells the tables
        // the host already had open from those that came in with the new one.
        for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i)
          wasOpen[size_t(i)] = catalog.GetRelation(i) != nullptr;
        // From here on the table exists, and a failed open only skips the closing: the call still
        // returns 0.
        const TQvlRltnIdx rltnIdx = AddTable(catalog, title, key, 15, false);
        if (rltnIdx > 0) catalog.TryCloseRelation(rltnIdx, true, true);
        // The tables its Link columns opened with it are closed again too.
        for (TQvlRltnIdx i = QvlMaxRltnIdx; i >= 1; --i)
          if (!wasOpen[size_t(i)] && catalog.GetRelation(i))
            catalog.TryCloseRelation(i, true, true);
        // The first open builds the table's automatic indexes after their missing files
        // were reported: no error of the call.
        services.ClearLastError();
        return 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlSessCreateTable(
            SessHdl, TableInfo, Password, AFieldCount, AFieldSpecs, AKeyCount, AKeySpecs,
            ACheckCount, ACheckSpecs, AIntegrityRuleCount, AIntegrityRuleSpecs);
      }));
}

// Releases the handles, closes the database if it is open, and takes the session off the list. The
// handle is no longer valid afterwards, even when the result is an error.
int16_t QvlSessDelete(int16_t SessHdl) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(),
      [&](TQvlLocalSession& s) {
        ReleaseSessionHandles(SessHdl);
        // The database is closed here rather than as the session goes, so that changes it
        // could not write reach the caller: the session is deleted all the same.
        const int16_t closed = s.GetIsOpen() ? s.CloseDb() : int16_t(0);
        // The close result was copied out before this step, and the session must not be touched
        // after it, as it no longer exists.
        SessionList().DeleteSession(SessHdl);
        return closed < 0 ? int(QVL_ERR_ENGINE) : 0;
      },
      [&](TQvlSession& r) -> int32_t {
        // The server ends its session first; the client's leaves the list either way.
        const int16_t result = RemoteOf(r).QvlSessDelete(SessHdl);
        // The server's answer is already held in result here; the session object it was fetched
        // through is gone after this line.
        SessionList().DeleteSession(SessHdl);
        return result;
      }));
}

int16_t QvlSessDeleteDatabase(int16_t SessHdl, const char16_t* DbName, const char16_t* Key) {
  // The frame gets its failure way named outright, where EngineFrame relies on the default.
  // MustBeOpen stays false, so a database can be deleted by name through a session that has none
  // open.
  TQvlRoutineFrame frame = AnyFrame();
  frame.Way = TQvlFailureWay::Engine;
  frame.EngineCode = QVL_ERR_DELETE_TABLE;
  return Result(QvlSessionRoutine(
      SessHdl, frame,
      [&](TQvlLocalSession& s) {
        return s.DeleteDatabase(QvlTextIn(DbName), QvlTextIn(Key)) < 0 ? int(QVL_ERR_DELETE_TABLE)
                                                                       : 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlSessDeleteDatabase(SessHdl, DbName, Key);
      }));
}

int16_t QvlSessDeleteTable(int16_t SessHdl, const char16_t* APathName, const char16_t* AKey) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(QVL_ERR_DELETE_TABLE),
      [&](TQvlLocalSession& s) {
        const int16_t r =
            s.Catalog()->DeleteTable(QvlTextIn(APathName), QvlTextIn(AKey), rfmAll, {});
        if (r == 0) return 0;
        // A wrong password is the one failure kept apart, so that a host can ask for the key
        // again; other nonzero results share one code.
        return int(r == -38 ? QVL_ERR_WRONG_PASSWORD : QVL_ERR_DELETE_TABLE);
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlSessDeleteTable(SessHdl, APathName, AKey);
      }));
}

int16_t QvlSessExistsTable(int16_t SessHdl, const char16_t* TableName) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(),
      [&](TQvlLocalSession& s) { return s.Catalog()->ExistsTable(QvlTextIn(TableName)) ? 1 : 0; },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlSessExistsTable(SessHdl, TableName);
      }));
}

int16_t QvlSessGetDbInfo(int16_t SessHdl, TQvlDatabaseInfo* DbInfo) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(),
      [&](TQvlLocalSession& s) -> int32_t {
        // A missing structure is reported with the code for a buffer that is too small, as the
        // network parameter routines below also do.
        if (!DbInfo) return QVL_ERR_BUFFER_TOO_SMALL;
        TQvlCatalog& catalog = *s.Catalog();
        DbInfo->ManagementLevel = catalog.ManagementLevel();
        // An unmanaged database has no method of its own; a managed one has its first table's.
        TQvlEncryptionMethod method = temNone;
        // The cast gives null for an empty slot as well as for a relation that is not a base
        // table, so a managed database without such a table at index 1 reports temNone. A first
        // table with temDefault also reports temNone.
        if (catalog.ManagementLevel() == tmlManaged)
          if (auto* table = dynamic_cast<TQvlBaseTable*>(catalog.GetRelation(1)))
            if (table->EncryptionMethod() != temDefault) method = table->EncryptionMethod();
        DbInfo->EncryptionMethod = method;
        return 0;
      },
      [&](TQvlSession& r) -> int32_t { return RemoteOf(r).QvlSessGetDbInfo(SessHdl, DbInfo); }));
}

int16_t QvlSessGetLastError(int16_t SessHdl, int16_t* ErrCode, char16_t* ErrMsg, int16_t MaxLen) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(),
      [&](TQvlLocalSession& s) {
        // The services' code changes its sign on the way out: a LastErrorCode of 117 reaches the
        // host as -117. ErrCode may be null when only the text is wanted. Reading does not clear
        // the error, so it can be asked for again.
        if (ErrCode) *ErrCode = int16_t(-s.Services()->LastErrorCode());
        QvlTextOut(s.Services()->LastErrorMsg(), ErrMsg, MaxLen);
        return 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlSessGetLastError(SessHdl, ErrCode, ErrMsg, MaxLen);
      }));
}

int16_t QvlSessGetLastErrorPos(int16_t SessHdl, char16_t* ErrMsg, int16_t MaxLen) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(),
      [&](TQvlLocalSession& s) {
        // The answer comes in two parts: the source line goes into the buffer and the position is
        // the return value.
        QvlTextOut(s.Services()->LastErrorLine(), ErrMsg, MaxLen);
        return int(s.Services()->LastErrorPos());
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlSessGetLastErrorPos(SessHdl, ErrMsg, MaxLen);
      }));
}

// No remote lambda is passed, so for a remote session the answer is left to QvlSessionRoutine.
int16_t QvlSessGetIsolationLevel(int16_t SessHdl) {
  return Result(
      QvlSessionRoutine(SessHdl, EngineFrame(QVL_ERR_ENGINE, true),
                        [](TQvlLocalSession& s) { return int(s.Services()->IsolationLevel()); }));
}

int16_t QvlSessFindRltnHdl(int16_t SessHdl, const char16_t* Name) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(),
      [&](TQvlLocalSession& s) -> int32_t {
        const TQvlRltnIdx rltnIdx = s.Catalog()->FindRltnIdx(QvlTextIn(Name));
        // Unlike RelationHandleOf, this passes a result of 0 or below on unchanged instead of
        // mapping it to an interface code.
        return rltnIdx > 0 ? TRelationList::CalcRltnHdl(s.Handle(), rltnIdx) : rltnIdx;
      },
      [&](TQvlSession& r) -> int32_t { return RemoteOf(r).QvlSessFindRltnHdl(SessHdl, Name); }));
}

// Joins the names with ";" and returns the length in UTF-16 units without a closing zero. "Orders"
// and "Items" give 6 + 1 + 5 = 12. The result is 32 bits wide and does not go through Result,
// because a long list can exceed what int16_t holds.
int32_t QvlSessGetTableNames(int16_t SessHdl, char16_t* TableNames, int32_t MaxLen) {
  return QvlSessionRoutine(
      SessHdl, EngineFrame(QVL_ERR_ENGINE, true),
      [&](TQvlLocalSession& s) {
        std::vector<std::string> names;
        s.Catalog()->GetTableNames(names);
        std::u16string text;
        for (const std::string& name : names)
          text += (text.empty() ? u"" : u";") + Utf8ToWide(name);
        // The full length is returned whatever MaxLen is, so a host can call once with 0 to learn
        // the size and again with a large enough buffer.
        if (MaxLen > 0) QvlTextOutW(text, TableNames, MaxLen);
        return int32_t(text.size());
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlSessGetTableNames(SessHdl, TableNames, MaxLen);
      });
}

int16_t QvlSessIsSingleFile(int16_t SessHdl) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(QVL_ERR_ENGINE, true),
      [](TQvlLocalSession& s) { return s.Catalog()->GetIsSingleFile() ? 1 : 0; },
      [&](TQvlSession& r) -> int32_t { return RemoteOf(r).QvlSessIsSingleFile(SessHdl); }));
}

// Returns 1 if any open base table was found changed, otherwise 0. A remote session answers 0
// without asking the server.
int16_t QvlSessRegisterModifications(int16_t SessHdl) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(),
      [](TQvlLocalSession& s) {
        int changed = 0;
        // The loop runs on after the first change, because CheckUpdate has to be called on every
        // open base table and not only until the answer is known. Empty slots and other kinds of
        // relation drop out through the cast.
        for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i)
          if (auto* table = dynamic_cast<TQvlBaseTable*>(s.Catalog()->GetRelation(i)))
            if (table->CheckUpdate() > 0) changed = 1;
        return changed;
      },
      [](TQvlSession&) { return 0; }));
}

int16_t QvlSessRemoveTable(int16_t SessHdl, const char16_t* TableName) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(),
      [&](TQvlLocalSession& s) {
        return s.Catalog()->RemoveTable(QvlTextIn(TableName)) < 0 ? int(QVL_ERR_ENGINE) : 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlSessRemoveTable(SessHdl, TableName);
      }));
}

int16_t QvlSessRenameTable(int16_t SessHdl, const char16_t* OldTableName,
                           const char16_t* NewTableName, const char16_t* Key) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(QVL_ERR_ENGINE, true),
      [&](TQvlLocalSession& s) {
        const int16_t r = s.Catalog()->RenameTable(QvlTextIn(OldTableName), QvlTextIn(NewTableName),
                                                   QvlTextIn(Key));
        // Negative engine codes are folded into one, while 0 or a positive result is handed on as
        // it is.
        return r < 0 ? int(QVL_ERR_ENGINE) : int(r);
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlSessRenameTable(SessHdl, OldTableName, NewTableName, Key);
      }));
}

int16_t QvlSessSetSystemSettings(int16_t SessHdl, int32_t IndPageSize, int32_t BlobBlockSize) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(QVL_ERR_ENGINE, true),
      [&](TQvlLocalSession& s) {
        s.Services()->DefIndPageSize = IndPageSize;
        s.Services()->DefBlobBlockSize = BlobBlockSize;
        return 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlSessSetSystemSettings(SessHdl, IndPageSize, BlobBlockSize);
      }));
}

// The level applies to a local session's services only; for a remote session the call succeeds
// without sending anything.
int16_t QvlSessSetLogLevel(int16_t SessHdl, int16_t Level) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(),
      [&](TQvlLocalSession& s) {
        s.Services()->SetLogLevel(Level);
        return 0;
      },
      [](TQvlSession&) { return 0; }));
}

int16_t QvlSessSetNetParams(int16_t SessHdl, const TQvlNetParams* NetParams) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(),
      [&](TQvlLocalSession& s) -> int32_t {
        if (!NetParams) return QVL_ERR_BUFFER_TOO_SMALL;
        TQvlServices& services = *s.Services();
        // The station number is kept twice, as the services' station and as the session's
        // connection id. The second is signed, so numbers up to 2147483647 stay non-negative;
        // those proposed by QvlSessGetDefaultNetParams do.
        services.StationId = NetParams->StationNo;
        s.FConnectionId = int32_t(NetParams->StationNo);
        services.StationName = QvlFieldText(NetParams->StationName);
        services.NetDrv = QvlFieldText(NetParams->NetDirs);
        // The directory is set before it is created, because the creation below reads the path
        // back from the services and not from NetParams.
        services.SetPrivateDir(QvlFieldText(NetParams->PrivateDir));
        std::error_code ec; // a private directory that cannot be made is no failure here
        std::filesystem::create_directories(services.PrivateDir(), ec);
        return 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlSessSetNetParams(SessHdl, NetParams);
      }));
}

int16_t QvlSessGetDefaultNetParams(int16_t SessHdl, TQvlNetParams* NetParams) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(),
      [&](TQvlLocalSession&) -> int32_t {
        if (!NetParams) return QVL_ERR_BUFFER_TOO_SMALL;
        *NetParams = TQvlNetParams{};
        // This only fills the caller's structure; nothing takes effect until it is passed to
        // QvlSessSetNetParams. Fields not named here keep the state of a fresh TQvlNetParams. The
        // station number is drawn anew on each call, so two calls normally differ.
        QvlFillField(NetParams->NetDirs, "AUTO");
        QvlFillField(NetParams->StationName, "Undefined");
        NetParams->StationNo = RandomStationNo();
        NetParams->ServerTimeout = 20000;
        return 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlSessGetDefaultNetParams(SessHdl, NetParams);
      }));
}

int16_t QvlSessSetPasswordCallback(int16_t SessHdl, TQvlPasswordCallbackFunc Callback) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(),
      [&](TQvlLocalSession& s) {
        // A null Callback removes the one set before. For a remote session the routine returns 0
        // without storing anything.
        if (!Callback) {
          s.Services()->PasswordCallback = nullptr;
          return 0;
        }
        // Callback and SessHdl are captured by value because the function object stays in the
        // services long after this call has returned.
        s.Services()->PasswordCallback = [Callback, SessHdl](const std::string& tableName,
                                                             std::string& password) {
          // 256 units of 'X' bytes and a final zero: a callback that writes nothing gives a
          // key the table refuses, never bytes left from before.
          std::u16string buffer(256, char16_t(0x5858));
          // The zero in the last unit ends the text even if the callback writes no zero itself.
          // The host may fill at most 255 units and must not write past the 256th.
          buffer[255] = 0;
          const std::u16string name = Utf8ToWide(tableName);
          // Any result but 0 means that no password was given; the caller's string is then left
          // untouched.
          if (Callback(SessHdl, name.c_str(), buffer.data()) != 0) return false;
          // The text is cut at the first zero, so a callback that writes "abc" and a zero gives
          // just "abc", without the filler behind it.
          password = WideToUtf8(std::u16string(buffer.c_str()));
          return true;
        };
        return 0;
      },
      [](TQvlSession&) { return 0; }));
}

// CaretSwitch has no effect on a local session and is only passed on to a remote one. The other
// three overwrite the services' values together, so a host that wants to change one must pass the
// current values of the rest.
int16_t QvlSessSetSettings(int16_t SessHdl, bool CaseSensitive, bool CaretSwitch,
                           bool AutoCreateIndexes, int32_t LockingTimeout) {
  (void)CaretSwitch;
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(),
      [&](TQvlLocalSession& s) {
        s.Services()->CaseSensitive = CaseSensitive;
        s.Services()->AutoCreateIndexes = AutoCreateIndexes;
        s.Services()->LockingTimeout = LockingTimeout;
        return 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlSessSetSettings(SessHdl, CaseSensitive, CaretSwitch,
                                              AutoCreateIndexes, LockingTimeout);
      }));
}

// Tokenizing for syntax colouring comes with the QuorvelPL compiler's token strings.
int16_t QvlSessTokenize(int16_t SessHdl, int32_t ContextClassId, const TQvlTableHdlList* TableHdls,
                        int16_t TableHdlCount, uint8_t* Tokens, const char16_t* Source,
                        int32_t Size) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(QVL_ERR_INVALID_EXPRESSION, true),
      [&](TQvlLocalSession& s) -> int32_t {
        // With asCondition false the return value is the expression's column type, not just a
        // success code, so a positive result is no error.
        return QvlTokenize(s, ContextClassId, TableHdls, TableHdlCount, Tokens, Source, Size,
                           false);
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlSessTokenize(SessHdl, ContextClassId, TableHdls, TableHdlCount,
                                           Tokens, Source, Size);
      }));
}

// The condition counterpart of QvlSessTokenize, returning 0 on success. Its parameters come in
// another order: the class id follows the table handles here but precedes them there, and
// QvlTokenize expects it first.
int16_t QvlSessTokenizeSelection(int16_t SessHdl, const TQvlTableHdlList* TableHdls,
                                 int16_t TableHdlCount, int32_t ContextClassId, uint8_t* Tokens,
                                 const char16_t* Source, int32_t BufferSize) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(QVL_ERR_ENGINE, true),
      [&](TQvlLocalSession& s) -> int32_t {
        return QvlTokenize(s, ContextClassId, TableHdls, TableHdlCount, Tokens, Source, BufferSize,
                           true);
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlSessTokenizeSelection(SessHdl, TableHdls, TableHdlCount,
                                                    ContextClassId, Tokens, Source, BufferSize);
      }));
}

// The p-code comes from the host's compiler; the table handles name the records it reads,
// which the session's context reaches through its own tables.
int16_t QvlSessEvaluateExpression(int16_t SessHdl, int32_t ObjectId,
                                  const TQvlTableHdlList* TableHdls, int16_t ResultColumnType,
                                  const uint8_t* Tokens, void* ResultBuffer,
                                  const int32_t* ResultSize) {
  (void)TableHdls;
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(QVL_ERR_INVALID_EXPRESSION), [&](TQvlLocalSession& s) -> int32_t {
        // The caller's buffer is written only as far as it says it reaches.
        if (!ResultBuffer || !ResultSize) return QVL_ERR_BUFFER_TOO_SMALL;
        // Starting at -1 lets missing tokens and a negative length fail through the same test
        // below. The length is copied bytewise, since Tokens need not be aligned.
        int32_t count = -1;
        if (Tokens) std::memcpy(&count, Tokens, sizeof count);
        if (count < 0) {
          s.Services()->SetLastError(7, TQvlArgs{});
          return QVL_ERR_INVALID_EXPRESSION;
        }
        // The view covers the bytes behind the 4-byte length without copying them: a length of 10
        // takes in bytes 4 to 13. No size of Tokens is passed, so the length must be true to what
        // the host supplied.
        const std::string_view tokens(reinterpret_cast<const char*>(Tokens) + sizeof count,
                                      size_t(count));
        return QplEvaluateExpressionInto(*s.QplInterpreter(), s.QplContext(), ObjectId,
                                         ResultColumnType, tokens,
                                         static_cast<uint8_t*>(ResultBuffer), *ResultSize);
      }));
}

int16_t QvlSessExecuteProcedure(int16_t SessHdl, int32_t ObjectId,
                                const TQvlTableHdlList* TableHdls,
                                const char16_t* AccessibleUnits, const char16_t* ProcedureName,
                                int16_t Mode) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(), [&](TQvlLocalSession& s) -> int32_t {
        if (!TableHdls) return QVL_ERR_INVALID_TABLE_HANDLE;
        std::string units = QvlTextIn(AccessibleUnits);
        // An empty unit list falls back on the one set by QvlSessUseModule. After that call with
        // "Billing", a procedure started without units is looked up in "Billing".
        if (units.empty()) units = s.UsedModules;
        return QplExecuteProcedure(*s.QplInterpreter(), s.QplContext(), s.QplProgram(), ObjectId,
                                   units, QvlTextIn(ProcedureName), Mode);
      }));
}

namespace {
// A program's unit file: a relative path lies in the database's directory (a container's own
// directory for a single-file database).
std::string ProgramFilePath(TQvlLocalSession& s, const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path path(name);
  // An empty name is returned as it is; joined to the base it would turn into the directory
  // itself.
  if (path.empty() || path.is_absolute()) return name;
  // For a single-file database the location is the container file, so its parent is the base: with
  // "/data/shop.db", "calc" becomes "/data/calc". For a database kept as a directory "/data/shop"
  // it becomes "/data/shop/calc".
  fs::path base(s.Catalog()->Location());
  if (s.Services()->DatabaseType() == dbtSingleFile) base = base.parent_path();
  return (base / path).string();
}
} // namespace

int16_t QvlSessCompileProgram(int16_t SessHdl, TQplUnitRecord* Units, int16_t Count,
                              const char16_t* SearchPath) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(QVL_ERR_COMPILER, true), [&](TQvlLocalSession& s) -> int32_t {
        // A null Units is accepted only together with a Count of 0. The test also keeps a negative
        // count from becoming a huge size in the resize below.
        if (Count < 0 || (Count > 0 && !Units)) {
          s.Services()->SetLastError(26, TQvlArgs{});
          return QVL_ERR_CANNOT_OPEN_MODULE;
        }
        TQplUnitList units;
        units.resize(size_t(Count));
        for (int16_t i = 0; i < Count; ++i) {
          units[size_t(i)].FilePath = ProgramFilePath(s, QvlFieldText(Units[i].FilePath));
          units[size_t(i)].PrimaryTable = QvlFieldText(Units[i].PrimaryTable);
          units[size_t(i)].ActiveClassName = QvlFieldText(Units[i].ActiveClassName);
          // Source text is set only when the host supplies it; otherwise the unit carries just its
          // file path and names.
          if (Units[i].Source) units[size_t(i)].Source = QvlTextIn(Units[i].Source);
        }
        s.CompileProgram(units, QvlTextIn(SearchPath));
        // The job flags go back by position once compiling is done, so the list must keep the
        // order and length of Units.
        for (int16_t i = 0; i < Count; ++i)
          Units[i].IsJob = units[size_t(i)].IsJob;
        return 0;
      }));
}

int16_t QvlSessLoadProgram(int16_t SessHdl, const char16_t* ProgramName) {
  return Result(QvlSessionRoutine(
      SessHdl, EngineFrame(QVL_ERR_COMPILER, true), [&](TQvlLocalSession& s) -> int32_t {
        // The program's unit files, ";" between them.
        TQplUnitList units;
        const std::string names = QvlTextIn(ProgramName);
        size_t start = 0;
        // The comparison includes the end, which lets the last name be taken without a closing
        // ";". For "a;;b" the rounds start at 0, 2 and 3 and give "a", an empty name that is
        // skipped, and "b"; the next start is 5 and ends the loop.
        while (start <= names.size()) {
          size_t end = names.find(';', start);
          if (end == std::string::npos) end = names.size();
          const std::string name = names.substr(start, end - start);
          if (!name.empty()) units.emplace_back().FilePath = ProgramFilePath(s, name);
          start = end + 1;
        }
        // A null or empty name, or one made of separators only, leaves no units and is refused,
        // whereas QvlSessCompileProgram accepts a Count of 0.
        if (units.empty()) {
          s.Services()->SetLastError(26, TQvlArgs{});
          return QVL_ERR_CANNOT_OPEN_MODULE;
        }
        // This takes the same path as QvlSessCompileProgram, but with file paths only and an empty
        // search path, and the job flags are not reported back.
        s.CompileProgram(units, {});
        return 0;
      }));
}

int16_t QvlSessUseModule(int16_t SessHdl, const char16_t* ModuleName) {
  return Result(QvlSessionRoutine(SessHdl, EngineFrame(), [&](TQvlLocalSession& s) -> int32_t {
    // The new text replaces the earlier list rather than adding to it, and an empty name clears
    // it. The modules are not looked up here, so an unknown name is not noticed by this call.
    s.UsedModules = QvlTextIn(ModuleName);
    return 0;
  }));
}

void QvlSessPrepareEvaluation(int16_t, int16_t) {}

int16_t QvlSessEvaluateCondition(int16_t, int32_t, const TQvlTableHdlList*, const uint8_t*) {
  return QplEvaluateConditionResult;
}

} // extern "C"
