// Any bytes as an archive chosen for a restore: the reader opens it, lists and tests its
// entries and extracts each into a fresh file under a small cap. Every failure is an
// EZipError; nothing is written beyond the cap, and a refused extraction leaves no file.
// ORMIDAL_ZIP_SEEDS=<dir> writes a sound archive of a few entries there first.
#include "ZipArchive.h"
#include "ZipFixtures.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
constexpr uint64_t Cap = 1 << 16;

std::string ScratchDir() {
  static const std::string dir = [] {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/zipfuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    if (const char* seeds = std::getenv("ORMIDAL_ZIP_SEEDS"))
      ZipTest::WriteRawZip(std::string(seeds) + "/sound.zip",
                           {{"MNB_Arfolyam.qvlt", std::string(3000, 'r')},
                            {"Config!A.qvli", "index"},
                            {"lnk", "target", true}});
    return pattern;
  }();
  return dir;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = ScratchDir();
  const std::string archive = dir + "/in.zip";
  ZipTest::WriteBytes(archive, std::string(reinterpret_cast<const char*>(data), size));
  try {
    TZipReader reader(archive);
    try {
      reader.Test(Cap);
    } catch (const EZipError&) {
    }
    for (size_t i = 0; i < reader.Entries().size() && i < 16; ++i) {
      const std::string target = dir + "/out";
      std::filesystem::remove(target);
      try {
        reader.Extract(i, target, Cap);
        if (std::filesystem::file_size(target) != reader.Entries()[i].Size) std::abort();
      } catch (const EZipError&) {
        if (std::filesystem::exists(target)) std::abort();
      }
    }
  } catch (const EZipError&) {
  }
  return 0;
}
