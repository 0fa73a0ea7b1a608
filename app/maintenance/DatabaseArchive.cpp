#include "DatabaseArchive.h"

#include "OsFile.h"
#include "ProgramDatabase.h"
#include "QvlDatabase.h"
#include "QvlTable.h"
#include "Schema.h"
#include "ZipArchive.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace DatabaseArchive {

namespace {

namespace fs = std::filesystem;

const char* const StagingName = ".ormidal-restore";
const char* const ReplacedName = ".ormidal-restore-old";
const char* const CommitName = ".ormidal-restore.commit";
const char* const UndoName = ".ormidal-restore.undo";
const char* const CommitText = "ORMIDAL RESTORE\n";
const char* const NoteName = ".ormidal-restore.note";
const char* const NoteDoneName = ".ormidal-restore.note-done";
const char* const NoteHead = "ORMIDAL RESTORE NOTE\n";

// The tables in archive order.
const char* const ArchiveTables[] = {"MNB_Arfolyam",
                                     "TE_kisert",
                                     "TE_kisert_felhh",
                                     "TE_kisert_tip",
                                     "Alv_telj",
                                     "Alv_telj_tet",
                                     "Alv_telj_tet_tmp",
                                     "AZ_tmp",
                                     "Cimtar",
                                     "Cimtar_Tmp",
                                     "Config",
                                     "Egy_Kov_Kot",
                                     "Egy_Kov_Kot_tet",
                                     "Egy_Kov_Kot_tet_tmp",
                                     "Hinapl",
                                     "Iktatas",
                                     "In_Szamla",
                                     "In_Szamla_Tet",
                                     "In_Szamla_Tet_Tmp",
                                     "Irsz",
                                     "M_naplo",
                                     "Nevn",
                                     "Orsz",
                                     "Out_Szamla",
                                     "Out_Szamla_Tet",
                                     "Out_Szamla_Tet_Tmp",
                                     "Partner",
                                     "Rakt_mozg",
                                     "Stat_tmp",
                                     "Szall_sz_t",
                                     "Szall_sz_t_tet",
                                     "Szall_sz_t_tet_tmp",
                                     "Szig_sz_ny",
                                     "Termek",
                                     "Termek_gyarto",
                                     "Termek_tip",
                                     "Tmp",
                                     "T_Ctip",
                                     "T_I_erkmod",
                                     "T_I_irany",
                                     "T_I_partner",
                                     "T_I_tip",
                                     "Vev_sz_k",
                                     "Vev_sz_k_tet",
                                     "Vev_sz_k_tet_tmp"};

std::string Join(const std::string& dir, const std::string& name) {
  return dir + (dir.ends_with('/') ? "" : "/") + name;
}

// The live file of name in dir: the existing spelling when one differs only in case.
std::string LivePath(const std::string& dataDir, const std::string& name) {
  const std::string path = Join(dataDir, name);
  std::string resolved;
  return OsResolveName(path, resolved) ? resolved : path;
}

void SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool SyncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

void RemoveQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// Moves every staged file in place of its live file, the live one into the replaced
// directory first. Safe to repeat after a kill at any point: a file already moved on is
// skipped, and a live file already put aside is not put aside again.
void CarryOut(const std::string& dataDir, const std::function<void(int)>& afterRename) {
  const std::string staging = Join(dataDir, StagingName);
  const std::string replaced = Join(dataDir, ReplacedName);
  if (::mkdir(replaced.c_str(), 0700) != 0 && errno != EEXIST)
    throw ERestoreFailed(TRestoreFailure::Extraction,
                         "cannot create " + replaced + ": " + std::strerror(errno));
  int renamed = 0;
  for (const std::string& name : FileNames()) {
    const std::string staged = Join(staging, name);
    if (::access(staged.c_str(), F_OK) != 0) continue; // moved before a kill
    const std::string live = LivePath(dataDir, name);
    const std::string aside = Join(replaced, name);
    if (::access(aside.c_str(), F_OK) != 0 && ::rename(live.c_str(), aside.c_str()) != 0 &&
        errno != ENOENT)
      throw ERestoreFailed(TRestoreFailure::Extraction,
                           "cannot put " + live + " aside: " + std::strerror(errno));
    if (::rename(staged.c_str(), live.c_str()) != 0)
      throw ERestoreFailed(TRestoreFailure::Extraction,
                           "cannot replace " + live + ": " + std::strerror(errno));
    ++renamed;
    if (afterRename) afterRename(renamed);
  }
  SyncDirectory(dataDir);
}

// The end of a restore: the staged and the replaced files go, the note says it completed,
// and the mark goes.
void Complete(const std::string& dataDir) {
  RemoveQuietly(Join(dataDir, StagingName));
  RemoveQuietly(Join(dataDir, ReplacedName));
  ::rename(Join(dataDir, NoteName).c_str(), Join(dataDir, NoteDoneName).c_str());
  SyncDirectory(dataDir);
  ::unlink(Join(dataDir, CommitName).c_str());
  SyncDirectory(dataDir);
}

// Puts every replaced file back over the restored one, then removes what the restore left.
// Runs under the undo mark, so a kill on the way is carried on by FinishPendingRestore.
void PutBack(const std::string& dataDir) {
  const std::string replaced = Join(dataDir, ReplacedName);
  for (const std::string& name : FileNames()) {
    const std::string aside = Join(replaced, name);
    if (::access(aside.c_str(), F_OK) != 0) continue;
    const std::string live = LivePath(dataDir, name);
    if (::rename(aside.c_str(), live.c_str()) != 0)
      throw ERestoreFailed(TRestoreFailure::Extraction,
                           "cannot put " + live + " back: " + std::strerror(errno));
  }
  SyncDirectory(dataDir);
  RemoveQuietly(Join(dataDir, StagingName));
  RemoveQuietly(replaced);
  SyncDirectory(dataDir);
  ::unlink(Join(dataDir, UndoName).c_str());
  SyncDirectory(dataDir);
}

// Writes the note of a restore from archive: a new file, fsync'd, renamed into place.
void WriteNote(const std::string& dataDir, const std::string& archive) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(archive, ec);
  const std::string text =
      std::string(NoteHead) + std::to_string(ec ? uintmax_t(0) : size) + "\n" + archive;
  const std::string note = Join(dataDir, NoteName);
  const std::string fresh = note + "-new";
  ::unlink(fresh.c_str());
  ::unlink(Join(dataDir, NoteDoneName).c_str());
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size()) &&
            ::fsync(fd) == 0;
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok || ::rename(fresh.c_str(), note.c_str()) != 0) {
    ::unlink(fresh.c_str());
    throw ERestoreFailed(TRestoreFailure::Extraction, "cannot write " + note);
  }
  SyncDirectory(dataDir);
}

