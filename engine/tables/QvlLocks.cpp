#include "QvlLocks.h"

#include "AnsiCodePage.h"
#include "OsFile.h"
#include "OsRandom.h"
#include "OsTime.h"
#include "QvlCommon.h"
#include "QvlIndexKeys.h"
#include "QvlStream.h"
#include "hvFileSystem.h"
#include "hvMemory.h"

#include <algorithm>
#include <mutex>
#include <random>
#include <unistd.h>

namespace {

constexpr uint32_t OpenShared = fmOpenReadWrite | fmShareDenyNone;

// The last part of a path in lower case: every letter case of a table name reaches the
// files made under this name (a name created in another case would be another file).
std::string FoldLastPart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t cut = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, cut) + OsFoldNameCase(path.substr(cut));
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// An impossible mix of table locks among the live sessions.
bool ImpossibleMix(int32_t reads, int32_t upgrades, int32_t writes) {
  return writes > 1 || upgrades > 1 || (writes > 0 && (reads > 0 || upgrades > 0));
}

int16_t Less(int16_t count) {
  return count > 0 ? int16_t(count - 1) : int16_t(0);
}

// The logged-in lock file objects of this process. Never destroyed: a table may log out
// while the process ends.
//
// A process made by fork inherits the list with copies of its parent's objects. They are
// no sessions of the new process: their handles share the parent's open file
// descriptions, so the parent's byte-range locks (its header lock too) count as theirs,
// and a release asked of one would write the parent's pages and the parent's slot while
// the parent goes on as their owner. The list therefore names the process it belongs to;
// a process that finds another's forgets the objects in it.
struct TInProcessSessions {
  std::mutex Mutex;
  pid_t Owner = 0;
  std::vector<TQvlLockFile*> Files;

  // The objects this process listed (Mutex held).
  std::vector<TQvlLockFile*>& Own() {
    const pid_t self = ::getpid();
    if (Owner != self) {
      Files.clear();
      Owner = self;
    }
    return Files;
  }
};

TInProcessSessions& InProcessSessions() {
  static TInProcessSessions* sessions = new TInProcessSessions;
  return *sessions;
}

} // namespace

// Counts the public operations that are running, so that OnHijack fires once the
// outermost one has finished.
class TQvlLockFile::TOperation {
public:
  explicit TOperation(TQvlLockFile& owner) : FOwner(owner) { ++FOwner.FOperations; }
  ~TOperation() { --FOwner.FOperations; }
  // At the normal end of the operation.
  void Finish() {
    while (FOwner.FOperations == 1 && FOwner.FHijacked) {
      FOwner.FHijacked = false;
      if (FOwner.OnHijack) FOwner.OnHijack();
    }
  }

private:
  TQvlLockFile& FOwner;
};

// Holds the header lock for a scope.
class TQvlLockFile::THeaderGuard {
public:
  explicit THeaderGuard(TQvlLockFile& owner) : FOwner(owner) {}
  ~THeaderGuard() { Leave(); }
  void EnterLoggedIn() {
    FOwner.EnterHeaderLoggedIn();
    FEntered = true;
  }
  void Leave() {
    if (FEntered) FOwner.LeaveHeader();
    FEntered = false;
  }
  // The header lock outlives the guard (an exclusive lock).
  void Keep() { FEntered = false; }

private:
  TQvlLockFile& FOwner;
  bool FEntered = false;
};

TQvlLockFile::TQvlLockFile(ThvFileSystem& fileSystem) : FFileSystem(&fileSystem) {}

TQvlLockFile::~TQvlLockFile() {
  LogOut();
}

// ---- byte layouts ---------------------------------------------------------------------------

void TQvlLockFile::EncodeHeader(const THeader& h, uint8_t* p) {
  StoreLE<uint32_t>(p + 0, h.Tag);
  StoreLE<int16_t>(p + 4, h.Version);
  StoreLE<int64_t>(p + 6, h.ChangeCount);
  StoreLE<int16_t>(p + 14, h.IndexCount);
  StoreLE<int16_t>(p + 16, h.ReadLocks);
  StoreLE<int16_t>(p + 18, h.UpgradeLocks);
  StoreLE<int16_t>(p + 20, h.WriteLocks);
  StoreLE<int16_t>(p + 22, h.LockWaiters);
  StoreLE<int16_t>(p + 24, h.WriteWaiters);
  StoreLE<int16_t>(p + 26, h.ItemCount);
  StoreLE<int16_t>(p + 28, h.SessionCount);
}

TQvlLockFile::THeader TQvlLockFile::DecodeHeader(const uint8_t* p) {
  THeader h;
  h.Tag = LoadLE<uint32_t>(p + 0);
  h.Version = LoadLE<int16_t>(p + 4);
  h.ChangeCount = LoadLE<int64_t>(p + 6);
  h.IndexCount = LoadLE<int16_t>(p + 14);
  h.ReadLocks = LoadLE<int16_t>(p + 16);
  h.UpgradeLocks = LoadLE<int16_t>(p + 18);
  h.WriteLocks = LoadLE<int16_t>(p + 20);
  h.LockWaiters = LoadLE<int16_t>(p + 22);
  h.WriteWaiters = LoadLE<int16_t>(p + 24);
  h.ItemCount = LoadLE<int16_t>(p + 26);
  h.SessionCount = LoadLE<int16_t>(p + 28);
  return h;
}

void TQvlLockFile::EncodeSlot(const TSlot& s, uint8_t* p) {
  std::fill(p, p + SlotDataSize, uint8_t(0));
  StoreLE<int64_t>(p + 0, s.Id);
  const size_t n = std::min<size_t>(s.Name.size(), NameSize);
  p[8] = uint8_t(n);
  std::copy_n(s.Name.data(), n, p + 9);
  p[49] = s.TableLock;
  p[50] = s.DesiredLock;
  StoreLE<int32_t>(p + 51, s.EditRecNo);
}

TQvlLockFile::TSlot TQvlLockFile::DecodeSlot(const uint8_t* p) {
  TSlot s;
  s.Id = LoadLE<int64_t>(p + 0);
  const size_t n = std::min<size_t>(p[8], NameSize); // a longer length is not believed
  s.Name.assign(reinterpret_cast<const char*>(p + 9), n);
  s.TableLock = p[49];
  s.DesiredLock = p[50];
  s.EditRecNo = LoadLE<int32_t>(p + 51);
  return s;
}

