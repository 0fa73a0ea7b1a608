// The flat interface's frame (handle kinds, failure mapping, texts), its result-text
// table and the routines that belong to no family.
#include "QvlInterface.h"

#include "AnsiCodePage.h"
#include "QvlBaseTable.h"
#include "QvlInterfaceFrame.h"
#include "QvlLocalSession.h"
#include "QvlRelation.h"
#include "QvlRelationList.h"
#include "QvlRemoteSession.h"
#include "QvlServices.h"
#include "QvlSession.h"

#include <algorithm>
#include <new>

namespace {

// One row of ResultTexts. The table is constexpr and points at literals, so looking up a text
// allocates nothing and works even after memory has run out.
struct TEngErrorMsg {
  int16_t Code;
  const char16_t* Text;
};

// The rows of the result-text table, in table order.
constexpr TEngErrorMsg ResultTexts[] = {
    {1, u"Unknown error"},
    {0, u"No error"},
    {-1, u"Cannot open table"},
    {-2, u"Out of memory"},
    {-3, u"Cannot open module"},
    {-5, u"Record is invalid"},
    {-7, u"Invalid expression"},
    {-10, u"Unknown table column"},
    {-11, u"The record does not exist"},
    {-12, u"Wrong password"},
    {-14, u"Could not create table"},
    {-15, u"Invalid access"},
    {-16, u"The index does not exist"},
    {-17, u"Invalid relation handle"},
    {-18, u"Invalid index definition"},
    {-19, u"Function can not be called in this context"},
    {-20, u"Cannot delete record"},
    {-21, u"Restructuring of table failed"},
    {-22, u"Relation does not have a record id column"},
    {-23, u"Column has not the correct data type"},
    {-25, u"Could not write record to table"},
    {-26, u"Record violates unique constraint"},
    {-27, u"The index is still in use"},
    {-30, u"The database table is read-only"},
    {-31, u"Table access not possible at this time"},
    {-32, u"Index is not available"},
    {-33, u"Record is null"},
    {-38, u"Record is unchanged"},
    {-40, u"The procedure does not exist"},
    {-41, u"The module does not exist"},
    {-42, u"The procedure already exists"},
    {-43, u"The identifier is not a valid Quorvel identifier"},
    {-44, u"Search-condition is invalid"},
    {-45, u"The relation is already open"},
    {-46, u"Error while executing SQL command"},
    {-47, u"The database table is locked"},
    {-48, u"Cannot delete index"},
    {-49, u"Could not close relation"},
    {-50, u"Invalid equate join"},
    {-51, u"Could not delete table"},
    {-52, u"Relation table (*.rel) not found"},
    {-53, u"Could not create session"},
    {-54, u"File already exists, directory not found or no write access"},
    {-55, u"There is already a blob/memo transfer active"},
    {-56, u"There is no active blob/memo transfer"},
    {-57, u"Record is not in edit mode"},
    {-58, u"Database not found"},
    {-59, u"The SQL command has an error at row %d, column %d"},
    {-60, u"Cannot execute SQL command"},
    {-61, u"Compiler error"},
    {-62, u"Error while executing program"},
    {-63, u"Cannot begin or end the transaction"},
    {-64, u"SQL command could not be prepared"},
    {-100, u"Error in Quorvel Engine"},
    {-101, u"The table handle is invalid"},
    {-102, u"An error occured in the database engine. Please save your work and re-start the "
           u"application"},
    {-103, u"The passed buffer is too small for the data."},
    {-104, u"The statement handle is invalid"},
    {-105, u"The session handle is invalid"},
    {-106, u"A timeout occured during the server communication. Check whether the server is "
           u"available and the timeout setting is correct"},
    {-107, u"This function is not supported by the remote server"},
    {-108, u"A communication error with the remote server has been detected"},
    {-201, u"Error while reading from table"},
    {-202, u"The program versions of Quorvel server and client are not compatible"},
    {-203, u"Unspecified error"},
    {-204, u"Export failed"},
    {-205, u"Import failed"},
};

// Does nothing when services is null, as on the remote paths. Building the message string can
// itself throw, which is why QvlGuarded calls this inside an outer try.
int32_t RecordFailure(TQvlServices* services, int16_t code, const std::string& message) {
  if (services) services->SetLastError(code, TQvlArgs{message});
  return 0;
}

} // namespace