void WriteCommitMark(const std::string& dataDir) {
  const std::string mark = Join(dataDir, CommitName);
  const std::string fresh = mark + "-new";
  ::unlink(fresh.c_str());
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  const size_t length = std::strlen(CommitText);
  const bool ok = fd >= 0 && ::write(fd, CommitText, length) == ssize_t(length) && ::fsync(fd) == 0;
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ::unlink(fresh.c_str());
    throw ERestoreFailed(TRestoreFailure::Extraction, "cannot write " + fresh);
  }
  if (!ok || ::rename(fresh.c_str(), mark.c_str()) != 0) {
    ::unlink(fresh.c_str());
    throw ERestoreFailed(TRestoreFailure::Extraction, "cannot write " + mark);
  }
  SyncDirectory(dataDir);
}

bool CommitMarkPresent(const std::string& dataDir) {
  std::error_code ec;
  const std::string mark = Join(dataDir, CommitName);
  return fs::is_regular_file(mark, ec) && fs::file_size(mark, ec) == std::strlen(CommitText);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The largest total a restore inflates: a multiple of the archive's own size (a database
// compresses some ten to twenty times; a bomb a thousand), never below a floor that any
// small database stays under, and never more than the disk holds beside the live files.
uint64_t TotalSizeCap(const std::string& dataDir, uint64_t archiveSize) {
  uint64_t cap = std::max(TotalSizeFloor, archiveSize * TotalSizeRatio);
  struct statvfs disk {};
  if (::statvfs(dataDir.c_str(), &disk) == 0)
    cap = std::min(cap, uint64_t(disk.f_bavail) * disk.f_frsize);
  return cap;
}

// An earlier version's Stat_tmp among the staged files is remade in the current form, by
// the routine the start-up runs on such a database; the engine's refusal to open or
// restructure the table makes the staged files no database. Answers whether it remade it.
bool TakeInEarlierLayout(const std::string& staging) {
  try {
    return ProgramDatabase::RemakeStatTmp(staging);
  } catch (const std::exception& error) {
    throw ERestoreFailed(TRestoreFailure::InvalidArchive, error.what());
  }
}

// The staged files as the program's database: every table, column and index of the
// schema, and the engine's check of each table (its header, its indexes against its
// records, its memo and blob chains) without a warning or an error. Answers the first
// problem, empty when there is none.
std::string StagedProblem(const std::string& staging) {
  try {
    const std::vector<std::string> problems = ProgramDatabase::Check(staging);
    if (!problems.empty()) return problems.front();
    TQvlDatabase database;
    database.SetDatabaseName("QvlRestoreCheck");
    database.SetLocation(staging);
    database.LockingTimeout = 10;
    database.SetConnected(true);
    std::string problem;
    for (const Schema::TTable& schema : Schema::Tables()) {
      TQvlTable table;
      table.SetDatabaseName(database.DatabaseName());
      table.SetTableName(schema.Name);
      table.Open();
      TQvlTable report;
      database.Check(table, report);
      for (report.First(); problem.empty() && !report.Eof(); report.Next())
        if (report.FieldByName("Severity")->AsInteger() > 0)
          problem = schema.Name + ": " + report.FieldByName("ObjectName")->AsString() + ": " +
                    report.FieldByName("Description")->AsString();
      report.Close();
      table.Close();
      if (!problem.empty()) break;
    }
    database.SetConnected(false);
    return problem;
  } catch (const std::exception& error) {
    return error.what();
  }
}

// The mode of the restored files: the directory's own, without execution.
mode_t FileModeOf(const std::string& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return 0600;
  return info.st_mode & 0666;
}

// ASCII case folding: the archive's names are compared without regard to case.
std::string Folded(const std::string& name) {
  std::string folded = name;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return folded;
}

// A backup's own files beside its target T: its mark "T.tmp-XXXXXX" (made by mkstemp and
// locked with flock for the whole backup, so that another backup tells a running one from
// a dead one), the archive being written, "<mark>.zip", and the archive library's own
// temporary "<mark>.zip.YYYYYY" (earlier backups wrote the archive into the mark itself,
// leaving "<mark>.YYYYYY"). X and Y are letters and digits, six of each.
const char* const MarkInfix = ".tmp-";
constexpr size_t RandomPart = 6;

bool IsRandomPart(std::string_view text) {
  return text.size() == RandomPart && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
         });
}

