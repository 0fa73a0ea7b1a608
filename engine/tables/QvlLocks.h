// The table lock file and its record-move log: how several sessions (processes, or two
// sessions of one process) share one table.
//
// Lock file "<lock base name>.qvll" (level 6 and above; ".rnt" for link tables below
// level 6, else ".net"). Little-endian, no padding:
//
//   header, 30 bytes                       slot i at 30 + 56 * i, 56 bytes
//   0  u32 Tag 0x834BCF55                  0  i64 Id (session id; 0 = free slot)
//   4  i16 Version 7                       8  u8 name length + 40 bytes ANSI name
//   6  i64 ChangeCount                     49 u8 TableLock (TQvlTableLockType)
//   14 i16 IndexCount                      50 u8 DesiredLock (0 = not waiting)
//   16 i16 ReadLocks                       51 i32 EditRecNo (0 = none)
//   18 i16 UpgradeLocks (0 or 1)           55 u8 VitalSign 255, byte-range locked by the
//   20 i16 WriteLocks (0 or 1)                   slot's owner while it is logged in
//   22 i16 LockWaiters
//   24 i16 WriteWaiters
//   26 i16 ItemCount (slots in the file)
//   28 i16 SessionCount
//
// Every change happens under the header lock, an exclusive byte-range lock on bytes 0-3;
// a slot is read and written as its first 55 bytes (byte 55 only at login). A session is
// alive while its vital-sign byte is locked: the lock belongs to the open file description
// (OFD lock), so it vanishes with a killed process, and two sessions of one process
// exclude each other exactly as two processes do. The header's counts are a summary of
// the live slots; whoever takes the header lock may recount them (ValidateSessions),
// clearing the slots of dead sessions on the way.
//
// Write order: a change that grants writes the header before the slot, a change that
// releases writes the slot before the header. A failed or interrupted write therefore
// leaves the header claiming at least what the slots hold: others are refused a little
// longer (until a recount), never granted a conflicting lock. A recount that lowers the
// upgrade or write count also raises ChangeCount, so a change whose release did not reach
// the header is still seen by the other sessions.
//
// Record-move log "<lock base name>.qvlv" (".rmv" for link tables below level 6, else
// ".mov"): 8-byte entries {i32 ToRecNo, i32 FromRecNo} appended by the holder of the
// table's write lock and never rewritten; each session reads the entries appended since
// it logged in. Both files are deleted by the last session to log out, under the header
// lock; a session that then finds its open lock file is no longer the file of that name
// opens the name again, so no two lock files of one table are ever in use at once. The
// file names' last part is created in lower case, so that every letter case of a table
// name reaches the same files.
//
// Waits are deadlines: a waiting table lock request tries until the locking time-out has
// passed since it began (SetLockingTimeout), sleeping 2 to 6 ms between tries; then it
// validates the sessions and, when dead ones were removed, tries once more. The clock,
// the sleep and the random draw are members, so that tests can replace them.
//
// Sessions of one process: every logged-in lock file object is listed process-wide. A
// request (a table lock that waits, a record edit lock) refused only because other
// sessions of this process hold a lock they keep just for the deferred unlock asks them
// to give it back at once (OnReleaseDeferred) and waits while they do, whatever its
// time-out: the pages such a release writes first may take longer than a short time-out
// under a loaded machine, and nobody else holds anything. A lock one of them still needs
// times out as before. That wait is bounded by HeaderWaitMs (a stopped holder). A process
// made by fork has none of its parent's sessions among its own: their copies share the
// parent's files and locks.
//
// Sessions of other processes are asked through byte-range locks far beyond the file's
// bytes (a lock file of MaxSlots slots ends below 2 MB), which nothing reads or writes:
//
//   RequestBase + holder * MaxSlots + waiter   locked by a waiting session (waiter is its
//                                              slot) for the time it waits for the holder
//   InUseBase + holder                         locked by the holder: "my lock is in use"
//
// The holder's unlock thread looks for requests (ServeRequests, one F_OFD_GETLK): a lock
// it keeps only for the deferred unlock is given back at once; one still in use is
// answered with the in-use sign, which it takes back once no request is left. A waiter
// with a short time-out keeps waiting while a holder it asked has not answered "in use",
// so a lock kept only for the deferred unlock never refuses it, however slowly the
// holder's unlock thread comes round; a lock in use is refused after the time-out. A
// holder that never answers nor gives back (a stopped process, a session without an
// unlock thread) is waited for StallWaitMs, the same bound as its header lock.
#pragma once

