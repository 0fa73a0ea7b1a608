/*
 * Turns SQL text or ready syntax objects into commands and runs them against a catalog. A
 * statement parses its text into a command list, prepares each command in two passes (tables and
 * result schema, then conditions and plan), takes the locks for all of them together and executes
 * them in order. A query reads each table through an alias relation of its own, and its result set
 * takes over the accessors on those aliases, so teardown has to free the result before the
 * aliases. Failures travel as negative codes, with the error recorded in the catalog's services.
 */
#include "QvlStatement.h"

#include "OsFile.h"
#include "OsUtf8.h"
#include "QplCompiler.h"
#include "QplDatabase.h"
#include "QvlAccessor.h"
#include "QvlAccessorSet.h"
#include "QvlAliasRelation.h"
#include "QvlCatalog.h"
#include "QvlIndexFile.h"
#include "QvlIndexKeys.h"
#include "QvlQueryPlan.h"
#include "QvlQueryPlanOrder.h"
#include "QvlServices.h"
#include "QvlSqlDefinition.h"
#include "QvlSqlExpressions.h"
#include "QvlSqlGrouping.h"
#include "QvlSqlParser.h"
#include "QvlSqlSetOperation.h"
#include "QvlSqlSubquery.h"
#include "QvlSqlWrite.h"
#include "hvStrUtils.h"

#include <algorithm>

namespace {

// The first count characters of a UTF-8 text.
std::string FirstChars(const std::string& text, size_t count) {
  // Characters are counted by their lead bytes: a byte of the form 10xxxxxx continues the
  // character before it and is skipped, so the cut never falls inside a character. For the bytes
  // 61 C3 B1 62 and a count of 2, the loop counts 61 and C3, skips B1 and returns the first three
  // bytes on reaching 62.
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((uint8_t(text[i]) & 0xC0) == 0x80) continue;
    if (chars == count) return text.substr(0, i);
    ++chars;
  }
  return text;
}

// Collects the names of the parameters a tree reads, in the order met.
class TParameterNames : public TQvlSyntaxNodeVisitor {
public:
  bool PerformOperation(TQvlSyntaxNode& node) override {
    if (auto* factor = SyntaxNodeAs<TQvlSimpleFactor>(&node))
      if (factor->GetIsParam() && !factor->ParameterName().empty())
        Names.push_back(factor->ParameterName());
    // The parameters of sub-queries are the statement's too.
    if (auto* comparison = SyntaxNodeAs<TQvlSqlSubQueryComparison>(&node))
      if (comparison->SubQuery()) comparison->SubQuery()->TraverseDepthFirst(*this);
    return true;
  }
  // A name used several times is listed several times; DeclareNamedParameters drops the repeats
  // when it looks each name up.
  std::vector<std::string> Names;
};

// The plain references of a FROM item, left before right.
void PlainReferences(TQvlSqlTableReference* reference, std::vector<TQvlSqlTableReference*>& out) {
  // A missing side ends the recursion, so callers need not test for one. The order of the output
  // decides the order of the alias relations in FUsedRelations, and so the column order of an
  // unqualified asterisk.
  if (!reference) return;
  if (reference->IsJoinedTable()) {
    PlainReferences(reference->TableReferenceLeft(), out);
    PlainReferences(reference->TableReferenceRight(), out);
  } else {
    out.push_back(reference);
  }
}

} // namespace

// ---- the command base -----------------------------------------------------------------------

TQvlCommand::TQvlCommand(TQvlCatalog* catalog, std::unique_ptr<TQvlSqlCommand> sqlCommand)
    : FCatalog(catalog), FSqlCommand(std::move(sqlCommand)) {}

// Nothing is released from the catalog here. A derived command that registers relations must do so
// in its own destructor, as TQvlQuery does.
TQvlCommand::~TQvlCommand() = default;

void TQvlCommand::Unprepare() {
  // The context holds a plain pointer to the scope (SetColumnScope in OpenTables), so it goes
  // before the scope.
  FContext.reset();
  FScope.reset();
}

// Maps an exception to the negative code the command methods return. The silent code marks an
// error that was recorded where it arose: it is not recorded again, and the last error's code is
// returned negated, so a recorded 88 gives -88. With no positive code on record the result is -52,
// so the caller still sees a failure.
int16_t TQvlCommand::RecordError(const std::exception& e) const {
  TQvlServices* services = FCatalog->Services();
  if (const auto* engine = dynamic_cast<const EQvlEngine*>(&e)) {
    if (engine->Code() == QvlSilentErrorCode) {
      const int16_t last = services->LastErrorCode();
      return last > 0 ? int16_t(-last) : int16_t(-52);
    }
    return services->SetLastError(*engine);
  }
  return services->SetLastError(52, TQvlArgs{e.what()});
}

namespace {

// The relation whose records a relation shows: a virtual relation's base table.
TQvlRelation* BaseRelationOf(TQvlRelation* relation) {
  // Aliases may stand on other aliases, so the loop goes down to the first relation that is not
  // virtual. A null relation ends the loop at once and comes back as null, which the lock handling
  // in TQvlStatement::Execute relies on for slots it has already set to 0.
  while (auto* alias = dynamic_cast<TQvlVirtualRelation*>(relation))
    relation = alias->GetBaseRelation();
  return relation;
}

} // namespace

// ---- the SELECT command -------------------------------------------------------------------

TQvlQuery::TQvlQuery(TQvlCatalog* catalog, std::unique_ptr<TQvlSqlCommand> sqlCommand)
    : TQvlCommand(catalog, std::move(sqlCommand)),
      FSubQueries(std::make_unique<TQvlSubQueries>(*this)) {
  // A sub-query computed on demand: its failure keeps the error it recorded.
  SqlQuery()->SetOnRecalc([this] {
    // A recalculation has no return code to hand back, so a negative result leaves as an exception
    // that carries the code.
    const int32_t r = Execute();
    if (r < 0) throw EQvlRecorded(int16_t(r));
  });
}

TQvlQuery::~TQvlQuery() {
  // The result set and the alias relations are registered in the catalog and would outlive the
  // command if only its members were destroyed. The catalog must therefore still exist when a
  // query is deleted.
  Unprepare();
}

bool TQvlQuery::IsCorrelated() {
  // FCorrelated is -1 until BuildExecutionPlan stores 0 or 1, and Unprepare sets it back to -1.
  // Until then the syntax object is asked on each call.
  return FCorrelated >= 0 ? FCorrelated == 1 : SqlQuery()->IsCorrelated();
}

int16_t TQvlQuery::ResolveTable(TQvlSqlTableReference* reference, TQvlSqlSelectExpression* select,
                                const std::string& tableName, const std::string& alias) {
  // A table the catalog already has open is used as it stands. Only a name that is not open goes
  // through the plain-name test and is then opened from the database directory. A negative result
  // of the opening is passed on as it is, while 0 is turned into error 88 so that the caller sees
  // a failure.
  TQvlRltnIdx rltnIdx = FCatalog->FindRltnIdx(tableName);
  if (rltnIdx < 1) {
    if (!IsPlainSqlTableName(tableName))
      return FCatalog->Services()->SetLastError(58, TQvlArgs{tableName});
    uint16_t rights = 15;
    if (FCatalog->DeepFlush) rights |= 512;
    if (FCatalog->Exclusive) rights |= 256;
    rltnIdx = FCatalog->TryOpenTable(tableName, "", rights, true, false);
    if (rltnIdx < 0) return rltnIdx;
    if (rltnIdx == 0) return FCatalog->Services()->SetLastError(88, TQvlArgs{tableName});
  }
  TQvlRelation* base = FCatalog->GetRelation(rltnIdx);
  // Every table reference reads through a relation of its own, also a table named twice.
  const std::string name = FCatalog->CalcTemporaryTableName("AliasFor" + base->Name());
  const TQvlRltnIdx alias_ = FCatalog->OpenVirtualRelation(name, rltnIdx);
  if (alias_ < 0) return alias_;
  TQvlRelation* relation = FCatalog->GetRelation(alias_);
  relation->Temporary = true;
  // Noted as soon as the alias exists, so that Unprepare frees it even when a later table or step
  // fails.
  FUsedRelations.push_back(alias_);
  const std::string internalName = relation->StdName();
  // From here on the tree names the alias relation instead of the table or the user's alias.
  // Column lookups, the asterisk expansion and the plan all search by this internal name, so ORDER
  // BY has to be rewritten along with the select expression. The reference and the select are null
  // for a stand-alone table, where only the sort order is rewritten here.
  if (reference) reference->SetInternalName(internalName);
  if (select) select->ReplaceAlias(alias, internalName);
  TQvlSqlSortSpecificationList& order = SqlQuery()->SortOrder();
  if (alias != internalName)
    for (int32_t i = 0; i < order.Count(); ++i)
      order.GetItem(i)->ReplaceAlias(alias, internalName);
  return 0;
}

