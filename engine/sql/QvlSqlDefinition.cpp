/*
 * Runs parsed data-definition statements against the catalog. CreateDefinitionCommand picks a
 * command class by the syntax object's dynamic type and hands the object over to it. SetupTables
 * then checks the table name and, where the command asks for it, opens the table; Execute finds
 * the table again by name, so an ALTER, UPDATE INDEX or DROP whose table is not open by then fails
 * there. The methods gather definitions and names and leave the restructuring to the catalog and
 * the table, whose failures come back as negative codes; exceptions thrown during that work end in
 * RecordError.
 */
#include "QvlSqlDefinition.h"

#include "QvlAccessor.h"
#include "QvlBaseTable.h"
#include "QvlCatalog.h"
#include "QvlServices.h"
#include "QvlSqlWrite.h"
#include "hvStrUtils.h"

namespace {

// Clones of a definition list, without those named in names.
void CopyDefs(const TQvlNamedDefs& from, TQvlNamedDefs& to, const std::vector<std::string>& names) {
  // Appends to whatever the target already holds, so two calls in a row build one list from two
  // sources. The source keeps its definitions, as the target gets clones.
  for (int32_t i = 0; i < from.Count(); ++i) {
    const TQvlNamedDef* def = from.GetNamedDef(i);
    bool dropped = false;
    // An empty name in the list matches nothing; otherwise it would drop the definitions that have
    // no name.
    for (const std::string& name : names)
      dropped = dropped || (!name.empty() && DefaultCompareText(def->Name(), name) == 0);
    if (!dropped) to.Add(def->Clone());
  }
}

} // namespace

// The syntax object moves into the new command on a match. When the answer is nullptr, sqlCommand
// still holds it and the caller can go on with it. An empty sqlCommand also gives nullptr, since a
// dynamic_cast of a null pointer is null.
std::unique_ptr<TQvlCommand> CreateDefinitionCommand(TQvlCatalog* catalog,
                                                     std::unique_ptr<TQvlSqlCommand>& sqlCommand) {
  TQvlSqlCommand* sql = sqlCommand.get();
  if (dynamic_cast<TQvlSqlCreateTableCommand*>(sql) ||
      dynamic_cast<TQvlSqlCreateIndexCommand*>(sql) ||
      dynamic_cast<TQvlSqlCreateFulltextIndexCommand*>(sql))
    return std::make_unique<TQvlCreateCommand>(catalog, std::move(sqlCommand));
  if (dynamic_cast<TQvlSqlAlterTableCommand*>(sql))
    return std::make_unique<TQvlAlterTableCommand>(catalog, std::move(sqlCommand));
  if (dynamic_cast<TQvlSqlUpdateIndexCommand*>(sql))
    return std::make_unique<TQvlUpdateIndexCommand>(catalog, std::move(sqlCommand));
  if (dynamic_cast<TQvlSqlDropCommand*>(sql))
    return std::make_unique<TQvlDropCommand>(catalog, std::move(sqlCommand));
  return nullptr;
}

// ---- shared ----------------------------------------------------------------------------

TQvlRltnIdx TQvlDdlCommand::OpenTable(bool withRelTables) {
  const std::string& name = FSqlCommand->TableName();
  // Checked before the open, so a name with a path in it does not reach TryOpenTable.
  if (!IsPlainSqlTableName(name)) return FCatalog->Services()->SetLastError(58, TQvlArgs{name});
  uint16_t rights = 15;
  if (FCatalog->DeepFlush) rights |= 512;
  return FCatalog->TryOpenTable(name, "", rights, withRelTables, true);
}

int16_t TQvlDdlCommand::SetupTables(TQvlSqlVariableList&) {
  const std::string& name = FSqlCommand->TableName();
  // The name is checked even when nothing is opened, so CREATE TABLE with a bad name fails at
  // preparation already.
  if (!IsPlainSqlTableName(name)) return FCatalog->Services()->SetLastError(58, TQvlArgs{name});
  if (!OpensTable()) return 0;
  const TQvlRltnIdx rltnIdx = OpenTable(WithRelTables());
  // An index of 0 means that no table was opened and becomes error 88. A negative code is passed
  // on as it is, and a positive index such as 7 becomes 0.
  if (rltnIdx == 0) return FCatalog->Services()->SetLastError(88, TQvlArgs{name});
  return rltnIdx < 0 ? rltnIdx : int16_t(0);
}

