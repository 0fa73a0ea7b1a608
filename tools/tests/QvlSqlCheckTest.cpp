// The table check after ordinary edits: tables changed through the qvlsql tool (a child
// process), then checked through the C interface's QvlSessCheckTable, its report exported
// as text. A sound table's check reports nothing, whatever the edits were: keys changed to
// longer and shorter ones, rows deleted and added, tables emptied, indexes rebuilt, on heap
// and B+tree tables, with case-insensitive and descending indexes.
#include "FieldSpecs.h"
#include "QvlInterface.h"
#include "TestDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

std::string ReportText(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

class TableCheckTest : public ::testing::Test {
protected:
  // Runs qvlsql on the directory with the statements; every statement must be answered ok.
  void Sql(const std::string& statements) {
    const std::string in = Dir / "input.sql", out = Dir / "output.txt";
    std::ofstream(in, std::ios::binary) << statements;
    const std::string command =
        std::string("'") + ORMIDAL_QVLSQL + "' '" + Data + "' < '" + in + "' > '" + out + "'";
    const int status = std::system(command.c_str());
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string output = ReportText(out);
    ASSERT_EQ(output.find("@@error"), std::string::npos) << output;
  }

  // The check's report of each table, one line per finding as the exported text gives it
  // ("table";"kind";"object";"severity";"message"); rebuild names indexes (table, index)
  // refreshed through the interface first.
  std::vector<std::string>
  Check(const std::vector<std::string>& tables,
        const std::vector<std::pair<std::string, std::string>>& rebuild = {}) {
    std::vector<std::string> lines;
    const int16_t sess = QvlCreateSession(U(Data).c_str());
    EXPECT_GE(sess, 1);
    EXPECT_EQ(QvlSessOpenDb(sess, U(Data).c_str(), u"", u"", 0, 0), 0);
    for (const auto& [table, index] : rebuild) {
      const int16_t rltn = QvlSessOpenTable(sess, U(table).c_str(), u"", 15, false, false);
      EXPECT_GT(rltn, 0) << table;
      EXPECT_EQ(QvlRltnRefreshIndex(rltn, U(index).c_str(), nullptr), 0) << table << " " << index;
      EXPECT_EQ(QvlRltnClose(rltn), 0);
    }
    for (const std::string& table : tables) {
      const int16_t rltn = QvlSessOpenTable(sess, U(table).c_str(), u"", 15, false, false);
      EXPECT_GT(rltn, 0) << table;
      const int16_t report = QvlSessCheckTable(sess, rltn, nullptr);
      EXPECT_GT(report, 0) << table;
      const std::string text = Dir / "report.txt";
      std::remove(text.c_str());
      std::vector<int16_t> columns(size_t(std::max<int16_t>(QvlTableGetNumFields(report), 0)));
      for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = int16_t(i + 1);
      EXPECT_GE(QvlTableExportToText(report, U(text).c_str(), u'"', u';', false, tcsUtf8,
                                     columns.data(), int32_t(columns.size()), nullptr, nullptr),
                0);
      std::istringstream in(ReportText(text));
      for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
      }
      EXPECT_EQ(QvlTableDelete(report), 0);
      EXPECT_EQ(QvlRltnClose(rltn), 0);
    }
    EXPECT_EQ(QvlSessCloseDb(sess), 0);
    QvlSessDelete(sess);
    return lines;
  }

  TTestDir Dir;
  std::string Data = Dir / "db";
};

const std::vector<std::string> NoFindings;

// A name shortened in place and a B+tree table with deleted rows: the keys left behind a
// shorter value's end and record numbers above the record count are the table's own.
TEST_F(TableCheckTest, AShortenedNameAndDeletedTreeRowsAreNoDamage) {
  Sql("CREATE TABLE P (ID INTEGER NOT NULL, NEV VARCHAR(40), CONSTRAINT PK PRIMARY KEY (ID));\n"
      "CREATE INDEX NEV ON P (NEV);\n"
      "INSERT INTO P VALUES (1, 'Kovacs es Tarsa Kft.');\n"
      "INSERT INTO P VALUES (2, 'Alma Bt');\n"
      "UPDATE P SET NEV = 'Kovacs' WHERE ID = 1;\n"
      "CREATE TABLE T (\"_XXX\" AUTOINC('_XXX'), NEV VARCHAR(40));\n"
      "CREATE INDEX NEV ON T (NEV);\n"
      "INSERT INTO T (NEV) VALUES ('egy');\nINSERT INTO T (NEV) VALUES ('ketto');\n"
      "INSERT INTO T (NEV) VALUES ('harom');\nINSERT INTO T (NEV) VALUES ('negy');\n"
      "INSERT INTO T (NEV) VALUES ('ot');\n"
      "DELETE FROM T WHERE NEV = 'egy';\nDELETE FROM T WHERE NEV = 'harom';\n"
      "DELETE FROM T WHERE NEV = 'negy';\n");
  EXPECT_EQ(Check({"P", "T"}), NoFindings);
}

