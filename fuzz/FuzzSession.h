// A session of the fuzz targets: its data file system and its operating system's file
// system are one store in memory, the page manager's client 1 serves it.
#pragma once

#include "MemoryFileSystem.h"
#include "QvlPageMan.h"
#include "QvlServices.h"

#include <memory>

struct TFuzzSession {
  std::shared_ptr<TMemoryFileStore> Store = std::make_shared<TMemoryFileStore>();
  TMemoryFileSystem Os{Store};
  TQvlServices Services{1};
  TFuzzSession() {
    static const bool registered = [] {
      PageManager()->RegisterClient(1, 4096);
      return true;
    }();
    (void)registered;
    Services.SetDataFileSystem(std::make_unique<TMemoryFileSystem>(Store));
    Services.SetOSFileSystem(&Os);
    Services.StationId = 1;
  }
};