// ---- handle kinds -----------------------------------------------------------------------

int16_t SessionHandleKind(int16_t sessHdl) {
  // The result is -1 without a session, 1 for a local one and 2 for any other kind. Whether the
  // session is open plays no part here, unlike in RelationHandleKind.
  TQvlSession* session = SessionOfHandle(sessHdl);
  if (!session) return -1;
  return dynamic_cast<TQvlLocalSession*>(session) ? 1 : 2;
}

// A dynamic_cast of null gives null, so an unknown handle and a session that is not local look the
// same to the caller.
TQvlLocalSession* LocalSessionOfHandle(int16_t sessHdl) {
  return dynamic_cast<TQvlLocalSession*>(SessionOfHandle(sessHdl));
}

// The answer is 1 for a valid relation of an open local session, 2 for an open session of another
// kind, and -1 otherwise. With 2 the relation itself is unchecked; only the session has been
// looked at.
int16_t RelationHandleKind(int16_t rltnHdl) {
  if (rltnHdl <= 0) return -1;
  const int16_t sessHdl = TRelationList::GetSessionHandle(rltnHdl);
  TQvlSession* session = SessionOfHandle(sessHdl);
  if (!session || !session->GetIsOpen()) return -1;
  if (!dynamic_cast<TQvlLocalSession*>(session)) return 2;
  return TRelationList::IsRltnHdl(rltnHdl) && RelationList().IsValidRltnHdl(rltnHdl) ? 1 : -1;
}

// Finds the session from the handle's number alone. It checks neither that the session is open nor
// that the relation exists, so callers needing that ask RelationHandleKind first.
TQvlLocalSession* RelationLocalSession(int16_t rltnHdl) {
  if (rltnHdl <= 0) return nullptr;
  return LocalSessionOfHandle(TRelationList::GetSessionHandle(rltnHdl));
}

// Null also for a relation on a server, because only kind 1 has an object in this process's
// relation list.
TQvlRelation* RelationOfHandle(int16_t rltnHdl) {
  return RelationHandleKind(rltnHdl) == 1 ? RelationList().GetRelation(rltnHdl) : nullptr;
}

// The cast is unchecked, so the session must already be known to be remote. The routine frames
// below establish this with a dynamic_cast before they call a remote path.
TQvlRemoteSession& RemoteOf(TQvlSession& session) {
  return static_cast<TQvlRemoteSession&>(session);
}

// ---- the frame --------------------------------------------------------------------------

int32_t QvlGuarded(TQvlServices* services, const TQvlRoutineFrame& frame,
                   TQvlCallRef<int32_t()> body) noexcept {
  try {
    // The inner try turns failures into codes and the outer one catches what the handlers
    // themselves throw. Without it, a second exception would leave a noexcept function and end the
    // process.
    try {
      // A negative code that the body returns, rather than throws, passes through unchanged and
      // records no error here.
      return body();
    } catch (const EQvlEngine& e) {
      // With Way Any, an engine error is reported like any other exception: code 123 with its
      // message, and the result -102. Otherwise the error is recorded as it is and the routine
      // answers its own EngineCode.
      if (frame.Way == TQvlFailureWay::Any) {
        RecordFailure(services, 123, e.Message());
        return QVL_ERR_EXCEPTION;
      }
      if (services) services->SetLastError(e);
      return frame.EngineCode;
    } catch (const std::bad_alloc&) {
      // This handler has to stand before the one for std::exception, the base of bad_alloc, or
      // running out of memory would answer -102 instead of -2.
      RecordFailure(services, 123, "Out of memory");
      return QVL_ERR_OUT_OF_MEMORY;
    } catch (const std::exception& e) {
      RecordFailure(services, 123, e.what());
      return QVL_ERR_EXCEPTION;
    } catch (...) {
      RecordFailure(services, 123, "Unknown exception");
      return QVL_ERR_EXCEPTION;
    }
  } catch (...) {
    // Recording the failure failed in turn (out of memory): the code alone.
    return QVL_ERR_EXCEPTION;
  }
}

