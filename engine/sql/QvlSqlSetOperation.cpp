/*
 * Runs a query whose table expression joins operands with UNION, EXCEPT or INTERSECT. Prepare
 * walks the expression and builds a list of steps: an operand step wraps a sub-query with its own
 * result relation, a combination step names two earlier steps and holds the merged definitions of
 * their matched columns. It then creates the temporary result table from the last step's columns,
 * with an index when a sort order is given. InitExecution passes on to the operands; Execute runs
 * them, computes the rows of the steps in list order in memory and refills the result table from
 * the last one. Prepare must have succeeded before Execute, and Close gives up the result table
 * and the operands.
 */
#include "QvlSqlSetOperation.h"

#include "QvlCatalog.h"
#include "QvlDateTimeTypes.h"
#include "QvlNumericTypes.h"
#include "QvlServices.h"
#include "QvlSqlCommand.h"
#include "QvlSqlGrouping.h"
#include "QvlStatement.h"
#include "QvlStringTypes.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <numeric>

// ---- merging column definitions ---------------------------------------------------------

std::unique_ptr<TQvlColumnDef> MergeColumnDef(const TQvlColumnDef& target,
                                              const TQvlColumnDef& other) {
  // The merge is not symmetric: the result keeps the target's name, options and kind of type, and
  // the other side only widens it or causes a refusal. Null means that the other column cannot be
  // merged into this target; the caller may then try the pair the other way round.
  const TQvlDataType* t = target.DataType;
  const TQvlDataType* o = other.DataType;
  const int16_t tc = t->ColumnType();
  const int16_t oc = o->ColumnType();
  // One nullable side is enough, since rows of both sides may end up under the merged definition.
  const bool nullable = t->Nullable() || o->Nullable();
  // Stays null when the target's own type serves unchanged; the definition is then cloned from the
  // target at the end instead of being built from a new type.
  const TQvlDataType* merged = nullptr;
  // Asks for conversion from the other type into the target type, the direction in which the
  // values will be converted.
  auto convertible = [&] { return TQvlDataType::CanConvert(o, t, false); };
  switch (tc) {
  case qctString:
  case qctWideString:
    if (!convertible()) return nullptr;
    if (oc == qctString || oc == qctWideString) {
      const auto* ts = static_cast<const TQvlStringType*>(t);
      const auto* os = static_cast<const TQvlStringType*>(o);
      // The longer length wins while character kind and collation come from the target: lengths 10
      // and 25 give 25. A convertible type that is no string leaves merged null, so the target's
      // length stands.
      merged = TQvlDataType::GetStringType(tc, nullable, std::max(ts->MaxLength(), os->MaxLength()),
                                           ts->CollationName(), 6);
    }
    break;
  case qctFloat:
    if (!convertible()) return nullptr;
    // The larger scale wins, so scales 2 and 4 give 4; with another convertible type the target's
    // scale is kept.
    if (oc == qctFloat)
      merged = TQvlDataType::GetFloatType(qctFloat, nullable,
                                          std::max(static_cast<const TQvlFloatType*>(t)->Scale(),
                                                   static_cast<const TQvlFloatType*>(o)->Scale()),
                                          6);
    break;
  case qctEnum: {
    if (oc != qctEnum) return nullptr;
    const auto* te = static_cast<const TQvlEnumType*>(t);
    const auto* oe = static_cast<const TQvlEnumType*>(o);
    if (te->ItemCount() != oe->ItemCount()) return nullptr;
    // Enumerations merge only when the same names stand at the same positions: (red, green) and
    // (green, red) are refused although they hold the same names.
    for (int32_t i = 0; i < te->ItemCount(); ++i)
      if (te->GetEnumName(i) != oe->GetEnumName(i)) return nullptr;
    break;
  }
  case qctRecordId:
    // A record id target does not stay one: merged with one of these integer kinds, or with
    // another record id, it becomes a qctLongInt column.
    if (oc != qctInt16 && oc != qctByte && oc != qctRecordId && oc != qctLongInt) return nullptr;
    merged = TQvlDataType::GetDataType(qctLongInt, nullable, int16_t(6));
    break;
  case qctLink:
  case qctRelation:
    // Link columns name relations of their own catalog: not merged here.
    return nullptr;
  case qctBlob:
    if (oc != qctBlob) return nullptr;
    break;
  case qctTime:
    if (!convertible()) return nullptr;
    if (oc == qctTime) {
      const auto* tt = static_cast<const TQvlDateTimeType*>(t);
      const auto* ot = static_cast<const TQvlDateTimeType*>(o);
      merged = TQvlDataType::GetDateTimeType(qctTime, nullable,
                                             std::max(tt->Precision(), ot->Precision()), 6);
    }
    break;
  default:
    if (!convertible()) return nullptr;
    break;
  }
  std::unique_ptr<TQvlColumnDef> def;
  if (merged) {
    def = TQvlColumnDef::CreateColumnDef(target.Name, merged, target.Options);
  } else {
    // Cloning keeps whatever else the target's definition carries, and the copy can be changed
    // without touching the operand's definition.
    def = target.Clone();
    def->SetTableLevel(6);
  }
  if (!def) return nullptr;
  def->Name = target.Name;
  // Nullability is only ever added here; a target that is already nullable stays so even when the
  // other side is not.
  if (nullable) def->SetNullable(true, 6);
  return def;
}

