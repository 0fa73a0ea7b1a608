// A fresh directory per test case below $ORMIDAL_TEST_TMP (cases run side by side).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// SetUp makes the directory and TearDown removes it with its contents; Path, Put and Get take
// names relative to it.
class OsTestDir : public ::testing::Test {
protected:
  void SetUp() override {
    const char* base = std::getenv("ORMIDAL_TEST_TMP");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/fs-XXXXXX";
    std::filesystem::create_directories(std::filesystem::path(tmpl).parent_path());
    // mkdtemp fills the unique name into tmpl, so Dir is taken from it only after the call has
    // succeeded.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    Dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  std::string Path(const std::string& name) const { return Dir + "/" + name; }
  void Put(const std::string& name, const std::string& content = "") const {
    // The temporary stream closes at the end of the statement, so the content is written out
    // before Put returns.
    std::ofstream(Path(name), std::ios::binary) << content;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string Dir;
};

// Runs body in a child process and returns its exit status.
template <typename F> int InChildProcess(F body) {
  const pid_t pid = fork();
  // _exit keeps the child from running the exit handlers and flushing the buffers it inherited
  // from the test process. Only the low 8 bits of the body's result reach the parent.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
