// Any bytes as a container file: opening, checking and reading must end in a clear
// error or a result, never a crash or a hang.
#include "hvCompoundFile.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string ContainerName() {
  static const std::string name = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/cf-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern + "/fuzz.qvld";
  }();
  return name;
}

// Reads the first tiles of every file below dir, a few levels deep.
void ReadTree(ThvCompoundFileIntf& cf, const std::string& dir, int depth) {
  ThvFindFileRec rec;
  std::vector<std::string> subDirs;
  std::vector<uint8_t> buf(8192);
  int entries = 0;
  for (int32_t r = cf.FindFirstFile(dir + "\\*", faDirectory, rec); r == 0 && entries < 64;
       r = cf.FindNextFile(rec), ++entries) {
    std::string path = dir + "\\" + rec.Name;
    if (rec.Attr & faDirectory) {
      subDirs.push_back(path);
      continue;
    }
    int32_t h = cf.OpenFile(path, 0);
    if (h < 0) continue;
    for (int64_t pos = 0; pos < 16 * 8192 && cf.FileRead(h, pos, buf.data(), 8192) > 0;
         pos += 8192) {
    }
    cf.CloseFile(h);
  }
  cf.FindFileClose(rec);
  if (depth < 4)
    for (const std::string& sub : subDirs)
      ReadTree(cf, sub, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = ContainerName();
  {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    ThvCompoundFileIntf cf(name);
    cf.PerformCheck(nullptr);
  } catch (const std::exception&) {
  }
  try {
    ThvCompoundFileIntf cf(name);
    cf.SetReadOnly(true);
    cf.Open();
    ReadTree(cf, "", 0);
    cf.Close();
  } catch (const std::exception&) {
  }
  return 0;
}
