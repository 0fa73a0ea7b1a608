// File names, paths and directories of the host. '/' separates path parts; a '\' in a
// path given by a caller is read as a separator too.
#pragma once

#include <string>
#include <string_view>

constexpr char PathDelim = '/';

bool IsPathDelimiter(char c);
// path with a trailing delimiter (nothing added to an empty path).
std::string IncludeTrailingPathDelimiter(std::string_view path);

// The text up to the last delimiter, without it unless it is the first character or
// directly follows another delimiter: "/data/x" gives "/data", "/x" gives "/", "x" gives "".
std::string ExtractFileDir(std::string_view path);
// The name without directory (everything after the last delimiter).
std::string ExtractFileName(std::string_view path);
// The name without directory and without extension.
std::string ExtractFileTitle(std::string_view name);
// dir with its trailing delimiter, the title, and the extension from the last '.' of the
// file name on (with the dot; empty without a dot).
void SplitFileName(std::string_view name, std::string& dir, std::string& title, std::string& ext);
// dir with a trailing delimiter (none when dir is empty), the title of name, then ext.
std::string MakeFilePath(std::string_view dir, std::string_view name, std::string_view ext);
// Not empty and starting with a delimiter.
bool IsAbsolutePath(std::string_view path);
// fileName resolved against baseDir: an empty name gives baseDir with a delimiter; an
// absolute name is returned as it is; otherwise a leading "./" is dropped and each leading
// "../" takes baseDir one level up. Backslashes come back as '/'.
std::string ExpandRelativePath(std::string_view baseDir, std::string_view fileName);

// The file exists and is not a directory.
bool IsExistingFile(const std::string& name);
bool IsDirectory(const std::string& path);
// True when the directory exists or was created with all missing parents.
bool ForceDirectories(const std::string& dir);
// Deletes every file in dir and, with recurse, its subdirectories (those not starting
// with '.') with their contents; dir itself stays. Symbolic links are removed, never
// followed. Refuses (false, nothing deleted) a relative path, the root directory, a
// symbolic link and a directory that does not exist. A file or directory that cannot be
// removed raises Exception; what was deleted before stays deleted.
bool DeleteDirectoryFiles(const std::string& dir, bool recurse);