// ---- time and files -------------------------------------------------------------------------

uint32_t TQvlLockFile::Now() const {
  return TickCount ? TickCount() : OsTickCount();
}

void TQvlLockFile::Pause() {
  int32_t r;
  if (Random) {
    r = Random(5);
  } else {
    static thread_local std::minstd_rand generator{OsRandomSeed()};
    r = int32_t(generator() % 5);
  }
  const uint32_t ms = uint32_t(std::clamp(r, 0, 4)) + 2;
  if (Sleep)
    Sleep(ms);
  else
    OsSleep(ms);
}

void TQvlLockFile::ReadBytes(int64_t pos, void* data, int32_t count) {
  if (FFileSystem->FileRead(FNetFile->Handle(), pos, data, count) != count)
    throw EQvlEngine(2, TQvlArgs{ExtractFileName(FLockFileName)});
}

void TQvlLockFile::WriteBytes(int64_t pos, const void* data, int32_t count) {
  if (FFileSystem->FileWrite(FNetFile->Handle(), pos, data, count) != count)
    throw EQvlEngine(3, TQvlArgs{ExtractFileName(FLockFileName)});
}

int64_t TQvlLockFile::LockFileSize() {
  try {
    const int64_t size = FFileSystem->GetFileSize(FNetFile->Handle());
    if (size >= 0) return size;
  } catch (const std::exception&) {
  }
  throw EQvlEngine(2, TQvlArgs{ExtractFileName(FLockFileName)});
}

int32_t TQvlLockFile::FileSlotCount(int64_t fileSize) const {
  if (fileSize <= HeaderSize) return 0;
  return int32_t(std::min<int64_t>((fileSize - HeaderSize) / SlotSize, MaxSlots));
}

std::vector<TQvlLockFile::TSlot> TQvlLockFile::ReadSlots(int32_t count) {
  std::vector<TSlot> slots;
  if (count <= 0) return slots;
  std::vector<uint8_t> bytes(size_t(count) * SlotSize);
  ReadBytes(HeaderSize, bytes.data(), int32_t(bytes.size()));
  slots.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i)
    slots.push_back(DecodeSlot(bytes.data() + size_t(i) * SlotSize));
  return slots;
}

void TQvlLockFile::ReadHeader() {
  uint8_t bytes[HeaderSize];
  ReadBytes(0, bytes, HeaderSize);
  FHeader = DecodeHeader(bytes);
}

void TQvlLockFile::WriteHeader() {
  uint8_t bytes[HeaderSize];
  EncodeHeader(FHeader, bytes);
  WriteBytes(0, bytes, HeaderSize);
}

// The own slot as the file holds it. Only this session changes its lock and wait
// fields; another session may move its edit record (SwitchRecordLock), which is taken
// from the file. A slot that is not this session's any more, or that a failed write left
// different, is noted for repair.
void TQvlLockFile::ReadOwnSlot() {
  uint8_t bytes[SlotDataSize];
  if (FFileSystem->FileRead(FNetFile->Handle(), SlotPos(FSessionDataPos), bytes, SlotDataSize) !=
      SlotDataSize)
    throw EQvlEngine(109, TQvlArgs{});
  TakeOwnSlot(bytes);
}

void TQvlLockFile::TakeOwnSlot(const uint8_t* bytes) {
  const TSlot s = DecodeSlot(bytes);
  if (s.Id != FSessionId) throw EQvlEngine(109, TQvlArgs{});
  if (s.TableLock != FSessionLockData.TableLock || s.DesiredLock != FSessionLockData.DesiredLock)
    FNeedsRepair = true;
  // An edit record not written yet is this session's latest; nobody moved it meanwhile
  // (only the holder of the write lock moves records).
  if (!FEditUnwritten) FSessionLockData.EditRecNo = s.EditRecNo;
}

// Both at every entry of the header lock: one read when the own slot lies near the header
// (as with the few sessions of a table), otherwise, or when that read comes up short, the
// two reads with their own errors.
void TQvlLockFile::ReadHeaderAndOwnSlot() {
  constexpr int64_t OneReadLimit = 4096;
  const int64_t end = SlotPos(FSessionDataPos) + SlotDataSize;
  if (FSessionDataPos >= 0 && end <= OneReadLimit) {
    uint8_t bytes[OneReadLimit];
    if (FFileSystem->FileRead(FNetFile->Handle(), 0, bytes, int32_t(end)) == int32_t(end)) {
      FHeader = DecodeHeader(bytes);
      TakeOwnSlot(bytes + SlotPos(FSessionDataPos));
      return;
    }
  }
  ReadHeader();
  ReadOwnSlot();
}

void TQvlLockFile::WriteOwnSlot() {
  uint8_t bytes[SlotDataSize];
  EncodeSlot(FSessionLockData, bytes);
  WriteBytes(SlotPos(FSessionDataPos), bytes, SlotDataSize);
  FEditUnwritten = false;
}

// ---- the header lock ------------------------------------------------------------------------

bool TQvlLockFile::EnterHeader(uint32_t start, uint32_t waitMs) {
  if (FEntered > 0) {
    ++FEntered;
    return true;
  }
  if (!FNetFile) throw EQvlEngine(106, TQvlArgs{});
  for (;;) {
    const int32_t r = FFileSystem->LockFile(FNetFile->Handle(), 0, 4, true);
    if (r > 0) break;
    if (r < 0) throw EQvlEngine(110, TQvlArgs{});
    if (Now() - start >= waitMs) return false;
    Pause();
  }
  FEntered = 1;
  if (!LoggedIn()) return true;
  try {
    ReadHeaderAndOwnSlot();
    if (FNeedsRepair || !HeaderPlausible()) Repair();
    if (FTableLock == tltWrite && FHeader.SessionCount <= 1) FAloneInWrite = true;
  } catch (...) {
    LeaveHeader();
    throw;
  }
  return true;
}

