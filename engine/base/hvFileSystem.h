// The abstract file system through which every engine file is reached: a directory of
// operating-system files or a single-file container. Small integer handles, reads and
// writes at explicit 64-bit positions (no file pointer), byte-range locks, directory
// listing, rename and delete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ThvContainerDirectory;

// Attribute bit of a directory in a find record.
constexpr int32_t faDirectory = 16;

// Filled by the find operations.
struct ThvFindFileRec {
  uint32_t Time = 0; // file date-time, packed like the DOS date and time
  int64_t Size = 0;
  int32_t Attr = 0;
  std::string Name;
  int32_t ExcludeAttr = 0;
  // State of the search, owned by the file system that started it.
  std::shared_ptr<void> FindHandle;
  uint32_t DirIndex = 0;                    // entry index inside a container directory
  ThvContainerDirectory* VirtDir = nullptr; // the container directory being listed
  std::string PathPattern;                  // name pattern of the search
};

class ThvFileSystem {
public:
  virtual ~ThvFileSystem() = default;

  bool PhysicallyExclusive() const { return FPhysicallyExclusive; }
  void SetPhysicallyExclusive(bool value) { FPhysicallyExclusive = value; }

  virtual std::string GetBaseDirectory();
  virtual int32_t GetPageSize() = 0;
  virtual void SetPageSize(int32_t value) = 0;
  virtual void SetLastError(int32_t code) = 0;
  virtual void Open() {}
  virtual void Close() {}
  virtual bool SupportsExclusiveFiles() = 0;
  virtual int32_t GetLastError() = 0;
  virtual int32_t CreateFile(const std::string& filePath) = 0;
  virtual int32_t OpenFile(const std::string& filePath, uint32_t mode) = 0;
  virtual int32_t FileRead(int32_t handle, int64_t pos, void* data, int32_t count) = 0;
  virtual int32_t FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) = 0;
  virtual int64_t GetFileSize(int32_t handle) = 0;
  virtual void SetFileSize(int32_t handle, int64_t size) = 0;
  virtual bool EndOfFile(int32_t handle, int64_t pos) = 0;
  virtual void CloseFile(int32_t handle) = 0;
  virtual int32_t LockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) = 0;
  virtual int32_t UnlockFile(int32_t handle, int64_t startPos, int64_t endPos, bool writeLock) = 0;
  virtual bool CreateDir(const std::string& dirPath) = 0;
  virtual bool RemoveDir(const std::string& dirPath) = 0;
  virtual int32_t FindFirstFile(const std::string& path, int32_t attr, ThvFindFileRec& rec) = 0;
  virtual int32_t FindNextFile(ThvFindFileRec& rec) = 0;
  virtual void FindFileClose(ThvFindFileRec& rec) = 0;
  virtual bool DeleteFile(const std::string& fileName) = 0;
  virtual int32_t Clear() = 0;
  virtual bool RenameFile(const std::string& oldName, const std::string& newName) = 0;
  virtual std::string ExpandFileName(const std::string& fileName) = 0;
  virtual bool ForcePath(const std::string& dirPath);

  std::string BaseDirectory() { return GetBaseDirectory(); }
  int32_t PageSize() { return GetPageSize(); }
  int32_t LastError() { return GetLastError(); }

  static bool IsValidHandle(int32_t handle) { return handle >= 0; }
  static std::string GetErrorMessage(int32_t errorCode);
  bool FileExists(const std::string& fileName);
  bool DirectoryExists(const std::string& dirName);
  bool CopyFile(const std::string& source, const std::string& target);
  void CopyFrom(ThvFileSystem& fileSystem, const std::string& srcDirName,
                const std::string& dstDirName);

private:
  bool FPhysicallyExclusive = false;
};
