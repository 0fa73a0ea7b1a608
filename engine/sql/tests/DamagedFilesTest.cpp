// A table of damage cases: bytes flipped, pages zeroed and files cut in the data file's
// header and records, the index files and the memo file. Each case is read by statements
// in a child process and judged against the undamaged answers: a crash, a clear error, a
// harmless case (the same answers) or a silently wrong read. A damage the files' structure
// reveals (bounds, counts, key order, chain links and ends) must never read silently wrong;
// record bytes and memo text carry no checksum in the file formats, and a record count
// changed within the file's last tile still fits the file, so those cases are counted, not
// judged, and printed by name when they read wrong.
#include "KillHarness.h"
#include "SqlTestSupport.h"

#include "QvlBTree.h"
#include "QvlIndexFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

namespace {

namespace fs = std::filesystem;

constexpr int RowCount = 3000;

std::string MemoOf(int k) {
  std::string text = "memo " + std::to_string(k) + ":";
  while (text.size() < 700)
    text += " word" + std::to_string(int(text.size()) * (k + 3));
  return text;
}

enum TVerdict { vSame = 0, vError = 10, vWrong = 20 };

struct TCase {
  std::string Group; // "data header", "data records", "index", "memo"
  std::string Name;
  std::function<void()> Damage;
  bool Judged = true; // false: the damage leaves the files' structure sound
};

class DamagedFilesTest : public SqlTest {
protected:
  void SetUp() override {
    SqlTest::SetUp();
    std::vector<TRow> rows;
    for (int i = 1; i <= RowCount; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "r%05d", (i * 7919) % 100000);
      rows.push_back({std::to_string(i % 50), std::string(name), std::nullopt});
    }
    MakeTable("D",
              {{"K", qctLongInt, 0, 0, "", ""},
               {"N", qctString, 20, qcoNullable, "", ""},
               {"T", qctMemo, 0, qcoNullable, "", ""}},
              rows, {{"BYK", "{K}"}, {"BYN", "{N}"}});
    for (int k = 0; k < 10; ++k)
      ASSERT_EQ(Exec("UPDATE D SET T = '" + MemoOf(k) + "' WHERE K = " + std::to_string(k)),
                std::to_string(RowCount / 50));
    Statements.clear();
    ASSERT_EQ(Catalog->Close(), 0);
    Pristine = fs::path(Dir.Path()) / "pristine";
    fs::create_directory(Pristine);
    for (const auto& e : fs::directory_iterator(Dir.Path()))
      if (e.is_regular_file()) fs::copy_file(e.path(), Pristine / e.path().filename());
    Expected = Answers();
    ASSERT_EQ(Catalog->Close(), 0);
  }
  void Restore() {
    for (const auto& e : fs::directory_iterator(Dir.Path()))
      if (e.is_regular_file()) fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(Pristine))
      fs::copy_file(e.path(), fs::path(Dir.Path()) / e.path().filename());
  }
  std::vector<std::vector<std::string>> Answers() {
    std::vector<std::vector<std::string>> out;
    for (const char* text : {"SELECT COUNT(*) FROM D", "SELECT K, N FROM D WHERE K = 5",
                             "SELECT N, K FROM D WHERE N >= 'r5' AND N < 'r6'",
                             "SELECT K, T FROM D WHERE K < 10", "SELECT SUM(K) FROM D"}) {
      out.push_back(Sorted(Query(text)));
      Statements.clear();
    }
    return out;
  }
  // Reads the damaged table in a child: its verdict, or -1 for a crash.
  int Judge() {
    const TKillOutcome out = RunUntilKilled([&] {
      std::vector<std::vector<std::string>> found = Answers();
      for (const auto& rows : found)
        for (const std::string& row : rows)
          if (row.rfind("error ", 0) == 0 || row.find("|error ") != std::string::npos)
            return int(vError);
      for (size_t q = 0; q < found.size(); ++q)
        if (found[q] != Expected[q]) {
          // Which answer went wrong, for the report of a failing case.
          std::cerr << "  answer " << q << ": " << found[q].size() << " rows, expected "
                    << Expected[q].size() << (found[q].empty() ? "" : ", first " + found[q][0])
                    << "\n";
          return int(vWrong);
        }
      return int(vSame);
    });
    return out.ExitCode < 0 ? -1 : out.ExitCode;
  }

  std::string File(const std::string& name) const { return (fs::path(Dir.Path()) / name); }
  static int64_t SizeOf(const std::string& path) { return int64_t(fs::file_size(path)); }
  static void Flip(const std::string& path, int64_t at, uint8_t mask) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(at);
    char c = 0;
    f.read(&c, 1);
    c = char(uint8_t(c) ^ mask);
    f.seekp(at);
    f.write(&c, 1);
  }
  static void Zero(const std::string& path, int64_t at, int64_t count) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    const std::string zeros(size_t(count), '\0');
    f.write(zeros.data(), std::streamsize(zeros.size()));
  }
  static void Cut(const std::string& path, int64_t size) { fs::resize_file(path, size); }
  // Bytes of a fixed pseudo-random run (the same for every run of the test).
  static void Garbage(const std::string& path, int64_t at, int64_t count, uint32_t seed) {
    std::string bytes(size_t(count), '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = char(x >> 24);
    }
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f.write(bytes.data(), std::streamsize(bytes.size()));
  }
  // The offset of the end mark (the first 0 of the text) of a memo block, or -1.
  static int64_t EndMarkOf(const std::string& path, int64_t block) {
    std::ifstream f(path, std::ios::binary);
    std::string bytes(256, '\0');
    f.seekg(block * 256);
    f.read(bytes.data(), 256);
    const size_t at = bytes.find('\0', 4);
    return at == std::string::npos ? -1 : block * 256 + int64_t(at);
  }
  // Flips a byte of the memo column's block reference in a record of the data file.
  void FlipMemoReference(int64_t record, int64_t byte, uint8_t mask) {
    Flip(File("D.qvlt"), MemoReferenceOffset(record) + byte, mask);
  }
  // Where the record's memo reference lies in the data file, found from its pristine value.
  int64_t MemoReferenceOffset(int64_t record) {
    auto t = OpenTable("D", 6);
    std::vector<uint8_t> rec(size_t(t->RecordSize()));
    EXPECT_GE(t->ReadRecord(int32_t(record), rec.data()), 0);
    int32_t block = 0;
    t->GetBlockIdx(rec.data(), 3, block);
    const int32_t position = t->GetColumnDef(3)->Position;
    EXPECT_EQ(t->Close(), 0);
    // The record's bytes are searched for in the file: its layout is the data file's own.
    std::ifstream f(File("D.qvlt"), std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::string needle(reinterpret_cast<const char*>(rec.data()), rec.size());
    const size_t at = all.find(needle);
    EXPECT_NE(at, std::string::npos) << "record " << record << " not found whole in the file";
    EXPECT_GT(block, 0) << "record " << record << " holds no memo";
    return at == std::string::npos ? 0 : int64_t(at) + position;
  }

  // The page size and page count of an index's tree, read from the pristine table.
  std::pair<int32_t, int32_t> IndexPages(const std::string& index) {
    auto t = OpenTable("D", 6);
    const TQvlIndexNo no = t->GetIndexNo(index);
    EXPECT_TRUE(t->CheckIndexOpen(no, false));
    const int32_t pageSize = t->GetIndexFile(no)->BTree->GetPageSize();
    EXPECT_EQ(t->Close(), 0);
    return {pageSize, int32_t(SizeOf(File("D!" + index + ".qvli")) / pageSize)};
  }

  std::vector<TCase> Cases() {
    std::vector<TCase> cases;
    const std::string data = File("D.qvlt"), memo = File("D.qvlm");
    const int64_t dataSize = SizeOf(data), memoSize = SizeOf(memo);
    auto add = [&](const std::string& group, const std::string& name, std::function<void()> f,
                   bool judged = true) {
      cases.push_back({group, name, std::move(f), judged});
    };
    // Data header: tag, level, cipher, record count, record id, index names, definitions.
    for (int64_t at : {0, 3, 4, 6})
      add("data header", "flip byte " + std::to_string(at), [=] { Flip(data, at, 0x10); });
    for (int64_t at = 7; at <= 10; ++at)
      for (uint8_t mask : {0x01, 0x08, 0x40, 0x80})
        add(
            "data header", "record count byte " + std::to_string(at) + " ^" + std::to_string(mask),
            [=] { Flip(data, at, mask); }, !(at == 7 && mask == 0x01));
    for (int64_t at : {23, 24, 26, 4525, 4529, 4535, 4560, 4600, 4700})
      add("data header", "flip byte " + std::to_string(at), [=] { Flip(data, at, 0x21); });
    for (int64_t size :
         {int64_t(0), int64_t(100), int64_t(4600), int64_t(8191), dataSize - 8192, dataSize - 1})
      add("data header", "cut to " + std::to_string(size), [=] { Cut(data, size); });
    add("data header", "grown by a page", [=] { Cut(data, dataSize + 8192); });
    // Record bytes: no checksum in the format.
    for (int64_t at : {int64_t(8192), int64_t(8200), dataSize / 2, dataSize - 8192 + 10})
      add(
          "data records", "flip byte " + std::to_string(at), [=] { Flip(data, at, 0x04); }, false);
    // Index files: the header page and tree pages zeroed, flipped and cut.
    for (const char* index : {"BYN", "BYK"}) {
      const std::string file = File(std::string("D!") + index + ".qvli");
      const auto [pageSize, pages] = IndexPages(index);
      const std::string tag = std::string(index) + " ";
      for (int64_t at : {0, 4, 8, 12, 16, 20, 24, 28, 32, 40})
        add("index", tag + "header byte " + std::to_string(at), [=] { Flip(file, at, 0x02); });
      for (int32_t page : {1, 2, pages / 2, pages - 1}) {
        const int64_t start = int64_t(page) * pageSize;
        add("index", tag + "zero page " + std::to_string(page),
            [=] { Zero(file, start, pageSize); });
        add("index", tag + "page " + std::to_string(page) + " count",
            [=] { Flip(file, start + 4, 0x40); });
        add("index", tag + "page " + std::to_string(page) + " first child",
            [=] { Flip(file, start + 1, 0x10); });
      }
      add("index", tag + "cut by a page", [=] { Cut(file, int64_t(pages - 1) * pageSize); });
      add("index", tag + "cut to the header", [=] { Cut(file, pageSize); });
      add("index", tag + "cut to nothing", [=] { Cut(file, 0); });
    }
    // Memo file: header fields, block links and text, cuts.
    for (int64_t at : {0, 3, 4, 7, 8, 9})
      add("memo", "header byte " + std::to_string(at), [=] { Flip(memo, at, 0x20); });
    for (int64_t block : {1, 7, 40})
      add("memo", "link of block " + std::to_string(block),
          [=] { Flip(memo, block * 256 + 2, 0x10); });
    for (int64_t block : {2, 40})
      add("memo", "zero block " + std::to_string(block), [=] { Zero(memo, block * 256, 256); });
    for (int64_t block : {3, 50})
      add(
          "memo", "text of block " + std::to_string(block),
          [=] { Flip(memo, block * 256 + 20, 0x01); }, false);
    add("memo", "cut by half", [=] { Cut(memo, memoSize / 2); });
    add("memo", "cut to the header", [=] { Cut(memo, 256); });
    add("memo", "cut to 100 bytes", [=] { Cut(memo, 100); });
    add("memo", "cut to nothing", [=] { Cut(memo, 0); });
    add("memo", "cut by a block", [=] { Cut(memo, memoSize - 256); });
    add("memo", "cut inside the last block", [=] { Cut(memo, memoSize - 100); });
    add("memo", "zero header", [=] { Zero(memo, 0, 256); });
    for (int64_t block : {1, 5, 13, 29, 41})
      add("memo", "garbage block " + std::to_string(block),
          [=] { Garbage(memo, block * 256, 256, uint32_t(block)); });
    for (int64_t block : {1, 13, 29})
      add("memo", "zero block " + std::to_string(block), [=] { Zero(memo, block * 256, 256); });
    for (int64_t block : {2, 13, 29})
      for (int64_t at : {1, 3})
        add("memo", "link byte " + std::to_string(at) + " of block " + std::to_string(block),
            [=] { Flip(memo, block * 256 + at, 0x40); });
    // A link to a neighbour, a block of another chain, a text byte made an end mark and an
    // end mark made a letter (the text then ends at the zeros after it): the format holds
    // no owner of a block and no length of a memo.
    for (int64_t block : {1, 7})
      add(
          "memo", "link of block " + std::to_string(block) + " to its neighbour",
          [=] { Flip(memo, block * 256, 0x01); }, false);
    add(
        "memo", "text byte of block 4 made an end mark", [=] { Zero(memo, 4 * 256 + 30, 1); },
        false);
    for (int64_t block : {3, 6})
      add(
          "memo", "end mark of block " + std::to_string(block) + " made a letter",
          [=] {
            const int64_t end = EndMarkOf(memo, block);
            if (end >= 0) Flip(memo, end, 0x41);
          },
          false);
    // Record bytes where a memo's first block is kept: past the file is caught, within it not.
    for (int64_t record : {1, 2, 5})
      add("data records", "memo reference of record " + std::to_string(record) + " ^0x40",
          [=, this] { FlipMemoReference(record, 3, 0x40); });
    for (int64_t record : {1, 5})
      add(
          "data records", "memo reference of record " + std::to_string(record) + " ^0x01",
          [=, this] { FlipMemoReference(record, 0, 0x01); }, false);
    return cases;
  }

  fs::path Pristine;
  std::vector<std::vector<std::string>> Expected;
};

