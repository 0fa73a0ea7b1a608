/*
 * Checks helpers for identifiers, locations, index sets and vectors, blob lists, paths and
 * directories. The string helpers are compared with fixed inputs and results, several of them in
 * tables. The directory tests build real trees in a temporary directory of their own and then look
 * at what is left on disk. No test depends on another.
 */
#include "QvlBlobData.h"
#include "QvlCommon.h"
#include "QvlRltnIdx.h"
#include "TestDir.h"
#include "hvDelCompat.h"
#include "hvStrUtils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

TEST(Identifiers, CheckIdentifier) {
  // The expected codes are 0 for a valid name, 1 for a bad length (empty, or 40 characters and
  // more) and 2 for a bad character or broken UTF-8. Length counts characters, not bytes. "ß" is
  // accepted inside a name but not at its start.
  const std::pair<std::string, int> cases[] = {
      {"Kunde", 0},
      {"Straße", 0},
      {"ßtr", 2},
      {"1abc", 2},
      {"a b", 2},
      {"Äpfel-Nr_2", 0},
      {"", 1},
      {"a\xFF", 2},
      {"a\xC3", 2},
      {std::string(39, 'a'), 0},
      {std::string(40, 'a'), 1},
      {"é", 2},
      {"Ü" + std::string(38, 'x'), 0}, // 39 characters, 40 bytes
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(CheckIdentifier(name), expected) << name;
}

TEST(Identifiers, MakeIdentifier) {
  // The leading digit turns into "A", the space into "_", and the slash is dropped.
  EXPECT_EQ(MakeIdentifier("1 Kunde/Nr"), "A_KundeNr");
  EXPECT_EQ(MakeIdentifier(""), "");
  EXPECT_EQ(MakeIdentifier("Öl és víz"), "Öl_s_vz");
  // The result is not shortened, so it can still be too long for CheckIdentifier.
  EXPECT_EQ(MakeIdentifier(std::string(50, 'b')).size(), 50u);
}

TEST(Locations, SplitAtTheFirstAt) {
  EXPECT_EQ(DatabaseOfLocation("/srv/db@srv"), "/srv/db");
  EXPECT_EQ(ServerOfLocation("/srv/db@srv"), "srv");
  EXPECT_TRUE(IsRemoteLocation("/srv/db@srv"));
  EXPECT_EQ(ServerOfLocation("/srv/db"), "");
  EXPECT_EQ(DatabaseOfLocation("/srv/db"), "/srv/db");
  EXPECT_FALSE(IsRemoteLocation("/srv/db"));
  // Later @ signs stay in the server part.
  EXPECT_EQ(ServerOfLocation("a@b@c"), "b@c");
}

TEST(RltnIdxSets, SetOperations) {
  TQvlRltnIdxSet s;
  EXPECT_TRUE(RltnIdxSetIsEmpty(s));
  IncludeRltnIdx(s, 3);
  IncludeRltnIdx(s, 255);
  IncludeRltnIdx(s, 256); // ignored
  IncludeRltnIdx(s, -1);  // ignored
  // Index i is bit i % 8 of byte i / 8: 3 gives 0x08 in byte 0, and 255 gives 0x80 in byte 31.
  EXPECT_EQ(s.Bits[0], 0x08);
  EXPECT_EQ(s.Bits[31], 0x80);
  EXPECT_TRUE(RltnIdxInSet(s, 255));
  EXPECT_FALSE(RltnIdxInSet(s, 256));
  EXPECT_FALSE(RltnIdxInSet(s, -3));
  ExcludeRltnIdx(s, 255);
  EXPECT_EQ(s, RltnIdxSetOf(3));

  // The complement is taken within 1 to 254, so 0 and 255 stay out although the set has bits for
  // them.
  const TQvlRltnIdxSet all = ComplementRltnIdxSet(TQvlRltnIdxSet{});
  EXPECT_EQ(all, FullRltnIdxSet());
  EXPECT_FALSE(RltnIdxInSet(all, 0));
  EXPECT_TRUE(RltnIdxInSet(all, 1));
  EXPECT_TRUE(RltnIdxInSet(all, 254));
  EXPECT_FALSE(RltnIdxInSet(all, 255));
  EXPECT_FALSE(RltnIdxInSet(ComplementRltnIdxSet(s), 3));
  // The first argument is the one that must lie within the second.
  EXPECT_TRUE(RltnIdxSetContains(s, all));
  EXPECT_FALSE(RltnIdxSetContains(all, s));
  EXPECT_EQ(UnionRltnIdxSets(s, RltnIdxSetOf(9)).Bits[1], 0x02);
  TQvlRltnIdxSet f;
  FillRltnIdxSet(f);
  EXPECT_EQ(f, all);
  ClearRltnIdxSet(f);
  EXPECT_TRUE(RltnIdxSetIsEmpty(f));
}

TEST(RltnIdxSets, Vectors) {
  TQvlRltnIdxVector v;
  int count = 0;
  EXPECT_EQ(FindInRltnIdxVector(v, 5), -1);
  AddToRltnIdxVector(v, count, 5);
  AddToRltnIdxVector(v, count, 7);
  AddToRltnIdxVector(v, count, 5);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(FindInRltnIdxVector(v, 7), 1);
  EXPECT_EQ(LastVectorPosInSet(v, RltnIdxSetOf(7)), 1);
  // Without a match the answer is 0, not -1 as from FindInRltnIdxVector, so 0 alone does not show
  // that the first entry is in the set.
  EXPECT_EQ(LastVectorPosInSet(v, RltnIdxSetOf(9)), 0);
  // 5 and 7 are already there, so 1 to 254 bring 252 new values and the count to 254; 255 to 300
  // leave it unchanged.
  for (int i = 1; i <= 300; ++i)
    AddToRltnIdxVector(v, count, static_cast<TQvlRltnIdx>(i));
  EXPECT_EQ(count, 254); // full: nothing written past the end
}

TEST(BlobData, ClearKeepsTheLength) {
  TQvlBlobDataList list(2);
  // Clearing resets each element but keeps the list's size, so positions in it stay valid.
  list[1] = {4, "memo", u"wide"};
  ClearBlobDataList(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].FieldNo, 0);
  EXPECT_TRUE(list[1].AnsiData.empty());
  EXPECT_TRUE(list[1].WideData.empty());
}

