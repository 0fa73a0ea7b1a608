// mkdb DIR          makes an empty program database in DIR: the 45 tables with their
//                   indexes, memo and blob files, and the reference tables' rows. A
//                   directory that already holds any of the tables is refused untouched.
// mkdb --check DIR  compares the database in DIR with the program's schema and prints
//                   each difference.
// Exit status: 0 done (or no difference), 1 refused, failed or different, 2 usage.
#include "ProgramDatabase.h"

#include <cstdio>
#include <exception>
#include <string_view>

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
  if (!(argc == 2 && argv[1][0] != '-') && !check) {
    std::fprintf(stderr, "usage: mkdb DIR | mkdb --check DIR\n");
    return 2;
  }
  const char* dir = argv[argc - 1];
  try {
    if (!check) {
      ProgramDatabase::Create(dir);
      std::printf("%zu tables made in %s\n", Schema::Tables().size(), dir);
      return 0;
    }
    const std::vector<std::string> problems = ProgramDatabase::Check(dir);
    for (const std::string& problem : problems)
      std::printf("%s\n", problem.c_str());
    if (problems.empty()) std::printf("The database in %s matches the schema\n", dir);
    return problems.empty() ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkdb: %s\n", e.what());
    return 1;
  }
}
