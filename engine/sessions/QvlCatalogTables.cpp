// Table management of the catalog: creating tables and temporary tables.
#include "OsFile.h"
#include "QvlAccessor.h"
#include "QvlBaseTable.h"
#include "QvlCatalog.h"
#include "QvlCatalogPlan.h"
#include "QvlCatalogRegistry.h"
#include "QvlColumnDefs.h"
#include "QvlIndexDefs.h"
#include "QvlIndexKeys.h"
#include "QvlNamedDefs.h"
#include "QvlServices.h"
#include "hvDelCompat.h"
#include "hvFileSystem.h"
#include "hvScratchFileSystem.h"
#include "hvStrUtils.h"

#include "OsPrivateDir.h"
#include "OsRandom.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <typeinfo>

namespace {

std::string LowerExt(const std::string& name) {
  std::string dir, title, ext;
  SplitFileName(ExtractFileName(name), dir, title, ext);
  return LocaleLowerA(ext, QuorvelLocale);
}

// What a column definition hands to TQvlBaseTable::AddColumn: the size and the
// details that depend on the column type.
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

// A change's plan that cannot be written: another catalog changing the table at the same
// moment holds a plan of its name (103); on a database that cannot be written at all (a
// read-only medium, no permission) the error says so for the table's file (115); otherwise
// the plan's file is the one that failed (3).
int16_t TQvlCatalog::RecordPlanFailure(ThvFileSystem& fs, const std::string& stem,
                                       const std::string& tableFile, bool busy) const {
  if (busy) return RecordError(103, {CalcStdTableName(tableFile)});
  if (fs.LastError() == OS_ERROR_ACCESS_DENIED)
    return RecordError(115, {ExtractFileName(tableFile)});
  return RecordError(3, {ExtractFileName(stem + AlterPlanExt)});
}

int16_t TQvlCatalog::CreateTable(const std::string& storagePath, const std::string& collation,
                                 TQvlEncryptionMethod encryptionMethod, const std::string& key,
                                 int16_t level, int32_t capacity, TQvlColumnDefs& columnDefs,
                                 TQvlNamedDefs* keyDefs, TQvlNamedDefs* checkDefs,
                                 TQvlNamedDefs* foreignKeyDefs, TQvlNamedDefs* indexDefs,
                                 TRelFieldsMode relFieldsMode, TQvlRelation* baseRelation) {
  if (RefuseWhenReadOnly() < 0) return -34;
  const TQvlTablesChange noted{*this};
  return CreateTableFiles(storagePath, collation, encryptionMethod, key, level, capacity,
                          columnDefs, keyDefs, checkDefs, foreignKeyDefs, indexDefs, relFieldsMode,
                          baseRelation, nullptr);
}

int16_t TQvlCatalog::CreateTableFiles(const std::string& storagePath, const std::string& collation,
                                      TQvlEncryptionMethod encryptionMethod, const std::string& key,
                                      int16_t level, int32_t capacity, TQvlColumnDefs& columnDefs,
                                      TQvlNamedDefs* keyDefs, TQvlNamedDefs* checkDefs,
                                      TQvlNamedDefs* foreignKeyDefs, TQvlNamedDefs* indexDefs,
                                      TRelFieldsMode relFieldsMode, TQvlRelation* baseRelation,
                                      ThvFileSystem* privateFileSystem) {
  // The alter plan, the table's files and their journals: one reading of its directory.
  TOsListingScope listings;
  const bool temporary = privateFileSystem != nullptr;
  if (level < 1 || level > 6) level = 6;
  if (columnDefs.Count() == 0) return RecordError(117, {storagePath, "No columns"});
  // The capacity is stored in the table's header, which every open refuses as damaged
  // when it is not positive.
  if (capacity <= 0) return RecordError(117, {storagePath, "Capacity"});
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

  // At level 6 the columns of the primary key take no null.
  auto inPrimaryKey = [&](const std::string& column) {
    if (level < 6 || !keyDefs) return false;
    for (int32_t i = 0; i < keyDefs->Count(); ++i)
      if (auto* k = dynamic_cast<TQvlCandidateKeyDef*>(keyDefs->GetItem(i)); k && k->IsPrimaryKey())
        for (int32_t c = 0; c < k->ColumnCount(); ++c)
          if (DefaultCompareText(k->GetColumnName(c), column) == 0) return true;
    return false;
  };
  // The link tables to make for Relation columns (at most 10): the column's linked-table
  // text and the link table's file name. A link table the base relation already owns (a
  // restructure below level 6, whose link tables are named after the column alone) is kept.
  std::vector<std::pair<std::string, std::string>> linkTables;
  const std::string stdName = CalcStdTableName(table->FileName());
  int16_t r = 0;
  for (int32_t i = 0; i < columnDefs.Count() && r == 0; ++i) {
    const TQvlColumnDef* def = columnDefs.GetColumnDef(i);
    const int16_t type = def->ColumnType();
    if (type == 14 || type == 15 || type > 21) continue;
    if (type == qctRelation && linkTables.size() >= 10) return -73;
    const TColumnArgs args = ColumnArgsOf(*def);
    const std::string formula =
        def->Calculation() ? TQvlServices::GetCalculationDef(*def->Calculation(), level) : "";
    uint32_t options = def->Options & ~qcoHasNullByte;
    if (inPrimaryKey(def->Name)) options &= ~qcoNullable;
    r = table->AddColumn(def->Name, type, args.Size, options, args.Specification, formula);
    if (r < 0) r = int16_t(-FServices->LastErrorCode());
    if (r == 0 && type == qctRelation) {
      const std::string file = ::CalcRelTableFileName(stdName, def->Name, level);
      bool owned = false;
      if (baseRelation)
        for (int16_t c = 1; c <= baseRelation->ColumnCount(); ++c)
          if (baseRelation->GetDataType(c) == qctRelation &&
              DefaultCompareText(baseRelation->CalcRelTableFileName(baseRelation->GetFieldName(c)),
                                 file) == 0)
            owned = true;
      if (!owned) linkTables.emplace_back(args.Specification, file);
    }
  }
  if (r < 0) return r;

  ThvFileSystem* fs = privateFileSystem
                          ? privateFileSystem
                          : FServices->DetermineFileSystem(ExtractFileDir(table->FileName()));
  if (!fs) return RecordError(3, {table->FileName()});
  const std::string stem = TQvlBaseTable::FileStem(table->FileName());
  // A change of an earlier table of this name that a kill cut short is finished first.
  if (!temporary) {
    const int16_t finished = FinishOthersPlan(*fs, stem, tableName);
    if (finished < 0) return finished;
  }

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
  TQvlHeldPlan plan;
  auto finish = [&](int16_t result) {
    std::vector<std::string> files;
    if (filesMade) table->GetFileNames(files);
    // The close writes what is left; a table whose last writes failed is no table.
    int16_t closed = 0;
    try {
      closed = table->Close();
    } catch (const std::exception& e) {
      closed = table->RecordException(e);
    }
    if (result >= 0 && closed < 0) result = closed;
    if (result < 0)
      for (const std::string& file : files)
        if (fs->FileExists(file)) fs->DeleteFile(file);
    // The plan of the creation goes last: while it stands, the next open or creation of
    // the name removes what a kill left half made (and waits while this creation holds
    // it). A plan that cannot be removed undoes the creation. The tables' counter moves
    // before: a row can be written to the new table only once its plan is gone, and a
    // parent's change that saw the count before this one (CatchUpChildTables) finds the
    // table then, waiting for the plan while it stands.
    const bool planned = plan.Held();
    if (result >= 0 && planned) NoteTablesChanged();
    if (!plan.Remove()) {
      if (result >= 0) result = RecordError(155, {stem + AlterPlanExt});
      plan.Finish();
    } else if (planned && result >= 0 && OnMoment) {
      OnMoment("plan removed");
    }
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
  // Unnamed checks and foreign keys are named by their 1-based position; a name used
  // twice in one list is refused.
  auto nameAndCheck = [&](TQvlNamedDefs* defs, const char* prefix) -> int16_t {
    if (!defs) return 0;
    for (int32_t i = 0; i < defs->Count(); ++i)
      if (defs->GetItem(i)->Name().empty())
        defs->GetItem(i)->SetName(prefix + std::to_string(i + 1));
    for (int32_t i = 0; i < defs->Count(); ++i)
      for (int32_t j = 0; j < i; ++j)
        if (DefaultCompareText(defs->GetItem(i)->Name(), defs->GetItem(j)->Name()) == 0)
          return RecordError(71, {defs->GetItem(i)->Name()});
    return 0;
  };
  r = nameAndCheck(checkDefs, "Check");
  if (r == 0) r = nameAndCheck(foreignKeyDefs, "FK");
  if (r < 0) return finish(r);
  if (foreignKeyDefs)
    for (int32_t i = 0; i < foreignKeyDefs->Count(); ++i) {
      auto* fk = dynamic_cast<TQvlForeignKeyDef*>(foreignKeyDefs->GetItem(i));
      if (!fk) continue;
      // The parent is opened for the check (its key is needed), as opening the child would.
      if (FindRltnIdx(fk->ParentTableName()) < 1 && !temporary) {
        const std::string dir = ExtractFileDir(table->FileName());
        const std::string& name = fk->ParentTableName();
        const TQvlRltnIdx parent =
            IsTableNameEqual(name, tableName)
                ? TQvlRltnIdx(-37)
                : TryOpenTable(dir.empty() ? name : dir + "/" + name, "", 15, true, false);
        if (parent == -37) return finish(RecordError(88, {name}));
        if (parent < 0) return finish(int16_t(parent));
      }
      if (FindRltnIdx(fk->ParentTableName()) < 1)
        return finish(RecordError(88, {fk->ParentTableName()}));
      // No column has a default value to set: such a rule is refused here rather than
      // accepted and never carried out.
      if (fk->UpdateAction() == traSetDefault || fk->DeleteAction() == traSetDefault)
        return finish(RecordError(187, {"SET DEFAULT (" + fk->Name() + ")"}));
    }
  if (!linkTables.empty() && !columnDefs.FindFirst(qctRecordId))
    return finish(RecordError(64, {tableName}));
  if (table->RecordIdFieldNo() > 0 && !table->IdIndexExpression().empty()) {
    std::unique_ptr<TQvlSortDef> idDef;
    if (table->CalcIndexDefinition(table->IdIndexExpression(), table->IdUnique(), idDef) < 0)
      return finish(-9999);
  }
  if (encryptionMethod != temDefault) {
    table->SetEncryptionMethod(encryptionMethod);
    table->SetKey(key);
  } else {
    table->SetEncryptionMethod(temNone);
    table->SetKey(GetKey());
  }

  if (!temporary) {
    // Every file the table may get that is not there yet; a kill before the creation
    // ends leaves them to be removed by the plan.
    const std::string dir = ExtractFileDir(table->FileName());
    const std::string prefix = dir.empty() ? std::string() : IncludeTrailingPathDelimiter(dir);
    std::vector<std::string> names;
    for (int32_t n : {-3, -2, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9})
      names.push_back(GetSysIndexName(n, level, tableName));
    if (keyDefs)
      for (int32_t i = 0; i < keyDefs->Count(); ++i)
        names.push_back(keyDefs->GetItem(i)->Name().empty() ? "sys_Unique" + std::to_string(i)
                                                            : keyDefs->GetItem(i)->Name());
    if (foreignKeyDefs)
      for (int32_t i = 0; i < foreignKeyDefs->Count(); ++i)
        names.push_back("sys_FK" + foreignKeyDefs->GetItem(i)->Name());
    // Below level 4 user index files carry no table name: they are not ours to list.
    if (indexDefs && level >= 4)
      for (int32_t i = 0; i < indexDefs->Count(); ++i)
        names.push_back(TrimStrA(indexDefs->GetItem(i)->Name()));
    std::vector<std::string> files = {table->FileName(),
                                      TableFileName(stem, tfkMemo, level, table->IsRelFile),
                                      TableFileName(stem, tfkBlob, level, table->IsRelFile)};
    for (const std::string& name : names)
      files.push_back(CalcIndexFileName(level, prefix, tableName, name));
    TQvlAlterPlan deletes;
    std::vector<std::string> candidates;
    for (const std::string& file : files)
      for (const char* suffix : {"", "-journal", "-flush"})
        candidates.push_back(file + suffix);
    // One look at the directory for all of them, not a listing per missing name.
    const std::vector<bool> present = fs->FilesExist(candidates);
    for (size_t i = 0; i < candidates.size(); ++i)
      if (!present[i]) deletes.Deletes.push_back(candidates[i]);
    if (!WriteAlterPlan(*fs, stem + AlterPlanExt, deletes, FServices->DurableFlush, PlansLockable(),
                        plan))
      return finish(RecordPlanFailure(*fs, stem, table->FileName(), plan.Busy));
  }
  r = table->NewFile(fs, checkDefs, keyDefs, foreignKeyDefs);
  if (r < 0) return finish(r);
  filesMade = true;
  r = table->Setup(false);
  if (r < 0) return finish(r);
  // A formula that does not compile, or whose result its column cannot take, would refuse
  // every record: the table is not made (its new files go again), and the error is the
  // compiler's. Compiled here, where the table is open in its slot.
  if (slot > 0)
    for (int16_t c = 1; c <= table->ColumnCount(); ++c) {
      const TQvlColumnDef& column = *table->GetColumnDef(c);
      if (!column.Calculation()) continue;
      try {
        table->PrepareCalculation(column);
        column.Calculation()->Unprepare();
      } catch (const std::exception& e) {
        column.Calculation()->Unprepare();
        return finish(table->RecordException(e));
      }
    }
  if (indexDefs)
    for (int32_t i = 0; i < indexDefs->Count(); ++i) {
      auto* index = dynamic_cast<TQvlSortDef*>(indexDefs->GetItem(i));
      if (!index) continue;
      r = table->CreateUserIndex(index->Name(), index->Source(), index->IsUnique, capacity,
                                 nullptr);
      if (r < 0) return finish(r);
    }
  if (relFieldsMode == rfmNone || linkTables.empty()) return finish(0);
  // The link tables of the Relation columns, beside the table: "O-" + the owner's title
  // linked to the owner, "R-" + the related table's title linked to it ("@": the owner).
  auto* baseTable = dynamic_cast<TQvlBaseTable*>(baseRelation);
  const std::string owner =
      ExtractFileTitle(ExtractFileName(baseTable      ? baseTable->FileName()
                                       : baseRelation ? baseRelation->StdName()
                                                      : storagePath));
  const std::string dir = ExtractFileDir(table->FileName());
  const std::string prefix = dir.empty() ? std::string() : IncludeTrailingPathDelimiter(dir);
  const TQvlRltnIdxSet before = FLegalFiles;
  std::vector<std::string> made;
  for (const auto& [linked, file] : linkTables) {
    const std::string related = linked == "@" ? owner : ExtractFileTitle(ExtractFileName(linked));
    TQvlBaseTable layout(FServices);
    layout.SetLevel(level);
    r = layout.AddColumn("O-" + owner, qctLink, 0, 0, owner, "");
    if (r == 0) r = layout.AddColumn("R-" + related, qctLink, 0, 0, related, "");
    if (r < 0) r = int16_t(-FServices->LastErrorCode());
    if (r == 0)
      r = CreateTable(prefix + file, collation, temNone, "", level,
                      int32_t(std::min<int64_t>(int64_t(capacity) * 10, INT32_MAX)),
                      layout.ColumnDefs(), nullptr, nullptr, nullptr, nullptr, rfmAll, nullptr);
    if (r < 0) break;
    made.push_back(prefix + file);
  }
  if (r >= 0) return finish(0);
  const std::unique_ptr<EQvlEngine> kept = FServices->CreateLastErrorExc();
  r = finish(r);
  for (const std::string& path : made)
    DeleteTable(path, "", rfmNone, {});
  CloseRelations(ComplementRltnIdxSet(before));
  if (kept) FServices->SetLastError(*kept);
  return r;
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
  std::string dir = FServices->PrivateDir();
  if (dir.empty()) {
    try {
      // The user's private directory is looked up (and checked) once.
      if (FOsPrivateDir.empty()) FOsPrivateDir = OsPrivateDir();
    } catch (const std::exception&) {
      return RecordError(37, {"private directory"});
    }
    dir = FOsPrivateDir;
  }
  dir = IncludeTrailingPathDelimiter(dir);
  // A planted link in place of the directory, or one that others may write, is refused. The
  // directory is checked once per catalog (its owner is the user, nobody else can replace
  // it); when a table cannot be made in a directory taken as checked, it is checked (made
  // again, if it went) and the table tried once more.
  const bool wasChecked = dir == FCheckedPrivateDir;
  if (!wasChecked) {
    if (!OsEnsurePrivateDir(dir)) return RecordError(37, {dir});
    FCheckedPrivateDir = dir;
  }
  const TQvlRltnIdx made = CreateTempTableIn(dir, tableName, columnDefs);
  if (made > 0 || !wasChecked) return made;
  FCheckedPrivateDir.clear();
  if (!OsEnsurePrivateDir(dir)) return RecordError(37, {dir});
  FCheckedPrivateDir = dir;
  return CreateTempTableIn(dir, tableName, columnDefs);
}

namespace {
template <class T> void AppendShapeNumber(std::string& text, T value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}
} // namespace

std::string TQvlCatalog::TempTableShape(const std::string& tableName,
                                        const TQvlColumnDefs& columnDefs) {
  std::string shape = tableName;
  shape.reserve(tableName.size() + 64 * size_t(std::max(columnDefs.Count(), 0)));
  for (int32_t i = 0; i < columnDefs.Count(); ++i) {
    const TQvlColumnDef& c = *columnDefs.GetColumnDef(i);
    switch (c.ColumnType()) {
    case qctChar:
    case qctString:
    case qctInt16:
    case qctFloat:
    case qctByte:
    case qctBoolean:
    case qctDate:
    case qctTime:
    case qctLongInt:
    case qctDateTime:
    case qctWideString:
    case qctInt64:
      break;
    default:
      return "";
    }
    if (c.Calculation()) return "";
    // Built in place: this runs for every grouped statement.
    shape += '\x1f';
    shape += c.Name;
    shape += '\x1e';
    if (typeid(c) != typeid(TQvlColumnDef)) {
      if (const auto* text = dynamic_cast<const TQvlTextColumnDef*>(&c)) {
        shape += "text ";
        shape += text->FCollationName;
      } else if (const auto* number = dynamic_cast<const TQvlNumberColumnDef*>(&c)) {
        shape += "number ";
        AppendShapeNumber(shape, number->Precision());
        shape += ' ';
        AppendShapeNumber(shape, number->Scale());
      } else if (const auto* time = dynamic_cast<const TQvlTimeColumnDef*>(&c)) {
        shape += "time ";
        AppendShapeNumber(shape, time->Precision());
      } else {
        return "";
      }
    }
    shape += ':';
    AppendShapeNumber(shape, c.ColumnType());
    shape += ':';
    AppendShapeNumber(shape, reinterpret_cast<uintptr_t>(c.DataType));
    shape += ':';
    AppendShapeNumber(shape, c.Size);
    shape += ':';
    AppendShapeNumber(shape, c.Options);
  }
  return shape;
}

TQvlRltnIdx TQvlCatalog::TakeKeptTempTable(const std::string& shape) {
  if (shape.empty()) return 0;
  const auto kept = std::find_if(FKeptTempTables.begin(), FKeptTempTables.end(),
                                 [&](const TKeptTempTable& k) { return k.Shape == shape; });
  if (kept == FKeptTempTables.end()) return 0;
  const TQvlRltnIdx rltnIdx = GetFreeRltnIdx();
  if (rltnIdx == 0) return 0;
  std::unique_ptr<TQvlRelation> table = std::move(kept->Table);
  FKeptTempTables.erase(kept);
  InsertRelation(rltnIdx, std::move(table));
  AddDefaultAccessor(rltnIdx, true);
  CheckFiles(1);
  return rltnIdx;
}

int16_t TQvlCatalog::ReleaseTempTable(TQvlRltnIdx rltnIdx, const std::string& shape) {
  auto* table = dynamic_cast<TQvlBaseTable*>(GetRelation(rltnIdx));
  if (!table || CheckNotInUse(rltnIdx) != 0) return 0;
  // The statement's own error (a failed execution lets its result go) stays the last one:
  // the look-ups below record theirs.
  const int16_t lastCode = FServices->LastErrorCode();
  const std::string lastMessage = FServices->LastErrorMsg();
  auto* scratch = dynamic_cast<ThvMemoryScratchFileSystem*>(table->FileSystem());
  // Kept with no index or with the one named as itself (never "sys_Restricted" then).
  const int32_t indexes = table->LastIndexNo() - table->FirstIndexNo() + 1;
  const TQvlIndexFile* index = indexes == 1 ? table->GetIndexFile(table->FirstIndexNo()) : nullptr;
  bool keep = !shape.empty() && table->Temporary && scratch &&
              FKeptTempTables.size() < MaxKeptTempTables && table->CountReadLocks() == 0 &&
              table->CountWriteLocks() == 0 &&
              (indexes <= 0 || (index && index->IsSameName(table->StdName())));
  if (keep) {
    std::vector<std::string> files;
    table->GetFileNames(files);
    for (const std::string& file : files)
      keep = keep && scratch->InMemory(file);
  }
  // Emptied now, so that the kept table holds no rows of this statement and little memory.
  if (keep && table->GetRecordCount() > 0) keep = table->ClearDat() >= 0;
  FServices->SetLastErrorMsgPos(lastCode, lastMessage, 0, "");
  if (!keep) return CloseRelation(rltnIdx, false, true);
  FKeptTempTables.push_back({shape, DetachRelation(rltnIdx)});
  CheckFiles(1);
  return 0;
}

void TQvlCatalog::DropKeptTempTables() {
  for (TKeptTempTable& kept : FKeptTempTables) {
    auto* table = static_cast<TQvlBaseTable*>(kept.Table.get());
    std::vector<std::string> files;
    table->GetFileNames(files);
    ThvFileSystem* fs = table->FileSystem();
    table->Close();
    kept.Table.reset();
    if (fs)
      for (const std::string& file : files)
        fs->DeleteFile(file);
  }
  FKeptTempTables.clear();
}

TQvlRltnIdx TQvlCatalog::CreateTempTableIn(const std::string& dir, const std::string& tableName,
                                           TQvlColumnDefs& columnDefs) {
  // Every file is created with O_EXCL: an existing file, or a link of that name (even one
  // that leads nowhere), is an error, never opened and written through.
  // A temporary table's files stay in memory while they are small (most results are) and
  // go to the private directory when they grow; both file systems share those files.
  if (!FPrivateFileSystem || !FScratchFileSystem) {
    const auto store = ThvMemoryScratchFileSystem::NewStore();
    FPrivateFileSystem = std::make_unique<ThvMemoryScratchFileSystem>(store, true);
    FScratchFileSystem = std::make_unique<ThvMemoryScratchFileSystem>(store, false);
  }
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
      // Nothing of a table that was not made or cannot be used stays (a file of the name
      // that was there before is not the catalog's and stays).
      const auto removeMade = [&] {
        static_cast<ThvMemoryScratchFileSystem&>(*FPrivateFileSystem)
            .DeleteOwnFiles(dir + tableName + "_" + letters);
      };
      if (r < 0) removeMade();
      if (r == -72 || r == -35 || r == -3) continue; // the name is taken: draw another
      if (r < 0) return r;
      const TQvlRltnIdx rltnIdx = OpenTableFile(path, "", 0x109, true, true, true, true);
      if (rltnIdx <= 0) {
        removeMade();
        return rltnIdx < 0 ? rltnIdx : RecordError(37, {path});
      }
      return rltnIdx;
    }
  } catch (const EQvlEngine& e) {
    return FServices->SetLastError(e);
  }
  return RecordError(72, {path});
}