int16_t TQvlQuery::OpenTables() {
  // Two shapes are handled: a SELECT, whose FROM list may hold joins, and a stand-alone table
  // without a SELECT. Any other expression leaves FUsedRelations empty, and PrepareResult then
  // refuses it with error 187.
  TQvlSqlTableExpression* expression = SqlQuery()->TableExpression();
  int16_t result = 0;
  if (expression && expression->IsSelect()) {
    auto* select = static_cast<TQvlSqlSelectExpression*>(expression->TableTerm()->TablePrimitive());
    std::vector<TQvlSqlTableReference*> references;
    for (int32_t i = 0; i < select->TableReferenceList().Count(); ++i)
      PlainReferences(select->TableReferenceList().GetItem(i), references);
    for (TQvlSqlTableReference* reference : references) {
      const std::string alias =
          reference->TableAlias().empty() ? reference->TableName() : reference->TableAlias();
      result = ResolveTable(reference, select, reference->TableName(), alias);
      if (result < 0) break;
    }
  } else if (expression && !expression->TableExpression() &&
             !expression->TableTerm()->TableTerm()) {
    if (auto* primitive =
            dynamic_cast<TQvlSqlTableSimplePrimitive*>(expression->TableTerm()->TablePrimitive());
        primitive && !primitive->TableExpression()) {
      // The primitive is no table reference, so ResolveTable cannot set its internal name; that is
      // done afterwards from the alias just added at the back of FUsedRelations.
      result = ResolveTable(nullptr, nullptr, primitive->TableName(), primitive->AliasName());
      if (result >= 0)
        primitive->SetInternalName(FCatalog->GetRelation(FUsedRelations.back())->StdName());
    }
  }
  // The context, whatever the tables gave: one accessor per relation the command reads.
  FAccessors = std::make_unique<TQvlAccessorSet>(FCatalog, false);
  // A plain pointer kept beside the owning one: PrepareResult moves FAccessors into the result
  // set, while the context, the scope and BuildExecutionPlan go on using the same set through
  // FAccessorSet.
  FAccessorSet = FAccessors.get();
  for (TQvlRltnIdx rltnIdx : FUsedRelations) {
    auto accessor =
        std::make_unique<TQvlAccessor>(FCatalog->GetRelation(rltnIdx), "Statement_Context");
    accessor->SetName("Statement_Context");
    FAccessors->AddAccessor(std::move(accessor));
  }
  FScope = std::make_unique<TQvlAccessorScope>(FCatalog, FAccessorSet);
  FContext = std::make_unique<TQplContext>(nullptr, FAccessorSet);
  FContext->SetColumnScope(FScope.get());
  // A table error is returned only after the context has been made, and the select list is not
  // expanded over an incomplete set of tables.
  if (result < 0) return result;
  if (expression && expression->IsSelect())
    result = ExpandSelectList(
        *static_cast<TQvlSqlSelectExpression*>(expression->TableTerm()->TablePrimitive()));
  return result;
}

int16_t TQvlQuery::ExpandSelectList(TQvlSqlSelectExpression& select) {
  auto columnElement = [](TQvlRelation& relation, int16_t c) {
    auto factor = TQvlSimpleFactor::CreateColumnReference(relation.StdName() + "." +
                                                          relation.GetFieldName(c));
    return std::make_unique<TQvlSqlSelectElement>(TQvlExpression::CreateSimple(std::move(factor)));
  };
  const int32_t count = select.SelectElementCount();
  // A list of expressions alone stays as it is.
  bool asterisk = false;
  for (int32_t i = 0; i < count && !asterisk; ++i)
    asterisk = !select.GetSelectElement(i)->IsScalarExpression();
  if (!asterisk) return 0;
  // The list is rotated once: each original element is taken from the front and its replacement
  // added at the end, so the order survives. With T holding x and y, the list a, T.*, b becomes
  // T.*, b, a, then b, a, x, y and finally a, x, y, b. The count is taken before the loop, because
  // the list may grow while it runs.
  for (int32_t i = 0; i < count; ++i) {
    // Read before the element is removed, since the label has to be given again to the element
    // added at the end.
    const std::string label =
        select.LabelList().empty() ? std::string() : select.LabelList().front();
    std::unique_ptr<TQvlSqlSelectElement> element = select.RemoveSelectElement(0);
    if (element->IsScalarExpression()) {
      const TQvlSqlSelectElement* added = element.get();
      select.AddSelectElement(std::move(element));
      if (!label.empty()) select.AddLabelForSelectElement(label, added);
      continue;
    }
    if (element->IsQualifiedAsterisk()) {
      // The name must lead to one of this command's own alias relations. A table that is open in
      // the catalog but not in this FROM list gives error 50.
      const TQvlRltnIdx rltnIdx = FCatalog->FindRltnIdx(element->TableName());
      if (rltnIdx < 1 ||
          std::find(FUsedRelations.begin(), FUsedRelations.end(), rltnIdx) == FUsedRelations.end())
        return FCatalog->Services()->SetLastError(50, TQvlArgs{element->TableName()});
      TQvlRelation& relation = *FCatalog->GetRelation(rltnIdx);
      for (int16_t c = 1; c <= relation.ColumnCount(); ++c)
        select.AddSelectElement(columnElement(relation, c));
      continue;
    }
    // An unqualified asterisk takes the relations in the order they were opened, which is the FROM
    // list from left to right, and within each one its columns from 1 on.
    for (TQvlRltnIdx rltnIdx : FUsedRelations) {
      TQvlRelation& relation = *FCatalog->GetRelation(rltnIdx);
      for (int16_t c = 1; c <= relation.ColumnCount(); ++c)
        select.AddSelectElement(columnElement(relation, c));
    }
  }
  return 0;
}

void TQvlQuery::PreparePhase1(TQvlSqlSelectExpression& select) {
  for (int32_t i = 0; i < select.SelectElementCount(); ++i) {
    TQvlSqlSelectElement* element = select.GetSelectElement(i);
    if (!element->IsScalarExpression()) continue;
    // The select list is prepared before PrepareResult because the result columns take their types
    // from it. An expression that still has no type after this cannot become a column and raises
    // error 144.
    element->ScalarExpression()->Prepare(FContext.get(), tpoCaseInsensitive);
    if (!element->ScalarExpression()->DataType()) throw ESqlCommand(144, {element->SqlText()});
  }
}

void TQvlQuery::PreparePhase2(TQvlSqlSelectExpression& select) {
  // Inner joins are prepared before the join that contains them. Conditions wait for
  // InitExecution, when the enclosing query has had its tables set up too and a name unknown here
  // can be resolved through the callback.
  std::function<void(TQvlSqlTableReference*)> prepareJoins = [&](TQvlSqlTableReference* r) {
    if (!r || !r->IsJoinedTable()) return;
    prepareJoins(r->TableReferenceLeft());
    prepareJoins(r->TableReferenceRight());
    if (r->JoinCondition())
      r->JoinCondition()->Prepare(FContext.get(), 0, OuterReferenceCallback());
  };
  for (int32_t i = 0; i < select.TableReferenceList().Count(); ++i)
    prepareJoins(select.TableReferenceList().GetItem(i));
  const TQvlOuterReferenceCallback outer = OuterReferenceCallback();
  if (select.SearchCondition()) select.SearchCondition()->Prepare(FContext.get(), 0, outer);
  if (select.HavingCondition()) select.HavingCondition()->Prepare(FContext.get(), 0, outer);
}

TQvlOuterReferenceCallback TQvlQuery::OuterReferenceCallback() {
  // Without an enclosing query there is nothing to look in, and the empty callback leaves an
  // unknown column name unresolved.
  if (!FSubQueries->Parent()) return {};
  return [this](const std::string& name, TQvlSqlVariable*& variable) {
    return FSubQueries->ResolveOuterReference(name, variable);
  };
}

