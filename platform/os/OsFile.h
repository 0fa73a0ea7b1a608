// File primitives with the behaviour the engine knows from Windows, built on POSIX.
//
// Handles are file descriptors (signed 32-bit, valid when >= 0). Every transfer names its
// 64-bit position (pread/pwrite): there is no file pointer, so threads may share a handle.
// Failures return the documented failure value and leave a Windows error code in the
// calling thread's last error (OsGetLastError), mapped from errno by OsErrorFromErrno.
//
// Share modes (the bits 0x10..0x70 of an open mode) are emulated with flock(), which
// belongs to the open file description, so two handles of one process exclude each other
// like two processes do:
//   - exclusive (0x10), deny-write (0x20) and deny-read (0x30) take an exclusive flock:
//     no other handle may have the file open at the same time (deny-write and deny-read
//     are therefore stricter than on Windows, where they still admit readers or writers);
//   - compatibility (0x00) and deny-none (0x40) take a shared flock: any number of such
//     handles, none while an exclusive handle is open;
//   - OsFileCreate opens exclusively, as the run-time library's file creation does.
// A conflicting open fails with error 32 (sharing violation). flock() and the byte-range
// locks below are independent on Linux, so they do not disturb each other. Not enforced:
// the access of other programs that do not use these primitives, and the read/write
// access part of a share mode beyond the exclusive/shared split above.
//
// Byte-range locks are open-file-description locks (F_OFD_SETLK): they belong to one
// open handle as Windows locks do, exclude every other handle in this and other processes,
// and vanish when that handle is closed (never when another descriptor of the file is
// closed, as process-owned fcntl locks would). Windows rules are kept on top: a handle
// cannot lock a range overlapping one it already holds (error 33), and an unlock must name
// exactly a range that handle locked (error 158). Locks are advisory: reads and writes of
// other handles in a locked range are not refused, so the engine coordinates only through
// the locks themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Windows error codes the engine tests for.
enum : int32_t {
  OS_ERROR_SUCCESS = 0,
  OS_ERROR_INVALID_FUNCTION = 1,
  OS_ERROR_FILE_NOT_FOUND = 2,
  OS_ERROR_PATH_NOT_FOUND = 3,
  OS_ERROR_TOO_MANY_OPEN_FILES = 4,
  OS_ERROR_ACCESS_DENIED = 5,
  OS_ERROR_INVALID_HANDLE = 6,
  OS_ERROR_NOT_ENOUGH_MEMORY = 8,
  OS_ERROR_WRITE_FAULT = 29,
  OS_ERROR_READ_FAULT = 30,
  OS_ERROR_SHARING_VIOLATION = 32,
  OS_ERROR_LOCK_VIOLATION = 33,
  OS_ERROR_NO_MORE_FILES = 18,
  OS_ERROR_HANDLE_EOF = 38,
  OS_ERROR_NOT_SUPPORTED = 50,
  OS_ERROR_FILE_EXISTS = 80,
  OS_ERROR_INVALID_PARAMETER = 87,
  OS_ERROR_DISK_FULL = 112,
  OS_ERROR_NEGATIVE_SEEK = 131,
  OS_ERROR_DIR_NOT_EMPTY = 145,
  OS_ERROR_INVALID_NAME = 123,
  OS_ERROR_NOT_LOCKED = 158,
  OS_ERROR_ALREADY_EXISTS = 183,
  OS_ERROR_FILENAME_EXCED_RANGE = 206,
  OS_ERROR_CANT_RESOLVE_FILENAME = 1921,
};

// Open modes: access in the low bits, sharing in bits 4 to 6.
enum : uint32_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
};

// The Windows code for an errno value (ENOENT 2, ENOTDIR 3, EACCES 5, EEXIST 183, ...).
int32_t OsErrorFromErrno(int errnoValue);
// As OsErrorFromErrno, but a missing name (ENOENT) is 3 when its directory is missing too.
int32_t OsErrorOfPath(int errnoValue, const std::string& path);

// The calling thread's last error; set by every failing primitive.
int32_t OsGetLastError();
void OsSetLastError(int32_t code);
// The system's text for a Windows error code.
std::string OsErrorText(int32_t code);

// Opens an existing file with an open mode; -1 on failure.
int32_t OsFileOpen(const std::string& path, uint32_t mode);
// Opens the file as OsFileOpen does, making it empty first when the name is missing (with
// O_EXCL: a link planted under the name is not written through, and a file another
// process makes at the same moment is opened). -1 on failure.
int32_t OsFileOpenAlways(const std::string& path, uint32_t mode);
// Creates the file, or empties an existing one, for reading and writing with exclusive
// sharing; an existing file is emptied only after the exclusive share was granted, so a
// file in use elsewhere is left intact (error 32). -1 on failure.
int32_t OsFileCreate(const std::string& path);
// Creates a new file that must not exist yet (O_CREAT|O_EXCL: an existing name, also a
// planted link, fails with 183), for reading and writing with exclusive sharing. -1 on
// failure.
int32_t OsFileCreateNew(const std::string& path);
// Creates a file without a name in directory, for reading and writing: nobody else can
// open it, and it is gone once its handle closes or the process ends, killed or not.
// Where the file system cannot make nameless files, a fresh random name is removed at
// once. -1 on failure.
int32_t OsFileCreateUnnamed(const std::string& directory);
// Closes the handle, releasing its byte-range locks and its share. False on failure.
bool OsFileClose(int32_t handle);