// ---- cloning --------------------------------------------------------------------------------

int16_t TQvlCatalog::CloneRelation(TQvlRelation* relation, const std::string& fileName, bool,
                                   int16_t version) {
  if (!relation) return RecordError(88, {fileName});
  if (version <= 0) version = relation->GetLevel();
  if (version > 6) version = 6;
  std::string collation;
  int32_t capacity = 1000000;
  if (auto* table = dynamic_cast<TQvlBaseTable*>(relation)) {
    collation = table->GetCollationName();
    capacity = table->GetCapacity();
  }
  // Any other relation has no collation of its own (the "*" of a result set): the copy
  // takes the database's default, its text columns keep theirs.
  if (collation == "*") collation.clear();
  TQvlColumnDefs columns;
  const TQvlColumnDefs& source = relation->ColumnDefs();
  for (int32_t i = 0; i < source.Count(); ++i)
    columns.Add(source.GetColumnDef(i)->Clone());
  return CreateTable(fileName, collation, temNone, GetKey(), version, capacity, columns, nullptr,
                     nullptr, nullptr, nullptr, rfmAll, nullptr);
}

// ---- deleting, removing, renaming ---------------------------------------------------------------

int16_t TQvlCatalog::DeleteTable(const std::string& tableName, const std::string& key,
                                 TRelFieldsMode relFieldsMode,
                                 const std::vector<int16_t>& relFieldsToSave) {
  if (RefuseWhenReadOnly() < 0) return -34;
  TQvlRltnIdx rltnIdx = FindRltnIdx(tableName);
  if (rltnIdx < 1) {
    rltnIdx = TryOpenTable(tableName, key, 15, true, true);
    if (rltnIdx <= 0) return rltnIdx < 0 ? rltnIdx : RecordError(37, {tableName});
  }
  return DeleteTable(rltnIdx, relFieldsMode, relFieldsToSave, true);
}

