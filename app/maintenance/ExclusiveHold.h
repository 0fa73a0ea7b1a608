// Exclusive use of the program database while its files are copied: a connection of its
// own opens every table of the database directory exclusively, so no other
// process can open one until the hold ends, and a table another process has open refuses
// the hold.
#pragma once

#include <memory>
#include <string>

class TQvlDatabase;

class TExclusiveHold {
public:
  // Opens every table of dataDir exclusively. Answers nullptr, holding nothing, when
  // another user has a table open. A table that cannot be opened for another reason (a
  // missing or damaged file) is left unheld: copying it reports its own failure.
  static std::unique_ptr<TExclusiveHold> Take(const std::string& dataDir);
  // Whether another process holds the database of dataDir alone (a backup or a restore
  // under way): a table of it refuses to open as in exclusive use. Answers the engine's
  // text then, empty otherwise (also when the table does not open for another reason: the
  // program's own open reports that).
  static std::string HeldElsewhere(const std::string& dataDir);
  // Closes the tables and the connection.
  ~TExclusiveHold();
  TExclusiveHold(const TExclusiveHold&) = delete;
  TExclusiveHold& operator=(const TExclusiveHold&) = delete;

private:
  TExclusiveHold();
  std::unique_ptr<TQvlDatabase> FDatabase;
};
