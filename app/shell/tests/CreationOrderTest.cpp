/*
 * Checks the fixed creation order of the form instances, the encoded update file and the choice of
 * the data directory. The order tests look ids up through Position, then run a sparse set of
 * creators through CreateInstances. The update tests let WriteUpdateInfo write real files into a
 * test directory and read them back through UuDecodeLine, which shares no code with the encoder,
 * so a mistake in one cannot hide in the other. The data directory test sets environment variables
 * for the whole test process and does not restore them.
 */
#include "CreationOrder.h"
#include "DataDirectory.h"
#include "TestDir.h"
#include "UpdateFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {
// An id missing from the order gives order.size(). Two missing neighbours still fail the range
// checks, because 364 + 1 is not 364.
size_t Position(std::string_view id) {
  const auto& order = CreationOrder();
  return static_cast<size_t>(std::find(order.begin(), order.end(), id) - order.begin());
}
} // namespace

TEST(CreationOrderTest, HoldsEveryInstanceOnceInItsPlace) {
  const auto& order = CreationOrder();
  ASSERT_EQ(order.size(), 364u);
  EXPECT_EQ(order.front(), "TForm1");
  EXPECT_EQ(order[11], "TDataModule2");
  EXPECT_EQ(order.back(), "TForm363");
  // A set drops duplicates, so 364 distinct ids among 364 entries means none comes twice.
  EXPECT_EQ(std::set<std::string_view>(order.begin(), order.end()).size(), 364u);
  EXPECT_EQ(std::count_if(order.begin(), order.end(),
                          [](std::string_view id) { return id.starts_with("TQuickReport"); }),
            50);
  // The ranges come out whole and ascending where they stand.
  for (auto [from, to] :
       {std::pair{59, 95}, {140, 145}, {269, 282}, {203, 264}, {283, 301}, {304, 321}, {344, 363}})
    for (int i = from; i < to; ++i)
      EXPECT_EQ(Position("TForm" + std::to_string(i)) + 1,
                Position("TForm" + std::to_string(i + 1)))
          << i;
  EXPECT_EQ(Position("TForm268") + 1, Position("TForm269"));
  // Creation does not follow the form numbers everywhere, so sorting the list by number would
  // break these two lines.
  EXPECT_LT(Position("TForm9"), Position("TForm8"));
  EXPECT_LT(Position("TForm335"), Position("TForm333"));
}

TEST(CreationOrderTest, CreatesOnlyWhatHasACreatorInOrder) {
  std::vector<std::string> made;
  TCreators creators;
  // Registered back to front, so the expected result can only come from CreationOrder. The other
  // 361 ids have no creator and are passed over.
  for (std::string_view id : {"TForm363", "TDataModule2", "TForm1"})
    creators.emplace(id, [&made, id] { made.emplace_back(id); });
  CreateInstances(creators);
  EXPECT_EQ(made, (std::vector<std::string>{"TForm1", "TDataModule2", "TForm363"}));
}

namespace {
// A standard uudecoder for one line.
std::string UuDecodeLine(const std::string& line) {
  // Space (32) and backquote (96) both give 0: 96 - 32 is 64, and the mask drops that bit.
  auto value = [](char c) { return (c - 32) & 63; };
  // The first character holds the byte count: '9' is 57, and 57 - 32 = 25. On an empty line at()
  // throws instead of reading past the end.
  const int length = value(line.at(0));
  std::string bytes;
  for (size_t i = 1; i + 3 < line.size() && bytes.size() < size_t(length); i += 4) {
    // Four characters of six bits make three bytes: "4%)/" gives 20, 5, 9, 15, which regroup to
    // 0x50 0x52 0x4F, "PRO".
    const int group = value(line[i]) << 18 | value(line[i + 1]) << 12 | value(line[i + 2]) << 6 |
                      value(line[i + 3]);
    // The length check stops inside the last group, so its padding never reaches the result.
    for (int shift = 16; shift >= 0 && bytes.size() < size_t(length); shift -= 8)
      bytes += char(group >> shift & 255);
  }
  return bytes;
}
} // namespace