// ---- the operation ----------------------------------------------------------------------

// A row: one value per column of its node, in the node's column types.
struct TQvlSqlSetOperation::TRow {
  std::vector<TQvlDataValue> Values;
};

// The columns of an operand or of a combination: their definitions and, for a
// combination, the columns of the left and the right side each comes from.
struct TQvlSqlSetOperation::TColumns {
  // The three lists run in parallel for a combination: column i is described by Defs[i] and filled
  // from column Left[i] of the left step or Right[i] of the right step, all counted from 0. An
  // operand leaves Left and Right empty.
  std::vector<std::unique_ptr<TQvlColumnDef>> Defs;
  std::vector<int32_t> Left;
  std::vector<int32_t> Right;
};

// A node of the combination tree: an operand, or an operation of two nodes.
struct TQvlSqlSetOperation::TStep {
  enum TKind : uint8_t { Operand, Union, Except, Intersect };
  TKind Kind = Operand;
  // Index into FOperands, set for operand steps only. It differs from the step's own index once a
  // combination has been added: in A UNION B UNION C the operand C has number 2 but is step 3,
  // because A UNION B took step 2.
  int32_t OperandNo = -1;
  // Indexes into FSteps, -1 for an operand. Both sides are added before their combination, so they
  // are smaller than the step's own index; Execute relies on this to compute the steps in one
  // forward pass.
  int32_t LeftStep = -1;
  int32_t RightStep = -1;
  bool All = false;
  std::unique_ptr<TColumns> Columns;
};

namespace {

const TQvlDataType* TypeOf(const TQvlColumnDef& def) {
  return def.DataType;
}

// Columns of these kinds carry no content through the operation: Execute reads them as NULL and
// leaves them out when it fills the result record.
bool IsLong(int16_t code) {
  return code == qctMemo || code == qctBlob || code == qctRelation || code == qctWideMemo;
}

} // namespace

TQvlSqlSetOperation::TQvlSqlSetOperation(TQvlCatalog* catalog, TQvlSqlQuery& query)
    : FCatalog(catalog), FQuery(query) {}

TQvlSqlSetOperation::~TQvlSqlSetOperation() {
  Close();
}

TQvlRelation* TQvlSqlSetOperation::Result() const {
  // Index 0 or below means that no result table exists, before a successful Prepare as well as
  // after Close.
  return FResultRltnIdx > 0 ? FCatalog->GetRelation(FResultRltnIdx) : nullptr;
}

