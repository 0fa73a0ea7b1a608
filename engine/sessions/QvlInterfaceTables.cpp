// The flat interface's table routines: each runs in the table-handle frame around its
// cursor (a local handle 1..255) or calls the session on a server (a handle of 256 or
// more whose session, handle div 256, is a remote one).
#include "QvlInterface.h"

#include "AnsiCodePage.h"
#include "QvlAccessor.h"
#include "QvlBaseTable.h"
#include "QvlCatalog.h"
#include "QvlCursor.h"
#include "QvlIndexFile.h"
#include "QvlIndexKeys.h"
#include "QvlInterfaceFrame.h"
#include "QvlLocalSession.h"
#include "QvlLocks.h"
#include "QvlRelation.h"
#include "QvlRelationList.h"
#include "QvlRemoteSession.h"
#include "QvlRequests.h"
#include "QvlServices.h"
#include "QvlSession.h"

#include <cstring>

namespace {

using TLocal = TQvlCallRef<int32_t(TQvlLocalSession&, TQvlCursor&)>;

// EngineCode and InvalidCode are the two error codes a table routine can choose. InvalidCode is
// what QvlTableRoutine returns for a handle without a cursor. The engine code is QVL_ERR_ENGINE
// unless the routine has something closer to its task: QvlTableCompareBookmarks, for example,
// passes QVL_ERR_NO_INDEX and the filter routines pass QVL_ERR_INVALID_SEARCH_CONDITION.
TQvlRoutineFrame TableFrame(int16_t engineCode = QVL_ERR_ENGINE) {
  TQvlRoutineFrame frame;
  frame.EngineCode = engineCode;
  frame.InvalidCode = QVL_ERR_INVALID_TABLE_HANDLE;
  return frame;
}

// The table-handle frame: the kind test, then the local path on the cursor or the remote
// path on the session of a remote handle; -101 for anything else.
int32_t QvlTableRoutine(int16_t tableHdl, const TQvlRoutineFrame& frame, TLocal local,
                        TQvlRemotePath remote) noexcept {
  // The test on 256 must stay first, because a remote handle has no cursor in this process and the
  // lookup below is meant for local handles. A handle of 515, for instance, belongs to session 515
  // div 256 = 2 and goes straight to the remote path.
  if (tableHdl >= 256) return QvlRemoteHandleRoutine(tableHdl, frame, remote);
  TQvlCursor* cursor = CursorOfHandle(tableHdl);
  if (!cursor) return frame.InvalidCode;
  // The session pointer is dereferenced untested, so a cursor that can be reached by a handle must
  // have a session.
  TQvlLocalSession& session = *cursor->Session();
  // The local lambda runs inside QvlGuarded, and with it the text conversions and allocations the
  // lambdas make. Work that can throw belongs in the lambda and not before this call: the function
  // is noexcept, so an exception that left it would end the process.
  return QvlGuarded(session.Services(), frame, [&] { return local(session, *cursor); });
}

using QvlInterfaceResult::R16;

// The remote lambdas receive the base type TQvlSession and use this to reach the calls of a remote
// session. The precondition is that s really is one, which holds on the paths here because they
// are taken for handles from 256 up.
TQvlRemoteSession& Remote(TQvlSession& s) {
  return RemoteOf(s);
}

// A routine whose remote path is one generic request of the table.
int16_t Generic16(int16_t tableHdl, int16_t request, TLocal local) {
  // The generic request carries nothing but its number and the table handle, so this helper fits
  // routines without further arguments; those with more write out both paths. The lambda passed as
  // local is a temporary of the caller's statement and lives until that statement ends, which
  // covers the whole call.
  return R16(QvlTableRoutine(tableHdl, TableFrame(), local, [&](TQvlSession& s) -> int32_t {
    return Remote(s).QvlGenericInt16(request, tableHdl);
  }));
}
// The 32-bit twin of Generic16, for results such as record numbers, row counts and record ids,
// which may exceed the 32767 an int16_t can hold. The result is passed on without R16.
int32_t Generic32(int16_t tableHdl, int16_t request, TLocal local) {
  return QvlTableRoutine(tableHdl, TableFrame(), local, [&](TQvlSession& s) -> int32_t {
    return Remote(s).QvlGenericInt32(request, tableHdl);
  });
}

// Turns the caller's UTF-16 text into the engine's string form. A null pointer can arrive here as
// well, since QvlTableLink hands on an absent text unchanged.
std::string Text(const char16_t* text) {
  return QvlTextIn(text);
}

// Positions the cursor on the first key of an index at or after the given one (the first
// items parts compared): the record number found, 0 when none.
int32_t LocateKey(TQvlCursor& c, TQvlIndexNo indexNo, const TQvlLongIndexInfo& key, int32_t items,
                  bool& exact) {
  // The lock object lives until the function returns, so the whole index search runs under it. If
  // it could not be taken, exact keeps the value the caller gave it.
  TQvlRelationLock lock(c.Relation());
  if (lock.Code() < 0) return QVL_ERR_TABLE_ACCESS;
  // The key is passed as raw bytes, so it must have been built for the same index as indexNo: the
  // search has nothing but the index number to interpret it by.
  return c.Accessor().LocateRecord2(indexNo, reinterpret_cast<const uint8_t*>(&key), items, exact);
}

// An open index of the cursor's relation by name, or -1.
int16_t OpenIndexNo(TQvlCursor& c, const char16_t* indexName) {
  TQvlRelation* relation = c.Relation();
  // The name is resolved before the index is opened because CheckIndexOpen works on the number. An
  // unknown name and an index that cannot be opened both end as -1, and the callers report both as
  // QVL_ERR_NO_INDEX.
  const int16_t indexNo = relation->GetIndexNo(Text(indexName));
  return indexNo >= 0 && relation->CheckIndexOpen(TQvlIndexNo(indexNo), false) ? indexNo
                                                                               : int16_t(-1);
}

} // namespace

extern "C" {

// ---- handles ----------------------------------------------------------------------------------

int16_t QvlTableCreate(int16_t RltnHdl, const char16_t* Name) {
  // The handle here is that of a relation, so the frame gets the relation code for an invalid
  // handle and the call goes through QvlRelationRoutine. The result is the new cursor's handle or
  // a negative code.
  TQvlRoutineFrame frame;
  frame.InvalidCode = QVL_ERR_INVALID_RELATION_HANDLE;
  return R16(QvlRelationRoutine(
      RltnHdl, frame,
      [&](TQvlLocalSession& s, TQvlRelation& r) -> int32_t {
        return CreateCursorHandle(s, r.RltnIdx(), Text(Name));
      },
      [&](TQvlSession& s) -> int32_t { return Remote(s).QvlTableCreate(RltnHdl, Name); }));
}

int16_t QvlTableDelete(int16_t TableHdl) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession& s, TQvlCursor& c) -> int32_t {
        // A temporary relation that only this cursor needed (not a statement's result,
        // which its statement still holds) is closed with it.
        TQvlRelation* relation = c.Relation();
        // Everything needed from the cursor is read before DeleteCursorHandle, because c refers to
        // the object that call removes and must not be used afterwards.
        const TQvlRltnIdx rltnIdx = c.RltnIdx();
        const bool temporary = relation && relation->Temporary && !QvlIsStatementResult(s, rltnIdx);
        DeleteCursorHandle(TableHdl);
        // The use check follows the deletion of the cursor, so that this cursor no longer counts
        // as a user. A relation still used elsewhere stays open, and the routine returns 0 in
        // either case.
        if (temporary && s.Catalog()->CheckNotInUse(rltnIdx) == 0)
          s.Catalog()->TryCloseRelation(rltnIdx, true, true);
        return 0;
      },
      [&](TQvlSession& s) -> int32_t { return Remote(s).QvlTableDelete(TableHdl); }));
}