// The day's tables: partners on a heap table (a case-insensitive name, a descending
// city and amount), a log on a B+tree table (case-insensitive text, descending number),
// and a table of an old level (fixed-size keys in classic B-tree files).
const char* const DayTables =
    "CREATE TABLE Partner (ID INTEGER NOT NULL, NEV VARCHAR(40) COLLATE Hungarian_CI_AI,\n"
    "  TELEP VARCHAR(30), OSSZEG INTEGER, CONSTRAINT PK PRIMARY KEY (ID));\n"
    "CREATE INDEX NEV ON Partner (NEV);\n"
    "CREATE INDEX TELEP ON Partner (TELEP DESC, OSSZEG);\n"
    "CREATE INDEX OSSZEG ON Partner (OSSZEG DESC);\n"
    "CREATE TABLE Naplo (\"_XXX\" AUTOINC('_XXX'), ID INTEGER,\n"
    "  SZOV VARCHAR(60) COLLATE Hungarian_CI_AI, N INTEGER);\n"
    "CREATE INDEX SZOV ON Naplo (SZOV);\n"
    "CREATE INDEX N ON Naplo (N DESC, SZOV);\n"
    "CREATE INDEX ID ON Naplo (ID);\n"
    "CREATE TABLE Regi LEVEL 4 (ID INTEGER, NEV VARCHAR(40), N INTEGER);\n"
    "CREATE INDEX NEV ON Regi (NEV);\n"
    "CREATE INDEX N ON Regi (N DESC, NEV);\n";

TEST_F(TableCheckTest, ADaysOrdinaryEditsLeaveEveryCheckSilent) {
  Sql(std::string(DayTables) +
      "INSERT INTO Partner VALUES (1, 'Kovács és Társa Kft.', 'Budapest', 1200);\n"
      "INSERT INTO Partner VALUES (2, 'Alma Bt', 'Eger', 300);\n"
      "INSERT INTO Partner VALUES (3, 'ÁCS ÉPÍTŐ ZRT', 'Pécs', -50);\n"
      "INSERT INTO Partner VALUES (4, 'ács építő zrt', 'pécs', 0);\n"
      "INSERT INTO Naplo (ID, SZOV, N) VALUES (1, 'Számla rögzítve: BE-2026/001', 1);\n"
      "INSERT INTO Naplo (ID, SZOV, N) VALUES (2, 'Kiegyenlítés', 2);\n"
      "INSERT INTO Naplo (ID, SZOV, N) VALUES (3, 'Bevételezés', 3);\n"
      "INSERT INTO Naplo (ID, SZOV, N) VALUES (4, 'Kiadás', 4);\n"
      "INSERT INTO Regi VALUES (1, 'Kovacs es Tarsa Kft.', 1);\n"
      "INSERT INTO Regi VALUES (2, 'Alma', 2);\n"
      "INSERT INTO Regi VALUES (3, 'Korte', 3);\n"
      "UPDATE Regi SET NEV = 'Kovacs' WHERE ID = 1;\n"
      "UPDATE Regi SET NEV = 'Alma es Korte Kereskedelmi Bt.', N = -2 WHERE ID = 2;\n"
      "DELETE FROM Regi WHERE ID = 3;\n"
      // Renamed shorter, then longer, then in other letter case only.
      "UPDATE Partner SET NEV = 'Kovács' WHERE ID = 1;\n"
      "UPDATE Partner SET NEV = 'Alma és Körte Kereskedelmi Betéti Társaság' WHERE ID = 2;\n"
      "UPDATE Partner SET NEV = 'KOVÁCS' WHERE ID = 1;\n"
      "UPDATE Partner SET TELEP = 'Győr', OSSZEG = 99999 WHERE ID = 3;\n"
      "UPDATE Naplo SET SZOV = 'Számla' WHERE ID = 1;\n"
      "UPDATE Naplo SET SZOV = 'Kiegyenlítés a második részletről, banki átutalással' "
      "WHERE ID = 2;\n"
      "UPDATE Naplo SET N = 40 WHERE ID = 4;\n"
      // Rows deleted and added.
      "DELETE FROM Partner WHERE ID = 2;\n"
      "DELETE FROM Naplo WHERE ID = 1;\n"
      "DELETE FROM Naplo WHERE ID = 3;\n"
      "INSERT INTO Partner VALUES (5, 'Új Partner', 'Szeged', 10);\n"
      "INSERT INTO Naplo (ID, SZOV, N) VALUES (5, 'Mentés', 5);\n");
  EXPECT_EQ(Check({"Partner", "Naplo", "Regi"}), NoFindings);
  // Indexes rebuilt, then more changes on the rebuilt ones.
  EXPECT_EQ(Check({"Partner", "Naplo", "Regi"},
                  {{"Partner", "NEV"}, {"Partner", "TELEP"}, {"Naplo", "SZOV"}, {"Naplo", "N"}}),
            NoFindings);
  Sql("UPDATE Partner SET NEV = 'K' WHERE ID = 1;\n"
      "UPDATE Naplo SET SZOV = 'M' WHERE ID = 5;\n"
      "DELETE FROM Naplo WHERE ID = 2;\n"
      "UPDATE Regi SET NEV = 'A' WHERE ID = 2;\n");
  EXPECT_EQ(Check({"Partner", "Naplo", "Regi"}), NoFindings);
  // Emptied, and filled again.
  Sql("DELETE FROM Partner;\nDELETE FROM Naplo;\nDELETE FROM Regi;\n");
  EXPECT_EQ(Check({"Partner", "Naplo", "Regi"}), NoFindings);
  Sql("INSERT INTO Partner VALUES (6, 'Hatodik Kft.', 'Eger', 6);\n"
      "INSERT INTO Naplo (ID, SZOV, N) VALUES (6, 'Újrakezdés', 6);\n"
      "UPDATE Partner SET NEV = 'H' WHERE ID = 6;\n"
      "UPDATE Naplo SET SZOV = 'Ú' WHERE ID = 6;\n"
      "INSERT INTO Regi VALUES (6, 'Hatodik Kft.', 6);\n"
      "UPDATE Regi SET NEV = 'H' WHERE ID = 6;\n");
  EXPECT_EQ(Check({"Partner", "Naplo", "Regi"}), NoFindings);
}

