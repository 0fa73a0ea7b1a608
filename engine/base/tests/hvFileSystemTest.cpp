/*
 * Checks the file system layer on a real directory: look-up without regard to letter case, opens,
 * renames, copies, streams and byte-range locks. Most tests share one fixture whose file system
 * resolves relative names in that directory, while Put, Get and std::filesystem go to the disk
 * directly and so confirm results from outside the layer. Plain operations report failure by their
 * return value and leave a code for LastError, which has to be read before another call can change
 * it; streams, tree copies and failed size calls throw instead. Some tests create a second file
 * system on the same directory to record writes or refuse changes. The last ones cover the
 * in-memory directory and the name matcher, which touch no disk.
 */
#include "hvFileSystem.h"
#include "MemoryFileSystem.h"
#include "OsFile.h"
#include "OsUtf8.h"
#include "TestDir.h"
#include "hvMemoryFileSystem.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

// The base class's SetUp runs first, so that the directory is prepared before its path is handed
// to Fs. Every relative name given to Fs then resolves inside it.
class FileSystemTest : public OsTestDir {
protected:
  void SetUp() override {
    OsTestDir::SetUp();
    Fs.SetBaseDirectory(Dir);
  }
  ThvOSFileSystem Fs;
};

// Records the sizes of the writes and can fail a read at one position.
class TRecordingFileSystem : public ThvOSFileSystem {
public:
  using ThvOSFileSystem::ThvOSFileSystem;
  int32_t FileRead(int32_t handle, int64_t pos, void* data, int32_t count) override {
    // The comma expression stores the error code and then yields -1, so the caller finds both.
    // Only a read that starts exactly at FailReadAt fails; one that merely spans that position
    // goes through.
    if (pos == FailReadAt) return OsSetLastError(OS_ERROR_READ_FAULT), -1;
    return ThvOSFileSystem::FileRead(handle, pos, data, count);
  }
  int32_t FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) override {
    // The count asked for is recorded before the write is tried, so writes of 0 bytes and failing
    // writes are listed too.
    Writes.push_back(count);
    return ThvOSFileSystem::FileWrite(handle, pos, data, count);
  }
  // A copy reads from offsets of 0 and up, so -1 matches none of them and no read fails until a
  // test sets a position.
  int64_t FailReadAt = -1;
  std::vector<int32_t> Writes;
};

TEST_F(FileSystemTest, FindsFilesAndDirectoriesWithoutRegardToCase) {
  Put("Partner.dat", "12345");
  Put("Partner.idx");
  Put("note.txt");
  std::filesystem::create_directory(Path("Sub"));
  EXPECT_TRUE(Fs.FileExists("PARTNER.DAT"));
  EXPECT_FALSE(Fs.FileExists("Sub")) << "a directory is no file";
  EXPECT_FALSE(Fs.FileExists("none.dat"));
  // The three names cover an exact spelling, another letter case with a trailing slash, and an
  // absolute path.
  for (const char* name : {"Sub", "sub/", Dir.c_str()})
    EXPECT_TRUE(Fs.DirectoryExists(name)) << name;
  EXPECT_FALSE(Fs.DirectoryExists("note.txt"));

  ThvFindFileRec rec;
  std::vector<std::string> names;
  // Both find calls return 0 for a match and an error code otherwise, so the loop ends at the
  // first nonzero result. The size is added to one name only, which checks that rec is refilled
  // for each match.
  for (int32_t r = Fs.FindFirstFile("partner.*", 0, rec); r == 0; r = Fs.FindNextFile(rec))
    names.push_back(rec.Name + (rec.Name == "Partner.dat" ? ":" + std::to_string(rec.Size) : ""));
  Fs.FindFileClose(rec);
  // The order in which a directory lists its entries is not fixed, so the names are sorted before
  // they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Partner.dat:5", "Partner.idx"}));

  // Attribute 0 lists files only; 16 adds directories.
  int files = 0, dirs = 0;
  // The conditional yields one of the two counters itself, not a copy, so the increment lands in
  // dirs or files.
  for (int32_t r = Fs.FindFirstFile("*.*", faDirectory, rec); r == 0; r = Fs.FindNextFile(rec))
    (rec.Attr & faDirectory ? dirs : files)++;
  EXPECT_EQ(files, 3);
  EXPECT_EQ(dirs, 3) << "Sub, . and ..";
  // Sub fits the pattern, but attribute 0 leaves directories out, so the search ends as file not
  // found. A missing folder gives the other code, path not found.
  EXPECT_EQ(Fs.FindFirstFile("S?b", 0, rec), OS_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Fs.FindFirstFile("nodir/*.*", 0, rec), OS_ERROR_PATH_NOT_FOUND);
  EXPECT_NE(rec.Time, 0u);
}