// ---- record cycle -----------------------------------------------------------------------------

int16_t QvlTableAppend(int16_t TableHdl) {
  return Generic16(TableHdl, QvlRequest::TableAppend, [](TQvlLocalSession&, TQvlCursor& c) {
    // A cursor made by QvlTableCreateRelTable carries IsRelTable and the handle of its primary
    // table. A plain append on it is turned into a linked one, so that the new row is tied to the
    // primary record. Any other cursor gets an ordinary append.
    if (c.PrimHdl() > 0 && c.IsRelTable) return int32_t(c.AppendLinked(c.PrimHdl()));
    return int32_t(c.Append());
  });
}

int16_t QvlTableAppendDuplicate(int16_t TableHdl) {
  return Generic16(TableHdl, QvlRequest::TableAppendDuplicate,
                   [](TQvlLocalSession&, TQvlCursor& c) { return int32_t(c.AppendDuplicate()); });
}

int16_t QvlTableAppendLinked(int16_t TableHdl, int16_t PrimaryHdl) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t { return c.AppendLinked(PrimaryHdl); },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableAppendLinked(TableHdl, PrimaryHdl);
      }));
}

int16_t QvlTableAppendWithIDInfo(int16_t TableHdl, const char16_t* IdInfo) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t { return c.AppendWithIdInfo(Text(IdInfo)); },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableAppendWithIDInfo(TableHdl, IdInfo);
      }));
}

int16_t QvlTableAppendConfirm(int16_t TableHdl) {
  return Generic16(TableHdl, QvlRequest::TableAppendConfirm,
                   [](TQvlLocalSession&, TQvlCursor& c) { return int32_t(c.AppendConfirm()); });
}

int16_t QvlTableAppendCancel(int16_t TableHdl) {
  return Generic16(TableHdl, QvlRequest::TableAppendCancel,
                   [](TQvlLocalSession&, TQvlCursor& c) { return int32_t(c.AppendCancel()); });
}

int16_t QvlTableEdit(int16_t TableHdl) {
  return Generic16(TableHdl, QvlRequest::TableEdit,
                   [](TQvlLocalSession&, TQvlCursor& c) { return int32_t(c.Edit()); });
}

int16_t QvlTableEditConfirm(int16_t TableHdl) {
  return Generic16(TableHdl, QvlRequest::TableEditConfirm,
                   [](TQvlLocalSession&, TQvlCursor& c) { return int32_t(c.EditConfirm()); });
}

int16_t QvlTableEditCancel(int16_t TableHdl) {
  return Generic16(TableHdl, QvlRequest::TableEditCancel,
                   [](TQvlLocalSession&, TQvlCursor& c) { return int32_t(c.EditCancel()); });
}

int16_t QvlTableDeleteRecord(int16_t TableHdl) {
  return Generic16(TableHdl, QvlRequest::TableDeleteRecord,
                   [](TQvlLocalSession&, TQvlCursor& c) { return int32_t(c.DeleteRecord()); });
}

int16_t QvlTableGetRecord(int16_t TableHdl, void* Buffer, int32_t RecBufSize) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        // GetRecord receives just the pointer and cannot check the length itself, so the size is
        // tested here. With a record size of 120, a buffer of 119 bytes is refused and one of 120
        // or more is accepted.
        if (!Buffer || RecBufSize < c.RecordSize()) return QVL_ERR_BUFFER_TOO_SMALL;
        return c.GetRecord(static_cast<uint8_t*>(Buffer));
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableGetRecord(TableHdl, Buffer, RecBufSize);
      }));
}

int16_t QvlTableSetRecord(int16_t TableHdl, const void* Buffer, int32_t RecBufSize) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        if (!Buffer || RecBufSize < c.RecordSize()) return QVL_ERR_BUFFER_TOO_SMALL;
        // A record can be set only after the cursor has left browse state, so an append or edit
        // has to come first, and a confirm or cancel ends the cycle. The buffer is tested before
        // the state, so a call with both problems reports QVL_ERR_BUFFER_TOO_SMALL.
        if (c.Accessor().EditState() == esBrowse) return QVL_ERR_NOT_EDITING;
        return c.SetRecord(static_cast<const uint8_t*>(Buffer));
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableSetRecord(TableHdl, Buffer, RecBufSize);
      }));
}

int16_t QvlTableGetRecordSize(int16_t TableHdl) {
  return Generic16(TableHdl, QvlRequest::TableGetRecordSize,
                   [](TQvlLocalSession&, TQvlCursor& c) { return c.RecordSize(); });
}

// ---- navigation -------------------------------------------------------------------------------

int32_t QvlTableFirst(int16_t TableHdl) {
  return Generic32(TableHdl, QvlRequest::TableFirst,
                   [](TQvlLocalSession&, TQvlCursor& c) { return int32_t(c.First()); });
}

int32_t QvlTableLast(int16_t TableHdl) {
  return Generic32(TableHdl, QvlRequest::TableLast,
                   [](TQvlLocalSession&, TQvlCursor& c) { return int32_t(c.Last()); });
}

int32_t QvlTableMoveBy(int16_t TableHdl, int32_t Delta) {
  return QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t { return c.MoveBy(Delta); },
      [&](TQvlSession& s) -> int32_t { return Remote(s).QvlTableMoveBy(TableHdl, Delta); });
}

int32_t QvlTableGetRecNo(int16_t TableHdl) {
  // The result is the cursor's record number, the same kind of value that QvlTableSetRecNo takes.
  // It travels as 32 bits, unlike the handles and codes of the 16-bit routines.
  return Generic32(TableHdl, QvlRequest::TableGetRecNo,
                   [](TQvlLocalSession&, TQvlCursor& c) { return c.GetRecordNo(); });
}

int32_t QvlTableSetRecNo(int16_t TableHdl, int32_t RecNo) {
  return QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t { return c.SetRecordNo(RecNo); },
      [&](TQvlSession& s) -> int32_t { return Remote(s).QvlTableSetRecNo(TableHdl, RecNo); });
}

int32_t QvlTableGetRowCount(int16_t TableHdl) {
  return Generic32(TableHdl, QvlRequest::TableGetRowCount,
                   [](TQvlLocalSession&, TQvlCursor& c) { return c.RowCount(); });
}

int32_t QvlTableGetSequenceNo(int16_t TableHdl) {
  return Generic32(TableHdl, QvlRequest::TableGetSequenceNo,
                   [](TQvlLocalSession&, TQvlCursor& c) { return c.GetSequenceNo(); });
}

int32_t QvlTableSetSequenceNo(int16_t TableHdl, int32_t SequenceNo) {
  return QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t { return c.SetSequenceNo(SequenceNo); },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableSetSequenceNo(TableHdl, SequenceNo);
      });
}

int16_t QvlTableIsSequenced(int16_t TableHdl) {
  return Generic16(TableHdl, QvlRequest::TableIsSequenced,
                   [](TQvlLocalSession&, TQvlCursor& c) { return int32_t(c.IsSequenced()); });
}

