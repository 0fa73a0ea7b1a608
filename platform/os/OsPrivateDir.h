// The per-user private directory for log and temporary files, and safe creation of
// files in it.
#pragma once

#include <string>

// The user's private directory, ending with '/': $XDG_CACHE_HOME/ormidal, else
// $HOME/.cache/ormidal (the home directory from the password database when $HOME is
// unset or relative). Created with mode 0700 when missing; an existing one must be a
// real directory (not a link) owned by the user, and loses any group and other rights.
// Raises EInOutError when no such directory can be had.
std::string OsPrivateDir();

// Makes dir (and missing parents) with mode 0700 and checks the last part as above.
// False with errno set when it cannot be made safe.
bool OsEnsurePrivateDir(const std::string& dir);

// Creates the new file path for writing: O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600, close on
// exec. An existing file or link of that name is an error. Answers the descriptor, or
// -1 with errno set.
int OsCreatePrivateFile(const std::string& path);
