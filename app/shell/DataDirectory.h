// The program's data directory: given with --data DIR, else the per-user directory
// ($XDG_DATA_HOME/ormidal, or ~/.local/share/ormidal). It is made with the 45 tables and
// their reference rows when it holds none of the tables' files, and becomes the process's
// current directory for the whole run.
#pragma once

#include <QStringList>

#include <stdexcept>
#include <string>

// Why the program cannot start: Text is the user's message, what() the system's or the
// engine's own text, shown beneath it.
class EStartFailure : public std::runtime_error {
public:
  EStartFailure(std::string text, const std::string& detail)
      : std::runtime_error(detail), Text(std::move(text)) {}
  std::string Text;
};

// The directory the arguments (the program's name first) and the environment choose.
// Throws EStartFailure for "--data" without a directory or an unknown argument.
std::string ChooseDataDirectory(const QStringList& arguments);

// Refuses a checkout of the program's sources (CMakeLists.txt beside .git or scripts/run);
// makes dir (with its parents) and checks that it can be listed, read and written; finishes
// a restore a crash cut short, holding the database alone while it does (refused when
// another user has it open); makes the database when none of the tables' files is there;
// then makes dir the current directory. Answers whether a database was made. Throws
// EStartFailure, having changed nothing in dir, when any of it cannot be done.
bool PrepareDataDirectory(const std::string& dir);

// Shows why the start failed in a message box (an EStartFailure's text, then its detail;
// any other error under a general text) and on standard error.
void ReportStartFailure(const std::exception& failure);
