// Restructuring a table by copying (AlterTable) and the alter plan that makes its file
// swap survive a kill.
//
// The order of a restructure:
//   1. the old table is held exclusively (other sessions can neither read nor write it)
//      for the whole run, until the new table has taken its place;
//   2. the new table is created as "~" + name with the new definitions and the records are
//      copied; a failure or a stop deletes the new table, the old one is untouched;
//   3. the new table is flushed and closed, and the alter plan is written beside the table
//      ("<table>.alter", written whole under a temporary name and then renamed);
//   4. the plan is carried out: each file of the new table is renamed to the final name
//      (a file of that name, the old one, is deleted first), then the old files that no
//      new file replaced are deleted, then the plan is removed;
//   5. the old table is closed and the new one opened into the relation's slot.
// Every step of 4 can be repeated: a rename whose source is gone is done, a file already
// deleted stays deleted. The catalog carries out a plan it finds before it opens the table
// (FinishAlter), so a kill leaves either the old table (no plan yet) or the new one.
//
// A plan is held by its owner from its writing to its removal (TQvlHeldPlan): another
// catalog that finds a plan takes the lock on its first byte before it reads it, and
// carries out only a plan whose lock it got (its owner was killed), holding the lock until
// the plan is removed, so that two such catalogs never carry one plan out at once. A plan
// whose lock is held is its owner's to finish: the finder waits for it to go.
//
// Plan layout (text, one item a line, '\n' ends every line):
//   "QVLALTER"
//   "R" TAB from TAB to       a file of the new table and its final name
//   "D" TAB file             an old file no new file replaces
//   "END"                    the plan is complete
#include "OsFile.h"
#include "OsTime.h"
#include "QvlAccessor.h"
#include "QvlBaseTable.h"
#include "QvlCatalog.h"
#include "QvlCatalogPlan.h"
#include "QvlColumnDefs.h"
#include "QvlIndexDefs.h"
#include "QvlIndexFile.h"
#include "QvlIndexKeys.h"
#include "QvlNamedDefs.h"
#include "QvlServices.h"
#include "hvDelCompat.h"
#include "hvFileSystem.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <map>

namespace {

constexpr int32_t MaxAlterPlanSize = 1 << 20;

bool IsIdentStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || std::isdigit(c); }

// Replaces every identifier of text found in renames (letter case ignored) by its new
// name in one pass, so that swapped names (A to B, B to A) come out right. Quoted texts
// stay as they are.
std::string RenameIdentifiers(const std::string& text,
                              const std::vector<std::pair<std::string, std::string>>& renames) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\'' || c == '"') {
      const size_t end = text.find(char(c), i + 1);
      const size_t stop = end == std::string::npos ? text.size() : end + 1;
      out.append(text, i, stop - i);
      i = stop;
    } else if (IsIdentStart(c)) {
      size_t j = i;
      while (j < text.size() && IsIdentChar(static_cast<unsigned char>(text[j])))
        ++j;
      const std::string word = text.substr(i, j - i);
      const std::string* replacement = nullptr;
      for (const auto& [from, to] : renames)
        if (DefaultCompareText(word, from) == 0) replacement = &to;
      out += replacement ? *replacement : word;
      i = j;
    } else {
      out += char(c);
      ++i;
    }
  }
  return out;
}

std::string ReadWholeFile(ThvFileSystem& fs, int32_t handle, bool& ok) {
  ok = false;
  const int64_t size = fs.GetFileSize(handle);
  std::string bytes;
  if (size >= 0 && size <= MaxAlterPlanSize) {
    bytes.resize(size_t(size));
    ok = fs.FileRead(handle, 0, bytes.data(), int32_t(size)) == int32_t(size);
  }
  return bytes;
}

// What a look at a plan file of another's found.
enum class TPlanLook { Free, Held, Gone, Failed };

