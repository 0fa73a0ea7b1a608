// qvlsql over a table whose memo or blob file is damaged: each statement that reads a
// damaged value ends with the engine's error naming the table and the file, never a row
// with NULL in the value's place. Damaged copies of a table with an index (bits flipped in
// the index's page, files cut) are read by fresh processes under a time limit: each answer
// is the undamaged one or an error naming the file, never other rows and never a hang.
#include "KillHarness.h"
#include "TestDir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

class QvlSqlDamagedFilesTest : public OsTestDir {
protected:
  // The tool's standard output for the statements, run on the test's directory.
  std::string Sql(const std::string& statements) {
    const std::string in = Path("in.sql"), out = Path("out.txt");
    std::ofstream(in, std::ios::binary) << statements;
    const std::string command =
        std::string("'") + ORMIDAL_QVLSQL + "' '" + Dir + "' < '" + in + "' > '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::stringstream text;
    text << std::ifstream(out, std::ios::binary).rdbuf();
    return text.str();
  }
  // The tool's answer to the statements on the database in dir, run with a time limit: a
  // run that does not end within it answers "hang".
  static std::string SqlIn(const std::string& dir, const std::string& statements) {
    const std::string in = dir + ".sql", out = dir + ".out";
    std::ofstream(in, std::ios::binary) << statements;
    const std::string command = std::string("timeout -s KILL 60 '") + ORMIDAL_QVLSQL + "' '" + dir +
                                "' < '" + in + "' > '" + out + "'";
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 137) return "hang";
    if (WIFSIGNALED(status)) return "hang";
    std::stringstream text;
    text << std::ifstream(out, std::ios::binary).rdbuf();
    return text.str();
  }
  // A new database directory of the test, made by the statements: each answered ok.
  std::string Made(const std::string& name, const std::string& statements) {
    const std::string dir = Path(name);
    std::filesystem::create_directory(dir);
    const std::string answer = SqlIn(dir, statements);
    EXPECT_EQ(answer.find("@@error"), std::string::npos) << answer;
    return dir;
  }
  // Writes count bytes of value at offset at of the directory's file.
  void Overwrite(const std::string& name, std::streamoff at, size_t count, char value) {
    std::fstream f(Path(name), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    const std::string bytes(count, value);
    f.write(bytes.data(), std::streamsize(bytes.size()));
  }
};

TEST_F(QvlSqlDamagedFilesTest, ADamagedValueEndsTheStatementWithTheFileNamed) {
  ASSERT_EQ(Sql("CREATE TABLE D (K INTEGER, T LONGVARCHAR, B LONGVARBINARY);\n"
                "INSERT INTO D VALUES (1, 'one', 'first');\n"
                "INSERT INTO D VALUES (2, 'two', 'second');\n"),
            "@@ok 0\n@@ok 1\n@@ok 1\n");
  ASSERT_EQ(Sql("SELECT K, T FROM D;\n"), "K\tT\n1\tone\n2\ttwo\n@@ok 2\n");
  // The memo file cut inside its header.
  std::filesystem::resize_file(Path("D.qvlm"), 100);
  EXPECT_EQ(Sql("SELECT K, T FROM D;\nSELECT K FROM D;\n"),
            "K\tT\n@@error 112 Memo storage of tables \"D\" is damaged. Try to repair the table "
            "(file \"D.qvlm\")\nK\n1\n2\n@@ok 2\n");
  // The blob file's first value block zeroed (its block size is in the header).
  std::ifstream blob(Path("D.qvlb"), std::ios::binary);
  char header[12];
  blob.read(header, 12);
  blob.close();
  const int32_t blockSize = int32_t(uint8_t(header[8])) | int32_t(uint8_t(header[9])) << 8 |
                            int32_t(uint8_t(header[10])) << 16;
  ASSERT_GT(blockSize, 0);
  Overwrite("D.qvlb", blockSize, size_t(blockSize), '\0');
  EXPECT_EQ(Sql("SELECT K, B FROM D WHERE K = 1;\n"),
            "K\tB\n@@error 113 Blob storage of table \"D\" is damaged. Try to repair the table "
            "(file \"D.qvlb\")\n");
}

