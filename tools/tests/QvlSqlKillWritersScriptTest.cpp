// The shared kill script (killwriters.py, kept beside the source tree in ../shared/tools):
// three qvlsql writers update and insert rows with memo texts while a fourth is killed 80
// times over two minutes; it prints "ok" when every row's memo is its own, no acknowledged
// insert is lost and no live writer met an error but a lock wait. A long run: only under
// ORMIDAL_LONG_TESTS=1, and skipped where the script or python3 is not there.
#include "KillHarness.h"
#include "TestDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

TEST(QvlSqlKillWritersScript, LiveWritersKeepTheirWritesWhileAnotherIsKilled) {
  if (!LongTestsWanted()) GTEST_SKIP() << "a long run (ORMIDAL_LONG_TESTS=1)";
  const std::string script = ORMIDAL_KILLWRITERS_SCRIPT;
  if (!std::filesystem::exists(script)) GTEST_SKIP() << script << " is not there";
  if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  TTestDir dir;
  const std::string command = "python3 " + Quoted(script) + " " + Quoted(ORMIDAL_QVLSQL) + " " +
                              Quoted(dir.Path() + "/kw") + " 120 80 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  std::array<char, 4096> chunk{};
  for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;)
    output.append(chunk.data(), n);
  ::pclose(pipe);
  while (!output.empty() && output.back() == '\n')
    output.pop_back();
  const size_t last = output.rfind('\n');
  EXPECT_EQ(output.substr(last == std::string::npos ? 0 : last + 1), "ok") << output;
}

} // namespace