int32_t QvlSessionRoutine(int16_t sessHdl, const TQvlRoutineFrame& frame,
                          TQvlCallRef<int32_t(TQvlLocalSession&)> local,
                          TQvlRemotePath remote) noexcept {
  // Checks run from the handle to the kind of session to its state, and the body runs only when
  // all have passed. MustBeOpen is tested for local sessions only.
  TQvlSession* session = SessionOfHandle(sessHdl);
  if (!session) return frame.InvalidCode;
  auto* localSession = dynamic_cast<TQvlLocalSession*>(session);
  if (!localSession) {
    if (!remote || !dynamic_cast<TQvlRemoteSession*>(session))
      return TQvlRemoteSession::NotYetImplemented();
    // No services are passed, so a failure on this path yields only its code and records no last
    // error through QvlGuarded.
    return QvlGuarded(nullptr, frame, [&] { return remote(*session); });
  }
  if (!localSession->Services() || (frame.MustBeOpen && !localSession->GetIsOpen()))
    return frame.InvalidCode;
  return QvlGuarded(localSession->Services(), frame, [&] { return local(*localSession); });
}

int32_t QvlRelationRoutine(int16_t rltnHdl, const TQvlRoutineFrame& frame,
                           TQvlCallRef<int32_t(TQvlLocalSession&, TQvlRelation&)> local,
                           TQvlRemotePath remote) noexcept {
  // Settles validity first: -1 covers a bad handle, a closed session and an unknown local
  // relation, all answered with the frame's InvalidCode.
  const int16_t kind = RelationHandleKind(rltnHdl);
  if (kind == -1) return frame.InvalidCode;
  if (kind == 2) {
    TQvlSession* session = SessionOfHandle(TRelationList::GetSessionHandle(rltnHdl));
    if (!remote || !dynamic_cast<TQvlRemoteSession*>(session))
      return TQvlRemoteSession::NotYetImplemented();
    return QvlGuarded(nullptr, frame, [&] { return remote(*session); });
  }
  TQvlLocalSession* session = RelationLocalSession(rltnHdl);
  TQvlRelation* relation = RelationList().GetRelation(rltnHdl);
  if (!session || !relation) return frame.InvalidCode;
  // Only local relations get this far, so BaseTableOnly has no effect on a remote call. The answer
  // is the fixed -17, not the frame's InvalidCode.
  if (frame.BaseTableOnly && !dynamic_cast<TQvlBaseTable*>(relation))
    return QVL_ERR_INVALID_RELATION_HANDLE;
  return QvlGuarded(session->Services(), frame, [&] { return local(*session, *relation); });
}

int32_t QvlRemoteHandleRoutine(int16_t hdl, const TQvlRoutineFrame& frame,
                               TQvlRemotePath remote) noexcept {
  // Remote handles carry their session in the upper part: 513 / 256 gives session 2. A local
  // handle, 1 to 255, gives 0, which is no session, and so ends in InvalidCode.
  TQvlSession* session = SessionOfHandle(int16_t(hdl / 256));
  if (!session || !dynamic_cast<TQvlRemoteSession*>(session)) return frame.InvalidCode;
  if (!remote) return TQvlRemoteSession::NotYetImplemented();
  return QvlGuarded(nullptr, frame, [&] { return remote(*session); });
}

// ---- texts ------------------------------------------------------------------------------

std::string QvlTextIn(const char16_t* text) {
  return text ? WideToUtf8(std::u16string_view(text)) : std::string();
}

// maxLen leaves out the final zero, so the buffer needs maxLen + 1 units. With maxLen 3, a text of
// five units gives three and a zero at index 3; with maxLen 0 only the zero is written.
void QvlTextOutW(const std::u16string& text, char16_t* buffer, int32_t maxLen) {
  if (!buffer || maxLen < 0) return;
  const size_t n = std::min(text.size(), size_t(maxLen));
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
}