// Opens the plan file at path and takes its lock. Free: the handle is open and the plan
// ours to carry out (nobody holds it, the name still names the file locked); Held: its
// owner holds it (its exclusive share keeps the file from being opened, or its lock);
// Gone: no file of that name (any more); Failed: it cannot be opened or locked.
TPlanLook TakePlan(ThvFileSystem& fs, const std::string& path, bool lockable, int32_t& handle) {
  handle = fs.OpenFile(path, fmOpenReadWrite | fmShareDenyNone);
  if (!ThvFileSystem::IsValidHandle(handle)) {
    const int32_t error = fs.LastError();
    if (error == OS_ERROR_SHARING_VIOLATION) return TPlanLook::Held;
    if (error == OS_ERROR_FILE_NOT_FOUND || error == OS_ERROR_PATH_NOT_FOUND)
      return TPlanLook::Gone;
    return TPlanLook::Failed;
  }
  if (!lockable) return TPlanLook::Free;
  const int32_t locked = fs.LockFile(handle, 0, 1, true);
  TPlanLook look = TPlanLook::Free;
  if (locked == 0)
    look = TPlanLook::Held;
  else if (locked < 0)
    look = TPlanLook::Failed;
  // Its owner removed it (done) or another finished it while this handle waited: what
  // stands under the name now, if anything, is looked at afresh.
  else if (!fs.IsFileNamed(handle, path))
    look = TPlanLook::Gone;
  if (look != TPlanLook::Free) {
    fs.CloseFile(handle);
    handle = -1;
  }
  return look;
}

// Deletes every file of the directory whose name is stem followed by '.', '!' or '-'.
bool RemoveWorkingFiles(ThvFileSystem& fs, const std::string& prefix, const std::string& stem) {
  std::vector<std::string> names;
  ThvFindFileRec rec;
  for (int32_t r = fs.FindFirstFile(prefix + "*", faAnyFile & ~faDirectory, rec); r == 0;
       r = fs.FindNextFile(rec)) {
    if ((rec.Attr & faDirectory) != 0 || rec.Name.size() <= stem.size()) continue;
    const char next = rec.Name[stem.size()];
    if ((next == '.' || next == '!' || next == '-') &&
        DefaultCompareText(rec.Name.substr(0, stem.size()), stem) == 0)
      names.push_back(rec.Name);
  }
  fs.FindFileClose(rec);
  bool ok = true;
  for (const std::string& name : names)
    if (!fs.DeleteFile(prefix + name)) ok = false;
  return ok;
}

// Deletes a plan file taken with TakePlan and lets its handle go: after the delete when the
// handle holds the plan's lock (nobody takes the name meanwhile), before it otherwise (a
// container deletes no open file).
bool DeleteTakenPlan(ThvFileSystem& fs, const std::string& path, int32_t handle, bool lockable) {
  if (!lockable) fs.CloseFile(handle);
  const bool deleted = fs.DeleteFile(path);
  if (lockable) fs.CloseFile(handle);
  return deleted;
}

} // namespace

bool ParseAlterPlan(const std::string& text, TQvlAlterPlan& plan) {
  plan = {};
  if (text.size() > size_t(MaxAlterPlanSize)) return false;
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    const size_t end = text.find('\n', from);
    if (end == std::string::npos) return false; // a line cut short
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  if (lines.size() < 2 || lines.front() != "QVLALTER" || lines.back() != "END") return false;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.size() < 3 || line[1] != '\t') return false;
    const std::string rest = line.substr(2);
    if (line[0] == 'R') {
      if (!plan.Deletes.empty()) return false; // renames come first, as they are carried out
      const size_t tab = rest.find('\t');
      if (tab == std::string::npos || tab == 0 || tab + 1 >= rest.size() ||
          rest.find('\t', tab + 1) != std::string::npos)
        return false;
      plan.Renames.emplace_back(rest.substr(0, tab), rest.substr(tab + 1));
    } else if (line[0] == 'D') {
      if (rest.find('\t') != std::string::npos) return false;
      plan.Deletes.push_back(rest);
    } else {
      return false;
    }
  }
  return true;
}

std::string FormatAlterPlan(const TQvlAlterPlan& plan) {
  std::string text = "QVLALTER\n";
  for (const auto& [from, to] : plan.Renames)
    text += "R\t" + from + "\t" + to + "\n";
  for (const std::string& file : plan.Deletes)
    text += "D\t" + file + "\n";
  return text + "END\n";
}