void TQvlDdlCommand::GetTouchedRelations(TQvlTouchedRelations& touched) {
  // A table without a positive index in the catalog, such as one that CREATE TABLE has yet to
  // make, adds nothing.
  const TQvlRltnIdx rltnIdx = FCatalog->FindRltnIdx(FSqlCommand->TableName());
  if (rltnIdx > 0) touched.AddManaged(rltnIdx);
}

TQvlBaseTable* TQvlDdlCommand::FindTable() {
  const std::string& name = FSqlCommand->TableName();
  // Looks up and does not open. The cast makes a relation that is no base table count as missing,
  // so callers need one null test for both cases.
  auto* table = dynamic_cast<TQvlBaseTable*>(FCatalog->FindRelation(name));
  if (!table) FCatalog->Services()->SetLastError(88, TQvlArgs{name});
  return table;
}

// ---- CREATE ----------------------------------------------------------------------------

bool TQvlCreateCommand::OpensTable() const {
  // CREATE TABLE has no table to open yet, and CREATE FULLTEXTINDEX opens its table in Execute.
  return dynamic_cast<TQvlSqlCreateIndexCommand*>(FSqlCommand.get()) != nullptr;
}

int32_t TQvlCreateCommand::Execute() {
  FRowsDone = 0;
  try {
    if (auto* table = dynamic_cast<TQvlSqlCreateTableCommand*>(FSqlCommand.get()))
      return CreateTable(*table);
    if (auto* index = dynamic_cast<TQvlSqlCreateIndexCommand*>(FSqlCommand.get()))
      return CreateIndex(*index);
    if (auto* index = dynamic_cast<TQvlSqlCreateFulltextIndexCommand*>(FSqlCommand.get()))
      return CreateFulltextIndex(*index);
    // Reached when the syntax object is none of the three kinds, which CreateDefinitionCommand
    // does not hand to this class.
    return -52;
  } catch (const std::exception& e) {
    return RecordError(e);
  }
}

int32_t TQvlCreateCommand::CreateTable(TQvlSqlCreateTableCommand& create) {
  TQvlServices& services = *FCatalog->Services();
  TQvlColumnDefs columns;
  for (int32_t i = 0; i < create.ColumnCount(); ++i) {
    std::unique_ptr<TQvlColumnDef> def = create.CreateColumnDef(i, services);
    if (!def)
      return services.SetLastError(44, TQvlArgs{create.GetColumnDefinition(i)->ColumnName()});
    columns.Add(std::move(def));
  }
  TQvlNamedDefs checks, keys, foreignKeys;
  for (int32_t i = 0; i < create.CheckCount(); ++i)
    checks.Add(create.CreateCheckDef(i, services));
  // The empty name list drops nothing. Clones are passed on, so the syntax object keeps its own
  // keys.
  CopyDefs(create.CandidateKeys(), keys, {});
  CopyDefs(create.ForeignKeys(), foreignKeys, {});
  const int16_t r = FCatalog->CreateTable(
      create.TableName(), create.Language(), create.SecurityLevel(), create.Key(), create.Level(),
      create.Capacity(), columns, &keys, &checks, &foreignKeys, nullptr, rfmAll, nullptr);
  // The catalog's own code is replaced by -14, whichever negative value it was.
  if (r < 0) return -14;
  // The new table is open in the catalog from now on.
  const TQvlRltnIdx opened =
      FCatalog->TryOpenTable(create.TableName(), create.Key(), 15, true, false);
  return opened < 0 ? opened : 0;
}

int32_t TQvlCreateCommand::CreateIndex(TQvlSqlCreateIndexCommand& create) {
  // Opened here even if SetupTables did so before: FindTable below does not open anything, and the
  // index needs the related tables too.
  if (OpenTable(true) <= 0) {
    FCatalog->Services()->SetLastError(50, TQvlArgs{create.TableName()});
    return -50;
  }
  TQvlBaseTable* table = FindTable();
  if (!table) return -1;
  const int16_t r = table->CreateUserIndex(create.IndexName(), create.GetQvlIndexExpression(),
                                           create.Unique(), 0, nullptr);
  return r < 0 ? r : 0;
}

