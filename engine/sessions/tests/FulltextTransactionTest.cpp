// A transaction over a table with a full-text index whose dictionary is another table:
// committed or rolled back, it leaves the dictionary, the index and the table whole, for the
// same session and for the next one.
#include "QvlInterface.h"

#include "AnsiCodePage.h"
#include "StatementSupport.h"
#include "TestDir.h"

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string LastErrorOf(int16_t sess) {
  char16_t buffer[512] = {};
  int16_t code = 0;
  QvlSessGetLastError(sess, &code, buffer, 511);
  return std::to_string(code) + " " + WideToUtf8(buffer);
}

class FulltextTransaction : public OsTestDir {
protected:
  int16_t OpenSession() {
    const std::u16string location = Utf8ToWide(Dir);
    const int16_t sess = QvlCreateSession(location.c_str());
    EXPECT_GE(sess, 1);
    EXPECT_EQ(QvlSessOpenDb(sess, location.c_str(), u"", u"", 0, 0), 0) << LastErrorOf(sess);
    return sess;
  }
  int64_t DictionarySize() const { return int64_t(fs::file_size(fs::path(Dir) / "FTDICT.qvlt")); }
  bool RedoLogLeft() const {
    for (const auto& e : fs::directory_iterator(Dir))
      if (e.path().extension() == ".qvlr") return true;
    return false;
  }
  // The records of FT holding a word, through the full-text index.
  static int32_t Holding(int16_t sess, const std::string& word) {
    return ExecStatement(sess, "SELECT ID FROM FT WHERE CONTAINS ('" + word + "' IN *)");
  }
  // The check's findings for a table (0 when clean).
  static int32_t Findings(int16_t sess, const char16_t* table) {
    int16_t rltn = QvlSessFindRltnHdl(sess, table);
    if (rltn <= 0) rltn = QvlSessOpenTable(sess, table, u"", QVL_RIGHTS_ALL, true, false);
    if (rltn <= 0) return rltn;
    const int16_t check = QvlSessCheckTable(sess, rltn, nullptr);
    if (check <= 0) return check;
    const int32_t rows = QvlTableGetRowCount(check);
    QvlTableDelete(check);
    return rows;
  }
};

// The index made by SQL opens its dictionary itself; the one made through the interface
// routine gets the catalog's relation.
TEST_F(FulltextTransaction, CommitAndRollbackLeaveTheDictionaryWhole) {
  for (const bool bySql : {true, false})
    for (const bool commit : {true, false}) {
      SCOPED_TRACE(std::string(commit ? "commit" : "rollback") + (bySql ? " by SQL" : ""));
      for (const auto& e : fs::directory_iterator(Dir))
        fs::remove_all(e.path());
      const int16_t sess = OpenSession();
      for (const char* sql : {"CREATE TABLE FTDICT (WORD VARCHAR(40), ID AUTOINC('ID'))",
                              "CREATE INDEX BYWORD ON FTDICT (WORD)",
                              "CREATE TABLE FT (ID INTEGER, NEV VARCHAR(40), M LONGVARCHAR)"})
        ASSERT_GE(ExecStatement(sess, sql), 0) << sql << ": " << LastErrorOf(sess);
      if (bySql)
        ASSERT_GE(
            ExecStatement(sess, "CREATE FULLTEXTINDEX FTX ON FT (NEV, M) DICTIONARY FTDICT CREATE"),
            0)
            << LastErrorOf(sess);
      else
        ASSERT_EQ(QvlRltnCreateFullTextIndex2(QvlSessFindRltnHdl(sess, u"FT"), u"FTX", u"NEV,M",
                                              u"FTDICT", u"", nullptr, nullptr),
                  0)
            << LastErrorOf(sess);
      ASSERT_EQ(ExecStatement(sess, "INSERT INTO FT VALUES (1, 'alma korte', 'szilva')"), 1)
          << LastErrorOf(sess);
      const int32_t wordsBefore = ExecStatement(sess, "SELECT * FROM FTDICT");
      ASSERT_EQ(wordsBefore, 3) << LastErrorOf(sess);
      const int64_t sizeBefore = DictionarySize();

      ASSERT_EQ(QvlSessBeginTransaction(sess), 0) << LastErrorOf(sess);
      ASSERT_EQ(ExecStatement(sess, "UPDATE FT SET NEV = 'uj szo' WHERE ID = 1"), 1)
          << LastErrorOf(sess);
      ASSERT_EQ(commit ? QvlSessEndTransaction(sess) : QvlSessCancelTransaction(sess), 0)
          << LastErrorOf(sess);
      EXPECT_FALSE(RedoLogLeft());

      // The same session, and after it a new one, read the dictionary and find the words the
      // table now holds; a rollback may leave the new words in the dictionary, unused.
      for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "same session" : "next session");
        const int16_t s = pass == 0 ? sess : OpenSession();
        // The first pass adds one word at its end.
        const int32_t words = ExecStatement(s, "SELECT * FROM FTDICT") - pass;
        if (commit)
          EXPECT_EQ(words, 5) << LastErrorOf(s);
        else
          EXPECT_TRUE(words == 3 || words == 5) << words << " " << LastErrorOf(s);
        EXPECT_EQ(Holding(s, "uj"), commit ? 1 : 0) << LastErrorOf(s);
        EXPECT_EQ(Holding(s, "szo"), commit ? 1 : 0) << LastErrorOf(s);
        EXPECT_EQ(Holding(s, "alma"), commit ? 0 : 1) << LastErrorOf(s);
        EXPECT_EQ(Holding(s, "szilva"), 1) << LastErrorOf(s);
        if (pass == 1) {
          EXPECT_EQ(Findings(s, u"FTDICT"), 0) << LastErrorOf(s);
          EXPECT_EQ(Findings(s, u"FT"), 0) << LastErrorOf(s);
        }
        // A word added after the transaction gets the next word id and is found.
        EXPECT_EQ(ExecStatement(s, "INSERT INTO FT VALUES (" + std::to_string(2 + pass) + ", 'dio" +
                                       std::string(pass ? "b" : "a") + "', '')"),
                  1)
            << LastErrorOf(s);
        EXPECT_EQ(Holding(s, pass ? "diob" : "dioa"), 1) << LastErrorOf(s);
        EXPECT_EQ(QvlSessDelete(s), 0);
      }
      EXPECT_FALSE(RedoLogLeft());
      EXPECT_GE(DictionarySize(), sizeBefore);
    }
}

} // namespace
