#include "DataDirectory.h"

#include "DatabaseArchive.h"
#include "ExclusiveHold.h"
#include "ProgramDatabase.h"
#include "UiDialogs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char* const BadArguments = "Hibás parancssori paraméter, a program nem indítható el !!!";
const char* const NoDirectory = "Az adatkönyvtár nem hozható létre, a program nem indítható el !!!";
const char* const Unusable =
    "Az adatkönyvtár nem olvasható vagy nem írható, a program nem indítható el !!!";
const char* const FilesUnusable =
    "Az adatállományok nem olvashatók vagy nem írhatók, a program nem indítható el !!!";
const char* const InUse =
    "Az adatbázist más felhasználó is használja, a program most nem indítható el !!!";
const char* const NoDatabase = "Az adatbázis nem hozható létre, a program nem indítható el !!!";
const char* const SourceCheckout =
    "Az adatkönyvtár nem lehet a program forráskönyvtára, a program nem indítható el !!!";

std::string SystemText(const std::string& what, const std::string& path) {
  return what + " \"" + path + "\": " + std::strerror(errno);
}

// The directory itself: a directory (reached through links or not), which this user may
// list, enter and write.
void CheckDirectory(const std::string& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0)
    throw EStartFailure(Unusable, SystemText("Cannot reach", dir));
  if (!S_ISDIR(info.st_mode)) throw EStartFailure(Unusable, "\"" + dir + "\" is not a directory");
  if (::access(dir.c_str(), R_OK | W_OK | X_OK) != 0)
    throw EStartFailure(Unusable, SystemText("No read and write access to the directory", dir));
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw EStartFailure(Unusable, SystemText("Cannot open the directory", dir));
  ::close(fd);
}

// A checkout of the program's sources (its build description beside the version control's
// folder or the run script) is no data directory: the tables would land among the sources.
void RefuseSourceCheckout(const std::string& dir) {
  std::error_code ec;
  const auto has = [&](const char* name) { return fs::exists(fs::path(dir) / name, ec); };
  if (has("CMakeLists.txt") && (has(".git") || has("scripts/run")))
    throw EStartFailure(SourceCheckout, "\"" + dir +
                                            "\" is a checkout of the program's sources; choose "
                                            "a data directory outside it");
}

// Every table file there is a regular file of its own (no link) that may be read and
// written.
void CheckTableFiles(const std::string& dir, const std::vector<std::string>& files) {
  for (const std::string& name : files) {
    const std::string path = dir + "/" + name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
      throw EStartFailure(FilesUnusable, SystemText("Cannot reach file", path));
    if (!S_ISREG(info.st_mode))
      throw EStartFailure(FilesUnusable, "\"" + path + "\" is not a plain file");
    if (::access(path.c_str(), R_OK | W_OK) != 0)
      throw EStartFailure(FilesUnusable, SystemText("No write access to file", path));
  }
}

} // namespace

std::string ChooseDataDirectory(const QStringList& arguments) {
  std::string chosen;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--data") {
      if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
        throw EStartFailure(BadArguments, "--data needs a directory");
      chosen = arguments[++i].toStdString();
    } else {
      throw EStartFailure(BadArguments, "Unknown argument: " + arguments[i].toStdString());
    }
  }
  if (!chosen.empty()) return fs::absolute(chosen).lexically_normal().string();
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && *dataHome == '/') return std::string(dataHome) + "/ormidal";
  const char* home = std::getenv("HOME");
  if (!home || *home != '/')
    throw EStartFailure(NoDirectory, "Neither XDG_DATA_HOME nor HOME names a directory");
  return std::string(home) + "/.local/share/ormidal";
}

bool PrepareDataDirectory(const std::string& dir) {
  RefuseSourceCheckout(dir);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw EStartFailure(NoDirectory, "Cannot create \"" + dir + "\": " + ec.message());
  CheckDirectory(dir);
  // A restore cut short by a crash is carried to its end (or dropped) before any table
  // opens, holding the database as the restore does: a restore still running in another
  // process keeps this start out rather than being torn apart.
  if (DatabaseArchive::RestorePending(dir)) {
    std::unique_ptr<TExclusiveHold> hold;
    try {
      hold = TExclusiveHold::Take(dir);
    } catch (const std::exception& error) {
      throw EStartFailure(FilesUnusable, error.what());
    }
    if (!hold)
      throw EStartFailure(InUse, "The database in \"" + dir + "\" is held by another user");
    try {
      DatabaseArchive::FinishPendingRestore(dir);
    } catch (const std::exception& error) {
      throw EStartFailure(FilesUnusable, error.what());
    }
  }
  std::vector<std::string> existing;
  try {
    existing = ProgramDatabase::ExistingTableFiles(dir);
  } catch (const std::exception& error) {
    throw EStartFailure(Unusable, error.what());
  }
  // A backup or a restore of another process holds the database alone while it checks or
  // copies the files: this start waits for no such thing.
  if (!existing.empty()) {
    const std::string held = TExclusiveHold::HeldElsewhere(dir);
    if (!held.empty()) throw EStartFailure(InUse, held);
  }
  CheckTableFiles(dir, existing);
  const bool make = existing.empty();
  if (make) {
    try {
      ProgramDatabase::Create(dir);
    } catch (const std::exception& error) {
      throw EStartFailure(NoDatabase, error.what());
    }
  } else {
    // An older database's statistics table holds 32-bit sums: it is scratch, and remade.
    try {
      ProgramDatabase::RemakeStatTmp(dir);
    } catch (const std::exception& error) {
      throw EStartFailure(FilesUnusable, error.what());
    }
  }
  fs::current_path(dir, ec);
  if (ec) throw EStartFailure(Unusable, "Cannot enter \"" + dir + "\": " + ec.message());
  return make;
}

void ReportStartFailure(const std::exception& failure) {
  std::fprintf(stderr, "ormidal: %s\n", failure.what());
  const auto* known = dynamic_cast<const EStartFailure*>(&failure);
  const std::string text = known ? known->Text : "A program nem indítható el !!!";
  MessageDlg(QString::fromStdString(text) + "\n\n" + QString::fromLocal8Bit(failure.what()),
             QString::fromUtf8("Hiba történt:"), mbOK);
}
