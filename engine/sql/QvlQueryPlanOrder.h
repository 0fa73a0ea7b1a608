// The join order of a SELECT's FROM items and the order of its WHERE's AND list in the
// plan (QvlQueryPlanOrder.cpp): the SELECT command asks them while it builds its execution
// plan.
#pragma once

#include "QplDatabase.h"
#include "QvlSqlCommand.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class TQvlCatalog;
class TQvlQueryExecutionPlan;
class TQvlSearchCondition;

// The rows of each relation that its own predicates of the WHERE condition (the AND list
// at its top, each predicate over that relation alone) let through, at least one.
std::vector<double> OwnRows(TQvlSearchCondition* where, TQvlCatalog& catalog,
                            const std::vector<TQvlRltnIdx>& relations);

// The order of single relations (FROM items joined by the WHERE condition only) that reads
// the fewest rows by estimate: each relation is read once per row of those before it,
// whole, through an index range of its own constants, or by a probe of a column that an
// equality joins to a relation before it (through an index of its own, or a temporary one
// where that pays). A comparison of columns of two relations narrows the rows from the
// moment both are placed: an equality to one row in as many as the larger of the two has
// (values spread like keys), another comparison to a third; so a relation joined to one
// already placed comes right after it instead of behind the cross product of the others.
// A relation that narrows nothing (no predicate of its own, compared with one other only,
// by an equality that finds about a row or more for each of its rows through a probe of
// its index or of its copy in memory) waits until the others are placed.
// Searched over the sets of relations placed (up to MaxEstimatedItems items); on equal
// estimates the given order stays. The estimated rows before each relation of the order
// go to `before`.
constexpr size_t MaxEstimatedItems = 10;
std::vector<size_t> EstimatedOrder(TQvlCatalog& catalog, const std::vector<TQvlRltnIdx>& relations,
                                   const std::vector<double>& rows,
                                   const TQvlTableRatingArray& ratings,
                                   std::vector<double>& before);

// The FROM items (heaviest first) in the order the plan reads them. The heaviest item
// stays first; each next one is the item that the comparisons with the items already
// placed rate best (its rows are then bounded through an index or a range of a joined
// column), the heavier one on a tie; an item that nothing placed reaches waits until no
// item is reached. A join of many tables is so read along its equalities whatever the
// order of the FROM list, never as a cross product of its first items; the choice costs
// a few passes over the ratings per item, not a search over orders.
using TRelationsOf = std::function<std::vector<TQvlRltnIdx>(TQvlSqlTableReference*)>;
void OrderAlongJoins(std::vector<std::pair<int16_t, TQvlSqlTableReference*>>& items,
                     const TQvlTableRatingArray& ratings, const TRelationsOf& relationsOf);

// Whether a temporary index on a relation of `records` rows, read again for each of about
// `probes` rows before it, costs less than reading the relation whole each time. The
// first relation of a plan is read once per run: no index pays there, unless the plan
// runs again for every row of an enclosing query. An index file costs its creation (the
// file, the table header naming it, a flush: about as much as reading some thousands of
// rows), a pass over the rows and a probe per outer row; a few small tables joined to
// each other are read through faster than that.
bool TemporaryIndexPays(int64_t records, int64_t probes);

// The type of the value that a rated comparison compares its column with: a constant, a
// column of the joined relation or an expression of its columns (0: none known).
int16_t RatedValueType(const TQvlFieldRating& f);

// The AND list at the top of a WHERE condition in the order of the plan: a predicate
// whose relations are all read earlier comes before one that reads a later relation (the
// given order kept among equals; a predicate with a sub-query or of no known relation
// last). A combination is judged by its first false predicate: so a row of an outer
// relation that fails its own predicate is passed over at once, never after a scan of
// the relations behind it. The truth of the list is the same in every order.
void OrderConjuncts(TQvlSearchCondition* where, const TQvlQueryExecutionPlan& plan);
