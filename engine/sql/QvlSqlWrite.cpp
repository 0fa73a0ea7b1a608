#include "QvlSqlWrite.h"

#include "QplDatabase.h"
#include "QvlAccessor.h"
#include "QvlAccessorSet.h"
#include "QvlBaseTable.h"
#include "QvlCatalog.h"
#include "QvlNamedDefs.h"
#include "QvlServices.h"
#include "QvlSqlSubquery.h"

#include <algorithm>

namespace {

// The tables' rights of a command that writes: append, edit, delete, index.
constexpr uint16_t WriteRights = 15;

} // namespace

bool IsNamedByForeignKey(TQvlCatalog& catalog, TQvlRelation* table, bool writingRulesOnly) {
  auto writes = [](TQvlReferentialAction action) {
    return action == traCascade || action == traSetNull;
  };
  for (TQvlRltnIdx i : catalog.BaseTableSlots()) {
    auto* child = static_cast<TQvlBaseTable*>(catalog.GetRelation(i));
    if (!child->GetActive()) continue;
    for (int32_t k = 0; k < child->GetIntegrityRuleCount(); ++k) {
      const TQvlForeignKeyDef* rule = child->GetIntegrityRule(k);
      if (rule && rule->ParentRltnIdx() > 0 &&
          catalog.GetRelation(rule->ParentRltnIdx()) == table &&
          (!writingRulesOnly || writes(rule->DeleteAction()) || writes(rule->UpdateAction())))
        return true;
    }
  }
  return false;
}

bool IsPlainSqlTableName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

std::unique_ptr<TQvlCommand> CreateWriteCommand(TQvlCatalog* catalog,
                                                std::unique_ptr<TQvlSqlCommand>& sqlCommand) {
  TQvlSqlCommand* sql = sqlCommand.get();
  if (dynamic_cast<TQvlSqlInsertCommand*>(sql))
    return std::make_unique<TQvlInsertCommand>(catalog, std::move(sqlCommand));
  if (dynamic_cast<TQvlSqlUpdateCommand*>(sql))
    return std::make_unique<TQvlUpdateCommand>(catalog, std::move(sqlCommand));
  if (dynamic_cast<TQvlSqlDeleteCommand*>(sql))
    return std::make_unique<TQvlDeleteCommand>(catalog, std::move(sqlCommand));
  return nullptr;
}

// ---- shared by the write commands ------------------------------------------------------

TQvlWriteCommand::TQvlWriteCommand(TQvlCatalog* catalog, std::unique_ptr<TQvlSqlCommand> sqlCommand)
    : TQvlCommand(catalog, std::move(sqlCommand)),
      FSubQueries(std::make_unique<TQvlSubQueries>(*this)) {}

TQvlWriteCommand::~TQvlWriteCommand() {
  TQvlWriteCommand::Unprepare();
}

template <class TStep> int32_t TQvlWriteCommand::Guarded(TStep step) {
  try {
    return step();
  } catch (const std::exception& e) {
    return RecordError(e);
  }
}

TQvlQuery* TQvlWriteCommand::AddSubQuery(std::unique_ptr<TQvlSqlQuery> query,
                                         TQvlCursorType cursorType) {
  query->SetParentCommand(FSqlCommand.get());
  auto command = std::make_unique<TQvlQuery>(FCatalog, std::move(query));
  command->SetRequestedCursorType(cursorType);
  FSubCommands.push_back(std::move(command));
  return FSubCommands.back().get();
}

int16_t TQvlWriteCommand::SetupTables(TQvlSqlVariableList& parameters) {
  int32_t r = Guarded([&] { return int32_t(SplitSubQueries()); });
  for (size_t i = 0; i < FSubCommands.size() && r >= 0; ++i)
    r = FSubCommands[i]->SetupTables(parameters);
  if (r >= 0) r = FSubQueries->SetupTables(parameters);
  if (r >= 0) r = OpenTables();
  if (r < 0) return int16_t(r);
  return int16_t(Guarded([&] {
    TQvlInitNodesVisitor bind(&parameters);
    FSqlCommand->TraverseDepthFirst(bind);
    PreparePhase1();
    return 0;
  }));
}

