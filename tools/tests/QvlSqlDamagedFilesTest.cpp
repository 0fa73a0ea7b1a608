// qvlsql over a table whose memo or blob file is damaged: each statement that reads a
// damaged value ends with the engine's error naming the table and the file, never a row
// with NULL in the value's place.
#include "TestDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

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

} // namespace