// ---- fields -----------------------------------------------------------------------------------

int16_t QvlTableGetNumFields(int16_t TableHdl) {
  return Generic16(TableHdl, QvlRequest::TableGetNumFields,
                   [](TQvlLocalSession&, TQvlCursor& c) { return int32_t(c.GetCountFields()); });
}

int16_t QvlTableGetDataType(int16_t TableHdl, int16_t FieldNo) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t { return c.GetDataType(FieldNo); },
      [&](TQvlSession& s) -> int32_t { return Remote(s).QvlTableGetDataType(TableHdl, FieldNo); }));
}

int16_t QvlTableGetFieldSpec(int16_t TableHdl, int16_t FieldNo, TQvlFieldSpec* FieldSpec) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        if (!FieldSpec) return QVL_ERR_BUFFER_TOO_SMALL;
        return c.GetFieldSpec(FieldNo, *FieldSpec);
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableGetFieldSpec(TableHdl, FieldNo, FieldSpec);
      }));
}

int16_t QvlTableGetFieldNo(int16_t TableHdl, const char16_t* Name) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        const std::string name = Text(Name);
        // A name with a dot is reported as not found without a lookup: "Name" is searched for,
        // while "T.Name" gives 0.
        if (name.find('.') != std::string::npos) return 0;
        const int16_t n = c.Relation()->FindColumn(name, false);
        // A negative search result becomes 0, so a missing column is not an error here. Fields
        // count from 1, which leaves 0 free to mean that there is no such field.
        return n < 0 ? 0 : n;
      },
      [&](TQvlSession& s) -> int32_t { return Remote(s).QvlTableGetFieldNo(TableHdl, Name); }));
}

int16_t QvlTableGetFieldName(int16_t TableHdl, int16_t FieldNo, char16_t* Name, int16_t MaxLen) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        // Valid field numbers run from 1 to the field count. With 4 fields, 0 and 5 are both
        // refused before the relation is asked, and the caller's buffer is then left untouched.
        if (FieldNo < 1 || FieldNo > c.GetCountFields()) return QVL_ERR_UNKNOWN_COLUMN;
        QvlTextOut(c.Relation()->GetFieldName(FieldNo), Name, MaxLen);
        return 0;
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableGetFieldName(TableHdl, FieldNo, Name, MaxLen);
      }));
}

int16_t QvlTableGetEnumValue(int16_t TableHdl, int16_t FieldNo, const char16_t* EnumStr) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        // The same range test as in QvlTableGetFieldName, made before the relation looks up the
        // text among the values of that field. What it finds, or its error, is returned unchanged.
        if (FieldNo < 1 || FieldNo > c.GetCountFields()) return QVL_ERR_UNKNOWN_COLUMN;
        return c.Relation()->GetEnumValue(FieldNo, Text(EnumStr));
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableGetEnumValue(TableHdl, FieldNo, EnumStr);
      }));
}

// ---- table state -------------------------------------------------------------------------------

int16_t QvlTableRefresh(int16_t TableHdl, bool CheckNet) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t { return c.Refresh(CheckNet); },
      [&](TQvlSession& s) -> int32_t { return Remote(s).QvlTableRefresh(TableHdl, CheckNet); }));
}

int16_t QvlTableCanModify(int16_t TableHdl) {
  return Generic16(TableHdl, QvlRequest::TableCanModify,
                   [](TQvlLocalSession&, TQvlCursor& c) { return int32_t(c.CanModify() ? 1 : 0); });
}

int16_t QvlTableEmpty(int16_t TableHdl) {
  return Generic16(TableHdl, QvlRequest::TableEmpty, [](TQvlLocalSession& s, TQvlCursor& c) {
    // Write permission is tested before the relation is touched, so a cursor that may not modify
    // leaves the data as it is.
    if (!c.CanModify()) return int32_t(QVL_ERR_READ_ONLY);
    TQvlRelation* relation = c.Relation();
    const int32_t r = relation->ClearDat();
    if (r < 0) {
      // ClearDat returns a negative engine code, while SetLastError takes it as a positive number:
      // a result of -5 is stored as 5, with the relation's name as its argument. The caller gets
      // the general QVL_ERR_ENGINE and finds the detail in the last error.
      s.Services()->SetLastError(int16_t(-r), TQvlArgs{relation->Name()});
      return int32_t(QVL_ERR_ENGINE);
    }
    return int32_t(0);
  });
}

int16_t QvlTableGetAccess(int16_t TableHdl, char16_t* AccessName, int16_t TextLen) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        QvlTextOut(c.GetAccessName(), AccessName, TextLen);
        return 0;
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableGetAccess(TableHdl, AccessName, TextLen);
      }));
}

int16_t QvlTableSetAccess(int16_t TableHdl, const char16_t* Name, bool SwitchMarks) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        return c.SetAccess(Text(Name), SwitchMarks);
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableSetAccess(TableHdl, Name, SwitchMarks);
      }));
}

int16_t QvlTableSetAutoNo(int16_t TableHdl, int32_t RecordId) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        TQvlRelation* relation = c.Relation();
        // Only a base table takes a record id this way; a relation of another class is refused
        // with the code for an invalid table handle.
        if (!dynamic_cast<TQvlBaseTable*>(relation)) return QVL_ERR_INVALID_TABLE_HANDLE;
        // The number is written into the record the cursor's accessor currently holds, at the
        // place the relation keeps its record id. A table without a record id is left unchanged
        // and the call still returns 0.
        if (relation->HasRecordId()) relation->SetRecordId(c.Accessor().RecordPtrExc(), RecordId);
        return 0;
      },
      [&](TQvlSession& s) -> int32_t { return Remote(s).QvlTableSetAutoNo(TableHdl, RecordId); }));
}

int32_t QvlTableGetAutoNo(int16_t TableHdl) {
  return Generic32(TableHdl, QvlRequest::TableGetAutoNo, [](TQvlLocalSession&, TQvlCursor& c) {
    // Zero stands for the absence of an id: the table has none, the cursor's record number is
    // negative, or the id cannot be read. It cannot be taken for a real number as
    // QvlTableGotoAutoNo sees them, since that routine looks up ids from 1 on.
    if (!c.Relation()->HasRecordId() || c.RecordNo() < 0) return int32_t(0);
    int32_t id = 0;
    return c.Accessor().GetRecordId(id) < 0 ? int32_t(0) : id;
  });
}

int16_t QvlTableSetNextRecordId(int16_t TableHdl, int16_t FieldNo, int32_t RecordId) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        // The next record id is set on the table and not on the cursor, so it applies to the
        // relation that other cursors may share. A relation that is not a base table is refused.
        auto* table = dynamic_cast<TQvlBaseTable*>(c.Relation());
        if (!table) return QVL_ERR_INVALID_RELATION_HANDLE;
        return table->SetNextRecordId(RecordId);
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableSetNextRecordId(TableHdl, FieldNo, RecordId);
      }));
}

int16_t QvlTableGetRltnHdl(int16_t TableHdl) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(), [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t { return c.DFNo(); },
      [&](TQvlSession& s) -> int32_t { return Remote(s).QvlTableGetRltnHdl(TableHdl); }));
}

