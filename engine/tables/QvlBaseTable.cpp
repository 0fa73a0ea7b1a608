// The base table's files and lifecycle: creating a table, opening and setting it up,
// closing it, the group flush of its files and the repair after a flush cut short.
#include "QvlBaseTable.h"

#include "OsFile.h"
#include "OsRandom.h"
#include "QvlBPlusDataFile.h"
#include "QvlBlobFile.h"
#include "QvlCommitJournal.h"
#include "QvlCommon.h"
#include "QvlFieldCodecs.h"
#include "QvlFulltextIndex.h"
#include "QvlHeapDataFile.h"
#include "QvlIndexFile.h"
#include "QvlNumericTypes.h"
#include "QvlPageMan.h"
#include "QvlRelationList.h"
#include "QvlServices.h"
#include "QvlStringTypes.h"
#include "hvCrypt.h"
#include "hvDelCompat.h"
#include "hvFileSystem.h"
#include "hvStrUtils.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <sys/stat.h>

namespace {

constexpr char FlushMarkBytes[8] = {'Q', 'V', 'L', 'F', 'L', 'U', 'S', 'H'};

// Whether a storage holds changes that a flush would write.
bool HasChanges(const TQvlClientStorage* storage) {
  if (!storage || !storage->IsOpen() || !storage->Storage()) return false;
  std::lock_guard<ThvCriticalSection> guard(storage->PageManager()->CriticalSection());
  const TQvlStorage* s = storage->Storage();
  return s->FFirstModifiedPage != nullptr || s->FJournal != nullptr;
}

// Whether path lies in dir or below it (both absolute, without "." or ".." parts).
bool PathInside(const std::filesystem::path& path, const std::filesystem::path& dir) {
  auto p = path.begin();
  for (auto d = dir.begin(); d != dir.end(); ++d, ++p) {
    if (d->empty()) continue; // a trailing delimiter
    if (p == path.end() || *p != *d) return false;
  }
  return true;
}

} // namespace

std::string TQvlBaseTable::FileStem(const std::string& fileName) {
  std::string dir, title, ext;
  SplitFileName(fileName, dir, title, ext);
  return dir + title;
}

template <class TFile>
std::unique_ptr<TFile> TQvlBaseTable::MakeLargeValueFile(TQvlTableFileKind kind) {
  ThvFileSystem* fs = FDataFile->FileSystem();
  auto file = std::make_unique<TFile>(
      MakeStorage(fs, TableFileName(FileStem(FFileName), kind, FLevel), false));
  file->SetVersion(FLevel);
  file->SetEncryption(FCryptor->Encryption());
  return file;
}

TQvlBaseTable::TQvlBaseTable(TQvlServices* services)
    : TQvlRelation(services), FCryptor(std::make_unique<ThvCryptor>()),
      FNativeSortDef(std::make_unique<TQvlSortDef>("Table_Default")) {
  FKeyOrder.Level = FLevel;
}

TQvlBaseTable::~TQvlBaseTable() {
  try {
    if (GetActive()) Close();
  } catch (...) {
  }
  try {
    EntladeIndex();
    CloseFullTextIndexes();
    Memo.reset();
    Blob.reset();
    FDataFile.reset();
  } catch (...) {
  }
}

// ---- properties -------------------------------------------------------------------------

void TQvlBaseTable::SetFileName(const std::string& fileName) {
  FFileName = fileName;
  FStdName = CalcStdTableName(ExtractFileName(fileName));
}

void TQvlBaseTable::SetLevel(int16_t level) {
  FLevel = level;
  FKeyOrder.Level = level;
}

void TQvlBaseTable::SetEncryptionMethod(TQvlEncryptionMethod method) {
  FCryptor->SetEncryptionMethod(method == temClassic && FLevel < 5 ? emClassic1
                                                                   : CryptorMethodOf(method));
}

TQvlEncryptionMethod TQvlBaseTable::EncryptionMethod() const {
  return FCryptor ? EncryptionMethodOf(FCryptor->EncryptionMethod()) : temNone;
}

void TQvlBaseTable::SetKey(const std::string& key) {
  FCryptor->SetKey(key);
}

ThvFileSystem* TQvlBaseTable::FileSystem() const {
  if (FDataFile) return FDataFile->FileSystem();
  if (FOwnFileSystem) return FOwnFileSystem;
  return FServices ? FServices->DetermineFileSystem(ExtractFileDir(FFileName)) : nullptr;
}

// Opened alone (no lock file), marked temporary, on a file system whose files no crash
// leaves to be read again: the catalog's temporary tables.
bool TQvlBaseTable::IsPrivateScratch() const {
  if (!Temporary || FLockFile || !FDataFile || !(FRights & qrExclusive)) return false;
  const ThvFileSystem* fs = FDataFile->FileSystem();
  return fs && !fs->NeedsCrashSafety();
}

std::string TQvlBaseTable::PhysicalDirectory() const {
  if (FServices && FServices->DatabaseType() == dbtSingleFile && FServices->LockFileSystem())
    return IncludeTrailingPathDelimiter(FServices->LockFileSystem()->BaseDirectory());
  ThvFileSystem* fs = FileSystem();
  const std::string expanded = fs ? fs->ExpandFileName(FFileName) : FFileName;
  return IncludeTrailingPathDelimiter(ExtractFileDir(expanded));
}

int64_t TQvlBaseTable::StorageSize() const {
  return FDataFile ? FDataFile->StorageSize() : 0;
}
int64_t TQvlBaseTable::GetMemoStorageSize() const {
  return Memo && Memo->IsOpen() ? Memo->FileSize() : 0;
}
int64_t TQvlBaseTable::GetBlobStorageSize() const {
  return Blob && Blob->IsOpen() ? Blob->FileSize() : 0;
}
bool TQvlBaseTable::IsMemoDamaged() const {
  return Memo && Memo->Damaged();
}
bool TQvlBaseTable::IsBlobDamaged() const {
  return Blob && Blob->Damaged();
}

bool TQvlBaseTable::GetActive() {
  return FDataFile && FDataFile->IsOpen();
}

std::string TQvlBaseTable::GetFullName() {
  return ExtractFileName(FFileName);
}

std::string TQvlBaseTable::GetName() {
  return ExtractFileTitle(ExtractFileName(FFileName));
}