#include "QvlBlobData.h"
#include "hvTexts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ThvFileSystem;
class ThvFileSystemStream;
class ThvFileSystemQvlStream;

enum TQvlTableLockType : uint8_t { tltNone, tltRead, tltUpgrade, tltWrite };

// What a session of this process answers when another one asks it to give back the
// lock-file lock it keeps only for the deferred unlock.
enum class TQvlDeferredRelease : uint8_t {
  Released, // given back (or nothing was held)
  Busy,     // its table is busy (a release or flush in progress): ask again
  Held      // the lock is in use
};

// One session slot of the lock file as GetLockInfo reports it.
struct TQvlUserInfo {
  AnsiString Name;       // the session's name (at most 40 bytes)
  int32_t Id = 0;        // low 32 bits of the session id
  bool InUse = false;    // the slot's id is not 0
  int32_t Lock = 0;      // 0 none, 1 read, 2 upgrade, -1 write
  int32_t Reserved = 0;  // always 0
  int32_t EditRecNo = 0; // the record the session edits, 0 none
};

// A table's lock state as its lock file shows it.
struct TQvlTableUsage {
  static constexpr int32_t MaxUsers = 1000; // entries the interface record can carry
  int32_t ItemCount = 0;                    // entries in UserInfo
  int32_t UserCount = 0;
  int32_t ReadCount = 0;
  int32_t UpgradeCount = 0;
  int32_t WriteCount = 0;
  int32_t WaitCount = 0;
  int32_t WaitWriteCount = 0;
  int32_t UpdateCount = 0; // low 32 bits of the change count
  std::vector<TQvlUserInfo> UserInfo;
};

// The lock file of one table as one session sees it. The base table calls it under its
// locking mutex, so one object is never used by two threads at once; separate objects
// (other sessions) may be used by other threads freely.
//
// Failures: LogIn raises EQvlEngine 115 (the lock file cannot be created), 185 (not a
// lock file of this format), 103 (the header lock stays taken, as by a session holding
// the table exclusively), 106 (any other failure to log in) and 109 (an impossible mix of
// locks in the file). Every other operation raises 2 or 3 when the lock file or the move
// log cannot be read or written, 110 when the operating system refuses a byte-range lock
// for another reason than a conflict, 108 when the header lock is not had within the
// locking time-out, at least StallWaitMs (its holder is stopped), and 109 for an
// impossible mix of locks. A refused lock is a false result. An operation that raised has
// changed nothing this session relies on; a release that reached the session's slot counts
// as done even when the header could not be written (the next operation repairs the
// header).
class TQvlLockFile {
public:
  static constexpr uint32_t Tag = 0x834BCF55;
  static constexpr int16_t Version = 7;
  static constexpr int32_t HeaderSize = 30;
  static constexpr int32_t SlotSize = 56;
  static constexpr int32_t SlotDataSize = 55; // the part of a slot read and written
  static constexpr int32_t VitalSignOffset = 55;
  static constexpr int32_t NameSize = 40;
  static constexpr int32_t MaxSlots = 32767;
  static constexpr int32_t MoveEntrySize = 8;
  static constexpr int32_t DefaultLockingTimeout = 20000; // ms
  static constexpr uint32_t HeaderWaitMs = 20000;         // bound of a header-lock wait
  static constexpr uint32_t MinLoginWaitMs = 100;         // least wait of LogIn for it
  // The least a session waits for a stopped holder: its header lock, or a lock the holder
  // neither gives back nor answers a request for. A session with a longer locking time-out
  // waits that long.
  static constexpr uint32_t StallWaitMs = 500;
  static constexpr int64_t InUseBase = 0x3F000000;
  static constexpr int64_t RequestBase = 0x40000000;

