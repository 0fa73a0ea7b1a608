/*
 * Tests the ZIP writer and reader against real files in a temporary directory. The writer's output
 * is read back through the reader, while helpers build the archives for the damaged, oversized and
 * oddly named cases. Besides the exception, the failure tests check what is left on disk: no
 * partial output, no temporary file and no change to a file that was there before.
 */
#include "ZipArchive.h"

#include "TestDir.h"
#include "ZipFixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using ZipTest::ReadBytes;
using ZipTest::WriteBytes;

class ZipArchiveTest : public ::testing::Test {
protected:
  std::string Path(const std::string& name) const { return FDir / name; }
  TTestDir FDir;
};

TEST_F(ZipArchiveTest, WrittenEntriesReadBackDeflatedAndByteEqual) {
  // One long repetitive text, one empty file and one binary content. The explicit length 5 is
  // needed because the binary data begins with a zero byte, which would otherwise end the string
  // at once.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"Config.qvlt", std::string(5000, 'a') + "end"},
      {"empty.qvli", ""},
      {"Termek.qvlb", std::string("\0\1\2\3\xff", 5)}};
  TZipWriter writer(Path("out.zip"));
  for (const auto& [name, content] : files) {
    WriteBytes(Path(name), content);
    writer.AddFile(Path(name), name);
  }
  writer.Close();

  TZipReader reader(Path("out.zip"));
  ASSERT_EQ(reader.Entries().size(), files.size());
  reader.Test(1 << 20);
  for (size_t i = 0; i < files.size(); ++i) {
    const TZipEntry& entry = reader.Entries()[i];
    EXPECT_EQ(entry.Name, files[i].first);
    EXPECT_EQ(entry.Method, ZipMethodDeflate);
    EXPECT_EQ(entry.Size, files[i].second.size());
    EXPECT_FALSE(entry.IsLink);
    // The sources lie in the same directory and Extract refuses an existing target, so the copies
    // get names of their own: x0, x1, x2.
    const std::string target = Path("x" + std::to_string(i));
    reader.Extract(i, target, 1 << 20);
    EXPECT_EQ(ReadBytes(target), files[i].second) << entry.Name;
  }
}

TEST_F(ZipArchiveTest, WriterReportsMissingSourcesAndLeavesNoArchive) {
  WriteBytes(Path("a"), "aaa");
  {
    TZipWriter writer(Path("out.zip"));
    EXPECT_THROW(writer.AddFile(Path("missing"), "missing"), EZipError);
  }
  EXPECT_FALSE(std::filesystem::exists(Path("out.zip")));

  // A link is refused, never followed.
  WriteBytes(Path("secret"), "private");
  std::filesystem::create_symlink(Path("secret"), Path("link"));
  {
    TZipWriter writer(Path("out.zip"));
    EXPECT_THROW(writer.AddFile(Path("link"), "link"), EZipError);
  }
  // The leftovers of each step are removed because the directory is counted further down and must
  // then hold out.zip alone.
  std::filesystem::remove(Path("link"));
  std::filesystem::remove(Path("secret"));

  // A FIFO is refused at once: its open does not wait for a writer that never comes.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  {
    TZipWriter writer(Path("out.zip"));
    EXPECT_THROW(writer.AddFile(Path("fifo"), "fifo"), EZipError);
  }
  std::filesystem::remove(Path("fifo"));

  // A file added is read from the descriptor opened then: its name may go meanwhile.
  {
    TZipWriter writer(Path("out.zip"));
    writer.AddFile(Path("a"), "a");
    std::filesystem::remove(Path("a"));
    writer.Close();
    TZipReader reader(Path("out.zip"));
    // Extracting to the old name works only because the source was removed before; Extract would
    // refuse it otherwise.
    reader.Extract(0, Path("a"), 1 << 20);
    EXPECT_EQ(ReadBytes(Path("a")), "aaa");
  }

  // A write that fails at the close (a file size limit stands for a full disk) leaves the
  // earlier archive as it was.
  std::string noise(200000, '\0');
  // A fixed generator gives the same noise on each run, and noise hardly shrinks under Deflate, so
  // 200000 bytes stay well above the 100000 byte limit. The top byte is taken because the low bits
  // of such a generator repeat quickly; the first state, 1103527590, gives 65.
  uint32_t state = 1;
  for (char& c : noise) {
    state = state * 1103515245u + 12345u;
    c = char(state >> 24);
  }
  WriteBytes(Path("a"), noise);
  WriteBytes(Path("out.zip"), "earlier archive");
  {
    // Exceeding the limit raises SIGXFSZ, which by default ends the process; ignored, it lets the
    // write fail with an error that Close can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    // Only the soft limit is lowered, so it can be raised again without privileges.
    limit.rlim_cur = 100000;
    setrlimit(RLIMIT_FSIZE, &limit);
    TZipWriter writer(Path("out.zip"));
    writer.AddFile(Path("a"), "a");
    EXPECT_THROW(writer.Close(), EZipError);
    // The limit holds for the whole process, so it is put back before anything else writes.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
  }
  std::filesystem::remove(Path("a"));
  EXPECT_EQ(ReadBytes(Path("out.zip")), "earlier archive");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FDir.Path()),
                          std::filesystem::directory_iterator()),
            1)
      << "a temporary file was left";

  WriteBytes(Path("a"), "aaa");
  // The block accepts a failure at any of the three steps, since it does not matter here when the
  // missing directory is noticed.
  EXPECT_THROW(
      {
        TZipWriter nowhere(Path("no/such/dir/out.zip"));
        nowhere.AddFile(Path("a"), "a");
        nowhere.Close();
      },
      EZipError);
}