// A random text of 1 to 40 letters: accented, in both cases, blanks between words.
std::string RandomName(std::mt19937& random) {
  static const std::vector<std::string> letters = {"a", "b", "c", "k", "o", "s", "z",
                                                   "A", "B", "K", "S", "á", "é", "ő",
                                                   "ű", "Á", "É", "Ő", "Ü", " "};
  const size_t length = 1 + random() % 40;
  std::string name = "x";
  for (size_t i = 1; i < length; ++i)
    name += letters[random() % letters.size()];
  return name;
}

// Some thousands of random edits in rounds, each round's tables checked afterwards.
TEST_F(TableCheckTest, RandomEditsNeverRaiseTheCheck) {
  Sql(DayTables);
  std::mt19937 random(20261217);
  // The ids of each table's rows: Partner, Naplo, Regi.
  std::set<int> ids[3];
  static const char* const names[] = {"Partner", "Naplo", "Regi"};
  int next = 1;
  static const char* const towns[] = {"Eger", "EGER", "eger", "Győr", "Pécs", "Szeged", ""};
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string sql;
    auto pick = [&](const std::set<int>& from) {
      auto it = from.begin();
      std::advance(it, long(random() % from.size()));
      return *it;
    };
    for (int i = 0; i < 600; ++i) {
      const unsigned table = random() % 3;
      std::set<int>& rows = ids[table];
      const std::string name = std::string(names[table]);
      const unsigned what = random() % 100;
      const std::string text = "'" + RandomName(random) + "'";
      const std::string n = std::to_string(int(random() % 2001) - 1000);
      const std::string town = std::string("'") + towns[random() % 7] + "'";
      if (what < 40 || rows.empty()) {
        const int id = next++;
        rows.insert(id);
        const std::string key = std::to_string(id);
        sql += table == 0 ? "INSERT INTO Partner VALUES (" + key + ", " + text + ", " + town +
                                ", " + n + ");\n"
               : table == 1 ? "INSERT INTO Naplo (ID, SZOV, N) VALUES (" + key + ", " + text +
                                  ", " + n + ");\n"
                            : "INSERT INTO Regi VALUES (" + key + ", " + text + ", " + n + ");\n";
      } else if (what < 70) {
        sql += "UPDATE " + name + " SET " + (table == 1 ? "SZOV" : "NEV") + " = " + text +
               " WHERE ID = " + std::to_string(pick(rows)) + ";\n";
      } else if (what < 80) {
        sql += "UPDATE " + name + " SET " +
               (table == 0 ? "TELEP = " + town + ", OSSZEG = " + n : "N = " + n) +
               " WHERE ID = " + std::to_string(pick(rows)) + ";\n";
      } else if (what < 99) {
        const int id = pick(rows);
        rows.erase(id);
        sql += "DELETE FROM " + name + " WHERE ID = " + std::to_string(id) + ";\n";
      } else {
        rows.clear();
        sql += "DELETE FROM " + name + ";\n";
      }
    }
    Sql(sql);
    std::vector<std::pair<std::string, std::string>> rebuild;
    if (round % 2 == 1) rebuild = {{"Partner", "NEV"}, {"Naplo", "N"}, {"Regi", "NEV"}};
    ASSERT_EQ(Check({"Partner", "Naplo", "Regi"}, rebuild), NoFindings);
  }
}