int16_t QvlTableGetRltnName(int16_t TableHdl, char16_t* RltnName, int16_t MaxLen, bool FullName) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        // DFNo is the same relation handle that QvlTableGetRltnHdl returns. The name is therefore
        // fetched through the relation routine, which also applies MaxLen and FullName.
        return QvlRltnGetName(c.DFNo(), RltnName, MaxLen, FullName);
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableGetRltnName(TableHdl, RltnName, MaxLen, FullName);
      }));
}

int16_t QvlTableGetRltnVersion(int16_t TableHdl) {
  return Generic16(TableHdl, QvlRequest::TableGetRltnVersion,
                   [](TQvlLocalSession&, TQvlCursor& c) { return int32_t(c.Relation()->Level()); });
}

int16_t QvlTableGetUsage(int16_t TableHdl, TQvlTableUsageRecord* TableUsage) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        if (!TableUsage) return QVL_ERR_BUFFER_TOO_SMALL;
        // The caller's record is cleared before anything is decided, so the early return below
        // leaves a complete record of zeros, and the entries after the last one filled in are zero
        // as well.
        std::memset(TableUsage, 0, sizeof *TableUsage);
        auto* table = dynamic_cast<TQvlBaseTable*>(c.Relation());
        // A relation that is not a base table, or a table without a lock file, has no usage to
        // report. That counts as success with all counts at zero, not as an error.
        if (!table || !table->LockFile()) return 0;
        TQvlTableUsage usage;
        table->GetUsage(usage);
        // At most 1000 entries are copied into the caller's array. ItemCount tells how many of
        // them are filled, while UserCount is taken from the engine as it is: with 1200 users
        // listed, ItemCount is 1000 and the rest are left out.
        const int32_t n = std::min<int32_t>(int32_t(usage.UserInfo.size()), 1000);
        TableUsage->ItemCount = n;
        TableUsage->UserCount = usage.UserCount;
        TableUsage->ReadCount = usage.ReadCount;
        TableUsage->UpgradeCount = usage.UpgradeCount;
        TableUsage->WriteCount = usage.WriteCount;
        TableUsage->WaitCount = usage.WaitCount;
        TableUsage->WaitWriteCount = usage.WaitWriteCount;
        TableUsage->UpdateCount = usage.UpdateCount;
        for (int32_t i = 0; i < n; ++i) {
          const TQvlUserInfo& info = usage.UserInfo[size_t(i)];
          TQvlTableUsageEntry& entry = TableUsage->UserInfo[i];
          // The name is stored with its length in the first byte and the characters after it,
          // without a terminator. One byte can express no more than 255, so a name of 300 bytes is
          // cut to its first 255, and the length byte and the copy must use the same len.
          const size_t len = std::min<size_t>(info.Name.size(), 255);
          entry.SessionName[0] = uint8_t(len);
          std::memcpy(entry.SessionName + 1, info.Name.data(), len);
          entry.SessionId = uint32_t(info.Id);
          entry.InUse = info.InUse;
          entry.TableLock = info.Lock;
          entry.EditRecNo = info.EditRecNo;
        }
        return 0;
      },
      [&](TQvlSession& s) -> int32_t { return Remote(s).QvlTableGetUsage(TableHdl, TableUsage); }));
}

int16_t QvlTableLock(int16_t TableHdl, int16_t LockType, int16_t TimeOut) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        TQvlRelation* r = c.Relation();
        int16_t result = 0;
        // A lock type of 1 asks for a read lock and any other value for a write lock. A timeout of
        // 0 uses the Check call and any other value the Wait call.
        if (LockType == 1)
          result = TimeOut == 0 ? r->CheckRead() : r->WaitRead();
        else
          result = TimeOut == 0 ? r->CheckWrite() : r->WaitWrite();
        // Whatever negative code the lock call gave, the caller sees QVL_ERR_TABLE_LOCKED; a lock
        // that was obtained gives 0.
        return result < 0 ? int32_t(QVL_ERR_TABLE_LOCKED) : 0;
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableLock(TableHdl, LockType, TimeOut);
      }));
}

int16_t QvlTableUnlock(int16_t TableHdl, int16_t LockType) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        TQvlRelation* r = c.Relation();
        if (LockType == 1 && r->CountReadLocks() > 0)
          r->EndRead();
        else if (r->CountWriteLocks() > 0)
          r->EndWrite();
        return 0;
      },
      [&](TQvlSession& s) -> int32_t { return Remote(s).QvlTableUnlock(TableHdl, LockType); }));
}

// ---- blobs ------------------------------------------------------------------------------------

int32_t QvlTableInitGetBlob(int16_t TableHdl, int16_t FieldNo, int32_t MaxSize,
                            uint16_t* BlobType) {
  return QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        int32_t type = 0;
        // This is the first half of a blob read. It selects the field and returns the size, or a
        // negative code, and must come before QvlTablePerformGetBlob, which takes no field number
        // and relies on the cursor to remember the blob.
        const int32_t size = c.InitGetBlob(FieldNo, MaxSize, type);
        // The type is optional for the caller. It starts at 0, and it is written even when the
        // size that is returned is an error code.
        if (BlobType) *BlobType = uint16_t(type);
        return size;
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableInitGetBlob(TableHdl, FieldNo, MaxSize, BlobType);
      });
}

int16_t QvlTablePerformGetBlob(int16_t TableHdl, void* BlobBuffer, int32_t Size) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        // A null buffer is refused even for a size of 0, unlike in QvlTableSetBlob. The size is
        // the number of bytes the buffer can take, so a negative one is refused too.
        if (!BlobBuffer || Size < 0) return QVL_ERR_BUFFER_TOO_SMALL;
        return c.PerformGetBlob(BlobBuffer, Size);
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTablePerformGetBlob(TableHdl, BlobBuffer, Size);
      }));
}

int16_t QvlTableSetBlob(int16_t TableHdl, int16_t FieldNo, const void* Blob, int32_t Size) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        // A null pointer is allowed together with a size of 0, which passes an empty blob on to
        // the cursor. A positive size needs data, and a negative one is refused.
        if (Size < 0 || (Size > 0 && !Blob)) return QVL_ERR_BUFFER_TOO_SMALL;
        return c.SetBlob(FieldNo, Blob, Size);
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableSetBlob(TableHdl, FieldNo, Blob, Size);
      }));
}

int16_t QvlTableSetOnChangeProc(int16_t TableHdl, TQvlTableCallback Proc) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        // The cursor keeps a single callback, so a later call replaces an earlier one. A remote
        // handle is refused below, since a function address of this process means nothing to a
        // server.
        c.OnChangeProc = Proc;
        return 0;
      },
      [&](TQvlSession&) -> int32_t { return QVL_ERR_INVALID_TABLE_HANDLE; }));
}

// ---- order, ranges, links ---------------------------------------------------------------------

int16_t QvlTableSetIndex(int16_t TableHdl, const char16_t* IndexName, bool Reverse) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        return c.SetIndex(Text(IndexName), Reverse);
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableSetIndex(TableHdl, IndexName, Reverse);
      }));
}

int16_t QvlTableSetSortOrder(int16_t TableHdl, const char16_t* SortOrder) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t { return c.SetSortOrder(Text(SortOrder)); },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableSetSortOrder(TableHdl, SortOrder);
      }));
}

