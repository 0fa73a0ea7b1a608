// Test support: a fresh directory per test case below $ORMIDAL_TEST_TMP (or /tmp),
// removed afterwards (test cases run side by side as separate processes), and a way to
// run a piece of a test in a second process.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class TTestDir {
public:
  TTestDir() {
    const char* root = std::getenv("ORMIDAL_TEST_TMP");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/test-XXXXXX";
    std::filesystem::create_directories(std::filesystem::path(pattern).parent_path());
    FPath = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TTestDir() {
    std::error_code ec;
    if (!FPath.empty()) std::filesystem::remove_all(FPath, ec);
  }
  TTestDir(const TTestDir&) = delete;
  TTestDir& operator=(const TTestDir&) = delete;

  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& name) const { return FPath + "/" + name; }

private:
  std::string FPath;
};

// The names in a directory, sorted.
inline std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Fixture form: Dir, Path(name), and whole-file Put/Get.
class OsTestDir : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(FTemp.Path().empty());
    Dir = FTemp.Path();
  }

  std::string Path(const std::string& name) const { return Dir + "/" + name; }
  void Put(const std::string& name, const std::string& content = "") const {
    std::ofstream(Path(name), std::ios::binary) << content;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string Dir;

private:
  TTestDir FTemp;
};

// Runs body in a child process and returns its exit status.
template <typename F> int InChildProcess(F body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
