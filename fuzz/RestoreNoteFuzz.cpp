// Any bytes as the note a restore leaves for the backup log: parsed, or refused as no note.
// A parsed note's size is the decimal number of its second line and its archive name the
// rest, whatever bytes it holds.
#include "DatabaseArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<DatabaseArchive::TRestoreNote> note =
      DatabaseArchive::ParseRestoreNote(bytes);
  if (note && (note->Size < 0 || note->Archive.size() >= size || note->Completed)) std::abort();
  return 0;
}
