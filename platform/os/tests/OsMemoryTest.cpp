#include "OsMemory.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Whether a part of the heap holding at least 2 MB is marked for large pages ("hg" among
// the mapping's flags in /proc/self/smaps).
bool HeapMarkedForLargePages() {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool heap = false;
  while (std::getline(smaps, line)) {
    const size_t dash = line.find('-');
    if (dash != std::string::npos && dash < line.find(' ') && std::isxdigit(line[0]) &&
        !std::isupper(line[0])) { // a mapping's first line: "from-to perms offset ...
      const unsigned long from = std::stoul(line.substr(0, dash), nullptr, 16);
      const unsigned long to = std::stoul(line.substr(dash + 1), nullptr, 16);
      heap = to - from >= (2ul << 20) && line.find("[heap]") != std::string::npos;
    } else if (heap && line.rfind("VmFlags:", 0) == 0 && line.find(" hg") != std::string::npos) {
      return true;
    }
  }
  return false;
}

} // namespace

// In a process of its own, since it changes how that process's heap grows: afterwards the
// heap holds a large part marked for large pages, and blocks of every size (the largest
// mapped apart) keep what is written into them.
TEST(OsMemory, TheHeapGrowsIntoLargePagesAndKeepsWorking) {
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"))
    GTEST_SKIP() << "this system has no large pages for anonymous memory";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator keeps its own heap, which is not marked";
#endif
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    OsPreferLargeHeapPages();
    if (!HeapMarkedForLargePages()) _exit(1);
    std::vector<char*> blocks;
    for (size_t size : {size_t(16), size_t(100) << 10, size_t(3) << 20, size_t(9) << 20}) {
      for (int i = 0; i < 8; ++i) {
        char* block = static_cast<char*>(std::malloc(size));
        if (!block) _exit(2);
        std::memset(block, i + 1, size);
        blocks.push_back(block);
      }
    }
    for (size_t k = 0; k < blocks.size(); ++k)
      if (blocks[k][0] != char(k % 8 + 1)) _exit(3);
    for (char* block : blocks)
      std::free(block);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no part of the heap marked, 2: no memory, 3: lost bytes";
}
