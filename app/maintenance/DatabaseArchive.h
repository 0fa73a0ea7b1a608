// The program database as one ZIP archive: the fixed list of its 140 files, writing them
// into an archive that replaces its target only when complete, and restoring them from an
// archive all or nothing.
//
// A restore first checks the archive whole (every entry's CRC, exactly the database's
// files, each once, plain names, no links, within the size cap), then extracts the entries
// into a staging directory inside the database directory and, only when every one is
// complete and on disk, commits: it writes the commit mark, renames the staged files over
// the live ones and removes the mark. A restore cut short before the mark leaves the live
// files untouched (the next FinishPendingRestore removes the staging directory); one cut
// short after it is carried to its end by FinishPendingRestore.
//
// Files in the database directory during a restore:
//   ".ormidal-restore/<file>"   staged entries, written with O_EXCL and fsync'd
//   ".ormidal-restore.commit"   the commit mark, the text "ORMIDAL RESTORE\n", written as
//                               ".ormidal-restore.commit-new" and renamed into place
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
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
// failure, and no partial file is left). progress runs before each file with its name and
// the number added so far. Answers the number of files added; throws EBackupFailed.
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

// Restores the 140 files of the archive into dataDir, all or nothing; throws
// ERestoreFailed, the live files unchanged. afterRename runs after each renamed file (a
// test's kill point).
void Restore(const std::string& dataDir, const std::string& archive,
             uint64_t entrySizeCap = DefaultEntrySizeCap,
             const std::function<void(int renamed)>& afterRename = {});

// Completes a restore cut short after its commit, or removes the staged files of one cut
// short before it. Runs before the database is opened.
void FinishPendingRestore(const std::string& dataDir);

} // namespace DatabaseArchive
