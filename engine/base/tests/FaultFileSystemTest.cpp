/*
 * Wraps the real file system in one that fails, or kills the process, at a counted change, then
 * compares the bytes left on disk. Changes count from 0, and creating a file is one.
 */
#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "TestDir.h"

#include <fstream>

// The test seams themselves: a failure or a kill lands exactly at the chosen call.
class FaultFileSystemTest : public OsTestDir {};

TEST_F(FaultFileSystemTest, FailsFromTheChosenChangeOn) {
  ThvOSFileSystem os(Dir);
  TFaultFileSystem fs(os);
  fs.FailFrom(2);
  const int32_t h = fs.CreateFile("a.dat"); // change 0
  ASSERT_GE(h, 0);
  EXPECT_EQ(fs.FileWrite(h, 0, "abc", 3), 3); // change 1
  EXPECT_EQ(fs.FileWrite(h, 3, "def", 3), -1); // change 2 fails
  EXPECT_EQ(fs.GetLastError(), TFaultFileSystem::DiskFull);
  // The flush fails too: with the write before it, that makes two failures.
  EXPECT_FALSE(fs.FileFlush(h));
  EXPECT_EQ(fs.Failures(), 2);
  fs.Heal();
  EXPECT_EQ(fs.FileWrite(h, 3, "gh", 2), 2);
  fs.CloseFile(h);
  EXPECT_EQ(Get("a.dat"), "abcgh");
}

TEST_F(FaultFileSystemTest, KillsAtTheChosenChangeWithATornWrite) {
  TKillLog log(Path("progress"));
  const TKillOutcome out = RunUntilKilled([&] {
    ThvOSFileSystem os(Dir);
    TFaultFileSystem fs(os);
    // Change 2 is the second write, cut after two bytes; mark 2 is never reached.
    fs.KillAt(2, 2);
    const int32_t h = fs.CreateFile("b.dat");
    fs.FileWrite(h, 0, "1234", 4);
    log.Mark(1);
    fs.FileWrite(h, 4, "5678", 4); // dies after "56"
    log.Mark(2);
    return 0;
  });
  EXPECT_TRUE(out.Killed);
  EXPECT_EQ(log.Last(), 1);
  EXPECT_EQ(Get("b.dat"), "123456");
}
