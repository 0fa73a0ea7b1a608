// A database directory opened by a command-line tool as a session opens one: the data
// file system over the directory, a station id unique among live processes, and a
// catalog through which tables find each other.
#pragma once

#include "QvlCatalog.h"
#include "QvlServices.h"
#include "hvFileSystem.h"

#include <memory>
#include <string>
#include <unistd.h>

struct TToolDatabase {
  ThvOSFileSystem OS;
  TQvlServices Services{1};
  std::unique_ptr<TQvlCatalog> Catalog;

  // The catalog is not opened yet (Catalog->Open()).
  explicit TToolDatabase(const std::string& dir) {
    Services.SetDataFileSystem(std::make_unique<ThvOSFileSystem>(dir));
    Services.SetOSFileSystem(&OS);
    // The connection's identity in the tables' lock files.
    Services.StationId = uint32_t(getpid());
    Catalog = std::make_unique<TQvlCatalog>(&Services);
    Catalog->SetLocation(dir);
    // Tables find the other open tables (parents of foreign keys, linked tables) through
    // the catalog, as in a session.
    TQvlCatalog* catalog = Catalog.get();
    Services.OnFindRltnIdx = [catalog](const std::string& name) {
      return catalog->FindRltnIdx(name);
    };
    Services.OnCalcRltnHdl = [catalog](TQvlRltnIdx rltnIdx) {
      return catalog->CalcRltnHdl(rltnIdx);
    };
  }
};