// The table of the damage cases: 40 rows, memos of 6 to 1,800 bytes and blobs of 8 to
// 3,200 bytes (every 9th memo and 7th blob NULL), an index over ID.
std::string DamageTable() {
  std::string sql = "CREATE TABLE D (ID INTEGER, S VARCHAR(30), M LONGVARCHAR, B LONGVARBINARY);\n";
  for (int i = 1; i <= 40; ++i) {
    std::string memo(size_t(6 + (i - 1) * 46), char('a' + i % 26));
    std::string blob(size_t(8 + (i - 1) * 81), char('A' + i % 26));
    sql += "INSERT INTO D VALUES (" + std::to_string(i) + ", 'szoveg " + std::to_string(i) + "', " +
           (i % 9 == 0 ? "NULL" : "'" + memo + "'") + ", " +
           (i % 7 == 0 ? "NULL" : "'" + blob + "'") + ");\n";
  }
  return sql + "CREATE INDEX DI ON D (ID);\n";
}

TEST_F(QvlSqlDamagedFilesTest, DamagedCopiesAnswerRightOrNameTheFileAndNeverHang) {
  namespace fs = std::filesystem;
  const std::string pristine = Path("pristine");
  fs::create_directory(pristine);
  const std::string made = SqlIn(pristine, DamageTable());
  ASSERT_EQ(made.find("@@error"), std::string::npos) << made;
  const std::vector<std::string> queries = {"SELECT ID, S, M FROM D WHERE ID = 7;\n",
                                            "SELECT ID, S FROM D WHERE ID >= 10 AND ID <= 20;\n",
                                            "SELECT ID, S, M, B FROM D ORDER BY ID;\n"};
  std::vector<std::string> right;
  for (const std::string& q : queries)
    right.push_back(SqlIn(pristine, q));
  ASSERT_NE(right[1].find("@@ok 11\n"), std::string::npos) << right[1];
  // The index's root page starts at byte 4096 (its header page before it, pages of 4096
  // bytes); an item is a child page number (4 bytes) and a key of a record number (4
  // bytes), a null byte and the value: bytes 4288 and 4314 are the lowest bytes of the
  // record numbers of the keys of IDs 15 and 17.
  const auto size = [&](const std::string& file) {
    return int64_t(fs::file_size(pristine + "/" + file));
  };
  ASSERT_EQ(size("D!DI.qvli"), 8192);
  struct TCase {
    std::string Name, File;
    std::function<void(const std::string&)> Damage;
    bool RangeFails; // the range query must answer the damage
  };
  std::vector<TCase> cases;
  for (int64_t at : {4288, 4314})
    for (int bit = 0; bit < 8; ++bit)
      cases.push_back({"bit " + std::to_string(bit) + " of byte " + std::to_string(at), "D!DI.qvli",
                       [=](const std::string& path) {
                         std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
                         f.seekg(at);
                         const char c = char(f.get() ^ (1 << bit));
                         f.seekp(at);
                         f.put(c);
                       },
                       true});
  const auto cut = [](int64_t length) {
    return [=](const std::string& path) { fs::resize_file(path, uintmax_t(length)); };
  };
  for (int64_t length : {100, 1000, 4095, 4096, 4200, 6000, 8191})
    cases.push_back({"index cut to " + std::to_string(length), "D!DI.qvli", cut(length), false});
  cases.push_back({"memo cut inside its last block", "D.qvlm", cut(size("D.qvlm") - 4417), false});
  cases.push_back({"memo cut to 100", "D.qvlm", cut(100), false});
  cases.push_back({"data cut inside a record", "D.qvlt", cut(size("D.qvlt") - 6515), false});
  cases.push_back({"data cut to 100", "D.qvlt", cut(100), false});
  cases.push_back({"data cut after its header", "D.qvlt", cut(16400), false});
  cases.push_back({"blob cut inside its last block", "D.qvlb", cut(size("D.qvlb") - 1000), false});
  cases.push_back({"blob cut by half", "D.qvlb", cut(size("D.qvlb") / 2), false});
  for (const TCase& c : cases) {
    // An index serves the first two queries; the third reads every value of every row.
    for (size_t q : c.File == "D!DI.qvli" ? std::vector<size_t>{0, 1} : std::vector<size_t>{0, 2}) {
      SCOPED_TRACE(c.Name + ": " + queries[q]);
      const std::string copy = Path("copy");
      fs::remove_all(copy);
      fs::copy(pristine, copy);
      c.Damage(copy + "/" + c.File);
      const std::string answer = SqlIn(copy, queries[q]);
      ASSERT_NE(answer, "hang");
      if (answer == right[q]) {
        EXPECT_FALSE(c.RangeFails && q == 1) << "the damaged key was not seen";
        continue;
      }
      // Anything else is the damage, named with its file; the rows before it are right.
      const size_t error = answer.rfind("@@error ");
      ASSERT_NE(error, std::string::npos) << answer;
      EXPECT_EQ(answer.compare(0, error, right[q], 0, error), 0) << answer;
      EXPECT_NE(answer.find("\"" + c.File + "\"", error), std::string::npos) << answer;
      EXPECT_NE(answer.find("\"D\"", error), std::string::npos) << answer;
      if (c.File == "D!DI.qvli") {
        EXPECT_EQ(answer.substr(error), "@@error 91 Error while reading from index \"DI\" (table "
                                        "\"D\", file \"D!DI.qvli\")\n");
      }
    }
  }
}