void TQvlLockFile::EnterHeaderLoggedIn() {
  if (!LoggedIn()) throw EQvlEngine(106, TQvlArgs{});
  // While this session is logged in nobody else can hold the table exclusively, so the
  // header lock is only ever held for a few reads and writes: a long wait means a stopped
  // holder.
  if (!EnterHeader(Now(), StallWait())) throw EQvlEngine(108, TQvlArgs{});
}

void TQvlLockFile::LeaveHeader() {
  if (FEntered <= 0) {
    FEntered = 0;
    return;
  }
  if (--FEntered == 0 && FNetFile) FFileSystem->UnlockFile(FNetFile->Handle(), 0, 4, true);
}

// ---- sessions -------------------------------------------------------------------------------

bool TQvlLockFile::HeaderPlausible() const {
  const THeader& h = FHeader;
  if (h.Tag != Tag || h.Version != Version) return false;
  if (h.ItemCount < 0 || h.SessionCount < 0 || h.SessionCount > h.ItemCount) return false;
  if (h.ReadLocks < 0 || h.ReadLocks > h.ItemCount) return false;
  if (h.UpgradeLocks < 0 || h.WriteLocks < 0) return false;
  if (h.LockWaiters < 0 || h.LockWaiters > h.ItemCount) return false;
  if (h.WriteWaiters < 0 || h.WriteWaiters > h.LockWaiters) return false;
  return !ImpossibleMix(h.ReadLocks, h.UpgradeLocks, h.WriteLocks);
}

bool TQvlLockFile::SlotAlive(int32_t slot) {
  const int64_t pos = SlotPos(slot) + VitalSignOffset;
  const int32_t r = FFileSystem->TestLock(FNetFile->Handle(), pos, pos + 1);
  if (r < 0) throw EQvlEngine(110, TQvlArgs{});
  return r > 0;
}

bool TQvlLockFile::ValidateSessions(bool* corrected) {
  const int64_t size = LockFileSize();
  const int32_t count = FileSlotCount(size);
  if (size > SlotPos(count)) {
    // A slot cut short (an append that never finished) or bytes beyond the last slot.
    try {
      FFileSystem->SetFileSize(FNetFile->Handle(), SlotPos(count));
    } catch (const std::exception&) {
      throw EQvlEngine(3, TQvlArgs{ExtractFileName(FLockFileName)});
    }
  }
  const std::vector<TSlot> slots = ReadSlots(count);
  THeader h = FHeader;
  h.Tag = Tag;
  h.Version = Version;
  int32_t sessions = 0, waiters = 0, writeWaiters = 0, reads = 0, upgrades = 0, writes = 0;
  bool removed = false;
  for (int32_t i = 0; i < count; ++i) {
    const bool own = i == FSessionDataPos;
    const TSlot& s = own ? FSessionLockData : slots[size_t(i)];
    if (s.Id == 0) continue;
    if (!own && !SlotAlive(i)) {
      const uint8_t zeros[SlotSize] = {};
      WriteBytes(SlotPos(i), zeros, SlotSize);
      removed = true;
      continue;
    }
    if (s.TableLock > tltWrite) throw EQvlEngine(109, TQvlArgs{});
    ++sessions;
    if (s.DesiredLock != 0) ++waiters;
    if (s.DesiredLock == tltWrite) ++writeWaiters;
    reads += s.TableLock == tltRead;
    upgrades += s.TableLock == tltUpgrade;
    writes += s.TableLock == tltWrite;
  }
  if (ImpossibleMix(reads, upgrades, writes)) throw EQvlEngine(109, TQvlArgs{});
  h.ItemCount = int16_t(count);
  h.SessionCount = int16_t(sessions);
  h.LockWaiters = int16_t(waiters);
  h.WriteWaiters = int16_t(writeWaiters);
  h.ReadLocks = int16_t(reads);
  h.UpgradeLocks = int16_t(upgrades);
  h.WriteLocks = int16_t(writes);
  // An upgrade or write lock ended without its release reaching the header (a dead
  // session, a failed write): its changes count as a change of the table.
  if (h.UpgradeLocks < FHeader.UpgradeLocks || h.WriteLocks < FHeader.WriteLocks || removed)
    ++h.ChangeCount;
  uint8_t before[HeaderSize], after[HeaderSize];
  EncodeHeader(FHeader, before);
  EncodeHeader(h, after);
  const bool differs = !std::equal(before, before + HeaderSize, after);
  if (differs) {
    WriteBytes(0, after, HeaderSize);
    FHeader = h;
  }
  if (corrected) *corrected = differs;
  if (removed) FHijacked = true;
  return removed;
}

void TQvlLockFile::Repair() {
  FSessionLockData.TableLock = FTableLock;
  FSessionLockData.DesiredLock = FDesiredLock;
  FNeedsRepair = true;
  WriteOwnSlot();
  ValidateSessions();
  FNeedsRepair = false;
}

// ---- logging in and out ---------------------------------------------------------------------

void TQvlLockFile::OpenLockFile(uint32_t start, uint32_t waitMs) {
  // The first tries (open, open after making the folder, open again after a deletion) run
  // whatever the clock says, so that a login slowed down by a busy machine is not refused.
  for (int32_t attempt = 0;; ++attempt) {
    if (attempt >= 3 && Now() - start > waitMs) throw EQvlEngine(106, TQvlArgs{});
    // A missing file is made empty and opened at once; the header is written under the
    // header lock by whoever takes it first, so a creator killed at any moment leaves
    // nothing that a login cannot complete.
    const int32_t handle = FFileSystem->OpenOrCreateFile(FLockFileName, OpenShared);
    if (!ThvFileSystem::IsValidHandle(handle)) {
      const int32_t error = FFileSystem->GetLastError();
      if (error == OS_ERROR_PATH_NOT_FOUND) {
        const std::string dir = DirectoryOf(FLockFileName);
        if (dir.empty() || !FFileSystem->ForcePath(dir))
          throw EQvlEngine(115, TQvlArgs{FLockFileName});
        continue;
      }
      if (error == OS_ERROR_ACCESS_DENIED || error == OS_ERROR_DISK_FULL)
        throw EQvlEngine(115, TQvlArgs{FLockFileName});
      // Held for a moment by a creator, or gone again between its making and the open.
      if (error != OS_ERROR_SHARING_VIOLATION && error != OS_ERROR_FILE_NOT_FOUND)
        throw EQvlEngine(106, TQvlArgs{});
      Pause();
      continue;
    }
    FNetFile = ThvFileSystemStream::CreateFromHandle(handle, *FFileSystem);
    if (!EnterHeader(start, waitMs)) {
      FNetFile.reset();
      throw EQvlEngine(103, TQvlArgs{FLockFileName});
    }
    // The last session deletes the file under the header lock: a file that is not the
    // one of that name any more was deleted while this handle waited for the lock.
    if (FFileSystem->IsFileNamed(handle, FLockFileName)) return;
    LeaveHeader();
    FNetFile.reset();
  }
}