int16_t TQvlWriteCommand::InitExecution() {
  int32_t r = Guarded([&] {
    PreparePhase2();
    return 0;
  });
  for (size_t i = 0; i < FSubCommands.size() && r >= 0; ++i)
    r = FSubCommands[i]->InitExecution();
  // The sub-queries' conditions are prepared once the target's columns are known: a name
  // their own tables lack is a column of the target's current row.
  if (r >= 0) r = FSubQueries->InitExecution();
  return int16_t(r);
}

int16_t TQvlWriteCommand::OpenTables() {
  const std::string& name = FSqlCommand->TableName();
  TQvlServices* services = FCatalog->Services();
  if (!IsPlainSqlTableName(name)) return services->SetLastError(58, TQvlArgs{name});
  uint16_t rights = WriteRights;
  if (FCatalog->DeepFlush) rights |= 512;
  if (FCatalog->Exclusive) rights |= 256;
  const TQvlRltnIdx rltnIdx = FCatalog->TryOpenTable(name, "", rights, true, true);
  if (rltnIdx < 0) return rltnIdx;
  if (rltnIdx == 0) return services->SetLastError(88, TQvlArgs{name});
  FTargetRltnIdx = rltnIdx;
  if (FChangesParentRows) {
    const int16_t r = FCatalog->HoldRuleTables(FCatalog->GetRelation(rltnIdx), FRuleTables);
    if (r < 0) return r;
  }
  FAccessors = std::make_unique<TQvlAccessorSet>(FCatalog, false);
  auto accessor =
      std::make_unique<TQvlAccessor>(FCatalog->GetRelation(rltnIdx), "WriteCommand_Base");
  accessor->SetName("WriteCommand_Base");
  FTarget = accessor.get();
  FAccessors->AddAccessor(std::move(accessor));
  FScope = std::make_unique<TQvlAccessorScope>(FCatalog, FAccessors.get());
  FContext = std::make_unique<TQplContext>(nullptr, FAccessors.get());
  FContext->SetColumnScope(FScope.get());
  return 0;
}

void TQvlWriteCommand::Unprepare() {
  TQvlCommand::Unprepare();
  FTarget = nullptr;
  FAccessors.reset();
  FTargetRltnIdx = 0;
  if (FCatalog->IsOpen()) FCatalog->ReleaseRuleTables(FRuleTables);
  FSubCommands.clear();
  FSubQueries->Unprepare();
}

void TQvlWriteCommand::GetTouchedRelations(TQvlTouchedRelations& touched) {
  for (auto& command : FSubCommands)
    command->GetTouchedRelations(touched);
  FSubQueries->GetTouchedRelations(touched);
  if (FTargetRltnIdx > 0) touched.AddWrite(FTargetRltnIdx);
}

int16_t TQvlWriteCommand::ExecuteSubCommands() {
  for (auto& command : FSubCommands) {
    const int32_t r = Guarded([&] { return command->Execute(); });
    if (r < 0) return int16_t(r);
  }
  return 0;
}

// ---- INSERT ------------------------------------------------------------------------------

int16_t TQvlInsertCommand::SplitSubQueries() {
  // The rows to insert come from a stable copy of the query's rows: a key set.
  if (TQvlSqlQuery* source = SqlInsertCommand()->SourceQuery())
    AddSubQuery(source->Clone(), tctKeySet);
  return 0;
}

int16_t TQvlInsertCommand::OpenTables() {
  int16_t r = TQvlWriteCommand::OpenTables();
  if (r < 0) return r;
  TQvlSqlInsertCommand& insert = *SqlInsertCommand();
  TQvlRelation& target = *FCatalog->GetRelation(FTargetRltnIdx);
  int32_t values;
  if (!FSubCommands.empty())
    values = FCatalog->GetRelation(FSubCommands.front()->ResultRltnIdx())->ColumnCount();
  else
    values = insert.ValueCount();
  // Every value needs its column: neither more values than the table has columns nor a
  // column list of another length.
  const bool listed = insert.ColumnCount() > 0;
  if (values == 0 || (listed && insert.ColumnCount() != values) ||
      (!listed && values > target.ColumnCount())) {
    FCatalog->Services()->SetLastError(57, TQvlArgs{});
    return -64;
  }
  FColumnNames.clear();
  if (!listed) {
    for (int16_t c = 1; c <= values; ++c)
      insert.AddColumn(TQvlExpression::CreateSimple(
          TQvlSimpleFactor::CreateColumnReference(target.GetFieldName(c))));
    FAddedColumns = values;
  }
  for (int32_t i = 0; i < insert.ColumnCount(); ++i)
    FColumnNames.push_back(insert.GetColumnName(i));
  return 0;
}

