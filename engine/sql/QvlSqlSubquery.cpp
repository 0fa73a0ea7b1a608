/*
 * Runs the sub-queries nested in a command and evaluates the conditions that read them. Split
 * takes each sub-query out of its comparison and turns it into a command of its own, which
 * SetupTables, InitExecution and BeginExecution then drive in that order; Unprepare puts the
 * syntax back. A column of an enclosing row reaches a sub-query through a shared outer value with
 * a change counter, so a sub-query is computed again only when a value it depends on differs.
 * Comparisons cache the sub-result's first column in sorted order and decide ANY, ALL and IN from
 * it. Full-text predicates search once per execution and afterwards only test a bit per record.
 */
#include "QvlSqlSubquery.h"

#include "AnsiCodePage.h"
#include "QvlAccessor.h"
#include "QvlAccessorSet.h"
#include "QvlBitArray.h"
#include "QvlCatalog.h"
#include "QvlColumnAccess.h"
#include "QvlResultSet.h"
#include "QvlSqlExpressions.h"
#include "QvlStatement.h"

#include <algorithm>
#include <bit>

// ---- outer values ---------------------------------------------------------------------------

TQvlOuterValue::TQvlOuterValue(TQvlSubQueries* owner, const std::string& name,
                               TQvlRecordAccess* access, int16_t fieldNo)
    : FOwner(owner), FAccess(access), FFieldNo(fieldNo),
      FVariable(name, TQvlDataType::GetVariableType(AccessorColumnType(access, fieldNo))) {}

// Reads the column from the current enclosing row and counts a change only when the value really
// differs. FChanges is a counter rather than a flag because several sub-queries may depend on one
// value, and each compares it with the count it saw last.
void TQvlOuterValue::Refresh() {
  const TQvlDataType* type = FVariable.DataType();
  TQvlDataValue current;
  AccessorGetValue(FAccess, FFieldNo, current, type);
  // Without a carried value this stays false, so the first Refresh always stores the value and
  // counts a change.
  bool same = false;
  if (FVariable.HasValue()) {
    const TQvlDataValue& carried = FVariable.Value();
    const bool carriedNull = type->IsNull(carried), currentNull = type->IsNull(current);
    // Two nulls count as the same value here, unlike in an SQL comparison: a sub-query that reads
    // null twice gives the same rows.
    if (carriedNull || currentNull) {
      same = carriedNull && currentNull;
    } else {
      // Equal under the column's collation is not enough: 'a' and 'A' may compare equal and
      // still give a sub-query other rows (LIKE, HAS, UPPER ...); nor are two floats within
      // the comparison's precision, which a sub-query may tell apart.
      same =
          TQvlDataType::Compare(carried, current, type, type, 0) == qcrEqual &&
          (!TQvlDataType::IsStringCode(type->ColumnType()) ||
           type->GetWideString(carried) == type->GetWideString(current)) &&
          (type->ColumnType() != qctFloat || std::bit_cast<uint64_t>(type->GetDouble(carried)) ==
                                                 std::bit_cast<uint64_t>(type->GetDouble(current)));
    }
  }
  // Leaving FChanges alone is what lets dependent sub-queries keep their results. For enclosing
  // rows with 7, 7, 8 in the column the counter goes 1, 1, 2, so the second row causes no new
  // computation.
  if (same) return;
  FVariable.SetValue(current, type);
  ++FChanges;
}

// ---- sub-queries of a command ---------------------------------------------------------------

namespace {

// The comparisons and full-text predicates of a block, without entering sub-queries.
class TPredicateCollector : public TQvlSyntaxNodeVisitor {
public:
  bool PerformOperation(TQvlSyntaxNode& node) override {
    if (auto* comparison = SyntaxNodeAs<TQvlSqlSubQueryComparison>(&node))
      Comparisons.push_back(comparison);
    else if (auto* fulltext = SyntaxNodeAs<TQvlSqlFulltextPredicate>(&node))
      Fulltexts.push_back(fulltext);
    return true;
  }
  std::vector<TQvlSqlSubQueryComparison*> Comparisons;
  std::vector<TQvlSqlFulltextPredicate*> Fulltexts;
};

} // namespace