void TQvlQuery::BuildResultSchema(TQvlSqlSelectExpression* select,
                                  std::vector<std::unique_ptr<TQvlColumnDef>>& columns,
                                  std::vector<TQvlColumnOrigin>& origins, TSchemaKind kind) {
  // With more than one relation, or in a stored grouping result, a column may have to take NULL
  // even if its source column does not allow it, for instance on the missing side of an outer
  // join. The flag makes such copies nullable.
  const bool several = FUsedRelations.size() > 1 || kind == tskGroupResult;
  auto addColumn = [&](std::unique_ptr<TQvlColumnDef> def, std::string name,
                       TQvlColumnOrigin origin) {
    // A name already present gets "_" and a number.
    auto taken = [&](const std::string& n) {
      for (const auto& c : columns)
        if (DefaultCompareText(c->Name, n) == 0) return true;
      return false;
    };
    if (taken(name)) {
      // Numbers are tried from 1 until a name is free, and the base is shortened so that the whole
      // stays within 40. A taken ASCII name of 39 letters with number 1 would need 41, so it is
      // cut to 39 - 1 = 38 letters, and "_1" brings it to 40.
      for (int n = 1;; ++n) {
        const std::string number = IntText(n);
        std::string base = name;
        if (base.size() + 1 + number.size() > 40)
          base = FirstChars(base, size_t(std::max<int>(0, 39 - int(number.size()))));
        if (!taken(base + "_" + number)) {
          name = base + "_" + number;
          break;
        }
      }
    }
    def->Name = name;
    // Columns and origins grow together, so the origin at a position belongs to the column at the
    // same position. The result set is handed both lists on that understanding.
    columns.push_back(std::move(def));
    origins.push_back(origin);
  };
  auto dataColumn = [&](TQvlRltnIdx rltnIdx, int16_t fieldNo, const std::string& label) {
    TQvlRelation& relation = *FCatalog->GetRelation(rltnIdx);
    const TQvlColumnDef* source = relation.GetColumnDef(fieldNo);
    std::unique_ptr<TQvlColumnDef> def;
    // A record id column cannot be cloned into such a result, where it may be NULL: a nullable
    // long integer column takes its place. With a single table the column is cloned as it is.
    if (several && source->ColumnType() == qctRecordId) {
      def = TQvlColumnDef::CreateColumnDef(
          source->Name, TQvlDataType::GetDataType(qctLongInt, true, int16_t(6)), 32);
      def->SetNullable(true, 6);
    } else {
      def = source->Clone();
      def->SetTableLevel(6);
      if (several) def->SetNullable(true, 6);
    }
    def->BaseRltnIdx = rltnIdx;
    def->BaseFieldNo = fieldNo;
    addColumn(std::move(def), label.empty() ? source->Name : label, {qckData, nullptr});
  };
  // Without a select the result is the one table itself, column by column. PrepareResult comes
  // here only with exactly one used relation, so front() exists.
  if (!select) {
    const int16_t count = FCatalog->GetRelation(FUsedRelations.front())->ColumnCount();
    columns.reserve(size_t(count));
    origins.reserve(size_t(count));
    for (int16_t c = 1; c <= count; ++c)
      dataColumn(FUsedRelations.front(), c, "");
    return;
  }
  // One column a select element (more where an element names all of a table's).
  columns.reserve(size_t(select->SelectElementCount()));
  origins.reserve(size_t(select->SelectElementCount()));
  for (int32_t i = 0; i < select->SelectElementCount(); ++i) {
    TQvlSqlSelectElement* element = select->GetSelectElement(i);
    TQvlExpression* expression = element->ScalarExpression();
    // The intermediate rows of a grouping hold no aggregates.
    if (kind == tskIntermediate && expression->IsAggregated()) continue;
    // Labels are found by the element's own position, not by the number of columns made so far, so
    // an aggregate skipped for the intermediate rows does not shift the labels after it.
    const std::string label =
        size_t(i) < select->LabelList().size() ? select->LabelList()[size_t(i)] : std::string();
    auto* factor = SyntaxNodeAs<TQvlSimpleFactor>(expression->FirstFactor());
    // Only a bare column bound to an accessor is taken as data of its base table. A column with a
    // sign in front, such as -Price, goes on below and becomes a calculated column.
    if (expression->IsColumnName() && factor && factor->Sign() == sfsNone && factor->Accessor()) {
      dataColumn(factor->RltnIdx(), factor->FieldNo(), label);
      continue;
    }
    const TQvlDataType* type = expression->DataType();
    auto def = TQvlColumnDef::CreateColumnDef("", type, 33);
    if (!def) throw EQvlEngine(44, {expression->SqlText()});
    // Outer joins give NULL for any expression over a missing side: the column takes it.
    def->SetNullable(true, 6);
    // An unlabelled expression is named by the first 40 characters of its SQL text. Its origin
    // points to the expression inside the syntax tree, so the tree must outlive the result set's
    // use of it. The group result gets no expression, because its values are stored rather than
    // computed on reading.
    addColumn(std::move(def), label.empty() ? FirstChars(expression->SqlText(), 40) : label,
              {kind == tskGroupResult ? qckData : qckCalculated,
               kind == tskGroupResult ? nullptr : expression});
  }
}

int16_t TQvlQuery::PrepareResult() {
  TQvlSqlTableExpression* expression = SqlQuery()->TableExpression();
  TQvlSqlSelectExpression* select = nullptr;
  if (expression && expression->IsSelect()) {
    select = static_cast<TQvlSqlSelectExpression*>(expression->TableTerm()->TablePrimitive());
    // This choice steers the rest of the method: a grouping gets two relations, a live result set
    // with the intermediate rows and a result table for the groups, while a simple query has only
    // the live result set.
    FQueryType = TQvlSqlGrouping::IsGrouping(*select) ? tqtGrouping : tqtSimple;
  } else if (FUsedRelations.size() == 1) {
    FQueryType = tqtSimple;
  } else {
    return FCatalog->Services()->SetLastError(187, TQvlArgs{"Stand-alone table expression"});
  }
  const bool grouping = FQueryType == tqtGrouping;
  // The grouping key is the sort order of the intermediate rows; ORDER BY then orders the
  // grouping's result table.
  const std::string sortOrder =
      grouping ? TQvlSqlGrouping::GroupingKeyText(*select) : SqlQuery()->SortOrder().GetQvlText();
  std::vector<std::unique_ptr<TQvlColumnDef>> columns;
  std::vector<TQvlColumnOrigin> origins;
  BuildResultSchema(select, columns, origins, grouping ? tskIntermediate : tskSimple);
  const std::string baseName =
      select ? "SimpleResultSet"
             : (FRequestedCursorType == tctStatic || FRequestedCursorType == tctKeySet
                    ? "KeySetResult"
                    : "TableResultSet");
  auto result =
      std::make_unique<TQvlResultSet>(FCatalog, FCatalog->CalcTemporaryTableName(baseName));
  result->SetRights(271);
  result->SetSchema(std::move(columns), std::move(origins));
  // Ownership of the accessors passes to the result set here, which is why Unprepare has to free
  // the result set before the alias relations the accessors stand on.
  result->SetAccessors(std::move(FAccessors));
  const int16_t sorted = result->SetSortOrder(sortOrder);
  if (sorted < 0) return sorted;
  // TOP is not set on a grouping's intermediate rows: it would drop rows before they are grouped
  // and so change the aggregates.
  if (select && !grouping) result->SetTopCount(select->TopCount());
  const int16_t opened = result->Open(false);
  if (opened < 0) return opened;
  result->Temporary = true;
  TQvlResultSet* raw = result.get();
  const TQvlRltnIdx rltnIdx = FCatalog->AddRelation(std::move(result));
  if (rltnIdx < 1)
    return rltnIdx < 0 ? rltnIdx : FCatalog->Services()->SetLastError(94, TQvlArgs{});
  // Set only once the catalog owns the relation. If an earlier step fails, the local pointer
  // destroys the result set, and Unprepare finds no index to free.
  FResultSet = raw;
  FResultRltnIdx = rltnIdx;
  SqlQuery()->SetResultSet(raw);
  if (grouping) {
    std::vector<std::unique_ptr<TQvlColumnDef>> stored;
    std::vector<TQvlColumnOrigin> unused;
    BuildResultSchema(select, stored, unused, tskGroupResult);
    FGrouping = std::make_unique<TQvlSqlGrouping>(FCatalog, *SqlQuery(), *select);
    FGrouping->SetIntermediate(raw);
    const int16_t r = FGrouping->CreateResult(std::move(stored));
    if (r < 0) return r;
    // Readers of the query now get the groups, while FResultSet goes on naming the intermediate
    // rows, which is where BuildExecutionPlan puts the plan.
    SqlQuery()->SetResultSet(FGrouping->Result());
  }
  return 0;
}