void TQvlInsertCommand::PreparePhase1() {
  TQvlSqlInsertCommand& insert = *SqlInsertCommand();
  if (insert.SourceQuery()) return;
  for (int32_t i = 0; i < insert.ColumnCount() && i < insert.ValueCount(); ++i) {
    TQvlExpression* column = insert.GetColumn(i);
    column->Prepare(FContext.get(), tpoCaseInsensitive);
    TQvlExpression* value = insert.GetValue(i);
    // A literal, NULL or parameter takes the column's type.
    value->FirstFactor()->SetReferenceExpression(*column);
    value->Prepare(FContext.get(), tpoCaseInsensitive);
  }
}

void TQvlInsertCommand::Unprepare() {
  if (FAddedColumns > 0)
    SqlInsertCommand()->DeleteColumns(SqlInsertCommand()->ColumnCount() - FAddedColumns);
  FAddedColumns = 0;
  FColumnNames.clear();
  TQvlWriteCommand::Unprepare();
}

int32_t TQvlInsertCommand::Execute() {
  FRowsDone = 0;
  if (FTargetRltnIdx <= 0 || !FCatalog->GetRelation(FTargetRltnIdx)) return -1;
  return FSubCommands.empty() ? ExecuteValues() : ExecuteQuery();
}

int32_t TQvlInsertCommand::ExecuteValues() {
  TQvlAccessor& target = *FTarget;
  int32_t r = target.Append();
  if (r < 0) return r;
  r = Guarded([&] {
    SqlInsertCommand()->ExecuteAssignment();
    return 0;
  });
  if (r >= 0) r = target.Post();
  if (r < 0) {
    target.Cancel();
    return r;
  }
  FRowsDone = 1;
  return 1;
}

int32_t TQvlInsertCommand::ExecuteQuery() {
  int32_t r = ExecuteSubCommands();
  if (r < 0) return r;
  TQvlRelation* target = FCatalog->GetRelation(FTargetRltnIdx);
  TQvlRelation* source = FCatalog->GetRelation(FSubCommands.front()->ResultRltnIdx());
  if (!source) return -1;
  // Target column of each listed name, paired with the source column of its position;
  // record ids are the target's own.
  TQvlTransferVector vector;
  for (size_t i = 0; i < FColumnNames.size(); ++i) {
    const int16_t fieldNo = target->FindColumn(FColumnNames[i], false);
    if (fieldNo < 1) {
      FCatalog->Services()->SetLastError(50, TQvlArgs{FColumnNames[i]});
      return -10;
    }
    if (target->GetDataType(fieldNo) == qctRecordId) continue;
    ++vector.Size;
    vector.FieldNos[0][vector.Size] = int16_t(i + 1);
    vector.FieldNos[1][vector.Size] = fieldNo;
  }
  TQvlAccessor from(source, "InsertCommand_Source");
  from.SetName("InsertCommand_Source");
  TQvlAccessor& to = *FTarget;
  for (r = from.First(); r == 0; r = from.Next()) {
    int32_t w = to.Append();
    if (w >= 0) w = to.TransferRecordFrom(from, vector);
    if (w >= 0) w = to.Post();
    if (w < 0) {
      to.Cancel();
      return w;
    }
    ++FRowsDone;
  }
  return r == QvlNoRecord ? FRowsDone : r;
}

// ---- UPDATE ------------------------------------------------------------------------------

