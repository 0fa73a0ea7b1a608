#include "OsFile.h"
#include "ForkedChild.h"
#include "OsFreshListing.h"
#include "TestDir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using OsFileTest = OsTestDir;

TEST(OsFileErrors, ErrnoMapsToWindowsCodes) {
  const std::pair<int, int32_t> cases[] = {
      {ENOENT, 2},   {ENOTDIR, 3},  {EACCES, 5},      {EBADF, 6},          {EAGAIN, 33},
      {EEXIST, 183}, {ENOSPC, 112}, {ENOTEMPTY, 145}, {ENAMETOOLONG, 206}, {0, 0}};
  for (const auto& [e, code] : cases)
    EXPECT_EQ(OsErrorFromErrno(e), code) << e;
  EXPECT_NE(OsErrorText(32).find("being used by another process"), std::string::npos);
  EXPECT_EQ(OsErrorText(4711), "System error 4711.");
}

TEST_F(OsFileTest, MissingFileAndMissingDirectoryAreTold) {
  EXPECT_EQ(OsFileOpen(Path("none.dat"), fmOpenReadWrite), -1);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OsFileOpen(Path("nodir/none.dat"), fmOpenRead), -1);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(OsFileCreate(Path("nodir/new.dat")), -1);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(OsFileOpen(Dir, fmOpenRead), -1) << "a directory is no file";
  EXPECT_EQ(OsGetLastError(), OS_ERROR_ACCESS_DENIED);
}

TEST_F(OsFileTest, TransfersAtExplicitPositions) {
  const int32_t h = OsFileCreate(Path("a.dat"));
  ASSERT_GE(h, 0);
  EXPECT_EQ(OsFileWrite(h, 5, "abc", 3), 3);
  EXPECT_EQ(OsFileSize(h), 8);
  char buf[16] = {};
  EXPECT_EQ(OsFileRead(h, 0, buf, 16), 8) << "a read past the end is short";
  EXPECT_EQ(OsGetLastError(), OS_ERROR_HANDLE_EOF);
  EXPECT_EQ(std::memcmp(buf, "\0\0\0\0\0abc", 8), 0);
  EXPECT_EQ(OsFileRead(h, 100, buf, 4), 0);
  EXPECT_EQ(OsFileRead(h, -1, buf, 4), -1);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_NEGATIVE_SEEK);
  // A position beyond 4 GiB reaches the file (sparse).
  const int64_t far = (int64_t{1} << 32) + 7;
  EXPECT_EQ(OsFileWrite(h, far, "z", 1), 1);
  EXPECT_EQ(OsFileSize(h), far + 1);
  EXPECT_EQ(OsFileRead(h, far, buf, 1), 1);
  EXPECT_EQ(buf[0], 'z');
  EXPECT_TRUE(OsFileSetSize(h, 6));
  EXPECT_EQ(OsFileSize(h), 6);
  EXPECT_TRUE(OsFileFlush(h));
  EXPECT_TRUE(OsFileClose(h));
  EXPECT_FALSE(OsFileClose(h));
  EXPECT_EQ(OsGetLastError(), OS_ERROR_INVALID_HANDLE);
}

TEST_F(OsFileTest, AnUnnamedFileLeavesNoNameAndHoldsWhatWasWritten) {
  const int32_t h = OsFileCreateUnnamed(Dir);
  ASSERT_GE(h, 0);
  const char data[] = "spilled";
  EXPECT_EQ(OsFileWrite(h, 1 << 20, data, 7), 7); // far out: the gap reads as zeros
  char back[8] = {};
  EXPECT_EQ(OsFileRead(h, 1 << 20, back, 7), 7);
  EXPECT_STREQ(back, "spilled");
  EXPECT_EQ(OsFileRead(h, 4096, back, 1), 1);
  EXPECT_EQ(back[0], 0);
  EXPECT_TRUE(std::filesystem::is_empty(Dir));
  EXPECT_TRUE(OsFileClose(h));
  EXPECT_EQ(OsFileCreateUnnamed(Path("nodir")), -1);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_PATH_NOT_FOUND);
}