int16_t QvlTableSetRange(int16_t TableHdl, const void* RangeLower, const void* RangeUpper,
                         int32_t BufferSize, int16_t FieldCountStart, int16_t FieldCountEnd) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        // The bounds are record buffers: key values are read at record offsets.
        if (!RangeLower || !RangeUpper || BufferSize < c.RecordSize())
          return QVL_ERR_BUFFER_TOO_SMALL;
        // The two counts say how many leading parts of the current index key are compared at the
        // lower and at the upper bound. QvlTableCreateRelTable makes the smallest use of this: the
        // same buffer for both bounds and one part each.
        return c.SetUserRange(static_cast<const uint8_t*>(RangeLower),
                              static_cast<const uint8_t*>(RangeUpper), FieldCountStart,
                              FieldCountEnd);
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableSetRange(TableHdl, RangeLower, RangeUpper, BufferSize,
                                          FieldCountStart, FieldCountEnd);
      }));
}

int16_t QvlTableClearRange(int16_t TableHdl) {
  return Generic16(TableHdl, QvlRequest::TableClearRange, [](TQvlLocalSession&, TQvlCursor& c) {
    c.ClearUserRange();
    return int32_t(0);
  });
}

int16_t QvlTableLink(int16_t TableHdl, int16_t MasterTableHdl, int32_t RecNo,
                     const char16_t* AStaticLink, const char16_t* ASortBy) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        // The cursor keeps the last link texts in both their UTF-16 and converted forms. A
        // repeated call with the same texts, as when just the master record has changed, then
        // needs no new conversion.
        TQvlCursor::TLinkTextsIn& in = c.LinkTextsIn;
        auto take = [](const char16_t* text, std::u16string& wide, std::string& utf8) {
          // A null text is treated as an empty one. Both stored forms start out empty, so a first
          // call without a text already matches and leaves them empty.
          const std::u16string_view view = text ? std::u16string_view(text) : std::u16string_view();
          // The lengths are compared first, so memcmp reads no further than either text. The test
          // for an empty view keeps memcmp from being called with the null pointer such a view may
          // hold.
          if (view.size() == wide.size() &&
              (view.empty() ||
               std::memcmp(view.data(), wide.data(), view.size() * sizeof(char16_t)) == 0))
            return;
          // The conversion comes before the UTF-16 copy is replaced. If Text throws, both forms
          // still hold the previous text and go on matching each other; in the other order the
          // next call would find the new text and reuse the old conversion.
          utf8 = Text(text);
          wide.assign(view);
        };
        take(AStaticLink, in.StaticLinkW, in.StaticLink);
        take(ASortBy, in.SortByW, in.SortBy);
        // The stored strings are passed whether or not they were just converted. Every negative
        // result of SetLink is reported as QVL_ERR_INVALID_EQUATE_JOIN, and any other result
        // becomes 0.
        return c.SetLink(MasterTableHdl, RecNo, in.StaticLink, in.SortBy) < 0
                   ? int32_t(QVL_ERR_INVALID_EQUATE_JOIN)
                   : 0;
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableLink(TableHdl, MasterTableHdl, RecNo, AStaticLink, ASortBy);
      }));
}

int16_t QvlTableCompareBookmarks(int16_t TableHdl, const char16_t* IndexName, int32_t Bookmark1,
                                 int32_t Bookmark2) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(QVL_ERR_NO_INDEX),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        // The outcome is coded as 0 for before, 1 for equal and 2 for after, because negative
        // values are taken by error codes. So order(3, 7) is 0, order(7, 7) is 1 and order(9, 7)
        // is 2.
        auto order = [](auto a, auto b) { return a < b ? 0 : a == b ? 1 : 2; };
        TQvlAccessor& a = c.Accessor();
        TQvlRelation* relation = c.Relation();
        switch (a.AccessType()) {
        // When the cursor walks by record number, the bookmarks themselves are the order and no
        // record has to be read.
        case tatRecordNo:
          return order(Bookmark1, Bookmark2);
        case tatBookmarks: {
          // In a bookmark set the order is that of the set, not of the numbers. If the set runs
          // 40, 12, then comparing 40 with 12 gives 0, because 40 comes first. A bookmark that is
          // not in the set has no position and ends in QVL_ERR_NO_INDEX.
          const int32_t p1 = a.Bookmarks().FindSequence(Bookmark1);
          const int32_t p2 = a.Bookmarks().FindSequence(Bookmark2);
          if (p1 < 0 || p2 < 0) return QVL_ERR_NO_INDEX;
          return order(p1, p2);
        }
        case tatIndex: {
          const std::string name = Text(IndexName);
          // The cursor's current index decides unless the caller names another. The name is looked
          // at in this access type alone; the cases above ignore it.
          TQvlIndexNo indexNo = a.CurrentIndexNo();
          if (!name.empty()) {
            indexNo = TQvlIndexNo(relation->GetIndexNo(name));
            if (indexNo < 0) return QVL_ERR_NO_INDEX;
          }
          // The key definition is rebuilt from the index's specification, because both
          // CalcIndexInfo and IndexLess need it to know how the key is made up. A definition that
          // comes back empty is treated like a failure.
          const std::string spec = relation->GetIndexSpecification(indexNo, false, false, 0, false);
          std::unique_ptr<TQvlSortDef> def;
          if (relation->CalcIndexDefinition(spec, false, def) < 0 || !def) return QVL_ERR_NO_INDEX;
          // One buffer serves both records, so the first key has to be complete before the second
          // record is read over it.
          std::vector<uint8_t> record(size_t(relation->RecordSize()));
          TQvlLongIndexInfo key1{}, key2{};
          // A record that cannot be read counts as the smaller one: an unreadable first bookmark
          // gives 0 and an unreadable second one gives 2. If neither can be read, the first test
          // decides and the result is 0.
          if (relation->ReadRecord(Bookmark1, record.data()) < 0) return 0;
          relation->CalcIndexInfo(record.data(), *def, Bookmark1, key1);
          if (relation->ReadRecord(Bookmark2, record.data()) < 0) return 2;
          relation->CalcIndexInfo(record.data(), *def, Bookmark2, key2);
          bool unique = false;
          const auto* x = reinterpret_cast<const uint8_t*>(&key1);
          const auto* y = reinterpret_cast<const uint8_t*>(&key2);
          // IndexLess answers just one direction, so it is asked twice with the keys swapped. When
          // neither key is less than the other, they are equal and the result is 1.
          if (relation->IndexLess(x, y, unique, 0, *def)) return 0;
          if (relation->IndexLess(y, x, unique, 0, *def)) return 2;
          return 1;
        }
        default:
          // Any other way of walking the table has no order in which two bookmarks could be
          // compared.
          return QVL_ERR_NO_INDEX;
        }
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableCompareBookmarks(TableHdl, IndexName, Bookmark1, Bookmark2);
      }));
}

// ---- filters, marks, search --------------------------------------------------------------------

int16_t QvlTableSetSQLFilter(int16_t TableHdl, const char16_t* SQLFilter, int16_t Mode,
                             bool Background) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(QVL_ERR_INVALID_SEARCH_CONDITION),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        // SetUserSqlFilter yields no result that is looked at here, so a failure can reach the
        // caller only through the frame, which is why this routine gives it
        // QVL_ERR_INVALID_SEARCH_CONDITION.
        c.SetUserSqlFilter(Text(SQLFilter), Mode, Background);
        return 0;
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableSetSQLFilter(TableHdl, SQLFilter, Mode, Background);
      }));
}

