#include "OsDirectoryWatch.h"

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

bool OsIsNetworkFileSystem(const std::string& dir) {
  struct statfs st {};
  if (::statfs(dir.c_str(), &st) != 0) return true;
  switch (uint32_t(st.f_type)) {
  case 0x6969:     // NFS
  case 0x517B:     // SMB
  case 0xFF534D42: // CIFS
  case 0xFE534D42: // SMB2
  case 0x65735546: // FUSE (sshfs and the like)
  case 0x73757245: // CODA
  case 0x5346414F: // AFS
  case 0x00C36400: // Ceph
  case 0x01021997: // 9P
  case 0x013111A8: // IBRIX
  case 0x47504653: // GPFS
  case 0x0BD00BD0: // Lustre
    return true;
  default:
    return false;
  }
}

// The process's one kernel instance and the watches on it, by watch descriptor (the kernel
// gives a directory watched twice the same descriptor).
struct TOsWatchInstance {
  std::mutex Lock;
  int Fd = -2; // -2 not tried yet, -1 none to be had
  // The process that made it: a child forked from it shares the kernel instance with its
  // parent and neither reads nor changes it (it would take the parent's events).
  pid_t Owner = 0;
  std::map<int, std::vector<TOsDirectoryWatch*>> Watches;

  bool Inherited() const { return Owner != ::getpid(); }

  static TOsWatchInstance& Get() {
    // Never destroyed: watches of static objects may go after it otherwise.
    static auto* instance = new TOsWatchInstance;
    return *instance;
  }

  // Reads every event waiting and marks the watches they concern. Under Lock.
  void Drain() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(Fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0 || errno != EAGAIN) MarkAll();
        return;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += ssize_t(sizeof(inotify_event) + event->len);
        if (event->mask & IN_Q_OVERFLOW) {
          MarkAll();
          continue;
        }
        const auto found = Watches.find(event->wd);
        if (found == Watches.end()) continue;
        const bool whole =
            (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0;
        for (TOsDirectoryWatch* watch : found->second) {
          // A directory moved or removed is watched no more: every later look says changed.
          if (whole) watch->FLost = true;
          if (whole || (event->len > 0 && watch->FRelevant(event->name))) watch->FChanged = true;
        }
      }
    }
  }
  void MarkAll() {
    for (auto& [descriptor, watches] : Watches)
      for (TOsDirectoryWatch* watch : watches)
        watch->FChanged = true;
  }
};

TOsDirectoryWatch::TOsDirectoryWatch(const std::string& dir,
                                     std::function<bool(std::string_view)> relevant)
    : FRelevant(std::move(relevant)) {
  if (OsIsNetworkFileSystem(dir)) return;
  TOsWatchInstance& instance = TOsWatchInstance::Get();
  std::lock_guard<std::mutex> guard(instance.Lock);
  if (instance.Fd == -2) {
    instance.Fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    instance.Owner = ::getpid();
    if (instance.Fd < 0) instance.Fd = -1;
  }
  if (instance.Fd < 0 || instance.Inherited()) return;
  // What waits for the directory's earlier watchers is theirs.
  instance.Drain();
  constexpr uint32_t Events = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                              IN_MOVE_SELF | IN_ONLYDIR;
  FWatch = ::inotify_add_watch(instance.Fd, dir.c_str(), Events);
  if (FWatch >= 0) instance.Watches[FWatch].push_back(this);
}

TOsDirectoryWatch::~TOsDirectoryWatch() {
  if (FWatch < 0) return;
  TOsWatchInstance& instance = TOsWatchInstance::Get();
  std::lock_guard<std::mutex> guard(instance.Lock);
  auto found = instance.Watches.find(FWatch);
  if (found == instance.Watches.end()) return;
  std::erase(found->second, this);
  if (found->second.empty()) {
    instance.Watches.erase(found);
    if (!instance.Inherited()) ::inotify_rm_watch(instance.Fd, FWatch);
  }
}

bool TOsDirectoryWatch::Changed() {
  if (FWatch < 0) return true;
  TOsWatchInstance& instance = TOsWatchInstance::Get();
  std::lock_guard<std::mutex> guard(instance.Lock);
  if (instance.Inherited()) return true;
  instance.Drain();
  const bool changed = FChanged || FLost;
  FChanged = false;
  return changed;
}
