// Table management of the catalog: creating tables and temporary tables.
#include "QvlBaseTable.h"
#include "QvlCatalog.h"
#include "QvlColumnDefs.h"
#include "QvlIndexDefs.h"
#include "QvlNamedDefs.h"
#include "QvlServices.h"
#include "hvDelCompat.h"
#include "hvFileSystem.h"
#include "hvStrUtils.h"

#include "OsPrivateDir.h"
#include "OsRandom.h"

namespace {

// Every file is created with O_EXCL: an existing file, or a link of that name (even one
// that leads nowhere), is an error, never opened and written through. Temporary tables
// are made through it in the user's private directory.
class TExclusiveCreateFileSystem : public ThvOSFileSystem {
public:
  int32_t CreateFile(const std::string& filePath) override { return CreateNewFile(filePath); }
};

std::string LowerExt(const std::string& name) {
  std::string dir, title, ext;
  SplitFileName(ExtractFileName(name), dir, title, ext);
  return LocaleLowerA(ext, QuorvelLocale);
}

// What a column definition hands to TQvlBaseTable::AddColumn: the size and the
// specification by column type.
struct TColumnArgs {
  int16_t Size = 0;
  std::string Specification;
};

TColumnArgs ColumnArgsOf(const TQvlColumnDef& def) {
  TColumnArgs args;
  switch (def.ColumnType()) {
  case qctString:
  case qctWideString:
    if (auto* text = dynamic_cast<const TQvlTextColumnDef*>(&def)) {
      args.Size = int16_t(text->MaxLen());
      args.Specification = text->FCollationName;
    }
    break;
  case qctMemo:
  case qctWideMemo:
    if (auto* text = dynamic_cast<const TQvlTextColumnDef*>(&def))
      args.Specification = text->FCollationName;
    break;
  case qctFloat:
    if (auto* number = dynamic_cast<const TQvlNumberColumnDef*>(&def)) args.Size = number->Scale();
    break;
  case qctEnum:
    if (auto* e = dynamic_cast<const TQvlEnumColumnDef*>(&def))
      args.Specification = e->CalcEnumValueList(',');
    break;
  case qctRecordId:
    if (auto* id = dynamic_cast<const TQvlRecordIdColumnDef*>(&def)) {
      args.Size = int16_t(std::clamp(id->StartValue, 1, 32767));
      args.Specification = id->IndexSpec;
    }
    break;
  case qctLink:
  case qctRelation:
    if (auto* link = dynamic_cast<const TQvlAdlColumnDef*>(&def))
      args.Specification = link->LinkedTable;
    break;
  case qctTime:
    if (auto* time = dynamic_cast<const TQvlTimeColumnDef*>(&def)) args.Size = time->Precision();
    break;
  default:
    break;
  }
  return args;
}

} // namespace

std::string TQvlCatalog::CalcTableFileName(const std::string& name, int16_t level,
                                           bool isRelFile) const {
  std::string path = name;
  if (GetIsSingleFile())
    path = "\\" + name;
  else if (!FLocation.empty() && !IsAbsolutePath(name))
    path = IncludeTrailingPathDelimiter(FLocation) + name;
  if (LowerExt(name).empty()) path += level >= 6 ? ".qvlt" : isRelFile ? ".rel" : ".dat";
  return path;
}

int16_t TQvlCatalog::CreateTable(const std::string& storagePath, const std::string& collation,
                                 TQvlEncryptionMethod encryptionMethod, const std::string& key,
                                 int16_t level, int32_t capacity, TQvlColumnDefs& columnDefs,
                                 TQvlNamedDefs* keyDefs, TQvlNamedDefs* checkDefs,
                                 TQvlNamedDefs* foreignKeyDefs, TQvlNamedDefs* indexDefs,
                                 TRelFieldsMode relFieldsMode, TQvlRelation* baseRelation) {
  return CreateTableFiles(storagePath, collation, encryptionMethod, key, level, capacity,
                          columnDefs, keyDefs, checkDefs, foreignKeyDefs, indexDefs, relFieldsMode,
                          baseRelation, nullptr);
}