// Every step may be repeated after a kill.
bool ApplyAlterPlan(ThvFileSystem& fs, const TQvlAlterPlan& plan) {
  bool ok = true;
  for (const auto& [from, to] : plan.Renames) {
    if (!fs.FileExists(from)) continue; // renamed before
    if (fs.FileExists(to) && !fs.DeleteFile(to)) {
      ok = false;
      continue;
    }
    if (!fs.RenameFile(from, to)) ok = false;
  }
  for (const std::string& file : plan.Deletes)
    if (fs.FileExists(file) && !fs.DeleteFile(file)) ok = false;
  return ok;
}

bool WriteAlterPlan(ThvFileSystem& fs, const std::string& path, const TQvlAlterPlan& plan,
                    bool durable, bool lockable, TQvlHeldPlan& held) {
  held.Release();
  held.Busy = false;
  const std::string text = FormatAlterPlan(plan);
  const std::string temporary = path + "-new";
  int32_t handle = -1;
  for (int attempt = 0; attempt < 3 && !ThvFileSystem::IsValidHandle(handle); ++attempt) {
    handle = fs.CreateNewFile(temporary);
    // A finder may open a name the moment it is made, before its exclusive share is
    // taken: that create is refused as shared, and tried again.
    const int32_t error = fs.LastError();
    if (ThvFileSystem::IsValidHandle(handle) ||
        (error != OS_ERROR_ALREADY_EXISTS && error != OS_ERROR_FILE_EXISTS &&
         error != OS_ERROR_SHARING_VIOLATION))
      break;
    // A plan left half written by a killed writer was never carried out: it goes. One
    // another catalog is writing is its own.
    int32_t other = -1;
    const TPlanLook look = TakePlan(fs, temporary, lockable, other);
    if (look == TPlanLook::Held) {
      held.Busy = true;
      return false;
    }
    if (look == TPlanLook::Failed) return false;
    if (look == TPlanLook::Free && !DeleteTakenPlan(fs, temporary, other, lockable)) return false;
  }
  if (!ThvFileSystem::IsValidHandle(handle)) return false;
  // Nobody else can have opened the new file (it is open with the exclusive share): the
  // lock is granted at once and held until the plan is removed.
  bool written = !lockable || fs.LockFile(handle, 0, 1, true) == 1;
  written = written &&
            fs.FileWrite(handle, 0, text.data(), int32_t(text.size())) == int32_t(text.size()) &&
            (!durable || fs.FileFlush(handle));
  // Without a lock nothing is held: the file closes before its rename, as a container
  // renames no open file.
  if (!lockable) {
    fs.CloseFile(handle);
    handle = -1;
  }
  if (!written || !fs.RenameFile(temporary, path)) {
    // A plan of that name in the way is another's, at work or left by a kill.
    if (written && fs.FileExists(path)) {
      int32_t other = -1;
      if (TakePlan(fs, path, lockable, other) == TPlanLook::Held)
        held.Busy = true;
      else if (ThvFileSystem::IsValidHandle(other))
        fs.CloseFile(other);
    }
    fs.DeleteFile(temporary);
    if (ThvFileSystem::IsValidHandle(handle)) fs.CloseFile(handle);
    return false;
  }
  held.FFileSystem = &fs;
  held.FPath = path;
  held.FHandle = handle;
  held.FPlan = plan;
  return true;
}

bool TQvlHeldPlan::Finish() {
  if (!FFileSystem) return false;
  const bool done = ApplyAlterPlan(*FFileSystem, FPlan) && FFileSystem->DeleteFile(FPath);
  Release();
  return done;
}

bool TQvlHeldPlan::Remove() {
  if (!FFileSystem) return true;
  if (!FFileSystem->DeleteFile(FPath)) return false;
  Release();
  return true;
}

void TQvlHeldPlan::Release() {
  // The lock goes with the handle; the plan was removed first, or stays for the next open.
  if (FFileSystem && ThvFileSystem::IsValidHandle(FHandle)) FFileSystem->CloseFile(FHandle);
  FFileSystem = nullptr;
  FHandle = -1;
  FPath.clear();
  FPlan = {};
}