  // fileSystem (the session's lock file system) is not owned and outlives the object.
  explicit TQvlLockFile(ThvFileSystem& fileSystem);
  // Logs out; never raises.
  ~TQvlLockFile();
  TQvlLockFile(const TQvlLockFile&) = delete;
  TQvlLockFile& operator=(const TQvlLockFile&) = delete;

  // Who this session is, set before LogIn: the station id and name of the session.
  int64_t SessionId() const { return FSessionId; }
  void SetSessionId(int64_t value) { FSessionId = value; }
  const std::string& SessionName() const { return FSessionName; }
  // UTF-8; stored in the slot in the ANSI code page, cut to 40 bytes.
  void SetSessionName(const std::string& value) { FSessionName = value; }
  // Milliseconds a waiting lock request waits (the session's locking time-out; negative
  // counts as 0).
  int32_t LockingTimeout() const { return FLockingTimeout; }
  void SetLockingTimeout(int32_t value) { FLockingTimeout = value; }

  // Joins the table's lock file, creating it (and the move log) when missing: a slot is
  // taken and its vital sign locked; the table lock is tltNone, the change count 0.
  void LogIn(const std::string& baseFileName, int16_t tableLevel, bool isRelTable);
  // Frees the slot; the last session deletes both files. Never raises: when the lock
  // file cannot be updated, the files are closed, which leaves the slot to be cleared as
  // that of a dead session.
  void LogOut();
  bool LoggedIn() const { return FSessionDataPos >= 0; }

  // Converts this session's table lock fromLock -> toLock (a higher one). Refused: false
  // at once when immediate, else after waiting up to the locking time-out.
  bool LockTable(TQvlTableLockType fromLock, TQvlTableLockType toLock, bool immediate);
  // Gives fromLock up and holds toLock (lower) instead, without tests.
  void UnlockTable(TQvlTableLockType fromLock, TQvlTableLockType toLock);
  // UnlockTable only while some session waits for a table lock; whether it did.
  bool UnlockTableIfRequired(TQvlTableLockType fromLock, TQvlTableLockType toLock);
  // Granted only while this session is the only one logged in; then the header lock stays
  // taken until UnlockExclusive, so every other session waits (a login is refused).
  bool LockExclusive();
  void UnlockExclusive();

  // Record edit locks: one record per session; refused while another session edits the
  // record or holds the table's write lock. While this session holds the write lock and
  // has seen no other session under it, its edit record is kept here and written with
  // the slot's next write, at the latest the one that gives the write lock up: nobody
  // else can take a record lock meanwhile, and an Edit and Post cost no file access.
  bool LockRecord(int32_t recordNo);
  void UnlockRecord(int32_t recordNo);
  // Every session's edit lock on fromRecNo moves to toRecNo (a record moved).
  void SwitchRecordLock(int32_t fromRecNo, int32_t toRecNo);
  int32_t GetLockedRecord();

  // Requests of sessions of other processes for this session's table lock (their
  // byte-range locks; called by the holder's unlock thread under the table's mutex):
  // whether one waits. SetInUseSign answers them: true while the lock the slot shows is in
  // use, false once it was given back or nobody asks.
  bool RequestPending();
  void SetInUseSign(bool inUse);
  bool InUseSign() const { return FInUseSign; }

  // True when another session changed the table since this one last saw it.
  bool CheckUpdate();
  void WriteIndexCount(int16_t indexCount);
  int16_t ReadLockWaiters();
  // The sessions logged in to the table now (this one included), read from the header.
  int16_t ReadSessionCount();

  // Tells the other sessions that record fromRecNo now stands at toRecNo (the caller
  // holds the table's write lock).
  void AddRecordMove(int32_t fromRecNo, int32_t toRecNo);
  // The next move another session logged since this one last read; false when none. A
  // record number below 1 raises engine error 52.
  bool ReadRecordMove(int32_t& fromRecNo, int32_t& toRecNo);

  void GetLockInfo(TQvlTableUsage& tableUsage);

