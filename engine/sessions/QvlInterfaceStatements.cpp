// The flat interface's statement routines and the process-wide statement list: statement
// handle h is item h - 1; a deleted statement leaves a gap that the next one takes.
#include "QvlInterface.h"

#include "QvlCatalog.h"
#include "QvlCursor.h"
#include "QvlInterfaceFrame.h"
#include "QvlLocalSession.h"
#include "QvlRelation.h"
#include "QvlRemoteSession.h"
#include "QvlSession.h"
#include "QvlStatement.h"

#include <array>
#include <mutex>
#include <vector>

namespace {

// Keeps SQL statements in a fixed process-wide list and exposes them through flat C routines that
// take a 16-bit handle. A routine hands two callbacks to a common dispatcher: one works on the
// local statement, the other forwards the call to a server session. The dispatcher picks by handle
// range and runs the local one under a guard with the owning session's services. A mutex covers
// looking up, filling and emptying places in the list, not the statement work itself. Table
// handles opened on a result are deleted before the statement replaces or drops that result.
struct TStatementItem {
  TQvlLocalSession* Session = nullptr;
  std::unique_ptr<TQvlStatement> Statement;
};

// Local statement handles stay below 256.
constexpr size_t MaxStatements = 255;

// This mutex is not recursive: code that holds it must not call ItemOfHandle or
// QvlIsStatementResult, which lock it themselves.
std::mutex& StatementSync() {
  static std::mutex sync;
  return sync;
}
// A fixed array: an item's place never moves while a routine works on it.
// Statements still in the list at process end are freed before the sessions whose catalogs
// they use: the session list is made first, so it is destroyed last.
std::array<TStatementItem, MaxStatements>& StatementList() {
  // The lambda runs once, on first use; the reference wrapper it returns converts to the plain
  // reference kept here.
  static std::array<TStatementItem, MaxStatements>& list = [] {
    SessionList();
    static std::array<TStatementItem, MaxStatements> items;
    return std::ref(items);
  }();
  return list;
}

// The lock covers only the lookup, and the caller works on the item after it is released. Handle 3
// gives item 2; zero, negatives, numbers above 255 and gaps give null.
TStatementItem* ItemOfHandle(int16_t stmtHdl) {
  std::lock_guard<std::mutex> guard(StatementSync());
  auto& list = StatementList();
  if (stmtHdl < 1 || size_t(stmtHdl) > list.size()) return nullptr;
  TStatementItem& item = list[size_t(stmtHdl - 1)];
  return item.Statement ? &item : nullptr;
}

// The table handles on a statement's result go before the result does.
void ReleaseResultCursors(TStatementItem& item) {
  // An index of 0 or less means there is no result, so no cursors are looked for.
  const TQvlRltnIdx result = item.Statement->ResultRltnIdx();
  if (result > 0) DeleteSessionCursors(item.Session, result);
}

using TStatementLocal = TQvlCallRef<int32_t(TQvlLocalSession&, TQvlStatement&)>;

// The default way serves most routines; setting the text, preparing and executing ask for Any
// instead.
TQvlRoutineFrame StatementFrame(TQvlFailureWay way = TQvlFailureWay::Engine) {
  TQvlRoutineFrame frame;
  frame.Way = way;
  frame.InvalidCode = QVL_ERR_INVALID_STATEMENT_HANDLE;
  return frame;
}

// The statement-handle frame: local items 1..255, remote handles of 256 or more whose
// session (handle div 256) is on a server; -104 for anything else.
int32_t QvlStatementRoutine(int16_t stmtHdl, const TQvlRoutineFrame& frame, TStatementLocal local,
                            TQvlRemotePath remote) noexcept {
  // Remote handles must be split off before the list lookup: 515 div 256 is 2, so it goes to
  // session 2. Zero and negative handles fall through to the lookup, which finds nothing.
  if (stmtHdl >= 256) return QvlRemoteHandleRoutine(stmtHdl, frame, remote);
  TStatementItem* item = ItemOfHandle(stmtHdl);
  if (!item) return frame.InvalidCode;
  // The session reference is taken before the callback runs, because QvlStmtDelete clears the
  // item's session pointer while the guard still uses the session.
  TQvlLocalSession& session = *item->Session;
  return QvlGuarded(session.Services(), frame, [&] { return local(session, *item->Statement); });
}

using QvlInterfaceResult::R16;

} // namespace