void TQvlLockFile::OpenMoveFile() {
  FMovFile = std::make_unique<ThvFileSystemQvlStream>(*FFileSystem);
  for (int tries = 0;; ++tries) {
    if (FMovFile->ResetOrCreate(FMoveFileName, OpenShared) == 0) break;
    const int32_t error = FFileSystem->GetLastError();
    if (tries >= 100) throw EQvlEngine(106, TQvlArgs{});
    if (error == OS_ERROR_ACCESS_DENIED || error == OS_ERROR_PATH_NOT_FOUND ||
        error == OS_ERROR_DISK_FULL)
      throw EQvlEngine(115, TQvlArgs{FMoveFileName});
    if (error != OS_ERROR_SHARING_VIOLATION && error != OS_ERROR_FILE_NOT_FOUND)
      throw EQvlEngine(106, TQvlArgs{});
    Pause();
  }
  const int64_t size = FMovFile->Size();
  if (size < 0) throw EQvlEngine(2, TQvlArgs{ExtractFileName(FMoveFileName)});
  FMovePos = size - size % MoveEntrySize; // moves from before the login are not read
}

// Listed once logged in, unlisted before the slot is given up: an object found in the
// list holds the slot it names.
void TQvlLockFile::ListInProcess() {
  try {
    FProcessKey = FFileSystem->ExpandFileName(FLockFileName);
  } catch (const std::exception&) {
    FProcessKey = FLockFileName;
  }
  TInProcessSessions& list = InProcessSessions();
  std::lock_guard<std::mutex> lock(list.Mutex);
  list.Own().push_back(this);
  FListed = true;
}

// Never with the header lock held: a session asking the listed ones may be waiting, with
// the list locked, for a header lock of this file.
void TQvlLockFile::UnlistInProcess() {
  if (!FListed) return;
  TInProcessSessions& list = InProcessSessions();
  std::lock_guard<std::mutex> lock(list.Mutex);
  std::erase(list.Own(), this);
  FListed = false;
}

std::vector<int32_t> TQvlLockFile::SlotsInTheWay(TQvlTableLockType toLock) {
  std::vector<int32_t> inTheWay;
  const std::vector<TSlot> slots = ReadSlots(FileSlotCount(LockFileSize()));
  for (size_t i = 0; i < slots.size(); ++i) {
    const TSlot& s = slots[i];
    if (int32_t(i) == FSessionDataPos || s.Id == 0) continue;
    bool blocks;
    switch (toLock) {
    case tltRead:
      blocks = s.TableLock == tltWrite || s.DesiredLock == tltWrite; // a waiting writer too
      break;
    case tltUpgrade:
      blocks = s.TableLock >= tltUpgrade;
      break;
    case tltWrite:
      blocks = s.TableLock != tltNone;
      break;
    default: // a record lock: refused while another session holds the write lock
      blocks = s.TableLock == tltWrite;
      break;
    }
    if (blocks) inTheWay.push_back(int32_t(i));
  }
  return inTheWay;
}

bool TQvlLockFile::DeferredOnlyInTheWay(const std::vector<int32_t>& slots, bool& otherProcess) {
  otherProcess = false;
  if (slots.empty()) return false;
  TInProcessSessions& list = InProcessSessions();
  // Held while the holders are asked, so that none logs out meanwhile; a holder only ever
  // tries its table's mutex, so nobody waits on this one in a circle.
  std::lock_guard<std::mutex> lock(list.Mutex);
  bool deferredOnly = true;
  for (int32_t slot : slots) {
    TQvlLockFile* holder = nullptr;
    for (TQvlLockFile* file : list.Own())
      if (file != this && file->FSessionDataPos == slot && file->FProcessKey == FProcessKey)
        holder = file;
    if (holder) {
      if (!holder->OnReleaseDeferred || holder->OnReleaseDeferred() == TQvlDeferredRelease::Held)
        deferredOnly = false;
      continue;
    }
    // Another process (or a copy of this one's sessions in a forked process, which answers
    // nothing and is waited for as a stopped holder).
    otherProcess = true;
    Request(slot);
    const int64_t sign = InUseBase + slot;
    if (FFileSystem->TestLock(FNetFile->Handle(), sign, sign + 1) != 0) deferredOnly = false;
  }
  return deferredOnly;
}

void TQvlLockFile::Request(int32_t slot) {
  if (!FNetFile || FSessionDataPos < 0 ||
      std::find(FRequested.begin(), FRequested.end(), slot) != FRequested.end())
    return;
  const int64_t pos = RequestBase + int64_t(slot) * MaxSlots + FSessionDataPos;
  // Refused only while a session of this slot number that logged out is still asking
  // through a handle of another process, which no waiter can be: no request then.
  if (FFileSystem->LockFile(FNetFile->Handle(), pos, pos + 1, true) > 0) FRequested.push_back(slot);
}

void TQvlLockFile::WithdrawRequests() {
  if (FNetFile)
    for (int32_t slot : FRequested) {
      const int64_t pos = RequestBase + int64_t(slot) * MaxSlots + FSessionDataPos;
      FFileSystem->UnlockFile(FNetFile->Handle(), pos, pos + 1, true);
    }
  FRequested.clear();
}

bool TQvlLockFile::RequestPending() {
  if (!FNetFile || FSessionDataPos < 0) return false;
  const int64_t first = RequestBase + int64_t(FSessionDataPos) * MaxSlots;
  return FFileSystem->TestLock(FNetFile->Handle(), first, first + MaxSlots) > 0;
}