// A memo is one chain of blocks up to the block whose link ends it, also when its text
// holds NUL or Ctrl-Z (its reader stops there): the check follows every chain by the rule
// the readers follow. Random memos and blobs with such characters, and line breaks, among
// their bytes never raise it; a memo with Ctrl-Z was reported as a chain that ended at the
// Ctrl-Z with its other blocks in no chain.
TEST_F(TableCheckTest, MemosWithControlCharactersNeverRaiseTheCheck) {
  Sql("CREATE TABLE M (ID INTEGER NOT NULL, T LONGVARCHAR, B LONGVARBINARY, CONSTRAINT PK "
      "PRIMARY KEY (ID));\n"
      "INSERT INTO M VALUES (1, 'Szállítási cím: ' || CHR(26) || NTIMES('hosszú megjegyzés ', "
      "30), 'x');\n");
  EXPECT_EQ(Check({"M"}), NoFindings);
  std::mt19937 random(26);
  static const char* const controls[] = {"CHR(26)", "CHR(0)", "CHR(13)", "CHR(10)", "CHR(9)"};
  // A blob of 1 to 1,500 bytes.
  const auto bytes = [&] {
    return "'" + std::string(1 + random() % 1500, char('A' + random() % 26)) + "'";
  };
  // A memo of pieces: texts of 0 to 600 letters with control characters between them.
  const auto value = [&] {
    std::string v = "'" + std::string(random() % 600, char('a' + random() % 26)) + "'";
    for (unsigned k = random() % 4; k > 0; --k)
      v += std::string(" || ") + controls[random() % 5] + " || '" +
           std::string(random() % 600, char('a' + random() % 26)) + "'";
    return v;
  };
  std::set<int> ids = {1};
  int next = 2;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string sql;
    for (int i = 0; i < 250; ++i) {
      const unsigned what = random() % 100;
      auto it = ids.begin();
      if (!ids.empty()) std::advance(it, long(random() % ids.size()));
      if (ids.empty() || what < 40) {
        ids.insert(next);
        sql += "INSERT INTO M VALUES (" + std::to_string(next++) + ", " + value() + ", " + bytes() +
               ");\n";
      } else if (what < 80) {
        sql += "UPDATE M SET " + (what < 60 ? "T = " + value() : "B = " + bytes()) +
               " WHERE ID = " + std::to_string(*it) + ";\n";
      } else {
        sql += "DELETE FROM M WHERE ID = " + std::to_string(*it) + ";\n";
        ids.erase(it);
      }
    }
    Sql(sql + "SELECT ID, T, B FROM M;\n");
    ASSERT_EQ(Check({"M"}), NoFindings);
  }
}

// The last block of a chain links to nothing (-1): a link changed there to another block
// of the file, or to none, was passed over by the check, while the readers refuse the
// value (an archive with it was restored, and its memo could not be read afterwards).
TEST_F(TableCheckTest, AChainsLastLinkIsChecked) {
  // One memo of 600 letters: blocks 1 to 3 of 256 bytes, the link in each block's first
  // four bytes.
  Sql("CREATE TABLE M (ID INTEGER NOT NULL, T LONGVARCHAR, CONSTRAINT PK PRIMARY KEY (ID));\n"
      "INSERT INTO M VALUES (1, '" +
      std::string(600, 'm') + "');\n");
  const std::string memo = Data + "/M.qvlm";
  const std::string sound = ReportText(memo);
  ASSERT_EQ(sound.substr(4, 4), std::string("\x03\0\0\0", 4)); // LastBlock
  ASSERT_EQ(sound.substr(3 * 256, 4), std::string(4, '\xFF'));
  struct TCase {
    std::string Link, Finding;
  };
  const std::string head = "\"M\";\"Blob\";\"Memo\";\"2\";\"Record 1, field T - ";
  for (const TCase& c : {TCase{std::string(4, '\0'), head + "Invalid block in chain.\""},
                         TCase{std::string("\x07\0\0\0", 4), head + "Invalid block in chain.\""},
                         TCase{std::string("\x02\0\0\0", 4), head + "Block is used twice.\""}}) {
    SCOPED_TRACE(int(c.Link[0]));
    std::string damaged = sound;
    damaged.replace(3 * 256, 4, c.Link);
    std::ofstream(memo, std::ios::binary | std::ios::trunc) << damaged;
    EXPECT_EQ(Check({"M"}), std::vector<std::string>{c.Finding});
  }
}

} // namespace