std::string TQvlBaseTable::GetDirectory(TQvlIndexKind) {
  const std::string dir = ExtractFileDir(FFileName);
  return dir.empty() ? dir : IncludeTrailingPathDelimiter(dir);
}

TQvlEncryption* TQvlBaseTable::GetEncryption() {
  return FCryptor->Encryption();
}

int32_t TQvlBaseTable::GetRecordSize() {
  return FColumnDefs.RecordSize();
}

int32_t TQvlBaseTable::GetRecordCount() {
  return FDataFile && FDataFile->IsOpen() ? FDataFile->RecordCount() : 0;
}

TQvlCheckDef* TQvlBaseTable::GetConstraint(int32_t index) {
  return static_cast<TQvlCheckDef*>(FChecks.GetItem(index));
}

TQvlForeignKeyDef* TQvlBaseTable::GetIntegrityRule(int32_t index) {
  return static_cast<TQvlForeignKeyDef*>(FForeignKeyDefs.GetItem(index));
}

ThvFileSystem* TQvlBaseTable::GetIndexFileSystem(TQvlIndexKind) {
  return FileSystem();
}

bool TQvlBaseTable::IsSameTableName(const std::string& tableName) {
  if (!TQvlRelation::IsSameTableName(tableName)) return false;
  const std::string dir = ExtractFileDir(tableName);
  if (!dir.empty() && DefaultCompareText(dir, ExtractFileDir(FFileName)) != 0) return false;
  std::string d, t, ext, ownExt;
  SplitFileName(ExtractFileName(tableName), d, t, ext);
  SplitFileName(ExtractFileName(FFileName), d, t, ownExt);
  return ext.empty() || DefaultCompareText(ext, ownExt) == 0;
}

int16_t TQvlBaseTable::GetBaseField(int16_t fieldNo, std::string& tableName,
                                    std::string& columnName) {
  tableName = FStdName;
  columnName = Column(fieldNo).Name;
  return 0;
}

void TQvlBaseTable::GetFileNames(std::vector<std::string>& fileList) {
  fileList.push_back(FFileName);
  for (auto& file : FIndexFiles)
    if (file) fileList.push_back(file->FileName());
  for (auto& index : FFullTextIndexes)
    fileList.push_back(index->FileName());
  if (FHasMemo) fileList.push_back(TableFileName(FileStem(FFileName), tfkMemo, FLevel, IsRelFile));
  if (FHasBlob) fileList.push_back(TableFileName(FileStem(FFileName), tfkBlob, FLevel, IsRelFile));
}

void TQvlBaseTable::ClearDefinitions() {
  FKeyDefs.Clear();
  FChecks.Clear();
  FForeignKeyDefs.Clear();
  TQvlRelation::ClearDefinitions();
}

void TQvlBaseTable::UpdateColumnInfo() {
  TQvlRelation::UpdateColumnInfo();
  RebuildNativeSortDef();
}

void TQvlBaseTable::RebuildNativeSortDef() {
  // Records of a B+tree data file run in record-id order; heap records have no order.
  FNativeSortDef = std::make_unique<TQvlSortDef>("Table_Default");
  if (dynamic_cast<TQvlBPlusDataFile*>(FDataFile.get()) && FRecordIdFieldNo > 0) {
    FNativeSortDef->AddLevel(uint8_t(qctRecordId), FRecordIdFieldNo, 4, false);
    FNativeSortDef->SetSize(4);
  }
}

int16_t TQvlBaseTable::OpenForTranslate() {
  TQvlRelation::OpenForTranslate();
  RebuildNativeSortDef();
  return 0;
}

// ---- names inside the database directory ------------------------------------------------

// The index, memo, blob and full-text files are held to the data file's rule: a link under
// their name that leads out of the directory is neither read nor written through. Scratch
// files (temporary tables and indexes) live where the catalog put them.
int16_t TQvlBaseTable::ConfineStorage(ThvFileSystem* fs, const std::string& fileName) {
  if (!fs || !fs->NeedsCrashSafety()) return 0;
  return ConfineFileName(fileName);
}

int16_t TQvlBaseTable::ConfineFileName(const std::string& fileName) const {
  auto refuse = [&] { return FServices->SetLastError(58, TQvlArgs{fileName}); };
  if (fileName.empty() || fileName.find('\0') != std::string::npos) return refuse();
  if (Temporary) return 0; // made by the catalog in the user's private directory
  std::string name = fileName;
  for (char& c : name)
    if (c == '\\') c = '/';
  for (size_t from = 0; from <= name.size();) {
    size_t to = name.find('/', from);
    if (to == std::string::npos) to = name.size();
    if (name.compare(from, to - from, "..") == 0) return refuse();
    from = to + 1;
  }
  ThvFileSystem* dataFs = FServices->DataFileSystem();
  std::string base = dataFs ? dataFs->BaseDirectory() : std::string();
  if (base.empty()) {
    // Without a database directory a name may only go below the current one.
    return IsAbsolutePath(name) ? refuse() : int16_t(0);
  }
  namespace fs = std::filesystem;
  const fs::path host = IsAbsolutePath(name) ? fs::path(name) : fs::path(base) / name;
  const fs::path normal = host.lexically_normal();
  fs::path dir = fs::path(base).lexically_normal();
  if (!PathInside(normal, dir)) return refuse();
  // A name right in the directory that is no link stays inside it, wherever the directory
  // itself leads: one look at the name answers, without resolving each folder of the path.
  if (dir.has_relative_path() && dir.filename().empty()) dir = dir.parent_path();
  struct stat st;
  const bool named = lstat(host.c_str(), &st) == 0;
  const bool missing = !named && errno == ENOENT;
  const bool isLink = named && S_ISLNK(st.st_mode);
  if (normal.parent_path() == dir && (named ? !isLink : missing)) return 0;
  // Links inside the directory may not lead out of it; a refused link is named as one, so
  // that the message says why a well-formed name is refused.
  const auto refuseLink = [&] {
    return FServices->SetLastError(EQvlEngine::CreateMsg(
        58, "\"" + fileName +
                "\" is a symbolic link that leads out of the database directory. (The files "
                "of a table must be plain files inside it.)"));
  };
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(fs::path(base), ec);
  if (ec) return refuse();
  const fs::path resolved = fs::weakly_canonical(host, ec);
  if (ec || !PathInside(resolved, root)) return isLink ? refuseLink() : refuse();
  return 0;
}

std::string TQvlBaseTable::FlushMarkName() const {
  return FFileName + FlushMarkSuffix;
}