int16_t QvlTableActivateFilter(int16_t TableHdl, bool Active) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        // Switching on can fail and returns the cursor's code. Switching off reports nothing, so
        // it gives 0, even when no filter was active.
        if (Active) return c.ActivateFilter();
        c.DeactivateFilter();
        return 0;
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableActivateFilter(TableHdl, Active);
      }));
}

int16_t QvlTableSetWordFilter(int16_t TableHdl, const char16_t* FulltextIndexName,
                              const char16_t* Words, int16_t Mode) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(QVL_ERR_INVALID_SEARCH_CONDITION),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        // Started at once when no filter is active, else kept pending.
        c.SetWordFilter(Text(Words), Mode, c.ActiveFilterKind() != tfkNone);
        return 0;
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableSetWordFilter(TableHdl, FulltextIndexName, Words, Mode);
      }));
}

int32_t QvlTableMarkFullText(int16_t TableHdl, const TQvlFullTextSearch* FullTextSearch,
                             bool AndMarks, TQvlProgressFunc ProgressFunc) {
  return QvlTableRoutine(
      TableHdl, TableFrame(QVL_ERR_INVALID_SEARCH_CONDITION),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        if (!FullTextSearch) return QVL_ERR_BUFFER_TOO_SMALL;
        // The expression comes from a field of the caller's structure and is used as a word filter
        // with mode 1. As in QvlTableSetWordFilter, the last argument is true while another filter
        // is active, which leaves the new one pending.
        c.SetWordFilter(QvlFieldText(FullTextSearch->Expression), 1,
                        c.ActiveFilterKind() != tfkNone);
        return 0;
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableMarkFullText(TableHdl, FullTextSearch, AndMarks, ProgressFunc);
      });
}

// Marks are kept by the client: a remote handle sends nothing (-107).
int16_t QvlTableAddMark(int16_t TableHdl, int32_t RecNo) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        c.AddMark(RecNo);
        return 0;
      },
      nullptr));
}

int16_t QvlTableRemoveMark(int16_t TableHdl, int32_t RecNo) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        c.RemoveMark(RecNo);
        return 0;
      },
      nullptr));
}

int16_t QvlTableIsMarked(int16_t TableHdl, int32_t RecNo) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t { return c.IsMarked(RecNo) ? 1 : 0; },
      [&](TQvlSession& s) -> int32_t { return Remote(s).QvlTableIsMarked(TableHdl, RecNo); }));
}

int16_t QvlTableUnmark(int16_t TableHdl) {
  return Generic16(TableHdl, QvlRequest::TableUnmark,
                   [](TQvlLocalSession&, TQvlCursor& c) { return int32_t(c.Unmark()); });
}

int32_t QvlTableGetNumMarks(int16_t TableHdl) {
  return Generic32(TableHdl, QvlRequest::TableGetNumMarks,
                   [](TQvlLocalSession&, TQvlCursor& c) { return c.CountMarks(); });
}

int32_t QvlTableGotoMark(int16_t TableHdl, int32_t Delta, bool Restart) {
  return QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t { return c.GotoMark(Delta, Restart); },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableGotoMark(TableHdl, Delta, Restart);
      });
}

int16_t QvlTableDeleteMarkedRecs(int16_t TableHdl, TQvlProgressFunc Prog, bool DoTrans) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t { return c.DeleteMarkedRecords(Prog); },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableDeleteMarkedRecs(TableHdl, Prog, DoTrans);
      }));
}

int16_t QvlTableSortMarkedRecs(int16_t TableHdl, const char16_t* IndexDesc) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t { return c.SortMarks(Text(IndexDesc)); },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableSortMarkedRecs(TableHdl, IndexDesc);
      }));
}

int16_t QvlTableGetLinkInfo1(int16_t TableHdl, int16_t FieldNo, int32_t RecordId,
                             char16_t* LinkInfo, int16_t MaxLen) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        std::string text;
        const int16_t r = c.GetLinkInfo(FieldNo, RecordId, text);
        // The text is copied out only on a result of exactly 0. With any other result the caller's
        // buffer keeps its old content, so the result must be checked before the buffer is read.
        if (r == 0) QvlTextOut(text, LinkInfo, MaxLen);
        return r;
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableGetLinkInfo1(TableHdl, FieldNo, RecordId, LinkInfo, MaxLen);
      }));
}

int32_t QvlTableFindLinkedRecordId(int16_t TableHdl, int16_t FieldNo, const char16_t* IdInfo,
                                   int16_t* MatchKind) {
  return QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        int16_t kind = 0;
        const int32_t r = c.FindLinkedRecordId(FieldNo, Text(IdInfo), kind);
        // The kind of match is optional and is written even when the search failed, in which case
        // it is 0 unless the cursor set it.
        if (MatchKind) *MatchKind = kind;
        return r;
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableFindLinkedRecordId(TableHdl, FieldNo, IdInfo, MatchKind);
      });
}

int16_t QvlTableCheckReplacement(int16_t TableHdl, const char16_t* Replacement) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(QVL_ERR_INVALID_EXPRESSION),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        return c.CheckReplacement(Text(Replacement));
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableCheckReplacement(TableHdl, Replacement);
      }));
}

int32_t QvlTableReplace(int16_t TableHdl, const char16_t* Selection, const char16_t* Replacement,
                        TQvlProgressFunc Prog, bool DoTrans) {
  return QvlTableRoutine(
      TableHdl, TableFrame(QVL_ERR_SQL_CANNOT_EXECUTE),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        // Both texts are converted inside the guarded call. The cursor's result is returned as 32
        // bits, and failures the frame deals with use QVL_ERR_SQL_CANNOT_EXECUTE.
        return c.SearchAndReplace(Text(Selection), Text(Replacement), Prog);
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableReplace(TableHdl, Selection, Replacement, Prog, DoTrans);
      });
}

int32_t QvlTableLocateRec2(int16_t TableHdl, const char16_t* IndexName, const void* RecordBuffer,
                           int16_t IndexItemCount, bool* ExactMatch) {
  return QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        TQvlRelation* relation = c.Relation();
        // No size comes with this buffer, so it cannot be checked: the caller must supply a whole
        // record, since the key values are picked from it at the positions of their columns.
        if (!RecordBuffer) return QVL_ERR_BUFFER_TOO_SMALL;
        const int16_t indexNo = OpenIndexNo(c, IndexName);
        if (indexNo < 0) return QVL_ERR_NO_INDEX;
        const std::string spec =
            relation->GetIndexSpecification(TQvlIndexNo(indexNo), false, false, 0, false);
        std::unique_ptr<TQvlSortDef> def;
        if (relation->CalcIndexDefinition(spec, false, def) < 0 || !def) return QVL_ERR_NO_INDEX;
        // The number of key parts to compare is brought into the range from 1 to the parts the
        // index has. For an index of 2 parts, a count of 0 becomes 1 and a count of 5 becomes 2.
        const int32_t items =
            std::min<int32_t>(std::max<int16_t>(IndexItemCount, 1), def->LevelCount);
        TQvlLongIndexInfo key{};
        // The key is built from the caller's buffer and not from a stored row, so 0 is passed
        // where QvlTableCompareBookmarks passes the record number.
        if (relation->CalcIndexInfo(static_cast<const uint8_t*>(RecordBuffer), *def, 0, key) < 0)
          return QVL_ERR_NO_INDEX;
        bool exact = false;
        const int32_t r = LocateKey(c, TQvlIndexNo(indexNo), key, items, exact);
        // The flag is written once the search has been tried, and is then false if the table could
        // not be locked. The earlier error returns leave the caller's variable as it was, so the
        // result has to be checked first.
        if (ExactMatch) *ExactMatch = exact;
        return r;
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableLocateRec2(TableHdl, IndexName, RecordBuffer, IndexItemCount,
                                            ExactMatch);
      });
}