// The table of the damage sweep: 40 rows with a primary key over ID, an index over S
// ("nev 001" to "nev 040"), memos and blobs of growing length.
std::string SweepTable() {
  std::string sql = "CREATE TABLE D (ID INTEGER NOT NULL, S VARCHAR(20), M LONGVARCHAR, B "
                    "LONGVARBINARY, CONSTRAINT PK PRIMARY KEY (ID));\n";
  for (int i = 1; i <= 40; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "%03d", i);
    sql += "INSERT INTO D VALUES (" + std::to_string(i) + ", 'nev " + name + "', '" +
           std::string(size_t(i * 40), 'm') + "', '" + std::string(size_t(i * 90), 'b') + "');\n";
  }
  return sql + "CREATE INDEX DS ON D (S);\n";
}

const std::vector<std::string>& SweepQueries() {
  static const std::vector<std::string> queries = {
      "SELECT ID, S FROM D WHERE S = 'nev 023';\n",
      "SELECT ID, S FROM D WHERE S >= 'nev 010' AND S <= 'nev 025';\n",
      "SELECT ID, S FROM D WHERE ID = 17;\n",
      "SELECT COUNT(*) FROM D;\n",
      "SELECT ID, S, M, B FROM D ORDER BY ID;\n",
  };
  return queries;
}

class QvlSqlDamageSweepTest : public QvlSqlDamagedFilesTest {
protected:
  void SetUp() override {
    QvlSqlDamagedFilesTest::SetUp();
    Pristine = Path("pristine");
    std::filesystem::create_directory(Pristine);
    const std::string made = SqlIn(Pristine, SweepTable());
    ASSERT_EQ(made.find("@@error"), std::string::npos) << made;
    for (const std::string& q : SweepQueries())
      Right.push_back(SqlIn(Pristine, q));
    ASSERT_NE(Right[1].find("@@ok 16\n"), std::string::npos) << Right[1];
  }
  // A copy of the pristine database with damage done to its file; every query's answer
  // on it in a fresh process.
  std::vector<std::string> Answers(const std::string& file,
                                   const std::function<void(const std::string&)>& damage) {
    namespace fs = std::filesystem;
    const std::string copy = Path("copy");
    fs::remove_all(copy);
    fs::copy(Pristine, copy);
    damage(copy + "/" + file);
    std::vector<std::string> answers;
    for (const std::string& q : SweepQueries())
      answers.push_back(SqlIn(copy, q));
    return answers;
  }
  // An answer is the undamaged one, or the rows before the damage and an error naming
  // the table and the file.
  void ExpectRightOrNamed(const std::string& file, const std::vector<std::string>& answers) {
    for (size_t q = 0; q < answers.size(); ++q) {
      SCOPED_TRACE(SweepQueries()[q]);
      const std::string& answer = answers[q];
      ASSERT_NE(answer, "hang");
      if (answer == Right[q]) continue;
      const size_t error = answer.rfind("@@error ");
      ASSERT_NE(error, std::string::npos) << answer;
      EXPECT_EQ(answer.compare(0, error, Right[q], 0, error), 0) << answer;
      EXPECT_NE(answer.find("\"" + file + "\"", error), std::string::npos) << answer;
      EXPECT_NE(answer.find("\"D\"", error), std::string::npos) << answer;
    }
  }
  static std::function<void(const std::string&)> Cut(int64_t length) {
    return [=](const std::string& path) { std::filesystem::resize_file(path, uintmax_t(length)); };
  }
  static std::function<void(const std::string&)> PutAt(int64_t at, const std::string& bytes) {
    return [=](const std::string& path) {
      std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(at);
      f.write(bytes.data(), std::streamsize(bytes.size()));
    };
  }
  static std::string Le32(int32_t v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                       char((v >> 24) & 0xFF)};
  }
  std::string Pristine;
  std::vector<std::string> Right;
};