TEST_F(FileSystemTest, FilesExistAnswersAsFileExistsForEachName) {
  // The answers together are those of one look-up each, whatever mix of names is asked:
  // another letter case, a directory, a folder of another case, a dangling link, a
  // pattern, a name in a missing directory.
  Put("Partner.dat");
  std::filesystem::create_directory(Path("Sub"));
  Put("Sub/Vevő.dat");
  std::filesystem::create_directory(Path("Dir.dat"));
  // The link's target does not exist. The name is taken all the same, and the expected answer for
  // it below is true.
  ASSERT_EQ(symlink(Path("gone").c_str(), Path("Dangling.lnk").c_str()), 0);
  // Two files that differ only in letter case can exist side by side on a case-sensitive disk. The
  // name asked for, Twin.DAT, equals neither exactly and must still be found.
  Put("twin.dat");
  Put("TWIN.dat");
  const std::vector<std::string> names = {"Partner.dat",
                                          "PARTNER.DAT",
                                          "partner.dat-journal",
                                          "Dir.dat",
                                          "dir.DAT",
                                          "sub/VEVŐ.DAT",
                                          "SUB/vevő.dat",
                                          "Sub/none.dat",
                                          "dangling.LNK",
                                          "Twin.DAT",
                                          "Partner.*",
                                          "none/x.dat",
                                          Path("PARTNER.dat"),
                                          "."};
  std::vector<bool> one;
  for (const std::string& name : names)
    one.push_back(Fs.FileExists(name));
  // Asked together, the many names of the base directory are answered from one listing;
  // asked alone, each is looked up as given first.
  EXPECT_EQ(Fs.FilesExist(names), one);
  // A list of one name may be answered in a different way from a long one, so each name is also
  // asked for by itself and compared with the same baseline.
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(Fs.FilesExist({names[i]}), std::vector<bool>{one[i]}) << names[i];
  // The literal list guards against both calls being wrong in the same way. The false entries are
  // the missing names, the directories and the name in a missing folder; the pattern Partner.*
  // counts as existing because a file matches it.
  EXPECT_EQ(one, (std::vector<bool>{true, true, false, false, false, true, true, false, true, true,
                                    true, false, true, false}));
}

// Inside a listing scope the base directory is read once, yet the file system answers as
// it does outside one: each change this thread makes (a file made, opened into being,
// renamed, deleted; a folder made and removed) enters the reading.
TEST_F(FileSystemTest, AListingScopeAnswersAsEachLookUpDoesAfterOwnChanges) {
  // Each run gets a folder and a file system of its own, so both start from an empty directory and
  // their answers can be compared one by one.
  const auto run = [&](const std::string& sub) {
    std::filesystem::create_directory(Path(sub));
    ThvOSFileSystem fs(Path(sub));
    std::vector<std::string> answers;
    // One look gives eight digits, five from single questions and three from a joint one, followed
    // by the expanded name. The names are spelled differently from the files made below, so no
    // answer rests on an exact match.
    const auto look = [&] {
      std::string seen;
      for (const char* name : {"TAB.DAT", "neu.DAT", "tab.QVLL", "SUB", "Fresh.dat"})
        seen += fs.FileExists(name) ? '1' : '0';
      for (const bool b : fs.FilesExist({"tab.dat", "NEU.dat", "TAB.qvll"}))
        seen += b ? '1' : '0';
      // The folder's path is cut off, because the two runs work in different folders and would
      // otherwise never compare equal.
      seen += " " + fs.ExpandFileName("NEU.DAT").substr(Path(sub).size());
      answers.push_back(seen);
    };
    // Looking before the first change matters: within a scope the directory is read here while
    // still empty, so a later change that failed to enter the reading would show as a stale 0.
    look();
    fs.CloseFile(fs.CreateFile("Tab.dat"));
    look();
    fs.CloseFile(fs.OpenOrCreateFile("Tab.qvll", fmOpenReadWrite | fmShareDenyNone));
    look();
    EXPECT_TRUE(fs.RenameFile("TAB.dat", "Neu.dat"));
    look();
    EXPECT_TRUE(fs.CreateDir("Sub"));
    fs.CloseFile(fs.CreateNewFile("fresh.DAT"));
    look();
    EXPECT_TRUE(fs.DeleteFile("neu.dat"));
    EXPECT_TRUE(fs.RemoveDir("sub"));
    look();
    return answers;
  };
  // The baseline has to be taken before the scope object exists, since the scope lasts from its
  // construction to the end of the test.
  const std::vector<std::string> alone = run("alone");
  TOsListingScope listings;
  EXPECT_EQ(run("scoped"), alone);
  // After the last step only Tab.qvll and fresh.DAT are left. The single questions give 0, 0, 1,
  // 0, 1 and the joint one 0, 0, 1. Neu.dat is gone, so the expanded name keeps the spelling that
  // was asked for.
  EXPECT_EQ(alone.back(), "00101001 /NEU.DAT");
}