TQvlSubQueries::TQvlSubQueries(TQvlCommand& owner) : FOwner(owner) {}

// Unprepare must run here too, so that the extracted queries return to the comparisons that lent
// them.
TQvlSubQueries::~TQvlSubQueries() {
  Unprepare();
}

// Wraps a query in a command linked to this one. FParent is the chain that ResolveOuterReference
// climbs to find columns of enclosing blocks.
std::unique_ptr<TQvlQuery> TQvlSubQueries::MakeSubCommand(std::unique_ptr<TQvlSqlQuery> query) {
  query->SetParentCommand(FOwner.SqlCommand());
  auto command = std::make_unique<TQvlQuery>(FOwner.SqlCommand()->Catalog(), std::move(query));
  command->SubQueries().FParent = this;
  command->SetRequestedCursorType(tctStatic);
  TQvlQuery* raw = command.get();
  // The callback holds a plain pointer to the command. Unprepare therefore clears it on every
  // query that outlives its command.
  raw->SqlQuery()->SetOnCheckOuterReferences(
      [raw] { return raw->SubQueries().CheckOuterValues(); });
  return command;
}

template <class TTree> void TQvlSubQueries::SplitTree(TTree& tree) {
  TPredicateCollector collector;
  // Comparisons are collected first and changed afterwards, so the tree is not altered while it is
  // being walked.
  tree.TraverseDepthFirst(collector);
  FFulltextPredicates.insert(FFulltextPredicates.end(), collector.Fulltexts.begin(),
                             collector.Fulltexts.end());
  for (TQvlSqlSubQueryComparison* comparison : collector.Comparisons) {
    std::unique_ptr<TQvlSqlQuery> query = comparison->ExtractSubQuery();
    // A comparison that gives up no sub-query gets no command and so no entry in FSplits.
    if (!query) continue;
    FSplits.push_back({comparison, MakeSubCommand(std::move(query))});
  }
}

void TQvlSubQueries::Split(TQvlSqlSelectExpression& select) {
  SplitTree(select);
}

void TQvlSubQueries::Split(TQvlSearchCondition& condition) {
  SplitTree(condition);
}

// Adds a query that belongs to no comparison; the null Comparison marks it for SetupTables and
// Unprepare. The returned pointer stays owned by FSplits and is valid until Unprepare.
TQvlQuery* TQvlSubQueries::AddValueQuery(std::unique_ptr<TQvlSqlQuery> query) {
  FSplits.push_back({nullptr, MakeSubCommand(std::move(query))});
  return FSplits.back().Command.get();
}

// Returns whether the query was computed again, so a false result means the caller's earlier value
// still holds. The outer references are checked first because that check may be what makes
// MustRecalc true.
bool TQvlSubQueries::RefreshValueQuery(TQvlQuery& command) {
  TQvlSqlQuery& query = *command.SqlQuery();
  query.CheckOuterReferences();
  if (!query.MustRecalc()) return false;
  query.Recalc();
  return true;
}

// Sets up the sub-commands in the order they were split and stops at the first negative result,
// which is returned as it is. Comparisons after that point have not been given a result relation.
int16_t TQvlSubQueries::SetupTables(TQvlSqlVariableList& parameters) {
  for (TSplit& split : FSplits) {
    const int16_t r = split.Command->SetupTables(parameters);
    if (r < 0) return r;
    // The query's result: of a grouped, DISTINCT or set-operation query its result table,
    // not the rows it is computed from.
    if (split.Comparison)
      split.Comparison->SetSubResultSet(
          FOwner.SqlCommand()->Catalog()->GetRelation(split.Command->ResultRltnIdx()));
  }
  return 0;
}

int16_t TQvlSubQueries::InitExecution() {
  for (TSplit& split : FSplits) {
    const int16_t r = split.Command->InitExecution();
    if (r < 0) return r;
  }
  return 0;
}

