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
  std::string command = "pdftotext '";
  command.append(pdf).append("' -");
  const std::string text = Output(command);
  EXPECT_NE(text.find("Árvíztűrő tükörfúrógép"), std::string::npos) << text;
  EXPECT_NE(text.find("1. oldal"), std::string::npos) << text;

  std::ofstream(job, std::ios::binary) << ".prologue\r\n.setfont Nope\r\n";
  EXPECT_EQ(RunJob(dir, job, dir.Path() + "/bad.pdf"), 1);
  std::ifstream err(dir.Path() + "/stderr.txt");
  const std::string message(std::istreambuf_iterator<char>(err), {});
  EXPECT_NE(message.find("Nope"), std::string::npos) << message;
  EXPECT_EQ(RunJob(dir, dir.Path() + "/missing.job", pdf), 1);
}

} // namespace