TEST_F(DamagedFilesTest, DamagedStructuresNeverReadSilentlyWrong) {
  ASSERT_EQ(Expected[0], std::vector<std::string>{std::to_string(RowCount)});
  const std::vector<TCase> cases = Cases();
  std::map<std::string, std::array<int, 4>> tally; // crash, error, same, wrong
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Group + ": " + c.Name);
    Restore();
    c.Damage();
    const int verdict = Judge();
    auto& t = tally[c.Group];
    ++t[verdict < 0 ? 0 : verdict == vError ? 1 : verdict == vSame ? 2 : 3];
    EXPECT_GE(verdict, 0) << "crashed";
    if (c.Judged)
      EXPECT_NE(verdict, int(vWrong)) << "read silently wrong";
    else if (verdict == vWrong)
      std::cout << "[ damage  ] read silently wrong: " << c.Group << ": " << c.Name << "\n";
  }
  int total = 0;
  for (const auto& [group, t] : tally) {
    std::cout << "[ damage  ] " << group << ": " << t[0] << " crashes, " << t[1]
              << " clear errors, " << t[2] << " same answers, " << t[3] << " silently wrong\n";
    total += t[0] + t[1] + t[2] + t[3];
  }
  std::cout << "[ damage  ] " << total << " cases\n";
}

} // namespace

namespace {

// A memo file cut inside its header: each memo read answers the damage with the table and
// the file, never a NULL or an empty text.
TEST_F(DamagedFilesTest, ACutMemoFileNamesTheTableAndTheFile) {
  Cut(File("D.qvlm"), 100);
  const std::vector<std::string> rows = Query("SELECT K, T FROM D WHERE K = 3");
  ASSERT_FALSE(rows.empty());
  for (const std::string& row : rows)
    EXPECT_NE(row.find("error 112"), std::string::npos) << row;
  EXPECT_EQ(Services->LastErrorCode(), 112);
  EXPECT_EQ(Services->LastErrorMsg(),
            "Memo storage of tables \"D\" is damaged. Try to repair the table (file \"D.qvlm\")");
}

} // namespace