void TQvlLockFile::SetInUseSign(bool inUse) {
  if (inUse == FInUseSign || !FNetFile || FSessionDataPos < 0) return;
  const int64_t sign = InUseBase + FSessionDataPos;
  if (inUse) {
    FInUseSign = FFileSystem->LockFile(FNetFile->Handle(), sign, sign + 1, true) > 0;
  } else {
    FFileSystem->UnlockFile(FNetFile->Handle(), sign, sign + 1, true);
    FInUseSign = false;
  }
}

uint32_t TQvlLockFile::StallWait() const {
  return std::max<uint32_t>(uint32_t(std::max(FLockingTimeout, 0)), StallWaitMs);
}

void TQvlLockFile::CloseFiles() {
  UnlistInProcess();
  FMovFile.reset();
  FNetFile.reset(); // closing the handle ends its byte-range locks
  FEntered = 0;
  FSessionDataPos = -1;
  FTableLock = tltNone;
  FDesiredLock = tltNone;
  FExclusive = false;
  FNeedsRepair = false;
  FAloneInWrite = false;
  FEditUnwritten = false;
  FInUseSign = false; // closing the handle ended its byte-range locks
  FRequested.clear();
  FMoveEnd = -1;
}

void TQvlLockFile::LogIn(const std::string& baseFileName, int16_t tableLevel, bool isRelTable) {
  TOperation op(*this);
  if (FNetFile) LogOut();
  if (FSessionId == 0) throw EQvlEngine(107, TQvlArgs{});
  const std::string stem = FoldLastPart(baseFileName);
  FLockFileName = TableFileName(stem, tfkLock, tableLevel, isRelTable);
  FMoveFileName = TableFileName(stem, tfkMoveLog, tableLevel, isRelTable);
  const uint32_t start = Now();
  const uint32_t waitMs =
      std::max<uint32_t>(uint32_t(std::max(FLockingTimeout, 0)), MinLoginWaitMs);
  OpenLockFile(start, waitMs);
  int32_t slot = -1;
  try {
    if (LockFileSize() < HeaderSize) {
      // A lock file whose creator never wrote its header: nobody can be logged in.
      FHeader = THeader{};
      FHeader.Tag = Tag;
      FHeader.Version = Version;
      WriteHeader();
    } else {
      ReadHeader();
    }
    if (FHeader.Tag != Tag || FHeader.Version != Version)
      throw EQvlEngine(185, TQvlArgs{FLockFileName});
    ValidateSessions();
    const int32_t count = FHeader.ItemCount;
    const std::vector<TSlot> slots = ReadSlots(count);
    slot = count;
    for (int32_t i = 0; i < count; ++i)
      if (slots[size_t(i)].Id == 0) {
        slot = i;
        break;
      }
    if (slot >= MaxSlots) throw EQvlEngine(106, TQvlArgs{});
    // The vital sign is locked before the slot is filled, so that a filled slot is never
    // taken for a dead one.
    const int64_t vital = SlotPos(slot) + VitalSignOffset;
    const int32_t locked = FFileSystem->LockFile(FNetFile->Handle(), vital, vital + 1, true);
    if (locked < 0) throw EQvlEngine(110, TQvlArgs{});
    if (locked == 0) throw EQvlEngine(106, TQvlArgs{});
    TSlot s;
    s.Id = FSessionId;
    s.Name = Utf8ToAnsi(FSessionName).substr(0, NameSize);
    THeader h = FHeader;
    ++h.SessionCount;
    if (slot == count) h.ItemCount = int16_t(count + 1);
    uint8_t bytes[SlotSize];
    EncodeSlot(s, bytes);
    bytes[VitalSignOffset] = 255;
    WriteHeaderAs(h);
    WriteBytes(SlotPos(slot), bytes, SlotSize);
    FSessionDataPos = slot;
    FSessionLockData = s;
    FTableLock = tltNone;
    FDesiredLock = tltNone;
    FChangeCount = 0;
    OpenMoveFile();
  } catch (const EQvlEngine&) {
    CloseFiles();
    throw;
  } catch (const std::exception&) {
    CloseFiles();
    throw EQvlEngine(106, TQvlArgs{});
  }
  LeaveHeader();
  ListInProcess();
  op.Finish();
}

void TQvlLockFile::LogOut() {
  UnlistInProcess();
  if (!FNetFile) {
    CloseFiles();
    return;
  }
  bool last = false;
  bool entered = false;
  if (LoggedIn()) {
    try {
      entered = EnterHeader(Now(), StallWait());
    } catch (const std::exception&) {
    }
  }
  if (entered) {
    try {
      const int64_t vital = SlotPos(FSessionDataPos) + VitalSignOffset;
      FFileSystem->UnlockFile(FNetFile->Handle(), vital, vital + 1, true);
      const uint8_t zeros[SlotDataSize] = {};
      WriteBytes(SlotPos(FSessionDataPos), zeros, SlotDataSize);
      FSessionDataPos = -1;
      FHeader.SessionCount = Less(FHeader.SessionCount);
      try {
        WriteHeader();
      } catch (const EQvlEngine&) {
      }
      ValidateSessions();
      last = FHeader.SessionCount <= 0;
    } catch (const std::exception&) {
      last = false; // the slot stays for the others to clear as a dead session's
    }
    FHijacked = false; // the closing table rolls back nothing; the next open does
    if (last) {
      // Deleted under the header lock: a session waiting for it on this file finds the
      // file gone once it has the lock and opens the name again.
      FMovFile.reset();
      FFileSystem->DeleteFile(FMoveFileName);
      FFileSystem->DeleteFile(FLockFileName);
    }
  }
  CloseFiles();
}

// ---- table locks ----------------------------------------------------------------------------

void TQvlLockFile::Release(TQvlTableLockType lock, THeader& h, bool& changed) {
  switch (lock) {
  case tltRead:
    h.ReadLocks = Less(h.ReadLocks);
    break;
  case tltUpgrade:
    h.UpgradeLocks = 0;
    ++h.ChangeCount;
    changed = true;
    break;
  case tltWrite:
    h.WriteLocks = 0;
    ++h.ChangeCount;
    changed = true;
    break;
  default:
    break;
  }
}

