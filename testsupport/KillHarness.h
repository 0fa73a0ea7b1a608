// The kill harness: runs a writing workload in a child process, kills the child part-way,
// then lets the parent reopen the files and check them.
//
// Two ways to pick the moment:
// - KillAtChange: the child's TFaultFileSystem kills it at its n-th changing call (a
//   write, truncation, create, delete, rename or flush), optionally tearing that write.
//   Files only change at such calls, so spreading n over the workload's range reaches every
//   state a kill can leave, deterministically and without sleeping.
// - KillAfterMicroseconds: the parent sends SIGKILL after a random delay, as an outside
//   kill would; for long runs only (it sleeps).
//
// The workload reports how far it got through a TKillLog: Mark(k) after the k-th completed
// durable step (a finished flush, a closed file), so the check can tell which states are
// allowed ("the last completed flush or the one in progress").
#pragma once

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Progress of a child, kept in a small file the parent reads after the kill. Written with
// O_SYNC-free plain writes: the file outlives a killed process (not a power cut), which is
// what the harness models. Each mark is one write of a fixed width at the start of the
// file, so a kill at any moment (KillAfter) leaves the old mark or the new one.
class TKillLog {
public:
  explicit TKillLog(std::string path) : FPath(std::move(path)) {}

  // Child side: the number of completed steps so far.
  void Mark(int64_t completed) const {
    const int fd = ::open(FPath.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) return;
    char text[24];
    const int length =
        std::snprintf(text, sizeof text, "%20lld\n", static_cast<long long>(completed));
    [[maybe_unused]] ssize_t n = ::pwrite(fd, text, static_cast<size_t>(length), 0);
    ::close(fd);
  }
  // Parent side: the last mark, -1 when there was none.
  int64_t Last() const {
    std::FILE* f = std::fopen(FPath.c_str(), "rb");
    if (!f) return -1;
    long long value = -1;
    if (std::fscanf(f, "%lld", &value) != 1) value = -1;
    std::fclose(f);
    return value;
  }
  void Reset() const { ::unlink(FPath.c_str()); }
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

struct TKillOutcome {
  bool Killed = false;   // the child died of SIGKILL
  int ExitCode = -1;     // when it ended by itself
};

namespace killharness_detail {
inline pid_t Spawn(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    int code = 99;
    try {
      code = body();
    } catch (...) {
      code = 98;
    }
    ::_exit(code);
  }
  return pid;
}

inline TKillOutcome Reap(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  TKillOutcome out;
  out.Killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status)) out.ExitCode = WEXITSTATUS(status);
  return out;
}
} // namespace killharness_detail

// Runs body in a child process, which is expected to kill itself through a
// TFaultFileSystem (or to finish). body returns the child's exit code; an exception
// ends the child with 98.
inline TKillOutcome RunUntilKilled(const std::function<int()>& body) {
  return killharness_detail::Reap(killharness_detail::Spawn(body));
}

// Runs body in a child process and kills it after delay (long tests only: it sleeps).
inline TKillOutcome KillAfter(const std::function<int()>& body, std::chrono::microseconds delay) {
  const pid_t pid = killharness_detail::Spawn(body);
  std::this_thread::sleep_for(delay);
  ::kill(pid, SIGKILL);
  return killharness_detail::Reap(pid);
}

// True when the long runs were asked for (ORMIDAL_LONG_TESTS=1); long cases skip otherwise.
inline bool LongTestsWanted() {
  const char* v = std::getenv("ORMIDAL_LONG_TESTS");
  return v && *v && *v != '0';
}

// Kills a workload at changing calls spread over its whole run. fresh() prepares the files;
// work(killAt) runs the workload with its fault file system set to kill at its killAt-th
// change from the start (0: no kill) and answers the number of changes it made (negative:
// the run failed). A first child counts the changes of a whole run (through a TKillLog at
// logPath); then each chosen change gets a fresh run in a child killed there, and check()
// reopens and checks the files. Every change with ORMIDAL_LONG_TESTS=1, else about samples
// of them. Answers the number of runs that were killed (-1 when the counting run failed).
inline int KillAtChangesOfARun(const std::string& logPath, const std::function<void()>& fresh,
                               const std::function<int64_t(int64_t killAt)>& work,
                               const std::function<void()>& check, int64_t samples = 10) {
  TKillLog log(logPath);
  fresh();
  const TKillOutcome counted = RunUntilKilled([&] {
    const int64_t changes = work(0);
    log.Mark(changes < 0 ? 0 : changes);
    return changes < 0 ? 1 : 0;
  });
  const int64_t total = log.Last();
  log.Reset();
  if (counted.ExitCode != 0 || total < 1) return -1;
  const int64_t stride = LongTestsWanted() ? 1 : std::max<int64_t>(1, total / samples);
  int killed = 0;
  for (int64_t at = 1; at < total; at += stride) {
    fresh();
    const TKillOutcome out = RunUntilKilled([&] {
      work(at);
      return 0;
    });
    killed += out.Killed ? 1 : 0;
    check();
  }
  return killed;
}