int32_t TQvlCreateCommand::CreateFulltextIndex(TQvlSqlCreateFulltextIndexCommand& create) {
  // SetupTables does not open the table for this statement, so without this call FindTable could
  // come back empty.
  if (OpenTable(true) <= 0) {
    FCatalog->Services()->SetLastError(50, TQvlArgs{create.TableName()});
    return -50;
  }
  TQvlBaseTable* table = FindTable();
  if (!table) return -1;
  const int16_t r =
      table->CreateFullTextIndex(create.IndexName(), JoinCommaText(create.FieldNames()),
                                 create.DictionaryName(), create.Separators(), nullptr);
  return r < 0 ? r : 0;
}

// ---- ALTER TABLE -----------------------------------------------------------------------

int32_t TQvlAlterTableCommand::Execute() {
  FRowsDone = 0;
  TQvlSqlAlterTableCommand& alter = *SqlAlterTableCommand();
  TQvlServices& services = *FCatalog->Services();
  TQvlBaseTable* table = FindTable();
  if (!table) return -1;
  try {
    // A level or capacity below 1 and an empty language count as not given, and the table's
    // present value is used.
    const int16_t level = alter.Level() >= 1 ? alter.Level() : table->Level();
    const int32_t capacity = alter.Capacity() >= 1 ? alter.Capacity() : table->GetCapacity();
    const std::string language =
        alter.Language().empty() ? table->GetCollationName() : alter.Language();
    // Without an ENCRYPTION clause the table keeps its method, and with an empty key its
    // key.
    TQvlEncryptionMethod method = alter.EncryptionMethod();
    std::string key = alter.Key();
    if (!alter.EncryptionGiven() || (method == temClassic && key.empty())) {
      method = table->EncryptionMethod();
      key.clear();
    }

    // The new columns, each with the old column it takes its values from (0: none).
    TQvlColumnDefs columns;
    // Runs parallel to columns: sources[k] belongs to column k, so whatever adds or deletes in one
    // list must do the same in the other.
    std::vector<int16_t> sources;
    for (int16_t c = 1; c <= table->ColumnCount(); ++c) {
      columns.Add(table->GetColumnDef(c)->Clone());
      sources.push_back(c);
    }
    // Searches the columns as changed so far, so a later action of the same statement sees the
    // renames, additions and deletions of the earlier ones.
    auto find = [&](const std::string& name) {
      for (int32_t k = 0; k < columns.Count(); ++k)
        if (DefaultCompareText(columns.GetColumnDef(k)->Name, name) == 0) return k;
      return int32_t(-1);
    };
    for (int32_t i = 0; i < alter.GetColumnDefinitionCount(); ++i) {
      const std::string& oldName = alter.GetOldColumnName(i);
      // No old name means a column to add. It goes to the end and has source 0.
      if (oldName.empty()) {
        std::unique_ptr<TQvlColumnDef> def = alter.CreateColumnDef(i, services);
        if (!def) return services.SetLastError(44, TQvlArgs{alter.GetNewColumnName(i)});
        columns.Add(std::move(def));
        sources.push_back(0);
        continue;
      }
      const int32_t k = find(oldName);
      if (k < 0) {
        services.SetLastError(14, TQvlArgs{oldName});
        return -60;
      }
      // An old name without a new definition means a column to drop.
      if (!alter.GetColumnDefinition(i)) {
        columns.Delete(k);
        sources.erase(sources.begin() + k);
      } else if (alter.GetNewColumnType(i) != sqlNone) {
        // A change of type keeps the column's position, name and source; whether the old values
        // can be carried over is decided below.
        std::unique_ptr<TQvlColumnDef> def = alter.CreateColumnDef(i, services);
        if (!def) return services.SetLastError(44, TQvlArgs{oldName});
        def->Name = columns.GetColumnDef(k)->Name;
        columns.Replace(k, std::move(def));
      } else {
        // The record-id columns' index specifications follow the rename in the catalog's
        // restructure, which renames every column of the transfer at once.
        columns.GetColumnDef(k)->Name = alter.GetNewColumnName(i);
      }
    }
    columns.ColumnDefChanged();
    // Pairs old and new column numbers, both counted from 1. For a table A, B, C with B dropped
    // and D added, sources is {1, 3, 0}: the pairs are 1 to 1 and 3 to 2, and D gets none.
    TQvlTransferVector transfer;
    for (int32_t k = 0; k < columns.Count(); ++k) {
      const int16_t from = sources[size_t(k)];
      if (from < 1) continue;
      // A column whose old type does not convert to the new one stays in the table but takes over
      // no values.
      if (!columns.GetColumnDef(k)->DataType->CanConvertFrom(table->GetColumnDef(from)->DataType,
                                                             true))
        continue;
      ++transfer.Size;
      transfer.FieldNos[0][transfer.Size] = from;
      transfer.FieldNos[1][transfer.Size] = int16_t(k + 1);
    }

    // One list of names serves keys, checks and foreign keys alike.
    std::vector<std::string> dropped;
    for (int32_t i = 0; i < alter.GetDeletedConstraintCount(); ++i)
      dropped.push_back(alter.GetDeletedConstraintName(i));
    TQvlNamedDefs keys, checks, foreignKeys;
    // The table's definitions are filtered, the statement's own are not, so a constraint can be
    // dropped and added again under the same name in one statement.
    CopyDefs(table->KeyDefs(), keys, dropped);
    CopyDefs(alter.CandidateKeys(), keys, {});
    CopyDefs(table->Checks(), checks, dropped);
    for (int32_t i = 0; i < alter.GetCheckConstraintCount(); ++i)
      checks.Add(alter.CreateCheckDef(i, table->Level(), services));
    CopyDefs(table->ForeignKeyDefs(), foreignKeys, dropped);
    CopyDefs(alter.ForeignKeys(), foreignKeys, {});
    return FCatalog->AlterTable(table->RltnIdx(), language, method, key, level, capacity, columns,
                                &keys, &checks, &foreignKeys, transfer, nullptr);
  } catch (const std::exception& e) {
    return RecordError(e);
  }
}

