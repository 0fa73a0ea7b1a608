// The qvljob tool run as a child process: a report job from a file into a PDF.
#include "TestDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    text.append(buffer.data(), n);
  pclose(pipe);
  return text;
}

// The text of a PDF as poppler's reader gives it.
std::string PdfText(const std::string& pdf) {
  std::string command = "pdftotext '";
  command.append(pdf).append("' -");
  return Output(command);
}

int RunJob(const TTestDir& dir, const std::string& job, const std::string& out) {
  // Appended piece by piece: chained additions draw GCC 12's array-bounds warning.
  std::string command = "'";
  for (const std::string& part :
       {std::string(ORMIDAL_QVLJOB), std::string("' '"), dir.Path(), std::string("' '"), job,
        std::string("' '"), out, std::string("' 2> '"), dir.Path(), std::string("/stderr.txt'")})
    command.append(part);
  return WEXITSTATUS(std::system(command.c_str()));
}

TEST(QvlJobTool, PrintsAJobIntoAPdf) {
  TTestDir dir;
  const std::string job = dir.Path() + "/Lista.job";
  std::ofstream(job, std::ios::binary)
      << ".font F = Tahoma, 12, b\r\n.prologue\r\n.setfont F\r\nÁrvíztűrő tükörfúrógép\r\n"
         ".footer\r\n$Seite. oldal\r\n";
  const std::string pdf = dir.Path() + "/lista.pdf";
  ASSERT_EQ(RunJob(dir, job, pdf), 0);
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Árvíztűrő tükörfúrógép"), std::string::npos) << text;
  EXPECT_NE(text.find("1. oldal"), std::string::npos) << text;

  std::ofstream(job, std::ios::binary) << ".prologue\r\n.setfont Nope\r\n";
  EXPECT_EQ(RunJob(dir, job, dir.Path() + "/bad.pdf"), 1);
  std::ifstream err(dir.Path() + "/stderr.txt");
  const std::string message(std::istreambuf_iterator<char>(err), {});
  EXPECT_NE(message.find("Nope"), std::string::npos) << message;
  EXPECT_EQ(RunJob(dir, dir.Path() + "/missing.job", pdf), 1);
}

// A job names a table of the database and its column, or the column alone: it prints the
// stored row's values.
TEST(QvlJobTool, PrintsTheColumnsOfAStoredRow) {
  TTestDir dir;
  const std::string sql = dir.Path() + "/make.sql";
  std::ofstream(sql, std::ios::binary)
      << "CREATE TABLE Partner (KOD INTEGER, NEV VARCHAR(20));\n"
         "INSERT INTO Partner VALUES (7, 'Kertész és Társa Bt');\n";
  std::string command = "'";
  command.append(ORMIDAL_QVLSQL).append("' '").append(dir.Path()).append("' < '").append(sql);
  command.append("' > /dev/null");
  ASSERT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
  const std::string job = dir.Path() + "/Partnerek.job";
  std::ofstream(job, std::ios::binary) << ".prologue\r\n$(Partner.NEV)|\r\n$(NEV)|$(KOD)|\r\n";
  const std::string pdf = dir.Path() + "/partnerek.pdf";
  ASSERT_EQ(RunJob(dir, job, pdf), 0) << std::ifstream(dir.Path() + "/stderr.txt").rdbuf();
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Kertész és Társa Bt|\nKertész és Társa Bt|7|"), std::string::npos) << text;
}

} // namespace
