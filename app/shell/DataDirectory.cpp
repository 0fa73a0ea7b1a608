#include "DataDirectory.h"

#include "DatabaseArchive.h"
#include "ProgramDatabase.h"
#include "SysExceptions.h"

#include <cstdlib>
#include <filesystem>

std::string ChooseDataDirectory(const QStringList& arguments) {
  std::string chosen;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--data") {
      if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
        throw Exception("--data needs a directory");
      chosen = arguments[++i].toStdString();
    } else {
      throw Exception("Unknown argument: " + arguments[i].toStdString());
    }
  }
  if (!chosen.empty()) return std::filesystem::absolute(chosen).lexically_normal().string();
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && *dataHome == '/') return std::string(dataHome) + "/ormidal";
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') throw Exception("Neither XDG_DATA_HOME nor HOME names a directory");
  return std::string(home) + "/.local/share/ormidal";
}

bool PrepareDataDirectory(const std::string& dir) {
  std::filesystem::create_directories(dir);
  // A restore cut short by a crash is carried to its end (or dropped) before any table opens.
  DatabaseArchive::FinishPendingRestore(dir);
  const bool make = ProgramDatabase::ExistingTableFiles(dir).empty();
  if (make) ProgramDatabase::Create(dir);
  std::filesystem::current_path(dir);
  return make;
}
