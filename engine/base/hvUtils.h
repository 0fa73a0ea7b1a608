// The base library's small primitives that the whole engine is built on.
#pragma once

#include <mutex>

// One exclusive section, re-entrant for the thread that holds it. The ForWriting flag of
// the engine's calls does not change the behaviour.
class ThvCriticalSection {
public:
  void Enter(bool forWriting = true) {
    (void)forWriting;
    FMutex.lock();
  }
  void Leave(bool forWriting = true) {
    (void)forWriting;
    FMutex.unlock();
  }
  // True when the section was entered without waiting.
  bool TryEnter(bool forWriting = true) {
    (void)forWriting;
    return FMutex.try_lock();
  }
  // Lockable names, so std::lock_guard / std::unique_lock work on a section.
  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

private:
  std::recursive_mutex FMutex;
};

#include "SysExceptions.h"

#include <string_view>

// A failed precondition.
class EhvPreconditionFailed : public Exception {
public:
  using Exception::Exception;
};

// Raises EhvPreconditionFailed with msg when condition is false.
inline void Precondition(bool condition, std::string_view msg) {
  if (!condition) throw EhvPreconditionFailed(std::string(msg));
}