// Marks every sub-query as modified, so that no result of an earlier execution is reused, then
// runs the full-text searches. IsHit relies on those searches having run.
int16_t TQvlSubQueries::BeginExecution() {
  for (TSplit& split : FSplits)
    split.Command->SqlQuery()->OuterReferenceModified();
  for (TQvlSqlFulltextPredicate* predicate : FFulltextPredicates) {
    const int32_t r = predicate->RunSearch();
    if (r < 0) return int16_t(r);
  }
  return 0;
}

// Undoes Split and AddValueQuery. The sub-commands go before FOuterValues is cleared, because
// their dependencies point to the values held there.
void TQvlSubQueries::Unprepare() {
  for (TSplit& split : FSplits) {
    split.Command->Unprepare();
    if (!split.Comparison) {
      split.Command.reset(); // a value query is a copy of its own: it goes with its command
      continue;
    }
    std::unique_ptr<TQvlSqlCommand> syntax = split.Command->ReleaseSqlCommand();
    split.Command.reset();
    // The cast holds because MakeSubCommand builds these commands from a TQvlSqlQuery only.
    auto* query = static_cast<TQvlSqlQuery*>(syntax.release());
    // The query lives on in the comparison, so every link to the destroyed command, its parent and
    // its result has to be cut before it is handed back.
    query->SetOnRecalc(nullptr);
    query->SetOnCheckOuterReferences(nullptr);
    query->SetParentCommand(nullptr);
    query->SetResultSet(nullptr);
    split.Comparison->SetSubResultSet(nullptr);
    split.Comparison->SetSubQuery(std::unique_ptr<TQvlSqlQuery>(query));
  }
  FSplits.clear();
  FFulltextPredicates.clear();
  FDependencies.clear();
  FOuterValues.clear();
}

void TQvlSubQueries::GetTouchedRelations(TQvlTouchedRelations& touched) {
  for (TSplit& split : FSplits)
    split.Command->GetTouchedRelations(touched);
}

// Finds or makes the value for a column of this command's own rows, or returns null when the
// context has no such column. All sub-queries that name the column share one value.
TQvlOuterValue* TQvlSubQueries::OwnOuterValue(const std::string& name) {
  for (auto& value : FOuterValues)
    if (value->Name() == name) return value.get();
  TQvlRecordAccess* access = nullptr;
  int16_t rltnPos = 0, fieldNo = 0;
  if (!FOwner.Context() || !FindContextColumn(FOwner.Context(), name, access, rltnPos, fieldNo))
    return nullptr;
  // Each value is allocated on its own, so pointers kept in dependencies and variables stay valid
  // when the vector grows.
  FOuterValues.push_back(std::make_unique<TQvlOuterValue>(this, name, access, fieldNo));
  return FOuterValues.back().get();
}

// Records the present change count as seen, once per value however often the query names it.
void TQvlSubQueries::AddDependency(TQvlOuterValue* value) {
  for (const TDependency& d : FDependencies)
    if (d.Value == value) return;
  FDependencies.push_back({value, value->Changes()});
}

// Searches the enclosing commands from the nearest outwards, so an inner block's column hides one
// of the same name further out. Example: C is nested in B and B in A, and C names a column of A.
// The value belongs to A, and both C and B get a dependency on it, since B's result contains what
// C computes.
bool TQvlSubQueries::ResolveOuterReference(const std::string& name, TQvlSqlVariable*& variable) {
  TQvlOuterValue* value = nullptr;
  for (TQvlSubQueries* outer = FParent; outer && !value; outer = outer->FParent)
    value = outer->OwnOuterValue(name);
  if (!value) return false;
  // The reader and every query between it and the owner of the column read the value:
  // each is computed again when it changes.
  for (TQvlSubQueries* inner = this; inner && inner != value->Owner(); inner = inner->FParent)
    inner->AddDependency(value);
  variable = &value->Variable();
  return true;
}