int16_t QvlTableLocateRec3(int16_t TableHdl, const char16_t* SearchCondition, int16_t Mode) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        // This search takes a condition instead of an index key. The cursor carries it out
        // according to Mode, and its result is returned as a 16-bit value.
        return c.Locate(Text(SearchCondition), Mode);
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableLocateRec3(TableHdl, SearchCondition, Mode);
      }));
}

int32_t QvlTableLocateRec1(int16_t TableHdl, const char16_t* IndexName, const char16_t* IndexStr,
                           int16_t IndexItemCount, int16_t* ExactMatch) {
  return QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        const int16_t indexNo = OpenIndexNo(c, IndexName);
        if (indexNo < 0) return QVL_ERR_NO_INDEX;
        TQvlRelation* relation = c.Relation();
        // The number of key parts is read from the definition of the opened index file, so the
        // call to OpenIndexNo has to come first. QvlTableLocateRec2 gets the same number from a
        // definition it rebuilds.
        const int32_t levels = relation->GetIndexFile(TQvlIndexNo(indexNo))->IndexDef().LevelCount;
        const int32_t items = std::min<int32_t>(std::max<int16_t>(IndexItemCount, 1), levels);
        // The key starts cleared, since make_unique value-initializes it, as the empty braces do
        // in QvlTableLocateRec2.
        auto key = std::make_unique<TQvlLongIndexInfo>();
        // The key values come as one text with commas between the parts: "Smith,42" supplies two
        // parts for an index on a name and a number. A text that cannot be turned into a key is
        // reported as QVL_ERR_NO_INDEX.
        if (relation->StringToIndex(TQvlIndexNo(indexNo), Text(IndexStr), 0, ',', *key) < 0)
          return QVL_ERR_NO_INDEX;
        bool exact = false;
        const int32_t r = LocateKey(c, TQvlIndexNo(indexNo), *key, items, exact);
        if (ExactMatch) *ExactMatch = exact ? 1 : 0;
        return r;
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableLocateRec1(TableHdl, IndexName, IndexStr, IndexItemCount,
                                            ExactMatch);
      });
}

int32_t QvlTableGotoAutoNo(int16_t TableHdl, int32_t AutoNo) {
  return QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        TQvlRelation* relation = c.Relation();
        // The index returned by InrIndexNo is preferred and the one from IdIndexNo is the
        // fallback. If both are negative there is nothing to search with, and the routine reports
        // the record as not found instead of scanning the table.
        const TQvlIndexNo indexNo =
            relation->InrIndexNo() >= 0 ? relation->InrIndexNo() : relation->IdIndexNo();
        if (!relation->HasRecordId() || indexNo < 0 || AutoNo < 1) return QVL_ERR_RECORD_NOT_FOUND;
        // The record is looked up apart and then reached as the cursor's own walk allows.
        TQvlAccessor finder(relation, "GotoAutoNo");
        int32_t recNo = 0;
        {
          // The lock is confined to this block, so it is gone before the cursor is moved. The
          // search needs it; SetRecordNo at the end runs without it.
          TQvlRelationLock lock(relation);
          if (lock.Code() < 0) return QVL_ERR_TABLE_ACCESS;
          // The id is searched for as text, in the form the index lookup takes. Only a result of 1
          // is accepted as a hit; with any other result recNo stays 0 and the test below ends the
          // call.
          if (finder.LocateRecord(indexNo, std::to_string(AutoNo), ',') == 1)
            recNo = finder.RecordNo();
        }
        int32_t id = 0;
        // A hit in the index is not enough: the id is read back from the record that was found and
        // must equal AutoNo. An index entry leading to a record with a different id is therefore
        // reported as not found, and the cursor stays where it was.
        if (recNo < 1 || relation->GetRecordId(finder.RecordPtrExc(), id) < 0 || id != AutoNo)
          return QVL_ERR_RECORD_NOT_FOUND;
        return c.SetRecordNo(recNo);
      },
      [&](TQvlSession& s) -> int32_t { return Remote(s).QvlTableGotoAutoNo(TableHdl, AutoNo); });
}

int16_t QvlTableSetWideBlob(int16_t TableHdl, int16_t FieldNo, const char16_t* WideBlob,
                            int32_t Len) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        // Len counts UTF-16 units while the blob is stored in bytes, so it is limited to half of
        // INT32_MAX. The largest accepted value, 1073741823, doubles to 2147483646, which still
        // fits. A null text is allowed when Len is 0.
        if (Len < 0 || Len > INT32_MAX / 2 || (Len > 0 && !WideBlob))
          return QVL_ERR_BUFFER_TOO_SMALL;
        // Other column types are refused, because UTF-16 bytes written to them would be read back
        // as something else.
        if (c.GetDataType(FieldNo) != qctWideMemo) return QVL_ERR_UNKNOWN_COLUMN;
        // The stored form is little-endian UTF-16, the form of char16_t here.
        return c.SetBlob(FieldNo, WideBlob, Len * 2);
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableSetWideBlob(TableHdl, FieldNo, WideBlob, Len);
      }));
}

int32_t QvlTableGetWideBlob(int16_t TableHdl, int16_t FieldNo, void* Buffer, int32_t MaxLen) {
  return QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        if (MaxLen < 0 || (MaxLen > 0 && !Buffer)) return QVL_ERR_BUFFER_TOO_SMALL;
        if (c.GetDataType(FieldNo) != qctWideMemo) return QVL_ERR_UNKNOWN_COLUMN;
        int32_t type = 0;
        // Both halves of the blob read are done in one call. Type is needed just as a receiver,
        // since the column's type has already been tested.
        const int32_t size = c.InitGetBlob(FieldNo, MaxLen, type);
        if (size < 0) return size;
        // No more than the caller's MaxLen is requested, so the buffer cannot be overrun: with a
        // size of 500 and a MaxLen of 200, 200 is passed on.
        const int32_t wanted = std::min(size, MaxLen);
        const int16_t r = c.PerformGetBlob(Buffer, wanted);
        // On success the size from InitGetBlob is returned and not the amount copied, so a caller
        // can compare it with its own MaxLen.
        return r < 0 ? int32_t(r) : size;
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableGetWideBlob(TableHdl, FieldNo, Buffer, MaxLen);
      });
}

int16_t QvlTableGetBaseField(int16_t TableHdl, int16_t FieldNo, char16_t* TableName,
                             int16_t TableNameMaxLen, char16_t* ColumnName,
                             int16_t ColumnNameMaxLen) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t {
        if (FieldNo < 1 || FieldNo > c.GetCountFields()) return QVL_ERR_UNKNOWN_COLUMN;
        std::string table, column;
        const int16_t r = c.Relation()->GetBaseField(FieldNo, table, column);
        // Both outputs are optional. When the lookup fails they are set to empty text, so the
        // caller does not go on with names left over from an earlier call; the negative code is
        // still returned.
        if (TableName) QvlTextOut(r < 0 ? std::string() : table, TableName, TableNameMaxLen);
        if (ColumnName) QvlTextOut(r < 0 ? std::string() : column, ColumnName, ColumnNameMaxLen);
        return r;
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableGetBaseField(TableHdl, FieldNo, TableName, TableNameMaxLen,
                                              ColumnName, ColumnNameMaxLen);
      }));
}

