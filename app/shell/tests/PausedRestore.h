// The restoring user of the start-up tests: the test program run again as
//   <test program> --restore DIR ARCHIVE N
// takes the database in DIR alone as the restore form does, restores ARCHIVE and, after
// the N-th file moved into place, writes "paused" and waits for a line on its input (with
// N 0, once it checked the archive, before it moves any file). It
// then finishes, lets the database go and writes "restored" (or "failed: <why>"); it ends
// with 0 when the restore succeeded.
#pragma once

#include "DatabaseArchive.h"
#include "ExclusiveHold.h"

#include <exception>
#include <iostream>
#include <string>

inline int RunPausedRestore(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::string dir = argv[2];
  const int pauseAt = std::stoi(argv[4]);
  try {
    std::unique_ptr<TExclusiveHold> hold = TExclusiveHold::Take(dir);
    if (!hold) {
      std::cout << "failed: held by another user" << std::endl;
      return 1;
    }

    DatabaseArchive::Restore(dir, argv[3], DatabaseArchive::DefaultEntrySizeCap,
                             [pauseAt](int renamed) {
                               if (renamed != pauseAt) return;
                               std::cout << "paused" << std::endl;
                               std::string line;
                               std::getline(std::cin, line);
                             });
    hold.reset();
    DatabaseArchive::CompleteRestore(dir);
    std::cout << "restored" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cout << "failed: " << e.what() << std::endl;
    return 1;
  }
}