// Refreshes the outer values and marks the query modified when one has moved past the count it
// last saw. The return value tells whether the query depends on enclosing rows at all, not whether
// something changed; DoEvaluate uses it as its correlated flag.
bool TQvlSubQueries::CheckOuterValues() {
  for (TDependency& d : FDependencies) {
    d.Value->Refresh();
    if (d.Value->Changes() != d.Seen) {
      d.Seen = d.Value->Changes();
      // Only sub-commands (queries) depend on enclosing values.
      static_cast<TQvlSqlQuery*>(FOwner.SqlCommand())->OuterReferenceModified();
    }
  }
  return !FDependencies.empty();
}

// ---- sub-query comparisons ------------------------------------------------------------------

// The first column of a sub-result after its last computation: the values that are not
// null in ascending order, and how many rows there are and how many are null.
struct TQvlSubResultValues {
  // Read tells a cache that was never filled from one that was filled at a recalculation count of
  // 0.
  bool Read = false;
  uint32_t RecalcCount = 0;
  int32_t Rows = 0;
  int32_t Nulls = 0;
  const TQvlDataType* Type = nullptr;
  std::vector<TQvlDataValue> Values;
};

// Points the comparison at a table by name. An unknown table or a null catalog leaves no relation,
// and Prepare and DoEvaluate then raise error 187.
void TQvlSqlSubQueryComparison::ReplaceSubSelect(TQvlCatalog* catalog,
                                                 const std::string& tableName) {
  const TQvlRltnIdx rltnIdx = catalog ? catalog->FindRltnIdx(tableName) : TQvlRltnIdx(0);
  SetSubResultSet(rltnIdx > 0 ? catalog->GetRelation(rltnIdx) : nullptr);
}

// Values cached from the former relation are dropped together with it.
void TQvlSqlSubQueryComparison::SetSubResultSet(TQvlRelation* relation) {
  FSubResultSet = relation;
  FSubResultSetIndexNo = -1;
  FValues.reset();
}

// Checks that the comparison can be evaluated and prepares its left side. SetSubResultSet must
// have been called before, which SetupTables does for split sub-queries.
void TQvlSqlSubQueryComparison::Prepare(TQplContext* context, TQvlPrepareOptions options,
                                        const TQvlOuterReferenceCallback& outerReference) {
  FOptions = options;
  FValues.reset();
  FSubResultSetIndexNo = -1;
  if (!FSubQuery || !FSubResultSet)
    throw ESqlCommand(187, {"sub-queries outside the conditions of a SELECT"});
  if (FComparisonOperator == tcoExists) {
    // One row answers EXISTS.
    if (auto* result = dynamic_cast<TQvlResultSet*>(FSubResultSet)) result->SetTopCount(1);
    return;
  }
  if (!FExpressionLeft) throw ESqlCommand(187, {SqlText()});
  FExpressionLeft->Prepare(context, options, outerReference);
  const TQvlDataType* leftType = FExpressionLeft->DataType();
  if (!leftType) throw ESqlCommand(144, {FExpressionLeft->SqlText()});
  if (FSubResultSet->ColumnCount() < 1) throw ESqlCommand(187, {SqlText()});
  const TQvlDataType* columnType = FSubResultSet->GetColumnDef(1)->DataType;
  // Ordering and equality need types that compare with each other, otherwise error 44 is raised.
  // LIKE and HAS pass without this check, and other operators are refused.
  switch (FComparisonOperator) {
  case tcoIn:
  case tcoEqual:
  case tcoUnequal:
  case tcoLess:
  case tcoLessOrEqual:
  case tcoGreater:
  case tcoGreaterOrEqual:
    if (!TQvlDataType::CanCompare(leftType, columnType))
      throw EQvlEngine(44, {columnType->SqlName() + "->" + leftType->SqlName()});
    break;
  case tcoLike:
  case tcoHas:
    break;
  default:
    throw ESqlCommand(187, {SqlText()});
  }
  // IN searches the sub-result's values in their order.
  if (FComparisonOperator == tcoIn && dynamic_cast<TQvlResultSet*>(FSubResultSet))
    FSubResultSetIndexNo = QvlResultOrderIndexNo;
}