TEST_F(OsFileTest, ReadOnlyHandleRefusesWritesButLocksExclusively) {
  Put("r.dat", "data");
  const int32_t r = OsFileOpen(Path("r.dat"), fmOpenRead | fmShareDenyNone);
  const int32_t w = OsFileOpen(Path("r.dat"), fmOpenReadWrite | fmShareDenyNone);
  ASSERT_GE(r, 0);
  ASSERT_GE(w, 0);
  EXPECT_EQ(OsFileWrite(r, 0, "x", 1), -1);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_ACCESS_DENIED);
  char x = 'x';
  const OsFilePiece piece{&x, 1};
  EXPECT_EQ(OsFileWritePieces(r, 0, &piece, 1), -1);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_ACCESS_DENIED);
  EXPECT_EQ(OsLockRange(r, 0, 1), 1);
  EXPECT_EQ(OsLockRange(w, 0, 1), 0);
  OsFileClose(r);
  OsFileClose(w);
}

struct TShareCase {
  uint32_t First;
  uint32_t Second;
  bool SecondOpens;
};

TEST_F(OsFileTest, ShareModesExcludeOtherHandles) {
  Put("s.dat", "keep");
  const TShareCase cases[] = {
      {fmOpenReadWrite | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
      {fmOpenRead, fmOpenRead | fmShareDenyNone, true},
      {fmOpenReadWrite | fmShareDenyNone, fmOpenReadWrite | fmShareExclusive, false},
      {fmOpenReadWrite | fmShareExclusive, fmOpenRead, false},
      {fmOpenReadWrite | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, false},
  };
  for (const auto& c : cases) {
    const int32_t a = OsFileOpen(Path("s.dat"), c.First);
    ASSERT_GE(a, 0);
    const int32_t b = OsFileOpen(Path("s.dat"), c.Second);
    EXPECT_EQ(b >= 0, c.SecondOpens) << c.First << " then " << c.Second;
    if (b < 0) {
      EXPECT_EQ(OsGetLastError(), OS_ERROR_SHARING_VIOLATION);
    }
    // Another process is refused the same way.
    EXPECT_EQ(InChildProcess([&] { return OsFileOpen(Path("s.dat"), c.Second) >= 0 ? 1 : 0; }),
              c.SecondOpens ? 1 : 0);
    if (b >= 0) OsFileClose(b);
    OsFileClose(a);
  }
  // Creating a file in use fails and leaves its content; once closed, it is emptied.
  const int32_t a = OsFileOpen(Path("s.dat"), fmOpenReadWrite | fmShareDenyNone);
  EXPECT_EQ(OsFileCreate(Path("s.dat")), -1);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_SHARING_VIOLATION);
  EXPECT_EQ(OsFileSize(a), 4);
  OsFileClose(a);
  const int32_t c = OsFileCreate(Path("s.dat"));
  ASSERT_GE(c, 0);
  EXPECT_EQ(OsFileSize(c), 0);
  EXPECT_EQ(OsFileOpen(Path("s.dat"), fmOpenRead | fmShareDenyNone), -1)
      << "a created file is held exclusively";
  OsFileClose(c);
}

// Opening a lock file of a table: a missing name is made empty, a present one opened as it
// is, both in the sharing asked for; a link planted under the name is never written
// through, and a missing folder is told apart.
TEST_F(OsFileTest, OpenAlwaysMakesAMissingFileButWritesThroughNoLink) {
  const uint32_t shared = fmOpenReadWrite | fmShareDenyNone;
  const int32_t a = OsFileOpenAlways(Path("t.qvll"), shared);
  ASSERT_GE(a, 0);
  EXPECT_EQ(OsFileSize(a), 0);
  ASSERT_EQ(OsFileWrite(a, 0, "head", 4), 4);
  const int32_t b = OsFileOpenAlways(Path("t.qvll"), shared);
  ASSERT_GE(b, 0) << "the second session shares the file";
  char read[4] = {};
  EXPECT_EQ(OsFileRead(b, 0, read, 4), 4);
  EXPECT_EQ(std::string(read, 4), "head");
  EXPECT_EQ(OsFileOpenAlways(Path("t.qvll"), fmOpenReadWrite | fmShareExclusive), -1);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_SHARING_VIOLATION);
  OsFileClose(b);
  OsFileClose(a);

  const std::string target = Path("elsewhere.dat");
  std::filesystem::create_symlink(target, Path("planted.qvll"));
  EXPECT_EQ(OsFileOpenAlways(Path("planted.qvll"), shared), -1);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(target));

  EXPECT_EQ(OsFileOpenAlways(Path("nodir/t.qvll"), shared), -1);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_PATH_NOT_FOUND);
}

