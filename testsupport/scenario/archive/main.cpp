// ormidal-archive DIR ARCHIVE: writes the table files of the program database in DIR into
// ARCHIVE the way the program's backup does, without starting the program (which would
// bring an earlier version's tables to the current form first). The end-to-end tests make
// an earlier version's archive with it. Exit status: 0 written, 1 failed, 2 usage.
#include "DatabaseArchive.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ormidal-archive DIR ARCHIVE\n");
    return 2;
  }
  try {
    const int added = DatabaseArchive::WriteBackup(argv[1], argv[2], {});
    std::printf("%d files written into %s\n", added, argv[2]);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ormidal-archive: %s\n", error.what());
    return 1;
  }
}
