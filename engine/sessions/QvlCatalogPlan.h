// File plans of the catalog's table changes. A change of several files (a restructure's
// swap, deleting, renaming or creating a table) is first written down beside the table as
// "<stem>.alter" (layout in QvlCatalogAlter.cpp), then carried out, then the plan is
// removed. Every step may be repeated, and the catalog carries out a plan it finds before
// it opens or creates a table of that stem, so a kill at any moment leaves the table as it
// was before the change or as it is after it.
#pragma once

#include "QvlCatalog.h"

#include <string>

class ThvFileSystem;

inline constexpr const char* AlterPlanExt = ".alter";

// A plan its owner is still carrying out is held: the owner keeps the plan's file open from
// its creation (as "<stem>.alter-new", renamed into place) until it is removed, with a lock
// on its first byte. The lock is an open-file-description lock: no other handle, of this
// process or another, can take it while the owner's is open, and the system gives it back
// when the owner's process dies. So another catalog carries out only a plan nobody holds,
// the plan of a killed process, and waits while the owner is at work. A database in a
// single-file container takes no such lock (its own lock serialises the processes).
class TQvlHeldPlan {
public:
  TQvlHeldPlan() = default;
  ~TQvlHeldPlan() { Release(); }
  TQvlHeldPlan(const TQvlHeldPlan&) = delete;
  TQvlHeldPlan& operator=(const TQvlHeldPlan&) = delete;

  bool Held() const { return FFileSystem != nullptr; }
  // Carries the plan out and removes it, then lets it go. False when a step failed: the
  // plan stays for the next open to finish.
  bool Finish();
  // Removes the plan without carrying it out (the change is complete) and lets it go.
  // False when it could not be removed: it is still held.
  bool Remove();
  // Lets the plan go as it stands.
  void Release();
  // Set when the plan could not be written because another catalog holds a plan of that
  // name (its owner is changing the table).
  bool Busy = false;

private:
  friend bool WriteAlterPlan(ThvFileSystem&, const std::string&, const TQvlAlterPlan&, bool, bool,
                             TQvlHeldPlan&);
  ThvFileSystem* FFileSystem = nullptr;
  std::string FPath;
  int32_t FHandle = -1;
  TQvlAlterPlan FPlan;
};

// Writes the plan whole under a temporary name and renames it into place; held holds it
// from then on (lockable: the file system takes a plan's lock, false for a container).
// False when it could not be written (nothing of the change has been made then; held.Busy
// when another's plan of that name is in the way).
// Forced to the disk before its rename only when durable: without the durable flush
// nothing else the change writes is forced either, and a kill leaves the operating
// system's cache, plan and all, to the next open.
bool WriteAlterPlan(ThvFileSystem& fs, const std::string& path, const TQvlAlterPlan& plan,
                    bool durable, bool lockable, TQvlHeldPlan& held);
// Carries the plan out: renames (a file of the target name is deleted first), then deletes;
// a step already done is passed over. False when a step failed.
bool ApplyAlterPlan(ThvFileSystem& fs, const TQvlAlterPlan& plan);