// Read/write count bytes at pos. Returns the bytes moved, -1 on an error. A read that meets
// the end of the file returns fewer bytes and sets the last error to 38 (end of file).
int32_t OsFileRead(int32_t handle, int64_t pos, void* data, int32_t count);
int32_t OsFileWrite(int32_t handle, int64_t pos, const void* data, int32_t count);
// A piece of memory that a scattered read fills or a gathered write takes (as struct iovec).
struct OsFilePiece {
  void* Data;
  size_t Size;
};
// Reads or writes the pieces' bytes one after another from pos, in as few system calls as
// the system allows (no copy through a buffer of one's own); the pieces together hold at
// most INT32_MAX bytes. Return values and errors as OsFileRead and OsFileWrite.
int32_t OsFileReadPieces(int32_t handle, int64_t pos, const OsFilePiece* pieces, int32_t count);
int32_t OsFileWritePieces(int32_t handle, int64_t pos, const OsFilePiece* pieces, int32_t count);
// Size of the file, -1 on failure.
int64_t OsFileSize(int32_t handle);
// Sets the end of the file at size (shrinks or extends). False on failure.
bool OsFileSetSize(int32_t handle, int64_t size);
// Hands written data to the device. False on failure.
bool OsFileFlush(int32_t handle);
// Hands the directory's entries (created, renamed and deleted names) to the device. False
// on failure.
bool OsDirectoryFlush(const std::string& dirPath);
// True when the handle's file is still the one named path (same device and inode): a file
// deleted or replaced while a handle is open is a different lock domain from a new file of
// that name.
bool OsFileIsNamed(int32_t handle, const std::string& path);

// Byte-range locks on one handle, always exclusive (Windows LockFile). Length 0 locks
// nothing and succeeds.
//   OsLockRange: 1 granted; 0 held by another handle or overlapping a range this handle
//   holds (last error 33); -1 any other failure.
int32_t OsLockRange(int32_t handle, uint64_t start, uint64_t length);
//   OsUnlockRange: true when exactly this range was locked by this handle and is released.
bool OsUnlockRange(int32_t handle, uint64_t start, uint64_t length);
//   OsRangeLockedByOther: 1 when another handle holds a lock touching the range, 0 when
//   not, -1 on failure. Takes and leaves no lock.
int32_t OsRangeLockedByOther(int32_t handle, uint64_t start, uint64_t length);

// Case-insensitive name resolution, as Windows names behave. When path exists as given it
// is returned unchanged. Otherwise each component that does not exist as given is looked
// up in its parent directory without regard to letter case (ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic letters); the existing name replaces it. Components after
// the first missing one are kept as given, so the result also serves to create a file.
// When a directory holds two names that differ only in case and neither equals the
// component exactly, the resolution fails (false, last error 1921): one name never
// reaches two files.
bool OsResolveName(const std::string& path, std::string& resolved);

// While a TOsListingScope is open on a thread, a directory that OsResolveName,
// OsFileExistsInDirectory or OsForEachNameInDirectory reads there is read once: later
// look-ups in it use that reading, and the names this thread makes, renames or deletes
// there enter it (the creators here do so themselves; others call OsNoteNameMade and
// OsNoteNameGone). An operation that makes a file, its journal and its lock files thus
// reads their directory once rather than at every look-up of a missing name. Another
// process's change meanwhile is seen as if the reading had come a moment before it: a
// reading only serves names missing as written, and what it finds is looked at again
// before it counts as there. Scopes nest; the outermost one's end forgets the readings.
class TOsListingScope {
public:
  TOsListingScope();
  ~TOsListingScope();
  TOsListingScope(const TOsListingScope&) = delete;
  TOsListingScope& operator=(const TOsListingScope&) = delete;
};
void OsNoteNameMade(const std::string& path);
void OsNoteNameGone(const std::string& path);
// Calls visit with each entry name of dir but "." and ".."; false when dir cannot be read.
bool OsForEachNameInDirectory(const std::string& dir,
                              const std::function<void(std::string_view)>& visit);

// Letter-case folding used by OsResolveName: equal results mean the same Windows name.
std::string OsFoldNameCase(const std::string& name);
// Whether dir (as given) holds a file, not a directory, named name without regard to
// letter case: 1 or 0; -1 when dir cannot be read as given.
int OsFileExistsInDirectory(const std::string& dir, const std::string& name);