namespace {

// Reads the sub-result's first column into values.
void ReadSubResult(TQvlRelation& relation, bool withValues, TQvlSubResultValues& values) {
  values.Rows = relation.RecordCount();
  values.Nulls = 0;
  values.Values.clear();
  // EXISTS needs only the row count. Type stays unset for an empty result, which DoEvaluate
  // answers before it would use the type.
  if (!withValues || values.Rows == 0) return;
  const TQvlDataType* type = TQvlDataType::GetVariableType(relation.GetColumnDef(1)->DataType);
  values.Type = type;
  std::vector<uint8_t> record(size_t(relation.RecordSize()));
  for (int32_t recNo = relation.GetFirstRecordNo(); recNo >= 1;
       recNo = relation.GetNextRecordNo(recNo)) {
    const int16_t r = relation.ReadRecord(recNo, record.data());
    if (r < 0) throw EQvlRecorded(r);
    TQvlDataValue value;
    const int16_t g = relation.GetValue(record.data(), 1, value, type);
    if (g < 0) throw EQvlRecorded(g);
    // Nulls are counted instead of stored, so the sort and the searches in DoEvaluate meet real
    // values only.
    if (type->IsNull(value))
      ++values.Nulls;
    else
      values.Values.push_back(std::move(value));
  }
  // In an order (floats by their exact value): the values a comparison finds equal to x
  // then stand together, where a search for x finds them.
  std::sort(values.Values.begin(), values.Values.end(),
            [type](const TQvlDataValue& a, const TQvlDataValue& b) {
              return DistinctOrder(a, b, type) < 0;
            });
}

} // namespace

