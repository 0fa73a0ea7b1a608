// The process-wide in-memory directory: a tree of names, compared without regard to
// letter case, each owning one object. No file operations are built on it.
#pragma once

#include "hvUtils.h"

#include <map>
#include <memory>
#include <string>

// An object kept under a name of an in-memory directory.
class ThvMemoryObject {
public:
  virtual ~ThvMemoryObject() = default;
};

// A case-insensitive list of names with an owned object per name.
class ThvMemoryDirectory : public ThvMemoryObject {
public:
  // Stores object under name, freeing an object that had that name (in any letter case);
  // the name keeps its first spelling.
  void Add(const std::string& name, std::unique_ptr<ThvMemoryObject> object);
  // The object of name, nullptr when there is none.
  ThvMemoryObject* Find(const std::string& name) const;
  // Frees the object of name; false when there is none.
  bool Remove(const std::string& name);
  int Count() const { return static_cast<int>(FEntries.size()); }
  // The names in case-insensitive order.
  std::string Name(int index) const;

private:
  struct TEntry {
    std::string Name;
    std::unique_ptr<ThvMemoryObject> Object;
  };
  std::map<std::string, TEntry> FEntries; // by case-folded name
};

class ThvMemoryFileImpl {
public:
  char PathDelimiter() const { return '\\'; }
  ThvCriticalSection& Lock() { return FLock; }
  ThvMemoryDirectory& Root() { return FRoot; }

private:
  ThvCriticalSection FLock;
  ThvMemoryDirectory FRoot;
};

// The process-wide object, created on first use and freed when the process ends.
ThvMemoryFileImpl& MemoryFileImpl();