bool TQvlBaseTable::FlushMarkExists() const {
  ThvFileSystem* fs = FileSystem();
  // Scratch files never get a mark (see FlushFiles).
  return fs && fs->NeedsCrashSafety() && fs->FileExists(FlushMarkName());
}

std::unique_ptr<TQvlClientStorage>
TQvlBaseTable::MakeStorage(ThvFileSystem* fileSystem, const std::string& name, bool enciphered) {
  auto storage = std::make_unique<TQvlClientStorage>(
      PageManager(), enciphered ? FCryptor.get() : nullptr, FServices->SessionHdl(), fileSystem);
  storage->SetName(name);
  return storage;
}

// ---- creating -----------------------------------------------------------------------------

int16_t TQvlBaseTable::NewFile(ThvFileSystem* fileSystem, TQvlNamedDefs* checkDefs,
                               TQvlNamedDefs* keyDefs, TQvlNamedDefs* foreignKeyDefs) {
  // The table's new files and their journals: one reading of its directory.
  TOsListingScope listings;
  int16_t r = ConfineFileName(FFileName);
  if (r < 0) return r;
  if (!fileSystem) fileSystem = FileSystem();
  auto copyInto = [](TQvlNamedDefs* from, TQvlNamedDefs& to) {
    if (!from || from == &to) return;
    to.Clear();
    for (int32_t i = 0; i < from->Count(); ++i)
      to.Add(from->GetItem(i)->Clone().release());
  };
  copyInto(checkDefs, FChecks);
  copyInto(keyDefs, FKeyDefs);
  copyInto(foreignKeyDefs, FForeignKeyDefs);
  UpdateColumnInfo();
  const TQvlColumnDef* first = FColumnDefs.Count() > 0 ? FColumnDefs.GetColumnDef(0) : nullptr;
  const bool bplus = FLevel >= 6 && first && first->ColumnType() == qctRecordId &&
                     first->Name == "_XXX" && GetRecordSize() <= 16384;
  auto storage = MakeStorage(fileSystem, FFileName, false);
  if (bplus)
    FDataFile = std::make_unique<TQvlBPlusDataFile>(FServices, std::move(storage));
  else
    FDataFile = std::make_unique<TQvlHeapDataFile>(FServices, std::move(storage));
  r = FDataFile->NewFile(FLevel, FCryptor.get(), FCapacity, FCollationName, nullptr, &FColumnDefs,
                         &FChecks, &FKeyDefs, &FForeignKeyDefs);
  FRights = 271;
  // A file that was there before this table (one that an exclusive create refused) is
  // not the table's: a failure leaves it alone.
  bool memoFound = false, blobFound = false;
  // A link under the name that leads out of the directory is refused and left as it is.
  if (r >= 0 && FHasMemo) {
    Memo = MakeLargeValueFile<TQvlMemoFile>(tfkMemo);
    memoFound = fileSystem->FileExists(Memo->Storage()->Name());
    r = ConfineStorage(fileSystem, Memo->Storage()->Name());
    if (r < 0) memoFound = true;
    if (r >= 0 && Memo->NewFile() < 0) r = FServices->SetLastError(3, TQvlArgs{FStdName});
  }
  if (r >= 0 && FHasBlob) {
    Blob = MakeLargeValueFile<TQvlBlobFile>(tfkBlob);
    Blob->SetBlockSize(FServices->DefBlobBlockSize);
    blobFound = fileSystem->FileExists(Blob->Storage()->Name());
    r = ConfineStorage(fileSystem, Blob->Storage()->Name());
    if (r < 0) blobFound = true;
    if (r >= 0 && Blob->NewFile() < 0) r = FServices->SetLastError(3, TQvlArgs{FStdName});
  }
  if (r < 0) {
    // Nothing of the new table stays behind.
    std::vector<std::string> names{FFileName};
    if (Memo && !memoFound) names.push_back(Memo->Storage()->Name());
    if (Blob && !blobFound) names.push_back(Blob->Storage()->Name());
    const bool created = FDataFile->IsOpen();
    if (Memo && Memo->IsOpen()) Memo->Undo();
    if (Blob && Blob->IsOpen()) Blob->Undo();
    if (created) FDataFile->Undo();
    Memo.reset();
    Blob.reset();
    FDataFile.reset();
    if (created && r != -72)
      for (const std::string& n : names)
        fileSystem->DeleteFile(n);
    return r;
  }
  FStdName = CalcStdTableName(GetFullName());
  FRecBuffer.assign(size_t(std::max(GetRecordSize(), 1)), 0);
  FBaseRelations = RltnIdxSetOf(FRltnIdx);
  {
    // The table already sits in its catalog slot, where the unlock thread's sweep sees it.
    const TMutexHold hold(*this);
    FUnlockActive = true;
  }
  FMoveBuffer.assign(FRecBuffer.size(), 0);
  FStoredBuffer.assign(FRecBuffer.size(), 0);
  return Flush(1);
}

// ---- opening --------------------------------------------------------------------------------