  // As last read from the header, or kept by this session.
  int64_t SessionChangeCount() const { return FChangeCount; }
  void SetSessionChangeCount(int64_t count) { FChangeCount = count; }
  int64_t TableChangeCount() const { return FHeader.ChangeCount; }
  int16_t TableIndexCount() const { return FHeader.IndexCount; }
  int32_t TableRecordCount() const { return 0; }
  TQvlTableLockType TableLock() const { return FTableLock; }
  int16_t SessionCount() const { return FHeader.SessionCount; }
  // The slot this session holds (-1 when logged out) and the files' names.
  int32_t SessionSlot() const { return FSessionDataPos; }
  const std::string& LockFileName() const { return FLockFileName; }
  const std::string& MoveFileName() const { return FMoveFileName; }

  // Stored for the base table, never called here.
  std::function<void()> OnCheckRollback;
  // Asked by another session of this process that waits for this session's table lock
  // (from that session's thread, with no header lock held); set before LogIn.
  std::function<TQvlDeferredRelease()> OnReleaseDeferred;
  // Called when this session cleared the slots of dead sessions, once the operation that
  // found them has finished (it may call this object again).
  std::function<void()> OnHijack;

  // Time and chance in the waits: milliseconds that wrap like the system tick count,
  // the sleep between tries, and a draw from 0 to range - 1.
  std::function<uint32_t()> TickCount;
  std::function<void(uint32_t milliseconds)> Sleep;
  std::function<int32_t(int32_t range)> Random;

private:
  struct THeader {
    uint32_t Tag = 0;
    int16_t Version = 0;
    int64_t ChangeCount = 0;
    int16_t IndexCount = 0;
    int16_t ReadLocks = 0;
    int16_t UpgradeLocks = 0;
    int16_t WriteLocks = 0;
    int16_t LockWaiters = 0;
    int16_t WriteWaiters = 0;
    int16_t ItemCount = 0;
    int16_t SessionCount = 0;
  };
  struct TSlot {
    int64_t Id = 0;
    AnsiString Name;
    uint8_t TableLock = 0;
    uint8_t DesiredLock = 0;
    int32_t EditRecNo = 0;
  };
  class THeaderGuard;
  class TOperation;

  static void EncodeHeader(const THeader& h, uint8_t* p);
  static THeader DecodeHeader(const uint8_t* p);
  static void EncodeSlot(const TSlot& s, uint8_t* p);
  static TSlot DecodeSlot(const uint8_t* p);
  static int64_t SlotPos(int32_t slot) { return HeaderSize + int64_t(SlotSize) * slot; }

  uint32_t Now() const;
  // Sleeps 2 to 6 ms between two tries.
  void Pause();