int16_t TQvlQuery::SetupTables(TQvlSqlVariableList& parameters) {
  try {
    TQvlSqlTableExpression* setExpression = SqlQuery()->TableExpression();
    if (setExpression &&
        (setExpression->TableExpression() || setExpression->TableTerm()->TableTerm())) {
      // A set operation has neither tables nor a result set of its own here. FSetOperation does
      // the work, and InitExecution, Execute and the result getters test for it first and pass the
      // call on.
      FQueryType = setExpression->TableExpression() ? tqtUnion : tqtIntersect;
      FSetOperation = std::make_unique<TQvlSqlSetOperation>(FCatalog, *SqlQuery());
      const int16_t prepared = FSetOperation->Prepare(parameters, FRequestedCursorType);
      if (prepared >= 0) SqlQuery()->SetResultSet(FSetOperation->Result());
      return prepared;
    }
    // Sub-queries first (innermost first): their own aliases are replaced before this
    // command's aliases reach into their conditions.
    TQvlSqlTableExpression* top = SqlQuery()->TableExpression();
    if (top && top->IsSelect())
      FSubQueries->Split(
          *static_cast<TQvlSqlSelectExpression*>(top->TableTerm()->TablePrimitive()));
    int16_t r = FSubQueries->SetupTables(parameters);
    if (r < 0) return r;
    r = OpenTables();
    if (r < 0) return r;
    // Parameters are bound before the select list is prepared, so that an expression holding one
    // can find its type.
    TQvlInitNodesVisitor bind(&parameters);
    SqlQuery()->TraverseDepthFirst(bind);
    TQvlSqlTableExpression* expression = SqlQuery()->TableExpression();
    if (expression && expression->IsSelect())
      PreparePhase1(
          *static_cast<TQvlSqlSelectExpression*>(expression->TableTerm()->TablePrimitive()));
    return PrepareResult();
  } catch (const std::exception& e) {
    return RecordError(e);
  }
}