int16_t TQvlBaseTable::DoOpen(bool force) {
  // The files, the lock file, the move log, a flush mark or journal left behind: one
  // reading of the table's directory for all the names looked up.
  TOsListingScope listings;
  int16_t r = ConfineFileName(FFileName);
  if (r < 0) return r;
  ThvFileSystem* fs =
      FOwnFileSystem ? FOwnFileSystem : FServices->DetermineFileSystem(ExtractFileDir(FFileName));
  if (!fs || !fs->FileExists(FFileName)) return FServices->SetLastError(37, TQvlArgs{FFileName});
  {
    // The name in the letter case the file is stored under, whatever case the caller
    // spelt: the table's other files (memo, blob, index files, the flush mark) are named
    // after it, and so are the errors about them.
    const std::string given = ExtractFileName(FFileName);
    const std::string stored = ExtractFileName(fs->ExpandFileName(FFileName));
    if (stored != given && DefaultCompareText(stored, given) == 0)
      SetFileName(FFileName.substr(0, FFileName.size() - given.size()) + stored);
  }
  const bool ownLocks = (FRights & (qrExclusive | qrSharedReadOnly)) != 0;
  if (!ownLocks) {
    if (FServices->StationId == 0) return FServices->SetLastError(107, TQvlArgs{});
    if (FServices->StationName.empty()) {
      FServices->StationName = "Conn" + std::to_string(1 + OsRandomSeed() % 999);
    }
    // Logged in first, then set under the mutex: the unlock thread's sweep already sees
    // the table and reads the lock file under the mutex.
    std::unique_ptr<TQvlLockFile> lockFile = CreateLockFile();
    if (lockFile) {
      std::string ext = ExtractFileName(FFileName);
      ext = ext.substr(
          std::min(ext.size(), ext.rfind('.') == std::string::npos ? ext.size() : ext.rfind('.')));
      const std::string e = LocaleLowerA(ext, QuorvelLocale);
      const int16_t lockLevel = e == ".qvlt" ? 6 : (e == ".dat" || e == ".rel") ? 2 : 0;
      try {
        lockFile->LogIn(PhysicalDirectory() + GetName(), lockLevel, e == ".rel");
      } catch (const EQvlEngine& ex) {
        if (ex.Code() == 3) return FServices->SetLastError(115, TQvlArgs{FFileName});
        return FServices->SetLastError(ex);
      }
    }
    const TMutexHold hold(*this);
    FLockFile = std::move(lockFile);
  }
  FChecks.Clear();
  FForeignKeyDefs.Clear();
  // The names of the memo, blob and redo files follow the level, which the data file
  // tells once open: until then its extension does.
  {
    std::string dir, title, ext;
    SplitFileName(FFileName, dir, title, ext);
    const std::string e = LocaleLowerA(ext, QuorvelLocale);
    SetLevel(e == ".qvlt" ? 6 : 5);
    IsRelFile = e == ".rel";
  }
  FSetUp = false;
  FFlushInterrupted = false;
  EnterMutex();
  bool reading = false;
  try {
    // What a writer that died left (journals of the table's files, a flush mark, its
    // transaction's log, a commit over several tables) is taken over by the read lock's
    // Begin under the write lock, before anything is read; a live session's flush or
    // commit in progress holds the write lock and is never touched.
    r = BeginRead(true);
    if (r < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
    reading = true;
    const bool readOnly = GetReadOnly();
    const bool exclusive = GetExclusive();
    if (!FLockFile && !readOnly && !exclusive && !Temporary) {
      // Alone with the files (no lock file): nobody else can be writing them.
      if (fs->FileExists(CommitPointer()) && ResolveCommitPointer(*fs, CommitPointer()) < 0)
        throw EQvlEngine(3, {CommitPointer()});
      RecoverFileJournal(fs, FFileName);
    }
    // A decided commit over several tables whose part here could not be completed yet:
    // the table does not open (recovering its journals now would discard that part).
    if (FLockFile && !readOnly && !Temporary && fs->FileExists(CommitPointer()))
      throw EQvlEngine(3, {CommitPointer()});
    auto storage = MakeStorage(fs, FFileName, false);
    uint8_t head[4] = {};
    try {
      storage->Open(readOnly, exclusive);
      if (storage->ReadDirect(0, head, 4) != 4) throw EQvlPageManager("short file");
    } catch (const EQvlPMStorageInUse&) {
      throw EQvlEngine(103, {FFileName}); // another user holds the table alone
    } catch (const EQvlPMStorageAccessDenied&) {
      throw EQvlEngine(115, {FFileName});
    } catch (const EQvlPMStorageNotFound&) {
      throw EQvlEngine(37, {FFileName});
    } catch (const EQvlEngine&) {
      throw;
    } catch (const std::exception&) {
      throw EQvlEngine(1, {FFileName});
    }
    if (LoadLE<int32_t>(head) == TQvlBPlusDataFile::BPlusTag)
      FDataFile = std::make_unique<TQvlBPlusDataFile>(FServices, std::move(storage));
    else
      FDataFile = std::make_unique<TQvlHeapDataFile>(FServices, std::move(storage));
    std::string collation;
    FDataFile->SetKeepWholeRecords(force);
    try {
      FDataFile->Open(readOnly, exclusive, FCryptor.get(), FCapacity, collation, nullptr,
                      &FColumnDefs, &FChecks, &FKeyDefs, &FForeignKeyDefs);
    } catch (const EQvlEngine& e) {
      // A damaged or short header (or a count the file cannot hold) names the table and
      // its file: the text alone does not say which of the database's tables it is.
      if (e.Code() == 134 || e.Code() == 124 || e.Code() == 98)
        throw EQvlEngine::CreateMsg(e.Code(), std::string(e.what()) + DataFileWhereabouts());
      if (e.Code() == 2)
        throw EQvlEngine::CreateMsg(e.Code(),
                                    std::string(e.what()) + " (table \"" + FStdName + "\")");
      throw;
    }
    FCollationName = collation == "Quorvel" ? "" : collation;
    SetLevel(FDataFile->Version());
    std::string dir, title, ext;
    SplitFileName(FFileName, dir, title, ext);
    IsRelFile = FLevel < 6 ? DefaultCompareText(ext, ".rel") == 0
                           : FFileName.find("!rel_") != std::string::npos;
    UpdateColumnInfo();
    FBaseRelations = RltnIdxSetOf(FRltnIdx);
    FRecBuffer.assign(size_t(std::max(GetRecordSize(), 1)), 0);
    FMoveBuffer.assign(FRecBuffer.size(), 0);
    FStoredBuffer.assign(FRecBuffer.size(), 0);
    CheckFirstRecord();
    r = OpenLargeValueFiles(force);
    if (r < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
    r = 0;
    if (!FLockFile && !readOnly && !Temporary) {
      // Alone with the files: an interrupted flush is repaired once the indexes are set
      // up, a dead transaction's log goes.
      FFlushInterrupted = FlushMarkExists();
      RecoverDeadTransaction();
    }
    EndRead();
    reading = false;
    AdjustFileLock();
    FUnlockActive = true;
    LeaveMutex();
    return 0;
  } catch (const std::exception& e) {
    if (reading) EndRead();
    FReadLocks = FUpgradeLocks = FWriteLocks = FExclusiveLocks = 0;
    FUnlockAction = tltNone;
    Memo.reset();
    Blob.reset();
    if (FDataFile) {
      try {
        if (FDataFile->IsOpen()) {
          FDataFile->Undo();
          FDataFile->Close();
        }
      } catch (...) {
      }
      FDataFile.reset();
    }
    if (FLockFile) {
      try {
        FLockFile->LogOut();
      } catch (...) {
      }
      FLockFile.reset();
    }
    // A step that recorded its own code answers it; an exception is recorded here, after
    // the cleanup, so that it stays the last error.
    const int16_t code = r < 0 && r != -QvlSilentErrorCode ? r : RecordException(e);
    LeaveMutex();
    return code;
  }
}

int16_t TQvlBaseTable::OpenLargeValueFiles(bool force) {
  const bool readOnly = GetReadOnly(), exclusive = GetExclusive();
  int16_t confined = 0;
  auto open = [&](TQvlBlockedBinaryFile& file) {
    confined = ConfineStorage(file.Storage()->FileSystem(), file.Storage()->Name());
    if (confined < 0) return false;
    // Alone with the files (no lock file), a journal left beside it is recovered here;
    // with one, the open's read lock took over what a dead writer left.
    if (!FLockFile && !exclusive && !readOnly)
      RecoverFileJournal(file.Storage()->FileSystem(), file.Storage()->Name());
    return file.Open(readOnly, exclusive) >= 0;
  };
  if (FHasMemo) {
    Memo = MakeLargeValueFile<TQvlMemoFile>(tfkMemo);
    if (!open(*Memo)) {
      Memo.reset();
      if (confined < 0 && !force) return confined;
      if (!force) return FServices->SetLastError(31, TQvlArgs{FStdName});
    }
  }
  if (FHasBlob) {
    Blob = MakeLargeValueFile<TQvlBlobFile>(tfkBlob);
    if (!open(*Blob)) {
      Blob.reset();
      if (!force) {
        Memo.reset();
        if (confined < 0) return confined;
        return FServices->SetLastError(111, TQvlArgs{FStdName});
      }
    }
  }
  if (Memo) Memo->SetDeferFrees(true);
  if (Blob) Blob->SetDeferFrees(true);
  return 0;
}

// A flush of the index file that a killed writer left unfinished is finished or dropped
// before the index is read (an exclusive open does that by itself).
void TQvlBaseTable::RecoverIndexFile(TQvlIndexFile* file) {
  RecoverBeforeOpen(GetIndexFileSystem(file->Kind()), file->FileName());
}

void TQvlBaseTable::RecoverFileJournal(ThvFileSystem* fs, const std::string& fileName) {
  if (GetReadOnly() || GetExclusive()) return;
  if (!fs || !fs->FileExists(fileName)) return;
  try {
    auto storage = MakeStorage(fs, fileName, false);
    storage->SetPageSize(4096);
    storage->Open(false, false);
    storage->RecoverJournal();
    storage->Close();
  } catch (const std::exception&) {
    // The file's own open reports what is wrong with it.
  }
}

std::string TQvlBaseTable::DataFileWhereabouts() const {
  return " (table \"" + FStdName + "\", file \"" + ExtractFileName(FFileName) + "\")";
}

// A first record whose values no table can hold. A key that does not fit the table
// deciphers records into such values; but from level 4 on the definition's check text has
// proved the key already, and a table without a cipher has none: the record is damaged.
void TQvlBaseTable::CheckFirstRecord() {
  const int32_t first = FDataFile->GetFirstRecordNo();
  if (first < 1) return;
  const auto refuse = [this, first] {
    if (FLevel < 4 && EncryptionMethod() != temNone) throw EQvlEngine(38, TQvlArgs{});
    throw EQvlEngine::CreateMsg(2, std::string(EQvlEngine(2, {ExtractFileName(FFileName)}).what()) +
                                       " (table \"" + FStdName + "\"): record " +
                                       std::to_string(first) + " is damaged");
  };
  if (FDataFile->ReadRecord(first, FRecBuffer.data()) < 0) refuse();
  const uint8_t* rec = FRecBuffer.data();
  for (int16_t i = 1; i <= ColumnCount(); ++i) {
    const TQvlColumnDef& c = Column(i);
    const uint8_t* field = rec + c.Position;
    bool bad = false;
    switch (c.ColumnType()) {
    case qctString: {
      // The stored length, not the one the codec clamps to the field.
      const uint8_t* value = field + FieldValueOffset(FLevel, c.HasNullByte());
      const int32_t payload = c.Size - (c.HasNullByte() ? 1 : 0);
      const int32_t length = payload <= 1 ? 0 : payload <= 256 ? value[0] : LoadLE<uint16_t>(value);
      const auto* text = dynamic_cast<const TQvlTextColumnDef*>(&c);
      bad = text && length > text->MaxLen();
      break;
    }
    case qctWideString: {
      const uint8_t* value = field + FieldValueOffset(FLevel, c.HasNullByte());
      const auto* text = dynamic_cast<const TQvlTextColumnDef*>(&c);
      bad = text && c.Size >= 2 && LoadLE<uint16_t>(value) > text->MaxLen();
      break;
    }
    case qctEnum: {
      const auto* type = dynamic_cast<const TQvlEnumType*>(c.DataType);
      bad = type && field[0] > type->ItemCount();
      break;
    }
    case qctRecordId:
    case qctLink:
      bad = LoadLE<int32_t>(field) < 0;
      break;
    case qctTime: {
      int64_t ticks = 0;
      GetTimeField(rec, c.Position, c.Size, FLevel, c.HasNullByte(), ticks);
      bad = ticks < 0;
      break;
    }
    case qctDateTime: {
      const uint8_t* value = field + FieldValueOffset(FLevel, c.HasNullByte());
      bad = LoadLE<int32_t>(value) < 0 || LoadLE<int32_t>(value + 4) < 0;
      break;
    }
    default:
      break;
    }
    if (bad) refuse();
  }
}

// The data file's record count against the open indexes, under a read lock: a flush writes
// both (one cut short leaves the flush mark, and the indexes are built again), so every
// index of sound files holds one key per record. The keys are counted by a walk only
// where a stored count disagrees: an index whose keys agree with the records has a
// damaged count, one that holds other keys while another index agrees is damaged; when
// every index holds one number of keys that the records do not, the header's count is
// damaged (raised, it would read records that were never written). Files of levels below
// 5 are mended where they disagree, as their counts beyond the file are.
void TQvlBaseTable::CheckRecordCount() {
  if (FFlushInterrupted || !FDataFile || FLevel < 5) return;
  // Only when the read lock is there for the asking: the open never waits for it (another
  // session's writes then are checked by the next open).
  if (BeginRead(false) < 0) {
    FServices->ClearLastError();
    return;
  }
  struct TEndRead {
    TQvlBaseTable* Table;
    ~TEndRead() { Table->EndRead(); }
  } endRead{this};
  const int32_t records = FDataFile->GetRecordCount();
  std::vector<TQvlIndexFile*> odd;
  bool oneAgrees = false;
  for (auto& file : FIndexFiles) {
    if (!file || !file->IsOpen) continue;
    if (file->ItemCount() == records)
      oneAgrees = true;
    else
      odd.push_back(file.get());
  }
  if (odd.empty()) return;
  int64_t heldByAll = -1;
  for (TQvlIndexFile* file : odd) {
    int64_t keys = 0;
    std::vector<uint8_t> key(size_t(file->IndSize()), 0);
    const bool walked = file->WalkKeys(key.data(), [&] {
      ++keys;
      return true;
    }) >= 0;
    if (!walked || keys == records || oneAgrees || (heldByAll >= 0 && keys != heldByAll))
      throw EQvlEngine::CreateMsg(95, file->CorruptText() + ": it holds " + std::to_string(keys) +
                                          " keys for " + std::to_string(records) + " records");
    heldByAll = keys;
  }
  throw EQvlEngine::CreateMsg(134, std::string(EQvlEngine(134, TQvlArgs{}).what()) +
                                       DataFileWhereabouts() + ": it counts " +
                                       std::to_string(records) + " records, its indexes hold " +
                                       std::to_string(heldByAll) + " keys");
}

// ---- setup ------------------------------------------------------------------------------------

int16_t TQvlBaseTable::RefuseWhenReadOnly() {
  return GetReadOnly() ? FServices->SetLastError(34, TQvlArgs{}) : int16_t(0);
}

bool TQvlBaseTable::IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || uint8_t(c) < 32) return false;
  return true;
}