int16_t TQvlCatalog::DeleteTable(TQvlRltnIdx rltnIdx, TRelFieldsMode relFieldsMode,
                                 const std::vector<int16_t>& relFieldsToSave, bool remove) {
  const TQvlTablesChange noted{*this};
  auto* table = dynamic_cast<TQvlBaseTable*>(GetRelation(rltnIdx));
  if (!table) {
    TQvlRelation* relation = GetRelation(rltnIdx);
    return RecordError(155, {relation ? relation->StdName() : std::to_string(rltnIdx)});
  }
  if (!table->Temporary && RefuseWhenReadOnly() < 0) return -34;
  if (CheckNotInUse(rltnIdx) < 0) return RecordError(175, {table->StdName()});
  bool exclusiveTaken = false;
  if (!table->GetExclusive()) {
    if (table->BeginExclusive() < 0) return RecordError(103, {table->StdName()});
    exclusiveTaken = true;
  }
  std::vector<std::string> files;
  table->GetFileNames(files);
  std::vector<std::string> linkTables;
  if (relFieldsMode != rfmNone) {
    const std::string dir = ExtractFileDir(table->FileName());
    for (int16_t c = 1; c <= table->ColumnCount(); ++c) {
      if (table->GetDataType(c) != qctRelation) continue;
      if (relFieldsMode == rfmList &&
          std::find(relFieldsToSave.begin(), relFieldsToSave.end(), c) != relFieldsToSave.end())
        continue;
      const std::string name = table->CalcRelTableFileName(table->GetFieldName(c));
      linkTables.push_back(dir.empty() ? name : dir + "/" + name);
    }
  }
  ThvFileSystem* fs = table->FileSystem();
  // A managed database's system tables (relations 1 and 2) no longer list it.
  if (rltnIdx > 2) UnregisterTable(*this, table->StdName());
  table->Temporary = false;
  int16_t r = TryCloseRelation(rltnIdx, true, remove);
  if (r != 0) {
    // The table stays open: its exclusive use ends with the failed delete.
    if (exclusiveTaken && GetRelation(rltnIdx) == table && table->GetActive())
      table->EndExclusive();
    return r;
  }
  if (fs && !files.empty()) {
    // The files go under a plan beside the table: a delete cut short by a kill or a failed
    // delete is finished when the name is next opened or created, never left as a table
    // with some of its files gone.
    const std::string stem = TQvlBaseTable::FileStem(files.front());
    TQvlAlterPlan plan;
    for (const std::string& file : files)
      if (fs->FileExists(file)) plan.Deletes.push_back(file);
    TQvlHeldPlan held;
    if (!WriteAlterPlan(*fs, stem + AlterPlanExt, plan, FServices->DurableFlush, PlansLockable(),
                        held))
      return RecordPlanFailure(*fs, stem, files.front(), held.Busy);
    if (!held.Finish()) {
      for (const std::string& file : plan.Deletes)
        if (fs->FileExists(file)) r = RecordError(155, {file});
      if (r == 0) r = RecordError(155, {stem + AlterPlanExt});
    }
  }
  for (const std::string& link : linkTables) {
    const int16_t l = DeleteTable(link, "", rfmNone, {});
    if (l < 0) r = l;
  }
  return r;
}