TEST_F(OsFileTest, RangeLocksBelongToOneHandle) {
  Put("l.dat");
  const uint32_t mode = fmOpenReadWrite | fmShareDenyNone;
  const int32_t h1 = OsFileOpen(Path("l.dat"), mode);
  const int32_t h2 = OsFileOpen(Path("l.dat"), mode);
  const int32_t h3 = OsFileOpen(Path("l.dat"), mode);
  ASSERT_GE(h3, 0);
  EXPECT_EQ(OsLockRange(h1, 10, 5), 1);
  EXPECT_EQ(OsLockRange(h2, 14, 1), 0);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_LOCK_VIOLATION);
  EXPECT_EQ(OsLockRange(h2, 15, 1), 1) << "the adjacent byte is free";
  EXPECT_EQ(OsRangeLockedByOther(h2, 0, 11), 1);
  EXPECT_EQ(OsRangeLockedByOther(h1, 10, 5), 0) << "own locks do not count";
  // Windows rules on one handle: no second lock over a held range, exact unlocks only.
  EXPECT_EQ(OsLockRange(h1, 12, 1), 0);
  EXPECT_FALSE(OsUnlockRange(h1, 10, 2));
  EXPECT_EQ(OsGetLastError(), OS_ERROR_NOT_LOCKED);
  // Closing another handle of the file keeps the lock (a process-owned lock would vanish).
  OsFileClose(h3);
  EXPECT_EQ(OsLockRange(h2, 10, 1), 0);
  // Closing the owning handle releases it.
  OsFileClose(h1);
  EXPECT_EQ(OsLockRange(h2, 10, 1), 1);
  EXPECT_TRUE(OsUnlockRange(h2, 10, 1));
  EXPECT_TRUE(OsUnlockRange(h2, 15, 1));
  EXPECT_EQ(OsLockRange(h2, 0, 0), 1) << "an empty range locks nothing";
  OsFileClose(h2);
}