int16_t QvlTableClone(int16_t TableHdl) {
  // The clone is a cursor with a handle of its own, so it has to be released with QvlTableDelete
  // like any other. For a remote handle the server makes the clone and its result is passed back.
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession&, TQvlCursor& c) -> int32_t { return CloneCursorHandle(c); },
      [&](TQvlSession& s) -> int32_t { return Remote(s).QvlTableClone(TableHdl); }));
}

// ---- n:m link tables --------------------------------------------------------------------------

int16_t QvlTableCreateRelTable(int16_t TableHdl, const void* RecordBuf,
                               const char16_t* AFieldName) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession& s, TQvlCursor& c) -> int32_t {
        TQvlRelation* relation = c.Relation();
        // The links are stored by record id, so a table without one cannot have a link table for
        // its records.
        if (!relation->HasRecordId()) return QVL_ERR_NO_RECORD_ID;
        const int16_t column = relation->FindColumn(Text(AFieldName), false);
        if (column < 1) return QVL_ERR_UNKNOWN_COLUMN;
        // Without a record from the caller, the cursor's current record is the one whose links are
        // shown.
        const uint8_t* record =
            RecordBuf ? static_cast<const uint8_t*>(RecordBuf) : c.Accessor().RecordPtrExc();
        int32_t recordId = 0;
        if (relation->GetRecordId(record, recordId) < 0) return QVL_ERR_NO_RECORD_ID;
        TQvlRltnIdx linkIdx = 0, relatedIdx = 0;
        QvlRelationColumnTables(*s.Catalog(), c.RltnIdx(), column, linkIdx, relatedIdx);
        // The index is preset to 0 and stays below 1 if the column has no link table, which means
        // the named column is not of the linking kind.
        if (linkIdx < 1) return QVL_ERR_UNKNOWN_COLUMN;
        // From here on a cursor exists that the caller does not know of yet, so every error exit
        // after this point must delete it again.
        const int16_t hdl = CreateCursorHandle(s, linkIdx, "RelTable_Access");
        if (hdl < 0) return hdl;
        TQvlCursor& links = *CursorOfHandle(hdl);
        // These two settings mark the cursor as a view of links: QvlTableAppend uses them to tie
        // new rows to the primary table, and QvlTableChangeRelEntry refuses a cursor without the
        // mark.
        links.IsRelTable = true;
        links.SetPrimHdl(TableHdl);
        // The links of the record: the link index from (record id, 1) to (record id, the
        // largest record number).
        TQvlRelation* linkTable = links.Relation();
        const TQvlIndexNo indexNo = s.Catalog()->FindLinkIndexNo(linkIdx, 1);
        // The bound is an empty record of the link table with just column 1 filled in. For record
        // id 17 it serves as both lower and upper bound, and because one key part is compared, the
        // range holds exactly the rows whose first column is 17.
        std::vector<uint8_t> key(size_t(linkTable->RecordSize()), 0);
        linkTable->SetLink(key.data(), 1, recordId, false);
        // The order of the tests matters: the index has to be known and set before the range,
        // because the range is applied to the current index.
        if (indexNo < 0 || links.SetIndexNo(indexNo, false) < 0 ||
            links.SetUserRange(key.data(), key.data(), 1, 1) < 0) {
          DeleteCursorHandle(hdl);
          return QVL_ERR_NO_INDEX;
        }
        // The result is ignored on purpose of the interface: a record without links gives an empty
        // range, and its handle is still valid and ready for appends.
        links.First();
        return hdl;
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableCreateRelTable(TableHdl, RecordBuf, AFieldName);
      }));
}

int16_t QvlTableChangeRelEntry(int16_t TableHdl, int32_t PrimAutoNo, int32_t OldAutoNo,
                               int32_t NewAutoNo) {
  return R16(QvlTableRoutine(
      TableHdl, TableFrame(),
      [&](TQvlLocalSession& s, TQvlCursor& c) -> int32_t {
        TQvlRelation* linkTable = c.Relation();
        // The cursor must be one made by QvlTableCreateRelTable, over a table with at least the
        // two columns that hold the primary and the linked record id.
        if (!c.IsRelTable || linkTable->ColumnCount() < 2) return QVL_ERR_WRONG_CONTEXT;
        // The ids decide what happens: equal ones need no work, an old id of 0 or less adds a
        // link, a new id below 1 removes one, and two real ids replace the old target by the new.
        if (OldAutoNo == NewAutoNo) return 0;
        // The change is made through an accessor of its own, so the position, order and range of
        // the caller's cursor are not used for the search.
        TQvlAccessor links(linkTable, "RelEntry");
        if (OldAutoNo <= 0) {
          if (links.Append() < 0) return QVL_ERR_WRITE_RECORD;
          linkTable->SetLink(links.RecordPtrExc(), 1, PrimAutoNo, false);
          linkTable->SetLink(links.RecordPtrExc(), 2, NewAutoNo, false);
          const int16_t r = links.Post();
          // A failed post would leave the accessor in its append, so the pending row is dropped
          // before the error is returned.
          if (r < 0) links.Cancel();
          return r < 0 ? r : int16_t(0);
        }
        // The links of PrimAutoNo in the first index, which is ordered by it.
        const TQvlIndexNo indexNo = s.Catalog()->FindLinkIndexNo(c.RltnIdx(), 1);
        if (indexNo < 0) return QVL_ERR_NO_INDEX;
        links.SetAccess(TQvlSortNo(indexNo), false);
        const std::string prim = std::to_string(PrimAutoNo);
        // The same text serves as lower and upper bound, which limits the walk to the rows of this
        // one primary record.
        if (links.SetRange(&prim, &prim, ',') < 0) return QVL_ERR_NO_INDEX;
        // The walk ends on a negative result or when there is no current record. Once the wanted
        // row is found the function returns from inside the loop, so it does not step on through a
        // range it has just changed.
        for (int16_t r = links.First(); r >= 0 && links.RecordNo() > 0; r = links.Next()) {
          int32_t linked = 0;
          // Rows that lead to other records are passed over. If record 5 is linked to 8 and 9,
          // replacing 9 by 12 skips the row (5, 8) and rewrites (5, 9) as (5, 12).
          if (!linkTable->GetLink(links.RecordPtrExc(), 2, linked) || linked != OldAutoNo) continue;
          if (NewAutoNo < 1) return links.DeleteRecord();
          if (links.Edit() < 0) return QVL_ERR_TABLE_ACCESS;
          // Only column 2 is changed, so the row keeps its primary id and stays in the range that
          // was searched.
          linkTable->SetLink(links.RecordPtrExc(), 2, NewAutoNo, false);
          const int16_t posted = links.Post();
          if (posted < 0) links.Cancel();
          return posted;
        }
        // Reached when the primary record has no link to OldAutoNo; nothing has been changed then.
        return QVL_ERR_RECORD_NOT_FOUND;
      },
      [&](TQvlSession& s) -> int32_t {
        return Remote(s).QvlTableChangeRelEntry(TableHdl, PrimAutoNo, OldAutoNo, NewAutoNo);
      }));
}

} // extern "C"