// Returns the new handle, or a negative-style error code in place of one when the list is full.
// The lock is held from the search to the filling, so two callers cannot take the same place.
int16_t QvlCreateStatementHandle(TQvlLocalSession& session) {
  std::lock_guard<std::mutex> guard(StatementSync());
  auto& list = StatementList();
  size_t index = 0;
  // A place counts as taken only while it holds a statement. With handles 1 to 3 in use and 2
  // deleted, the search stops at index 1 and handle 2 is given out again.
  while (index < list.size() && list[index].Statement)
    ++index;
  if (index >= MaxStatements) return QVL_ERR_OUT_OF_MEMORY;
  // The statement is built before the item changes, so if construction throws, the place stays
  // free.
  list[index].Statement = std::make_unique<TQvlStatement>(session.Catalog());
  list[index].Session = &session;
  return int16_t(index + 1);
}

// Tells whether a relation index is the current result of one of this session's statements; the
// same index under another session does not count.
bool QvlIsStatementResult(TQvlLocalSession& session, int16_t rltnIdx) {
  std::lock_guard<std::mutex> guard(StatementSync());
  for (TStatementItem& item : StatementList())
    if (item.Session == &session && item.Statement && item.Statement->ResultRltnIdx() == rltnIdx)
      return true;
  return false;
}

// Frees a local session's statements in three steps: move them out of the list under the lock,
// delete the session's cursors, then destroy the statements. An unknown session handle does
// nothing.
void QvlReleaseSessionHandles(int16_t sessHdl) {
  TQvlLocalSession* session = LocalSessionOfHandle(sessHdl);
  if (!session) return;
  std::vector<std::unique_ptr<TQvlStatement>> statements;
  {
    std::lock_guard<std::mutex> guard(StatementSync());
    for (TStatementItem& item : StatementList())
      if (item.Session == session && item.Statement) {
        // Moving the pointer out empties the place at once, while the vector keeps the statement
        // and its result alive for the cursors still to be deleted.
        statements.push_back(std::move(item.Statement));
        item.Session = nullptr;
      }
  }
  // Cursors first: some of them walk the statements' results.
  DeleteSessionCursors(session);
  // Destruction happens here, after the lock is released, so it does not hold up other users of
  // the list.
  statements.clear();
}