TQvlIndexNo TQvlBaseTable::FindIndexByName(const std::string& name) {
  for (int32_t i = 0; i <= FLastIndexNo; ++i)
    if (FIndexFiles[size_t(i)] && DefaultCompareText(FIndexFiles[size_t(i)]->Name(), name) == 0)
      return TQvlIndexNo(i);
  return -1;
}

void TQvlBaseTable::AttachIndexNames() {
  for (std::string name : FDataFile->IndexNames()) {
    std::string dir, title, ext;
    SplitFileName(name, dir, title, ext);
    if (DefaultCompareText(ext, ".ift") == 0 || DefaultCompareText(ext, ".qvlf") == 0) {
      const std::string stem = name.substr(0, name.size() - ext.size());
      if (IsPlainName(stem) && GetFullTextIndexNo(stem) <= 0) RegisterFullTextIndex(stem);
      continue;
    }
    if (!IsPlainName(name)) continue; // a damaged list: never a path out of the directory
    const TQvlIndexKind kind = GetIndexKind(name);
    if (kind != tikUser && kind != tikTemporary) continue;
    if (FindIndexByName(name) >= 0) continue;
    InitIndex(name, nullptr);
  }
}

int16_t TQvlBaseTable::Setup(bool force) {
  int16_t r = TQvlRelation::Setup(force);
  if (r < 0) return r;
  try {
    for (int32_t i = 0; i < FKeyDefs.Count(); ++i) {
      auto* key = static_cast<TQvlCandidateKeyDef*>(FKeyDefs.GetItem(i));
      std::unique_ptr<TQvlSortDef> def;
      if (CalcIndexDefinition(key->ColumnNamesQvl(), true, def) < 0)
        throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
      key->IndexDef = std::move(def);
    }
    AttachIndexNames();
    for (int32_t i = 0; i <= FLastIndexNo; ++i)
      if (FIndexFiles[size_t(i)]) OpenIndexFile(TQvlIndexNo(i), false);
    // A full-text index that cannot be opened is reported where it is used.
    for (int16_t i = 1; i <= GetFullTextIndexCount(); ++i)
      CheckFullTextIndexOpen(i);
    InitSystemIndexes(FKeyDefs);
    for (int32_t i = 0; i <= FLastIndexNo; ++i) {
      TQvlIndexFile* file = FIndexFiles[size_t(i)].get();
      if (!file || !file->IsAutomatic() || file->IsOpen) continue;
      if (!CheckIndexOpen(TQvlIndexNo(i), false)) {
        if (i == FIdIndexNo && force) {
          FIdIndexNo = FInrIndexNo;
          continue;
        }
        throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
      }
    }
    if (!force) {
      for (int32_t i = 0; i < FForeignKeyDefs.Count(); ++i) {
        auto* rule = static_cast<TQvlForeignKeyDef*>(FForeignKeyDefs.GetItem(i));
        auto def = std::make_unique<TQvlSortDef>("");
        if (CalcIndexDefinition(rule->ColumnNamesQvl(), false, def) < 0)
          throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
        TQvlSortNo own = FindIndex(*def, TQvlIndexFindOptions(tifoExact | tifoNoReverse));
        if (own < 0 || own >= QvlNativeSortNo) {
          def->SetName("IR_" + rule->Name());
          own = CreateIndex(*def, FCapacity, nullptr);
        }
        if (own < 0) throw EQvlEngine(6, {rule->ColumnNamesQvl()});
        TQvlRltnIdx parent =
            FServices->OnFindRltnIdx ? FServices->FindRltnIdx(rule->ParentTableName()) : 0;
        TQvlRelation* parentRelation =
            parent > 0 ? RelationList().GetSessionRelation(FServices->SessionHdl(), parent)
                       : nullptr;
        if (!parentRelation || !parentRelation->Active())
          throw EQvlEngine(184, {rule->ParentTableName()});
        // The parent's columns are best served by a unique index (a key); a non-unique one
        // on the same columns is taken when there is none.
        TQvlSortNo parentIndex = -1;
        for (const bool unique : {true, false}) {
          std::unique_ptr<TQvlSortDef> parentDef;
          if (parentRelation->CalcIndexDefinition(rule->ParentColumnNamesQvl(), unique, parentDef) <
              0)
            throw EQvlEngine(6, {rule->ParentTableName() + "." + rule->ParentColumnNamesQvl()});
          parentIndex = parentRelation->FindIndex(*parentDef,
                                                  TQvlIndexFindOptions(tifoExact | tifoNoReverse));
          if (parentIndex >= 0 && parentIndex < QvlNativeSortNo) break;
        }
        if (parentIndex < 0 || parentIndex >= QvlNativeSortNo)
          throw EQvlEngine(6, {rule->ParentTableName() + "." + rule->ParentColumnNamesQvl()});
        rule->SetPrepared(TQvlIndexNo(own), parent, TQvlIndexNo(parentIndex));
      }
    }
    FSetUp = true;
    if (FFlushInterrupted) {
      // An interrupted group flush found at open: repaired under the write lock (unless
      // another session repaired it meanwhile).
      if (FLockFile) {
        const TMutexHold hold(*this);
        FHijacked = true; // else at the next lock
        if (FReadLocks == 0 && FUpgradeLocks == 0 && FWriteLocks == 0 && TakeOver(true))
          AdjustFileLock();
      } else {
        r = RepairInterruptedFlush();
        if (r < 0) return r;
      }
    }
    CheckRecordCount();
    RemoveLeftoverIndexFiles();
    return 0;
  } catch (const std::exception& e) {
    return RecordException(e);
  }
}