TEST(Paths, SplitAndBuild) {
  // Both slash kinds separate. A single separator before the name is dropped, except for the root,
  // while a double one is kept whole.
  const std::pair<std::string, std::string> dirs[] = {
      {"/data/x", "/data"}, {"/x", "/"}, {"x", ""}, {"/", "/"}, {"a//b", "a//"}, {"a\\b", "a"},
  };
  for (const auto& [path, dir] : dirs)
    EXPECT_EQ(ExtractFileDir(path), dir) << path;
  std::string d, t, e;
  // Only the last dot starts the extension. The directory keeps its slash and the extension its
  // dot, so the three parts joined give the name back.
  SplitFileName("/db/Partner.dat.bak", d, t, e);
  EXPECT_EQ(d, "/db/");
  EXPECT_EQ(t, "Partner.dat");
  EXPECT_EQ(e, ".bak");
  SplitFileName("Partner", d, t, e);
  EXPECT_EQ(d, "");
  EXPECT_EQ(t, "Partner");
  EXPECT_EQ(e, "");
  EXPECT_EQ(ExtractFileTitle("/a.b/c"), "c");
  for (const auto& [path, name] : {std::pair<const char*, const char*>{"/db/a.dat", "a.dat"},
                                   {"db\\a.dat", "a.dat"},
                                   {"a.dat", "a.dat"},
                                   {"/db/", ""}})
    EXPECT_EQ(ExtractFileName(path), name) << path;
  // Directory and extension of the given name are both replaced; just the title "Partner"
  // survives.
  EXPECT_EQ(MakeFilePath("/db", "/other/Partner.dat", ".idx"), "/db/Partner.idx");
  EXPECT_EQ(MakeFilePath("", "Partner", ".dat"), "Partner.dat");
  EXPECT_TRUE(IsAbsolutePath("/a"));
  EXPECT_TRUE(IsAbsolutePath("\\a"));
  EXPECT_FALSE(IsAbsolutePath("a/b"));
  EXPECT_FALSE(IsAbsolutePath(""));
}