TEST_F(OsFileTest, RangeLocksExcludeAnotherProcess) {
  Put("p.dat");
  const uint32_t mode = fmOpenReadWrite | fmShareDenyNone;
  const int32_t h = OsFileOpen(Path("p.dat"), mode);
  ASSERT_EQ(OsLockRange(h, 768, 10), 1);
  const int childSees = InChildProcess([&] {
    const int32_t c = OsFileOpen(Path("p.dat"), mode);
    if (c < 0) return 9;
    const int blocked = OsLockRange(c, 770, 1) == 0 && OsGetLastError() == 33;
    const int free = OsLockRange(c, 778, 1) == 1;
    const int seen = OsRangeLockedByOther(c, 768, 10) == 1;
    return blocked + 2 * free + 4 * seen;
  });
  EXPECT_EQ(childSees, 7);

  // The child holds a lock and waits; the parent is refused until the child ends.
  TForkedChild child([&](TForkedChild& parent) {
    const int32_t c = OsFileOpen(Path("p.dat"), mode);
    parent.Send(OsLockRange(c, 0, 1) == 1 ? 'y' : 'n');
    parent.Receive();
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'y');
  EXPECT_EQ(OsLockRange(h, 0, 1), 0);
  EXPECT_TRUE(child.Send('g'));
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(OsLockRange(h, 0, 1), 1) << "the lock ended with the child's handle";
  OsFileClose(h);
}

TEST_F(OsFileTest, NamesResolveWithoutRegardToCase) {
  Put("Vev_sz_k.dat");
  std::filesystem::create_directory(Path("Sub"));
  Put("Sub/Vevő.dat");
  std::string r;
  const std::pair<std::string, std::string> cases[] = {
      {"Vev_sz_k.dat", "Vev_sz_k.dat"},   {"VEV_SZ_K.DAT", "Vev_sz_k.dat"},
      {"sub/VEVŐ.DAT", "Sub/Vevő.dat"},   {"SUB/new.dat", "Sub/new.dat"},
      {"none/Vevő.DAT", "none/Vevő.DAT"}, {"sub/", "Sub/"},
  };
  for (const auto& [given, expected] : cases) {
    ASSERT_TRUE(OsResolveName(Path(given), r)) << given;
    EXPECT_EQ(r, Path(expected)) << given;
  }
  // Two names differing only in case: each exact name reaches its own file, a third
  // spelling reaches neither.
  Put("a.dat");
  Put("A.dat");
  ASSERT_TRUE(OsResolveName(Path("A.dat"), r));
  EXPECT_EQ(r, Path("A.dat"));
  EXPECT_FALSE(OsResolveName(Path("A.DAT"), r));
  EXPECT_EQ(OsGetLastError(), OS_ERROR_CANT_RESOLVE_FILENAME);
  EXPECT_EQ(OsFoldNameCase("ÁRVÍZTŰRŐ tükörfúrógép"), "árvíztűrő tükörfúrógép");
  EXPECT_EQ(OsFoldNameCase(std::string("\xC3\x28Z", 3)), std::string("\xC3\x28z", 3));
}

TEST_F(OsFileTest, NamesResolveInADirectoryOfManyBatches) {
  // More entries than one read of the directory answers: the name sought may come last.
  for (int i = 0; i < 1500; ++i)
    Put("Partner" + std::to_string(i) + ".dat");
  std::filesystem::create_directory(Path("Folder.dat"));
  std::string r;
  for (const int i : {0, 777, 1499}) {
    const std::string name = "PARTNER" + std::to_string(i) + ".DAT";
    ASSERT_TRUE(OsResolveName(Path(name), r)) << name;
    EXPECT_EQ(r, Path("Partner" + std::to_string(i) + ".dat"));
    EXPECT_EQ(OsFileExistsInDirectory(Dir, name), 1) << name;
  }
  EXPECT_EQ(OsFileExistsInDirectory(Dir, "partner1500.dat"), 0);
  EXPECT_EQ(OsFileExistsInDirectory(Dir, "FOLDER.DAT"), 0) << "a directory is no file";
  EXPECT_EQ(OsFileExistsInDirectory(Path("none"), "a.dat"), -1);
}

// A listing scope reads a directory once for the names missing as written: a file that
// another makes afterwards in another letter case is found only once the scope ends.
// Changes noted by this thread enter the reading; one noted in a directory written
// otherwise drops it, since it might be the same one.
TEST_F(OsFileTest, AListingScopeKeepsOneReadingOfADirectory) {
  Put("Kept.dat");
  std::string r;
  {
    TOsListingScope listings;
    EXPECT_EQ(OsFileExistsInDirectory(Dir, "KEPT.DAT"), 1);
    Put("Late.dat"); // as another process would, after the reading
    EXPECT_EQ(OsFileExistsInDirectory(Dir + "/", "LATE.DAT"), 0);
    {
      TOsListingScope inner; // nested: the same reading
      ASSERT_TRUE(OsResolveName(Path("late.dat"), r));
      EXPECT_EQ(r, Path("late.dat"));
    }
    const int32_t h = OsFileCreateNew(Path("Made.dat"));
    ASSERT_GE(h, 0);
    OsFileClose(h);
    ASSERT_TRUE(OsResolveName(Path("MADE.DAT"), r));
    EXPECT_EQ(r, Path("Made.dat"));
    std::filesystem::remove(Path("Kept.dat"));
    OsNoteNameGone(Path("Kept.dat"));
    ASSERT_TRUE(OsResolveName(Path("KEPT.DAT"), r));
    EXPECT_EQ(r, Path("KEPT.DAT"));
    OsNoteNameMade(Path("sub/../x.dat"));
    EXPECT_EQ(OsFileExistsInDirectory(Dir, "LATE.DAT"), 1);
    Put("Later.dat");
    EXPECT_EQ(OsFileExistsInDirectory(Dir, "LATER.DAT"), 0);
  }
  EXPECT_EQ(OsFileExistsInDirectory(Dir, "LATER.DAT"), 1);
}

// A fresh scope inside a listing scope reads the directory anew: a file another made after
// the outer reading is found in it, and the outer scope, its reading dropped, finds it too.
TEST_F(OsFileTest, AFreshListingScopeSeesWhatOthersMadeAfterTheOuterReading) {
  TOsListingScope listings;
  EXPECT_EQ(OsFileExistsInDirectory(Dir, "A.DAT"), 0);
  Put("a.dat"); // as another process would, after the reading
  EXPECT_EQ(OsFileExistsInDirectory(Dir, "A.DAT"), 0);
  {
    TOsFreshListingScope fresh;
    EXPECT_EQ(OsFileExistsInDirectory(Dir, "A.DAT"), 1);
    Put("b.dat");
    EXPECT_EQ(OsFileExistsInDirectory(Dir, "B.DAT"), 0); // one reading inside, as any scope
  }
  EXPECT_EQ(OsFileExistsInDirectory(Dir, "A.DAT"), 1);
  EXPECT_EQ(OsFileExistsInDirectory(Dir, "B.DAT"), 1);
}

TEST_F(OsFileTest, HandleKnowsWhetherItsNameStillNamesIt) {
  const int32_t h = OsFileCreate(Path("n.dat"));
  EXPECT_TRUE(OsFileIsNamed(h, Path("n.dat")));
  std::filesystem::remove(Path("n.dat"));
  Put("n.dat");
  EXPECT_FALSE(OsFileIsNamed(h, Path("n.dat")));
  OsFileClose(h);
}

} // namespace
