/*
 * Reads and writes one named file at given positions and reports failures as negated codes, with
 * the last one kept in FError. Reset, ResetOrCreate and Rewrite set the name and mode; later
 * operations reopen the file through EnsureOpen if a failed transfer closed it. The whole-file
 * lock is counted, and while the count is above zero the handle stays open after errors. Range
 * locks are passed straight to the file system and are not counted.
 */
#include "QvlStream.h"

#include "OsFile.h"
#include "OsRandom.h"
#include "OsTime.h"
#include "hvCrypt.h"
#include "hvFileSystem.h"

#include <cstring>
#include <random>

TQvlStream::~TQvlStream() = default;

// The file system is not owned and must outlive the stream, whose destructor still closes through
// it.
ThvFileSystemQvlStream::ThvFileSystemQvlStream(ThvFileSystem& fileSystem)
    : LockWait(OsSleep), FFileSystem(&fileSystem) {}

ThvFileSystemQvlStream::~ThvFileSystemQvlStream() {
  Close();
}

bool ThvFileSystemQvlStream::IsOpen() const {
  return ThvFileSystem::IsValidHandle(FHandle);
}

int16_t ThvFileSystemQvlStream::EnsureOpen() {
  // FError is left as it was when the file is already open.
  if (IsOpen()) return 0;
  FHandle = FFileSystem->OpenFile(FFileName, static_cast<uint32_t>(FFileMode));
  return IsOpen() ? 0 : SetError(qsOpenError);
}

void ThvFileSystemQvlStream::CloseAfterError() {
  if (FLockCount > 0 || !IsOpen()) return;
  FFileSystem->CloseFile(FHandle);
  FHandle = -1;
}

int16_t ThvFileSystemQvlStream::Reset(const std::string& name, int32_t access) {
  Close();
  FFileName = name;
  FFileMode = access;
  FError = 0;
  return EnsureOpen();
}

int16_t ThvFileSystemQvlStream::ResetOrCreate(const std::string& name, int32_t access) {
  Close();
  FFileName = name;
  FFileMode = access;
  FError = 0;
  FHandle = FFileSystem->OpenOrCreateFile(FFileName, static_cast<uint32_t>(FFileMode));
  return IsOpen() ? 0 : SetError(qsOpenError);
}

int16_t ThvFileSystemQvlStream::Rewrite(const std::string& name, int32_t access,
                                        TQvlLowFileRights) {
  // Closing first also ends a held lock, so FFileMode cannot change between a Lock and its Unlock.
  Close();
  FFileName = name;
  FFileMode = access;
  FError = 0;
  const int32_t created = FFileSystem->CreateFile(name);
  if (!ThvFileSystem::IsValidHandle(created)) return SetError(qsWriteError);
  // The handle from creation is given up so that the file is reopened with the access asked for.
  FFileSystem->CloseFile(created);
  return EnsureOpen();
}

int16_t ThvFileSystemQvlStream::Close() {
  if (IsOpen()) {
    FFileSystem->CloseFile(FHandle);
    FHandle = -1;
    FLockCount = 0; // the handle's locks ended with it
  }
  return SetError(qsOk);
}

int16_t ThvFileSystemQvlStream::ReadNBytes(int64_t ab, int32_t n, void* v, bool encrypted) {
  if (EnsureOpen() < 0) return -FError;
  const int32_t got = FFileSystem->FileRead(FHandle, ab, v, n);
  // Any count other than n is a failure: 10 bytes out of 16 do not pass as a short read, and v is
  // then not deciphered.
  if (got == n) {
    if (encrypted && FEncryption) FEncryption->DecryptBlock(v, n);
    return SetError(qsOk);
  }
  // The error is fetched before CloseAfterError, so that it belongs to the read and not to the
  // close. A lock violation leaves the file open for another try.
  if (FFileSystem->GetLastError() == OS_ERROR_LOCK_VIOLATION) return SetError(qsLockViolation);
  CloseAfterError();
  return SetError(qsReadError);
}

