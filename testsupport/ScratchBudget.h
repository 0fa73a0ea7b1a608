// The memory budget of temporary tables' files, and the disk they go to beyond it (for
// stores made from then on: a catalog makes its store with its first temporary table),
// for one scope.
#pragma once

#include "hvScratchFileSystem.h"

class TScratchBudget {
public:
  explicit TScratchBudget(int64_t budget, ThvFileSystem* disk = nullptr)
      : FBudget(ThvMemoryScratchFileSystem::MemoryBudget) {
    Set(budget);
    ThvMemoryScratchFileSystem::SpillDisk = disk;
  }
  ~TScratchBudget() {
    ThvMemoryScratchFileSystem::MemoryBudget = FBudget;
    ThvMemoryScratchFileSystem::SpillDisk = nullptr;
  }
  TScratchBudget(const TScratchBudget&) = delete;
  TScratchBudget& operator=(const TScratchBudget&) = delete;
  static void Set(int64_t budget) { ThvMemoryScratchFileSystem::MemoryBudget = budget; }
  // The budget before the scope.
  int64_t Default() const { return FBudget; }

private:
  int64_t FBudget;
};