// Brings the sub-query up to date, reloads the cached values if it was computed again, and decides
// the comparison from them. The result is true, false or unknown; rltnIdxs receives the relations
// the answer depends on.
void TQvlSqlSubQueryComparison::DoEvaluate(TQvlRltnIdxSet& rltnIdxs, uint8_t& result) {
  if (!FSubQuery || !FSubResultSet) throw ESqlCommand(187, {SqlText()});
  // This has to come before MustRecalc, because a changed outer value marks the query modified
  // only during the check.
  const bool correlated = FSubQuery->CheckOuterReferences();
  if (FSubQuery->MustRecalc()) FSubQuery->Recalc();
  ClearRltnIdxSet(rltnIdxs);
  if (!FValues) FValues = std::make_shared<TQvlSubResultValues>();
  TQvlSubResultValues& sub = *FValues;
  // The recalculation count identifies the computation the cache was read from. While it is
  // unchanged, further rows are answered without reading the sub-result again.
  if (!sub.Read || sub.RecalcCount != FSubQuery->RecalcCount()) {
    ReadSubResult(*FSubResultSet, FComparisonOperator != tcoExists, sub);
    sub.RecalcCount = FSubQuery->RecalcCount();
    sub.Read = true;
  }

  if (FComparisonOperator == tcoExists) {
    result = sub.Rows > 0 ? qtvTrue : qtvFalse;
  } else {
    TQvlDataValue scratch;
    const TQvlDataValue& left = FExpressionLeft->CalculateInPlace(scratch, rltnIdxs);
    const TQvlDataType* leftType = FExpressionLeft->DataType();
    // IN is evaluated as = ANY, so an ALL flag has no effect on it.
    const bool all = FIsAll && FComparisonOperator != tcoIn;
    // x op ANY (S): true when some row makes the comparison true; x op ALL (S): false when
    // some row makes it false. Otherwise a null in S (or a null x over rows) leaves it
    // unknown; an empty S gives false for ANY and true for ALL.
    if (sub.Rows == 0) {
      result = all ? qtvTrue : qtvFalse;
    } else if (leftType->IsNull(left)) {
      result = qtvUnknown;
    } else {
      const TQvlComparisonOperator op =
          FComparisonOperator == tcoIn ? tcoEqual : FComparisonOperator;
      const std::vector<TQvlDataValue>& values = sub.Values;
      auto truth = [&](const TQvlDataValue& s, TQvlComparisonOperator o) {
        return CompareWithOperator(left, s, leftType, sub.Type, o, nullptr);
      };
      // Whether some value equals x (the values are in ascending order).
      auto found = [&] {
        // Binary search for the first value not below x. With values 1, 3, 5 and x = 3, x > s
        // holds for 1 only, the search stops at 3, and the equality test succeeds; with x = 4 it
        // stops at 5 and the test fails.
        auto it = std::partition_point(values.begin(), values.end(), [&](const TQvlDataValue& s) {
          return truth(s, tcoGreater) == qtvTrue; // x > s
        });
        return it != values.end() && truth(*it, tcoEqual) == qtvTrue;
      };
      bool decided = false; // ANY: some row true; ALL: some row false
      // When all rows are null nothing can be decided here, and the null count below makes the
      // result unknown.
      if (!values.empty()) {
        const TQvlDataValue& low = values.front();
        const TQvlDataValue& high = values.back();
        switch (op) {
        // In sorted values, all of them equal x exactly when the lowest and the highest do. For x
        // = 2, the values 2, 2 keep = ALL undecided and hence true without nulls, while 2, 5 fail
        // at the highest and make it false. Unequal is the mirror case: <> ALL is false as soon as
        // x is found, and <> ANY is true unless all values equal x.
        case tcoEqual:
          decided = all ? !(truth(low, tcoEqual) == qtvTrue && truth(high, tcoEqual) == qtvTrue)
                        : found();
          break;
        case tcoUnequal:
          decided = all ? found()
                        : !(truth(low, tcoEqual) == qtvTrue && truth(high, tcoEqual) == qtvTrue);
          break;
        case tcoLess:
        case tcoLessOrEqual:
          // x < ANY: x below the highest; x < ALL: x not below the lowest.
          decided = all ? truth(low, op) != qtvTrue : truth(high, op) == qtvTrue;
          break;
        // Only one end of the range matters. For x = 4 and values 1, 6, > ANY holds because 4 is
        // above the lowest, and > ALL fails because 4 is not above the highest.
        case tcoGreater:
        case tcoGreaterOrEqual:
          decided = all ? truth(high, op) != qtvTrue : truth(low, op) == qtvTrue;
          break;
        default:
          // The remaining operators, LIKE and HAS, gain nothing from the order, so each value is
          // tried until one decides.
          for (const TQvlDataValue& s : values) {
            const uint8_t t = truth(s, op);
            if (all ? t == qtvFalse : t == qtvTrue) {
              decided = true;
              break;
            }
          }
          break;
        }
      }
      // A deciding row outweighs nulls. For the rows 1, 3 and null, x = 3 gives true for IN, while
      // x = 2 gives unknown because the null might have been equal.
      if (decided)
        result = all ? qtvFalse : qtvTrue;
      else if (sub.Nulls > 0)
        result = qtvUnknown;
      else
        result = all ? qtvTrue : qtvFalse;
    }
  }
  // A correlated sub-query follows every relation of the enclosing rows; another one only
  // the left operand.
  if (correlated)
    for (int r = 1; r <= 254; ++r)
      IncludeRltnIdx(rltnIdxs, r);
  // NOT is applied last and leaves unknown as it is, so 2 NOT IN (1, 3, null) is unknown and not
  // true.
  if (FIsNot && result != qtvUnknown) result = result == qtvTrue ? qtvFalse : qtvTrue;
}

// ---- full-text predicate --------------------------------------------------------------------