TEST_F(FileSystemTest, NamesResolveAgainstTheBaseDirectory) {
  std::filesystem::create_directory(Path("Sub"));
  // An existing folder takes its spelling from the disk, so SUB becomes Sub, and a ".." after it
  // stays in the path. A leading "./" or "../" is resolved instead, and an absolute name passes
  // through unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"x.dat", Dir + "/x.dat"},
      {"./x.dat", Dir + "/x.dat"},
      {"SUB/../y", Dir + "/Sub/../y"},
      {"../x.dat", std::filesystem::path(Dir).parent_path().string() + "/x.dat"},
      {"/abs/z", "/abs/z"},
      {"", Dir + "/"},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(Fs.ExpandFileName(name), expected) << name;
  // With no base directory set, a relative name comes back as it was given.
  EXPECT_EQ(ThvOSFileSystem().ExpandFileName("rel/x"), "rel/x");
}

TEST_F(FileSystemTest, OperatingSystemFileOperations) {
  const int32_t h = Fs.CreateFile("Vev_sz_k.dat");
  ASSERT_TRUE(ThvFileSystem::IsValidHandle(h));
  EXPECT_EQ(Fs.FileWrite(h, 0, "abcdef", 6), 6);
  EXPECT_EQ(Fs.FileWrite(h, -1, "x", 1), 0) << "positioning fails";
  EXPECT_EQ(Fs.GetFileSize(h), 6);
  // A size above the present one is ignored without an error, so callers cannot use this call to
  // extend a file.
  Fs.SetFileSize(h, 100);
  EXPECT_EQ(Fs.GetFileSize(h), 6) << "only shrinks";
  Fs.SetFileSize(h, 4);
  EXPECT_EQ(Fs.GetFileSize(h), 4);
  // The file has 4 bytes at offsets 0 to 3, so position 3 still has a byte to read and position 4
  // is the end.
  EXPECT_FALSE(Fs.EndOfFile(h, 3));
  EXPECT_TRUE(Fs.EndOfFile(h, 4));
  Fs.CloseFile(h);
  // A size has no spare value for failure here, so a closed handle raises an exception.
  EXPECT_THROW(Fs.GetFileSize(h), Exception);

  // The other spelling reaches the same file, never a second one.
  const int32_t o = Fs.OpenFile("Vev_Sz_k.dat", fmOpenReadWrite | fmShareDenyNone);
  ASSERT_GE(o, 0);
  char buf[4];
  EXPECT_EQ(Fs.FileRead(o, 0, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  Fs.CloseFile(o);
  EXPECT_EQ(Get("Vev_sz_k.dat"), "abcd");

  // Physically exclusive opens exclude a second shared open.
  Fs.SetPhysicallyExclusive(true);
  const int32_t x = Fs.OpenFile("vev_sz_k.dat", fmOpenReadWrite | fmShareDenyNone);
  ASSERT_GE(x, 0);
  // The setting counts at the moment a file is opened. The handle x keeps its exclusive hold after
  // this call, and the open below is refused although both opens ask for fmShareDenyNone.
  Fs.SetPhysicallyExclusive(false);
  EXPECT_EQ(Fs.OpenFile("vev_sz_k.dat", fmOpenRead | fmShareDenyNone), -1);
  EXPECT_EQ(Fs.LastError(), OS_ERROR_SHARING_VIOLATION);
  Fs.CloseFile(x);

  // Rename refuses to replace a file; a change of letter case alone is a rename.
  Put("other.dat", "o");
  // The target is spelled unlike the file on disk, so the clash is found only if the target name,
  // too, is looked up without regard to case.
  EXPECT_FALSE(Fs.RenameFile("Vev_sz_k.dat", "OTHER.dat"));
  EXPECT_EQ(Fs.LastError(), OS_ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Get("other.dat"), "o");
  EXPECT_TRUE(Fs.RenameFile("vev_sz_k.dat", "Vev_Sz_k.dat"));
  // std::filesystem compares names exactly on a case-sensitive disk, so these two checks prove
  // that the spelling on disk really changed.
  EXPECT_TRUE(std::filesystem::exists(Path("Vev_Sz_k.dat")));
  EXPECT_FALSE(std::filesystem::exists(Path("Vev_sz_k.dat")));
  EXPECT_TRUE(Fs.DeleteFile("VEV_SZ_K.DAT"));
  // The second delete must find nothing; success here would mean that another spelling of the file
  // had been left behind.
  EXPECT_FALSE(Fs.DeleteFile("VEV_SZ_K.DAT"));
  EXPECT_EQ(Fs.LastError(), OS_ERROR_FILE_NOT_FOUND);

  EXPECT_TRUE(Fs.CreateDir("D"));
  EXPECT_FALSE(Fs.CreateDir("d"));
  EXPECT_EQ(Fs.LastError(), OS_ERROR_ALREADY_EXISTS);
  // Deleting a directory as if it were a file is refused with access denied rather than file not
  // found, so a caller can tell that the name is in use.
  EXPECT_FALSE(Fs.DeleteFile("d"));
  EXPECT_EQ(Fs.LastError(), OS_ERROR_ACCESS_DENIED);
  EXPECT_TRUE(Fs.RemoveDir("d"));
  EXPECT_FALSE(Fs.CreateDir("no/such"));
  EXPECT_EQ(Fs.LastError(), OS_ERROR_PATH_NOT_FOUND);
}

// A link planted under a journal's name is refused, never written through; the new file
// is held exclusively while open, as a created file is.
// ReplaceFile gives the new file the target's name in place of the old one (or of none);
// LinkFile gives a file a second name holding the same bytes, and refuses a name in use.
// A file system without them says so (50).
TEST_F(FileSystemTest, ReplaceAndLinkFiles) {
  // These helpers bypass Fs, so the files' contents are set up and checked independently of the
  // calls under test.
  auto put = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  };
  auto text = [&](const std::string& name) {
    std::stringstream in;
    in << std::ifstream(Path(name), std::ios::binary).rdbuf();
    return in.str();
  };
  put("old.qvld", "old");
  put("new.qvld", "new");
  // The second name is made before the replacement. ReplaceFile moves a name and does not
  // overwrite bytes, so old.bak still reads "old" after old.qvld has become "new".
  EXPECT_TRUE(Fs.LinkFile("old.qvld", "old.bak"));
  EXPECT_FALSE(Fs.LinkFile("new.qvld", "old.bak"));
  EXPECT_EQ(Fs.LastError(), OS_ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(Fs.ReplaceFile("new.qvld", "old.qvld"));
  EXPECT_EQ(text("old.qvld"), "new");
  EXPECT_EQ(text("old.bak"), "old");
  EXPECT_FALSE(std::filesystem::exists(Path("new.qvld")));
  // The source has already been moved away. The call has to fail before it touches the target,
  // which keeps its content.
  EXPECT_FALSE(Fs.ReplaceFile("new.qvld", "old.qvld"));
  EXPECT_EQ(Fs.LastError(), OS_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(text("old.qvld"), "new");
  put("b", "b");
  EXPECT_TRUE(Fs.ReplaceFile("b", "c")); // no file of the name before
  EXPECT_EQ(text("c"), "b");
  TMemoryFileSystem memory;
  // Neither name exists in the memory file system, yet the code is not supported rather than file
  // not found, so the operation itself is what is refused.
  EXPECT_FALSE(memory.ReplaceFile("a", "b"));
  EXPECT_EQ(memory.LastError(), OS_ERROR_NOT_SUPPORTED);
  EXPECT_FALSE(memory.LinkFile("a", "b"));
  EXPECT_EQ(memory.LastError(), OS_ERROR_NOT_SUPPORTED);
}

TEST_F(FileSystemTest, CreateNewFileNeverFollowsALink) {
  Put("target", "keep");
  ASSERT_EQ(symlink(Path("target").c_str(), Path("link").c_str()), 0);
  // The target exists and could be opened, so -1 shows that the link itself counts as a name in
  // use.
  EXPECT_EQ(Fs.CreateNewFile("link"), -1);
  EXPECT_EQ(Fs.GetLastError(), OS_ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Get("target"), "keep");
  const int32_t h = Fs.CreateNewFile("fresh");
  ASSERT_GE(h, 0);
  EXPECT_LT(Fs.OpenFile("fresh", fmOpenRead | fmShareDenyNone), 0);
  Fs.CloseFile(h);
}

// A database opened for reading only: every step that would make, change, rename or delete
// a file or a directory is refused with access denied (5), and nothing in the directory
// changes; reading works, and a file opens for reading.
TEST_F(FileSystemTest, AReadOnlyFileSystemRefusesEveryChange) {
  Put("t.qvlt", "table");
  Put("t.qvll", "lock");
  std::filesystem::create_directory(Path("sub"));
  ThvReadOnlyOSFileSystem fs(Dir);
  // This handle is opened while reading is allowed and then used for the write and truncate cases,
  // so those are tried on a valid handle.
  const int32_t read = fs.OpenFile("t.qvlt", fmOpenRead | fmShareDenyNone);
  ASSERT_GE(read, 0);
  // The piece holds no bytes. Even a write with nothing to transfer must be refused, which is why
  // its case below takes a result of 0 as a success.
  const ThvFilePiece piece{nullptr, 0};
  // Each entry returns true if the change went through, whatever form its result takes: handle,
  // byte count, flag or exception. The loop can then treat them all alike.
  const std::vector<std::pair<std::string, std::function<bool()>>> changes = {
      {"create", [&] { return fs.CreateFile("new.qvli") >= 0; }},
      {"create new", [&] { return fs.CreateNewFile("new.qvli") >= 0; }},
      {"scratch file", [&] { return fs.CreateSpillFile("t.qvlt") >= 0; }},
      {"open to write", [&] { return fs.OpenFile("t.qvlt", fmOpenWrite | fmShareDenyNone) >= 0; }},
      {"open to read and write",
       [&] { return fs.OpenFile("t.qvlt", fmOpenReadWrite | fmShareDenyNone) >= 0; }},
      {"open or create", [&] { return fs.OpenOrCreateFile("t.qvll", fmOpenReadWrite) >= 0; }},
      {"open or create missing", [&] { return fs.OpenOrCreateFile("n.qvll", fmOpenRead) >= 0; }},
      {"write", [&] { return fs.FileWrite(read, 0, "x", 1) > 0; }},
      {"write pieces", [&] { return fs.FileWritePieces(read, 0, &piece, 1) >= 0; }},
      {"truncate",
       [&] {
         // SetFileSize returns nothing and reports a refusal by throwing, so the exception is
         // turned into the false that the loop expects.
         try {
           fs.SetFileSize(read, 2);
           return true;
         } catch (const EInOutError&) {
           return false;
         }
       }},
      {"make directory", [&] { return fs.CreateDir("made"); }},
      {"remove directory", [&] { return fs.RemoveDir("sub"); }},
      {"delete", [&] { return fs.DeleteFile("t.qvll"); }},
      {"rename", [&] { return fs.RenameFile("t.qvll", "u.qvll"); }},
      {"replace", [&] { return fs.ReplaceFile("t.qvll", "t.qvlt"); }},
      {"link", [&] { return fs.LinkFile("t.qvll", "v.qvll"); }},
  };
  for (const auto& [what, change] : changes) {
    // The code is cleared before each change; otherwise the access denied left by the previous
    // entry could satisfy the check for one that sets no code.
    OsSetLastError(0);
    EXPECT_FALSE(change()) << what;
    EXPECT_EQ(fs.LastError(), OS_ERROR_ACCESS_DENIED) << what;
  }
  EXPECT_EQ(DirectoryNames(Dir), (std::vector<std::string>{"sub", "t.qvll", "t.qvlt"}));
  EXPECT_EQ(Get("t.qvlt"), "table");
  EXPECT_EQ(Get("t.qvll"), "lock");
  char bytes[5] = {};
  EXPECT_EQ(fs.FileRead(read, 0, bytes, 5), 5);
  EXPECT_EQ(std::string(bytes, 5), "table");
  // The file has 5 bytes and this call only ever shrinks, so a size of 9 leaves it alone and must
  // not throw.
  fs.SetFileSize(read, 9); // no change asked: nothing to refuse
  EXPECT_TRUE(fs.FileExists("T.QVLT"));
  fs.CloseFile(read);
}

TEST(FileSystemErrors, MessagesOfErrorCodes) {
  EXPECT_EQ(ThvFileSystem::GetErrorMessage(1000), "No locking support");
  EXPECT_EQ(ThvFileSystem::GetErrorMessage(1001), "Unknown reason");
  EXPECT_EQ(ThvFileSystem::GetErrorMessage(2), "The system cannot find the file specified.");
}

TEST_F(FileSystemTest, CopyFileKeepsContentAndNameAndReportsFailures) {
  // The page is exactly as long as one copy chunk, the case in which the end of the file shows
  // only at the next read.
  const std::string page(4096, 'p');
  Put("full.dat", page);
  std::filesystem::create_directory(Path("Backup"));
  TRecordingFileSystem rec(Dir);
  // The target names a folder, in another letter case, so the file goes into Backup under its own
  // name.
  EXPECT_TRUE(rec.CopyFile("full.dat", "backup"));
  EXPECT_EQ(Get("Backup/full.dat"), page);
  EXPECT_EQ(rec.Writes, (std::vector<int32_t>{4096, 0})) << "one full chunk, one empty";

  // 10000 bytes are two full chunks of 4096 and a last one of 1808, so this copy ends on a partial
  // chunk.
  Put("big.dat", std::string(10000, 'b'));
  EXPECT_TRUE(Fs.CopyFile("big.dat", "copy.dat"));
  EXPECT_EQ(Get("copy.dat"), std::string(10000, 'b'));

  EXPECT_FALSE(Fs.CopyFile("none.dat", "x.dat"));
  EXPECT_EQ(Fs.LastError(), OS_ERROR_FILE_NOT_FOUND);

  // A failing read is a failed copy, with the read's error surviving the closes.
  rec.FailReadAt = 4096;
  // The first chunk goes through and the second read, at 4096, fails, so the error strikes in the
  // middle of the copy.
  EXPECT_FALSE(rec.CopyFile("big.dat", "bad.dat"));
  EXPECT_EQ(rec.LastError(), OS_ERROR_READ_FAULT);
}

TEST_F(FileSystemTest, CopyFromCopiesATreeInChunks) {
  std::filesystem::create_directories(Path("src/Inner"));
  std::string data(40000, 0);
  // The bytes run through all 256 values before they repeat (0, 7, 14 and so on, with 259 wrapping
  // to 3 at index 37), so a copy shifted by a few bytes would differ.
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>(i * 7);
  Put("src/big.dat", data);
  Put("src/Inner/small.dat", "s");
  Put("src/Inner/empty.dat");
  std::filesystem::create_directory(Path("dst"));
  ThvOSFileSystem source(Path("src"));
  TRecordingFileSystem target(Path("dst"));
  target.CopyFrom(source, "", "");
  EXPECT_EQ(Get("dst/big.dat"), data);
  EXPECT_EQ(Get("dst/Inner/small.dat"), "s");
  EXPECT_TRUE(std::filesystem::exists(Path("dst/Inner/empty.dat")));
  // The order in which the files are copied follows the directory listing, so only the sorted
  // sizes can be compared.
  std::sort(target.Writes.begin(), target.Writes.end());
  // The 40000 bytes of big.dat go out as 32768 and 7232, and small.dat adds the 1. The empty file
  // is created without a write, unlike in CopyFile, which writes an empty last chunk.
  EXPECT_EQ(target.Writes, (std::vector<int32_t>{1, 7232, 32768}));

  // The directory exists now: creating it again fails loudly.
  try {
    target.CopyFrom(source, "", "");
    FAIL();
  } catch (const EInOutError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create directory \"Inner\".");
  }
}

TEST_F(FileSystemTest, StreamConstructionErrors) {
  try {
    ThvFileSystemStream s("missing.dat", fmOpenRead, Fs);
    // FAIL returns from the test and does not throw, so the handler below cannot swallow it.
    FAIL();
  } catch (const EhvFileNotFoundError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + Dir +
                                         "/missing.dat\". The system cannot find the file "
                                         "specified.");
  }
  EXPECT_THROW(ThvFileSystemStream("nodir/x.dat", fmOpenRead, Fs), EFOpenError);
  try {
    ThvFileSystemStream s("nodir/x.dat", hvCreateMode, Fs);
    FAIL();
  } catch (const EhvFileAlreadyExistsError&) {
    // Handlers are tried in order, so the exception for an existing file is looked for before the
    // general one. A missing folder has to arrive as the latter.
    FAIL() << "not an existing file";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + Dir +
                                         "/nodir/x.dat\". The system cannot find the path "
                                         "specified.");
  }
}

