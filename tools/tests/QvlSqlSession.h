// A long-running qvlsql process on a database directory, fed statement by statement through
// a pipe: each answer is read whole before the next statement is sent, so another process
// can act between two statements of one session.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Reads qvlsql's answer to one statement from `from`: its lines up to and including its end
// line ("@@ok N" or "@@error ..."); what came after it stays in `pending` for the next
// answer. Empty when no line comes within timeoutMs or the tool ended.
inline std::vector<std::string> ReadQvlSqlAnswer(int from, std::string& pending, int timeoutMs) {
  std::vector<std::string> answer;
  for (;;) {
    const size_t end = pending.find('\n');
    if (end != std::string::npos) {
      answer.push_back(pending.substr(0, end));
      pending.erase(0, end + 1);
      if (answer.back().rfind("@@", 0) == 0) return answer;
      continue;
    }
    pollfd ready{from, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) != 1) return {};
    char buffer[4096];
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n <= 0) return {};
    pending.append(buffer, size_t(n));
  }
}

class TQvlSqlSession {
public:
  explicit TQvlSqlSession(const std::string& directory) {
    int toTool[2], fromTool[2];
    if (pipe(toTool) != 0 || pipe(fromTool) != 0) return;
    FPid = fork();
    if (FPid == 0) {
      dup2(toTool[0], STDIN_FILENO);
      dup2(fromTool[1], STDOUT_FILENO);
      for (int fd : {toTool[0], toTool[1], fromTool[0], fromTool[1]})
        close(fd);
      execl(ORMIDAL_QVLSQL, ORMIDAL_QVLSQL, directory.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toTool[0]);
    close(fromTool[1]);
    FTo = toTool[1];
    FFrom = fromTool[0];
  }
  ~TQvlSqlSession() {
    if (FPid > 0) Finish();
  }
  TQvlSqlSession(const TQvlSqlSession&) = delete;
  TQvlSqlSession& operator=(const TQvlSqlSession&) = delete;

  // The lines of the statement's answer, up to and including its end line ("@@ok N" or
  // "@@error ..."); empty when none comes within 30 seconds.
  std::vector<std::string> Ask(const std::string& statement) {
    const std::string line = statement + "\n";
    EXPECT_EQ(write(FTo, line.data(), line.size()), ssize_t(line.size()));
    return ReadQvlSqlAnswer(FFrom, FPending, 30000);
  }
  // The end line of the statement's answer alone ("" when none came).
  std::string End(const std::string& statement) {
    const std::vector<std::string> answer = Ask(statement);
    return answer.empty() ? std::string() : answer.back();
  }
  // Closes the session's input and waits for it: its exit status.
  int Finish() {
    close(FTo);
    int status = 0;
    EXPECT_EQ(waitpid(FPid, &status, 0), FPid);
    close(FFrom);
    FPid = -1;
    return status;
  }

private:
  pid_t FPid = -1;
  int FTo = -1, FFrom = -1;
  std::string FPending;
};
