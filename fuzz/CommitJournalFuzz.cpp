// Any bytes as the commit journal or the pointer file of a transaction over several
// tables: the parse either refuses them or gives what formats back to the same bytes.
#include "QvlCommitJournal.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TQvlCommitJournal journal;
  if (ParseCommitJournal(text, journal) && FormatCommitJournal(journal) != text) std::abort();
  std::string name;
  if (ParseCommitPointer(text, name) && FormatCommitPointer(name) != text) std::abort();
  return 0;
}