// An index cut inside its tree or zeros written over its root page read as an index
// without keys: the queries it serves answered no rows. Now the index is refused and
// the rows come from the records (or the damage is named).
TEST_F(QvlSqlDamageSweepTest, AnIndexCutOrZeroedNeverAnswersFewerRows) {
  for (const std::string file : {"D!DS.qvli", "D!PK.qvli"}) {
    for (int64_t length : {4097, 5003, 6000, 8191}) {
      SCOPED_TRACE(file + " cut to " + std::to_string(length));
      ExpectRightOrNamed(file, Answers(file, Cut(length)));
    }
    for (int64_t at : {4096, 4096 + 100, 4096 + 512, 4096 + 3584}) {
      SCOPED_TRACE(file + ": 512 zeros at " + std::to_string(at));
      ExpectRightOrNamed(file, Answers(file, PutAt(at, std::string(512, '\0'))));
    }
  }
}

// The record count of the data file's header (byte 7) raised read two rows of zeros;
// lowered, the index named records beyond the count and was blamed. The header is named.
TEST_F(QvlSqlDamageSweepTest, ARecordCountTheIndexesDoNotHoldNamesTheDataFile) {
  for (int32_t count : {42, 41, 38, 0}) {
    SCOPED_TRACE(count);
    const auto answers = Answers("D.qvlt", PutAt(7, Le32(count)));
    for (size_t q = 0; q < answers.size(); ++q)
      EXPECT_EQ(answers[q],
                "@@error 134 Table is of an unknown version (level > 6) or table file header is "
                "corrupt (table \"D\", file \"D.qvlt\"): it counts " +
                    std::to_string(count) + " records, its indexes hold 40 keys\n")
          << SweepQueries()[q];
  }
}

// Blob chains of the pristine file: row 1's blob (90 bytes) is one block; a longer one
// found from its first block's length. A link turned back into the chain, or a length
// lowered so that the value ends before its chain does, is damage named with the file.
TEST_F(QvlSqlDamageSweepTest, ABlobChainThatComesRoundOrOutlivesItsLengthIsNamed) {
  std::ifstream in(Pristine + "/D.qvlb", std::ios::binary);
  const std::string blob((std::istreambuf_iterator<char>(in)), {});
  const auto at = [&](int64_t offset) {
    const auto* p = reinterpret_cast<const uint8_t*>(blob.data()) + offset;
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
  };
  const int32_t blockSize = at(8);
  ASSERT_GT(blockSize, 0);
  // The first chain of three blocks or more: a first block whose length needs them.
  int32_t first = 0;
  for (int32_t b = 1; b * int64_t(blockSize) + 8 <= int64_t(blob.size()) && !first; ++b)
    if (at(int64_t(b) * blockSize + 4) > 2 * blockSize && at(int64_t(b) * blockSize) > 0) first = b;
  ASSERT_GT(first, 0);
  const int32_t second = at(int64_t(first) * blockSize);
  const int32_t length = at(int64_t(first) * blockSize + 4);
  const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> cases = {
      {"second block links back to the first", PutAt(int64_t(second) * blockSize, Le32(first))},
      {"second block links to itself", PutAt(int64_t(second) * blockSize, Le32(second))},
      {"length lowered by a block",
       PutAt(int64_t(first) * blockSize + 4, Le32(length - blockSize))},
  };
  for (const auto& [what, damage] : cases) {
    SCOPED_TRACE(what);
    const auto answers = Answers("D.qvlb", damage);
    ExpectRightOrNamed("D.qvlb", answers);
    EXPECT_NE(answers[4].find("@@error 113 "), std::string::npos) << answers[4];
  }
}