void QvlTextOut(const std::string& utf8, char16_t* buffer, int32_t maxLen) {
  QvlTextOutW(Utf8ToWide(utf8), buffer, maxLen);
}

void QvlFillField(char16_t* field, size_t units, const std::string& utf8) {
  const std::u16string text = Utf8ToWide(utf8);
  // Here units counts the final zero, unlike maxLen in QvlTextOutW: a field of 41 units keeps 40.
  // It must be at least 1, since units - 1 is unsigned and would wrap at 0.
  const size_t n = std::min(text.size(), units - 1);
  // Clearing the whole field keeps old contents out of the units behind the text, which matters
  // for records passed on as raw bytes, and it supplies the final zero.
  std::fill_n(field, units, char16_t(0));
  std::copy_n(text.data(), n, field);
}

std::string QvlFieldText(const char16_t* field, size_t units) {
  size_t n = 0;
  // The length test comes first, so a field filled to its last unit without a zero is not read
  // past its end.
  while (n < units && field[n] != 0)
    ++n;
  return WideToUtf8(std::u16string_view(field, n));
}

// ---- routines outside the families -----------------------------------------------------

extern "C" {

int16_t QvlGetErrorMessage(int32_t Code, char16_t* Buffer, int16_t MaxLen) {
  // Only the low 16 bits count, taken as signed: 65535 becomes -1 and finds "Cannot open table".
  const int16_t code = int16_t(uint16_t(uint32_t(Code) & 0xFFFF));
  // The fallback is whatever stands in the first row, so the row for code 1, "Unknown error", must
  // stay at the top of the table.
  const char16_t* text = ResultTexts[0].Text;
  for (const TEngErrorMsg& row : ResultTexts)
    if (row.Code == code) {
      text = row.Text;
      break;
    }
  // Copied in place: nothing here may fail or throw.
  if (!Buffer || MaxLen < 0) return 0;
  int16_t n = 0;
  for (; n < MaxLen && text[n] != 0; ++n)
    Buffer[n] = text[n];
  Buffer[n] = 0;
  return 0;
}

int16_t QvlGetTableLevel(void) {
  return QVL_TABLE_LEVEL;
}

int16_t QvlGetEngineVersion(void) {
  return QVL_ENGINE_VERSION;
}

int16_t QvlCreateSession(const char16_t* Location) {
  try {
    const std::string location = QvlTextIn(Location);
    // "path@server" names a database on a server: every call then goes over its pipe.
    const bool remote = location.find('@') != std::string::npos;
    std::unique_ptr<TQvlSession> session;
    if (remote)
      session = std::make_unique<TQvlRemoteSession>(location);
    else
      session = std::make_unique<TQvlLocalSession>();
    // The list takes ownership and assigns the handle before Initialize runs, because Initialize
    // needs the handle. From here on, each failure must also remove the list entry.
    const int16_t sessHdl = SessionList().AddSession(std::move(session));
    if (sessHdl < 1) return QVL_ERR_CREATE_SESSION;
    int16_t result = QVL_ERR_CREATE_SESSION;
    try {
      // The inner try catches every exception so that the entry is still deleted below. Running
      // out of memory in Initialize therefore answers -53, while outside this try it answers -2.
      result = SessionOfHandle(sessHdl)->Initialize(sessHdl);
    } catch (...) {
      result = QVL_ERR_CREATE_SESSION;
    }
    // A server that refuses the session answers 0: no session was made either.
    if (result < 0 || (remote && result == 0)) {
      SessionList().DeleteSession(sessHdl);
      // A negative code from Initialize is handed on unchanged; a remote 0 becomes -53, since 0
      // would read as success to the caller.
      return result < 0 ? result : int16_t(QVL_ERR_CREATE_SESSION);
    }
    return sessHdl;
  } catch (const std::bad_alloc&) {
    return QVL_ERR_OUT_OF_MEMORY;
  } catch (...) {
    return QVL_ERR_CREATE_SESSION;
  }
}

} // extern "C"