TQvlRelation* TQvlSqlSetOperation::OperandResult(int32_t operand) const {
  return FCatalog->GetRelation(FOperands.at(size_t(operand))->ResultRltnIdx());
}

void TQvlSqlSetOperation::Close() {
  // The relation is closed only when it still exists and CheckNotInUse reports 0. The index is
  // reset in either case, so a second call, such as the destructor's after an explicit Close,
  // finds nothing to do.
  if (FResultRltnIdx > 0 && FCatalog->GetRelation(FResultRltnIdx) &&
      FCatalog->CheckNotInUse(FResultRltnIdx) == 0)
    FCatalog->CloseRelation(FResultRltnIdx, false, true);
  FResultRltnIdx = 0;
  for (auto& operand : FOperands)
    operand->Unprepare();
  FOperands.clear();
}

int32_t TQvlSqlSetOperation::AddOperand(std::unique_ptr<TQvlSqlTableExpression> expression,
                                        TQvlSqlVariableList& parameters, uint8_t cursorType) {
  auto query = std::make_unique<TQvlSqlQuery>(FCatalog, std::move(expression), nullptr);
  auto command = std::make_unique<TQvlQuery>(FCatalog, std::move(query));
  // The operand's rows are read as a stable copy.
  command->SetRequestedCursorType(cursorType == tctLiveResult ? tctStatic
                                                              : TQvlCursorType(cursorType));
  if (command->RequestedCursorType() == tctUnspecified) command->SetRequestedCursorType(tctStatic);
  const int16_t r = command->SetupTables(parameters);
  // The command is stored before its outcome is checked, so that Close also unprepares one whose
  // setup failed.
  FOperands.push_back(std::move(command));
  if (r < 0) return r;
  const TQvlRelation* result = OperandResult(int32_t(FOperands.size() - 1));
  if (!result) return FCatalog->Services()->SetLastError(52, TQvlArgs{"set operand"});
  TStep step;
  step.Kind = TStep::Operand;
  step.OperandNo = int32_t(FOperands.size() - 1);
  step.Columns = std::make_unique<TColumns>();
  TQvlRelation* relation = OperandResult(step.OperandNo);
  // Relation columns count from 1 and step columns from 0, so relation column c becomes Defs[c -
  // 1]. The same shift returns in Execute when values are read and written.
  for (int16_t c = 1; c <= relation->ColumnCount(); ++c) {
    auto def = relation->GetColumnDef(c)->Clone();
    def->SetTableLevel(6);
    step.Columns->Defs.push_back(std::move(def));
  }
  FSteps.push_back(std::move(step));
  // The answer is a step index, 0 or above; negative values are error codes, which the callers
  // pass up.
  return int32_t(FSteps.size() - 1);
}

namespace {

// The pairs of matched columns of two column lists: by position, or by name.
void MatchCorrespondingColumns(const std::vector<std::unique_ptr<TQvlColumnDef>>& left,
                               const std::vector<std::unique_ptr<TQvlColumnDef>>& right,
                               const std::vector<std::string>* corresponding,
                               std::vector<int32_t>& leftColumns,
                               std::vector<int32_t>& rightColumns) {
  auto find = [](const std::vector<std::unique_ptr<TQvlColumnDef>>& defs, const std::string& name) {
    for (size_t i = 0; i < defs.size(); ++i)
      if (DefaultCompareText(defs[i]->Name, name) == 0) return int32_t(i);
    return int32_t(-1);
  };
  // No list at all means matching by position, which needs equal column counts. That is different
  // from an empty list, which matches by the names of the left columns.
  if (!corresponding) {
    if (left.size() != right.size()) throw ESqlCommand(57, TQvlArgs{});
    for (size_t i = 0; i < left.size(); ++i) {
      leftColumns.push_back(int32_t(i));
      rightColumns.push_back(int32_t(i));
    }
    return;
  }
  std::vector<std::string> names = *corresponding;
  // With an empty list every left column must have a partner on the right, while extra right
  // columns are dropped. Left (id, name) and right (name, id, note) give left columns 0, 1 and
  // right columns 1, 0.
  if (names.empty())
    for (const auto& def : left)
      names.push_back(def->Name);
  for (const std::string& name : names) {
    // The first column of that name is taken on each side; a name missing on either side ends the
    // preparation with an exception.
    const int32_t l = find(left, name);
    const int32_t r = find(right, name);
    if (l < 0 || r < 0) throw ESqlCommand(50, {name});
    leftColumns.push_back(l);
    rightColumns.push_back(r);
  }
}

} // namespace