// Damage that was answered with texts about something else (a wrong password for a table
// without one, an expression without a value, an index definition of no table) names the
// table and the file.
TEST_F(QvlSqlDamageSweepTest, DamageIsNamedForWhatItIs) {
  std::ifstream in(Pristine + "/D.qvlt", std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), {});
  const size_t first = data.find("nev 001");
  ASSERT_NE(first, std::string::npos);
  struct TCase {
    std::string What, File;
    std::function<void(const std::string&)> Damage;
    std::string Query, Answer;
  };
  const std::vector<TCase> cases = {
      // Record 1's text longer than its column allows (its length byte before the text).
      {"a first record no table holds", "D.qvlt", PutAt(int64_t(first) - 1, "\xC8"),
       "SELECT ID FROM D WHERE ID = 2;\n",
       "@@error 2 Error while reading from file \"D.qvlt\" (table \"D\"): record 1 is "
       "damaged\n"},
      {"a memo read by a condition", "D.qvlm", Cut(1000), "SELECT ID FROM D WHERE M LIKE 'mm%';\n",
       "@@error 112 Memo storage of tables \"D\" is damaged. Try to repair the table "
       "(file \"D.qvlm\")\n"},
      // The index's trailer: a column number its definition cannot have.
      {"an index definition flipped", "D!PK.qvli",
       [](const std::string& path) {
         std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
         f.seekg(40);
         const char c = char(f.get() ^ 1);
         f.seekp(40);
         f.put(c);
       },
       "SELECT ID, S FROM D WHERE ID = 17;\n",
       "@@error 28 Inconsistent definition for index \"PK\" (table \"D\", file "
       "\"D!PK.qvli\")\n"},
      // A key's index is built again from the key the table holds; a user index is
      // defined in its own file only.
      {"the primary key's index file removed", "D!PK.qvli",
       [](const std::string& path) { std::filesystem::remove(path); },
       "UPDATE INDEX D.PK;\nSELECT ID, S FROM D WHERE ID = 17;\n",
       "@@ok 0\nID\tS\n17\tnev 017\n@@ok 1\n"},
      {"a user index's file removed", "D!DS.qvli",
       [](const std::string& path) { std::filesystem::remove(path); }, "UPDATE INDEX D.DS;\n",
       "@@error 95 Index \"DS\" is corrupt and must be deleted (table \"D\", file "
       "\"D!DS.qvli\"): its file is missing, and its definition with it\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    namespace fs = std::filesystem;
    const std::string copy = Path("copy");
    fs::remove_all(copy);
    fs::copy(Pristine, copy);
    c.Damage(copy + "/" + c.File);
    EXPECT_EQ(SqlIn(copy, c.Query), c.Answer);
  }
}