int16_t TQvlCatalog::CreateTableFiles(const std::string& storagePath, const std::string& collation,
                                      TQvlEncryptionMethod encryptionMethod, const std::string& key,
                                      int16_t level, int32_t capacity, TQvlColumnDefs& columnDefs,
                                      TQvlNamedDefs* keyDefs, TQvlNamedDefs* checkDefs,
                                      TQvlNamedDefs* foreignKeyDefs, TQvlNamedDefs* indexDefs,
                                      TRelFieldsMode, TQvlRelation*,
                                      ThvFileSystem* privateFileSystem) {
  const bool temporary = privateFileSystem != nullptr;
  if (level < 1 || level > 6) level = 6;
  if (columnDefs.Count() == 0) return RecordError(117, {storagePath, "No columns"});
  const std::string ext = LowerExt(storagePath);
  if (!ext.empty() && (level == 6 ? ext != ".qvlt" : ext != ".dat" && ext != ".rel"))
    return RecordError(58, {storagePath});
  if (!temporary && !IsConfinedName(storagePath)) return RecordError(58, {storagePath});
  const std::string tableName = ExtractFileTitle(ExtractFileName(storagePath));
  if (tableName.empty() ||
      (level <= 3 && tableName.front() != '~' && CheckIdentifier(tableName) != 0))
    return RecordError(173, {tableName});
  if (FindRltnIdx(tableName) >= 1) return RecordError(35, {tableName});
  if (!collation.empty()) {
    uint32_t locale;
    TStrCmpOptions options;
    if (!ParseCollationName(collation, locale, options)) return RecordError(138, {collation});
  }

  auto owned = std::make_unique<TQvlBaseTable>(FServices);
  TQvlBaseTable* table = owned.get();
  table->Temporary = temporary;
  table->IsRelFile = ext == ".rel";
  table->SetLevel(level);
  table->SetCapacity(capacity);
  if (!collation.empty()) table->SetCollationName(collation);
  table->SetFileName(ext.empty() ? storagePath + (level >= 6 ? ".qvlt" : ".dat") : storagePath);

  int16_t r = 0;
  for (int32_t i = 0; i < columnDefs.Count() && r == 0; ++i) {
    const TQvlColumnDef* def = columnDefs.GetColumnDef(i);
    const int16_t type = def->ColumnType();
    if (type == 14 || type == 15 || type > 21) continue;
    const TColumnArgs args = ColumnArgsOf(*def);
    const std::string formula =
        def->Calculation() ? TQvlServices::GetCalculationDef(*def->Calculation(), level) : "";
    r = table->AddColumn(def->Name, type, args.Size, def->Options & ~qcoHasNullByte,
                         args.Specification, formula);
    if (r < 0) r = int16_t(-FServices->LastErrorCode());
  }
  if (r < 0) return r;

  // The table holds a slot while it is built, so that its calculations and conditions
  // can name it; when none is free the creation goes on without one.
  table->OpenForTranslate();
  TQvlRltnIdx slot = GetFreeRltnIdx();
  if (slot > 0 && IsOpen())
    InsertRelation(slot, std::move(owned));
  else
    slot = 0;

  // Whatever fails from here on frees the slot (and with it the table object); once the
  // files exist they are removed again.
  bool filesMade = false;
  auto finish = [&](int16_t result) {
    std::vector<std::string> files;
    ThvFileSystem* fs = table->FileSystem();
    if (filesMade && result < 0) table->GetFileNames(files);
    try {
      table->Close();
    } catch (const std::exception& e) {
      table->RecordException(e);
    }
    if (fs)
      for (const std::string& file : files)
        if (fs->FileExists(file)) fs->DeleteFile(file);
    if (slot > 0) FreeRelation(slot);
    return result;
  };

  if (keyDefs) {
    for (int32_t i = 0; i < keyDefs->Count(); ++i)
      for (int32_t j = 0; j < i; ++j)
        if (DefaultCompareText(keyDefs->GetItem(i)->Name(), keyDefs->GetItem(j)->Name()) == 0 &&
            !keyDefs->GetItem(i)->Name().empty())
          return finish(RecordError(71, {keyDefs->GetItem(i)->Name()}));
  }
  if (encryptionMethod != temDefault) {
    table->SetEncryptionMethod(encryptionMethod);
    table->SetKey(key);
  } else {
    table->SetEncryptionMethod(temNone);
    table->SetKey(GetKey());
  }

  ThvFileSystem* fs = privateFileSystem
                          ? privateFileSystem
                          : FServices->DetermineFileSystem(ExtractFileDir(table->FileName()));
  r = table->NewFile(fs, checkDefs, keyDefs, foreignKeyDefs);
  if (r < 0) return finish(r);
  filesMade = true;
  r = table->Setup(false);
  if (r < 0) return finish(r);
  if (indexDefs)
    for (int32_t i = 0; i < indexDefs->Count(); ++i) {
      auto* index = dynamic_cast<TQvlSortDef*>(indexDefs->GetItem(i));
      if (!index) continue;
      r = table->CreateUserIndex(index->Name(), index->Source(), index->IsUnique, capacity,
                                 nullptr);
      if (r < 0) return finish(r);
    }
  return finish(0);
}

