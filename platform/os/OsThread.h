// A thread with a stop request: the body runs once on its own thread and asks
// Terminated() or sleeps with SleepUnlessTerminated() to end promptly when told to.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class TOsThread {
public:
  using TBody = std::function<void(TOsThread&)>;

  explicit TOsThread(TBody body) : FBody(std::move(body)) {}
  // Requests the stop and waits for the body to return.
  ~TOsThread();
  TOsThread(const TOsThread&) = delete;
  TOsThread& operator=(const TOsThread&) = delete;

  // Starts the body; a second call does nothing.
  void Start();
  // Requests the stop and wakes a sleeping body.
  void Terminate();
  bool Terminated() const;
  // Sleeps up to milliseconds; false when a stop was requested (before or during the sleep).
  bool SleepUnlessTerminated(uint32_t milliseconds);
  // Waits for the body to return (not from the thread itself).
  void WaitFor();

private:
  TBody FBody;
  mutable std::mutex FMutex;
  std::condition_variable FWake;
  bool FTerminated = false;
  std::thread FThread;
};