// A write meets damage: it answers ok for every row it meant, or an error after which
// nothing changed, or an error saying how many rows it changed before it. A key's record
// number changed in the primary key's file (byte 4347 of T!PK.qvli is in the record number
// of ID 21's key) was met while the rows were collected, and the UPDATE answered ok for the
// one row found before it.
TEST_F(QvlSqlDamageSweepTest, AWriteThatMeetsDamageAnswersWhatItChanged) {
  namespace fs = std::filesystem;
  std::string sql = "CREATE TABLE T (ID INTEGER NOT NULL, N INTEGER, CONSTRAINT PK PRIMARY KEY "
                    "(ID));\n";
  for (int i = 1; i <= 40; ++i)
    sql += "INSERT INTO T VALUES (" + std::to_string(i) + ", 0);\n";
  const std::string t = Made("t", sql);
  PutAt(4347, "\x08")(t + "/T!PK.qvli");
  const std::string named =
      "@@error 91 Error while reading from index \"PK\" (table \"T\", file \"T!PK.qvli\")\n";
  EXPECT_EQ(SqlIn(t, "UPDATE T SET N = 1 WHERE ID >= 20 AND ID < 25;\n"
                     "SELECT COUNT(*) FROM T WHERE N = 1;\n"),
            named + "COUNT(*)\n0\n@@ok 1\n");
  EXPECT_EQ(SqlIn(t, "DELETE FROM T WHERE ID >= 20 AND ID < 25;\nSELECT COUNT(*) FROM T;\n"),
            named + "COUNT(*)\n40\n@@ok 1\n");
  // A key lookup that meets the key names the index, as the range does, not the data file.
  EXPECT_EQ(SqlIn(t, "SELECT ID, N FROM T WHERE ID = 21;\n"), named);

  // A memo file cut short refuses writes: a delete of a row with a memo changes nothing.
  const std::string copy = Path("copy");
  fs::remove_all(copy);
  fs::copy(Pristine, copy);
  fs::resize_file(copy + "/D.qvlm", fs::file_size(copy + "/D.qvlm") - 4417);
  EXPECT_EQ(SqlIn(copy, "DELETE FROM D WHERE ID = 35;\nSELECT COUNT(*) FROM D;\n"),
            "@@error 113 Blob storage of table \"D\" is damaged. Try to repair the table (file "
            "\"D.qvlm\")\nCOUNT(*)\n40\n@@ok 1\n");

  // 5,000 rows: 512 zero bytes at places of the primary key's file, then an update and a
  // delete over ranges of the key, and a delete of every row found without the key.
  sql = "CREATE TABLE B (ID INTEGER NOT NULL, N INTEGER, CONSTRAINT PK PRIMARY KEY (ID));\n";
  for (int i = 1; i <= 5000; ++i)
    sql += "INSERT INTO B VALUES (" + std::to_string(i) + ", " + std::to_string(i % 50) + ");\n";
  const std::string big = Made("big", sql);
  const int64_t size = int64_t(fs::file_size(big + "/B!PK.qvli"));
  const std::regex changed("; ([0-9]+) rows? (was|were) changed before the error\n$");
  int errors = 0;
  for (int64_t at = 4096; at + 512 <= size; at += 4096 * 3 + 1536) {
    SCOPED_TRACE("512 zeros at " + std::to_string(at));
    struct TWrite {
      std::string Statement, Count;
      int Meant, Before;
    };
    for (const TWrite& w :
         {TWrite{"UPDATE B SET N = 100 WHERE ID >= 1000 AND ID < 1050;",
                 "SELECT COUNT(*) FROM B WHERE N = 100;", 50, 0},
          TWrite{"DELETE FROM B WHERE ID >= 2000 AND ID < 2100;", "SELECT COUNT(*) FROM B;", 100,
                 5000},
          TWrite{"DELETE FROM B WHERE N = 7;", "SELECT COUNT(*) FROM B WHERE N = 7;", 100, 100}}) {
      SCOPED_TRACE(w.Statement);
      fs::remove_all(copy);
      fs::copy(big, copy);
      PutAt(at, std::string(512, '\0'))(copy + "/B!PK.qvli");
      const std::string answer = SqlIn(copy, w.Statement + "\n" + w.Count + "\n");
      ASSERT_NE(answer, "hang");
      const size_t end = answer.find('\n');
      ASSERT_NE(end, std::string::npos) << answer;
      const std::string first = answer.substr(0, end + 1);
      const int count = std::atoi(answer.substr(answer.find("COUNT(*)\n") + 9).c_str());
      // The count the rows changed so far leave: the update adds to its count, the deletes
      // take from theirs.
      const auto after = [&](int rows) { return w.Before == 0 ? rows : w.Before - rows; };
      if (first.rfind("@@ok ", 0) == 0) {
        EXPECT_EQ(first, "@@ok " + std::to_string(w.Meant) + "\n");
        EXPECT_EQ(count, after(w.Meant)) << answer;
        continue;
      }
      ++errors;
      ASSERT_EQ(first.rfind("@@error ", 0), 0u) << answer;
      EXPECT_NE(first.find("\"B!PK.qvli\""), std::string::npos) << answer;
      std::smatch rows;
      EXPECT_EQ(count, after(std::regex_search(first, rows, changed) ? std::stoi(rows[1]) : 0))
          << answer;
    }
  }
  EXPECT_GT(errors, 0);
}