int16_t TQvlUpdateCommand::SplitSubQueries() {
  TQvlSqlUpdateCommand& update = *SqlUpdateCommand();
  FSubQueryPositions.clear();
  FValueCommands.clear();
  if (TQvlSearchCondition* where = update.SearchCondition()) FSubQueries->Split(*where);
  // A SET value from a query runs on a copy of the query (the syntax object keeps its own,
  // so the statement can be printed and prepared again).
  for (int32_t i = 0; i < update.SubQueryCount(); ++i) {
    if (!update.GetSubQuery(i) || (i < update.ExpressionCount() && update.GetExpression(i)))
      continue;
    FValueCommands.push_back(FSubQueries->AddValueQuery(update.GetSubQuery(i)->Clone()));
    FSubQueryPositions.push_back(i);
  }
  return 0;
}

int16_t TQvlUpdateCommand::OpenTables() {
  int16_t r = TQvlWriteCommand::OpenTables();
  if (r < 0) return r;
  // Each sub-query's value is the first column of its current row, read through an
  // accessor of its result in the command's context.
  TQvlSqlUpdateCommand& update = *SqlUpdateCommand();
  FValueAccessors.clear();
  for (size_t k = 0; k < FValueCommands.size(); ++k) {
    TQvlRelation* result = FCatalog->GetRelation(FValueCommands[k]->ResultRltnIdx());
    if (!result || result->ColumnCount() < 1)
      return FCatalog->Services()->SetLastError(57, TQvlArgs{});
    auto accessor = std::make_unique<TQvlAccessor>(result, "UpdateParent_Access");
    accessor->SetName("UpdateParent_Access");
    FValueAccessors.push_back(accessor.get());
    FAccessors->AddAccessor(std::move(accessor));
    update.ReplaceExpression(FSubQueryPositions[k],
                             TQvlExpression::CreateSimple(TQvlSimpleFactor::CreateColumnReference(
                                 result->Name() + "." + result->GetFieldName(1))));
  }
  return 0;
}

void TQvlUpdateCommand::PreparePhase1() {
  TQvlSqlUpdateCommand& update = *SqlUpdateCommand();
  for (int32_t i = 0; i < update.ColumnCount() && i < update.ExpressionCount(); ++i) {
    TQvlExpression* column = update.GetColumn(i);
    column->Prepare(FContext.get(), tpoCaseInsensitive);
    TQvlExpression* value = update.GetExpression(i);
    if (!value) continue;
    value->FirstFactor()->SetReferenceExpression(*column);
    value->Prepare(FContext.get(), tpoCaseInsensitive);
  }
}

void TQvlUpdateCommand::PreparePhase2() {
  if (TQvlSearchCondition* where = SqlUpdateCommand()->SearchCondition())
    where->Prepare(FContext.get(), 0);
}

void TQvlUpdateCommand::Unprepare() {
  // The sub-query places go back to their sub-queries.
  for (int32_t position : FSubQueryPositions)
    SqlUpdateCommand()->ReplaceExpression(position, nullptr);
  FSubQueryPositions.clear();
  FValueCommands.clear();
  FValueAccessors.clear();
  TQvlWriteCommand::Unprepare();
}

