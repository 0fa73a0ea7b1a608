// The kernel's word on names made, renamed and removed in a directory: only the names the
// watch asks about count, each change is told once, two watches of one directory each hear
// it, and a directory that goes away is told as changed from then on.
#include "OsDirectoryWatch.h"
#include "TestDir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using OsDirectoryWatchTest = OsTestDir;

bool TableName(std::string_view name) {
  return name.size() > 5 && name.substr(name.size() - 5) == ".qvlt";
}

TEST_F(OsDirectoryWatchTest, TellsTheChangesOfTheNamesItIsAskedAbout) {
  TOsDirectoryWatch watch(Dir, TableName);
  TOsDirectoryWatch other(Dir, TableName);
  ASSERT_TRUE(watch.Watching());
  EXPECT_FALSE(watch.Changed());
  // Files of other names come and go unheard.
  Put("T.qvlt-journal", "j");
  std::filesystem::remove(Path("T.qvlt-journal"));
  EXPECT_FALSE(watch.Changed());
  struct TCase {
    const char* What;
    std::function<void()> Change;
  };
  const TCase cases[] = {
      {"made", [&] { Put("A.qvlt", "a"); }},
      {"renamed to", [&] { std::filesystem::rename(Path("A.qvlt"), Path("B.qvlt")); }},
      {"renamed from", [&] { std::filesystem::rename(Path("B.qvlt"), Path("B.old")); }},
      {"renamed over",
       [&] {
         Put("C.new", "c");
         Put("C.qvlt", "old");
         std::filesystem::rename(Path("C.new"), Path("C.qvlt"));
       }},
      {"removed", [&] { std::filesystem::remove(Path("C.qvlt")); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    c.Change();
    EXPECT_TRUE(watch.Changed());
    EXPECT_FALSE(watch.Changed());
  }
  // The other watch heard all of it, once.
  EXPECT_TRUE(other.Changed());
  EXPECT_FALSE(other.Changed());
}

TEST_F(OsDirectoryWatchTest, ADirectoryThatGoesAwayIsChangedFromThenOn) {
  const std::string sub = Path("db");
  std::filesystem::create_directory(sub);
  TOsDirectoryWatch watch(sub, TableName);
  ASSERT_TRUE(watch.Watching());
  EXPECT_FALSE(watch.Changed());
  std::filesystem::rename(sub, Path("moved"));
  std::filesystem::create_directory(sub);
  for (int look = 0; look < 3; ++look)
    EXPECT_TRUE(watch.Changed());
  // A watch ended while others of the process go on leaves them hearing.
  TOsDirectoryWatch fresh(sub, TableName);
  { TOsDirectoryWatch gone(sub, TableName); }
  std::ofstream(sub + "/X.qvlt") << "x";
  EXPECT_TRUE(fresh.Changed());
}

// A child forked from the process shares its kernel instance: the child takes none of the
// parent's news (it answers changed to every look) and the parent still hears its change.
TEST_F(OsDirectoryWatchTest, AForkedChildTakesNoneOfTheParentsNews) {
  TOsDirectoryWatch watch(Dir, TableName);
  ASSERT_TRUE(watch.Watching());
  const pid_t child = fork();
  if (child == 0) {
    std::ofstream(Path("Child.qvlt")) << "c";
    const bool told = watch.Changed() && watch.Changed();
    _exit(told ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(watch.Changed());
  EXPECT_FALSE(watch.Changed());
}

} // namespace