TEST(UpdateFileTest, WritesElevenEncodedLinesReplacingAnEarlierFile) {
  TTestDir dir;
  ASSERT_FALSE(dir.Path().empty());
  { std::ofstream(dir.Path() + "/update.nfo") << std::string(5000, 'x'); }
  // The 5000 old bytes outrun the eleven new lines, so a file overwritten without being cut would
  // leave a tail that the end check below catches.
  WriteUpdateInfo(dir.Path());
  std::ifstream file(dir.Path() + "/update.nfo", std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(file)), {});
  const std::vector<std::string> expected{"PROGRAM NAME    : Ormidal",
                                          "PROGRAM VERSION : 1.1.0.0",
                                          "SERVER DIR      : anon_ftp/updatesb",
                                          "SERVER INF FILE : 428zts-ormidal.cfg",
                                          "AFTER RUN       : Ormidal.exe",
                                          "PROXY USING     : 0",
                                          "PROXY HOST      : Nil",
                                          "PROXY USER      : Nil",
                                          "PROXY PASSWORD  : Nil",
                                          "PROXY PORT      : Nil",
                                          "PROXY TYPE      : Nil"};
  std::vector<std::string> lines;
  size_t start = 0;
  // After the loop start stands just past the last CR LF, which is the end of the content only if
  // nothing follows it.
  for (size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(content.substr(start, end - start));
  EXPECT_EQ(start, content.size()) << "every line ends in CR LF";
  ASSERT_EQ(lines.size(), 11u);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(UuDecodeLine(lines[i]), expected[i]);
    EXPECT_EQ(lines[i].find(' '), std::string::npos) << "zero is written as a backquote";
  }
  // A pinned line: 25 bytes, nine groups, the last two bytes short.
  EXPECT_EQ(UuEncodeLine("PROGRAM NAME    : Ormidal"), "94%)/1U)!32!.04U%(\"`@(#H@3W)M:61A;```");
}

// A link planted as "update.nfo" is replaced by the new file, never written through.
TEST(UpdateFileTest, APlantedLinkIsReplacedNotWrittenThrough) {
  TTestDir dir;
  const std::string victim = dir.Path() + "/victim";
  { std::ofstream(victim) << "private"; }
  std::filesystem::create_symlink(victim, dir.Path() + "/update.nfo");
  WriteUpdateInfo(dir.Path());
  std::ifstream kept(victim);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "private");
  EXPECT_FALSE(std::filesystem::is_symlink(dir.Path() + "/update.nfo"));
  std::ifstream written(dir.Path() + "/update.nfo", std::ios::binary);
  std::string first;
  std::getline(written, first);
  // getline removes the LF but leaves the CR, which must go before decoding.
  EXPECT_EQ(UuDecodeLine(first.substr(0, first.size() - 1)), "PROGRAM NAME    : Ormidal");
  size_t names = 0;
  // Everything but the link's target is counted, so the one entry allowed is "update.nfo" itself.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names += entry.path().filename() != "victim";
  EXPECT_EQ(names, 1u) << "a temporary file was left";
}

TEST(UpdateFileTest, AnUnwritableDirectoryIsAnError) {
  EXPECT_THROW(WriteUpdateInfo("/nonexistent-ormidal-dir"), std::exception);
}

TEST(DataDirectoryTest, ComesFromTheArgumentOrThePerUserDirectory) {
  EXPECT_EQ(ChooseDataDirectory({"ormidal", "--data", "/tmp/a/../b"}), "/tmp/b");
  setenv("XDG_DATA_HOME", "/home/x/.data", 1);
  EXPECT_EQ(ChooseDataDirectory({"ormidal"}), "/home/x/.data/ormidal");
  // An empty XDG_DATA_HOME counts as unset, and the path falls back to the one under HOME.
  setenv("XDG_DATA_HOME", "", 1);
  setenv("HOME", "/home/y", 1);
  EXPECT_EQ(ChooseDataDirectory({"ormidal"}), "/home/y/.local/share/ormidal");
  // An option without its value and an unknown option are both errors, not a reason to use the
  // default directory.
  EXPECT_THROW(ChooseDataDirectory({"ormidal", "--data"}), std::exception);
  EXPECT_THROW(ChooseDataDirectory({"ormidal", "--verbose"}), std::exception);
}