// The mark that name (a file name beside the target) belongs to, or "" when it is no file
// of a backup to target.
std::string MarkOf(const std::string& targetName, const std::string& name) {
  const std::string prefix = targetName + MarkInfix;
  if (!name.starts_with(prefix) || name.size() < prefix.size() + RandomPart) return {};
  const std::string mark = name.substr(0, prefix.size() + RandomPart);
  if (!IsRandomPart(std::string_view(mark).substr(prefix.size()))) return {};
  const std::string_view rest = std::string_view(name).substr(mark.size());
  if (rest.empty() || rest == ".zip") return mark;
  if (rest.starts_with(".zip.") && IsRandomPart(rest.substr(5))) return mark;
  if (rest.starts_with(".") && IsRandomPart(rest.substr(1))) return mark;
  return {};
}

// Whether the mark at path belongs to a backup still running (it holds the mark's lock).
// A mark that is gone holds nothing; on a mark that cannot be opened the answer is yes, so
// that nothing of it is removed. While lockFd is not null and the answer is no, *lockFd
// keeps the mark locked for the caller.
bool MarkHeld(const std::string& path, int* lockFd) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno != ENOENT;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return true;
  }
  if (lockFd)
    *lockFd = fd;
  else
    ::close(fd);
  return false;
}

bool IsPlainFile(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Removes what earlier backups to target left when they were killed: the files of every
// mark that no running backup holds; only plain files named exactly as a backup names
// them, never a link or a name of another pattern. The mark goes last, under its lock.
void RemoveLeftovers(const std::string& target) {
  const fs::path targetPath(target);
  const std::string dir = targetPath.has_parent_path() ? targetPath.parent_path().string() : ".";
  const std::string targetName = targetPath.filename().string();
  std::map<std::string, std::vector<std::string>> byMark; // mark -> its other files
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const std::string mark = MarkOf(targetName, name);
    if (mark.empty()) continue;
    std::vector<std::string>& files = byMark[mark];
    if (name != mark) files.push_back(name);
  }
  for (const auto& [mark, files] : byMark) {
    const std::string markPath = Join(dir, mark);
    int lockFd = -1;
    if (MarkHeld(markPath, &lockFd)) continue;
    for (const std::string& name : files)
      if (const std::string path = Join(dir, name); IsPlainFile(path)) ::unlink(path.c_str());
    if (lockFd >= 0) {
      if (IsPlainFile(markPath)) ::unlink(markPath.c_str());
      ::close(lockFd);
    }
  }
}