// ---- closing ----------------------------------------------------------------------------------

int16_t TQvlBaseTable::DoClose() {
  int16_t result = 0;
  // A transaction still open on the table ends here as rolled back.
  if (FRedoLog && GetActive()) {
    const TQvlIsolationLevel isolation = FServices->IsolationLevel();
    FServices->SetIsolationLevel(tilNone);
    UndoModifications();
    FServices->SetIsolationLevel(isolation);
  }
  // A lock file that cannot be had (its header lock held by a stopped process) fails the
  // lock steps, never the close: the files close all the same, which ends this session's
  // byte-range locks, and the failure is reported once the table is closed.
  int16_t lockFailure = 0;
  if (GetActive()) {
    try {
      const bool readOnly = GetReadOnly();
      if (readOnly || CheckExclusive() >= 0) {
        RemoveLostIndexes();
        if (!readOnly) {
          FDataFile->Truncate();
          EndExclusive();
        }
      }
    } catch (const std::exception& e) {
      lockFailure = RecordException(e);
    }
    EnterMutex();
    FUnlockActive = false;
    FEditLocks = 0;
    FReadLocks = FUpgradeLocks = FWriteLocks = FExclusiveLocks = 0;
    try {
      AdjustFileLock();
    } catch (const std::exception& e) {
      if (lockFailure == 0) lockFailure = RecordException(e);
    }
    LeaveMutex();
  }
  // Nothing may be written as the files close: a storage closing with changes would write
  // them one file at a time, the data file perhaps naming memo blocks that never reached
  // their file. The table's changes are written as one group here or not at all.
  int16_t lost = 0;
  if (GetActive() && !GetReadOnly() && HasUnwrittenChanges()) {
    EnterMutex();
    lost = FlushFiles();
    if (lost < 0) {
      // The changes cannot be kept: the caller learns which table lost them and why.
      const int16_t code = FServices->LastErrorCode();
      const std::string message =
          FServices->LastErrorMsg() + ": the changes to table \"" + FStdName + "\" were lost";
      DropUnwrittenChanges();
      FServices->SetLastErrorMsgPos(code, message, 0, "");
      FWriteError = 0;
      FFlushFailed = false;
    }
    LeaveMutex();
  }
  Memo.reset();
  Blob.reset();
  EntladeIndex();
  CloseFullTextIndexes();
  if (FDataFile) {
    try {
      FDataFile->Close();
    } catch (const std::exception&) {
      result = FServices->SetLastError(10, TQvlArgs{FFileName});
    }
    if (result == 0) FDataFile.reset();
  }
  if (result != 0) return result;
  // Taken out under the mutex (the unlock thread reads it under the mutex), then logged out.
  std::unique_ptr<TQvlLockFile> lockFile;
  {
    const TMutexHold hold(*this);
    lockFile = std::move(FLockFile);
  }
  if (lockFile) {
    try {
      lockFile->LogOut();
    } catch (...) {
    }
  }
  FRedoLog.reset();
  FCryptor->Reset();
  FFlushInterrupted = false;
  // The table is closed; changes that could not be written are reported, not logged away.
  return lost < 0 ? lost : lockFailure;
}

