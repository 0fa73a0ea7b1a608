// Whether names were made, renamed or removed in a directory, as the kernel tells it
// (inotify): a look costs one read that finds nothing while nothing changed, however many
// entries the directory holds. One kernel instance serves the whole process and is never
// closed (closing one waits for the kernel's grace period); each watch only adds and
// removes its directory there. Network file systems are not watched (the kernel sees only
// this machine's changes to them), nor is anything when the system has no watch to give.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Whether dir lies on a file system that other machines change too (NFS, SMB/CIFS, FUSE
// such as sshfs, AFS, Ceph, 9P and the like; also when it cannot be told): this machine's
// kernel sees neither their changes of names nor, reliably, of files, and their time stamps
// come from another clock.
bool OsIsNetworkFileSystem(const std::string& dir);

class TOsDirectoryWatch {
public:
  // Watches dir for the names relevant answers true for.
  TOsDirectoryWatch(const std::string& dir, std::function<bool(std::string_view)> relevant);
  ~TOsDirectoryWatch();
  TOsDirectoryWatch(const TOsDirectoryWatch&) = delete;
  TOsDirectoryWatch& operator=(const TOsDirectoryWatch&) = delete;

  // Whether changes are told; when not, the caller looks at the directory itself.
  bool Watching() const { return FWatch >= 0; }
  // Whether a relevant name was made, renamed (either name) or removed since the watch
  // began or the last call; true also when changes may have gone untold (the kernel's queue
  // overflowed, the directory itself was moved or removed, a read failed, no watch).
  bool Changed();

private:
  friend struct TOsWatchInstance;
  int FWatch = -1;
  bool FChanged = false;
  bool FLost = false;
  std::function<bool(std::string_view)> FRelevant;
};