TEST_F(FileSystemTest, StreamTransfersAndRangeLocks) {
  {
    // The creating stream is confined to this block so that it is gone before the shared opens
    // below; a file being created is held exclusively.
    ThvFileSystemStream s("s.dat", hvCreateMode, Fs);
    s.WriteBuffer("hello world", 11);
    EXPECT_EQ(s.Position(), 11);
    // Five back from the end of 11 bytes is position 6, where "world" starts.
    EXPECT_EQ(s.Seek(-5, TSeekOrigin::soEnd), 6);
    char buf[5];
    s.ReadBuffer(buf, 5);
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_EQ(s.Read(buf, 5), 0) << "at the end";
    s.SetSize(5);
    EXPECT_EQ(s.Size(), 5);
    // A stream's size can grow as well as shrink, whereas SetFileSize of the file system only
    // shrinks.
    s.SetSize(8);
    EXPECT_EQ(s.Size(), 8);
  }
  const uint32_t shared = fmOpenReadWrite | fmShareDenyNone;
  ThvFileSystemStream a("s.dat", shared, Fs);
  ThvFileSystemStream b("S.DAT", shared, Fs);
  // The arguments are a start and a length: a holds bytes 0 to 3, so the request of b for byte 2
  // collides while bytes 4 to 7 are still free.
  EXPECT_TRUE(a.LockRange(0, 4, true));
  EXPECT_FALSE(b.LockRange(2, 1, true));
  EXPECT_TRUE(b.IsRangeLocked(0, 1));
  EXPECT_FALSE(b.IsRangeLocked(4, 4));
  EXPECT_TRUE(a.LockRange(4, 4, true)) << "the free test left no lock behind";
  // The child opens the file through a file system of its own, which shows that the locks hold
  // between processes too. By now a holds bytes 0 to 7, so 0 and 7 are locked and 8 is free; the
  // exit value 0 means that all three answers were right.
  EXPECT_EQ(InChildProcess([&] {
              ThvOSFileSystem fs(Dir);
              ThvFileSystemStream c("s.dat", shared, fs);
              return c.IsRangeLocked(0, 1) && c.IsRangeLocked(7, 1) && !c.IsRangeLocked(8, 1) ? 0
                                                                                              : 1;
            }),
            0);
  // The range given back is exactly the one locked first. Bytes 4 to 7 stay locked, and b can take
  // 0 to 3.
  a.UnlockRange(0, 4, true);
  EXPECT_TRUE(b.LockRange(0, 4, false));
  auto wrapped = ThvFileSystemStream::CreateFromHandle(Fs.OpenFile("s.dat", shared), Fs);
  EXPECT_EQ(wrapped->Size(), 8);
}

