// Any bytes as a container file, or as the journal found beside a sound container: opening,
// recovering, checking and reading must end in a clear error or a result, never a crash, a
// hang or a huge allocation. The first byte chooses (even: container, odd: journal); the
// rest is the file.
//
// With ORMIDAL_CONTAINER_SEEDS=<dir> in the environment the target first writes a sound
// container and a sound journal into <dir>, to start a corpus from.
#include "FaultFileSystem.h"
#include "hvCompoundFile.h"
#include "hvCompoundFileParts.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

void WriteFile(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<uint8_t> ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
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

void OpenCheckAndRead(const std::string& name, bool readOnly) {
  try {
    ThvCompoundFileIntf cf(name);
    cf.PerformCheck(nullptr);
  } catch (const std::exception&) {
  }
  try {
    ThvCompoundFileIntf cf(name);
    cf.SetReadOnly(readOnly);
    cf.Open();
    ReadTree(cf, "", 0);
    cf.Close();
  } catch (const std::exception&) {
  }
}

// A small sound container, made once: a directory and files of one and of three tiles.
const std::vector<uint8_t>& SoundContainer() {
  static const std::vector<uint8_t> bytes = [] {
    const std::string name = ContainerName();
    ThvCompoundFileImpl::NewFile(name);
    ThvCompoundFileIntf cf(name);
    cf.Open();
    cf.CreateDir("\\Sub");
    std::vector<uint8_t> data(20000, 7);
    for (const char* path : {"\\a", "\\Sub\\b"}) {
      int32_t h = cf.CreateFile(path);
      cf.FileWrite(h, 0, data.data(), path[1] == 'a' ? 100 : 20000);
      cf.CloseFile(h);
    }
    cf.Close();
    return ReadFile(name);
  }();
  return bytes;
}

void FuzzJournal(const uint8_t* data, size_t size) {
  // The reader alone, over the bytes in memory.
  ThvJournalInfo info;
  ReadJournal(
      static_cast<int64_t>(size),
      [&](int64_t pos, void* out, int64_t count) -> int64_t {
        if (pos < 0 || count < 0 || static_cast<uint64_t>(pos) > size) return -1;
        size_t n = std::min<size_t>(static_cast<size_t>(count), size - static_cast<size_t>(pos));
        std::memcpy(out, data + pos, n);
        return static_cast<int64_t>(n);
      },
      info);
  // Found beside a sound container: a writer replays or drops it, a reader refuses or
  // reads past it.
  const std::string name = ContainerName();
  const std::vector<uint8_t>& sound = SoundContainer();
  for (bool readOnly : {true, false}) {
    WriteFile(name, sound.data(), sound.size());
    WriteFile(name + hvCompoundJournalSuffix, data, size);
    OpenCheckAndRead(name, readOnly);
  }
  ::unlink((name + hvCompoundJournalSuffix).c_str());
}

void WriteSeed(const std::string& file, uint8_t selector, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> seed{selector};
  seed.insert(seed.end(), bytes.begin(), bytes.end());
  WriteFile(file, seed.data(), seed.size());
}

// The sound container, and the journal of a flush that changes \a, grows \Sub\b and
// deletes nothing, stopped at its first write in place.
void WriteSeeds(const std::string& dir) {
  const std::string name = ContainerName();
  const std::vector<uint8_t>& sound = SoundContainer();
  WriteSeed(dir + "/container", 0, sound);
  WriteFile(name, sound.data(), sound.size());
  try {
    ThvOSFileSystem os;
    TFaultFileSystem fault(os);
    ThvCompoundFileIntf cf(name);
    cf.SetExclusive(true);
    cf.SetHostFileSystem(&fault);
    cf.Open();
    cf.BeginWrite();
    std::vector<uint8_t> data(9000, 3);
    int32_t h = cf.OpenFile("\\Sub\\b", 0);
    cf.FileWrite(h, 19000, data.data(), 9000);
    cf.CloseFile(h);
    h = cf.OpenFile("\\a", 0);
    cf.FileWrite(h, 0, data.data(), 50);
    cf.CloseFile(h);
    fault.FailFrom(fault.Changes() + 4);
    cf.Flush();
  } catch (const std::exception&) {
  }
  WriteSeed(dir + "/journal", 1, ReadFile(name + hvCompoundJournalSuffix));
  ::unlink((name + hvCompoundJournalSuffix).c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("ORMIDAL_CONTAINER_SEEDS"); dir && *dir) WriteSeeds(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    FuzzJournal(data + 1, size - 1);
    return 0;
  }
  const std::string name = ContainerName();
  WriteFile(name, data + 1, size - 1);
  OpenCheckAndRead(name, true);
  return 0;
}