TQvlCatalog::TPlanState TQvlCatalog::FinishAlter(ThvFileSystem& fileSystem,
                                                 const std::string& tableStem) {
  const std::string path = tableStem + AlterPlanExt;
  const bool lockable = PlansLockable();
  // A plan removed, or finished by another, while it was looked at is looked for again; the
  // bound only keeps a name that changes hands without end from holding the caller.
  for (int look = 0; look < 16; ++look) {
    const std::vector<bool> there = fileSystem.FilesExist({path + "-new", path});
    int32_t handle = -1;
    if (there[0]) {
      // A plan being written by a writer killed before its rename was never carried out:
      // the old table is whole. One still being written is its writer's.
      const TPlanLook state = TakePlan(fileSystem, path + "-new", lockable, handle);
      if (state == TPlanLook::Held) return TPlanState::Held;
      if (state == TPlanLook::Free) DeleteTakenPlan(fileSystem, path + "-new", handle, lockable);
    }
    if (!there[1]) return TPlanState::None;
    const TPlanLook state = TakePlan(fileSystem, path, lockable, handle);
    if (state == TPlanLook::Gone) continue;
    if (state == TPlanLook::Held) return TPlanState::Held;
    if (state == TPlanLook::Failed) return TPlanState::Failed;
    bool read = false;
    const std::string text = ReadWholeFile(fileSystem, handle, read);
    if (OnMoment) OnMoment("plan taken");
    // Without a lock the handle holds nothing, and a container deletes no open file.
    if (!lockable) {
      fileSystem.CloseFile(handle);
      handle = -1;
    }
    TQvlAlterPlan plan;
    // A plan is renamed into place whole; one that does not parse is not ours to follow.
    const bool done = read && ParseAlterPlan(text, plan) && ApplyAlterPlan(fileSystem, plan) &&
                      fileSystem.DeleteFile(path);
    if (ThvFileSystem::IsValidHandle(handle)) fileSystem.CloseFile(handle);
    return done ? TPlanState::None : TPlanState::Failed;
  }
  return TPlanState::Failed;
}

int16_t TQvlCatalog::FinishOthersPlan(ThvFileSystem& fileSystem, const std::string& tableStem,
                                      const std::string& tableName) {
  // At least a moment even without a locking time-out: a creation's plan stands for a few
  // milliseconds.
  constexpr uint32_t LeastWaitMs = 100;
  const uint32_t waitMs =
      std::max<uint32_t>(uint32_t(std::max(FServices->LockingTimeout, 0)), LeastWaitMs);
  const uint32_t start = OsTickCount();
  for (;;) {
    const TPlanState state = FinishAlter(fileSystem, tableStem);
    if (state == TPlanState::None) return 0;
    if (state == TPlanState::Failed) return RecordError(3, {tableStem + AlterPlanExt});
    if (OsTickCount() - start >= waitMs) return RecordError(103, {tableName});
    OsSleep(2 + RandomNumber() % 5);
  }
}