bool TQvlLockFile::TryConvert(TQvlTableLockType fromLock, TQvlTableLockType toLock, THeader& h,
                              bool& changed) {
  THeader t = h;
  bool released = false;
  switch (toLock) {
  case tltRead:
    if (fromLock != tltNone || t.WriteLocks != 0 || t.WriteWaiters != 0) return false;
    ++t.ReadLocks;
    break;
  case tltUpgrade:
    if (fromLock == tltRead) {
      if (t.UpgradeLocks + t.WriteLocks != 0) return false;
      Release(tltRead, t, released);
    } else if (fromLock != tltNone) {
      return false;
    }
    if (t.UpgradeLocks != 0 || t.WriteLocks != 0) return false;
    t.UpgradeLocks = 1;
    break;
  case tltWrite:
    if (fromLock == tltRead || fromLock == tltUpgrade) {
      if (t.ReadLocks + t.UpgradeLocks + t.WriteLocks > 1) return false;
      Release(fromLock, t, released);
    } else if (fromLock != tltNone) {
      return false;
    }
    if (t.ReadLocks != 0 || t.UpgradeLocks != 0 || t.WriteLocks != 0) return false;
    t.WriteLocks = 1;
    break;
  default:
    return false;
  }
  h = t;
  changed = released;
  return true;
}

void TQvlLockFile::WriteHeaderAs(const THeader& h) {
  const THeader old = FHeader;
  FHeader = h;
  try {
    WriteHeader();
  } catch (...) {
    FHeader = old;
    throw;
  }
}

void TQvlLockFile::WriteOwnSlotAs(const TSlot& slot) {
  const TSlot old = FSessionLockData;
  FSessionLockData = slot;
  try {
    WriteOwnSlot();
  } catch (...) {
    FSessionLockData = old;
    throw;
  }
}

void TQvlLockFile::CommitGrant(const THeader& h, const TSlot& slot, bool ownChange) {
  WriteHeaderAs(h);
  if (ownChange) FChangeCount = h.ChangeCount; // own changes never count as foreign
  try {
    WriteOwnSlotAs(slot);
  } catch (...) {
    FNeedsRepair = true; // the header claims what the slot does not hold
    throw;
  }
  FTableLock = TQvlTableLockType(slot.TableLock);
  if (FTableLock == tltWrite && h.SessionCount <= 1) FAloneInWrite = true;
  FMoveEnd = -1; // others may have logged moves before this lock
}

void TQvlLockFile::CommitRelease(const THeader& h, const TSlot& slot, bool ownChange) {
  WriteOwnSlotAs(slot);
  FTableLock = TQvlTableLockType(slot.TableLock);
  if (FTableLock != tltWrite) FAloneInWrite = false;
  FMoveEnd = -1;
  try {
    WriteHeaderAs(h);
  } catch (const EQvlEngine&) {
    // The slot is released; the header still claims the lock until it is recounted.
    FNeedsRepair = true;
    return;
  }
  if (ownChange) FChangeCount = h.ChangeCount;
}

bool TQvlLockFile::LockTable(TQvlTableLockType fromLock, TQvlTableLockType toLock, bool immediate) {
  TOperation op(*this);
  fromLock = FTableLock; // the counts follow what the slot holds, whatever the caller thinks
  if (toLock == fromLock && LoggedIn()) return true;
  const uint32_t start = Now();
  THeaderGuard guard(*this);
  guard.EnterLoggedIn();
  THeader h = FHeader;
  bool changed = false;
  if (TryConvert(fromLock, toLock, h, changed)) {
    TSlot s = FSessionLockData;
    s.TableLock = toLock;
    CommitGrant(h, s, changed);
    guard.Leave();
    op.Finish();
    return true;
  }
  if (immediate) {
    guard.Leave();
    op.Finish();
    return false;
  }
  // Announce the wait: a waiting writer keeps new readers out.
  h = FHeader;
  ++h.LockWaiters;
  if (toLock == tltWrite) ++h.WriteWaiters;
  TSlot waiting = FSessionLockData;
  waiting.DesiredLock = toLock;
  CommitGrant(h, waiting, false);
  FDesiredLock = toLock;
  bool granted = false;
  try {
    const uint32_t timeout = uint32_t(std::max(FLockingTimeout, 0));
    // While only locks kept for the deferred unlock are in the way, their release is
    // waited out whatever the time-out: this process's as long as a header-lock wait,
    // another process's as long as a stopped holder's.
    // The holders in the way are looked at once at least, however short the time-out: a
    // lock kept only for the deferred unlock is asked back even by a session that waits 0 ms
    // (one that holds its lock in use refuses such a session at once, as before).
    bool deferredOnly = false, otherProcess = false, looked = false;
    for (;;) {
      const uint32_t waited = Now() - start;
      const uint32_t bound = otherProcess ? StallWait() : HeaderWaitMs;
      if (looked && waited >= timeout && !(deferredOnly && waited < bound)) break;
      const std::vector<int32_t> inTheWay = SlotsInTheWay(toLock);
      guard.Leave();
      deferredOnly = DeferredOnlyInTheWay(inTheWay, otherProcess);
      if (!looked && !deferredOnly && waited >= timeout) {
        guard.EnterLoggedIn();
        break;
      }
      looked = true;
      Pause();
      guard.EnterLoggedIn();
      h = FHeader;
      if ((granted = TryConvert(fromLock, toLock, h, changed))) break;
    }
    WithdrawRequests();
    // The last chance: dead sessions cleared, or counts that claimed more than the live
    // slots hold (a release that never reached the header) corrected.
    bool corrected = false;
    if (!granted && (ValidateSessions(&corrected) || corrected)) {
      h = FHeader;
      granted = TryConvert(fromLock, toLock, h, changed);
    }
    if (!granted) {
      h = FHeader;
      changed = false;
    }
    h.LockWaiters = Less(h.LockWaiters);
    if (toLock == tltWrite) h.WriteWaiters = Less(h.WriteWaiters);
    TSlot s = FSessionLockData;
    s.DesiredLock = 0;
    FDesiredLock = tltNone;
    if (granted) {
      s.TableLock = toLock;
      CommitGrant(h, s, changed);
    } else {
      CommitRelease(h, s, false);
    }
  } catch (...) {
    WithdrawRequests();
    FDesiredLock = tltNone;
    FNeedsRepair = true;
    throw;
  }
  guard.Leave();
  op.Finish();
  return granted;
}

