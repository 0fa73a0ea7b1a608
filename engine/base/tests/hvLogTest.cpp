/*
 * Checks the log through the files it leaves in a test directory. Raising the severity threshold
 * from -1 opens a numbered file next to the configured name, messages up to that severity are
 * written, and setting -1 again closes it. Path, format, header and limits are therefore set
 * before the threshold. The tests follow the numbering through its cases: continuing a series,
 * dropping the oldest files, starting over after 9999 and moving on when a file is full.
 */
#include "hvLog.h"
#include "TestDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text with every digit made '9', so that time stamps compare with a template.
std::string Digits9(std::string text) {
  // Digits in the message are changed as well as those in the time stamp: "Tile 7" is expected as
  // "Tile 9", and the header's v2 as v9.
  for (char& c : text)
    if (c >= '0' && c <= '9') c = '9';
  return text;
}

void Touch(const std::string& path) {
  std::ofstream(path) << "old";
}

std::vector<std::string> Names(const std::string& dir) {
  return DirectoryNames(dir);
}

} // namespace

TEST(LogFiles, FormattedLinesAndSeverityThreshold) {
  TTestDir tmp;
  ThvLog log;
  log.SetFilePath(tmp / "logs/Log.txt");
  // Until a threshold is set, logging does nothing at all; not even the folder is created.
  log.Log(0, "Page Manager", "nothing while off");
  EXPECT_FALSE(std::filesystem::exists(tmp / "logs"));
  log.SetSeverityThreshold(2);
  EXPECT_EQ(log.CurrentFileName(), tmp / "logs/Log0001.txt");
  struct stat st {};
  ::stat((tmp / "logs/Log0001.txt").c_str(), &st);
  // Only the owner may read or write the file, since messages can hold data of the user.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  log.Log(1, "Page Manager", "Tile %d of \"%s\"", {7, "x.dat"});
  // Severity 3 lies above the threshold of 2, so this line is left out; lower numbers are the more
  // severe ones.
  log.Log(3, "Page Manager", "dropped");
  log.Log(2, "Page Manager", "raw %s"); // unformattable: the raw text
  log.SetSeverityThreshold(-1);
  EXPECT_EQ(log.CurrentFileName(), "");
  const std::string text = ReadFile(tmp / "logs/Log0001.txt");
  EXPECT_EQ(Digits9(text), "ERR 9999-99-99 99:99:99.999 Tile 9 of \"x.dat\"\r\n"
                           "War 9999-99-99 99:99:99.999 raw %s\r\n");
}

TEST(LogFiles, CsvHeaderAndLines) {
  TTestDir tmp;
  ThvLog log;
  log.SetFilePath(tmp / "q.log");
  log.SetLogFormat(ThvLogFormat::lfCSV);
  log.SetLogHeader("\"MSG\" v%d", {2});
  log.SetSeverityThreshold(4);
  // Severity 0 has no label of its own, so its column holds three blanks.
  log.Log(0, "Page Manager", "a;b");
  log.SetSeverityThreshold(-1);
  const std::string text = ReadFile(tmp / "q0001.log");
  EXPECT_EQ(Digits9(text), "\"SEVERITY\";\"TIMESTAMP\";\"SUBSYSTEM\";\"MSG\" v9\r\n"
                           "   ;9999-99-99 99:99:99.999;Page Manager;a;b\r\n");
}

TEST(LogFiles, OpeningDropsTheOldestAndContinuesTheNumbers) {
  TTestDir tmp;
  for (const char* n : {"Log0001.txt", "Log0002.txt", "Log0003.txt", "Log0004.txt", "Log0005.txt",
                        "Log0000.txt", "Logabcd.txt", "Log0001.csv", "other.txt"})
    Touch(tmp / n);
  ThvLog log;
  log.SetFilePath(tmp / "Log.txt");
  log.SetSeverityThreshold(0);
  // Five files count as the series, and the new Log0006 makes six, so the oldest, Log0001, goes.
  // Number 0000, the name without digits and the other extension are neither counted nor deleted.
  EXPECT_EQ(Names(tmp.Path()),
            (std::vector<std::string>{"Log0000.txt", "Log0001.csv", "Log0002.txt", "Log0003.txt",
                                      "Log0004.txt", "Log0005.txt", "Log0006.txt", "Logabcd.txt",
                                      "other.txt"}));
}

TEST(LogFiles, AfterNumber9999TheSeriesIsRenumbered) {
  TTestDir tmp;
  Touch(tmp / "Log0010.txt");
  Touch(tmp / "Log9999.txt");
  ThvLog log;
  log.SetFilePath(tmp / "Log.txt");
  log.SetLogFileCount(3);
  log.SetSeverityThreshold(0);
  // No four-digit number follows 9999, so the two old files become 1 and 2 in their order and the
  // new one is 3.
  EXPECT_EQ(Names(tmp.Path()),
            (std::vector<std::string>{"Log0001.txt", "Log0002.txt", "Log0003.txt"}));
  EXPECT_EQ(log.CurrentFileName(), tmp / "Log0003.txt");
}

TEST(LogFiles, AFullFileIsFollowedByANewOne) {
  TTestDir tmp;
  ThvLog log;
  log.SetFilePath(tmp / "Log.txt");
  // Each line alone exceeds 10 bytes, so every further line starts a new file. The third goes to
  // Log0003, and the limit of two files removes Log0001.
  log.SetLogFileSize(10);
  log.SetLogFileCount(2);
  log.SetSeverityThreshold(0);
  log.Log(0, "S", "first line");
  log.Log(0, "S", "second line");
  log.Log(0, "S", "third line");
  EXPECT_EQ(Names(tmp.Path()), (std::vector<std::string>{"Log0002.txt", "Log0003.txt"}));
  EXPECT_NE(ReadFile(tmp / "Log0003.txt").find("third line"), std::string::npos);
}

TEST(LogFiles, APlantedLinkIsNeverWrittenThrough) {
  TTestDir tmp;
  // The link's target does not exist, so writing through the link would create it; its absence
  // afterwards is the proof.
  std::filesystem::create_symlink(tmp / "victim", tmp / "Log0001.txt");
  Touch(tmp / "Log0001.txt.keep");
  ThvLog log;
  log.SetFilePath(tmp / "Log.txt");
  log.SetLogFileCount(5);
  log.SetSeverityThreshold(0); // the link counts as file 1, the new file is 2
  log.Log(0, "S", "line");
  EXPECT_FALSE(std::filesystem::exists(tmp / "victim"));
  EXPECT_EQ(log.CurrentFileName(), tmp / "Log0002.txt");
}

TEST(LogFiles, UncreatableFileRaises) {
  TTestDir tmp;
  // An ordinary file stands where the log's folder would have to be, so creating the folder must
  // fail.
  Touch(tmp / "blocker");
  ThvLog log;
  log.SetFilePath(tmp / "blocker/Log.txt"); // the directory cannot exist
  try {
    log.SetSeverityThreshold(0);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot create log file \"" + (tmp / "blocker/Log0001.txt") + "\"");
  }
  // A failed opening leaves the threshold at -1, so the log remains off.
  EXPECT_EQ(log.SeverityThreshold(), -1);
}

TEST(LogFiles, DefaultTemplateLivesInThePrivateDirectory) {
  TTestDir tmp;
  ::setenv("XDG_CACHE_HOME", tmp.Path().c_str(), 1);
  // The variable is set before the log is made, because the default path is built from it.
  ThvLog log;
  EXPECT_EQ(log.FilePath(), tmp / "ormidal/Log.txt");
}
