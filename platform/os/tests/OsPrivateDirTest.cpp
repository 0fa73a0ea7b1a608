/*
 * Checks the private cache directory, private file creation and the thread wrapper on the real
 * file system and with real threads. Each PrivateDir case works below a root of its own from
 * FreshDir and removes it at the end. Two of them point XDG_CACHE_HOME into that root before
 * calling OsPrivateDir; the variable belongs to the whole process and stays set afterwards.
 */
#include "OsPrivateDir.h"
#include "OsThread.h"
#include "SysExceptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// mkdtemp makes only the last directory of the path, so the parent is created first. It writes the
// unique name over the X's in pattern itself, which is then the result; on failure the result is
// empty.
std::string FreshDir() {
  const char* root = std::getenv("ORMIDAL_TEST_TMP");
  std::string pattern = std::string(root && *root ? root : "/tmp") + "/osdir-XXXXXX";
  std::filesystem::create_directories(std::filesystem::path(pattern).parent_path());
  return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

// lstat reads a link itself, not its target. The mask drops the file type and keeps the permission
// bits; st starts zeroed, so an unreadable path gives 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

} // namespace

TEST(PrivateDir, CreatedPrivateUnderTheCacheHomeAndTightened) {
  const std::string root = FreshDir();
  ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  const std::string dir = OsPrivateDir();
  EXPECT_EQ(dir, root + "/cache/ormidal/");
  EXPECT_EQ(ModeOf(root + "/cache/ormidal"), 0700u);
  ::chmod((root + "/cache/ormidal").c_str(), 0777);
  // The second call meets an existing directory with mode 0777 and has to bring it back to 0700.
  EXPECT_EQ(OsPrivateDir(), dir);
  EXPECT_EQ(ModeOf(root + "/cache/ormidal"), 0700u);
  std::filesystem::remove_all(root);
}

TEST(PrivateDir, ALinkInPlaceOfTheDirectoryIsRefused) {
  const std::string root = FreshDir();
  std::filesystem::create_directories(root + "/cache");
  std::filesystem::create_directory(root + "/elsewhere");
  std::filesystem::create_directory_symlink(root + "/elsewhere", root + "/cache/ormidal");
  ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  EXPECT_THROW(OsPrivateDir(), EInOutError);
  EXPECT_FALSE(OsEnsurePrivateDir("relative"));
  std::filesystem::remove_all(root);
}

TEST(PrivateDir, FilesAreNewPrivateAndNeverFollowLinks) {
  const std::string root = FreshDir();
  const std::string path = root + "/log.txt";
  const int fd = OsCreatePrivateFile(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(OsCreatePrivateFile(path), -1); // exists already
  EXPECT_EQ(errno, EEXIST);
  std::filesystem::create_symlink(root + "/target", root + "/trap");
  EXPECT_EQ(OsCreatePrivateFile(root + "/trap"), -1);
  // The link's target does not exist, so opening through the link would show up here as a new
  // file.
  EXPECT_FALSE(std::filesystem::exists(root + "/target"));
  std::filesystem::remove_all(root);
}

TEST(Thread, RunsTheBodyAndStopsASleepPromptly) {
  std::atomic<int> rounds{0};
  {
    TOsThread thread([&](TOsThread& self) {
      while (self.SleepUnlessTerminated(1))
        ++rounds;
    });
    thread.Start();
    while (rounds < 2)
      std::this_thread::yield();
    thread.Terminate();
    thread.WaitFor();
    EXPECT_TRUE(thread.Terminated());
  }
  TOsThread idle([](TOsThread& self) { self.SleepUnlessTerminated(60000); });
  idle.Start(); // the destructor ends the long sleep at once
}
