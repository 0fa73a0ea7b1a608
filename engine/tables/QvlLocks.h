// The table lock types, and the two objects through which a base table is shared between
// sessions and processes: the lock file with its record-move log, and the redo log of a
// transaction. The base table calls them only through these interfaces, always under its
// locking mutex; a table without them (opened exclusively, shared read-only, or while no
// implementation is plugged in: TQvlBaseTable::CreateLockFile and CreateRedoLog answer
// nothing) keeps its locks in the process only and logs no transaction.
#pragma once

#include "QvlCommon.h"

#include <cstdint>
#include <string>

enum TQvlTableLockType : uint8_t { tltNone, tltRead, tltUpgrade, tltWrite };

// The table's lock file: one slot per logged-in session, table lock states between
// processes, record edit locks and the record-move log.
class TQvlLockFile {
public:
  virtual ~TQvlLockFile() = default;
  // Raise EQvlEngine (115, 106, 185) when the lock file cannot be joined.
  virtual void LogIn(const std::string& baseFileName, int16_t tableLevel, bool isRelTable) = 0;
  virtual void LogOut() = 0;
  // Converts this session's table lock; false when refused (after waiting unless
  // immediate).
  virtual bool LockTable(TQvlTableLockType fromLock, TQvlTableLockType toLock, bool immediate) = 0;
  virtual void UnlockTable(TQvlTableLockType fromLock, TQvlTableLockType toLock) = 0;
  // Granted only while this session is the only one logged in; held until UnlockExclusive.
  virtual bool LockExclusive() = 0;
  virtual void UnlockExclusive() = 0;
  virtual bool LockRecord(int32_t recordNo) = 0;
  virtual void UnlockRecord(int32_t recordNo) = 0;
  virtual void SwitchRecordLock(int32_t fromRecNo, int32_t toRecNo) = 0;
  virtual int32_t GetLockedRecord() = 0;
  // True when another session changed the table since this one last saw it.
  virtual bool CheckUpdate() = 0;
  virtual void WriteIndexCount(int16_t indexCount) = 0;
  virtual void AddRecordMove(int32_t fromRecNo, int32_t toRecNo) = 0;
  virtual bool ReadRecordMove(int32_t& fromRecNo, int32_t& toRecNo) = 0;
  virtual int64_t SessionChangeCount() = 0;
  virtual void SetSessionChangeCount(int64_t count) = 0;
  virtual int64_t TableChangeCount() = 0;
  virtual int16_t TableIndexCount() = 0;
  virtual int16_t SessionCount() = 0;
};

enum TQvlTableActionKind : uint8_t { takInsert, takUpdate, takDelete, takBlob, takWideMemo };

// The redo log of the table's changes inside a transaction.
class TQvlRedoLog {
public:
  virtual ~TQvlRedoLog() = default;
  // Creates (or empties) the log file: 0 or a negative code.
  virtual int16_t NewFile() = 0;
  // Closes and deletes the log file.
  virtual void Erase() = 0;
  // A failed log write raises EQvlEngine: the change it logs fails with it.
  virtual void LogInsert(int32_t recordNo) = 0;
  virtual void LogUpdate(int32_t recordNo, const uint8_t* recBuffer,
                         const TQvlBlobDataList& blobs) = 0;
  virtual void LogDelete(int32_t recordNo, const uint8_t* recBuffer,
                         const TQvlBlobDataList& blobs) = 0;
};