// An empty leaf of a B+tree index beside other leaves has lost its keys: 3,000 rows, an
// index over S, the last 512 bytes of leaf page 5 zeroed (its item count among them) read
// as a leaf without keys, and the range answered 2,760 rows of 3,000. An empty leaf beside
// others is sound only where the leaves hold every key the tree counts (a leaf that could
// not merge, moved by its parent's merge): random edits of keys of many lengths never
// raise the check.
TEST_F(QvlSqlDamageSweepTest, AnEmptyLeafBesideOthersIsDamage) {
  std::string sql = "CREATE TABLE T (ID INTEGER NOT NULL, S VARCHAR(20), CONSTRAINT PK PRIMARY "
                    "KEY (ID));\n";
  for (int i = 1; i <= 3000; ++i) {
    char name[12];
    std::snprintf(name, sizeof name, "nev %04d", i);
    sql += "INSERT INTO T VALUES (" + std::to_string(i) + ", '" + name + "');\n";
  }
  const std::string t = Made("t", sql + "CREATE INDEX TS ON T (S);\n");
  ASSERT_EQ(SqlIn(t, "SELECT COUNT(*) FROM T WHERE S >= 'nev';\n"), "COUNT(*)\n3000\n@@ok 1\n");
  PutAt(5 * 4096 + 3584, std::string(512, '\0'))(t + "/T!TS.qvli");
  const std::string answer = SqlIn(t, "SELECT ID FROM T WHERE S >= 'nev';\n");
  EXPECT_EQ(answer.substr(answer.rfind("@@")),
            "@@error 91 Error while reading from index \"TS\" (table \"T\", file \"T!TS.qvli\")\n");

  // Keys of 1 to 200 bytes: inner pages of few separators, some of which cannot merge.
  const std::string r = Made("r", "CREATE TABLE R (ID INTEGER NOT NULL, S VARCHAR(200), "
                                  "CONSTRAINT PK PRIMARY KEY (ID));\nCREATE INDEX RS ON R (S);\n");
  std::mt19937 random(1217);
  std::vector<int> ids;
  int next = 1;
  const auto text = [&] {
    std::string s(1 + random() % 200, 'a');
    for (char& c : s)
      c = char('a' + random() % 3);
    return "'" + s + "'";
  };
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    sql.clear();
    for (int i = 0; i < 700; ++i) {
      const unsigned what = random() % 100;
      // Growing in the first rounds, shrinking to a few rows in the last.
      if (ids.empty() || what < (round < 4 ? 70u : 15u)) {
        ids.push_back(next);
        sql += "INSERT INTO R VALUES (" + std::to_string(next++) + ", " + text() + ");\n";
      } else if (what < 80) {
        sql += "UPDATE R SET S = " + text() +
               " WHERE ID = " + std::to_string(ids[random() % ids.size()]) + ";\n";
      } else {
        const size_t k = random() % ids.size();
        sql += "DELETE FROM R WHERE ID = " + std::to_string(ids[k]) + ";\n";
        ids.erase(ids.begin() + ptrdiff_t(k));
      }
    }
    const std::string edits = SqlIn(r, sql);
    ASSERT_EQ(edits.find("@@error"), std::string::npos) << edits.substr(edits.find("@@error"));
    EXPECT_EQ(SqlIn(r, "SELECT COUNT(*) FROM R WHERE S >= '';\n"),
              "COUNT(*)\n" + std::to_string(ids.size()) + "\n@@ok 1\n");
  }
}