  // The header lock: taken when the nesting count is 0 (trying until waitMs have passed
  // since start), then, for a logged-in session, the header and the own slot are read and
  // repaired when needed. False when the time ran out.
  bool EnterHeader(uint32_t start, uint32_t waitMs);
  void LeaveHeader();
  // Enters for an operation of a logged-in session (108 when the wait runs out).
  void EnterHeaderLoggedIn();
  void ReadHeader();
  void ReadOwnSlot();
  // The own slot's bytes as read: a slot no longer this session's raises 109.
  void TakeOwnSlot(const uint8_t* bytes);
  void ReadHeaderAndOwnSlot();
  void WriteHeader();
  void WriteOwnSlot();
  // Write h or slot and keep it as the header or the own slot; unchanged on failure.
  void WriteHeaderAs(const THeader& h);
  void WriteOwnSlotAs(const TSlot& slot);
  // Whole transfers at pos, raising 2 or 3 otherwise.
  void ReadBytes(int64_t pos, void* data, int32_t count);
  void WriteBytes(int64_t pos, const void* data, int32_t count);
  int64_t LockFileSize();
  // The whole slots a file of fileSize holds (at most MaxSlots).
  int32_t FileSlotCount(int64_t fileSize) const;
  std::vector<TSlot> ReadSlots(int32_t count);
  bool HeaderPlausible() const;
  // The slot of another session is alive (its vital sign is locked).
  bool SlotAlive(int32_t slot);
  // Recounts the header from the live slots, clearing dead ones; whether any were.
  // corrected tells whether the header changed.
  bool ValidateSessions(bool* corrected = nullptr);
  // After an operation that stopped between its writes: own slot rewritten from what
  // this session holds, header recounted.
  void Repair();
  // The lock conversion on h; changed tells that an own upgrade or write lock was given
  // up on the way (the change count moved).
  bool TryConvert(TQvlTableLockType fromLock, TQvlTableLockType toLock, THeader& h, bool& changed);
  static void Release(TQvlTableLockType lock, THeader& h, bool& changed);
  // A grant writes the header, then the own slot; a release the slot, then the header.
  void CommitGrant(const THeader& h, const TSlot& slot, bool ownChange);
  void CommitRelease(const THeader& h, const TSlot& slot, bool ownChange);
  bool RecordFree(int32_t recordNo);
  // Other sessions' slots (header lock held) whose table lock keeps toLock from being
  // granted to this session; for a record lock (toLock tltNone) the slots holding the
  // write lock.
  std::vector<int32_t> SlotsInTheWay(TQvlTableLockType toLock);
  // Asks the sessions in the given slots (header lock not held) to give back the locks
  // they keep only for the deferred unlock: those of this process directly, those of
  // other processes through a request. True when every slot is such a session of this
  // process that released or is releasing, or a session of another process that has not
  // answered "in use"; otherProcess then tells whether one was of another process (the
  // wait is bounded by StallWaitMs rather than HeaderWaitMs).
  bool DeferredOnlyInTheWay(const std::vector<int32_t>& slots, bool& otherProcess);
  // This session's request to the holder in slot (kept until WithdrawRequests).
  void Request(int32_t slot);
  void WithdrawRequests();
  // The header-lock wait of a logged-in session, and the wait for a silent holder.
  uint32_t StallWait() const;
  void ListInProcess();
  void UnlistInProcess();
  void SetEditRecord(int32_t recordNo);
  // Sets the own edit record without touching the file when this session holds the write
  // lock alone (FAloneInWrite); false when the file must be used.
  bool EditRecordInMemory(int32_t recordNo);
  void OpenLockFile(uint32_t start, uint32_t waitMs);
  void OpenMoveFile();
  void CloseFiles();

  ThvFileSystem* FFileSystem;
  int64_t FSessionId = 0;
  std::string FSessionName;
  std::unique_ptr<ThvFileSystemStream> FNetFile;
  std::unique_ptr<ThvFileSystemQvlStream> FMovFile;
  int64_t FChangeCount = 0;
  THeader FHeader;
  TQvlTableLockType FTableLock = tltNone;
  int32_t FSessionDataPos = -1;
  TSlot FSessionLockData;
  int64_t FMovePos = 0;
  // The record-move log's end while this session holds the write lock alone and has
  // logged a move under it; -1 when the file's size must be asked.
  int64_t FMoveEnd = -1;
  int16_t FEntered = 0;
  int32_t FLockingTimeout = DefaultLockingTimeout;
  std::string FLockFileName;
  std::string FMoveFileName;
  std::string FProcessKey; // the lock file's full name, the key of the in-process list
  bool FListed = false;    // in the in-process list
  TQvlTableLockType FDesiredLock = tltNone; // the lock this session waits for
  bool FExclusive = false;                  // the header lock is held for LockExclusive
  bool FNeedsRepair = false;                // an earlier operation stopped between its writes
  bool FHijacked = false;                   // dead sessions cleared during the running operation
  int32_t FOperations = 0;                  // nesting of public operations
  // This session holds the table's write lock and saw no other session while holding it:
  // no other slot has an edit record, and none can take one (a record lock is refused to
  // all but the writer) until the write lock goes.
  bool FAloneInWrite = false;
  // The own edit record has not been written to the slot yet: the next write of the slot
  // carries it, at the latest the one that gives the write lock up.
  bool FEditUnwritten = false;
  bool FInUseSign = false;         // the in-use sign of the own slot is locked
  std::vector<int32_t> FRequested; // holder slots this session has asked
};

enum TQvlTableActionKind : uint8_t { takInsert, takUpdate, takDelete, takBlob, takWideMemo };

