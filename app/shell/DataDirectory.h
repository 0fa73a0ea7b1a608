// The program's data directory: given with --data DIR, else the per-user directory
// ($XDG_DATA_HOME/ormidal, or ~/.local/share/ormidal). It is made with the 45 tables and
// their reference rows when it holds none of the tables' files, and becomes the process's
// current directory for the whole run.
#pragma once

#include <QStringList>

#include <string>

// The directory the arguments (the program's name first) and the environment choose.
// Throws Exception for "--data" without a directory or an unknown argument.
std::string ChooseDataDirectory(const QStringList& arguments);

// Makes dir (with its parents), finishes a restore a crash cut short, makes the database
// when none of the tables' files is there, then makes it the current directory. Answers
// whether a database was made.
bool PrepareDataDirectory(const std::string& dir);
