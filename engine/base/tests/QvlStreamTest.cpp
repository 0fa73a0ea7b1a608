/*
 * Exercises a file stream over the operating system's files: transfers at given offsets, optional
 * enciphering per call, and a nesting lock on the whole file. Failed calls return the negated
 * error code, and Error() gives it as a positive number. A failed read closes the file and the
 * next use opens it again, unless the stream holds the lock, which would be lost with the handle.
 */
#include "QvlStream.h"
#include "ExecChild.h"
#include "OsFile.h"
#include "TestDir.h"
#include "hvCrypt.h"
#include "hvFileSystem.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int32_t kShared = fmOpenReadWrite | fmShareDenyNone; // 66

class QvlStreamTest : public OsTestDir {
protected:
  void SetUp() override {
    OsTestDir::SetUp();
    Fs.SetBaseDirectory(Dir);
  }
  ThvOSFileSystem Fs;
};

TEST_F(QvlStreamTest, TransfersReopenAfterErrorsAndEncipher) {
  ThvFileSystemQvlStream s(Fs);
  EXPECT_EQ(s.Reset("missing.log", kShared), -qsOpenError);
  EXPECT_EQ(s.Error(), qsOpenError);
  ASSERT_EQ(s.Rewrite("t.log", kShared, lfrReadUser | lfrWriteUser), 0);
  EXPECT_TRUE(s.IsOpen());
  EXPECT_EQ(s.WriteNBytes(0, 8, "abcdefgh", false), 0);
  char buf[8];
  EXPECT_EQ(s.ReadNBytes(100, 4, buf, false), -qsReadError) << "past the end";
  EXPECT_FALSE(s.IsOpen());
  EXPECT_EQ(s.Size(), 8) << "reopened";
  EXPECT_TRUE(s.IsOpen());

  TQvlFastEncryption cipher(77);
  s.SetEncryption(&cipher);
  const std::string plain = "secret!!";
  EXPECT_EQ(s.WriteNBytes(8, 8, plain.data(), true), 0);
  EXPECT_EQ(plain, "secret!!") << "the caller's bytes are not touched";
  // Puts its four bytes at offset 16, right behind the two blocks of 8, in plain form although a
  // cipher is set.
  EXPECT_EQ(s.TestNBytes(16, 4, "test"), 0);
  EXPECT_EQ(s.ReadNBytes(8, 8, buf, true), 0);
  EXPECT_EQ(std::string(buf, 8), plain);
  const std::string stored = Get("t.log");
  EXPECT_NE(stored.substr(8, 8), plain);
  EXPECT_EQ(stored.substr(16, 4), "test") << "never enciphered";

  EXPECT_EQ(s.Cut(10), 0);
  EXPECT_EQ(s.Size(), 10);
  s.Close();
  EXPECT_EQ(s.Erase(), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("t.log")));
  EXPECT_EQ(s.Erase(), -qsWriteError);
}

TEST_F(QvlStreamTest, WholeFileLockNestsAndWaitsForOthers) {
  Put("l.log", "x");
  ThvFileSystemQvlStream a(Fs), b(Fs);
  ASSERT_EQ(a.Reset("l.log", kShared), 0);
  ASSERT_EQ(b.Reset("L.LOG", kShared), 0);
  EXPECT_EQ(a.Lock(), 0);
  // Lock returns how often the stream held the lock before, so each success needs its own Unlock.
  EXPECT_EQ(a.Lock(), 1);
  a.Unlock();
  EXPECT_TRUE(b.IsRangeLocked(0, 1)) << "still held once";

  // b waits a random 100..199 ms per try, 1000 tries, then gives up with -9.
  std::vector<uint32_t> waits;
  // Recording instead of sleeping keeps the test quick; real waits would add up to between 100 and
  // 199 seconds.
  b.LockWait = [&](uint32_t ms) { waits.push_back(ms); };
  EXPECT_EQ(b.Lock(), -qsLockViolation);
  EXPECT_EQ(b.Error(), qsLockViolation);
  ASSERT_EQ(waits.size(), 1000u);
  EXPECT_GE(*std::min_element(waits.begin(), waits.end()), 100u);
  EXPECT_LE(*std::max_element(waits.begin(), waits.end()), 199u);
  // With equal waits both searches would return the first element, so differing iterators prove
  // differing values.
  EXPECT_NE(std::min_element(waits.begin(), waits.end()),
            std::max_element(waits.begin(), waits.end()))
      << "the waits vary";

  // The holder lets go during the third wait: b gets the lock.
  waits.clear();
  b.LockWait = [&](uint32_t ms) {
    waits.push_back(ms);
    if (waits.size() == 3) a.Unlock();
  };
  EXPECT_EQ(b.Lock(), 0);
  EXPECT_EQ(waits.size(), 3u);
  EXPECT_FALSE(b.IsRangeLocked(4, 4));
  EXPECT_TRUE(a.IsRangeLocked(0, 1));
  b.Unlock();
  EXPECT_FALSE(a.IsRangeLocked(0, 1));
}

TEST_F(QvlStreamTest, AnIoErrorKeepsTheHandleThatHoldsTheLock) {
  Put("k.log", "1234");
  ThvFileSystemQvlStream a(Fs), b(Fs);
  a.Reset("k.log", kShared);
  b.Reset("k.log", kShared);
  ASSERT_EQ(a.Lock(), 0);
  char buf[4];
  EXPECT_EQ(a.ReadNBytes(10, 4, buf, false), -qsReadError);
  EXPECT_TRUE(a.IsOpen());
  EXPECT_TRUE(b.IsRangeLocked(0, 1)) << "closing would have dropped the lock";
  a.Unlock();
  EXPECT_FALSE(b.IsRangeLocked(0, 1));
}

TEST_F(QvlStreamTest, WholeFileLockAgainstAnotherProcess) {
  // The test body runs in both processes: Side() yields a channel in the child, which takes the
  // lock, reports it and holds it until the parent sends a byte.
  if (const auto parent = TExecChild::Side()) {
    ThvOSFileSystem fs(parent->Text);
    ThvFileSystemQvlStream c(fs);
    parent->Send(c.Reset("p.log", kShared) == 0 && c.Lock() == 0 ? 'y' : 'n');
    parent->Receive();
    return; // the lock ends with the process
  }
  Put("p.log", "x");
  TExecChild holder(Dir);
  ASSERT_EQ(holder.Receive(), 'y');
  ThvFileSystemQvlStream s(Fs);
  ASSERT_EQ(s.Reset("p.log", kShared), 0);
  int waits = 0;
  // Waiting for the child's exit inside the second wait makes sure its lock is gone before the
  // next try, so a third wait is not needed.
  s.LockWait = [&](uint32_t) {
    if (++waits == 2) {
      EXPECT_TRUE(holder.Send('g'));
      EXPECT_EQ(holder.Wait(), 0);
    }
  };
  EXPECT_EQ(s.Lock(), 0);
  EXPECT_EQ(waits, 2);
}

} // namespace
