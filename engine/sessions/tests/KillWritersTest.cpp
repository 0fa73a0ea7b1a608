// Writers killed beside live writers, through the flat interface: three processes update and
// insert rows of one table (a memo, a blob and two indexes), with and without transactions,
// while a fourth is started and killed with SIGKILL again and again. The live writers meet no
// error but a lock wait, and afterwards the table checks clean, every row's memo and blob are
// the values its own row wrote, and every insert a live writer was answered ok for is there.
// A short run in the normal suite; the full one under ORMIDAL_LONG_TESTS=1.
#include "QvlInterface.h"

#include "AnsiCodePage.h"
#include "ExecChild.h"
#include "KillHarness.h"
#include "QvlInterfaceFrame.h"
#include "QvlRelation.h"
#include "StatementSupport.h"
#include "TestDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace killwriters {

constexpr int Rows = 300;

std::string MemoOf(const std::string& s, int n) {
  std::string text;
  for (int i = 0; i <= n % 97; ++i)
    text += s + ".";
  return text;
}
std::string BlobTextOf(const std::string& s, int n) {
  std::string text;
  for (int i = 0; i <= n % 41; ++i)
    text += s + "#";
  return text;
}
// A text literal stored in a binary column: its UTF-16 code units.
std::string Utf16Bytes(const std::string& ascii) {
  std::string bytes;
  for (char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// The engine error code of the session's last error (the routine answers it negated).
int16_t LastCode(int16_t sess, std::string* message = nullptr) {
  char16_t buffer[512] = {};
  int16_t code = 0;
  QvlSessGetLastError(sess, &code, buffer, 511);
  if (message) *message = WideToUtf8(buffer);
  return int16_t(code < 0 ? -code : code);
}

std::u16string Location(const std::string& dir) {
  return Utf8ToWide(dir);
}

// One writer process: batches of updates and inserts until told to stop (or killed), each
// batch in a session of its own, as one run of a program is. A transaction per batch in
// mode 1, every other batch in mode 2. Each insert answered ok (outside a transaction) or
// committed with its batch is written to the report file as "I <id>", each error but a
// lock wait as "E <text>".
int RunWriter(const std::string& dir, int w, int mode, const std::string& reportPath,
              const TExecChild::TSide& side) {
  std::ofstream report(reportPath, std::ios::app);
  auto note = [&](const std::string& line) { report << line << '\n' << std::flush; };
  const std::u16string location = Location(dir);
  std::mt19937 rnd(unsigned(w * 7919 + int(::getpid())));
  bool failed = false;
  for (int k = 1; !side.Told(); ++k) {
    const int16_t sess = QvlCreateSession(location.c_str());
    if (sess <= 0 || QvlSessOpenDb(sess, location.c_str(), u"", u"", 0, 0) != 0) {
      note("E open " + std::to_string(sess));
      return 1;
    }
    // A lock another writer holds is waited for (20 s at most), as an interactive user would.
    QvlSessSetSettings(sess, false, false, true, 20000);
    if (k == 1) side.Send('r');
    const bool tx = mode == 1 || (mode == 2 && k % 2 == 0);
    std::vector<int> inserted;
    bool cancelled = false;
    if (tx && QvlSessBeginTransaction(sess) < 0) {
      std::string message;
      const int16_t code = LastCode(sess, &message);
      note("E begin " + std::to_string(code) + " " + message);
      failed = cancelled = true;
    }
    const int statements = cancelled ? 0 : 5 + int(rnd() % 30);
    for (int j = 0; j < statements; ++j) {
      const int n = int(rnd() % 1000000);
      const std::string s =
          "w" + std::to_string(w) + "-" + std::to_string(k) + "-" + std::to_string(j);
      const bool insert = rnd() % 100 < 15;
      const int id = insert ? 1000000 * (w + 1) + k * 100 + j : 1 + int(rnd() % Rows);
      const std::string values = "'" + s + "', " + std::to_string(n) + ", '" + MemoOf(s, n) +
                                 "', '" + BlobTextOf(s, n) + "'";
      const std::string sql =
          insert ? "INSERT INTO T VALUES (" + std::to_string(id) + ", " + values + ")"
                 : "UPDATE T SET S = '" + s + "', N = " + std::to_string(n) + ", M = '" +
                       MemoOf(s, n) + "', B = '" + BlobTextOf(s, n) +
                       "' WHERE ID = " + std::to_string(id);
      const int32_t r = ExecStatement(sess, sql);
      if (r >= 0) {
        if (insert && r == 1) (tx ? inserted.push_back(id) : note("I " + std::to_string(id)));
        continue;
      }
      std::string message;
      const int16_t code = LastCode(sess, &message);
      if (code != 103 && code != 104) {
        note("E " + std::to_string(code) + " " + message);
        failed = true;
      }
      if (tx) {
        QvlSessCancelTransaction(sess);
        cancelled = true;
        break;
      }
    }
    if (tx && !cancelled) {
      if (QvlSessEndTransaction(sess) >= 0) {
        for (int id : inserted)
          note("I " + std::to_string(id));
      } else {
        std::string message;
        const int16_t code = LastCode(sess, &message);
        if (code != 103 && code != 104) {
          note("E commit " + std::to_string(code) + " " + message);
          failed = true;
        }
      }
    }
    if (QvlSessCloseDb(sess) < 0) {
      std::string message;
      const int16_t code = LastCode(sess, &message);
      note("E close " + std::to_string(code) + " " + message);
      failed = true;
    }
    QvlSessDelete(sess);
  }
  return failed ? 1 : 0;
}

class KillWriters : public OsTestDir {
protected:
  std::string DbDir() const { return Dir + "/db"; }
  std::string ReportOf(int w) const { return Dir + "/writer" + std::to_string(w) + ".txt"; }

  void Build() {
    ASSERT_EQ(::mkdir(DbDir().c_str(), 0755), 0);
    const std::u16string location = Location(DbDir());
    const int16_t sess = QvlCreateSession(location.c_str());
    ASSERT_GT(sess, 0);
    ASSERT_EQ(QvlSessOpenDb(sess, location.c_str(), u"", u"", 0, 0), 0);
    ASSERT_EQ(ExecStatement(sess,
                            "CREATE TABLE T (ID INTEGER NOT NULL, S VARCHAR(20), N INTEGER, "
                            "M LONGVARCHAR, B LONGVARBINARY, CONSTRAINT PK PRIMARY KEY (ID))"),
              0);
    ASSERT_EQ(ExecStatement(sess, "CREATE INDEX BYN ON T (N)"), 0);
    for (int i = 1; i <= Rows; ++i) {
      const std::string s = "r" + std::to_string(i);
      ASSERT_EQ(ExecStatement(sess, "INSERT INTO T VALUES (" + std::to_string(i) + ", '" + s +
                                        "', " + std::to_string(i) + ", '" + MemoOf(s, i) + "', '" +
                                        BlobTextOf(s, i) + "')"),
                1);
    }
    ASSERT_EQ(QvlSessDelete(sess), 0);
  }

  // Three live writers (no transactions, transactions, every other batch one) and a killed
  // one (every other batch a transaction), killed kills times 5 to 300 ms after it opened
  // the database; then the live writers are told to stop.
  void Run(int kills) {
    std::vector<std::unique_ptr<TExecChild>> live;
    for (int w = 0; w < 3; ++w) {
      live.push_back(std::make_unique<TExecChild>(DbDir() + "|" + std::to_string(w) + "|" +
                                                  std::to_string(w) + "|" + ReportOf(w)));
      ASSERT_TRUE(live.back()->Started());
    }
    for (auto& child : live)
      ASSERT_EQ(child->Receive(), 'r');
    std::mt19937 rnd(20261217);
    for (int k = 0; k < kills; ++k) {
      TExecChild victim(DbDir() + "|9|2|" + ReportOf(9));
      ASSERT_TRUE(victim.Started());
      if (victim.Receive() != 'r') continue; // killed below all the same
      std::this_thread::sleep_for(std::chrono::milliseconds(5 + rnd() % 296));
    } // the victim's destruction kills it with SIGKILL
    for (auto& child : live)
      child->Send('s');
    for (int w = 0; w < 3; ++w)
      EXPECT_EQ(live[size_t(w)]->Wait(), 0) << "writer " << w;
  }

  void Check() {
    std::set<int> acknowledged;
    std::vector<std::string> errors;
    for (int w = 0; w < 3; ++w) {
      std::ifstream in(ReportOf(w));
      for (std::string line; std::getline(in, line);) {
        if (line.rfind("I ", 0) == 0) acknowledged.insert(std::stoi(line.substr(2)));
        if (line.rfind("E ", 0) == 0) errors.push_back("writer " + std::to_string(w) + ": " + line);
      }
    }
    EXPECT_TRUE(errors.empty()) << errors.size() << " errors, the first: " << errors.front();
    EXPECT_FALSE(acknowledged.empty());

    const std::u16string location = Location(DbDir());
    const int16_t sess = QvlCreateSession(location.c_str());
    ASSERT_GT(sess, 0);
    ASSERT_EQ(QvlSessOpenDb(sess, location.c_str(), u"", u"", 0, 0), 0);
    const int16_t rltn = QvlSessOpenTable(sess, u"T", u"", 15, false, false);
    ASSERT_GT(rltn, 0) << LastCode(sess);
    const int16_t findings = QvlSessCheckTable(sess, rltn, nullptr);
    ASSERT_GT(findings, 0);
    TQvlRelation& report = *RelationOfHandle(QvlTableGetRltnHdl(findings));
    EXPECT_EQ(QvlTableGetRowCount(findings), 0);
    {
      std::vector<uint8_t> buffer(size_t(QvlTableGetRecordSize(findings)));
      int shown = 0;
      for (int32_t s = QvlTableFirst(findings); s == 1 && shown < 5;
           s = QvlTableMoveBy(findings, 1) == 0 ? 1 : 0, ++shown) {
        QvlTableGetRecord(findings, buffer.data(), int32_t(buffer.size()));
        WideString text;
        report.GetAsStringW(buffer.data(), 5, text);
        ADD_FAILURE() << "table check: " << WideToUtf8(text);
      }
    }

    const int16_t t = QvlTableCreate(rltn, u"Check");
    ASSERT_GT(t, 0);
    TQvlRelation& table = *RelationOfHandle(rltn);
    std::vector<uint8_t> buffer(size_t(QvlTableGetRecordSize(t)));
    std::set<int> ids;
    int notOwn = 0;
    std::string firstNotOwn;
    // A memo's text; a blob's bytes, whose first two the routine hands over as its format.
    auto large = [&](int16_t field) {
      uint16_t type = 0;
      const int32_t size = QvlTableInitGetBlob(t, field, -1, &type);
      std::string bytes(size_t(std::max(size, 0)), '\0');
      if (size > 0) QvlTablePerformGetBlob(t, bytes.data(), size);
      if (field == 5) bytes = std::string{char(type & 0xFF), char(type >> 8)} + bytes;
      return bytes;
    };
    for (int32_t s = QvlTableFirst(t); s == 1; s = QvlTableMoveBy(t, 1) == 0 ? 1 : 0) {
      ASSERT_EQ(QvlTableGetRecord(t, buffer.data(), int32_t(buffer.size())), 0);
      WideString id, text, number;
      table.GetAsStringW(buffer.data(), 1, id);
      table.GetAsStringW(buffer.data(), 2, text);
      table.GetAsStringW(buffer.data(), 3, number);
      ids.insert(std::stoi(WideToUtf8(id)));
      const std::string sText = WideToUtf8(text);
      const int n = std::stoi(WideToUtf8(number));
      if (large(4) != MemoOf(sText, n) || large(5) != Utf16Bytes(BlobTextOf(sText, n))) {
        if (notOwn++ == 0)
          firstNotOwn = WideToUtf8(id) + " " + sText + " " + std::to_string(n) + ": " +
                        large(4).substr(0, 40) + " / " + large(5).substr(0, 40);
      }
    }
    EXPECT_EQ(notOwn, 0) << "rows whose memo or blob is not their own, the first: " << firstNotOwn;
    EXPECT_EQ(int(ids.size()), QvlRltnRecordCount(rltn));
    for (int i = 1; i <= Rows; ++i)
      EXPECT_TRUE(ids.count(i)) << "row " << i << " is gone";
    int lost = 0;
    for (int id : acknowledged)
      lost += ids.count(id) ? 0 : 1;
    EXPECT_EQ(lost, 0) << "acknowledged inserts lost, of " << acknowledged.size();
    QvlSessDelete(sess);
  }
};

TEST_F(KillWriters, LiveWritersKeepTheirWritesAndTheFilesStaySound) {
  if (const auto side = TExecChild::Side()) {
    std::istringstream in(side->Text);
    std::string dir, w, mode, report;
    std::getline(in, dir, '|');
    std::getline(in, w, '|');
    std::getline(in, mode, '|');
    std::getline(in, report);
    EXPECT_EQ(RunWriter(dir, std::stoi(w), std::stoi(mode), report, *side), 0);
    return;
  }
  Build();
  if (HasFatalFailure()) return;
  Run(LongTestsWanted() ? 200 : 40);
  if (HasFatalFailure()) return;
  Check();
}

} // namespace killwriters