int16_t TQvlBaseTable::Undo() {
  EnterMutex();
  int16_t r = DropUnwrittenChanges();
  // A group flush of this object that was cut short left files of two states: they are
  // brought back together from the records.
  if (r == 0 && FDataFile && FlushMarkExists() && !GetReadOnly()) {
    FFlushInterrupted = true;
    r = RepairInterruptedFlush();
  }
  LeaveMutex();
  return r;
}

// ---- flushing -------------------------------------------------------------------------------

int32_t TQvlBaseTable::UnwrittenFileCount() const {
  if (!FDataFile || !FDataFile->IsOpen()) return 0;
  int32_t count = HasChanges(FDataFile->Storage()) ? 1 : 0;
  // A memo or blob file also changes at the flush itself when chains wait to be freed.
  if (Memo && (HasChanges(Memo->Storage()) || Memo->HasDeferredFrees())) ++count;
  if (Blob && (HasChanges(Blob->Storage()) || Blob->HasDeferredFrees())) ++count;
  for (auto& file : FIndexFiles)
    if (file && file->IsOpen && HasChanges(file->Storage())) ++count;
  for (auto& index : FFullTextIndexes)
    if (index->IsOpen() && HasChanges(index->Storage())) ++count;
  return count;
}

std::vector<TQvlClientStorage*> TQvlBaseTable::Storages() const {
  std::vector<TQvlClientStorage*> out;
  auto add = [&](TQvlClientStorage* storage) {
    if (storage && storage->IsOpen()) out.push_back(storage);
  };
  if (FDataFile && FDataFile->IsOpen()) add(FDataFile->Storage());
  if (Memo && Memo->IsOpen()) add(Memo->Storage());
  if (Blob && Blob->IsOpen()) add(Blob->Storage());
  for (auto& file : FIndexFiles)
    if (file && file->IsOpen) add(file->Storage());
  for (auto& index : FFullTextIndexes)
    if (index->IsOpen()) add(index->Storage());
  return out;
}