int16_t ThvFileSystemQvlStream::Transfer(int64_t ab, int32_t n, const void* v, bool encrypted) {
  if (EnsureOpen() < 0) return -FError;
  const void* data = v;
  if (encrypted && FEncryption) {
    if (FEncryptBuffer.size() < static_cast<size_t>(n)) FEncryptBuffer.resize(n);
    // The cipher works in place, so it gets a copy and the caller's data stays plain. The buffer
    // grows to the largest block and is reused.
    std::memcpy(FEncryptBuffer.data(), v, static_cast<size_t>(n));
    FEncryption->EncryptBlock(FEncryptBuffer.data(), n);
    data = FEncryptBuffer.data();
  }
  if (FFileSystem->FileWrite(FHandle, ab, data, n) == n) return SetError(qsOk);
  if (FFileSystem->GetLastError() == OS_ERROR_LOCK_VIOLATION) return SetError(qsLockViolation);
  CloseAfterError();
  return SetError(qsWriteError);
}

int16_t ThvFileSystemQvlStream::WriteNBytes(int64_t ab, int32_t n, const void* v, bool encrypted) {
  return Transfer(ab, n, v, encrypted);
}

int16_t ThvFileSystemQvlStream::TestNBytes(int64_t ab, int32_t n, const void* v) {
  return Transfer(ab, n, v, false);
}

int64_t ThvFileSystemQvlStream::Size() {
  if (EnsureOpen() < 0) return -FError;
  try {
    const int64_t size = FFileSystem->GetFileSize(FHandle);
    // A size is answered here instead of a code, so FError is cleared directly; a negative answer
    // is an error.
    FError = 0;
    return size;
  } catch (const std::exception&) {
    CloseAfterError();
    return SetError(qsReadError);
  }
}

int16_t ThvFileSystemQvlStream::Cut(int64_t pos) {
  if (EnsureOpen() < 0) return -FError;
  try {
    FFileSystem->SetFileSize(FHandle, pos);
  } catch (const std::exception&) {
    return SetError(qsWriteError);
  }
  return SetError(qsOk);
}

int16_t ThvFileSystemQvlStream::Erase() {
  return SetError(FFileSystem->DeleteFile(FFileName) ? qsOk : qsWriteError);
}

int16_t ThvFileSystemQvlStream::Lock() {
  FError = 0;
  // Only the outermost call reaches the file system; nested ones answer 1. The failure paths below
  // take the count back, so that a later Unlock does not release a lock that was never obtained.
  if (++FLockCount > 1) return 1;
  if (EnsureOpen() < 0) {
    --FLockCount;
    return -FError;
  }
  // A mode whose two low bits are 0 asks for a read lock, any other for a write lock; Unlock must
  // derive the same value.
  const bool forWrite = (FFileMode & 3) != 0;
  thread_local std::minstd_rand random(OsRandomSeed());
  for (int tries = 0; tries < 1000; ++tries) {
    const int32_t result = FFileSystem->LockFile(FHandle, 0, 1, forWrite);
    if (result > 0) return 0;
    if (result < 0) {
      --FLockCount;
      return SetError(qsLockError);
    }
    // The random part keeps waiting parties from retrying in step. At 100 to 199 ms each, 1000
    // waits last from 100 to 199 seconds.
    LockWait(100 + static_cast<uint32_t>(random() % 100));
  }
  --FLockCount;
  return SetError(qsLockViolation);
}

int16_t ThvFileSystemQvlStream::Unlock() {
  if (FLockCount <= 0) return 0;
  if (--FLockCount == 0 && IsOpen()) FFileSystem->UnlockFile(FHandle, 0, 1, (FFileMode & 3) != 0);
  return 0;
}

bool ThvFileSystemQvlStream::LockRange(int64_t startPos, int64_t length, bool forWrite) {
  if (EnsureOpen() < 0) return false;
  // The file system takes an end position, not a length: start 100 with length 20 passes 100 and
  // 120. There is one try and no waiting.
  return FFileSystem->LockFile(FHandle, startPos, startPos + length, forWrite) > 0;
}

void ThvFileSystemQvlStream::UnlockRange(int64_t startPos, int64_t length, bool forWrite) {
  if (IsOpen()) FFileSystem->UnlockFile(FHandle, startPos, startPos + length, forWrite);
}

bool ThvFileSystemQvlStream::IsRangeLocked(int64_t startPos, int64_t length) {
  // Probes by taking the write lock and releasing it at once. A file that cannot be opened also
  // counts as locked.
  if (!LockRange(startPos, length, true)) return true;
  UnlockRange(startPos, length, true);
  return false;
}