extern "C" {

int16_t QvlStmtSetSqlText(int16_t StmtHdl, const char16_t* SqlText) {
  return R16(QvlStatementRoutine(
      StmtHdl, StatementFrame(TQvlFailureWay::Any),
      [&](TQvlLocalSession&, TQvlStatement& st) -> int32_t {
        // The callback receives the statement but not its item, so the item is looked up again to
        // reach the session that owns the cursors.
        if (TStatementItem* item = ItemOfHandle(StmtHdl)) ReleaseResultCursors(*item);
        return st.SetText(QvlTextIn(SqlText));
      },
      [&](TQvlSession& s) -> int32_t { return RemoteOf(s).QvlStmtSetSqlText(StmtHdl, SqlText); }));
}

int16_t QvlStmtAddParam(int16_t StmtHdl, const char16_t* ParamName, int16_t ParamType,
                        int16_t ParamSpec) {
  return R16(QvlStatementRoutine(
      StmtHdl, StatementFrame(),
      [&](TQvlLocalSession&, TQvlStatement& st) -> int32_t {
        // The local path narrows the type to a signed byte; the remote path passes all 16 bits on.
        return st.AddParameter(QvlTextIn(ParamName), int8_t(ParamType), ParamSpec);
      },
      [&](TQvlSession& s) -> int32_t {
        return RemoteOf(s).QvlStmtAddParam(StmtHdl, ParamName, ParamType, ParamSpec);
      }));
}

int16_t QvlStmtSetParam(int16_t StmtHdl, const char16_t* ParamName, const char16_t* ParamValue,
                        int32_t ParamSize) {
  return R16(QvlStatementRoutine(
      StmtHdl, StatementFrame(),
      [&](TQvlLocalSession&, TQvlStatement& st) -> int32_t {
        const std::string name = QvlTextIn(ParamName);
        // A blob parameter's value is ParamSize bytes from the buffer (a 0 character, the
        // blob's 2-byte header, then the data), not a text: bytes 0 and 0x80 and above
        // travel as they are.
        const TQvlSqlVariable* variable = st.Parameters().FindVariable(name);
        // The buffer is read by length only for a known blob parameter with a non-null value and a
        // positive size. Other cases, an unknown name included, take the text path below.
        if (variable && ParamValue && ParamSize > 0 &&
            (variable->ColumnType() == qctBlob || variable->ColumnType() == 22))
          return st.SetParamValue(
              name, std::string(reinterpret_cast<const char*>(ParamValue), size_t(ParamSize)),
              ParamSize);
        // A null value is passed on with size -1, whatever size the caller gave.
        return st.SetParamValue(name, QvlTextIn(ParamValue), ParamValue ? ParamSize : -1);
      },
      [&](TQvlSession& s) -> int32_t {
        return RemoteOf(s).QvlStmtSetParam(StmtHdl, ParamName, ParamValue, ParamSize);
      }));
}

int16_t QvlStmtClearParams(int16_t StmtHdl) {
  return R16(QvlStatementRoutine(
      StmtHdl, StatementFrame(),
      [&](TQvlLocalSession&, TQvlStatement& st) -> int32_t {
        st.ClearParams();
        return 0;
      },
      [&](TQvlSession& s) -> int32_t { return RemoteOf(s).QvlStmtClearParams(StmtHdl); }));
}

int16_t QvlStmtPrepare(int16_t StmtHdl, int16_t CursorType) {
  return R16(QvlStatementRoutine(
      StmtHdl, StatementFrame(TQvlFailureWay::Any),
      [&](TQvlLocalSession&, TQvlStatement& st) -> int32_t {
        if (TStatementItem* item = ItemOfHandle(StmtHdl)) ReleaseResultCursors(*item);
        // A cursor type other than 0, 1 or 2 leaves the statement's earlier request in place.
        if (CursorType == 0) st.SetRequestedCursorType(tctStatic);
        if (CursorType == 1) st.SetRequestedCursorType(tctKeySet);
        if (CursorType == 2) st.SetRequestedCursorType(tctLiveResult);
        // Any negative result is folded into one prepare error; zero and positive results both
        // become 0.
        return st.Prepare() < 0 ? int32_t(QVL_ERR_SQL_PREPARE) : 0;
      },
      [&](TQvlSession& s) -> int32_t { return RemoteOf(s).QvlStmtPrepare(StmtHdl, CursorType); }));
}

// Returns the statement's full 32-bit result, so unlike its neighbours it does not pass through
// R16.
int32_t QvlStmtExecute(int16_t StmtHdl) {
  return QvlStatementRoutine(
      StmtHdl, StatementFrame(TQvlFailureWay::Any),
      [&](TQvlLocalSession&, TQvlStatement& st) -> int32_t {
        if (TStatementItem* item = ItemOfHandle(StmtHdl)) ReleaseResultCursors(*item);
        return st.Execute();
      },
      [&](TQvlSession& s) -> int32_t { return RemoteOf(s).QvlStmtExecute(StmtHdl); });
}

// Opens a table handle on the statement's result. It returns 0 when there is no result, a negative
// code when the cursor cannot be made, and otherwise the new handle.
int16_t QvlStmtCreateResultTableHdl(int16_t StmtHdl) {
  return R16(QvlStatementRoutine(
      StmtHdl, StatementFrame(),
      [&](TQvlLocalSession& session, TQvlStatement& st) -> int32_t {
        const TQvlRltnIdx result = st.ResultRltnIdx();
        if (result <= 0) return 0;
        const int16_t hdl = CreateCursorHandle(session, result, "ResultTable");
        if (hdl < 0) return hdl;
        // The cast reads the low byte as signed, so 255 becomes -1 and no index is selected below.
        const TQvlIndexNo indexNo = TQvlIndexNo(int8_t(st.ResultIndexNo()));
        TQvlCursor* cursor = CursorOfHandle(hdl);
        if (indexNo >= 0 && cursor) {
          const std::string name = IndexNameOf(*cursor->Relation(), indexNo);
          // An index without a name is skipped, and the handle is still returned.
          if (!name.empty()) cursor->SetIndex(name, false);
        }
        return hdl;
      },
      [&](TQvlSession& s) -> int32_t { return RemoteOf(s).QvlStmtCreateResultTableHdl(StmtHdl); }));
}

int16_t QvlStmtGetErrorPos(int16_t StmtHdl, int32_t* Row, int32_t* Col) {
  return R16(QvlStatementRoutine(
      StmtHdl, StatementFrame(),
      [&](TQvlLocalSession&, TQvlStatement& st) -> int32_t {
        // Either pointer may be null when the caller wants only the row or only the column.
        if (Row) *Row = st.LastErrorRow();
        if (Col) *Col = st.LastErrorCol();
        return 0;
      },
      [&](TQvlSession& s) -> int32_t {
        return RemoteOf(s).QvlStmtGetErrorPos(StmtHdl, Row, Col);
      }));
}

int16_t QvlStmtUnprepare(int16_t StmtHdl) {
  return R16(QvlStatementRoutine(
      StmtHdl, StatementFrame(),
      [&](TQvlLocalSession&, TQvlStatement& st) -> int32_t {
        // Cursors on the result must go while the statement still reports its index, so this comes
        // before Unprepare.
        if (TStatementItem* item = ItemOfHandle(StmtHdl)) ReleaseResultCursors(*item);
        st.Unprepare();
        return 0;
      },
      [&](TQvlSession& s) -> int32_t { return RemoteOf(s).QvlStmtUnprepare(StmtHdl); }));
}

int16_t QvlStmtIsPrepared(int16_t StmtHdl) {
  return R16(QvlStatementRoutine(
      StmtHdl, StatementFrame(),
      [&](TQvlLocalSession&, TQvlStatement& st) -> int32_t { return st.IsPrepared() ? 1 : 0; },
      [&](TQvlSession& s) -> int32_t { return RemoteOf(s).QvlStmtIsPrepared(StmtHdl); }));
}

int16_t QvlStmtSetCompat(int16_t StmtHdl, int16_t Compat) {
  return R16(QvlStatementRoutine(
      StmtHdl, StatementFrame(),
      [&](TQvlLocalSession&, TQvlStatement& st) -> int32_t { return st.SetCompat(Compat); },
      [&](TQvlSession& s) -> int32_t { return RemoteOf(s).QvlStmtSetCompat(StmtHdl, Compat); }));
}

int16_t QvlStmtDelete(int16_t StmtHdl) {
  return R16(QvlStatementRoutine(
      StmtHdl, StatementFrame(),
      [&](TQvlLocalSession&, TQvlStatement&) -> int32_t {
        std::unique_ptr<TQvlStatement> statement;
        if (TStatementItem* item = ItemOfHandle(StmtHdl)) {
          // This runs before the lock is taken and while the item still holds both statement and
          // session, since it reads both.
          ReleaseResultCursors(*item);
          std::lock_guard<std::mutex> guard(StatementSync());
          // Emptying the place under the lock makes the handle invalid and lets the next create
          // reuse it.
          statement = std::move(item->Statement);
          item->Session = nullptr;
        }
        // The statement is destroyed after the lock's block has ended; the callback's own
        // statement reference must not be used from here on.
        statement.reset();
        return 0;
      },
      [&](TQvlSession& s) -> int32_t { return RemoteOf(s).QvlStmtDelete(StmtHdl); }));
}

} // extern "C"