int16_t TQvlCatalog::RemoveTable(const std::string& tableName) {
  UnregisterTable(*this, CalcStdTableName(tableName));
  const TQvlRltnIdx rltnIdx = FindRltnIdx(tableName);
  if (rltnIdx >= 1) return TryCloseRelation(rltnIdx, true, true);
  return 0;
}

int16_t TQvlCatalog::RenameTable(const std::string& oldName, const std::string& newName,
                                 const std::string& key) {
  if (RefuseWhenReadOnly() < 0) return -34;
  const TQvlTablesChange noted{*this};
  const TQvlRltnIdx taken = FindRltnIdx(ExtractFileTitle(ExtractFileName(newName)));
  if (taken >= 1 && IsActiveRltnIdx(taken))
    return RecordError(35, {ExtractFileTitle(ExtractFileName(newName))});
  TQvlRltnIdx rltnIdx = FindRltnIdx(ExtractFileTitle(ExtractFileName(oldName)));
  bool reopen = false;
  uint16_t rights = 15;
  std::string oldFile;
  if (rltnIdx >= 1 && !GetRelation(rltnIdx)->GetExclusive()) {
    auto* table = dynamic_cast<TQvlBaseTable*>(GetRelation(rltnIdx));
    if (!table) return RecordError(155, {GetRelation(rltnIdx)->StdName()});
    rights = table->Rights();
    oldFile = table->FileName();
    const int16_t r = TryCloseRelation(rltnIdx, true, true);
    if (r < 0) return r;
    reopen = true;
    rltnIdx = 0;
  }
  if (rltnIdx < 1) {
    rltnIdx = OpenTable(reopen ? oldFile : oldName, key, 15, true, false, false);
    if (rltnIdx < 0) return rltnIdx;
  }
  auto* table = dynamic_cast<TQvlBaseTable*>(GetRelation(rltnIdx));
  if (!table) return RecordError(155, {GetRelation(rltnIdx)->StdName()});
  const std::string newTitle = ExtractFileTitle(ExtractFileName(newName));
  std::string fileName = table->FileName();
  const std::string dir = ExtractFileDir(fileName);
  const std::string prefix = dir.empty() ? std::string() : IncludeTrailingPathDelimiter(dir);
  std::string unused, oldTitle, ext;
  SplitFileName(ExtractFileName(fileName), unused, oldTitle, ext);
  const std::string newFile = prefix + newTitle + ext;
  ThvFileSystem* fs = table->FileSystem();
  int16_t r = 0;
  if (!TQvlBaseTable::IsPlainName(newTitle) || !IsConfinedName(newName))
    r = RecordError(58, {newName});
  else if (!fs)
    r = RecordError(3, {fileName});
  else if (fs->FileExists(newFile))
    r = RecordError(72, {newFile});
  if (r == 0) r = table->Flush(0);
  std::vector<std::string> files;
  // Link tables of Relation columns whose names carry the table's name (level 6) go along.
  std::vector<std::pair<std::string, std::string>> linkTitles;
  if (r >= 0) {
    table->GetFileNames(files);
    for (int16_t c = 1; c <= table->ColumnCount(); ++c) {
      if (table->GetDataType(c) != qctRelation) continue;
      const std::string from =
          ExtractFileTitle(table->CalcRelTableFileName(table->GetFieldName(c)));
      const std::string to = ExtractFileTitle(
          ::CalcRelTableFileName(newTitle, table->GetFieldName(c), table->GetLevel()));
      if (DefaultCompareText(from, to) != 0) linkTitles.emplace_back(from, to);
    }
  }
  const int16_t closed = TryCloseRelation(rltnIdx, true, true);
  if (r >= 0) r = closed;
  if (r >= 0) {
    // One plan renames every file, the data file last: a kill before that rename leaves
    // the table under its old name (the plan is finished when that name is next opened),
    // after it the table is whole under the new name.
    auto startsWith = [](const std::string& name, const std::string& title) {
      return name.size() > title.size() &&
             DefaultCompareText(name.substr(0, title.size()), title) == 0;
    };
    TQvlAlterPlan plan;
    std::vector<std::string> names;
    ThvFindFileRec rec;
    for (int32_t f = fs->FindFirstFile(prefix + "*", faAnyFile & ~faDirectory, rec); f == 0;
         f = fs->FindNextFile(rec))
      if ((rec.Attr & faDirectory) == 0) names.push_back(rec.Name);
    fs->FindFileClose(rec);
    for (const auto& [from, to] : linkTitles)
      for (const std::string& name : names) {
        const bool own =
            startsWith(name, from) && (name[from.size()] == '!' ||
                                       DefaultCompareText(name.substr(from.size()), ".qvlt") == 0 ||
                                       DefaultCompareText(name.substr(from.size()), ".qvlm") == 0 ||
                                       DefaultCompareText(name.substr(from.size()), ".qvlb") == 0);
        if (own) plan.Renames.emplace_back(prefix + name, prefix + to + name.substr(from.size()));
      }
    for (const std::string& file : files) {
      const std::string name = ExtractFileName(file);
      // Index files below level 4 carry no table name and stay as they are.
      if (file == fileName || !fs->FileExists(file) || !startsWith(name, oldTitle) ||
          (name[oldTitle.size()] != '.' && name[oldTitle.size()] != '!'))
        continue;
      plan.Renames.emplace_back(file, prefix + newTitle + name.substr(oldTitle.size()));
    }
    plan.Renames.emplace_back(fileName, newFile);
    const std::string stem = prefix + oldTitle;
    TQvlHeldPlan held;
    if (!WriteAlterPlan(*fs, stem + AlterPlanExt, plan, FServices->DurableFlush, PlansLockable(),
                        held))
      r = RecordPlanFailure(*fs, stem, fileName, held.Busy);
    else {
      // The counter moves while the plan still stands (see CreateTableFiles' end).
      NoteTablesChanged();
      if (!held.Finish()) r = RecordError(3, {newFile});
    }
    if (!fs->FileExists(fileName)) fileName = newFile;
    if (r >= 0) r = RenameRegisteredTable(*this, oldTitle, newTitle);
  }
  if (reopen) {
    // Opened again under the name it has now: the new one, or the old after a failure.
    const TQvlRltnIdx again = OpenTable(fileName, key, rights, true, false, false);
    if (r >= 0 && again < 0) r = again;
  }
  return r < 0 ? r : int16_t(0);
}