int32_t TQvlSqlSetOperation::AddTerm(const TQvlSqlTableTerm& term, TQvlSqlVariableList& parameters,
                                     uint8_t cursorType) {
  // A primitive that holds a table expression becomes a query over a copy of that expression;
  // another one is first wrapped in a term and an expression of its own. Copies are used because
  // the operand's command takes ownership while the parsed query keeps its tree.
  auto operandOf = [&](const TQvlSqlTablePrimitive& primitive) {
    const auto* simple = dynamic_cast<const TQvlSqlTableSimplePrimitive*>(&primitive);
    if (simple && simple->TableExpression())
      return AddOperand(simple->TableExpression()->Clone(), parameters, cursorType);
    return AddOperand(std::make_unique<TQvlSqlTableExpression>(
                          std::make_unique<TQvlSqlTableTerm>(primitive.Clone())),
                      parameters, cursorType);
  };
  int32_t left = operandOf(*term.TablePrimitive());
  // Folds the chain from the left: A INTERSECT B INTERSECT C gives steps A = 0, B = 1, their
  // intersection 2, C = 3 and the whole 4. The ALL flag and the column list of an operation are
  // stored on the term before it, hence t and not t->TableTerm().
  for (const TQvlSqlTableTerm* t = &term; left >= 0 && t->TableTerm(); t = t->TableTerm()) {
    const int32_t right = operandOf(*t->TableTerm()->TablePrimitive());
    if (right < 0) return right;
    left = AddCombination(TStep::Intersect, left, right, t->WithDuplicates(),
                          t->CorrespondingFields());
  }
  return left;
}

int32_t TQvlSqlSetOperation::AddCombination(uint8_t kind, int32_t left, int32_t right, bool all,
                                            const std::vector<std::string>* corresponding) {
  TStep step;
  step.Kind = TStep::TKind(kind);
  step.LeftStep = left;
  step.RightStep = right;
  step.All = all;
  step.Columns = std::make_unique<TColumns>();
  // Both sides must already be valid step indexes. Unlike AddOperand, this method reports a
  // mismatch by throwing ESqlCommand, so Prepare can fail with a negative code or with an
  // exception.
  const auto& leftDefs = FSteps[size_t(left)].Columns->Defs;
  const auto& rightDefs = FSteps[size_t(right)].Columns->Defs;
  MatchCorrespondingColumns(leftDefs, rightDefs, corresponding, step.Columns->Left,
                            step.Columns->Right);
  // Each pair merged from the left definition, else from the right one (under the left
  // name), else refused.
  for (size_t i = 0; i < step.Columns->Left.size(); ++i) {
    const TQvlColumnDef& l = *leftDefs[size_t(step.Columns->Left[i])];
    const TQvlColumnDef& r = *rightDefs[size_t(step.Columns->Right[i])];
    auto merged = MergeColumnDef(l, r);
    if (!merged) {
      // The second try lets a right type that can take the left one win, for example a string on
      // the right of a record id when the conversion is allowed. The name is set back because the
      // result is always named after the left side.
      merged = MergeColumnDef(r, l);
      if (merged) merged->Name = l.Name;
    }
    if (!merged) throw ESqlCommand(44, {TypeOf(r)->SqlName() + "<->" + TypeOf(l)->SqlName()});
    step.Columns->Defs.push_back(std::move(merged));
  }
  FSteps.push_back(std::move(step));
  return int32_t(FSteps.size() - 1);
}