TEST_F(FileSystemTest, HandleLevelLocksUseTheLow32Bits) {
  Put("l.dat");
  const int32_t h1 = OsFileOpen(Path("l.dat"), fmOpenReadWrite | fmShareDenyNone);
  const int32_t h2 = OsFileOpen(Path("l.dat"), fmOpenReadWrite | fmShareDenyNone);
  const int64_t high = int64_t{1} << 32;
  // The low halves of high + 5 and high + 6 are 5 and 6, so this lock covers byte 5. That is why
  // the second handle collides at 5 and why unlocking 5 to 6 releases it.
  EXPECT_EQ(LockFileRange(h1, high + 5, high + 6), 1);
  EXPECT_EQ(LockFileRange(h2, 5, 6), 0);
  EXPECT_EQ(OSGetLastError(), OS_ERROR_LOCK_VIOLATION);
  EXPECT_EQ(UnlockFileRange(h1, 5, 6), 1);
  EXPECT_EQ(LockFileRange(h2, 5, 6), 1);
  EXPECT_TRUE(SetFileSizeOfHandle(h1, 10));
  // Both handles refer to one file, so the size set through h1 is seen through h2.
  EXPECT_EQ(FileSizeOfHandle(h2), 10);
  OsFileClose(h1);
  OsFileClose(h2);
}