// ---- copying records --------------------------------------------------------------------------

bool TQvlCatalog::CanTransferField(TQvlRltnIdx srcRltnIdx, int16_t srcFieldNo,
                                   TQvlRltnIdx tgtRltnIdx, int16_t tgtFieldNo) const {
  TQvlRelation* source = GetRelation(srcRltnIdx);
  TQvlRelation* target = GetRelation(tgtRltnIdx);
  if (!source || !target || srcFieldNo < 1 || tgtFieldNo < 1 ||
      srcFieldNo > source->ColumnCount() || tgtFieldNo > target->ColumnCount())
    return false;
  const TQvlDataType* from = source->ColumnDefs().GetColumnDef(srcFieldNo - 1)->DataType;
  const TQvlDataType* to = target->ColumnDefs().GetColumnDef(tgtFieldNo - 1)->DataType;
  return from && to && from->CanConvertTo(to, false);
}

void TQvlCatalog::GetTakeOver(TQvlRltnIdx von, TQvlRltnIdx nach, TQvlTransferVector& vector,
                              bool transferRecordId) const {
  vector.Size = 0;
  TQvlRelation* source = GetRelation(von);
  TQvlRelation* target = GetRelation(nach);
  if (!source || !target) return;
  for (int16_t c = 1; c <= target->ColumnCount() && vector.Size < 1000; ++c) {
    if (target->GetDataType(c) == qctRecordId && !transferRecordId) continue;
    const int16_t from = source->FindColumn(target->GetFieldName(c), false);
    if (from < 1 || !CanTransferField(von, from, nach, c)) continue;
    ++vector.Size;
    vector.FieldNos[0][vector.Size] = from;
    vector.FieldNos[1][vector.Size] = c;
  }
}