// A new mark beside target, locked: its path and descriptor. A mark that a leftover
// removal of another backup took away between its making and its locking is made anew.
std::pair<std::string, int> NewMark(const std::string& target) {
  for (;;) {
    std::string path = target + MarkInfix + std::string(RandomPart, 'X');
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
      throw EBackupFailed(TBackupFailure::Create,
                          "cannot create " + path + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX) != 0) {
      const int code = errno;
      ::close(fd);
      ::unlink(path.c_str());
      throw EBackupFailed(TBackupFailure::Create,
                          "cannot lock " + path + ": " + std::strerror(code));
    }
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      return {path, fd};
    ::close(fd);
  }
}

} // namespace

const std::vector<std::string>& FileNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const char* tableName : ArchiveTables) {
      const Schema::TTable* table = Schema::FindTable(tableName);
      if (!table) throw std::logic_error(std::string("no table ") + tableName);
      std::vector<std::string> files = table->FileNames();
      // The exchange-rate table's data file comes first.
      if (table->Name == "MNB_Arfolyam") std::rotate(files.begin(), files.end() - 1, files.end());
      list.insert(list.end(), files.begin(), files.end());
    }
    return list;
  }();
  return names;
}

int WriteBackup(const std::string& dataDir, const std::string& target,
                const std::function<void(const std::string& name, int added)>& progress) {
  if (IsDatabaseFile(dataDir, target))
    throw EBackupFailed(TBackupFailure::Create, target + " is a file of the database");
  RemoveLeftovers(target);
  // The archive is built under a temporary name beside the target, next to its mark.
  const auto [mark, markFd] = NewMark(target);
  const std::string temporary = mark + ".zip";
  const auto release = [&, mark = mark, markFd = markFd] {
    ::unlink(mark.c_str());
    ::close(markFd);
  };
  int added = 0;
  try {
    std::unique_ptr<TZipWriter> writer;
    try {
      writer = std::make_unique<TZipWriter>(temporary);
    } catch (const EZipError& error) {
      throw EBackupFailed(TBackupFailure::Open, error.what());
    }
    try {
      for (const std::string& name : FileNames()) {
        if (progress) progress(name, added);
        writer->AddFile(LivePath(dataDir, name), name);
        ++added;
      }
      writer->Close();
    } catch (const EZipError& error) {
      throw EBackupFailed(TBackupFailure::Add, error.what());
    }
    if (!SyncFile(temporary) || ::rename(temporary.c_str(), target.c_str()) != 0)
      throw EBackupFailed(TBackupFailure::Add,
                          "cannot put the archive at " + target + ": " + std::strerror(errno));
  } catch (...) {
    ::unlink(temporary.c_str());
    release();
    throw;
  }
  release();
  SyncDirectory(fs::path(target).parent_path().string());
  return added;
}

