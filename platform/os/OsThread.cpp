/*
 * Runs a body on one thread and couples its stop flag to a condition variable, with one mutex
 * guarding the flag and the thread handle. Destruction requests the stop before joining, so a body
 * that never looks at the flag blocks it.
 */
#include "OsThread.h"

#include <chrono>

TOsThread::~TOsThread() {
  Terminate();
  WaitFor();
}

void TOsThread::Start() {
  std::lock_guard lock(FMutex);
  if (FThread.joinable()) return;
  FThread = std::thread([this] { FBody(*this); });
}

void TOsThread::Terminate() {
  {
    // Setting the flag under the mutex keeps a sleeper from missing the wake-up between its test
    // and its wait.
    std::lock_guard lock(FMutex);
    FTerminated = true;
  }
  FWake.notify_all();
}

bool TOsThread::Terminated() const {
  std::lock_guard lock(FMutex);
  return FTerminated;
}

bool TOsThread::SleepUnlessTerminated(uint32_t milliseconds) {
  std::unique_lock lock(FMutex);
  return !FWake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                         [this] { return FTerminated; });
}

void TOsThread::WaitFor() {
  std::thread thread;
  {
    std::lock_guard lock(FMutex);
    if (!FThread.joinable() || FThread.get_id() == std::this_thread::get_id()) return;
    // The join happens outside the lock, because the body needs the mutex to see the flag and end.
    thread = std::move(FThread);
  }
  thread.join();
}
