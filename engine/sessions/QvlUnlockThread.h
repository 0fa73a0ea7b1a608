// The catalog's one background thread: every 5 ms it offers every base table of the
// catalog the chance to complete its deferred unlock (TQvlBaseTable::CheckUnlock: after
// the last lock ended a table keeps its lock-file lock and its modified pages; 10 ms
// later they are written and the lock given back).
//
// A sweep holds the catalog's relation-list lock, so no slot changes while it runs; it
// reads the tick count once and visits the slots 1..254 in ascending order. A table whose
// CheckUnlock raises is logged and skipped: the sweep goes on with the next table and the
// thread never ends on an error (the failed unlock is tried again at the next sweep).
#pragma once

#include <cstdint>
#include <memory>

class TQvlCatalog;
class TOsThread;

class TQvlUnlockThread {
public:
  static constexpr uint32_t PeriodMs = 5;

  // Made stopped; Start runs it.
  explicit TQvlUnlockThread(TQvlCatalog* catalog);
  // Stops the thread and waits for it.
  ~TQvlUnlockThread();
  TQvlUnlockThread(const TQvlUnlockThread&) = delete;
  TQvlUnlockThread& operator=(const TQvlUnlockThread&) = delete;

  void Start();
  void Terminate();
  bool Terminated() const;
  void WaitFor();

  // One sweep over the catalog's slots with the given tick count; any thread may call it.
  // The number of tables whose CheckUnlock raised.
  int32_t Sweep(uint32_t ticks);

private:
  void Execute();

  TQvlCatalog* FCatalog;
  std::unique_ptr<TOsThread> FThread;
};
