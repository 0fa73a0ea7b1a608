// Any bytes as the control file found in a database directory: the open must leave
// exactly the control file's text behind (a sound file untouched, anything else
// replaced whole), never crash or read beyond what it needs.
#include "MemoryFileSystem.h"
#include "QvlCatalog.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// The in-memory files with a rename that, like the operating system's, never replaces.
class TRenamingFileSystem : public TMemoryFileSystem {
public:
  bool RenameFile(const std::string& oldName, const std::string& newName) override {
    auto& files = Store()->Files;
    const auto from = files.find(oldName);
    if (from == files.end() || files.count(newName) > 0) return false;
    auto bytes = from->second;
    files.erase(from);
    files[newName] = std::move(bytes);
    return true;
  }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TRenamingFileSystem fs;
  const std::string path = "db.qvld";
  const int32_t h = fs.CreateFile(path);
  if (size > 0) fs.FileWrite(h, 0, data, static_cast<int32_t>(size));
  fs.CloseFile(h);
  const bool sound = IsControlFileText(data, size);
  const int32_t writesBefore = fs.Writes;
  if (!EnsureControlFile(fs, path)) std::abort();
  const std::vector<uint8_t>& file = fs.File(path);
  if (!IsControlFileText(file.data(), file.size())) std::abort();
  // A sound file is left as it was; nothing else is left beside it.
  if (sound && fs.Writes != writesBefore) std::abort();
  if (fs.Store()->Files.size() != 1) std::abort();
  return 0;
}