int32_t TQvlUpdateCommand::Execute() {
  FRowsDone = 0;
  if (FTargetRltnIdx <= 0 || !FCatalog->GetRelation(FTargetRltnIdx)) return -1;
  TQvlAccessor& target = *FTarget;
  if (FCatalog->GetRelation(FTargetRltnIdx)->GetRecordCount() == 0) return 0;
  // Every sub-query is computed when first read in this execution (a WHERE comparison
  // while the records are collected, a SET value at the first record), a correlated one
  // again whenever a column of the target it reads has changed.
  int32_t r = FSubQueries->BeginExecution();
  if (r < 0) return r;
  TQvlSqlUpdateCommand& update = *SqlUpdateCommand();
  target.SetAccess(QvlRecordNoAccess, false);
  if (TQvlSearchCondition* where = update.SearchCondition()) {
    // Every matching record is found before the first is changed: a SET that changes the
    // condition's columns updates each record once.
    r = Guarded([&] {
      TQvlSqlCondition condition(where->Clone(), FContext.get());
      condition.SetReadOnce(true);
      target.SetBestAccess(condition);
      target.Bookmarks().Clear();
      target.AppendBookmarks(condition, nullptr, target.Bookmarks());
      target.BookmarksChanged();
      target.SetAccess(QvlBookmarkAccess, false);
      return 0;
    });
    if (r < 0) return r;
  }
  for (r = target.First(); r == 0; r = target.Next()) {
    // A SET value's sub-query computed again is read from its first row; without rows the
    // accessor stays before the first one, where the value is NULL.
    int32_t w = Guarded([&] {
      for (size_t k = 0; k < FValueCommands.size(); ++k) {
        if (!FSubQueries->RefreshValueQuery(*FValueCommands[k])) continue;
        FValueAccessors[k]->GotoRecord(-1);
        FValueAccessors[k]->First();
      }
      return 0;
    });
    if (w < 0) {
      r = w;
      break;
    }
    w = target.Edit();
    if (w < 0) {
      r = w;
      break;
    }
    w = Guarded([&] {
      update.ExecuteAssignment();
      return 0;
    });
    if (w >= 0) w = target.Post();
    if (w < 0) {
      target.Cancel();
      r = w;
      break;
    }
    ++FRowsDone;
  }
  target.SetAccess(QvlRecordNoAccess, false);
  target.Bookmarks().Clear();
  return r == QvlNoRecord ? FRowsDone : r;
}

// ---- DELETE ------------------------------------------------------------------------------

int32_t TQvlDeleteCommand::DeleteOneByOne() {
  TQvlAccessor& target = *FTarget;
  target.SetAccess(QvlRecordNoAccess, false);
  // The last record each time: deleting it moves no other record.
  int32_t r;
  while ((r = target.Last()) == 0) {
    r = target.DeleteRecord();
    if (r < 0) return r;
    ++FRowsDone;
  }
  return r == QvlNoRecord ? FRowsDone : r;
}

int16_t TQvlDeleteCommand::SplitSubQueries() {
  TQvlSqlDeleteCommand& del = *SqlDeleteCommand();
  if (!del.SearchCondition()) return 0;
  // The records to delete are the live result of "SELECT * FROM T T WHERE ...".
  auto select = std::make_unique<TQvlSqlSelectExpression>(FCatalog);
  select->AddSelectElement(std::make_unique<TQvlSqlSelectElement>(std::string()));
  auto reference = std::make_unique<TQvlSqlTableReference>(del.TableName());
  reference->SetTableAlias(del.TableName());
  select->TableReferenceList().Add(std::move(reference));
  select->SetSearchCondition(del.SearchCondition()->Clone());
  auto query =
      std::make_unique<TQvlSqlQuery>(FCatalog,
                                     std::make_unique<TQvlSqlTableExpression>(
                                         std::make_unique<TQvlSqlTableTerm>(std::move(select))),
                                     nullptr);
  AddSubQuery(std::move(query), tctLiveResult);
  return 0;
}

int32_t TQvlDeleteCommand::Execute() {
  FRowsDone = 0;
  int32_t r = ExecuteSubCommands();
  if (r < 0) return r;
  if (FTargetRltnIdx <= 0 || !FCatalog->GetRelation(FTargetRltnIdx)) return -1;
  if (FSubCommands.empty()) {
    // Emptying the files at once passes by the foreign keys that name the table and by a
    // running transaction's log: then the records go one by one, each meeting the rules.
    TQvlRelation* table = FCatalog->GetRelation(FTargetRltnIdx);
    if (FCatalog->Services()->IsolationLevel() != tilNone ||
        IsNamedByForeignKey(*FCatalog, table, false))
      return DeleteOneByOne();
    r = Guarded([&] { return table->ClearDat(); });
    if (r < 0) return r;
    FRowsDone = r;
    return r;
  }
  // The selected records are deleted one by one from the highest record number down;
  // a failure stops there and tells how many went before it.
  auto* result =
      dynamic_cast<TQvlResultSet*>(FCatalog->GetRelation(FSubCommands.front()->ResultRltnIdx()));
  if (!result) return -1;
  r = Guarded([&] { return result->ClearDat(); });
  FRowsDone = result->LastClearedRows();
  return r < 0 ? r : FRowsDone;
}
