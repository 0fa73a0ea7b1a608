// A second process of an engine test made by fork, talking to the test by single letters
// over a pipe each way. Each side closes the pipe ends it does not use, so a child that dies
// or fails early ends the parent's Receive at once (0) instead of leaving it waiting; a
// Receive waits a minute at most; a child still running when the object goes is killed.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

class TForkedChild {
public:
  // Runs body(*this) in a child process, whose exit code is body's answer.
  template <typename F> explicit TForkedChild(F body) {
    if (::pipe(FUp) != 0 || ::pipe(FDown) != 0) return;
    std::fflush(nullptr);
    FPid = ::fork();
    if (FPid == 0) {
      FInChild = true;
      CloseEnd(FUp[0]);
      CloseEnd(FDown[1]);
      ::_exit(body(*this));
    }
    CloseEnd(FUp[1]);
    CloseEnd(FDown[0]);
  }
  ~TForkedChild() {
    if (!FInChild && FPid > 0 && !FWaited) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
    for (int* fd : {&FUp[0], &FUp[1], &FDown[0], &FDown[1]})
      CloseEnd(*fd);
  }
  TForkedChild(const TForkedChild&) = delete;
  TForkedChild& operator=(const TForkedChild&) = delete;

  // Whether the child process was made.
  bool Started() const { return FPid > 0; }

  // To the other side.
  bool Send(char c) { return ::write(FInChild ? FUp[1] : FDown[1], &c, 1) == 1; }

  // The other side's next letter; 0 when it closed its end, died or said nothing in time.
  char Receive(int timeoutMs = 60000) {
    pollfd p{FInChild ? FDown[0] : FUp[0], POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return 0;
    char c = 0;
    return ::read(p.fd, &c, 1) == 1 ? c : char(0);
  }

  // The child's exit code once it ended; -1 when it did not end normally.
  int Wait() {
    if (FPid <= 0 || FWaited) return -1;
    int status = 0;
    FWaited = ::waitpid(FPid, &status, 0) == FPid;
    return FWaited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  static void CloseEnd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  int FUp[2] = {-1, -1};   // child to parent
  int FDown[2] = {-1, -1}; // parent to child
  pid_t FPid = -1;
  bool FInChild = false;
  bool FWaited = false;
};
