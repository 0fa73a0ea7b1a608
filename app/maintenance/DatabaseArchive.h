// The program database as one ZIP archive: the fixed list of its 140 files, writing them
// into an archive that replaces its target only when complete, and restoring them from an
// archive all or nothing.
//
// A restore first checks the archive whole (every entry's CRC, exactly the database's
// files, each once, plain names, no links, each entry within the size cap and all of them
// within the total cap), then extracts the entries into a staging directory inside the
// database directory with the directory's own file mode, brings an earlier version's
// tables to the current form as the start-up does (a Stat_tmp with 32-bit sums is remade),
// and checks them as a database (the schema's tables, columns and indexes, and the
// engine's check of every table). Only
// then it commits: it writes the commit mark and moves each live file aside and the staged
// one in its place. The caller reopens the tables and ends the restore with
// CompleteRestore, or, when the restored tables do not open, puts the replaced files back
// with UndoRestore. A restore cut short before the mark leaves the live files untouched
// (the next FinishPendingRestore removes the staging directory); one cut short after it is
// carried to its end by FinishPendingRestore, and an undo cut short is carried to its end
// the same way.
//
// Files in the database directory during a restore:
//   ".ormidal-restore/<file>"     staged entries, written with O_EXCL and fsync'd
//   ".ormidal-restore-old/<file>" the live files the restore replaced
//   ".ormidal-restore.commit"     the commit mark, the text "ORMIDAL RESTORE\n", written as
//                                 ".ormidal-restore.commit-new" and renamed into place
//   ".ormidal-restore.undo"       the commit mark renamed: the replaced files go back
//   ".ormidal-restore.note"       the restore's note for the backup log, written before
//                                 anything else: "ORMIDAL RESTORE NOTE\n", the archive's
//                                 size in decimal, "\n", the archive's name to the end
//   ".ormidal-restore.note-done"  the note renamed once the restore completed
// The note stays until the restore's row is in the backup log (ForgetRestoreNote): a restore
// cut short by a kill is logged by the next start, completed or not.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace DatabaseArchive {

// The 140 file names in archive order: table by table (MNB_Arfolyam first), per table its
// index files in name order, then its blob, memo and data file; MNB_Arfolyam's data file
// precedes its index file.
const std::vector<std::string>& FileNames();

// Why a backup failed.
enum class TBackupFailure { Create, Open, Add };
class EBackupFailed : public std::runtime_error {
public:
  EBackupFailed(TBackupFailure failure, const std::string& reason)
      : std::runtime_error(reason), Failure(failure) {}
  TBackupFailure Failure;
};

// Writes the files of dataDir into a new archive at target: a temporary file beside the
// target, renamed over it when complete (an earlier archive stays as it was on any
// failure, and no partial file is left). What a backup to the same target left when it was
// killed is removed first: only files named as a backup names its own, and none of a
// backup still running (each holds a lock on its mark). A database file that is a link or no
// regular file is refused, never followed. A target that IsDatabaseFile refuses fails as Create.
// progress runs before each file with its name and the number added so far. Answers the
// number of files added; throws EBackupFailed.
int WriteBackup(const std::string& dataDir, const std::string& target,
                const std::function<void(const std::string& name, int added)>& progress);

// Why a restore failed.
enum class TRestoreFailure { InvalidArchive, Extraction };
class ERestoreFailed : public std::runtime_error {
public:
  ERestoreFailed(TRestoreFailure failure, const std::string& reason)
      : std::runtime_error(reason), Failure(failure) {}
  TRestoreFailure Failure;
};

// The largest entry a restore accepts by default (declared and inflated).
inline constexpr uint64_t DefaultEntrySizeCap = uint64_t(8) << 30;
// The entries of an archive may declare together at most TotalSizeRatio times the
// archive's size, or TotalSizeFloor when that is more, and never more than the free space
// of the database's disk.
inline constexpr uint64_t TotalSizeRatio = 256;
inline constexpr uint64_t TotalSizeFloor = uint64_t(64) << 20;

// Restores the 140 files of the archive into dataDir, all or nothing; throws
// ERestoreFailed, the live files unchanged (InvalidArchive also for staged files that are
// not a sound database of the program). On success the replaced files are kept until
// CompleteRestore or UndoRestore. afterRename runs with 0 once the archive is checked and
// then after each renamed file (a test's kill points).
void Restore(const std::string& dataDir, const std::string& archive,
             uint64_t entrySizeCap = DefaultEntrySizeCap,
             const std::function<void(int renamed)>& afterRename = {});

// Ends a restore whose tables opened: the replaced files and the mark go.
void CompleteRestore(const std::string& dataDir);
// Puts the files a restore replaced back in place; throws ERestoreFailed when a file
// cannot be moved (the next FinishPendingRestore carries the undo on).
void UndoRestore(const std::string& dataDir);

// Completes a restore cut short after its commit (or an undo cut short), or removes the
// staged files of one cut short before it. Runs before the database is opened, holding
// the database alone.
void FinishPendingRestore(const std::string& dataDir);
// Whether dataDir holds anything of a restore (staged or replaced files, a mark), which
// FinishPendingRestore would deal with.
bool RestorePending(const std::string& dataDir);

// A restore's note: the archive, its size, and whether the restore completed.
struct TRestoreNote {
  std::string Archive;
  int64_t Size = 0;
  bool Completed = false;
};
// The note in bytes; nothing when they are not one.
std::optional<TRestoreNote> ParseRestoreNote(std::string_view bytes);
// The note a restore left in dataDir whose row is not in the log yet (ask after
// FinishPendingRestore); nothing when there is none or it cannot be read.
std::optional<TRestoreNote> PendingRestoreNote(const std::string& dataDir);
// The restore's row is in the log: its note goes.
void ForgetRestoreNote(const std::string& dataDir);

// Whether writing an archive at path would replace a file of the database in dataDir: in
// that directory only a new name or an earlier archive (a regular file named *.zip) may
// be written, never a table's file, a lock file, a log or the restore's own files.
bool IsDatabaseFile(const std::string& dataDir, const std::string& path);

} // namespace DatabaseArchive
