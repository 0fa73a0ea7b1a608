// What the file system's time stamps can tell the catalog's caches: whether a stamp is
// settled (no later change can carry it again) and what makes a table file's identity.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

inline int64_t StampNs(const timespec& t) {
  return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// How far before a reading a stamp must lie for every later change to carry another.
// Linux file systems that keep nanoseconds stamp from the kernel's coarse clock, which moves
// at least every 10 ms; a stamp of whole milliseconds may come from one that keeps coarse
// stamps (FAT's 2 seconds, ext4's small inodes' whole seconds) and is given the coarsest.
inline int64_t StampGranularityNs(int64_t stampNs) {
  return stampNs % 1'000'000 != 0 ? 20'000'000 : 2'000'000'000;
}

// Whether a stamp read after the wall clock showed startNs is settled: a change in the same
// tick as the stamp could not be told from it.
inline bool StampSettled(int64_t stampNs, int64_t startNs) {
  return stampNs + StampGranularityNs(stampNs) <= startNs;
}

// A table file's identity, which no other content of its name can repeat: device, inode,
// change time to the nanosecond and size. Every write, copy over it, rename into place and
// new file under a reused inode sets the change time anew, and nobody can set it back (a
// copy keeping times keeps the modification time only). A change time not settled by
// startNs makes no identity (empty): such a file is read again each time.
inline std::string TableFileIdentity(const struct stat& st, int64_t startNs) {
  const int64_t changed = StampNs(st.st_ctim);
  if (!StampSettled(changed, startNs)) return {};
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(changed) + ":" + std::to_string(st.st_size);
}
