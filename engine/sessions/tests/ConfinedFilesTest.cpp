// A table's index, memo and blob files stay inside the database directory as its data file
// does: a symbolic link planted under one of their names that leads out of the directory is
// refused (engine error 58, whose text says it is a symbolic link; an index so refused is
// lost), and the file it leads to is neither read nor written. A link that stays inside the
// directory is followed.
#include "QvlInterface.h"

#include "AnsiCodePage.h"
#include "StatementSupport.h"
#include "TestDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace confined {

namespace fs = std::filesystem;

std::string LastErrorOf(int16_t sess, int16_t* code) {
  char16_t buffer[1024] = {};
  QvlSessGetLastError(sess, code, buffer, 1023);
  return WideToUtf8(buffer);
}

int32_t Exec(int16_t sess, const std::string& sql) {
  return ExecStatement(sess, sql);
}

class ConfinedFiles : public OsTestDir {
protected:
  std::string Db() const { return Dir + "/db"; }

  // Table L with a memo, a blob and an index on K, holding one row; the session closed.
  void Build() {
    fs::create_directory(Db());
    const int16_t sess = QvlCreateSession(Utf8ToWide(Db()).c_str());
    ASSERT_EQ(QvlSessOpenDb(sess, Utf8ToWide(Db()).c_str(), u"", u"", 0, 0), 0);
    ASSERT_GE(Exec(sess, "CREATE TABLE L (K INTEGER, M LONGVARCHAR, B LONGVARBINARY)"), 0);
    ASSERT_GE(Exec(sess, "CREATE INDEX LK ON L (K)"), 0);
    ASSERT_EQ(Exec(sess, "INSERT INTO L VALUES (1, 'memo text', 'blob bytes')"), 1);
    ASSERT_EQ(QvlSessDelete(sess), 0);
  }
  // The one file of the database whose name ends with ext.
  std::string FileEndingWith(const std::string& ext) const {
    std::string found;
    for (const auto& entry : fs::directory_iterator(Db())) {
      const std::string name = entry.path().filename().string();
      if (name.size() > ext.size() && name.ends_with(ext)) {
        EXPECT_TRUE(found.empty()) << found << " and " << name;
        found = entry.path().string();
      }
    }
    return found;
  }
  // Moves the file to the target and leaves a link to it under its name.
  static void LinkAway(const std::string& file, const std::string& target) {
    fs::rename(file, target);
    fs::create_symlink(target, file);
  }
};

// Each of the three kinds moved out of the directory behind a link: every use of the table
// that needs the file is refused with 58, and the outside file keeps its bytes.
TEST_F(ConfinedFiles, ALinkOutOfTheDirectoryIsRefused) {
  // The memo and blob files are needed to open the table: refused with 58. The index is
  // given up as lost when it is refused: reads go on without it, writes are refused (95).
  const struct {
    std::string Ext;
    int Refused, Code;
  } cases[] = {{".qvlm", 2, 58}, {".qvlb", 2, 58}, {".qvli", 1, 95}};
  for (const auto& [ext, refusedOps, expectedCode] : cases) {
    SCOPED_TRACE(ext);
    fs::remove_all(Db());
    ASSERT_NO_FATAL_FAILURE(Build());
    const std::string file = FileEndingWith(ext);
    ASSERT_FALSE(file.empty());
    const std::string outside = Dir + "/outside" + ext;
    LinkAway(file, outside);
    const std::string before = [&] {
      std::ifstream in(outside, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const int16_t sess = QvlCreateSession(Utf8ToWide(Db()).c_str());
    ASSERT_EQ(QvlSessOpenDb(sess, Utf8ToWide(Db()).c_str(), u"", u"", 0, 0), 0);
    // Reading the row (with its memo and blob) by the index, and writing one.
    int16_t code = 0;
    std::string message;
    int refused = 0;
    for (const char* sql :
         {"SELECT K, M, B FROM L WHERE K = 1", "INSERT INTO L VALUES (2, 'more', 'bytes')"}) {
      if (Exec(sess, sql) >= 0) continue;
      if (refused++ == 0) message = LastErrorOf(sess, &code);
    }
    EXPECT_EQ(refused, refusedOps);
    EXPECT_EQ(std::abs(code), expectedCode) << message;
    // The refusal names the file as the link it is, not as an ill-formed name.
    if (expectedCode == 58) {
      EXPECT_NE(message.find(fs::path(file).filename().string() + "\" is a symbolic link"),
                std::string::npos)
          << message;
    }
    QvlSessDelete(sess);
    std::ifstream in(outside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    EXPECT_TRUE(fs::is_symlink(file));
  }
}

// A link that stays inside the directory is the table's file as before.
TEST_F(ConfinedFiles, ALinkInsideTheDirectoryIsFollowed) {
  ASSERT_NO_FATAL_FAILURE(Build());
  for (const std::string ext : {".qvlm", ".qvlb", ".qvli"}) {
    const std::string file = FileEndingWith(ext);
    fs::create_directory(Db() + "/kept");
    LinkAway(file, Db() + "/kept/" + fs::path(file).filename().string());
  }
  const int16_t sess = QvlCreateSession(Utf8ToWide(Db()).c_str());
  ASSERT_EQ(QvlSessOpenDb(sess, Utf8ToWide(Db()).c_str(), u"", u"", 0, 0), 0);
  EXPECT_EQ(Exec(sess, "INSERT INTO L VALUES (2, 'more', 'bytes')"), 1);
  EXPECT_EQ(Exec(sess, "SELECT K, M, B FROM L WHERE K = 2"), 1);
  EXPECT_EQ(QvlSessDelete(sess), 0);
}

} // namespace confined