// The redo log of a table's changes inside a transaction: "<redo base name>.qvlr" (".rtr"
// for link tables below level 6, else ".tra"), in the data file's file system, the last
// name part in lower case. Little-endian:
//
//   header  u32 Tag 0xE0D0C0B0, i32 0
//   entries, each followed by i32 L = the entry's bytes before L (read backwards):
//     insert     u8 0, i32 RecordNo                                 L = 5
//     update     u8 1, i32 RecordNo, the record before the update    L = 5 + record size
//     delete     u8 2, i32 RecordNo, the record before the delete    L = 5 + record size
//     large      u8 3 (memo text, blob bytes) or 4 (wide memo, UTF-16), i32 FieldNo, the
//                value's bytes                                       L = 5 + value bytes
//   The large-value entries of an update or a delete follow it directly, one per old value
//   it replaced or freed.
//
// The file is held open with the exclusive share for the whole transaction, so no other
// session (process, or handle of this process) can open, empty or delete a live log; a log
// whose writer died is free to be opened. Entries are read backwards and checked against
// the file and the record size before anything is sized from them: a damaged entry ends
// the reading (Damaged()).
class TQvlRedoLog {
public:
  static constexpr uint32_t Tag = 0xE0D0C0B0;

  // Names the file; nothing is touched. maxFieldNo bounds the column numbers read back.
  TQvlRedoLog(ThvFileSystem& fileSystem, const std::string& redoBaseName, int16_t tableLevel,
              bool isRelTable, int32_t recordSize, int32_t maxFieldNo);
  virtual ~TQvlRedoLog();
  TQvlRedoLog(const TQvlRedoLog&) = delete;
  TQvlRedoLog& operator=(const TQvlRedoLog&) = delete;

  const std::string& FileName() const { return FFileName; }
  // Creates (or empties, once the exclusive share was granted) the log file and writes the
  // header: 0 or a negative code (-3 when it cannot be written).
  virtual int16_t NewFile();
  // Opens an existing log exclusively: 0 (positioned at its end), -1 for a wrong tag,
  // -2 when there is none or another session holds it, -4 (left open, for Erase) when it
  // is shorter than its header.
  int16_t Open();
  void Close();
  // Deletes the file (under the exclusive share, so nobody can open it in between) and
  // closes it.
  virtual void Erase();
  bool IsOpen() const { return FHandle >= 0; }
  // Appending raises EQvlEngine 3 when the log cannot be written: the change it logs fails
  // with it.
  virtual void LogInsert(int32_t recordNo);
  virtual void LogUpdate(int32_t recordNo, const uint8_t* recBuffer, const TQvlBlobDataList& blobs);
  virtual void LogDelete(int32_t recordNo, const uint8_t* recBuffer, const TQvlBlobDataList& blobs);
  // Reads the change before the position, with the large values logged with it: true when
  // one was read into the last-action fields; false at the header or at a damaged entry.
  bool ReadPriorAction();
  bool Damaged() const { return FDamaged; }
  int64_t Position() const { return FPosition; }

  TQvlTableActionKind LastActionKind() const { return FLastActionKind; }
  int32_t LastActionRecordNo() const { return FLastActionRecordNo; }
  const std::vector<uint8_t>& LastActionRecBuffer() const { return FLastActionRecBuffer; }
  const TQvlBlobDataList& LastActionBlobs() const { return FLastActionBlobs; }

private:
  void Append(const std::vector<uint8_t>& entry);
  void AppendChange(TQvlTableActionKind kind, int32_t recordNo, const uint8_t* recBuffer,
                    const TQvlBlobDataList& blobs);
  bool ReadAt(int64_t pos, void* buffer, int64_t n);

  ThvFileSystem& FFileSystem;
  std::string FFileName;
  int32_t FHandle = -1;
  int32_t FRecordSize;
  int32_t FMaxFieldNo;
  int64_t FPosition = 0;
  bool FDamaged = false;
  TQvlTableActionKind FLastActionKind = takInsert;
  int32_t FLastActionRecordNo = 0;
  std::vector<uint8_t> FLastActionRecBuffer;
  TQvlBlobDataList FLastActionBlobs;
};
