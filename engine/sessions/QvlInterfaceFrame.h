// What every routine of the flat interface shares: the handle kinds and their tests, the
// frame that resolves a handle, runs the local path and turns every failure into a result
// code (no exception leaves a routine), and the conversions between the interface's
// UTF-16 texts and records and the engine's own values.
#pragma once

#include "QvlInterface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

class TQvlColumnDef;
class TQvlColumnDefs;
class TQvlNamedDefs;
class TQvlLocalSession;
class TQvlRelation;
class TQvlRemoteSession;
class TQvlServices;
class TQvlSession;

// ---- handle kinds: 1 local, 2 remote, -1 invalid ---------------------------------------

int16_t SessionHandleKind(int16_t sessHdl);
int16_t RelationHandleKind(int16_t rltnHdl);
// The session object of a session handle as the local kind, or none.
TQvlLocalSession* LocalSessionOfHandle(int16_t sessHdl);
// The local session that a relation handle belongs to, or none.
TQvlLocalSession* RelationLocalSession(int16_t rltnHdl);
// The relation registered under a valid local relation handle, or none.
TQvlRelation* RelationOfHandle(int16_t rltnHdl);

// The session on a server that a remote path is given: the frame runs a remote path only
// for a TQvlRemoteSession (any other kind of session answers "not supported").
TQvlRemoteSession& RemoteOf(TQvlSession& session);

// ---- the frame ---------------------------------------------------------------------------

// How a routine's local path reports its failures.
enum class TQvlFailureWay {
  Engine, // an engine error is recorded and answered by the routine's engine code; any
          // other exception is recorded as engine error 123 and answered by -102
  Any     // every exception is recorded as engine error 123 and answered by -102
};

struct TQvlRoutineFrame {
  TQvlFailureWay Way = TQvlFailureWay::Engine;
  int16_t EngineCode = QVL_ERR_ENGINE; // the answer to an engine error
  bool MustBeOpen = false;             // the session's database must be open
  int16_t InvalidCode = QVL_ERR_INVALID_SESSION_HANDLE;
  bool BaseTableOnly = false; // relation routines that only a stored table has
};

// A call of a callable the caller keeps alive, never allocating (a std::function may, and
// its failure would have to pass the C boundary). Empty when made from nullptr.
template <class TSignature> class TQvlCallRef;
template <class R, class... TArgs> class TQvlCallRef<R(TArgs...)> {
public:
  TQvlCallRef(std::nullptr_t) noexcept {}
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TQvlCallRef>>>
  TQvlCallRef(F&& callable) noexcept
      : FObject(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
        FCall([](void* object, TArgs... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<TArgs>(args)...);
        }) {}
  explicit operator bool() const noexcept { return FCall != nullptr; }
  R operator()(TArgs... args) const { return FCall(FObject, std::forward<TArgs>(args)...); }

private:
  void* FObject = nullptr;
  R (*FCall)(void*, TArgs...) = nullptr;
};

// The remote path of a routine: the session of the handle is a session on a server.
using TQvlRemotePath = TQvlCallRef<int32_t(TQvlSession& session)>;

// Runs body and answers its result, or the code of what it raised; the failure is recorded
// as the last error of services (when there are services). Out of memory answers -2.
int32_t QvlGuarded(TQvlServices* services, const TQvlRoutineFrame& frame,
                   TQvlCallRef<int32_t()> body) noexcept;

// The frame of a session routine: the session-handle kind test, then the local path on
// the session, or the remote path (none yet: -107).
int32_t QvlSessionRoutine(int16_t sessHdl, const TQvlRoutineFrame& frame,
                          TQvlCallRef<int32_t(TQvlLocalSession&)> local,
                          TQvlRemotePath remote = nullptr) noexcept;
// The frame of a relation routine: the relation-handle kind test, then the local path on
// the relation registered under the handle.
int32_t QvlRelationRoutine(int16_t rltnHdl, const TQvlRoutineFrame& frame,
                           TQvlCallRef<int32_t(TQvlLocalSession&, TQvlRelation&)> local,
                           TQvlRemotePath remote = nullptr) noexcept;

