// Any bytes as the flush journal found beside a storage: opening the storage exclusively,
// or recovering it through the hook of a shared open, must replay, discard or refuse the
// journal, or end in a page-manager error; never crash, hang or allocate without bound.
//
// Input: byte 0 chooses the tile size (bits 0-1: 256, 1024, 8192, 256) and the way in
// (bit 2: the recovery hook of a shared open, else an exclusive open); the rest is the
// journal. The storage is a file of five tiles.
//
// With ORMIDAL_JOURNAL_SEEDS=<dir> in the environment the target first writes valid
// journals of real flushes into <dir>, to start a corpus from.
#include "MemoryFileSystem.h"
#include "QvlPageMan.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string Name = "t.dat";

// The in-memory file system, refusing writes past 64 MB (a journal may name any tile) and,
// for the seeds, refusing to delete, so that a flush's journal stays to be read.
class TBoundedFileSystem : public TMemoryFileSystem {
public:
  using TMemoryFileSystem::TMemoryFileSystem;
  bool KeepFiles = false;
  int32_t FileWrite(int32_t h, int64_t pos, const void* data, int32_t count) override {
    if (pos < 0 || pos + count > (int64_t(64) << 20)) return SetLastError(112), -1;
    return TMemoryFileSystem::FileWrite(h, pos, data, count);
  }
  bool DeleteFile(const std::string& name) override {
    if (KeepFiles) return SetLastError(5), false;
    return TMemoryFileSystem::DeleteFile(name);
  }
};

int32_t TileSizeOf(uint8_t selector) {
  static const int32_t sizes[] = {256, 1024, 8192, 256};
  return sizes[selector & 3];
}

std::vector<uint8_t> DataFile(int32_t tileSize) {
  std::vector<uint8_t> file(size_t(5 * tileSize));
  for (size_t i = 0; i < file.size(); ++i)
    file[i] = uint8_t(i / size_t(tileSize) + 'a');
  return file;
}

std::unique_ptr<TQvlClientStorage> Client(TQvlPageManager& pm, TMemoryFileSystem& fs) {
  auto c = std::make_unique<TQvlClientStorage>(&pm, nullptr, 1, &fs);
  c->SetName(Name);
  return c;
}

void RunOne(uint8_t selector, const uint8_t* data, size_t size) {
  const int32_t tileSize = TileSizeOf(selector);
  TQvlPageManager pm;
  pm.RegisterClient(1, 1024);
  TBoundedFileSystem fs(nullptr, tileSize);
  fs.Store()->Files[Name] = std::make_shared<std::vector<uint8_t>>(DataFile(tileSize));
  fs.Store()->Files[Name + "-journal"] = std::make_shared<std::vector<uint8_t>>(data, data + size);
  try {
    auto c = Client(pm, fs);
    if (selector & 4) {
      c->Open(false, false);
      c->RecoverJournal();
    } else {
      c->Open(false, true);
    }
    // Whatever happened, the storage reads and takes a flush.
    auto site = c->ReadPage(c->PageCount() - 1);
    site->WriteInt8(0, 1);
    c->Flush();
    c->Close();
  } catch (const Exception&) {
  }
}

void WriteSeeds(const std::string& dir) {
  int n = 0;
  for (uint8_t selector : {0, 1, 2}) {
    const int32_t tileSize = TileSizeOf(selector);
    TQvlPageManager pm;
    pm.RegisterClient(1, 1024);
    TBoundedFileSystem fs(nullptr, tileSize);
    fs.Store()->Files[Name] = std::make_shared<std::vector<uint8_t>>(DataFile(tileSize));
    auto c = Client(pm, fs);
    c->Open(false, false);
    // Tiles below the old end (into the journal), one beyond it, and a shorter file.
    for (int32_t cut : {0, 3}) {
      for (int32_t page : {0, 2, 6}) {
        auto site = c->NewPage(page);
        std::memset(site->Memory(), 'A' + page, size_t(tileSize));
        site->Modify();
      }
      if (cut) c->SetPageCount(cut);
      fs.KeepFiles = true;
      try {
        c->Flush();
      } catch (const Exception&) {
      }
      std::vector<uint8_t> input = {selector};
      const auto& journal = fs.File(Name + "-journal");
      input.insert(input.end(), journal.begin(), journal.end());
      std::ofstream out(dir + "/seed-" + std::to_string(n++), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
      fs.KeepFiles = false;
      c->Flush(); // removes the journal
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("ORMIDAL_JOURNAL_SEEDS"); dir && *dir) WriteSeeds(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  RunOne(data[0], data + 1, size - 1);
  return 0;
}