int16_t TQvlSqlSetOperation::Prepare(TQvlSqlVariableList& parameters, uint8_t cursorType) {
  TQvlSqlTableExpression* expression = FQuery.TableExpression();
  int32_t node = AddTerm(*expression->TableTerm(), parameters, cursorType);
  // UNION and EXCEPT are folded from the left with equal rank, so A UNION B EXCEPT C is (A UNION
  // B) EXCEPT C. INTERSECT binds tighter, as AddTerm has already reduced each chain to one step: A
  // UNION B INTERSECT C combines A with (B INTERSECT C).
  for (const TQvlSqlTableExpression* e = expression; node >= 0 && e->TableExpression();
       e = e->TableExpression()) {
    const int32_t right = AddTerm(*e->TableExpression()->TableTerm(), parameters, cursorType);
    if (right < 0) return int16_t(right);
    node = AddCombination(e->IsUnion() ? TStep::Union : TStep::Except, node, right,
                          e->WithDuplicates(), e->CorrespondingFields());
  }
  if (node < 0) return int16_t(node);
  // The result table: the last combination's columns, names made unique.
  TQvlColumnDefs defs;
  for (const auto& def : FSteps.back().Columns->Defs) {
    auto copy = def->Clone();
    std::string name = copy->Name;
    // The suffix is always put on the original name: three columns called id become id, id_1 and
    // id_2. Execute fills columns by position, so the new names do not disturb it.
    for (int n = 1; defs.Find(name) >= 0; ++n)
      name = copy->Name + "_" + IntText(n);
    copy->Name = name;
    defs.Add(std::move(copy));
  }
  const TQvlRltnIdx rltnIdx = FCatalog->CreateAndOpenTempTable("SetOpResult", defs);
  if (rltnIdx < 0) return int16_t(rltnIdx);
  // Stored before the sort index is attempted, so that Close can still close the table if a later
  // step fails.
  FResultRltnIdx = rltnIdx;
  TQvlRelation& result = *Result();
  result.Temporary = true;
  // The index is created while the table is still empty; Execute appends its rows in the order of
  // the last step and does no sorting for ORDER BY itself.
  if (FQuery.SortOrder().Count() > 0) {
    std::vector<std::pair<int16_t, bool>> order;
    const int16_t r = BuildOrderColumns(FCatalog, result, FQuery.SortOrder(), order);
    if (r < 0) return r;
    FOrderIndexName = result.StdName();
    const int16_t created =
        result.CreateIndex(FOrderIndexName, OrderColumnsSpecification(order), false, 0, nullptr);
    if (created < 0) return created;
    FLiveResultIndexNo = uint8_t(result.GetIndexNo(FOrderIndexName));
  }
  return 0;
}

int16_t TQvlSqlSetOperation::InitExecution() {
  for (auto& operand : FOperands) {
    const int16_t r = operand->InitExecution();
    if (r < 0) return r;
  }
  return 0;
}