// ---- UPDATE INDEX ----------------------------------------------------------------------

int32_t TQvlUpdateIndexCommand::Execute() {
  FRowsDone = 0;
  TQvlSqlUpdateIndexCommand& update = *SqlUpdateIndexCommand();
  TQvlBaseTable* table = FindTable();
  if (!table) return -1;
  // A rebuild writes the index files, which a table opened for reading only keeps.
  if (table->RefuseWhenReadOnly() < 0) return -34;
  try {
    const std::string& name = update.IndexName();
    if (name == "*") {
      const int16_t r =
          update.IsFulltext() ? table->RefreshAllFulltextIndexes() : table->RegenIndex(nullptr);
      return r < 0 ? -60 : r;
    }
    // With FULLTEXT the ordinary indexes are skipped. Without it they come first, and a name not
    // found among them is still tried as a full-text index.
    const int16_t indexNo = update.IsFulltext() ? int16_t(-1) : table->GetIndexNo(name);
    if (indexNo >= 0)
      return table->ErzeugeIndexFile(TQvlIndexNo(indexNo), 0, true, nullptr) != 0 ? -60 : 0;
    // Full-text indexes count from 1 and ordinary ones from 0, hence the different tests for "not
    // found".
    const int16_t fullTextNo = table->GetFullTextIndexNo(name);
    if (fullTextNo < 1) {
      FCatalog->Services()->SetLastError(36, TQvlArgs{name});
      return -16;
    }
    return table->RefreshFullTextIndex(fullTextNo, nullptr) != 0 ? -60 : 0;
  } catch (const std::exception& e) {
    return RecordError(e);
  }
}

// ---- DROP --------------------------------------------------------------------------------

int32_t TQvlDropCommand::Execute() {
  FRowsDone = 0;
  TQvlSqlDropCommand& drop = *SqlDropCommand();
  TQvlBaseTable* table = FindTable();
  if (!table) return -1;
  try {
    if (!drop.ForIndex()) return FCatalog->DeleteTable(drop.TableName(), "", rfmAll, {});
    // The ordinary index is looked for first, so it is the one deleted if a full-text index has
    // the same name.
    const int16_t indexNo = table->GetIndexNo(drop.IndexName());
    if (indexNo >= 0) return table->DeleteIndex(TQvlIndexNo(indexNo)) != 0 ? -60 : 0;
    const int16_t fullTextNo = table->GetFullTextIndexNo(drop.IndexName());
    if (fullTextNo < 1) {
      FCatalog->Services()->SetLastError(36, TQvlArgs{drop.IndexName()});
      return -16;
    }
    return table->DeleteFulltextIndex(fullTextNo) != 0 ? -60 : 0;
  } catch (const std::exception& e) {
    return RecordError(e);
  }
}