int16_t TQvlBaseTable::DropUnwrittenChanges() {
  int16_t r = 0;
  if (FDataFile && FDataFile->IsOpen() && FDataFile->Undo() < 0) r = -2;
  if (Memo && Memo->IsOpen()) Memo->Undo();
  if (Blob && Blob->IsOpen()) Blob->Undo();
  for (auto& file : FIndexFiles)
    if (file && file->IsOpen) file->Undo();
  for (auto& index : FFullTextIndexes)
    if (index->IsOpen()) {
      try {
        index->Undo();
      } catch (const std::exception&) {
        // Its file is rebuilt from the records when it cannot be read back.
      }
    }
  return r;
}

// 0 when written (or nothing to write), 1 when held back because a transaction is open
// (its pages are written at its commit), negative on failure.
int16_t TQvlBaseTable::FlushFiles() {
  if (!FDataFile || !FDataFile->IsOpen() || GetReadOnly()) return 0;
  // The flush mark and each file's journal: one reading of the table's directory.
  TOsListingScope listings;
  if (FRedoLog && !FCommitting) return 1;
  const int32_t changed = UnwrittenFileCount();
  if (changed == 0) {
    FFlushFailed = false;
    return 0;
  }
  ThvFileSystem* fs = FDataFile->FileSystem();
  const std::string mark = FlushMarkName();
  auto fail = [&](const std::string& name) {
    FWriteError = 3;
    FWriteErrorFile = ExtractFileName(name);
    FFlushFailed = true;
    if (FOtherThreadFlush) return int16_t(-3);
    return FServices->SetLastError(3, TQvlArgs{FWriteErrorFile});
  };
  // Scratch files (a temporary table) are never read after a kill: no mark for them. Nor
  // when one file alone changed outside a commit: its journal makes its flush all or
  // nothing, and the other files, unchanged, agree with its old state and its new one.
  const bool marked =
      fs->NeedsCrashSafety() && (changed > 1 || FFlushInterrupted || FCommitting || FPreparing);
  if (marked && !WriteFlushMark()) return fail(mark);
  if (Memo && Memo->IsOpen()) {
    if (Memo->ReleaseDeferredFrees() < 0 || Memo->Flush() < 0) return fail(Memo->Storage()->Name());
  }
  if (Blob && Blob->IsOpen()) {
    if (Blob->ReleaseDeferredFrees() < 0 || Blob->Flush() < 0) return fail(Blob->Storage()->Name());
  }
  for (auto& file : FIndexFiles)
    if (file && file->IsOpen && file->Flush() < 0) return fail(file->FileName());
  // A full-text index names words by their dictionary records: the dictionary was written
  // when the words were added (ApplyScan), before any entry naming them can be.
  for (auto& index : FFullTextIndexes) {
    if (!index->IsOpen()) continue;
    try {
      index->Flush();
    } catch (const std::exception&) {
      return fail(index->FileName());
    }
  }
  if (FDataFile->Truncate() < 0 || FDataFile->Flush() < 0) return fail(FFileName);
  // While a repair is pending the mark stays: it is the only witness of the cut. A
  // prepared commit keeps it until the files are committed.
  if (marked && !FFlushInterrupted && !FPreparing) fs->DeleteFile(mark);
  FFlushFailed = false;
  return 0;
}

bool TQvlBaseTable::WriteFlushMark() {
  ThvFileSystem* fs = FDataFile->FileSystem();
  const std::string mark = FlushMarkName();
  // A mark already there (a flush cut short) stays as it is.
  const int32_t h = fs->CreateNewFile(mark);
  if (!ThvFileSystem::IsValidHandle(h)) return fs->FileExists(mark);
  const bool written = fs->FileWrite(h, 0, FlushMarkBytes, 8) == 8;
  fs->CloseFile(h);
  return written;
}

int16_t TQvlBaseTable::Flush(int64_t) {
  EnterMutex();
  const int16_t r = FlushFiles();
  if (r == 0) {
    if ((FRights & qrDeepFlush) || FFlushCounter >= 1000) {
      try {
        if (FDataFile && FDataFile->IsOpen()) FDataFile->UpdateDir();
        for (auto& file : FIndexFiles)
          if (file && file->IsOpen) file->UpdateDir();
        for (auto& index : FFullTextIndexes)
          index->UpdateDir();
        if (Blob) Blob->UpdateDir();
        if (Memo) Memo->UpdateDir();
      } catch (const std::exception&) {
      }
      FFlushCounter = 0;
    } else {
      ++FFlushCounter;
    }
    FWriteError = 0;
  }
  LeaveMutex();
  return r;
}

int16_t TQvlBaseTable::RebuildFreeChains() {
  std::vector<int32_t> memoHeads, blobHeads;
  std::vector<uint8_t> record(size_t(std::max(GetRecordSize(), 1)));
  for (int32_t recNo = FDataFile->GetFirstRecordNo(); recNo >= 1;
       recNo = FDataFile->GetNextRecordNo(recNo)) {
    if (FDataFile->ReadRecord(recNo, record.data()) < 0) return -QvlSilentErrorCode;
    for (int16_t i = 1; i <= ColumnCount(); ++i) {
      const TQvlColumnDef& c = Column(i);
      const int16_t code = c.ColumnType();
      if (code != qctMemo && code != qctBlob && code != qctWideMemo) continue;
      const int32_t block = LoadLE<int32_t>(record.data() + c.Position);
      if (block <= 0) continue;
      (code == qctMemo ? memoHeads : blobHeads).push_back(block);
    }
  }
  if (Memo && Memo->RebuildFreeChain(memoHeads) < 0) return LargeValueFailure(-112, *Memo);
  if (Blob && Blob->RebuildFreeChain(blobHeads) < 0) return LargeValueFailure(-113, *Blob);
  return 0;
}

int16_t TQvlBaseTable::RepairInterruptedFlush() {
  int16_t r = 0;
  if (FHasMemo || FHasBlob) r = RebuildFreeChains();
  for (int32_t i = 0; r >= 0 && i <= FLastIndexNo; ++i) {
    TQvlIndexFile* file = FIndexFiles[size_t(i)].get();
    if (!file) continue;
    if (!CheckIndexOpen(TQvlIndexNo(i), false)) continue; // reported by Check
    r = ErzeugeIndexFile(TQvlIndexNo(i), FCapacity, true, nullptr);
  }
  if (r >= 0) r = RebuildFullTextIndexes();
  if (r < 0) return r;
  FFlushInterrupted = false;
  EnterMutex();
  r = FlushFiles();
  if (r == 0) FDataFile->FileSystem()->DeleteFile(FlushMarkName());
  LeaveMutex();
  return r;
}