TEST(Paths, ExpandRelativePath) {
  // Each case is base, name, expected result. Backslashes come out as slashes, each ".." removes
  // one level, an empty name gives the base with a closing slash, and an absolute name ignores the
  // base.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"/data/sub", "..\\x.dat", "/data/x.dat"}, {"/data/sub", ".\\y", "/data/sub/y"},
      {"/data/sub/", "../../z", "/z"},           {"/data/sub", "", "/data/sub/"},
      {"/data/sub", "/abs/f", "/abs/f"},         {"/data/sub", "dir\\f", "/data/sub/dir/f"},
  };
  for (const auto& [base, name, expected] : cases)
    EXPECT_EQ(ExpandRelativePath(base, name), expected) << base << " + " << name;
}

TEST(Directories, ForceAndDeleteFilesWithoutFollowingLinks) {
  TTestDir tmp;
  const std::string root = tmp / "db";
  EXPECT_TRUE(ForceDirectories(root + "/a/b"));
  EXPECT_TRUE(IsDirectory(root + "/a/b"));
  std::ofstream(root + "/f1.dat") << "x";
  std::ofstream(root + "/a/b/f2.dat") << "x";
  std::filesystem::create_directory(root + "/.keep");
  std::ofstream(root + "/.keep/f3") << "x";
  // A link to a directory outside: only the link may go, never the target's files.
  const std::string outside = tmp / "outside";
  std::filesystem::create_directory(outside);
  std::ofstream(outside + "/precious") << "x";
  std::filesystem::create_directory_symlink(outside, root + "/link");
  EXPECT_TRUE(IsExistingFile(root + "/f1.dat"));
  EXPECT_FALSE(IsExistingFile(root + "/a"));

  // Even without recursion the link itself goes, as it is an entry of root, while real
  // subdirectories stay.
  EXPECT_TRUE(DeleteDirectoryFiles(root, false));
  EXPECT_FALSE(IsExistingFile(root + "/f1.dat"));
  EXPECT_TRUE(IsExistingFile(root + "/a/b/f2.dat")); // not recursive
  EXPECT_FALSE(std::filesystem::is_symlink(root + "/link"));
  EXPECT_TRUE(IsExistingFile(outside + "/precious"));

  // With recursion the emptied subdirectories go as well, but root itself remains. A trailing
  // slash is accepted here.
  EXPECT_TRUE(DeleteDirectoryFiles(root + "/", true));
  EXPECT_FALSE(IsDirectory(root + "/a"));
  EXPECT_TRUE(IsExistingFile(root + "/.keep/f3")); // directories starting with '.' are skipped
  EXPECT_TRUE(IsDirectory(root));
}

TEST(Directories, DeleteRefusesUnsafeTargets) {
  TTestDir tmp;
  std::filesystem::create_directory(tmp / "real");
  std::ofstream(tmp / "real/f") << "x";
  std::filesystem::create_directory_symlink(tmp / "real", tmp / "alias");
  // Refused are spellings of the root, a relative path, a missing directory and a link. "alias/"
  // matters because the closing slash makes a path lookup follow the link to its target.
  const std::string refused[] = {
      "/", "//", "/..", "\\", "relative/dir", tmp / "missing", tmp / "alias", tmp / "alias/"};
  for (const std::string& dir : refused)
    EXPECT_FALSE(DeleteDirectoryFiles(dir, true)) << dir;
  EXPECT_TRUE(IsExistingFile(tmp / "real/f"));
}

TEST(Directories, DeleteFailureRaisesWithTheName) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  TTestDir tmp;
  std::filesystem::create_directory(tmp / "ro");
  std::ofstream(tmp / "ro/f") << "x";
  ::chmod((tmp / "ro").c_str(), 0500);
  // Removing a file needs write permission on its directory, which mode 0500 withholds, so the
  // delete must throw. Write permission is given back afterwards so that the directory can be
  // emptied again.
  try {
    DeleteDirectoryFiles(tmp / "ro", false);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot delete file \"" + (tmp / "ro/f") + "\".");
  }
  ::chmod((tmp / "ro").c_str(), 0700);
}