void TQvlLockFile::UnlockTable(TQvlTableLockType fromLock, TQvlTableLockType toLock) {
  TOperation op(*this);
  THeaderGuard guard(*this);
  guard.EnterLoggedIn();
  fromLock = FTableLock;
  THeader h = FHeader;
  bool changed = false;
  Release(fromLock, h, changed);
  if (toLock == tltRead) ++h.ReadLocks;
  if (toLock == tltUpgrade) h.UpgradeLocks = 1;
  if (toLock == tltWrite) h.WriteLocks = 1;
  TSlot s = FSessionLockData;
  s.TableLock = toLock;
  CommitRelease(h, s, changed);
  guard.Leave();
  op.Finish();
}

bool TQvlLockFile::UnlockTableIfRequired(TQvlTableLockType fromLock, TQvlTableLockType toLock) {
  TOperation op(*this);
  THeaderGuard guard(*this);
  guard.EnterLoggedIn();
  const bool required = FHeader.LockWaiters > 0;
  if (required) UnlockTable(fromLock, toLock);
  guard.Leave();
  op.Finish();
  return required;
}

bool TQvlLockFile::LockExclusive() {
  TOperation op(*this);
  if (FExclusive) return true;
  THeaderGuard guard(*this);
  guard.EnterLoggedIn();
  bool granted = false;
  try {
    ValidateSessions();
    granted = FHeader.SessionCount == 1;
  } catch (const EQvlEngine&) {
    granted = false;
  }
  if (granted) {
    guard.Keep(); // every other session waits for the header lock until UnlockExclusive
    FExclusive = true;
  } else {
    guard.Leave();
  }
  op.Finish();
  return granted;
}

void TQvlLockFile::UnlockExclusive() {
  if (!FExclusive) return;
  FExclusive = false;
  LeaveHeader();
}

// ---- record edit locks ----------------------------------------------------------------------

bool TQvlLockFile::RecordFree(int32_t recordNo) {
  if (FHeader.WriteLocks != 0 && FTableLock != tltWrite) return false;
  // The header counts every filled slot (it is written before a slot is filled and after
  // one is emptied, and a recount clears the dead ones with it): alone, no other slot can
  // hold the record, and the slots need not be read.
  if (FHeader.SessionCount <= 1) return true;
  const std::vector<TSlot> slots = ReadSlots(FileSlotCount(LockFileSize()));
  for (size_t i = 0; i < slots.size(); ++i)
    if (int32_t(i) != FSessionDataPos && slots[i].Id != 0 && slots[i].EditRecNo == recordNo)
      return false;
  return true;
}

void TQvlLockFile::SetEditRecord(int32_t recordNo) {
  TSlot s = FSessionLockData;
  s.EditRecNo = recordNo;
  WriteOwnSlotAs(s);
}

bool TQvlLockFile::EditRecordInMemory(int32_t recordNo) {
  if (!FAloneInWrite || FTableLock != tltWrite || !LoggedIn()) return false;
  FSessionLockData.EditRecNo = recordNo;
  FEditUnwritten = true;
  return true;
}

bool TQvlLockFile::LockRecord(int32_t recordNo) {
  TOperation op(*this);
  if (recordNo < 1) return false; // 0 means no record in a slot
  if (EditRecordInMemory(recordNo)) return true;
  THeaderGuard guard(*this);
  bool granted = false;
  const uint32_t start = Now();
  struct TWithdrawal {
    TQvlLockFile& Owner;
    ~TWithdrawal() { Owner.WithdrawRequests(); }
  } withdrawal{*this};
  for (int attempt = 0; attempt < 3 && !granted; ++attempt) {
    guard.EnterLoggedIn();
    bool corrected = false;
    if (attempt == 2 && !ValidateSessions(&corrected) && !corrected) {
      guard.Leave();
      break;
    }
    if ((granted = RecordFree(recordNo))) SetEditRecord(recordNo);
    // A write lock that a session keeps only for the deferred unlock is asked back and
    // waited out; the attempt does not count.
    const bool writerInTheWay = !granted && FHeader.WriteLocks != 0 && FTableLock != tltWrite;
    const std::vector<int32_t> writers =
        writerInTheWay ? SlotsInTheWay(tltNone) : std::vector<int32_t>();
    guard.Leave();
    // (An edit lock has no time-out of its own: a silent holder is waited for StallWaitMs.)
    bool otherProcess = false;
    if (writerInTheWay && DeferredOnlyInTheWay(writers, otherProcess) &&
        Now() - start < (otherProcess ? StallWaitMs : HeaderWaitMs)) {
      Pause();
      attempt = -1;
      continue;
    }
    if (!granted && attempt == 0) Pause();
  }
  op.Finish();
  return granted;
}

void TQvlLockFile::UnlockRecord(int32_t) {
  TOperation op(*this);
  if (EditRecordInMemory(0)) return;
  THeaderGuard guard(*this);
  guard.EnterLoggedIn();
  SetEditRecord(0);
  guard.Leave();
  op.Finish();
}

void TQvlLockFile::SwitchRecordLock(int32_t fromRecNo, int32_t toRecNo) {
  // Holding the write lock alone, no other session holds an edit record (taking one needs
  // the table's read lock): only the own one can be the moved record, kept in memory.
  if (FAloneInWrite && FTableLock == tltWrite && LoggedIn()) {
    if (FSessionLockData.EditRecNo == fromRecNo) EditRecordInMemory(toRecNo);
    return;
  }
  TOperation op(*this);
  THeaderGuard guard(*this);
  guard.EnterLoggedIn();
  const std::vector<TSlot> slots = ReadSlots(FileSlotCount(LockFileSize()));
  for (size_t i = 0; i < slots.size(); ++i) {
    if (int32_t(i) == FSessionDataPos) {
      if (FSessionLockData.EditRecNo == fromRecNo) SetEditRecord(toRecNo);
    } else if (slots[i].Id != 0 && slots[i].EditRecNo == fromRecNo) {
      uint8_t bytes[4];
      StoreLE<int32_t>(bytes, toRecNo);
      WriteBytes(SlotPos(int32_t(i)) + 51, bytes, 4); // only the edit record of that slot
    }
  }
  guard.Leave();
  op.Finish();
}