void TQvlQuery::BuildExecutionPlan() {
  TQvlSqlTableExpression* expression = SqlQuery()->TableExpression();
  // The plan is built in steps that depend on each other: conditions rate the columns of each
  // relation, the ratings order the joins, the order fixes each relation's position, and only then
  // can it be told which ratings still give a usable index range. The conditions must have been
  // prepared by PreparePhase2.
  auto plan = std::make_unique<TQvlQueryExecutionPlan>(FCatalog);
  if (!expression || !expression->IsSelect()) {
    plan->InitFromRelation(FAccessorSet, FUsedRelations.front());
    FResultSet->SetQueryExecutionPlan(std::move(plan));
    return;
  }
  auto* select = static_cast<TQvlSqlSelectExpression*>(expression->TableTerm()->TablePrimitive());
  plan->SetSearchCondition(select->SearchCondition());
  // A query's run reads its relations under read locks and writes nothing.
  plan->SetRowsStable(true);
  // A reference's relation is one the command opened for it (under a name drawn unique),
  // found among those few before the catalog's slots are searched.
  auto rltnOf = [&](TQvlSqlTableReference* r) {
    for (TQvlRltnIdx rltnIdx : FUsedRelations)
      if (FCatalog->GetRelation(rltnIdx)->StdName() == r->InternalName()) return rltnIdx;
    return FCatalog->FindRltnIdx(r->InternalName());
  };
  auto relationsOf = [&](TQvlSqlTableReference* r) {
    std::vector<TQvlSqlTableReference*> plain;
    PlainReferences(r, plain);
    std::vector<TQvlRltnIdx> out;
    for (auto* p : plain)
      out.push_back(rltnOf(p));
    return out;
  };

  // A rating per relation of the command.
  TQvlTableRatingArray ratings;
  for (TQvlRltnIdx rltnIdx : FUsedRelations) {
    TQvlTableRating rating;
    rating.RltnIdx = rltnIdx;
    ratings.push_back(std::move(rating));
  }
  auto rateFor = [&](TQvlSearchCondition* condition, const std::vector<TQvlRltnIdx>& relations) {
    if (!condition || relations.empty()) return;
    // The condition is rated against a separate array that holds only the permitted relations, and
    // the findings are then added to the full one. A relation left out of the list thus gets no
    // rating from this condition, even if the condition names it.
    TQvlTableRatingArray part;
    for (TQvlRltnIdx rltnIdx : relations) {
      TQvlTableRating rating;
      rating.RltnIdx = rltnIdx;
      part.push_back(std::move(rating));
    }
    TQvlSqlCondition::CalculateFieldRatings(condition, FContext.get(), part);
    for (auto& p : part)
      for (auto& r : ratings)
        if (r.RltnIdx == p.RltnIdx)
          for (auto& f : p.FieldRatings)
            r.FieldRatings.push_back(std::move(f));
  };
  // The rows of a nullable side (the right of a left join, the left of a right join,
  // both of a full join) must not be narrowed by WHERE: a row whose partners all fall
  // outside the range would come out once with NULL partner instead of not at all.
  std::vector<TQvlRltnIdx> nullable;
  // ON conditions rate only the nullable side of an outer join (none of a full join),
  // inner joins first.
  std::function<void(TQvlSqlTableReference*)> rateJoins = [&](TQvlSqlTableReference* r) {
    // The inner joins come first, so their nullable relations are already noted when the outer one
    // is looked at. For A LEFT JOIN B the ON condition may narrow B alone, and B is then left out
    // when WHERE is rated.
    if (!r || !r->IsJoinedTable()) return;
    rateJoins(r->TableReferenceLeft());
    rateJoins(r->TableReferenceRight());
    const auto left = relationsOf(r->TableReferenceLeft());
    const auto right = relationsOf(r->TableReferenceRight());
    switch (r->JoinType()) {
    case tjtInnerJoin: {
      auto both = left;
      both.insert(both.end(), right.begin(), right.end());
      rateFor(r->JoinCondition(), both);
      break;
    }
    case tjtLeftOuterJoin:
      rateFor(r->JoinCondition(), right);
      nullable.insert(nullable.end(), right.begin(), right.end());
      break;
    case tjtRightOuterJoin:
      rateFor(r->JoinCondition(), left);
      nullable.insert(nullable.end(), left.begin(), left.end());
      break;
    case tjtFullOuterJoin:
      nullable.insert(nullable.end(), left.begin(), left.end());
      nullable.insert(nullable.end(), right.begin(), right.end());
      break;
    default:
      break;
    }
  };
  TQvlSqlTableReferenceList& from = select->TableReferenceList();
  for (int32_t i = 0; i < from.Count(); ++i)
    rateJoins(from.GetItem(i));
  {
    std::vector<TQvlRltnIdx> rated;
    for (TQvlRltnIdx rltnIdx : FUsedRelations)
      if (std::find(nullable.begin(), nullable.end(), rltnIdx) == nullable.end())
        rated.push_back(rltnIdx);
    rateFor(select->SearchCondition(), rated);
  }
  auto weightOf = [&](TQvlSqlTableReference* r) {
    // A side weighs the sum of all field ratings of the relations below it: ratings of 4 and 2 on
    // one relation and 3 on another make a join of the two weigh 9.
    int32_t weight = 0;
    for (TQvlRltnIdx rltnIdx : relationsOf(r))
      for (auto& rating : ratings)
        if (rating.RltnIdx == rltnIdx)
          for (auto& f : rating.FieldRatings)
            weight += f.Rating;
    return int16_t(weight);
  };
  // Whether a plain reference is reached from the other side of its join through an
  // index of its own: its column compared with a column of the other side leads an index.
  auto reachedByIndex = [&](TQvlSqlTableReference* side, TQvlSqlTableReference* other) {
    if (side->IsJoinedTable()) return false;
    const TQvlRltnIdx rltnIdx = rltnOf(side);
    const std::vector<TQvlRltnIdx> others = relationsOf(other);
    TQvlRelation& relation = *FCatalog->GetRelation(rltnIdx);
    for (const TQvlTableRating& rating : ratings) {
      if (rating.RltnIdx != rltnIdx) continue;
      for (const TQvlFieldRating& f : rating.FieldRatings) {
        if (f.Rating <= 0 ||
            std::find(others.begin(), others.end(), f.JoinedRltnIdx) == others.end())
          continue;
        // Every index that is open or can be checked without opening it is looked at, and only its
        // first level counts, Items being numbered from 1. A column further back in an index does
        // not help to reach a row by that column alone.
        for (int32_t n = relation.FirstIndexNo(); n <= relation.LastIndexNo(); ++n)
          if (relation.CheckIndexOpen(TQvlIndexNo(n), false) &&
              relation.GetIndexFile(n)->IndexDef().LevelCount >= 1 &&
              relation.GetIndexFile(n)->IndexDef().Items[1].ColumnNo == f.FieldNo)
            return true;
      }
    }
    return false;
  };
  // An inner join reads second the side that an index of its own reaches from the other;
  // else the heavier side first (a left join keeps its order); a right join whose sides
  // weigh the same becomes a left join.
  std::function<void(TQvlSqlTableReference*)> order = [&](TQvlSqlTableReference* r) {
    if (!r || !r->IsJoinedTable()) return;
    order(r->TableReferenceLeft());
    order(r->TableReferenceRight());
    const int16_t left = weightOf(r->TableReferenceLeft());
    const int16_t right = weightOf(r->TableReferenceRight());
    const TQvlJoinType type = r->JoinType();
    const bool leftByIndex =
        type == tjtInnerJoin && reachedByIndex(r->TableReferenceLeft(), r->TableReferenceRight());
    const bool rightByIndex =
        type == tjtInnerJoin && reachedByIndex(r->TableReferenceRight(), r->TableReferenceLeft());
    // If an index reaches exactly one side of an inner join, that side must be read second, so the
    // sides are swapped only when it is the left one, whatever they weigh. Otherwise weight
    // decides: an inner join weighing 2 on the left and 5 on the right is swapped, 5 and 2 stays,
    // and equal weights swap only a right join.
    const bool swap = leftByIndex != rightByIndex
                          ? leftByIndex
                          : (left < right && type != tjtLeftOuterJoin) ||
                                (left == right && type == tjtRightOuterJoin);
    // The logging side of a right or full join must scan one relation.
    const TQvlJoinType after = MirrorJoinType(type);
    // After a swap the old left side stands on the right. A full join remains a full join, so it
    // is left alone when its left side is itself a join, even if the weights speak for swapping.
    const bool rightStaysPlain = !(after == tjtRightOuterJoin || after == tjtFullOuterJoin) ||
                                 !r->TableReferenceLeft()->IsJoinedTable();
    if (swap && rightStaysPlain) r->Swap();
  };
  std::vector<std::pair<int16_t, TQvlSqlTableReference*>> top;
  for (int32_t i = 0; i < from.Count(); ++i) {
    order(from.GetItem(i));
    top.emplace_back(weightOf(from.GetItem(i)), from.GetItem(i));
  }
  // Heaviest first. The sort is stable, so items of equal weight keep their order in the FROM
  // list.
  std::stable_sort(top.begin(), top.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  // Single relations joined by the WHERE condition alone go in the order that reads the
  // fewest rows by estimate, each relation's own predicates counted; otherwise along the
  // joins.
  const bool plain = top.size() >= 2 && top.size() <= MaxEstimatedItems &&
                     std::none_of(top.begin(), top.end(),
                                  [](const auto& item) { return item.second->IsJoinedTable(); });
  if (plain) {
    // Relations and top run in parallel, so the positions EstimatedOrder gives for the one can be
    // used to pick from the other.
    std::vector<TQvlRltnIdx> relations;
    for (const auto& item : top)
      relations.push_back(rltnOf(item.second));
    const std::vector<double> rows = OwnRows(select->SearchCondition(), *FCatalog, relations);
    std::vector<std::pair<int16_t, TQvlSqlTableReference*>> ordered;
    std::vector<double> before;
    for (size_t i : EstimatedOrder(*FCatalog, relations, rows, ratings, before))
      ordered.push_back(top[i]);
    top = std::move(ordered);
  } else {
    OrderAlongJoins(top, ratings, relationsOf);
  }

  plan->BeginBuild(FAccessorSet);
  // Relations and operators are handed over in postfix order, both operands before their operator.
  // For FROM A, B JOIN C taken in that order, the plan gets A, B, C, the join of B and C, and then
  // a cross join with A. The first item of the list needs no operator.
  std::function<void(TQvlSqlTableReference*)> add = [&](TQvlSqlTableReference* r) {
    if (!r->IsJoinedTable()) {
      plan->AddRelation(rltnOf(r));
      return;
    }
    add(r->TableReferenceLeft());
    add(r->TableReferenceRight());
    plan->AddOperator(r->JoinType(), r->JoinCondition());
  };
  for (size_t i = 0; i < top.size(); ++i) {
    add(top[i].second);
    if (i > 0) plan->AddOperator(tjtCrossJoin, nullptr);
  }
  plan->EndBuild();
  OrderConjuncts(select->SearchCondition(), *plan);

  // A rating bound by a relation read later cannot narrow this one.
  for (auto& rating : ratings) {
    // Positions are known only after EndBuild. For A.x = B.y with A at position 0 and B at 1, the
    // rating on A needs a value of B that is not read yet and is emptied, while the one on B stays
    // and may use an index.
    const int32_t pos = plan->GetRltnPos(rating.RltnIdx);
    for (auto& f : rating.FieldRatings)
      if (f.JoinedRltnIdx > 0 &&
          !(plan->GetRltnPos(f.JoinedRltnIdx) >= 0 && plan->GetRltnPos(f.JoinedRltnIdx) < pos)) {
        f.FieldNo = 0;
        f.Rating = 0;
        f.LowerBound.reset();
        f.UpperBound.reset();
      }
  }
  const bool correlated = SqlQuery()->IsCorrelated();
  // Kept so that IsCorrelated need not search the tree again while the query stays prepared.
  FCorrelated = correlated ? 1 : 0;
  // The rows the plan starts from: about as many times is each later relation read. A
  // correlated plan runs again for every row of the enclosing query: its relations are
  // taken as read often, the first one too.
  const std::vector<TQvlRltnIdx>& planOrder = plan->RltnIdxVector();
  // For a correlated query 2^30 stands for "very often". Otherwise the first relation's record
  // count is used, and at least 1, so an empty first table does not give an estimate of zero.
  const int64_t outerRows =
      correlated || planOrder.empty()
          ? int64_t(1) << 30
          : std::max<int64_t>(FCatalog->GetRelation(planOrder.front())->RecordCount(), 1);
  // A relation that a WHERE equality with a relation before it lets the plan read into
  // memory by its column (whole numbers, any sizes) gets no temporary index: reading it once
  // costs less than making one, and a value the column cannot hold finds no row at once.
  auto hashed = [&](const TQvlTableRating& rating, TQvlRelation& relation) {
    if (!plain || !plan->HashesJoins()) return false;
    const int64_t bytes = int64_t(relation.RecordCount()) * relation.RecordSize();
    return std::any_of(rating.FieldRatings.begin(), rating.FieldRatings.end(),
                       [&](const TQvlFieldRating& f) {
                         return f.Rating >= 4 && f.FieldNo > 0 && f.JoinedRltnIdx > 0 &&
                                TQvlQueryExecutionPlan::MayHashEquality(
                                    relation.GetDataType(f.FieldNo), RatedValueType(f), bytes);
                       });
  };
  for (auto& rating : ratings) {
    if (rating.FieldRatings.empty()) continue;
    TQvlRelation& relation = *FCatalog->GetRelation(rating.RltnIdx);
    bool reverse = false;
    // A temporary index may be made for a relation only if it is read repeatedly, that is, if it
    // is not the first of the plan or the query is correlated. It must also pay by its size and
    // not be covered by the hashed reading, an exception that is not made for correlated queries.
    const bool mayBuild = (correlated || plan->GetRltnPos(rating.RltnIdx) > 0) &&
                          TemporaryIndexPays(relation.RecordCount(), outerRows) &&
                          !(!correlated && hashed(rating, relation));
    const int16_t indexNo =
        TQvlSqlCondition::FindBestIndex(relation, rating.FieldRatings, reverse, mayBuild);
    // Without a usable index, or if the one found cannot be opened, the relation simply gets no
    // range. The conditions still hold for its rows; only the narrowing is lost.
    if (indexNo < 0 || !relation.CheckIndexOpen(TQvlIndexNo(indexNo), true)) continue;
    TQvlExpressionArray expressions;
    TQvlSqlCondition::CalculateIndexBounds(relation, relation.GetIndexFile(indexNo)->IndexDef(),
                                           expressions, rating.FieldRatings);
    plan->SetIndexRange(rating.RltnIdx, TQvlIndexNo(indexNo), expressions);
  }
  FResultSet->SetQueryExecutionPlan(std::move(plan));
}

int16_t TQvlQuery::InitExecution() {
  if (FSetOperation) return FSetOperation->InitExecution();
  try {
    TQvlSqlTableExpression* expression = SqlQuery()->TableExpression();
    // Conditions first, since the plan rates them and needs their columns bound; the sub-queries
    // finish their own preparation once this query's plan stands.
    if (expression && expression->IsSelect())
      PreparePhase2(
          *static_cast<TQvlSqlSelectExpression*>(expression->TableTerm()->TablePrimitive()));
    BuildExecutionPlan();
    return FSubQueries->InitExecution();
  } catch (const EQvlEngine& e) {
    const int16_t r = RecordError(e);
    return r;
  } catch (const std::exception& e) {
    FCatalog->Services()->SetLastError(52, TQvlArgs{e.what()});
    return -102;
  }
}

TQvlRltnIdx TQvlQuery::ResultRltnIdx() const {
  // The result lies in one of three places: the set operation's table, the grouping's table or the
  // live result set. LiveResultIndexNo chooses in the same order, and the two must agree so that
  // the index belongs to the relation.
  if (FSetOperation) return FSetOperation->ResultRltnIdx();
  return FGrouping ? FGrouping->ResultRltnIdx() : FResultRltnIdx;
}

uint8_t TQvlQuery::LiveResultIndexNo() const {
  if (FSetOperation) return FSetOperation->LiveResultIndexNo();
  return FGrouping ? FGrouping->LiveResultIndexNo() : FLiveResultIndexNo;
}

int32_t TQvlQuery::Execute() {
  if (FSetOperation) return FSetOperation->Execute();
  // The sub-queries are made ready before any row is computed, because the conditions evaluated
  // below read their results. A set operation has left already and brings its own queries.
  const int16_t begun = FSubQueries->BeginExecution();
  if (begun < 0) return begun;
  if (FGrouping) return FGrouping->Execute();
  if (!FResultSet) return FCatalog->Services()->SetLastError(46, TQvlArgs{});
  const int16_t r = FResultSet->Recalc();
  if (r < 0) return r;
  return FResultSet->RecordCount();
}

void TQvlQuery::GetTouchedRelations(TQvlTouchedRelations& touched) {
  // A correlated query is not run by the statement itself, which skips it in its loop, so it asks
  // for no locks here.
  if (IsCorrelated()) return;
  for (TQvlRltnIdx rltnIdx : FUsedRelations)
    touched.AddRead(rltnIdx);
  FSubQueries->GetTouchedRelations(touched);
}

void TQvlQuery::Unprepare() {
  // The grouping's and set operation's result tables go (unless a cursor still reads them).
  FGrouping.reset();
  FSetOperation.reset();
  // The result set owns the accessors, which stand on the alias relations: it goes first.
  if (FResultRltnIdx > 0 && FCatalog->GetRelation(FResultRltnIdx) == FResultSet)
    FCatalog->FreeRelation(FResultRltnIdx);
  // The relation was freed only if its slot still held this very result set, so a slot that has
  // since been given to another relation is left alone. The pointer is dropped in either case.
  FResultSet = nullptr;
  FResultRltnIdx = 0;
  if (SqlQuery()) SqlQuery()->SetResultSet(nullptr);
  TQvlCommand::Unprepare();
  FAccessors.reset();
  FAccessorSet = nullptr;
  for (TQvlRltnIdx rltnIdx : FUsedRelations)
    if (FCatalog->GetRelation(rltnIdx)) FCatalog->FreeRelation(rltnIdx);
  FUsedRelations.clear();
  FQueryType = tqtDirect;
  FCorrelated = -1;
  FSubQueries->Unprepare();
}

// ---- the command list -----------------------------------------------------------------------

void TQvlCommandList::AddSqlCommand(TQvlCatalog* catalog,
                                    std::unique_ptr<TQvlSqlCommand> sqlCommand) {
  if (!sqlCommand) return;
  // The plain pointer allows the kind to be tested before ownership moves. CreateWriteCommand
  // leaves an object of another kind where it was, so the definition commands can still take it.
  // An object that none of the three accepts adds nothing to the list.
  TQvlSqlCommand* sql = sqlCommand.get();
  std::unique_ptr<TQvlCommand> command;
  if (dynamic_cast<TQvlSqlQuery*>(sql))
    command = std::make_unique<TQvlQuery>(catalog, std::move(sqlCommand));
  else if (!(command = CreateWriteCommand(catalog, sqlCommand)))
    command = CreateDefinitionCommand(catalog, sqlCommand);
  if (command) FCommands.push_back(std::move(command));
}

// ---- the statement --------------------------------------------------------------------------

TQvlStatement::TQvlStatement(TQvlCatalog* catalog) : FCatalog(catalog) {}

TQvlStatement::~TQvlStatement() {
  // The commands give back their relations and locks on tables while all of them still exist; only
  // then is the list emptied.
  Unprepare();
  FCommands.Clear();
}

int16_t TQvlStatement::SetText(const std::string& text) {
  if (FPrepared) Unprepare();
  // The noted literals point into the syntax trees of the commands, so they are forgotten before
  // the commands are deleted.
  ForgetLiterals();
  FCommands.Clear();
  FLastErrorRow = 0;
  FLastErrorCol = 0;
  TSqlParser parser;
  parser.SetIsOdbcCompatible(FCompat > 0);
  parser.SetAllowLocalFormats(false);
  parser.SetStatementText(text);
  try {
    for (auto command = parser.ParseFirstStatement(FCatalog); command;
         command = parser.ParseNextStatement(FCatalog)) {
      command->Optimize();
      // Each command is added as soon as it has been read, and a later syntax error clears the
      // whole list again. Both failures return -59; only a parser error also gives a row and
      // column.
      FCommands.AddSqlCommand(FCatalog, std::move(command));
    }
  } catch (const ESqlParser& e) {
    // Nothing of a text that does not parse is kept: no half list gets executed.
    FCommands.Clear();
    FLastErrorRow = e.ErrorLineNo;
    FLastErrorCol = e.ErrorCharNo;
    FCatalog->Services()->SetLastError(e);
    return -59;
  } catch (const EQvlEngine& e) {
    // A text that reads but is refused by its normalisation (TOP with ORDER BY in an IN
    // sub-query) is not kept either.
    FCommands.Clear();
    FCatalog->Services()->SetLastError(e);
    return -59;
  }
  // The commands are walked for their parameters only when the text had any.
  if (parser.ReadParameter()) DeclareNamedParameters();
  NoteLiterals(text);
  return 0;
}

void TQvlStatement::ForgetLiterals() {
  FLiterals.clear();
  FLiteralText.clear();
  FLiteralShape.clear();
}

void TQvlStatement::NoteLiterals(const std::string& text) {
  // Notes the values of a statement that may later run again with other literals in place. It must
  // be a single INSERT with a VALUES list in which every value is a bare literal without a sign;
  // one value of another kind leaves the statement without this shortcut. The list is gathered
  // locally first, so FLiterals is either complete or empty.
  if (FCommands.CommandCount() != 1) return;
  const auto* insert =
      dynamic_cast<const TQvlSqlInsertCommand*>(FCommands.GetCommand(0)->SqlCommand());
  if (!insert || insert->SourceQuery() || insert->ValueCount() == 0) return;
  std::vector<TLiteral> literals;
  for (int32_t i = 0; i < insert->ValueCount(); ++i) {
    TQvlExpression* value = insert->GetValue(i);
    auto* literal = value && value->IsLiteral()
                        ? SyntaxNodeAs<TQvlSimpleFactor>(value->FirstFactor())
                        : nullptr;
    if (!literal || literal->Sign() != sfsNone) return;
    literals.push_back({literal, literal->DataType(), literal->ColumnNameOrLiteral()});
  }
  FLiterals = std::move(literals);
  FLiteralText = text;
}

bool TQvlStatement::ReadLiterals(const std::string& text, TLiteralText& read) const {
  // The parser is set up exactly as in SetText, and the compatibility setting is kept with the
  // result, so that TakeLiterals can refuse a text read under another setting.
  TSqlParser parser;
  parser.SetIsOdbcCompatible(FCompat > 0);
  parser.SetAllowLocalFormats(false);
  read.Compat = FCompat;
  return parser.ScanLiteralShape(text, read.Shape, read.Literals);
}

const std::string& TQvlStatement::LiteralShape() {
  // The shape is worked out on the first call only. If the check below fails, FLiterals is
  // emptied, and later calls return the empty shape at once, which TakeLiterals takes as "cannot
  // be reused".
  if (!FLiteralShape.empty() || FLiterals.empty()) return FLiteralShape;
  // The statement's own text gives the shape, once its literals are found to be the
  // values as they were read, one by one: no literal elsewhere, no sign folded in.
  TLiteralText own;
  bool same = ReadLiterals(FLiteralText, own) && own.Literals.size() == FLiterals.size();
  for (size_t i = 0; same && i < own.Literals.size(); ++i)
    same = own.Literals[i]->DataType() == FLiterals[i].ReadType &&
           own.Literals[i]->ColumnNameOrLiteral() == FLiterals[i].ReadText;
  if (same)
    FLiteralShape = std::move(own.Shape);
  else
    FLiterals.clear();
  return FLiteralShape;
}

bool TQvlStatement::TakeLiterals(const TLiteralText& read) {
  if (!FPrepared || read.Compat != FCompat || LiteralShape().empty() ||
      read.Shape != FLiteralShape || read.Literals.size() != FLiterals.size())
    return false;
  // All types are compared before the first value is touched, so up to this point a refusal leaves
  // the statement prepared with its old values and still usable.
  for (size_t i = 0; i < read.Literals.size(); ++i)
    if (read.Literals[i]->DataType() != FLiterals[i].ReadType) return false;
  bool taken = true;
  try {
    for (size_t i = 0; i < read.Literals.size() && taken; ++i)
      taken = FLiterals[i].Factor->RetakeLiteral(*read.Literals[i], tpoCaseInsensitive);
  } catch (const std::exception&) {
    taken = false;
  }
  if (!taken) {
    // Some values are new, some old: nothing runs before the text is set again.
    Unprepare();
    ForgetLiterals();
  }
  return taken;
}

void TQvlStatement::SetSqlCommand(std::unique_ptr<TQvlSqlCommand> sqlCommand) {
  if (FPrepared) Unprepare();
  ForgetLiterals();
  FCommands.Clear();
  FCommands.AddSqlCommand(FCatalog, std::move(sqlCommand));
  DeclareNamedParameters();
}

void TQvlStatement::DeclareNamedParameters() {
  for (int32_t i = 0; i < FCommands.CommandCount(); ++i) {
    // The commands of a statement share one parameter list, so a name used in two of them is a
    // single variable. It is added without a type, which AddParameter or the first value may
    // supply. Variables already in the list are kept.
    TParameterNames names;
    FCommands.GetCommand(i)->SqlCommand()->TraverseDepthFirst(names);
    for (const std::string& name : names.Names)
      if (!FParameters.FindVariable(name))
        FParameters.AddVariable(std::make_unique<TQvlSqlVariable>(name, nullptr));
  }
}

int16_t TQvlStatement::AddParameter(const std::string& name, int8_t paramType, int32_t paramSpec) {
  // Only a parameter that already has a type is refused, with -71. One that the text merely named
  // falls through and is given its type at the end of the method.
  if (TQvlSqlVariable* existing = FParameters.FindVariable(name)) {
    // A parameter the text named without declaring it takes the declared type.
    if (existing->DataType()) return -71;
  }
  const TQvlDataType* type = nullptr;
  // 0 and -99 leave the parameter untyped, so the type is found from its value later. A string
  // size of 0 or less becomes 255, and one above the limit becomes a memo: 32764 for plain strings
  // and half of that, 16382, for wide ones.
  switch (paramType) {
  case 0:
  case -99:
    break;
  case qctString:
    type = paramSpec > 32764 ? TQvlDataType::GetDataType(qctMemo, true, int16_t(6))
                             : TQvlDataType::GetStringType(qctString, true,
                                                           paramSpec <= 0 ? 255 : paramSpec, "", 6);
    break;
  case qctMemo:
    type = TQvlDataType::GetStringType(qctString, true, 0, "", 6);
    break;
  case qctBlob:
  case 22:
    type = TQvlDataType::GetQuorvelPLDataType(qctBlob);
    break;
  case qctWideString:
    type = paramSpec > 16382 ? TQvlDataType::GetDataType(qctWideMemo, true, int16_t(6))
                             : TQvlDataType::GetStringType(qctWideString, true,
                                                           paramSpec <= 0 ? 255 : paramSpec, "", 6);
    break;
  case qctWideMemo:
    type = TQvlDataType::GetStringType(qctWideString, true, 0, "", 6);
    break;
  default:
    type = TQvlDataType::GetDataType(paramType, true, int16_t(6));
    break;
  }
  if (TQvlSqlVariable* existing = FParameters.FindVariable(name)) {
    existing->SetDataType(type);
    return 0;
  }
  FParameters.AddVariable(std::make_unique<TQvlSqlVariable>(name, type));
  return 0;
}

void TQvlStatement::ClearParams() {
  for (int32_t i = 0; i < FParameters.Count(); ++i)
    FParameters.GetVariable(i)->Clear();
}

int16_t TQvlStatement::SetParamValue(const std::string& name, const std::string& paramValue,
                                     int32_t paramSize) {
  TQvlSqlVariable* variable = FParameters.FindVariable(name);
  TQvlServices* services = FCatalog->Services();
  if (!variable) {
    services->SetLastError(50, TQvlArgs{name});
    return -43;
  }
  const int8_t type = variable->ColumnType();
  // For binary values paramSize is the number of bytes to take, never more than the text holds,
  // and 0 or less means NULL. For the other types only -1 has a meaning, also NULL; any other size
  // is ignored and the whole text is used.
  if (type == qctBlob || type == 22) {
    if (paramSize > 0) {
      const TQvlDataType* dt = variable->DataType();
      TQvlDataValue value;
      dt->SetAnsiString(
          value, AnsiString(paramValue.data(), std::min(size_t(paramSize), paramValue.size())));
      variable->SetValue(value, dt);
    } else {
      variable->SetNull();
    }
    return 0;
  }
  if (paramSize == -1) {
    // An untyped parameter needs some type before it can hold NULL, so it gets the null type.
    if (!variable->DataType()) variable->SetDataType(TQvlDataType::GetNullType(6));
    variable->SetNull();
    return 0;
  }
  TQvlDataValue value;
  const TQvlDataType* dataType = nullptr;
  if (!variable->DataType()) {
    // Without a declared type the text is first read as a literal, which gives both value and
    // type. A text that is no literal is not an error: it is taken as a wide string as it stands.
    try {
      ParseLiteralDescription(paramValue, value, dataType);
    } catch (const EQvlEngine&) {
      dataType = TQvlDataType::GetStringType(qctWideString, true, 0, "", 6);
      StringToDataValue(paramValue, qctWideString, value, false, dataType);
    }
    variable->SetValue(value, dataType);
    return 0;
  }
  try {
    dataType = variable->DataType();
    StringToDataValue(paramValue, dataType->ColumnType(), value, false, dataType);
    variable->SetValue(value, dataType);
    return 0;
  } catch (const EQvlEngine& e) {
    // The two kinds of failure are told apart: an engine error is recorded as it is and returns
    // -100, while any other exception is recorded as error 44 with the text and the target type,
    // and returns -43.
    services->SetLastError(e);
    return -100;
  } catch (const std::exception&) {
    services->SetLastError(44,
                           TQvlArgs{"\"" + paramValue + "\"->" + variable->DataType()->SqlName()});
    return -43;
  }
}

int16_t TQvlStatement::SetParamValue(const std::string& name, const TQvlDataValue& value,
                                     const TQvlDataType* dataType) {
  TQvlSqlVariable* variable = FParameters.FindVariable(name);
  if (!variable) {
    FCatalog->Services()->SetLastError(50, TQvlArgs{name});
    return -43;
  }
  try {
    variable->SetValue(value, dataType);
  } catch (const EQvlEngine& e) {
    return FCatalog->Services()->SetLastError(e);
  }
  return 0;
}

int16_t TQvlStatement::SetParamValue(int32_t position, const TQvlDataValue& value,
                                     const TQvlDataType* dataType) {
  // "?" parameters are named by their position in the text.
  if (FParameters.FindVariable("Param" + IntText(position)))
    return SetParamValue("Param" + IntText(position), value, dataType);
  // The name built from the position comes first, so position 2 means "Param2" if there is one.
  // Otherwise it counts the variables in the order they were added, from 1, and position 2 takes
  // the one at index 1.
  if (position < 1 || position > FParameters.Count()) {
    FCatalog->Services()->SetLastError(50, TQvlArgs{IntText(position)});
    return -43;
  }
  return SetParamValue(FParameters.GetVariable(position - 1)->Name(), value, dataType);
}

int16_t TQvlStatement::Prepare() {
  // Every table the statement opens, and every table file its foreign-key rules look at,
  // finds its files in one reading of their directory.
  TOsListingScope listings;
  // The cursor type must be known before SetupTables, which uses it for the name of a stand-alone
  // table's result and passes it on to set operations.
  for (int32_t i = 0; i < FCommands.CommandCount(); ++i)
    if (auto* query = dynamic_cast<TQvlQuery*>(FCommands.GetCommand(i)))
      query->SetRequestedCursorType(FRequestedCursorType);
  int16_t r = 0;
  // All commands have their tables set up before the first condition or plan is prepared. The
  // first failure stops both loops, and then every command is unprepared, also those never
  // reached, so Unprepare has to work on a command in any state.
  for (int32_t i = 0; i < FCommands.CommandCount() && r >= 0; ++i)
    r = FCommands.GetCommand(i)->SetupTables(FParameters);
  for (int32_t i = 0; i < FCommands.CommandCount() && r >= 0; ++i)
    r = FCommands.GetCommand(i)->InitExecution();
  if (r < 0) {
    for (int32_t i = 0; i < FCommands.CommandCount(); ++i)
      FCommands.GetCommand(i)->Unprepare();
    return r;
  }
  FPrepared = true;
  return 0;
}

int32_t TQvlStatement::Execute() {
  FRowsAffected = 0;
  if (!FPrepared) return -46;
  TOsListingScope listings;
  // All commands' relations are collected first, so the locks are held from before the first
  // command until after the last one.
  TQvlTouchedRelations touched;
  for (int32_t i = 0; i < FCommands.CommandCount(); ++i)
    FCommands.GetCommand(i)->GetTouchedRelations(touched);
  // A definition command's table is locked by its restructuring, not by the statement.
  for (int m = 0; m < touched.ManagedCount; ++m) {
    const TQvlRltnIdx managed = touched.Managed.Items[m];
    // An entry set to 0 names no relation and drops out of the locking; the lists keep their
    // length.
    for (int i = 0; i < touched.ReadCount; ++i)
      if (touched.Read.Items[i] == managed) touched.Read.Items[i] = 0;
    for (int i = 0; i < touched.WriteCount; ++i)
      if (touched.Write.Items[i] == managed) touched.Write.Items[i] = 0;
  }
  // A record change whose foreign-key rules write other tables is taken back whole when a
  // rule fails: outside a transaction the catalog runs it in a transaction of its own and
  // commits its tables children or parents first, as the rule needs. That transaction logs
  // a table only from its first write lock on: such a table, and every relation over it,
  // is left to the changes to lock, one by one, instead of being locked by the statement
  // (whose lock, taken before, left the parent's row changed while its children came back).
  if (FCatalog->Services()->IsolationLevel() == tilNone)
    for (int w = 0; w < touched.WriteCount; ++w) {
      TQvlRelation* written = FCatalog->GetRelation(touched.Write.Items[w]);
      if (!written || !IsNamedByForeignKey(*FCatalog, written, true)) continue;
      touched.Write.Items[w] = 0;
      // The alias relations over the same table are dropped from the read list too. BaseRelationOf
      // follows each one down to its table and compares that with the table written.
      for (int r = 0; r < touched.ReadCount; ++r)
        if (BaseRelationOf(FCatalog->GetRelation(touched.Read.Items[r])) == written)
          touched.Read.Items[r] = 0;
    }
  if (FCatalog->AcquireWriteLocks(touched.Write) < 0) return -47;
  // Locks are taken for the whole statement or not at all: if the read locks fail, the write locks
  // already held are given back before returning.
  if (FCatalog->AcquireReadLocks(touched.Read) < 0) {
    FCatalog->ReleaseWriteLocks(touched.Write);
    return -47;
  }
  int32_t sum = 0;
  int32_t result = 0;
  for (int32_t i = 0; i < FCommands.CommandCount(); ++i) {
    TQvlCommand* command = FCommands.GetCommand(i);
    // A correlated query has no result of its own, since it needs a row of the query around it.
    if (auto* query = dynamic_cast<TQvlQuery*>(command); query && query->IsCorrelated()) continue;
    int32_t r;
    try {
      r = command->Execute();
    } catch (const EQvlEngine& e) {
      // The silent code means the error is already on record, and recording it again would cover
      // the real message.
      if (e.Code() != QvlSilentErrorCode) FCatalog->Services()->SetLastError(e);
      r = -1;
    } catch (const std::exception& e) {
      FCatalog->Services()->SetLastError(52, TQvlArgs{e.what()});
      r = -1;
    }
    if (r < 0) {
      // The failed command's rows are counted as well, so FRowsAffected covers the commands before
      // it and the part it got done. The commands after it are not run.
      FRowsAffected += command->RowsDone();
      // The rows changed before the failure stay changed (outside a transaction nothing
      // takes them back): the error says how many, so that it is never taken for a
      // statement that changed nothing.
      TQvlServices& services = *FCatalog->Services();
      if (FRowsAffected > 0 && services.LastErrorCode() > 0 &&
          dynamic_cast<TQvlWriteCommand*>(command))
        services.SetLastErrorMsgPos(services.LastErrorCode(),
                                    services.LastErrorMsg() + "; " + std::to_string(FRowsAffected) +
                                        (FRowsAffected == 1 ? " row was" : " rows were") +
                                        " changed before the error",
                                    0, std::string());
      result = -60;
      break;
    }
    // The sum mixes rows found and rows changed: a SELECT that finds 5 rows followed by an UPDATE
    // that changes 3 returns 8. The changes alone are counted in FRowsAffected.
    sum += r;
    FRowsAffected += command->RowsDone();
  }
  // Reached after success and failure alike, because the loop turns exceptions into codes and
  // leaves only by break. A return placed inside the loop would keep the tables locked.
  FCatalog->ReleaseReadLocks(touched.Read);
  FCatalog->ReleaseWriteLocks(touched.Write);
  return result < 0 ? result : sum;
}

void TQvlStatement::Unprepare() {
  // The commands and parameters stay, so the statement can be prepared again without its text
  // being parsed anew.
  for (int32_t i = 0; i < FCommands.CommandCount(); ++i)
    FCommands.GetCommand(i)->Unprepare();
  FPrepared = false;
}

TQvlQuery* TQvlStatement::LastQuery() const {
  // Searched from the end, so for a SELECT followed by an UPDATE the result is still that of the
  // SELECT. A statement without a query gives null, which the callers below turn into 0 or an
  // empty text.
  for (int32_t i = FCommands.CommandCount() - 1; i >= 0; --i)
    if (auto* query = dynamic_cast<TQvlQuery*>(FCommands.GetCommand(i))) return query;
  return nullptr;
}

TQvlRltnIdx TQvlStatement::ResultRltnIdx() const {
  TQvlQuery* query = LastQuery();
  return query ? query->ResultRltnIdx() : TQvlRltnIdx(0);
}

uint8_t TQvlStatement::ResultIndexNo() const {
  TQvlQuery* query = LastQuery();
  return query ? query->LiveResultIndexNo() : uint8_t(0);
}

std::string TQvlStatement::PlanText() const {
  TQvlQuery* query = LastQuery();
  // There is a plan only after InitExecution has built one for the result set; before that, or
  // without a query, the text is empty. The grouping line is added only if the grouping names a
  // way.
  if (!query || !query->ResultSet() || !query->ResultSet()->QueryExecutionPlan()) return "";
  std::string text = query->ResultSet()->QueryExecutionPlan()->GetExpressionText();
  if (query->Grouping() && *query->Grouping()->Way())
    text += std::string("\r\nGROUP BY ") + query->Grouping()->Way();
  return text;
}