void TQvlSqlFulltextPredicate::Prepare(TQplContext* context, TQvlPrepareOptions options,
                                       const TQvlOuterReferenceCallback& outerReference) {
  FOptions = options;
  if (FExpressionLeft) {
    FExpressionLeft->Prepare(context, options, outerReference);
    // An untyped parameter as the search expression is a text.
    auto* factor = SyntaxNodeAs<TQvlSimpleFactor>(FExpressionLeft->FirstFactor());
    if (!FExpressionLeft->DataType() && FExpressionLeft->IsSingleFactor() && factor &&
        factor->IsParam()) {
      factor->ChangeType(qctWideString, options);
      // The second Prepare is needed because the first one ran while the parameter had no type.
      FExpressionLeft->Prepare(context, options, outerReference);
    }
    if (!FExpressionLeft->DataType()) throw ESqlCommand(144, {FExpressionLeft->SqlText()});
  }
  TQvlAccessorSet* accessors = context ? context->AccessorSet() : nullptr;
  TQvlCatalog* catalog = ContextCatalog(context);
  if (!accessors || !catalog) throw ESqlCommand(50, {FFullTextTable});
  TQvlRltnIdx rltnIdx;
  if (!FFullTextTable.empty()) {
    rltnIdx = catalog->FindRltnIdx(FFullTextTable);
    if (rltnIdx < 1 || !accessors->GetAccessor(rltnIdx)) throw ESqlCommand(50, {FFullTextTable});
  } else {
    // Without a table name the search goes to the primary relation of the accessor set.
    rltnIdx = accessors->PrimaryRltnIdx();
    if (rltnIdx < 1 || !accessors->GetAccessor(rltnIdx)) throw ESqlCommand(50, {"*"});
  }
  FSearchAccessor = accessors->GetAccessor(rltnIdx);
  FRelation = catalog->GetRelation(rltnIdx);
  FAccessor = context->ColumnScope() ? context->ColumnScope()->GetRecordAccess(rltnIdx) : nullptr;
  FSearchColumns.clear();
  // A list holding one empty name leaves FSearchColumns empty, and RunSearch passes that empty
  // list on. An empty name among several is an error.
  if (!(FSearchColumnNames.size() == 1 && FSearchColumnNames.front().empty()))
    for (const std::string& name : FSearchColumnNames) {
      const int16_t fieldNo = name.empty() ? int16_t(0) : FRelation->FindColumn(name, false);
      if (fieldNo < 1) throw ESqlCommand(50, {name.empty() ? "*" : name});
      FSearchColumns.push_back(fieldNo);
    }
  // Hits of an earlier preparation no longer apply; IsHit answers false until RunSearch has stored
  // new ones.
  FHits.reset();
}

// Gives the search text as UTF-8. A missing expression and a null value both become an empty text,
// for which RunSearch finds nothing.
std::string TQvlSqlFulltextPredicate::GetFulltextExpression() {
  if (!FExpressionLeft) return {};
  TQvlDataValue value;
  FExpressionLeft->Calculate(value);
  const TQvlDataType* type = FExpressionLeft->DataType();
  if (!type || type->IsNull(value)) return {};
  return WideToUtf8(type->GetWideString(value));
}

// Collects the matching records of the whole relation in a bit array. FHits is replaced only after
// success; a failed search returns its negative code and leaves the former hits in place.
int32_t TQvlSqlFulltextPredicate::RunSearch() {
  if (!FRelation) return 0;
  const std::string expression = GetFulltextExpression();
  auto hits = std::make_shared<TQvlBitArray>(0, true);
  if (!expression.empty()) {
    const TQvlColumnNoList columns(FSearchColumns.begin(), FSearchColumns.end());
    const int32_t r = FRelation->SearchFullText(columns, expression, *hits, 1, {});
    if (r < 0) return r;
  }
  FHits = std::move(hits);
  return 0;
}

// Tests the record the accessor currently stands on, so the accessor must be positioned first.
bool TQvlSqlFulltextPredicate::IsHit() const {
  if (!FHits || !FSearchAccessor) return false;
  const int32_t recNo = FSearchAccessor->RecordNo();
  // Record numbers start at 1 and bits at 0, so record 1 is bit 0. Records past the end of the
  // array are no hits, which also covers the empty array stored for an empty search text.
  return recNo >= 1 && recNo <= FHits->Length() && FHits->GetBit(recNo - 1);
}
