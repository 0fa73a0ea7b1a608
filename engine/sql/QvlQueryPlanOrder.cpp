// The join order of a SELECT's FROM items, chosen before its execution plan is built: the
// estimates of rows it rests on (no value statistics are kept: rules of thumb), the search
// over the orders of single relations, the greedy order along the joins of other FROM
// lists, and the order of the WHERE's AND list in the plan built.
#include "QvlQueryPlanOrder.h"

#include "QvlCatalog.h"
#include "QvlIndexFile.h"
#include "QvlQueryPlan.h"
#include "QvlRelation.h"
#include "QvlSqlExpressions.h"
#include "QvlSqlSubquery.h"

#include <algorithm>

namespace {

// The relations whose columns a predicate reads, and whether it holds a sub-query.
class TPredicateRelations : public TQvlSyntaxNodeVisitor {
public:
  bool PerformOperation(TQvlSyntaxNode& node) override {
    if (SyntaxNodeAs<TQvlSqlSubQueryComparison>(&node)) {
      SubQuery = true;
      return false;
    }
    if (auto* f = SyntaxNodeAs<TQvlSimpleFactor>(&node); f && f->Kind() == sftColumn) {
      if (f->Accessor())
        Relations.push_back(f->RltnIdx());
      else
        Unknown = true;
    }
    return true;
  }
  std::vector<TQvlRltnIdx> Relations;
  bool SubQuery = false;
  bool Unknown = false;
};

// Whether the relation has a unique index of that column alone.
bool UniqueIndexOf(TQvlRelation& relation, int16_t fieldNo) {
  for (int32_t n = relation.FirstIndexNo(); n <= relation.LastIndexNo(); ++n) {
    if (!relation.CheckIndexOpen(TQvlIndexNo(n), false)) continue;
    const TQvlIndexFile* file = relation.GetIndexFile(n);
    const TQvlSortDef& def = file->IndexDef();
    if (file->Unique() && !def.IsCalculated && def.LevelCount == 1 &&
        def.Items[1].ColumnNo == fieldNo)
      return true;
  }
  return false;
}

// Whether an index of the relation leads with that column.
bool IndexLeadsWith(TQvlRelation& relation, int16_t fieldNo) {
  for (int32_t n = relation.FirstIndexNo(); n <= relation.LastIndexNo(); ++n)
    if (relation.CheckIndexOpen(TQvlIndexNo(n), false) &&
        !relation.GetIndexFile(n)->IndexDef().IsCalculated &&
        relation.GetIndexFile(n)->IndexDef().LevelCount >= 1 &&
        relation.GetIndexFile(n)->IndexDef().Items[1].ColumnNo == fieldNo)
      return true;
  return false;
}

double ConditionShare(const TQvlSearchCondition& condition, TQvlRelation& relation);

// The share of a relation's rows that a predicate over it alone lets through. No value
// statistics are kept: rules of thumb, and one row of an equality on a unique index.
double PredicateShare(const TQvlBooleanFactor& predicate, TQvlRelation& relation) {
  double share = 0.5;
  if (predicate.SearchCondition()) {
    share = ConditionShare(*predicate.SearchCondition(), relation);
  } else {
    switch (predicate.ComparisonOperator()) {
    case tcoEqual:
    case tcoEqualNull: {
      share = 0.1;
      const TQvlSimpleFactor* column = nullptr;
      for (const TQvlExpression* e : {predicate.ExpressionLeft(), predicate.ExpressionRight()})
        if (e && e->IsColumnName())
          if (auto* f = SyntaxNodeAs<TQvlSimpleFactor>(e->FirstFactor());
              f && f->Kind() == sftColumn && f->Sign() != sfsMinus)
            column = f;
      const int32_t records = relation.RecordCount();
      if (column && !predicate.IsNot() && records > 0 && UniqueIndexOf(relation, column->FieldNo()))
        share = std::min(share, 1.0 / records);
      break;
    }
    case tcoIsNull:
      share = 0.1;
      break;
    case tcoIn:
      share = predicate.ValueSet()
                  ? std::min(1.0, 0.1 * std::max(1, predicate.ValueSet()->ExpressionCount()))
                  : 0.5;
      break;
    case tcoBetween:
    case tcoLike:
      share = 0.25;
      break;
    case tcoLess:
    case tcoLessOrEqual:
    case tcoGreater:
    case tcoGreaterOrEqual:
      share = 1.0 / 3;
      break;
    case tcoUnequal:
    case tcoIsNotNull:
      share = 0.9;
      break;
    default:
      break;
    }
  }
  return predicate.IsNot() ? std::max(0.1, 1.0 - share) : share;
}

// OR of AND lists: the shares of the lists added, the shares in a list multiplied.
double ConditionShare(const TQvlSearchCondition& condition, TQvlRelation& relation) {
  double share = 0;
  for (const TQvlSearchCondition* c = &condition; c; c = c->SearchCondition()) {
    double term = 1;
    for (const TQvlBooleanTerm* t = c->BooleanTerm(); t; t = t->BooleanTerm())
      if (t->BooleanFactor()) term *= PredicateShare(*t->BooleanFactor(), relation);
    share += term;
  }
  return std::min(1.0, share);
}

} // namespace

