// A database directory opened by a command-line tool as the program opens one: through a
// local session, so the directory is resolved once and the tables are shared with other
// processes and sessions through their lock files, under a station number unique among
// the live connections.
#pragma once

#include "QvlCatalog.h"
#include "QvlLocalSession.h"
#include "QvlServices.h"

#include <string>

struct TToolDatabase {
  TQvlLocalSession Session;
  TQvlServices* Services = nullptr;
  TQvlCatalog* Catalog = nullptr;

  // The database is not opened yet (Open).
  explicit TToolDatabase(const std::string& dir) {
    Session.Initialize(1);
    Services = Session.Services();
    Catalog = Session.Catalog();
    Catalog->SetLocation(dir);
    // A table another process holds is waited for as the database component waits (20 s),
    // not refused at once: tools run beside the program and beside each other.
    Services->LockingTimeout = 20000;
  }
  // False with the engine's message in error when the database cannot be opened.
  bool Open(std::string& error) {
    if (Session.OpenDb() >= 0) return true;
    error = Services->LastErrorMsg();
    return false;
  }
};