// Lock files find dead sessions by probing another handle's lock without disturbing it,
// and notice a name that was deleted and created again while they held the old file.
TEST_F(FileSystemTest, LocksAreProbedAndDeletedNamesNoticed) {
  // The file is made and closed first, because a created file is held exclusively and the two
  // shared opens would be refused.
  Fs.CloseFile(Fs.CreateFile("Tab.qvll"));
  const int32_t a = Fs.OpenFile("Tab.qvll", fmOpenReadWrite | fmShareDenyNone);
  const int32_t b = Fs.OpenFile("tab.QVLL", fmOpenReadWrite | fmShareDenyNone);
  ASSERT_TRUE(ThvFileSystem::IsValidHandle(a) && ThvFileSystem::IsValidHandle(b));
  // The second number is the end and is not part of the range: only byte 85 is locked, and the
  // probe of 86 to 87 below finds nothing.
  ASSERT_EQ(Fs.LockFile(a, 85, 86, true), 1);
  EXPECT_EQ(Fs.TestLock(b, 85, 86), 1);
  const int32_t c = Fs.OpenOrCreateFile("TAB.QVLL", fmOpenReadWrite | fmShareDenyNone);
  EXPECT_EQ(Fs.TestLock(c, 85, 86), 1) << "another letter case opens the one file";
  Fs.CloseFile(c);
  EXPECT_EQ(Fs.TestLock(a, 85, 86), 0) << "a handle's own locks are not another's";
  EXPECT_EQ(Fs.TestLock(b, 86, 87), 0);
  EXPECT_EQ(Fs.LockFile(b, 86, 87, true), 1) << "the probe left no lock";
  EXPECT_TRUE(Fs.IsFileNamed(a, "TAB.qvll"));
  // The file is deleted while both handles are open. They go on referring to the old file, but its
  // name no longer leads there.
  ASSERT_TRUE(Fs.DeleteFile("Tab.qvll"));
  EXPECT_FALSE(Fs.IsFileNamed(a, "Tab.qvll"));
  Fs.CloseFile(Fs.CreateFile("tab.qvll"));
  EXPECT_FALSE(Fs.IsFileNamed(b, "Tab.qvll")) << "a new file of that name is another file";
  Fs.CloseFile(a);
  Fs.CloseFile(b);
}