// Index damage met by a change names the table and the file beside the index.
TEST_F(QvlSqlDamageSweepTest, IndexDamageMetByAChangeNamesItsFile) {
  namespace fs = std::filesystem;
  const std::string copy = Path("copy");
  fs::copy(Pristine, copy);
  // A user index whose file is gone is corrupt for every change of the table.
  fs::remove(copy + "/D!DS.qvli");
  EXPECT_EQ(SqlIn(copy, "UPDATE D SET S = 'x' WHERE ID = 3;\n"),
            "@@error 95 Index \"DS\" is corrupt and must be deleted (table \"D\", file "
            "\"D!DS.qvli\")\n");
  // An index over N (four rows of each value) whose unique flag (byte 36 of its file) was
  // set: the change met the index's own duplicates, not a duplicate of its own.
  std::string sql = "CREATE TABLE U (ID INTEGER NOT NULL, N INTEGER, CONSTRAINT PK PRIMARY KEY "
                    "(ID));\n";
  for (int i = 1; i <= 20; ++i)
    sql += "INSERT INTO U VALUES (" + std::to_string(i) + ", " + std::to_string(i % 5) + ");\n";
  const std::string u = Made("u", sql + "CREATE INDEX DD ON U (N);\n");
  PutAt(36, std::string(1, '\x01'))(u + "/U!DD.qvli");
  const std::string inconsistent =
      "@@error 28 Inconsistent definition for index \"DD\" (table \"U\", file \"U!DD.qvli\")";
  EXPECT_EQ(SqlIn(u, "INSERT INTO U VALUES (30, 2);\nUPDATE U SET N = 3 WHERE ID = 1;\n"
                     "UPDATE U SET N = N + 10;\nSELECT COUNT(*) FROM U WHERE N >= 10;\n"),
            inconsistent + "\n" + inconsistent + "\n" + inconsistent +
                "; 5 rows were changed before the error\nCOUNT(*)\n5\n@@ok 1\n");
}

// Random damage to copies of the table's files, each read by the queries in fresh
// processes: no hang and no crash; a cut file, or zeros over an index page, answer right
// or name the damaged file. What the format cannot tell (changed text bytes, a key
// changed to another valid key, a record's bytes zeroed) may answer otherwise.
TEST_F(QvlSqlDamageSweepTest, RandomDamageNeverHangsOrCrashes) {
  if (!LongTestsWanted()) GTEST_SKIP() << "long run (ORMIDAL_LONG_TESTS=1)";
  namespace fs = std::filesystem;
  const std::vector<std::string> files = {"D.qvlt", "D.qvlm", "D.qvlb", "D!PK.qvli", "D!DS.qvli"};
  std::mt19937_64 random(20261217);
  int silent = 0, named = 0;
  std::map<std::string, int> silentBy; // file and kind of damage
  for (int copy = 0; copy < 600; ++copy) {
    const std::string file = files[random() % files.size()];
    const int64_t size = int64_t(fs::file_size(Pristine + "/" + file));
    const int kind = int(random() % 4);
    const int64_t at = int64_t(random() % uint64_t(size));
    std::function<void(const std::string&)> damage;
    std::string what;
    if (kind == 0) {
      damage = Cut(at);
      what = "cut to " + std::to_string(at);
    } else if (kind == 1) {
      const int64_t from = std::min(at & ~int64_t(511), size - 512);
      damage = PutAt(from, std::string(512, '\0'));
      what = "512 zeros at " + std::to_string(from);
    } else if (kind == 2) {
      const int bit = int(random() % 8);
      damage = [=](const std::string& path) {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(at);
        const char c = char(f.get() ^ (1 << bit));
        f.seekp(at);
        f.put(c);
      };
      what = "bit " + std::to_string(bit) + " of byte " + std::to_string(at);
    } else {
      damage = PutAt(std::min(at, size - 4), Le32(int32_t(random())));
      what = "4 random bytes at " + std::to_string(std::min(at, size - 4));
    }
    SCOPED_TRACE(file + ": " + what);
    const auto answers = Answers(file, damage);
    for (size_t q = 0; q < answers.size(); ++q) {
      ASSERT_NE(answers[q], "hang") << SweepQueries()[q];
      const bool error = answers[q].find("@@error ") != std::string::npos;
      // Every answer ends: the rows and their end line, or an error line.
      ASSERT_TRUE(error || answers[q].find("@@ok ") != std::string::npos) << answers[q];
      if (answers[q] == Right[q]) continue;
      if (error) {
        ++named;
        continue;
      }
      ++silent;
      ++silentBy[file + " " + what.substr(0, what.find(' '))];
      const bool mustSee = kind == 0 || (kind == 1 && file.find(".qvli") != std::string::npos);
      EXPECT_FALSE(mustSee) << SweepQueries()[q] << answers[q];
    }
  }
  std::cout << "damaged answers: " << named << " errors, " << silent << " otherwise\n";
  for (const auto& [where, count] : silentBy)
    std::cout << "  otherwise: " << where << " " << count << "\n";
}

} // namespace