int32_t TQvlSqlSetOperation::Execute() {
  TQvlRelation* result = Result();
  if (!result) return FCatalog->Services()->SetLastError(46, TQvlArgs{});
  try {
    // All operands run before any rows are read, so each execution works on their current results.
    for (auto& operand : FOperands)
      if (operand->Execute() < 0) return -60;
    // Rows of every node, from the operands up; each node's rows in its own column types.
    std::vector<std::vector<TRow>> rows(FSteps.size());
    auto typesOf = [&](size_t step) {
      std::vector<const TQvlDataType*> types;
      for (const auto& def : FSteps[step].Columns->Defs)
        types.push_back(def->DataType);
      return types;
    };
    // List order is enough, without recursion: both sides of a combination have smaller indexes
    // and their rows are complete when it is reached.
    for (size_t s = 0; s < FSteps.size(); ++s) {
      TStep& step = FSteps[s];
      std::vector<TRow>& out = rows[s];
      if (step.Kind == TStep::Operand) {
        TQvlRelation& relation = *OperandResult(step.OperandNo);
        std::vector<uint8_t> rec(size_t(relation.RecordSize()));
        for (int32_t n = relation.GetFirstRecordNo(); n >= 1; n = relation.GetNextRecordNo(n)) {
          if (relation.ReadRecord(n, rec.data()) < 0) return -60;
          TRow row;
          row.Values.resize(step.Columns->Defs.size());
          for (size_t c = 0; c < row.Values.size(); ++c) {
            const TQvlDataType* type = step.Columns->Defs[c]->DataType;
            if (IsLong(type->ColumnType())) {
              type->SetNull(row.Values[c]);
              continue;
            }
            if (relation.GetValue(rec.data(), int16_t(c + 1), row.Values[c], type) < 0) return -60;
          }
          out.push_back(std::move(row));
        }
        continue;
      }
      const std::vector<const TQvlDataType*> types = typesOf(s);
      // The side's rows projected on the matched columns, in this node's types.
      auto project = [&](int32_t from, const std::vector<int32_t>& columns) {
        const std::vector<const TQvlDataType*> fromTypes = typesOf(size_t(from));
        std::vector<TRow> projected;
        projected.reserve(rows[size_t(from)].size());
        for (TRow& source : rows[size_t(from)]) {
          TRow row;
          row.Values.resize(columns.size());
          for (size_t c = 0; c < columns.size(); ++c) {
            const TQvlDataValue& v = source.Values[size_t(columns[c])];
            const TQvlDataType* ft = fromTypes[size_t(columns[c])];
            // NULL is tested in the source type, which describes the value, but set in the target
            // type.
            if (ft->IsNull(v) || IsLong(types[c]->ColumnType()))
              types[c]->SetNull(row.Values[c]);
            else
              TQvlDataType::Convert(v, row.Values[c], ft, types[c], false);
          }
          projected.push_back(std::move(row));
        }
        return projected;
      };
      std::vector<TRow> left = project(step.LeftStep, step.Columns->Left);
      std::vector<TRow> right = project(step.RightStep, step.Columns->Right);
      // Rows compare column by column in the column's order; NULL equals NULL and sorts
      // first; columns that cannot be indexed take no part.
      auto compare = [&](const TRow& x, const TRow& y) {
        for (size_t c = 0; c < types.size(); ++c) {
          const TQvlDataType* t = types[c];
          if (!TQvlRelation::CanIndexColumnType(t->ColumnType())) continue;
          const bool nx = t->IsNull(x.Values[c]);
          const bool ny = t->IsNull(y.Values[c]);
          if (nx || ny) {
            if (nx && ny) continue;
            return nx ? -1 : 1;
          }
          // As DISTINCT tells values apart (floats by their exact value): an order.
          const int order = DistinctOrder(x.Values[c], y.Values[c], t);
          if (order != 0) return order;
        }
        return 0;
      };
      // Positions of rows in key order (equal keys keep their order).
      auto sortedOrder = [&](const std::vector<TRow>& set) {
        std::vector<size_t> order(set.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return compare(set[a], set[b]) < 0; });
        return order;
      };
      // Marks every row that is not the first of its equal rows.
      auto laterDuplicates = [&](const std::vector<TRow>& set) {
        std::vector<bool> later(set.size(), false);
        const std::vector<size_t> order = sortedOrder(set);
        for (size_t i = 1; i < order.size(); ++i)
          if (compare(set[order[i - 1]], set[order[i]]) == 0) later[order[i]] = true;
        return later;
      };
      if (step.Kind == TStep::Union) {
        for (TRow& r : left)
          out.push_back(std::move(r));
        for (TRow& r : right)
          out.push_back(std::move(r));
        // Duplicates are sought in the joined list, so repeats within one side go as well, and a
        // left row is preferred to its equal on the right. Left 1, 1, 2 and right 2, 3 join to 1,
        // 1, 2, 2, 3; positions 1 and 3 are marked and 1, 2, 3 remain, still in joined order.
        if (!step.All) {
          const std::vector<bool> later = laterDuplicates(out);
          std::vector<TRow> kept;
          for (size_t i = 0; i < out.size(); ++i)
            if (!later[i]) kept.push_back(std::move(out[i]));
          out.swap(kept);
        }
        continue;
      }
      // Only the order of the positions is sorted; the right rows stay where they are and are
      // reached through rightOrder.
      const std::vector<size_t> rightOrder = sortedOrder(right);
      const std::vector<bool> later =
          step.All ? std::vector<bool>(left.size(), false) : laterDuplicates(left);
      // Each left row looked up among the right rows in key order.
      for (size_t i = 0; i < left.size(); ++i) {
        if (later[i]) continue;
        bool hit = false;
        size_t lo = 0, hi = rightOrder.size();
        // Binary search over the half-open range from lo to hi. With right rows 3, 1 the key order
        // is 1, 3: looking for 2 meets 3, then 1, and ends with lo equal to hi and no hit. An
        // empty right side never enters the loop.
        while (lo < hi) {
          const size_t mid = (lo + hi) / 2;
          const int c = compare(right[rightOrder[mid]], left[i]);
          if (c == 0) {
            hit = true;
            break;
          }
          if (c < 0)
            lo = mid + 1;
          else
            hi = mid;
        }
        // INTERSECT keeps the rows that were found and EXCEPT those that were not. Without ALL,
        // left 1, 1, 2, 3 against right 3, 1 gives 1, 3 for INTERSECT and 2 for EXCEPT, in the
        // left side's order.
        if (hit == (step.Kind == TStep::Intersect)) out.push_back(std::move(left[i]));
      }
    }
    // The result afresh.
    // The result is emptied and filled under its write lock: the deferred unlock's flush
    // never runs between two changes of one fill.
    const int16_t locked = result->WaitWrite();
    // Must come before the guard below: without the lock there is nothing for EndWrite to release.
    if (locked < 0) return locked;
    // The pointer does not own the relation; its deleter only ends the write lock. It does so on
    // every way out, and after an exception before the catch block runs.
    const std::unique_ptr<TQvlRelation, void (*)(TQvlRelation*)> endWrite(
        result, [](TQvlRelation* relation) { relation->EndWrite(); });
    // Rows of an earlier execution are removed first, so running the statement again replaces the
    // result instead of adding to it.
    if (result->GetRecordCount() > 0 && result->ClearDat() < 0) return -60;
    const std::vector<const TQvlDataType*> types = typesOf(FSteps.size() - 1);
    std::vector<uint8_t> rec(size_t(result->RecordSize()));
    for (const TRow& row : rows.back()) {
      if (result->InitRecord(rec.data(), true) < 0) return -60;
      for (size_t c = 0; c < row.Values.size(); ++c)
        if (!IsLong(types[c]->ColumnType()) &&
            result->SetValue(rec.data(), int16_t(c + 1), row.Values[c], types[c]) < 0)
          return -60;
      if (result->AppendRecord(rec.data(), {}) < 0) return -60;
    }
    if (result->Flush(0) < 0) return -60;
    // The count is taken while the write lock is still held, as the guard is released only after
    // the return value has been computed.
    return result->GetRecordCount();
  } catch (...) {
    // No exception leaves this method: failures thrown by the operands, the conversions or the
    // table are turned into a return value.
    return RecordExecutionFailure(FCatalog);
  }
}