int32_t TQvlLockFile::GetLockedRecord() {
  if (!LoggedIn()) return 0;
  // Only the holder of the write lock moves records: while this session holds it, the
  // record is where this session put it.
  if (FAloneInWrite && FTableLock == tltWrite) return FSessionLockData.EditRecNo;
  TOperation op(*this);
  THeaderGuard guard(*this);
  guard.EnterLoggedIn(); // another session may have moved it
  const int32_t recordNo = FSessionLockData.EditRecNo;
  guard.Leave();
  op.Finish();
  return recordNo;
}

// ---- changes, indexes, usage ----------------------------------------------------------------

bool TQvlLockFile::CheckUpdate() {
  TOperation op(*this);
  THeaderGuard guard(*this);
  guard.EnterLoggedIn();
  const bool changed = FHeader.ChangeCount > FChangeCount;
  guard.Leave();
  op.Finish();
  return changed;
}

void TQvlLockFile::WriteIndexCount(int16_t indexCount) {
  TOperation op(*this);
  THeaderGuard guard(*this);
  guard.EnterLoggedIn();
  THeader h = FHeader;
  h.IndexCount = indexCount;
  WriteHeaderAs(h);
  guard.Leave();
  op.Finish();
}

int16_t TQvlLockFile::ReadLockWaiters() {
  TOperation op(*this);
  THeaderGuard guard(*this);
  guard.EnterLoggedIn();
  const int16_t waiters = FHeader.LockWaiters;
  guard.Leave();
  op.Finish();
  return waiters;
}

int16_t TQvlLockFile::ReadSessionCount() {
  TOperation op(*this);
  THeaderGuard guard(*this);
  guard.EnterLoggedIn();
  const int16_t sessions = FHeader.SessionCount;
  guard.Leave();
  op.Finish();
  return sessions;
}

void TQvlLockFile::GetLockInfo(TQvlTableUsage& tableUsage) {
  TOperation op(*this);
  THeaderGuard guard(*this);
  guard.EnterLoggedIn();
  const THeader& h = FHeader;
  const int32_t slots = std::min({int32_t(std::max<int16_t>(h.ItemCount, 0)),
                                  FileSlotCount(LockFileSize()), TQvlTableUsage::MaxUsers});
  tableUsage = TQvlTableUsage{};
  tableUsage.ItemCount = slots;
  tableUsage.UserCount = h.SessionCount;
  tableUsage.ReadCount = h.ReadLocks;
  tableUsage.UpgradeCount = h.UpgradeLocks;
  tableUsage.WriteCount = h.WriteLocks;
  tableUsage.WaitCount = h.LockWaiters;
  tableUsage.WaitWriteCount = h.WriteWaiters;
  tableUsage.UpdateCount = int32_t(uint32_t(uint64_t(h.ChangeCount)));
  for (const TSlot& s : ReadSlots(slots)) {
    TQvlUserInfo info;
    info.Name = s.Name;
    info.Id = int32_t(uint32_t(uint64_t(s.Id)));
    info.InUse = s.Id != 0;
    info.Lock = s.TableLock == tltWrite ? -1 : s.TableLock;
    // The own edit record as this session holds it (it may not be written yet).
    info.EditRecNo = int32_t(tableUsage.UserInfo.size()) == FSessionDataPos
                         ? FSessionLockData.EditRecNo
                         : s.EditRecNo;
    tableUsage.UserInfo.push_back(std::move(info));
  }
  guard.Leave();
  op.Finish();
}

// ---- record-move log ------------------------------------------------------------------------

void TQvlLockFile::AddRecordMove(int32_t fromRecNo, int32_t toRecNo) {
  if (!FMovFile) throw EQvlEngine(106, TQvlArgs{});
  // Only the holder of the write lock logs moves: holding it alone, the end this session
  // wrote last is the log's end, and a run of deletes asks the file's size once.
  const bool alone = FAloneInWrite && FTableLock == tltWrite;
  int64_t pos = alone ? FMoveEnd : -1;
  if (pos < 0) {
    const int64_t size = FMovFile->Size();
    if (size < 0) throw EQvlEngine(2, TQvlArgs{ExtractFileName(FMoveFileName)});
    // An entry cut short by a writer that died is overwritten.
    pos = size - size % MoveEntrySize;
  }
  uint8_t entry[MoveEntrySize];
  StoreLE<int32_t>(entry, toRecNo);
  StoreLE<int32_t>(entry + 4, fromRecNo);
  FMoveEnd = -1;
  if (FMovFile->WriteNBytes(pos, MoveEntrySize, entry, false) != 0)
    throw EQvlEngine(3, TQvlArgs{ExtractFileName(FMoveFileName)});
  FMovePos = pos + MoveEntrySize; // the own entry is not read back
  if (alone) FMoveEnd = FMovePos;
}

bool TQvlLockFile::ReadRecordMove(int32_t& fromRecNo, int32_t& toRecNo) {
  if (!FMovFile) return false;
  const int64_t size = FMovFile->Size();
  if (size < 0) throw EQvlEngine(2, TQvlArgs{ExtractFileName(FMoveFileName)});
  if (FMovePos + MoveEntrySize > size) return false;
  uint8_t entry[MoveEntrySize];
  if (FMovFile->ReadNBytes(FMovePos, MoveEntrySize, entry, false) != 0)
    throw EQvlEngine(2, TQvlArgs{ExtractFileName(FMoveFileName)});
  FMovePos += MoveEntrySize;
  toRecNo = LoadLE<int32_t>(entry);
  fromRecNo = LoadLE<int32_t>(entry + 4);
  if (toRecNo < 1 || fromRecNo < 1)
    throw EQvlEngine(52, TQvlArgs{"record-move log " + FMoveFileName});
  return true;
}