void TQvlCatalog::DrawRandomBytes(uint8_t* bytes, size_t count) {
  if (RandomBytes)
    RandomBytes(bytes, count);
  else if (!OsRandomBytes(bytes, count))
    throw EQvlEngine(37, {"getrandom"});
}

uint32_t TQvlCatalog::RandomNumber() {
  uint8_t bytes[4];
  DrawRandomBytes(bytes, sizeof bytes);
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

std::string TQvlCatalog::CalcTemporaryTableName(const std::string& baseName) {
  std::string name = baseName;
  while (FindRltnIdx(name) >= 1)
    name = baseName + std::to_string(RandomNumber() % 2147483647u);
  return name;
}

TQvlRltnIdx TQvlCatalog::CreateAndOpenTempTable(const std::string& tableName,
                                                TQvlColumnDefs& columnDefs) {
  if (!TQvlBaseTable::IsPlainName(tableName)) return RecordError(58, {tableName});
  std::string dir;
  try {
    dir = FServices->PrivateDir().empty() ? OsPrivateDir() : FServices->PrivateDir();
  } catch (const std::exception&) {
    return RecordError(37, {"private directory"});
  }
  dir = IncludeTrailingPathDelimiter(dir);
  // A planted link in place of the directory, or one that others may write, is refused.
  if (!OsEnsurePrivateDir(dir)) return RecordError(37, {dir});
  if (!FPrivateFileSystem) FPrivateFileSystem = std::make_unique<TExclusiveCreateFileSystem>();
  std::string path;
  try {
    for (int attempt = 0; attempt < TempTableAttempts; ++attempt) {
      // 8 letters a to z, each from a byte below 234 (9 * 26) so that none is likelier.
      std::string letters;
      while (letters.size() < 8) {
        uint8_t bytes[16];
        DrawRandomBytes(bytes, sizeof bytes);
        for (uint8_t b : bytes)
          if (b < 234 && letters.size() < 8) letters += char('a' + b % 26);
      }
      path = dir + tableName + "_" + letters + ".qvlt";
      const int16_t r =
          CreateTableFiles(path, "", temDefault, "", 0, 1000000, columnDefs, nullptr, nullptr,
                           nullptr, nullptr, rfmNone, nullptr, FPrivateFileSystem.get());
      if (r == -72 || r == -35 || r == -3) continue; // the name is taken: draw another
      if (r < 0) return r;
      const TQvlRltnIdx rltnIdx = OpenTableFile(path, "", 0x109, true, true, true, true);
      if (rltnIdx <= 0) {
        // Nothing of a table that cannot be used stays in the private directory.
        for (const char* suffix : {".qvlt", ".qvlm", ".qvlb"})
          FPrivateFileSystem->DeleteFile(dir + tableName + "_" + letters + suffix);
        return rltnIdx < 0 ? rltnIdx : RecordError(37, {path});
      }
      return rltnIdx;
    }
  } catch (const EQvlEngine& e) {
    return FServices->SetLastError(e);
  }
  return RecordError(72, {path});
}
