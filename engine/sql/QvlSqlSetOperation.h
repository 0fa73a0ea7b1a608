// UNION, EXCEPT and INTERSECT of a query into a temporary result table ("SetOpResult").
//
// Every operand (a SELECT block, a table, a parenthesised table expression) is a query of
// its own, prepared and executed before the operation; its result relation is read row by
// row. The chain is combined from the left: A UNION B EXCEPT C is (A UNION B) EXCEPT C,
// and an INTERSECT binds before UNION and EXCEPT. Columns are matched by position, or by
// name with CORRESPONDING (BY a list); each result column is merged from the pair's
// definitions (texts of the longer length, floats of the larger scale, ...).
//
// Rows are equal when every matched column is equal in its type's order, NULL equal to
// NULL. UNION keeps each row once (ALL: every row, left rows first). INTERSECT keeps the
// left rows that have an equal row on the right, EXCEPT those that have none; without ALL
// each such row once, with ALL every left row that qualifies.
#pragma once

#include "QvlRltnIdx.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TQvlCatalog;
class TQvlColumnDef;
class TQvlDataType;
class TQvlQuery;
class TQvlRelation;
class TQvlSqlQuery;
class TQvlSqlVariableList;
class TQvlSqlTableExpression;
class TQvlSqlTableTerm;
class TQvlSqlTablePrimitive;

// The column that holds both a target's and another column's values, or none when they do
// not merge that way.
std::unique_ptr<TQvlColumnDef> MergeColumnDef(const TQvlColumnDef& target,
                                              const TQvlColumnDef& other);

class TQvlSqlSetOperation {
public:
  TQvlSqlSetOperation(TQvlCatalog* catalog, TQvlSqlQuery& query);
  ~TQvlSqlSetOperation();
  TQvlSqlSetOperation(const TQvlSqlSetOperation&) = delete;
  TQvlSqlSetOperation& operator=(const TQvlSqlSetOperation&) = delete;

  // Prepares every operand's query and makes the result table: 0 or negative (recorded).
  // Raises ESqlCommand 57 (column counts differ), 50 (a CORRESPONDING name missing) and
  // 44 (a column pair that does not merge).
  int16_t Prepare(TQvlSqlVariableList& parameters, uint8_t cursorType);
  int16_t InitExecution();
  // Executes the operands and fills the result afresh: its row count or -60 (recorded).
  int32_t Execute();

  TQvlRltnIdx ResultRltnIdx() const { return FResultRltnIdx; }
  TQvlRelation* Result() const;
  uint8_t LiveResultIndexNo() const { return FLiveResultIndexNo; }

private:
  struct TStep;
  struct TColumns;
  struct TRow;

  // The operand of a primitive, as a query of its own: its index in FOperands.
  int32_t AddOperand(std::unique_ptr<TQvlSqlTableExpression> expression,
                     TQvlSqlVariableList& parameters, uint8_t cursorType);
  int32_t AddTerm(const TQvlSqlTableTerm& term, TQvlSqlVariableList& parameters,
                  uint8_t cursorType);
  // A combination of two nodes with its matched and merged columns: its node number.
  int32_t AddCombination(uint8_t kind, int32_t left, int32_t right, bool all,
                         const std::vector<std::string>* corresponding);
  TQvlRelation* OperandResult(int32_t operand) const;
  void Close();

  TQvlCatalog* FCatalog;
  TQvlSqlQuery& FQuery;
  std::vector<std::unique_ptr<TQvlQuery>> FOperands;
  std::vector<TStep> FSteps;
  // The columns after each step (FSteps.size() + 1 entries; entry 0 the first operand's).
  std::vector<std::unique_ptr<TColumns>> FColumns;
  TQvlRltnIdx FResultRltnIdx = 0;
  uint8_t FLiveResultIndexNo = 255;
  std::string FOrderIndexName;
};
