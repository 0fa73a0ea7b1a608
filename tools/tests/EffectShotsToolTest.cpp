// The effectshots tool run as a child process: it writes one enlarged picture per photo
// effect. The pictures' pixels are not checked here: the effects' recorded checksums guard
// them.
#include "TestDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Width and height from a PNG's header chunk (both big-endian, after the 8-byte signature,
// the chunk's length and its type "IHDR"); 0 x 0 for anything else.
std::pair<uint32_t, uint32_t> PngSize(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string head(std::istreambuf_iterator<char>(in), {});
  if (head.size() < 24 || head.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      head.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  auto word = [&](std::size_t at) {
    uint32_t v = 0;
    for (std::size_t i = at; i < at + 4; ++i)
      v = v << 8 | static_cast<unsigned char>(head[i]);
    return v;
  };
  return {word(16), word(20)};
}

TEST(EffectShotsTool, WritesEachEffectEnlargedEightTimes) {
  TTestDir dir;
  const std::string folder = dir / "shots";
  std::string command = "'";
  command.append(ORMIDAL_EFFECTSHOTS).append("' '").append(folder).append("' > /dev/null");
  ASSERT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
  int pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ASSERT_EQ(entry.path().extension(), ".png") << entry.path();
    EXPECT_EQ(PngSize(entry.path()), std::make_pair(192u, 128u)) << entry.path();
    ++pictures;
  }
  EXPECT_EQ(pictures, 42);
}

} // namespace
