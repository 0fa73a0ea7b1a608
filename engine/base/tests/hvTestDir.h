// A fresh directory per test below $ORMIDAL_TEST_TMP (or /tmp), removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class THvTestDir {
public:
  THvTestDir() {
    const char* root = std::getenv("ORMIDAL_TEST_TMP");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/hvtest-XXXXXX";
    // mkdtemp creates just the last part, so the directories above it must exist first. It writes
    // the final name into pattern.
    std::filesystem::create_directories(std::filesystem::path(pattern).parent_path());
    FPath = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~THvTestDir() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do. An empty path means nothing was created.
    std::error_code ec;
    if (!FPath.empty()) std::filesystem::remove_all(FPath, ec);
  }
  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& name) const { return FPath + "/" + name; }

private:
  std::string FPath;
};
