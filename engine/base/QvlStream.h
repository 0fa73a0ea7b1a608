// Positioned byte streams for the engine's small sequential files (record-move log, redo
// log): error codes instead of exceptions, optional block encryption, whole-file and
// byte-range locks. ThvFileSystemQvlStream works over any engine file system.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TQvlEncryption;
class ThvFileSystem;

// Access rights for a created file; the file-system stream does not use them.
enum TQvlLowFileRight : uint8_t {
  lfrReadUser = 1,
  lfrWriteUser = 2,
  lfrReadGroup = 4,
  lfrWriteGroup = 8,
  lfrReadOthers = 16,
  lfrWriteOthers = 32
};
using TQvlLowFileRights = uint8_t;

// Error codes of a stream; operations return them negated.
enum : int16_t {
  qsOk = 0,
  qsOpenError = 1,
  qsReadError = 2,  // the file was closed
  qsWriteError = 3, // write (file closed), create, truncate or delete
  qsLockError = 6,
  qsLockViolation = 9 // a locked region, or the whole-file lock timed out
};

class TQvlStream {
public:
  virtual ~TQvlStream();

  int16_t Error() const { return FError; }
  // The cipher of encrypted transfers (not owned; nullptr for none).
  TQvlEncryption* Encryption() const { return FEncryption; }
  void SetEncryption(TQvlEncryption* value) { FEncryption = value; }

  virtual int16_t Reset(const std::string& name, int32_t access) = 0;
  virtual int16_t Rewrite(const std::string& name, int32_t access, TQvlLowFileRights rights) = 0;
  virtual int16_t Close() = 0;
  virtual int16_t ReadNBytes(int64_t ab, int32_t n, void* v, bool encrypted) = 0;
  virtual int16_t WriteNBytes(int64_t ab, int32_t n, const void* v, bool encrypted) = 0;
  // Writes n bytes at ab, never enciphered.
  virtual int16_t TestNBytes(int64_t ab, int32_t n, const void* v) = 0;
  virtual int64_t Size() = 0;
  virtual int16_t Cut(int64_t pos) = 0;
  virtual int16_t Erase() = 0;
  virtual int16_t Lock() = 0;
  virtual int16_t Unlock() = 0;
  virtual bool LockRange(int64_t startPos, int64_t length, bool forWrite) = 0;
  virtual void UnlockRange(int64_t startPos, int64_t length, bool forWrite) = 0;
  virtual bool IsRangeLocked(int64_t startPos, int64_t length) = 0;

protected:
  int16_t SetError(int16_t code) {
    FError = code;
    return static_cast<int16_t>(-code);
  }

  int16_t FError = 0;
  TQvlEncryption* FEncryption = nullptr;
  std::vector<uint8_t> FEncryptBuffer; // staging copy of enciphered writes
};

class ThvFileSystemQvlStream : public TQvlStream {
public:
  explicit ThvFileSystemQvlStream(ThvFileSystem& fileSystem);
  ~ThvFileSystemQvlStream() override;

  const std::string& FileName() const { return FFileName; }
  int32_t FileMode() const { return FFileMode; }
  bool IsOpen() const;

  int16_t Reset(const std::string& name, int32_t access) override;
  // Reset that makes the file empty first when it is missing (see OpenOrCreateFile).
  int16_t ResetOrCreate(const std::string& name, int32_t access);
  int16_t Rewrite(const std::string& name, int32_t access, TQvlLowFileRights rights) override;
  int16_t Close() override;
  int16_t ReadNBytes(int64_t ab, int32_t n, void* v, bool encrypted) override;
  int16_t WriteNBytes(int64_t ab, int32_t n, const void* v, bool encrypted) override;
  int16_t TestNBytes(int64_t ab, int32_t n, const void* v) override;
  int64_t Size() override;
  int16_t Cut(int64_t pos) override;
  int16_t Erase() override;
  // Whole-file lock on byte 0, nested by a count. While another party holds it the stream
  // waits a random 100 to 199 ms between tries, up to 1000 tries (-9 then).
  int16_t Lock() override;
  int16_t Unlock() override;
  bool LockRange(int64_t startPos, int64_t length, bool forWrite) override;
  void UnlockRange(int64_t startPos, int64_t length, bool forWrite) override;
  bool IsRangeLocked(int64_t startPos, int64_t length) override;

  // The wait between whole-file lock tries (tests replace the sleep).
  std::function<void(uint32_t milliseconds)> LockWait;

private:
  int16_t EnsureOpen();
  // After a failed transfer: the file is closed, unless the stream holds the whole-file
  // lock, which must not be lost with the handle.
  void CloseAfterError();
  int16_t Transfer(int64_t ab, int32_t n, const void* v, bool encrypted);

  ThvFileSystem* FFileSystem;
  int32_t FHandle = -1;
  std::string FFileName;
  int32_t FFileMode = 0;
  int32_t FLockCount = 0;
};