// Counts its living instances in the caller's variable, which has to outlive every instance
// because it is held by reference. Tests can thus see when a directory frees what it owns.
struct TCounted : ThvMemoryObject {
  explicit TCounted(int& alive) : Alive(alive) { ++Alive; }
  ~TCounted() override { --Alive; }
  int& Alive;
};

TEST(MemoryDirectory, NamesIgnoreCaseAndOwnTheirObjects) {
  int alive = 0;
  {
    ThvMemoryDirectory dir;
    dir.Add("Vevő", std::make_unique<TCounted>(alive));
    dir.Add("b", std::make_unique<ThvMemoryDirectory>());
    EXPECT_NE(dir.Find("VEVŐ"), nullptr);
    // The name differs from the first only in letter case, so this replaces the entry and does not
    // add a third.
    dir.Add("VEVŐ", std::make_unique<TCounted>(alive));
    EXPECT_EQ(alive, 1) << "the replaced object is freed";
    EXPECT_EQ(dir.Count(), 2);
    // The name added first stands at index 1, after "b", so the index does not follow the order of
    // adding. The entry also keeps its first spelling although its object was replaced.
    EXPECT_EQ(dir.Name(1), "Vevő");
    EXPECT_TRUE(dir.Remove("b"));
    EXPECT_FALSE(dir.Remove("b"));
  }
  // Leaving the block destroyed the directory, and the object it still held went with it.
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(MemoryFileImpl().PathDelimiter(), '\\');
  EXPECT_EQ(&MemoryFileImpl(), &MemoryFileImpl());
}

} // namespace