void Restore(const std::string& dataDir, const std::string& archive, uint64_t entrySizeCap,
             const std::function<void(int renamed)>& afterRename) {
  FinishPendingRestore(dataDir);
  WriteNote(dataDir, archive);
  auto invalid = [](const std::string& reason) {
    return ERestoreFailed(TRestoreFailure::InvalidArchive, reason);
  };

  std::unique_ptr<TZipReader> reader;
  try {
    reader = std::make_unique<TZipReader>(archive);
  } catch (const EZipError& error) {
    throw invalid(error.what());
  }
  // Exactly the database's files, each once, plain and within the cap; anything else in
  // the archive refuses it whole.
  std::map<std::string, std::string> expected; // folded name -> schema spelling
  for (const std::string& name : FileNames())
    expected.emplace(Folded(name), name);
  const std::vector<TZipEntry>& entries = reader->Entries();
  std::vector<std::string> targets(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const TZipEntry& entry = entries[i];
    const auto found = expected.find(Folded(entry.Name));
    if (found == expected.end()) throw invalid("unexpected entry " + entry.Name);
    if (entry.IsLink || entry.IsDirectory) throw invalid("no plain file: " + entry.Name);
    if (entry.Size > entrySizeCap) throw invalid("too large: " + entry.Name);
    targets[i] = found->second;
    expected.erase(found);
  }
  if (!expected.empty()) throw invalid("missing entry " + expected.begin()->second);
  // The declared sizes bound what is inflated (no entry gives more than it declares), so
  // an archive beyond the total cap is refused before anything is read.
  uint64_t total = 0;
  for (const TZipEntry& entry : entries)
    total += entry.Size;
  std::error_code sizeError;
  const uint64_t archiveSize = fs::file_size(archive, sizeError);
  if (sizeError) throw invalid("cannot read the size of " + archive);
  if (total > TotalSizeCap(dataDir, archiveSize))
    throw invalid("the entries inflate to " + std::to_string(total) + " bytes");
  try {
    reader->Test(entrySizeCap);
  } catch (const EZipError& error) {
    throw invalid(error.what());
  }
  if (afterRename) afterRename(0);

  const std::string staging = Join(dataDir, StagingName);
  RemoveQuietly(staging);
  try {
    if (::mkdir(staging.c_str(), 0700) != 0)
      throw ERestoreFailed(TRestoreFailure::Extraction,
                           "cannot create " + staging + ": " + std::strerror(errno));
    const mode_t mode = FileModeOf(dataDir);
    const auto settle = [mode](const std::string& path) {
      if (::chmod(path.c_str(), mode) != 0)
        throw ERestoreFailed(TRestoreFailure::Extraction,
                             "cannot set the mode of " + path + ": " + std::strerror(errno));
    };
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string path = Join(staging, targets[i]);
      reader->Extract(i, path, entrySizeCap);
      settle(path);
    }
    // What the start-up takes in of an earlier version's tables, the restore takes in too,
    // brought to the current form here: the files committed are the current ones. The
    // files the remaking wrote get the mode and are made durable; one it removed is missing
    // and the check below refuses the staged files for it.
    if (TakeInEarlierLayout(staging))
      for (const std::string& name : FileNames()) {
        const std::string path = Join(staging, name);
        if (!Exists(path)) continue;
        settle(path);
        if (!SyncFile(path))
          throw ERestoreFailed(TRestoreFailure::Extraction, "cannot write " + path);
      }
    SyncDirectory(staging);
    // Names are not enough: the staged files must be the program's database, sound.
    const std::string problem = StagedProblem(staging);
    if (!problem.empty()) throw invalid(problem);
    WriteCommitMark(dataDir);
  } catch (const EZipError& error) {
    RemoveQuietly(staging);
    throw ERestoreFailed(TRestoreFailure::Extraction, error.what());
  } catch (...) {
    RemoveQuietly(staging);
    throw;
  }
  CarryOut(dataDir, afterRename);
}