// ---- table and statement handles of local sessions ------------------------------------

// A new statement on the session's catalog in the statement list: its handle, or -2 when
// 255 statements of local sessions exist.
int16_t QvlCreateStatementHandle(TQvlLocalSession& session);
// Deletes every statement and closes every table handle of a session.
void QvlReleaseSessionHandles(int16_t sessHdl);
// Whether a statement of the session holds the relation as its result.
bool QvlIsStatementResult(TQvlLocalSession& session, int16_t rltnIdx);

// The remote part of the table- and statement-handle frames: a handle of 256 or more belongs
// to session handle div 256 and runs the remote path there (-107 without one); any other
// session answers the frame's invalid code.
int32_t QvlRemoteHandleRoutine(int16_t hdl, const TQvlRoutineFrame& frame,
                               TQvlRemotePath remote) noexcept;

// ---- texts -------------------------------------------------------------------------------

// A caller's zero-terminated UTF-16 text as the engine's UTF-8 (null gives empty).
std::string QvlTextIn(const char16_t* text);
// Copies at most maxLen characters of an engine text and a zero into buffer (which holds
// maxLen + 1 units); a negative maxLen or a null buffer copies nothing.
void QvlTextOut(const std::string& utf8, char16_t* buffer, int32_t maxLen);
void QvlTextOutW(const std::u16string& text, char16_t* buffer, int32_t maxLen);
// A fixed text field of an interface record: cut to its size minus one, zero-filled.
void QvlFillField(char16_t* field, size_t units, const std::string& utf8);
template <size_t N> void QvlFillField(char16_t (&field)[N], const std::string& utf8) {
  QvlFillField(field, N, utf8);
}
// The text of a fixed field: up to its first zero or its end.
std::string QvlFieldText(const char16_t* field, size_t units);
template <size_t N> std::string QvlFieldText(const char16_t (&field)[N]) {
  return QvlFieldText(field, N);
}

// ---- records -----------------------------------------------------------------------------

// A column definition from a field spec at a table level and with the table's collation;
// none for type codes that make no column (0, 14, 15, above 21). Raises EQvlEngine when
// the services cannot make the field's calculation.
std::unique_ptr<TQvlColumnDef> FieldSpecToColumnDef(const TQvlFieldSpec& spec, int16_t level,
                                                    const std::string& collation,
                                                    TQvlServices& services);
// A field spec from a column of a relation (fieldNo from 1).
void ColumnDefToFieldSpec(TQvlRelation& relation, int16_t fieldNo, TQvlFieldSpec& spec);

// The spec lists of a table as the creating and restructuring routines take them.
struct TQvlTableSpecs {
  int16_t FieldCount = 0;
  const TQvlFieldSpec* FieldSpecs = nullptr;
  int16_t KeyCount = 0;
  const TQvlKeySpec* KeySpecs = nullptr;
  int16_t CheckCount = 0;
  const TQvlCheckSpec* CheckSpecs = nullptr;
  int16_t RuleCount = 0;
  const TQvlIntegrityRuleSpec* RuleSpecs = nullptr;

  // No count is negative and every list with entries is given.
  bool Valid() const;
};

// The definitions of a table from its spec lists at a level with a collation: the columns
// (type codes that make no column are left out), the candidate keys, the checks (their
// conditions written for checkSourceLevel: "{" "}" become "[" "]" from below level 5 to
// level 5 or higher, and back) and the foreign keys. Raises EQvlEngine when a calculation
// or a condition cannot be made.
void TableSpecsToDefs(const TQvlTableSpecs& specs, int16_t level, const std::string& collation,
                      int16_t checkSourceLevel, TQvlServices& services, TQvlColumnDefs& columns,
                      TQvlNamedDefs& keys, TQvlNamedDefs& checks, TQvlNamedDefs& foreignKeys);

// An engine result code as the flat interface's 16-bit result (every code fits), under
// the two names the interface's units use for it.
namespace QvlInterfaceResult {
inline int16_t Result(int32_t value) {
  return int16_t(value);
}
inline int16_t R16(int32_t value) {
  return int16_t(value);
}
} // namespace QvlInterfaceResult