TEST(NamePatterns, StarsBackTrackAndQuestionMarksTakeOneCharacter) {
  // The matcher leaves two decisions to its caller: whether two units are equal, and how far one
  // step moves through the text. The same patterns can thus be tried by bytes and by UTF-8
  // characters.
  const auto same = [](char p, char n) { return p == n; };
  const auto byte = [](std::string_view, size_t& i) { ++i; };
  const auto utf8 = [](std::string_view s, size_t& i) { OsUtf8Decode(s, i); };
  const struct {
    const char* Pattern;
    const char* Name;
    bool Bytes, Utf8;
  } cases[] = {
      {"a*c", "abbc", true, true},
      {"a?c", "abc", true, true},
      {"*.dat", "x.dat", true, true},
      {"*.dat", "x.dat.bak", false, false},
      {"a*b*c", "aXbYbZc", true, true},
      {"a*b*c", "aXbYbZ", false, false},
      {"?", "ő", false, true},
      {"??", "ő", true, false},
      {"*ő?", "xőy", true, true},
      {"", "", true, true},
      {"*", "", true, true},
      {"**", "x", true, true},
      {"a", "", false, false},
      {"a*", "b", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchNamePattern(c.Pattern, c.Name, same, byte), c.Bytes)
        << c.Pattern << " " << c.Name;
    EXPECT_EQ(MatchNamePattern(c.Pattern, c.Name, same, utf8), c.Utf8)
        << c.Pattern << " " << c.Name;
  }
}
