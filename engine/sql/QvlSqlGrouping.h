// Execution of grouped, aggregated and DISTINCT SELECT blocks into a temporary result
// table ("GroupResultSet"), which cursors read like any table.
//
// The rows come from the block's intermediate result set (one column per element that is
// not aggregated; its sort order is the grouping key), read straight from its execution
// plan. Groups are found by hashing the bytes of each row's grouping key; every aggregate
// of the select list and of HAVING keeps one running state per group. Keys that differ in
// bytes but are equal in the key's order (texts of a collation that ignores case) are
// merged after the groups are sorted by key, so a group is what an index over the key would
// hold together. Groups are written in key order; a group row takes the values of the
// elements that are not aggregated from the group's last row.
//
// Where the key is plain columns of the one relation and that relation has an index whose
// definition is the key's, the index serves: when the plan reads the rows in its order (a
// range of it for the WHERE), each group's rows come one after the other and nothing is
// hashed or sorted; when the plan would read every record and every aggregate is COUNT(*)
// or the count of the key column, the groups are counted from the index's entries without
// reading the records (but those of the group a NULL key falls in).
//
// DISTINCT copies each row's elements into the result, whose unique index over every
// indexable column (ORDER BY columns first) refuses the duplicates; rows whose key bytes
// were seen already are not even offered.
//
// ORDER BY orders the result through an index of the result table, which is the index a
// cursor reads it in. With TOP and ORDER BY, the rows after the first TOP ones in that
// order are deleted and the index "sys_Restricted" is made afresh over the rest, so every
// execution leaves exactly the first TOP rows, found by the index's name.
#pragma once

#include "QvlRltnIdx.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TQvlCatalog;
class TQvlColumnDef;
class TQvlRelation;
class TQvlResultSet;
class TQvlSqlQuery;
class TQvlSqlSelectExpression;
class TQvlSqlSortSpecificationList;
class TQvlSortDef;

// The ORDER BY items of a query as (column number, descending) over a relation: an item
// is a column name (optionally after the relation's name and "."), else a column number.
// 0, or -50 with engine error 50 recorded for an item that is no column.
int16_t BuildOrderColumns(TQvlCatalog* catalog, TQvlRelation& relation,
                          const TQvlSqlSortSpecificationList& order,
                          std::vector<std::pair<int16_t, bool>>& columns);
// Called in a catch block: the exception being handled recorded as the session's last
// error (an engine error of the silent code was recorded already, no memory is 99, any
// other exception 52 with its text). Answers -60, the failure of a command's execution.
int32_t RecordExecutionFailure(TQvlCatalog* catalog);
// The field-list text of such columns ("-2,1"), for an index of the relation.
std::string OrderColumnsSpecification(const std::vector<std::pair<int16_t, bool>>& columns);

class TQvlSqlGrouping {
public:
  TQvlSqlGrouping(TQvlCatalog* catalog, TQvlSqlQuery& query, TQvlSqlSelectExpression& select);
  ~TQvlSqlGrouping();
  TQvlSqlGrouping(const TQvlSqlGrouping&) = delete;
  TQvlSqlGrouping& operator=(const TQvlSqlGrouping&) = delete;

  // Whether the block needs this execution: GROUP BY, an aggregate in its list, DISTINCT.
  static bool IsGrouping(const TQvlSqlSelectExpression& select);
  // The grouping key over the intermediate result ("${1}, ${3}": the positions of the
  // GROUP BY expressions among the elements that are not aggregated), after checking that
  // every such element is grouped. Empty without GROUP BY. Raises ESqlCommand 172 for an
  // element that is not grouped or a GROUP BY expression that is no element.
  static std::string GroupingKeyText(const TQvlSqlSelectExpression& select);

  // The result table ("GroupResultSet") with these columns and its ORDER BY index:
  // 0 or a negative code (recorded).
  int16_t CreateResult(std::vector<std::unique_ptr<TQvlColumnDef>> columns);
  // The intermediate result set whose plan gives the rows.
  void SetIntermediate(TQvlResultSet* intermediate) { FIntermediate = intermediate; }
  TQvlRltnIdx ResultRltnIdx() const { return FResultRltnIdx; }
  TQvlRelation* Result() const;
  // The index a cursor reads the result in; 255 for record order.
  uint8_t LiveResultIndexNo() const { return FLiveResultIndexNo; }
  // Fills the result afresh: its row count, or -60 (or -31 when the rows cannot be
  // read-locked) with the cause recorded.
  int32_t Execute();
  // Closes the result table (deleted with its files) unless a cursor still reads it.
  void Close();

  // How the last execution found its groups: "hash", "sort" (too many groups to hash),
  // "index order" (the plan read the rows in an index's order, which is the key's), "index
  // alone" (counts from the entries of such an index), "" before the first or for DISTINCT.
  const char* Way() const { return FWay; }

  // Above this many groups the rows are sorted by key instead of hashed (tests lower it).
  static size_t MaxHashGroups;

private:
  class TRun;

  TQvlCatalog* FCatalog;
  TQvlSqlQuery& FQuery;
  TQvlSqlSelectExpression& FSelect;
  TQvlResultSet* FIntermediate = nullptr;
  TQvlRltnIdx FResultRltnIdx = 0;
  uint8_t FLiveResultIndexNo = 255;
  // The index over the ORDER BY columns (or the unique DISTINCT index), by name.
  std::string FOrderIndexName;
  std::string FOrderSpecification;
  // The result table's shape of columns, under which it is kept for reuse when let go.
  std::string FShape;
  const char* FWay = "";
};
