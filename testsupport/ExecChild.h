// The second process of a two-process engine test, started afresh: a fork followed at once
// by an execve of this test program on the current test alone, never a fork left running (a
// fork copies the process as it is, with the locks its other threads hold at that moment: a
// table's unlock thread, a container's lock thread, the allocator's or a sanitizer's, which
// the copy would wait for forever). The child's run of the test asks TExecChild::Side() and
// plays its part with the text the parent handed down (a directory, a file name), talking to
// the parent by single letters over a pipe each way. Each side holds only its own ends, so a
// side that dies ends the other's Receive at once; a Receive waits a minute at most; a child
// still running when the parent's object goes is killed.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

// Starts this test program afresh on the current test alone (fork, then at once execve),
// with variable=value added to its environment and the descriptors keep open in it (every
// other descriptor made with O_CLOEXEC stays behind): the child's process id, or -1.
inline pid_t StartTestProgram(const std::string& variable, const std::string& value,
                              std::initializer_list<int> keep) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!test) return -1;
  std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  // Built before the fork: between fork and exec only plain system calls run. The runner's
  // own settings (result file, shards) are not the child's.
  std::vector<std::string> variables = {variable + "=" + value};
  const std::string own = variable + "=";
  for (char** v = environ; *v; ++v)
    if (std::strncmp(*v, "GTEST_", 6) != 0 && std::strncmp(*v, own.c_str(), own.size()) != 0)
      variables.push_back(*v);
  std::vector<char*> envp;
  for (std::string& v : variables)
    envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = "/proc/self/exe";
  char* argv[] = {program.data(), filter.data(), nullptr};
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (int fd : keep)
      ::fcntl(fd, F_SETFD, 0);
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  return pid;
}

// A peer process that serves its parent over pipes rather than running a test: in a
// process started by StartTestProgram with variable set, serve gets the variable's value
// before any test runs, and the process ends when it returns. Registered once per test
// program at its start (a namespace-scope variable).
inline ::testing::Environment* ServeBeforeTests(const char* variable,
                                                void (*serve)(const std::string& value)) {
  class TServe : public ::testing::Environment {
  public:
    TServe(const char* variable, void (*serve)(const std::string&))
        : FVariable(variable), FServe(serve) {}
    void SetUp() override {
      if (const char* value = std::getenv(FVariable)) {
        FServe(value);
        std::_Exit(0);
      }
    }

  private:
    const char* FVariable;
    void (*FServe)(const std::string&);
  };
  return ::testing::AddGlobalTestEnvironment(new TServe(variable, serve));
}

class TExecChild {
public:
  // Starts this test program on the current test as the child, handing it text.
  explicit TExecChild(const std::string& text) {
    int down[2], up[2];
    if (::pipe2(down, O_CLOEXEC) != 0) return;
    if (::pipe2(up, O_CLOEXEC) != 0) {
      ::close(down[0]);
      ::close(down[1]);
      return;
    }
    FPid = StartTestProgram(Variable,
                            std::to_string(down[0]) + " " + std::to_string(up[1]) + " " + text,
                            {down[0], up[1]});
    ::close(down[0]);
    ::close(up[1]);
    FRead = up[0];
    FWrite = down[1];
  }
  ~TExecChild() {
    Close();
    if (FPid > 0 && !FWaited) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
  }
  TExecChild(const TExecChild&) = delete;
  TExecChild& operator=(const TExecChild&) = delete;

  // The child's end of the talk, in the child's run of the test.
  struct TSide {
    int Read = -1, Write = -1;
    std::string Text; // what the parent handed down
    bool Send(char c) const { return ::write(Write, &c, 1) == 1; }
    char Receive(int timeoutMs = 60000) const { return ReceiveFrom(Read, timeoutMs); }
    // Whether the parent said something (or went) without waiting for it.
    bool Told() const {
      pollfd p{Read, POLLIN, 0};
      return ::poll(&p, 1, 0) == 1;
    }
  };

  // The child's side when this process is the child of a two-process test; none else.
  static std::optional<TSide> Side() {
    const char* value = std::getenv(Variable);
    if (!value) return std::nullopt;
    TSide side;
    char* rest = nullptr;
    side.Read = int(std::strtol(value, &rest, 10));
    side.Write = int(std::strtol(rest, &rest, 10));
    if (*rest == ' ') side.Text = rest + 1;
    return side;
  }

  // Whether the child process was made.
  bool Started() const { return FPid > 0; }
  // To the child.
  bool Send(char c) { return ::write(FWrite, &c, 1) == 1; }
  // The child's next letter; 0 when it closed its end, died or said nothing in time.
  char Receive(int timeoutMs = 60000) { return ReceiveFrom(FRead, timeoutMs); }
  // Closes this side's ends (the child reads the end of its input) and waits for the child:
  // its exit code, -1 when it did not end normally.
  int Wait() {
    Close();
    if (FPid <= 0 || FWaited) return -1;
    int status = 0;
    FWaited = ::waitpid(FPid, &status, 0) == FPid;
    return FWaited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  static constexpr const char* Variable = "ORMIDAL_EXEC_CHILD";

  static char ReceiveFrom(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return 0;
    char c = 0;
    return ::read(fd, &c, 1) == 1 ? c : char(0);
  }
  void Close() {
    for (int* fd : {&FRead, &FWrite})
      if (*fd >= 0) ::close(std::exchange(*fd, -1));
  }

  pid_t FPid = -1;
  int FRead = -1, FWrite = -1;
  bool FWaited = false;
};