int16_t TQvlCatalog::AlterTable(TQvlRltnIdx rltnIdx, const std::string& language,
                                TQvlEncryptionMethod newEncryptionMethod,
                                const std::string& newKey, int16_t newLevel, int32_t capacity,
                                TQvlColumnDefs& columnDefs, TQvlNamedDefs* keyDefs,
                                TQvlNamedDefs* checkDefs, TQvlNamedDefs* foreignKeyDefs,
                                const TQvlTransferVector& transfer, const TQvlProgFun& progFun) {
  const TQvlTablesChange noted{*this};
  auto* old = dynamic_cast<TQvlBaseTable*>(GetRelation(rltnIdx));
  if (!old || (old->Rights() & (tarAppend | tarEdit | tarIndex)) !=
                  (tarAppend | tarEdit | tarIndex)) {
    TQvlRelation* relation = GetRelation(rltnIdx);
    return RecordError(66, {relation ? relation->StdName() : std::to_string(rltnIdx)});
  }
  if (GetRelationCount() + 2 > QvlMaxRltnIdx) return RecordError(94, TQvlArgs{});
  if (CheckNotInUse(rltnIdx) < 0) {
    CloseUnneededTables(false, false);
    if (CheckNotInUse(rltnIdx) < 0) return RecordError(175, {old->StdName()});
  }
  if (newLevel < 1 || newLevel > 6) newLevel = 6;
  // Held until the new table has taken the old one's place.
  int16_t r = old->BeginExclusive();
  if (r < 0) return r;

  const std::string oldFile = old->FileName();
  const uint16_t rights = old->Rights();
  const bool isRelFile = old->IsRelFile;
  const std::string oldKey = FTableKeys[size_t(rltnIdx)];
  const std::string key =
      newEncryptionMethod == temNone ? newKey : !newKey.empty() ? newKey : oldKey;
  const std::string dir = ExtractFileDir(oldFile);
  const std::string title = ExtractFileTitle(ExtractFileName(oldFile));
  const std::string prefix = dir.empty() ? std::string() : IncludeTrailingPathDelimiter(dir);
  const char* ext = newLevel >= 6 ? ".qvlt" : isRelFile ? ".rel" : ".dat";
  const std::string workingPath = prefix + "~" + title + ext;
  const std::string finalStem = prefix + title;
  ThvFileSystem* fs = old->FileSystem();
  auto fail = [&](int16_t code) {
    old->EndExclusive();
    return code;
  };
  if (!fs) return fail(RecordError(3, {oldFile}));

  // A working table left by an earlier attempt goes, whole or half made: every file of
  // its name (data, index, memo, blob files, journals and flush mark).
  if (!RemoveWorkingFiles(*fs, prefix, "~" + title))
    return fail(RecordError(155, {prefix + "~" + title}));

  // The user indexes of the old table, with the columns the transfer renames renamed.
  std::vector<std::pair<std::string, std::string>> renames;
  for (int16_t i = 1; i <= transfer.Size; ++i) {
    const int16_t from = transfer.FieldNos[0][i], to = transfer.FieldNos[1][i];
    if (from < 1 || from > old->ColumnCount() || to < 1 || to > columnDefs.Count()) continue;
    const std::string oldName = old->GetFieldName(from);
    const std::string newName = columnDefs.GetColumnDef(to - 1)->Name;
    if (DefaultCompareText(oldName, newName) != 0) renames.emplace_back(oldName, newName);
  }
  TQvlNamedDefs indexDefs;
  for (TQvlIndexNo i = 0; i < old->GetIndexCount(); ++i) {
    TQvlIndexFile* file = old->GetIndexFile(i);
    if (!file || file->Kind() != tikUser || !old->CheckIndexOpen(i, false)) continue;
    const std::string spec =
        RenameIdentifiers(old->GetIndexSpecification(i, true, false, 0, false), renames);
    indexDefs.Add(new TQvlSortDef(file->Name(), spec, file->Unique(), false));
  }
  for (int32_t c = 0; c < columnDefs.Count(); ++c)
    if (auto* id = dynamic_cast<TQvlRecordIdColumnDef*>(columnDefs.GetColumnDef(c)))
      id->IndexSpec = RenameIdentifiers(id->IndexSpec, renames);

  // Below level 4 the working table's index files are named after their indexes alone
  // ("name.$$i"): those an earlier attempt left go too.
  for (int32_t i = 0; i < indexDefs.Count(); ++i) {
    const std::string file =
        CalcIndexFileName(newLevel, prefix, "~" + title, indexDefs.GetItem(i)->Name());
    if (fs->FileExists(file) && !fs->DeleteFile(file)) return fail(RecordError(155, {file}));
  }

  r = CreateTable(workingPath, language, newEncryptionMethod, key, newLevel, capacity, columnDefs,
                  keyDefs, checkDefs, foreignKeyDefs, &indexDefs, rfmList, old);
  if (r < 0) return fail(r);
  // The new table is this session's alone until it replaces the old one.
  const TQvlRltnIdx working =
      OpenTableFile(workingPath, key, 15 | qrExclusive, true, false, true, false);
  if (working <= 0) {
    DeleteTable(workingPath, key, rfmNone, {});
    return fail(working < 0 ? working : RecordError(37, {workingPath}));
  }
  auto* fresh = dynamic_cast<TQvlBaseTable*>(GetRelation(working));
  auto discard = [&](int16_t code) {
    const std::unique_ptr<EQvlEngine> kept = FServices->CreateLastErrorExc();
    DeleteTable(working, rfmNone, {}, true);
    if (kept) FServices->SetLastError(*kept);
    return fail(code);
  };

  GetAccessor(rltnIdx)->SetAccess(QvlRecordNoAccess, false);
  bool stopped = false;
  TQvlProgFun watch;
  if (progFun)
    watch = [&](int32_t done, int32_t total) {
      const int32_t answer = progFun(done, total);
      if (answer == 1) stopped = true;
      return answer;
    };
  const int32_t moved = TransferRelation(rltnIdx, working, transfer, nullptr, false, watch);
  if (moved < 0) return discard(int16_t(moved));
  if (stopped) return discard(RecordError(114, TQvlArgs{}));

  // The new table is complete on disk before anything of the old one is touched.
  std::vector<std::string> newFiles, oldFiles;
  r = fresh->Flush(0);
  if (r < 0) return discard(r);
  fresh->GetFileNames(newFiles);
  // The working table's link tables (level 6: "~<name>!rel_<column>" and their index
  // files) replace the old table's.
  {
    ThvFindFileRec rec;
    const std::string links = "~" + title + "!rel_";
    for (int32_t f = fs->FindFirstFile(prefix + "*", faAnyFile & ~faDirectory, rec); f == 0;
         f = fs->FindNextFile(rec))
      if ((rec.Attr & faDirectory) == 0 && rec.Name.size() > links.size() &&
          DefaultCompareText(rec.Name.substr(0, links.size()), links) == 0)
        newFiles.push_back(prefix + rec.Name);
    fs->FindFileClose(rec);
  }
  old->GetFileNames(oldFiles);
  std::vector<std::string> oldLinkTables;
  for (int16_t c = 1; c <= old->ColumnCount(); ++c)
    if (old->GetDataType(c) == qctRelation)
      oldLinkTables.push_back(old->CalcRelTableFileName(old->GetFieldName(c)));
  r = TryCloseRelation(working, true, true);
  if (r < 0) return discard(r);

  TQvlAlterPlan plan;
  for (const std::string& file : newFiles) {
    const std::string name = ExtractFileName(file);
    std::string dir, stem, ext;
    SplitFileName(name, dir, stem, ext);
    if (name.front() == '~')
      plan.Renames.emplace_back(file, prefix + name.substr(1)); // without the "~"
    else if (DefaultCompareText(ext, ".$$i") == 0)
      plan.Renames.emplace_back(file, prefix + stem + ".ind"); // an index file below level 4
  }
  for (const std::string& file : oldFiles) {
    bool replaced = false;
    for (const auto& rename : plan.Renames)
      if (rename.second == file) replaced = true;
    if (!replaced) plan.Deletes.push_back(file);
  }
  TQvlHeldPlan held;
  if (!WriteAlterPlan(*fs, finalStem + AlterPlanExt, plan, FServices->DurableFlush, PlansLockable(),
                      held)) {
    const int16_t code =
        held.Busy ? RecordError(103, {old->StdName()}) : RecordError(3, {finalStem + AlterPlanExt});
    DeleteTable(workingPath, key, rfmNone, {});
    return fail(code);
  }
  // From here the new table is the table: the swap completes now or at the next open. The
  // tables' counter moves while the plan still stands, before the new definitions can be
  // written to.
  NoteTablesChanged();
  const bool swapped = held.Finish();
  FAccessorSet->DeleteAccessor(rltnIdx);
  old->Close();
  FreeRelation(rltnIdx);
  // The old link tables still open were read by the move; they close before the new table
  // opens its own under those names.
  for (const std::string& link : oldLinkTables)
    if (const TQvlRltnIdx l = FindRltnIdx(link); l >= 1) TryCloseRelation(l, true, true);
  FTableKeys[size_t(rltnIdx)].clear();
  if (!swapped) return RecordError(3, {finalStem + AlterPlanExt});
  const TQvlRltnIdx reopened =
      OpenTableFile(finalStem + ext, key, rights, true, false, true, false, rltnIdx);
  return reopened < 0 ? int16_t(reopened) : int16_t(0);
}