void CompleteRestore(const std::string& dataDir) {
  Complete(dataDir);
}

void UndoRestore(const std::string& dataDir) {
  if (::rename(Join(dataDir, CommitName).c_str(), Join(dataDir, UndoName).c_str()) != 0 &&
      !Exists(Join(dataDir, UndoName)))
    throw ERestoreFailed(TRestoreFailure::Extraction, "cannot mark the restore for undoing: " +
                                                          std::string(std::strerror(errno)));
  SyncDirectory(dataDir);
  PutBack(dataDir);
}

bool RestorePending(const std::string& dataDir) {
  for (const char* name : {StagingName, ReplacedName, CommitName, UndoName})
    if (Exists(Join(dataDir, name))) return true;
  return Exists(Join(dataDir, CommitName) + "-new");
}

std::optional<TRestoreNote> ParseRestoreNote(std::string_view bytes) {
  const std::string_view head = NoteHead;
  if (!bytes.starts_with(head)) return std::nullopt;
  bytes.remove_prefix(head.size());
  const size_t end = bytes.find('\n');
  if (end == std::string_view::npos || end == 0 || end > 18) return std::nullopt;
  TRestoreNote note;
  for (char c : bytes.substr(0, end)) {
    if (c < '0' || c > '9') return std::nullopt;
    note.Size = note.Size * 10 + (c - '0');
  }
  note.Archive = std::string(bytes.substr(end + 1));
  return note;
}

std::optional<TRestoreNote> PendingRestoreNote(const std::string& dataDir) {
  for (const bool completed : {true, false}) {
    const std::string path = Join(dataDir, completed ? NoteDoneName : NoteName);
    // A note is a few hundred bytes; a larger file of that name is none.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    std::string bytes(8192, '\0');
    struct stat info {};
    const ssize_t read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
                             ? ::read(fd, bytes.data(), bytes.size())
                             : -1;
    ::close(fd);
    if (read < 0 || size_t(read) == bytes.size()) return std::nullopt;
    bytes.resize(size_t(read));
    std::optional<TRestoreNote> note = ParseRestoreNote(bytes);
    if (note) note->Completed = completed;
    return note;
  }
  return std::nullopt;
}

void ForgetRestoreNote(const std::string& dataDir) {
  ::unlink(Join(dataDir, NoteName).c_str());
  ::unlink(Join(dataDir, NoteDoneName).c_str());
  SyncDirectory(dataDir);
}

bool IsDatabaseFile(const std::string& dataDir, const std::string& path) {
  const fs::path target = fs::path(path).lexically_normal();
  struct stat directory {
  }, data{};
  const std::string parent = target.has_parent_path() ? target.parent_path().string() : ".";
  if (::stat(parent.c_str(), &directory) != 0 || ::stat(dataDir.c_str(), &data) != 0)
    return false; // another directory, or none: the backup's own creation fails there
  if (directory.st_dev != data.st_dev || directory.st_ino != data.st_ino) return false;
  // In the database directory only a new file or an earlier archive may be written.
  const std::string name = target.filename().string();
  for (const std::string& file : FileNames())
    if (Folded(file) == Folded(name)) return true;
  if (!Exists(target.string())) return name.empty() || name[0] == '.';
  struct stat info {};
  return ::lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
         !Folded(name).ends_with(".zip");
}

void FinishPendingRestore(const std::string& dataDir) {
  if (Exists(Join(dataDir, UndoName))) {
    PutBack(dataDir);
    return;
  }
  if (CommitMarkPresent(dataDir)) {
    CarryOut(dataDir, {});
    Complete(dataDir);
    return;
  }
  ::unlink((Join(dataDir, CommitName) + "-new").c_str());
  ::unlink(Join(dataDir, CommitName).c_str());
  RemoveQuietly(Join(dataDir, StagingName));
  RemoveQuietly(Join(dataDir, ReplacedName));
}

} // namespace DatabaseArchive
