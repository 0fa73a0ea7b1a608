/*
 * Implements the in-memory directory on a map keyed by case-folded names, and the single
 * process-wide instance that holds its root.
 */
#include "hvMemoryFileSystem.h"

#include "OsFile.h"

#include <iterator>

void ThvMemoryDirectory::Add(const std::string& name, std::unique_ptr<ThvMemoryObject> object) {
  auto& entry = FEntries[OsFoldNameCase(name)];
  // An empty Name marks an entry that operator[] has just created.
  if (entry.Name.empty()) entry.Name = name;
  entry.Object = std::move(object);
}

ThvMemoryObject* ThvMemoryDirectory::Find(const std::string& name) const {
  const auto it = FEntries.find(OsFoldNameCase(name));
  return it == FEntries.end() ? nullptr : it->second.Object.get();
}

bool ThvMemoryDirectory::Remove(const std::string& name) {
  return FEntries.erase(OsFoldNameCase(name)) != 0;
}

std::string ThvMemoryDirectory::Name(int index) const {
  if (index < 0 || index >= Count()) return {};
  // Map iterators advance one by one, so the cost grows with index.
  return std::next(FEntries.begin(), index)->second.Name;
}

ThvMemoryFileImpl& MemoryFileImpl() {
  static ThvMemoryFileImpl impl;
  return impl;
}