TEST_F(ZipArchiveTest, ReaderRefusesWhatIsNoSoundArchive) {
  WriteBytes(Path("text.zip"), "this is plain text, no archive at all\n");
  EXPECT_THROW(TZipReader(Path("text.zip")), EZipError);
  EXPECT_THROW(TZipReader(Path("missing.zip")), EZipError);

  ZipTest::WriteRawZip(Path("ok.zip"), {{"a", std::string(4000, 'q')}, {"b", "bbbb"}});
  std::string bytes = ReadBytes(Path("ok.zip"));
  // The directory of a ZIP file stands at its end, so the first half lacks it.
  WriteBytes(Path("cut.zip"), bytes.substr(0, bytes.size() / 2));
  EXPECT_THROW(TZipReader(Path("cut.zip")), EZipError);
}

TEST_F(ZipArchiveTest, ReaderChecksEveryEntryAndExtractsNothingBad) {
  const std::string big(100000, 'z');
  ZipTest::WriteRawZip(Path("a.zip"), {{"small", "12345"}, {"big", big}});
  ZipTest::DamageEntryData(Path("a.zip"), "small");
  ZipTest::WriteRawZip(Path("b.zip"), {{"small", "12345"}, {"big", big}});

  {
    TZipReader damaged(Path("a.zip"));
    EXPECT_THROW(damaged.Test(1 << 20), EZipError);
    // The damage shows only while the data is read, after the target has been created, so this
    // also checks that Extract removes it.
    EXPECT_THROW(damaged.Extract(0, Path("out"), 1 << 20), EZipError);
    EXPECT_FALSE(std::filesystem::exists(Path("out")));
  }
  TZipReader reader(Path("b.zip"));
  // The 5 bytes of the first entry pass the cap of 1000; the 100000 declared for the second do
  // not.
  EXPECT_THROW(reader.Test(1000), EZipError) << "an entry beyond the cap";
  EXPECT_THROW(reader.Extract(1, Path("out"), 1000), EZipError);
  EXPECT_FALSE(std::filesystem::exists(Path("out")));

  WriteBytes(Path("existing"), "keep");
  // Entry 0 is sound and below the cap, so only the existing target can cause the refusal.
  EXPECT_THROW(reader.Extract(0, Path("existing"), 1000), EZipError);
  EXPECT_EQ(ReadBytes(Path("existing")), "keep");
  std::filesystem::create_symlink(Path("existing"), Path("link"));
  // The link itself counts as an existing name, so the file behind it is not touched.
  EXPECT_THROW(reader.Extract(0, Path("link"), 1000), EZipError);
  EXPECT_EQ(ReadBytes(Path("existing")), "keep");
}

TEST_F(ZipArchiveTest, ListsNamesAsStoredAndMarksLinks) {
  // Names that climb out of a directory or start at the root are listed unchanged; judging them is
  // left to the caller. The link entry holds its target path as data, and "dir/" is known as a
  // directory by its final slash.
  ZipTest::WriteRawZip(
      Path("h.zip"),
      {{"../x", "1"}, {"/abs/x", "2"}, {"sub/a", "3"}, {"lnk", "/etc/passwd", true}, {"dir/", ""}});
  TZipReader reader(Path("h.zip"));
  ASSERT_EQ(reader.Entries().size(), 5u);
  EXPECT_EQ(reader.Entries()[0].Name, "../x");
  EXPECT_EQ(reader.Entries()[1].Name, "/abs/x");
  EXPECT_EQ(reader.Entries()[2].Name, "sub/a");
  EXPECT_TRUE(reader.Entries()[3].IsLink);
  EXPECT_FALSE(reader.Entries()[2].IsLink);
  EXPECT_TRUE(reader.Entries()[4].IsDirectory);
}

} // namespace