void OrderConjuncts(TQvlSearchCondition* where, const TQvlQueryExecutionPlan& plan) {
  if (!where || where->SearchCondition() || !where->BooleanTerm() ||
      !where->BooleanTerm()->BooleanTerm())
    return;
  std::vector<std::pair<int32_t, std::unique_ptr<TQvlBooleanFactor>>> predicates;
  bool moves = false;
  for (TQvlBooleanTerm* t = where->BooleanTerm(); t; t = t->BooleanTerm()) {
    TPredicateRelations found;
    if (t->BooleanFactor()) t->BooleanFactor()->TraverseDepthFirst(found);
    int32_t key = -1;
    for (TQvlRltnIdx rltnIdx : found.Relations) {
      const int32_t pos = plan.GetRltnPos(rltnIdx);
      key = std::max(key, pos < 0 ? INT32_MAX : pos);
    }
    if (found.SubQuery || found.Unknown || !t->BooleanFactor()) key = INT32_MAX;
    moves = moves || (!predicates.empty() && key < predicates.back().first);
    predicates.emplace_back(key, nullptr);
  }
  if (!moves) return;
  size_t i = 0;
  for (TQvlBooleanTerm* t = where->BooleanTerm(); t; t = t->BooleanTerm())
    predicates[i++].second = t->ExtractBooleanFactor();
  std::stable_sort(predicates.begin(), predicates.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  i = 0;
  for (TQvlBooleanTerm* t = where->BooleanTerm(); t; t = t->BooleanTerm())
    t->SetBooleanFactor(std::move(predicates[i++].second));
}

std::vector<double> OwnRows(TQvlSearchCondition* where, TQvlCatalog& catalog,
                            const std::vector<TQvlRltnIdx>& relations) {
  std::vector<double> rows;
  for (TQvlRltnIdx rltnIdx : relations)
    rows.push_back(std::max<double>(1, catalog.GetRelation(rltnIdx)->RecordCount()));
  if (!where || where->SearchCondition()) return rows;
  for (const TQvlBooleanTerm* t = where->BooleanTerm(); t; t = t->BooleanTerm()) {
    TQvlBooleanFactor* predicate = t->BooleanFactor();
    if (!predicate || predicate->IsFullText()) continue;
    TPredicateRelations found;
    predicate->TraverseDepthFirst(found);
    if (found.SubQuery || found.Unknown || found.Relations.empty() ||
        std::any_of(found.Relations.begin(), found.Relations.end(),
                    [&](TQvlRltnIdx r) { return r != found.Relations.front(); }))
      continue;
    const auto at = std::find(relations.begin(), relations.end(), found.Relations.front());
    if (at == relations.end()) continue;
    const size_t i = size_t(at - relations.begin());
    rows[i] = std::max(1.0, rows[i] * PredicateShare(*predicate, *catalog.GetRelation(*at)));
  }
  return rows;
}

int16_t RatedValueType(const TQvlFieldRating& f) {
  const TQvlExpression* value = f.LowerBound ? f.LowerBound.get() : f.UpperBound.get();
  return value && value->DataType() ? value->DataType()->ColumnType() : int16_t(0);
}

std::vector<size_t> EstimatedOrder(TQvlCatalog& catalog, const std::vector<TQvlRltnIdx>& relations,
                                   const std::vector<double>& rows,
                                   const TQvlTableRatingArray& ratings,
                                   std::vector<double>& before) {
  const size_t n = relations.size();
  std::vector<double> records(n);
  // joinKind[j][i]: how an equality of a column of j with one of i reaches j: 0 not, 1
  // without an index, 2 through an index, 3 through a unique index. hashed[j][i]: such an
  // equality without index lets the plan read j into memory by its column once per run
  // (both columns of the same whole-number type). share[j][i]: the share of the pairs of
  // rows of j and i that the comparisons between them let through (each comparison is
  // rated on both of its relations: counted on one side only). constIndexed[j]: an index
  // leads with a column that a constant bounds.
  std::vector<std::vector<int>> joinKind(n, std::vector<int>(n, 0));
  std::vector<std::vector<bool>> hashed(n, std::vector<bool>(n, false));
  std::vector<std::vector<double>> share(n, std::vector<double>(n, 1.0));
  std::vector<bool> constIndexed(n, false);
  for (size_t j = 0; j < n; ++j)
    records[j] = std::max<double>(1, catalog.GetRelation(relations[j])->RecordCount());
  for (size_t j = 0; j < n; ++j) {
    TQvlRelation& relation = *catalog.GetRelation(relations[j]);
    for (const TQvlTableRating& rating : ratings) {
      if (rating.RltnIdx != relations[j]) continue;
      for (const TQvlFieldRating& f : rating.FieldRatings) {
        if (f.Rating <= 0 || f.FieldNo <= 0) continue;
        if (f.JoinedRltnIdx == 0) {
          constIndexed[j] = constIndexed[j] || IndexLeadsWith(relation, f.FieldNo);
          continue;
        }
        const auto at = std::find(relations.begin(), relations.end(), f.JoinedRltnIdx);
        if (at == relations.end()) continue;
        const size_t i = size_t(at - relations.begin());
        if (i == j) continue;
        if (f.Rating >= 4) {
          const int kind = UniqueIndexOf(relation, f.FieldNo)    ? 3
                           : IndexLeadsWith(relation, f.FieldNo) ? 2
                                                                 : 1;
          joinKind[j][i] = std::max(joinKind[j][i], kind);
          hashed[j][i] = hashed[j][i] || TQvlQueryExecutionPlan::MayHashEquality(
                                             relation.GetDataType(f.FieldNo), RatedValueType(f),
                                             int64_t(records[j]) * relation.RecordSize());
          share[j][i] /= std::max(records[i], records[j]);
        } else {
          share[j][i] /= 3;
        }
      }
    }
  }
  // A comparison rated on both sides narrows once: the side placed later counts it.
  auto pairShare = [&](size_t j, size_t i) { return std::min(share[j][i], share[i][j]); };
  struct TState {
    double Cost = -1; // -1: not reached
    double Rows = 1;
    size_t Last = 0;
    uint32_t Before = 0;
  };
  // waits[j]: j narrows nothing. No predicate of its own bounds it, it is compared with one
  // relation only, through an equality that finds its rows by a probe costing about the
  // rows found (its index, or its copy in memory by key; not a unique index, which finds
  // at most one), and by estimate that finds at least one row in two per row of that
  // relation (an equality of columns that are no keys finds at least as many rows as the
  // estimate says, often more: a column repeats its values). Standing early it would save
  // only its own probes, while each row more than the estimate that it finds makes every
  // relation behind it read once more; standing last it reads about the rows it gives. So
  // it waits while a relation that does not wait is left to place.
  std::vector<bool> waits(n, false);
  for (size_t j = 0; j < n; ++j) {
    size_t partners = 0, p = 0;
    for (size_t i = 0; i < n; ++i)
      if (i != j && pairShare(j, i) < 1) {
        ++partners;
        p = i;
      }
    waits[j] = rows[j] >= records[j] && partners == 1 &&
               (joinKind[j][p] == 2 || (joinKind[j][p] == 1 && hashed[j][p])) &&
               records[j] * pairShare(j, p) >= 0.5;
  }
  std::vector<TState> best(size_t(1) << n);
  best[0].Cost = 0;
  for (uint32_t set = 0; set < (uint32_t(1) << n); ++set) {
    const TState& from = best[set];
    if (from.Cost < 0) continue;
    bool othersLeft = false;
    for (size_t j = 0; j < n; ++j)
      othersLeft = othersLeft || (!(set & (uint32_t(1) << j)) && !waits[j]);
    for (size_t j = 0; j < n; ++j) {
      if (set & (uint32_t(1) << j)) continue;
      if (waits[j] && othersLeft) continue;
      int kind = 0;
      bool hash = false;
      double narrowed = 1;
      // The share of j's rows that an equality probe finds (before j's own predicates).
      double probed = 1;
      for (size_t i = 0; i < n; ++i)
        if (set & (uint32_t(1) << i)) {
          kind = std::max(kind, joinKind[j][i]);
          hash = hash || hashed[j][i];
          narrowed *= pairShare(j, i);
          if (joinKind[j][i] > 0) probed = std::min(probed, 1 / std::max(records[i], records[j]));
        }
      const double read = constIndexed[j] ? rows[j] : records[j];
      const double out = rows[j] * narrowed;
      const double found = std::max(1.0, records[j] * probed);
      double cost = from.Rows * read;
      if (kind == 3) {
        cost = from.Rows;
      } else if (kind == 2) {
        cost = from.Rows * found;
      } else if (kind == 1) {
        if (hash) cost = std::min(cost, records[j] + from.Rows * found);
        if (TemporaryIndexPays(int64_t(records[j]), int64_t(std::min(from.Rows, 1e15))))
          cost = std::min(cost, 20000 + 2 * records[j] + 4 * from.Rows);
      }
      const double total = from.Cost + cost;
      TState& to = best[set | (uint32_t(1) << j)];
      if (to.Cost < 0 || total < to.Cost * (1 - 1e-9)) {
        to.Cost = total;
        to.Rows = std::max(1e-9, from.Rows * out);
        to.Last = j;
        to.Before = set;
      }
    }
  }
  std::vector<size_t> order;
  for (uint32_t set = (uint32_t(1) << n) - 1; set != 0; set = best[set].Before)
    order.push_back(best[set].Last);
  std::reverse(order.begin(), order.end());
  before.clear();
  uint32_t set = 0;
  for (size_t j : order) {
    before.push_back(set == 0 ? 1.0 : best[set].Rows);
    set |= uint32_t(1) << j;
  }
  return order;
}

bool TemporaryIndexPays(int64_t records, int64_t probes) {
  constexpr int64_t BuildCostRows = 20000, ProbeCostRows = 4;
  return records * probes > BuildCostRows + 2 * records + ProbeCostRows * probes;
}

// ---- join order by estimated rows --------------------------------------------------------

void OrderAlongJoins(std::vector<std::pair<int16_t, TQvlSqlTableReference*>>& items,
                     const TQvlTableRatingArray& ratings, const TRelationsOf& relationsOf) {
  if (items.size() < 3) return;
  // The ratings of each item's relations.
  std::vector<std::vector<const TQvlFieldRating*>> itemRatings(items.size());
  std::vector<std::vector<TQvlRltnIdx>> itemRelations(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    itemRelations[i] = relationsOf(items[i].second);
    for (TQvlRltnIdx rltnIdx : itemRelations[i])
      for (const TQvlTableRating& rating : ratings)
        if (rating.RltnIdx == rltnIdx)
          for (const TQvlFieldRating& f : rating.FieldRatings)
            if (f.Rating > 0 && f.JoinedRltnIdx > 0) itemRatings[i].push_back(&f);
  }
  TQvlRltnIdxSet placed;
  ClearRltnIdxSet(placed);
  std::vector<std::pair<int16_t, TQvlSqlTableReference*>> ordered;
  std::vector<bool> taken(items.size(), false);
  auto take = [&](size_t i) {
    taken[i] = true;
    ordered.push_back(items[i]);
    for (TQvlRltnIdx rltnIdx : itemRelations[i])
      IncludeRltnIdx(placed, rltnIdx);
  };
  take(0);
  while (ordered.size() < items.size()) {
    size_t best = items.size();
    int32_t bestReach = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      if (taken[i]) continue;
      if (best == items.size() && bestReach == 0) best = i;
      int32_t reach = 0;
      for (const TQvlFieldRating* f : itemRatings[i])
        if (RltnIdxInSet(placed, f->JoinedRltnIdx)) reach += f->Rating;
      if (reach > bestReach) {
        bestReach = reach;
        best = i;
      }
    }
    take(best);
  }
  items = std::move(ordered);
}
