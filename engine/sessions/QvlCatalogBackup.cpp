// Backing up the open database: every file of every open base table copied into a new
// directory or a new single-file container, and a container copied back into a new
// directory.
//
// A target that exists (a file, a directory or a link of that name) is never written:
// error 72. Every target file is created exclusively (O_EXCL in a new directory, a refused
// name in a new container), so no link planted in the target is ever followed out of it.
#include "QvlAccessorSet.h"
#include "QvlBaseTable.h"
#include "QvlCatalog.h"
#include "QvlServices.h"
#include "hvCompoundFile.h"
#include "hvDelCompat.h"
#include "hvFileSystem.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr int32_t CopyChunk = 1 << 16;

// Whether anything (a link, even a dangling one, included) stands at the path.
bool PathTaken(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

void ForceParent(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::error_code ec;
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
}

// Copies one whole file; raises 2 (source) or 3 (target) with the path that failed.
void CopyFile(ThvFileSystem& from, const std::string& source, ThvFileSystem& to,
              const std::string& target) {
  const int32_t out = to.CreateNewFile(target);
  if (!ThvFileSystem::IsValidHandle(out)) throw EQvlEngine(3, source);
  const int32_t in = from.OpenFile(source, 64);
  if (!ThvFileSystem::IsValidHandle(in)) {
    to.CloseFile(out);
    throw EQvlEngine(2, source);
  }
  std::vector<uint8_t> buffer(CopyChunk);
  const int64_t size = from.GetFileSize(in);
  bool ok = size >= 0;
  for (int64_t pos = 0; ok && pos < size;) {
    const int32_t want = int32_t(std::min<int64_t>(CopyChunk, size - pos));
    const int32_t got = from.FileRead(in, pos, buffer.data(), want);
    ok = got == want && to.FileWrite(out, pos, buffer.data(), got) == got;
    pos += want;
  }
  from.CloseFile(in);
  to.CloseFile(out);
  if (!ok) throw EQvlEngine(3, target);
}

} // namespace

void TQvlCatalog::BackupDatabase(TQvlDatabaseType databaseType, const std::string& backupFilePath) {
  if (FManagementLevel == tmlUnmanaged) OpenAllTables();
  TQvlRltnIdxVector all;
  int n = 0;
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i)
    if (GetRelation(i)) all.Items[n++] = i;
  if (AcquireReadLocks(all) < 0) throw EQvlEngine(9999, "");
  std::unique_ptr<ThvFileSystem> target;
  try {
    std::string path = backupFilePath;
    std::string prefix;
    if (databaseType == dbtSingleFile) {
      if (std::filesystem::path(path).extension().empty()) path += ".qvld";
      if (PathTaken(path)) throw EQvlEngine(72, path);
      ForceParent(path);
      auto container = std::make_unique<ThvCompoundFileIntf>(path);
      container->SetExclusive(true);
      container->NewFile();
      container->Open();
      target = std::move(container);
      prefix = "\\";
    } else {
      if (PathTaken(path)) throw EQvlEngine(72, path);
      std::error_code ec;
      std::filesystem::create_directories(path, ec);
      if (ec) throw EQvlEngine(3, path);
      target = std::make_unique<ThvOSFileSystem>(path);
      target->Open();
    }
    for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i) {
      auto* table = dynamic_cast<TQvlBaseTable*>(GetRelation(i));
      if (!table || !table->GetActive() || table->Temporary) continue;
      std::vector<std::string> files;
      table->GetFileNames(files);
      ThvFileSystem* source = table->FileSystem();
      if (!source) throw EQvlEngine(2, table->FileName());
      for (const std::string& file : files)
        CopyFile(*source, file, *target, prefix + ExtractFileName(file));
    }
  } catch (...) {
    if (target) target->Close();
    ReleaseReadLocks(all);
    throw;
  }
  target->Close();
  ReleaseReadLocks(all);
}

void RestoreContainer(const std::string& containerPath, const std::string& directory) {
  if (PathTaken(directory)) throw EQvlEngine(72, directory);
  ThvCompoundFileIntf container(containerPath);
  container.SetReadOnly(true);
  container.Open();
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  if (ec) {
    container.Close();
    throw EQvlEngine(3, directory);
  }
  ThvOSFileSystem target(directory);
  std::vector<std::string> names;
  ThvFindFileRec rec;
  for (int32_t r = container.FindFirstFile("\\*", 0, rec); r == 0;
       r = container.FindNextFile(rec))
    if ((rec.Attr & faDirectory) == 0) names.push_back(rec.Name);
  container.FindFileClose(rec);
  try {
    for (const std::string& name : names) {
      // Names come from the container: only plain names become files of the directory.
      if (!TQvlBaseTable::IsPlainName(name)) throw EQvlEngine(58, name);
      CopyFile(container, "\\" + name, target, name);
    }
  } catch (...) {
    container.Close();
    throw;
  }
  container.Close();
}