int32_t TQvlCatalog::TransferRelation(TQvlRltnIdx von, TQvlRltnIdx nach,
                                      const TQvlTransferVector& vector, TQvlCondition* filter,
                                      bool ignoreDuplicates, const TQvlProgFun& progFun) {
  TQvlRelation* source = GetRelation(von);
  TQvlRelation* target = GetRelation(nach);
  TQvlAccessor* from = GetAccessor(von);
  TQvlAccessor* to = GetAccessor(nach);
  if (!source || !target || !from || !to) return RecordError(88, {std::to_string(von)});
  bool transferIds = false;
  for (int16_t i = 1; i <= vector.Size; ++i)
    if (target->GetDataType(vector.FieldNos[1][i]) == qctRecordId) transferIds = true;
  target->EnableNotifications(false);
  int32_t r = source->WaitRead();
  if (r < 0) {
    target->EnableNotifications(true);
    return r;
  }
  r = target->WaitWrite();
  if (r < 0) {
    source->EndRead();
    target->EnableNotifications(true);
    return r;
  }
  int32_t appended = 0;
  bool stopped = false;
  // Link rows of Relation columns: every row of a source link table by its owner's record
  // id, copied for each appended record under the record's new id into the link table of
  // the target's column of the same number.
  struct TLinkRows {
    TQvlRelation* Target;
    std::multimap<int32_t, int32_t> Rows; // owner record id -> related record id
  };
  std::vector<TLinkRows> linkRows;
  auto endLinkWrites = [&] {
    for (TLinkRows& rows : linkRows)
      rows.Target->EndWrite();
  };
  try {
    for (int16_t c = 1; c <= target->ColumnCount() && c <= source->ColumnCount(); ++c) {
      if (target->GetDataType(c) != qctRelation || source->GetDataType(c) != qctRelation) continue;
      auto* fromColumn = dynamic_cast<TQvlAdlColumnDef*>(source->GetColumnDef(c));
      auto* toColumn = dynamic_cast<TQvlAdlColumnDef*>(target->GetColumnDef(c));
      TQvlRelation* fromLinks = fromColumn ? GetRelation(fromColumn->LinkedRltnIdx) : nullptr;
      TQvlRelation* toLinks = toColumn ? GetRelation(toColumn->LinkedRltnIdx) : nullptr;
      if (!fromLinks || !toLinks || fromLinks == toLinks) continue;
      TLinkRows rows{toLinks, {}};
      TQvlAccessor reader(fromLinks, "Transfer");
      reader.SetAccess(QvlRecordNoAccess, false);
      for (int16_t s = reader.First(); s == 0; s = reader.Next()) {
        int32_t owner = 0, related = 0;
        if (reader.ReadInt32(1, owner) && reader.ReadInt32(2, related))
          rows.Rows.emplace(owner, related);
      }
      r = toLinks->WaitWrite();
      if (r < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
      linkRows.push_back(std::move(rows));
    }
  } catch (const std::exception& e) {
    if (r >= 0) r = target->RecordException(e);
    endLinkWrites();
    target->EnableNotifications(true);
    target->EndWrite();
    source->EndRead();
    return r;
  }
  try {
    if (transferIds) {
      auto* sourceTable = dynamic_cast<TQvlBaseTable*>(source);
      auto* targetTable = dynamic_cast<TQvlBaseTable*>(target);
      if (sourceTable && targetTable &&
          targetTable->ReadNextRecordId() < sourceTable->ReadNextRecordId())
        targetTable->SetNextRecordId(sourceTable->ReadNextRecordId());
    }
    const int32_t total = source->GetRecordCount();
    const int32_t step = std::max(total / 100, 1);
    if (progFun) progFun(0, total);
    int32_t done = 0;
    auto CopyLinkRows = [&](int32_t oldId, int32_t newId) -> int32_t {
      for (TLinkRows& rows : linkRows) {
        TQvlAccessor* links = GetAccessor(rows.Target->RltnIdx());
        if (!links) continue;
        const auto [first, last] = rows.Rows.equal_range(oldId);
        for (auto row = first; row != last; ++row) {
          int32_t l = links->InitRecord(true);
          if (l >= 0) {
            links->WriteInt32(1, newId, false);
            links->WriteInt32(2, row->second, false);
            l = links->AppendRecord();
          }
          if (l < 0) return l;
        }
      }
      return 0;
    };
    for (r = from->First(); r == 0; r = from->Next()) {
      r = to->InitRecord(!transferIds);
      if (r >= 0) r = to->TransferRecordFrom(*from, vector);
      if (r < 0) break;
      const bool wanted = !filter || filter->Evaluate(von, from->RecordPtr());
      if (wanted) {
        if (transferIds) r = target->AdjustRecordId(to->RecordPtr());
        if (r >= 0) r = to->AppendRecord();
        if (r == -30 && ignoreDuplicates) {
          r = 0;
        } else if (r < 0) {
          break;
        } else if (r = CopyLinkRows(from->GetRecordId(), to->GetRecordId()); r < 0) {
          break;
        } else if (++appended % 100 == 0) {
          r = target->Flush(0);
          if (r < 0) break;
        }
      }
      ++done;
      if (progFun && done % step == 0 && progFun(done, total) == 1) {
        stopped = true;
        break;
      }
    }
    if (r == QvlNoRecord || stopped) {
      for (TLinkRows& rows : linkRows) {
        const int16_t f = rows.Target->Flush(0);
        if (f < 0) r = f;
      }
      const int16_t f = target->Flush(0);
      if (f < 0)
        r = f;
      else if (!stopped && progFun)
        progFun(total, total);
    }
  } catch (const std::exception& e) {
    r = target->RecordException(e);
  }
  endLinkWrites();
  target->EnableNotifications(true);
  target->EndWrite();
  source->EndRead();
  if (stopped && r >= 0) return 0;
  if (r == QvlNoRecord) return appended;
  return r < 0 ? r : 0;
}

// ---- deleting a database ------------------------------------------------------------------------

int16_t TQvlCatalog::DeleteDatabase() {
  ThvFileSystem* fs = FServices->DataFileSystem();
  if (!IsOpen() || !fs || GetIsSingleFile()) return RecordError(51, TQvlArgs{});
  const std::string base = fs->BaseDirectory();
  const std::string control = ControlFilePath(base.empty() ? FLocation : base);
  // Without its control file a directory is no database of ours: nothing is deleted.
  const int32_t handle = fs->OpenFile(control, 0);
  if (!ThvFileSystem::IsValidHandle(handle)) return RecordError(37, {control});
  std::string bytes(std::char_traits<char>::length(QvlControlFileText) + 1, '\0');
  const int32_t n = fs->FileRead(handle, 0, bytes.data(), int32_t(bytes.size()));
  fs->CloseFile(handle);
  if (n < 0 || !IsControlFileText(bytes.data(), size_t(n))) return RecordError(37, {control});
  OpenAllTables();
  int16_t r = 0;
  for (int pass = 0; pass < QvlMaxRltnIdx && GetRelationCount() > 0; ++pass) {
    bool progress = false;
    for (TQvlRltnIdx i = GetMaxRltnIdx(); i >= 1; --i) {
      TQvlRelation* relation = GetRelation(i);
      if (!relation) continue;
      // Only the tables' own files go (data, index, memo, blob and their link tables).
      r = dynamic_cast<TQvlBaseTable*>(relation) ? DeleteTable(i, rfmAll, {}, true)
                                                 : TryCloseRelation(i, true, true);
      if (r == 0) progress = true;
    }
    if (!progress) break;
  }
  if (r < 0) return r;
  if (GetRelationCount() > 0) return RecordError(175, TQvlArgs{});
  if (!fs->DeleteFile(control)) return RecordError(155, {control});
  return 0;
}
