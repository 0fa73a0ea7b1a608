// The SQL forms that plug into the language's expression and condition trees: the
// standard functions (aggregates, numeric, text and date functions, CAST,
// CURRENTRECORDID), the CASE operand, the sub-query comparisons (IN, EXISTS, ALL, ANY,
// SOME) and the full-text predicate CONTAINS, with the visitors that correlated
// sub-queries use.
#pragma once

class TQvlAccessorSet;

#include "QvlExpression.h"

#include <memory>
#include <string>
#include <vector>

class TQvlAccessor;
class TQvlBitArray;
class TQvlCatalog;
class TQvlRelation;
class TQvlSqlQuery;
class TQvlSqlColumnDefinition;
struct TQvlSubResultValues;

enum TFunctionId : uint8_t {
  sftNone,
  sftMax,
  sftMin,
  sftMaxN,
  sftMinN,
  sftFirst,
  sftLast,
  sftAvg,
  sftSum,
  sftCeiling,
  sftCount,
  sftPick,
  sftUpper,
  sftLower,
  sftExtract,
  sftExtractYear,
  sftExtractMonth,
  sftExtractDay,
  sftExtractWeekDay,
  sftExtractWeekDayName,
  sftExtractHour,
  sftExtractMillisecond,
  sftExtractMinute,
  sftExtractSecond,
  sftExtractWeek,
  sftFloor,
  sftFullTextRank,
  sftLog,
  sftSubString,
  sftTrim,
  sftTrimBoth,
  sftTrimLeading,
  sftTrimTrailing,
  sftCast,
  sftRealVal,
  sftChr,
  sftLen,
  sftAbs,
  sftExp,
  sftFrac,
  sftInt,
  sftRound,
  sftSqrt,
  sftRandom,
  sftLikeLower,
  sftLikeUpper,
  sftChar_Length,
  sftExchange,
  sftFillStr,
  sftStr,
  sftDigitStr,
  sftNTimes,
  sftCurrent_Date,
  sftCurrent_Time,
  sftCurrent_Timestamp,
  sftCurrentRecordId
};

// One entry of the function-name table.
struct TSqlFunctionEntry {
  const char* Name;
  TFunctionId Id;
  int16_t MinArgs;
  int16_t MaxArgs;
};

// The entry index of a function name (any case); -1 when the name is none.
int32_t FindFunctionId(const std::string& name);
// The first entry index of a function id; -1 when the id has no name.
int32_t FindFunction(TFunctionId id);
const TSqlFunctionEntry& FunctionEntry(int32_t index);

// A bare column operand (one simple factor naming a column, no minus sign, of the
// expression's own type) read in place from its relation's current record, under the
// column's own type: the trees read a NOT NULL column as its nullable type, whose value
// is the same. For a per-row computation that reads the field bytes instead of a copy.
class TSqlColumnRead {
public:
  // Plans the read of the expression: false when it is no such operand, or the operand's
  // type is not the column's own but for being nullable.
  bool Plan(TQvlExpression& expression);
  // The same for a column operand without a minus sign.
  bool Plan(TQvlSimpleFactor& factor);
  // The column's type as the record holds it.
  const TQvlDataType* Type() const { return FType; }
  // The column of the current record as a reference into it; null where there is none to
  // point at (no current record, the missing side of an outer join): the general way then
  // reads the operand.
  const TQvlDataValue* Read(TQvlDataValue& scratch) const;

private:
  // The operand's accessor is read at every row, as the operand itself reads it.
  TQvlSimpleFactor* FFactor = nullptr;
  const TQvlDataType* FType = nullptr;
};

// The order in which DISTINCT, GROUP BY and the DISTINCT aggregates tell values apart (-1,
// 0 or 1 for less, alike or greater), as the keys of an index order them: floats by their
// exact value, not within the precision of a comparison (which is no order: two values
// near a third need not be near each other), other types as their comparison orders them.
int DistinctOrder(const TQvlDataValue& a, const TQvlDataValue& b, const TQvlDataType* type);

// A standard function call.
class TSqlStdFunction : public TQvlFunction {
public:
  static constexpr uint32_t NodeKind = snkStdFunction;
  uint32_t NodeKinds() const override { return TQvlFunction::NodeKinds() | NodeKind; }
  explicit TSqlStdFunction(TFunctionId id) : FSqlFunction(id) {}
  TFunctionId SqlFunction() const { return FSqlFunction; }

  bool GetIsAggregation() const override;
  int16_t GetParameterColumnType(int32_t paramIndex) const override;
  void DoCalculate(TQvlDataValue& result, TQvlRltnIdxSet& rltnIdxs) override;
  std::string GetEasyText() const override;
  std::string GetSqlText() const override;
  std::unique_ptr<TQvlFunction> Clone() const override;
  // The same class and function id.
  bool IsSameFunction(const TQvlFunction& other) const override;
  void Prepare(TQplContext* context, TQvlPrepareOptions options,
               const TQvlOuterReferenceCallback& outerReference) override;
  void ResetAggregations() override;
  void CalcAggregations() override;

  // The running value of an aggregate over one group of rows. Whole numbers are summed
  // exactly in 128 bits (a SUM whose total lies beyond 64 bits is engine error 81; AVG
  // divides the total as a float); floats are summed both as whole
  // multiples of 10^-scale of the argument's type, which is exact while every value has
  // no more decimals than that, and as a compensated float sum used otherwise.
  struct TAggregateState {
    TQvlDataValue Value;  // MAX, MIN, FIRST, LAST: the value kept; empty while none
    int64_t ValueSeq = 0; // FIRST, LAST: the row sequence number of the value kept
    int64_t Count = 0;    // COUNT: rows counted; SUM and AVG: values added
    __int128 IntSum = 0;  // whole-number or scaled sum
    bool ScaledValid = true;
    double FloatSum = 0;
    double Compensation = 0;
    // COUNT(DISTINCT ...): the values counted, made unique when the count is read.
    std::vector<TQvlDataValue> Distinct;
  };
  // An aggregate's own state: the one ResetAggregations and CalcAggregations work on and
  // the value DoCalculate gives. Grouping keeps one state per group and swaps it in.
  TAggregateState& State() { return FState; }
  // The state of no row: COUNT 0, the others null.
  void ResetState(TAggregateState& state) const;
  // Adds the argument's value of the current row (row sequence number seq) to state.
  void Accumulate(TAggregateState& state, int64_t seq);
  // Adds the rows of from to into (the two groups turned out to be one).
  void MergeState(TAggregateState& into, TAggregateState& from) const;
  // True when this aggregate adds up, row by row, exactly what other does: both SUM or AVG
  // (not DISTINCT) of the same bare column at the same scale. Its state is then other's
  // state copied (CopySums) and need not be accumulated.
  bool SumsAlike(const TSqlStdFunction& other) const;
  static void CopySums(TAggregateState& into, const TAggregateState& from);
  // The value of a plain (not DISTINCT) aggregate for a state kept apart from its own,
  // as the function would give it with that state swapped in.
  void StateValue(const TAggregateState& state, TQvlDataValue& result) const {
    ValueOf(state, result);
  }
  // COUNT of every row: COUNT(*), or COUNT of a constant that is never null.
  bool CountsEveryRow();
  bool IsDistinctAggregate() const { return FDistinctAggregate; }
  void SetDistinctAggregate(bool value) { FDistinctAggregate = value; }

protected:
  // Copies the id and the arguments; the accumulators start empty.
  TSqlStdFunction(const TSqlStdFunction& source);
  // The SQL or engine-language text of argument index; empty when there is none.
  std::string Arg(size_t index, bool sql) const;
  // The SQL or engine-language text of the call.
  std::string Text(bool sql) const;

  // Result types of the aggregates; the aggregate's value from the state.
  void PrepareAggregate();
  void CalculateAggregate(TQvlDataValue& result);
  // One non-null value of the argument's type added by the plain (not DISTINCT) rules.
  void AccumulateValue(TAggregateState& state, const TQvlDataValue& value, int64_t seq) const;
  // The aggregate's value for a state of the plain rules.
  void ValueOf(const TAggregateState& state, TQvlDataValue& result) const;
  // SUM and AVG: one whole number or one finite float added.
  void AddInteger(TAggregateState& state, int64_t x) const;
  void AddFloat(TAggregateState& state, double x) const;

  // How COUNT, SUM, AVG, MIN and MAX read their argument, chosen at the first row after
  // Prepare: COUNT(*) counts without reading anything; a bare column of whole numbers (or,
  // but for MIN and MAX, floats) is read from the current record's bytes through the type's
  // number layout, with no value copied unless it is kept. Anything else (and a row the
  // plan cannot read) goes the general way.
  struct TArgumentPlan {
    enum TState : uint8_t { Unplanned, General, Counted, Column };
    TState State = Unplanned;
    TSqlColumnRead Operand;
    TQvlNumberLayout Layout;
  };
  void PlanArgument();
  // The current row added through the plan; false when the general way must add it.
  bool AccumulatePlanned(TAggregateState& state);

  TFunctionId FSqlFunction;
  bool FDistinctAggregate = false;
  TAggregateState FState;
  // The scale of a float argument summed as whole multiples of 10^-scale.
  int16_t FSumScale = 0;
  // Made afresh by Prepare; copies start unplanned.
  TArgumentPlan FArgumentPlan;
};

// CAST (expression AS data type).
class TSqlCastFunction : public TSqlStdFunction {
public:
  explicit TSqlCastFunction(std::unique_ptr<TQvlSqlColumnDefinition> targetType);
  ~TSqlCastFunction() override;
  TQvlSqlColumnDefinition* TargetType() const { return FTargetType.get(); }
  bool ReverseConversion() const { return FReverseConversion; }

  void DoCalculate(TQvlDataValue& result, TQvlRltnIdxSet& rltnIdxs) override;
  std::string GetEasyText() const override;
  std::string GetSqlText() const override;
  std::unique_ptr<TQvlFunction> Clone() const override;
  // Also to the same type.
  bool IsSameFunction(const TQvlFunction& other) const override;
  void Prepare(TQplContext* context, TQvlPrepareOptions options,
               const TQvlOuterReferenceCallback& outerReference) override;

private:
  TSqlCastFunction(const TSqlCastFunction& source);
  bool NarrowsNumber(const TQvlDataType* source) const;
  std::unique_ptr<TQvlSqlColumnDefinition> FTargetType;
  bool FReverseConversion = false;
};

// CURRENTRECORDID (table): the last record id the table handed out.
class TSqlCurrentRecordIdFunction : public TSqlStdFunction {
public:
  TSqlCurrentRecordIdFunction() : TSqlStdFunction(sftCurrentRecordId) {}
  // The table name the argument names.
  std::string TableName() const;

  void DoCalculate(TQvlDataValue& result, TQvlRltnIdxSet& rltnIdxs) override;
  std::string GetEasyText() const override;
  std::string GetSqlText() const override;
  std::unique_ptr<TQvlFunction> Clone() const override;
  // Also of the same table.
  bool IsSameFunction(const TQvlFunction& other) const override;
  void Prepare(TQplContext* context, TQvlPrepareOptions options,
               const TQvlOuterReferenceCallback& outerReference) override;

private:
  TSqlCurrentRecordIdFunction(const TSqlCurrentRecordIdFunction& source) = default;
  // The preparation context's accessor set (not owned) and the table's relation index.
  TQvlAccessorSet* FContext = nullptr;
  TQvlRltnIdx FRltnIdx = 0;
};

// PICK (expression AT condition); no name of the function table selects it.
class TSqlPickFunction : public TSqlStdFunction {
public:
  explicit TSqlPickFunction(std::unique_ptr<TQvlSearchCondition> condition);
  TQvlSearchCondition* PickCondition() const { return FPickCondition.get(); }

  std::string GetEasyText() const override;
  std::string GetSqlText() const override;
  std::unique_ptr<TQvlFunction> Clone() const override;
  // Also under the same condition.
  bool IsSameFunction(const TQvlFunction& other) const override;
  void Prepare(TQplContext* context, TQvlPrepareOptions options,
               const TQvlOuterReferenceCallback& outerReference) override;

private:
  TSqlPickFunction(const TSqlPickFunction& source);
  std::unique_ptr<TQvlSearchCondition> FPickCondition;
};

// CASE WHEN ... THEN ... [ELSE ...] END; the simple form is stored as the searched form.
class TQvlSqlCaseOperation : public TQvlFactor {
public:
  TQvlSqlCaseOperation() = default;
  void AddWhenCondition(std::unique_ptr<TQvlSearchCondition> condition);
  // The THEN expressions in order; an ELSE expression is one more at the end.
  void AddThenExpression(std::unique_ptr<TQvlExpression> expression);
  int32_t WhenConditionCount() const { return static_cast<int32_t>(FWhenConditions.size()); }
  TQvlSearchCondition* GetWhenCondition(int32_t index) const {
    return FWhenConditions.at(index).get();
  }
  int32_t ThenExpressionCount() const { return static_cast<int32_t>(FThenExpressions.size()); }
  TQvlExpression* GetThenExpression(int32_t index) const {
    return FThenExpressions.at(index).get();
  }
  bool HasElse() const { return FThenExpressions.size() > FWhenConditions.size(); }

  bool GetIsAggregated() const override { return false; }
  bool GetIsColumnName() const override { return false; }
  bool GetIsConstant() const override { return false; }
  bool GetIsFunction() const override { return false; }
  bool GetIsParam() const override { return false; }
  bool GetIsCaseOperation() const override { return true; }
  bool GetIsLiteral() const override { return false; }
  std::string GetLiteralValue() const override { return {}; }
  std::string GetLiteralValueAnsi() const override { return {}; }
  std::string GetInvolvedTables() const override;
  void DoCalculate(TQvlDataValue& value, TQvlRltnIdxSet& rltnIdxs) override;
  std::string GetEasyText() const override;
  std::string GetSqlText() const override;
  std::unique_ptr<TQvlFactor> Clone() const override;
  void TraverseDepthFirst(TQvlSyntaxNodeVisitor& visitor) override;
  // Two CASE nodes are never equal.
  bool IsSyntacticallyEqual(const TQvlFactor&) const override { return false; }
  void ReplaceAlias(const std::string& alias, const std::string& internalName) override;
  void Prepare(TQplContext* context, TQvlPrepareOptions options,
               const TQvlOuterReferenceCallback& outerReference) override;

private:
  TQvlSqlCaseOperation(const TQvlSqlCaseOperation& source);
  std::vector<std::unique_ptr<TQvlSearchCondition>> FWhenConditions;
  std::vector<std::unique_ptr<TQvlExpression>> FThenExpressions;
};

// A comparison with a sub-query: IN, EXISTS, or an operator with ALL, ANY or SOME.
//
// The parsed predicate owns its sub-query until the statement takes it over as a
// sub-command (ExtractSubQuery); from then on the predicate only refers to it.
class TQvlSqlSubQueryComparison : public TQvlBooleanFactor {
public:
  static constexpr uint32_t NodeKind = snkSubQueryComparison;
  uint32_t NodeKinds() const override { return TQvlBooleanFactor::NodeKinds() | NodeKind; }
  TQvlSqlSubQueryComparison() = default;
  ~TQvlSqlSubQueryComparison() override;

  bool IsAll() const { return FIsAll; }
  void SetIsAll(bool value) { FIsAll = value; }
  TQvlSqlQuery* SubQuery() const { return FSubQuery; }
  void SetSubQuery(std::unique_ptr<TQvlSqlQuery> query);
  // Hands the sub-query over; the predicate keeps referring to it.
  std::unique_ptr<TQvlSqlQuery> ExtractSubQuery();
  TQvlRelation* SubResultSet() const { return FSubResultSet; }
  int16_t SubResultSetIndexNo() const { return FSubResultSetIndexNo; }
  // The sub-result becomes the catalog's relation of that name (none when there is none).
  void ReplaceSubSelect(TQvlCatalog* catalog, const std::string& tableName);
  void SetSubResultSet(TQvlRelation* relation);

  std::string GetEasyText() const override;
  std::string GetSqlText() const override;
  void DoEvaluate(TQvlRltnIdxSet& rltnIdxs, uint8_t& result) override;
  std::unique_ptr<TQvlBooleanFactor> Clone() const override;
  void ReplaceAlias(const std::string& alias, const std::string& internalName) override;
  void Prepare(TQplContext* context, TQvlPrepareOptions options,
               const TQvlOuterReferenceCallback& outerReference) override;
  // The predicate's own normalisation, the sub-query's Optimize, "= ANY" as IN, and for
  // IN a sub-result sorted by its first column (ORDER BY dropped; TOP with ORDER BY is
  // refused with engine error 187).
  void Normalize() override;

private:
  TQvlSqlSubQueryComparison(const TQvlSqlSubQueryComparison& source);

  bool FIsAll = false;
  std::unique_ptr<TQvlSqlQuery> FOwnedSubQuery;
  TQvlSqlQuery* FSubQuery = nullptr;
  TQvlRelation* FSubResultSet = nullptr;
  int16_t FSubResultSetIndexNo = -1;
  // The sub-result's first column as read after its last computation (copies share it).
  std::shared_ptr<TQvlSubResultValues> FValues;
};

// CONTAINS (search expression IN search columns): the records a table's full-text index
// finds. NOT CONTAINS selects the records it does not find.
class TQvlSqlFulltextPredicate : public TQvlBooleanFactor {
public:
  static constexpr uint32_t NodeKind = snkFulltextPredicate;
  uint32_t NodeKinds() const override { return TQvlBooleanFactor::NodeKinds() | NodeKind; }
  TQvlSqlFulltextPredicate() { FComparisonOperator = tcoContains; }

  const std::string& FullTextTable() const { return FFullTextTable; }
  const std::vector<std::string>& SearchColumnNames() const { return FSearchColumnNames; }
  // The table of the last column decides; an empty column name means all columns.
  void AddSearchColumn(const std::string& tableName, const std::string& columnName);
  TQvlRecordAccess* Accessor() const { return FAccessor; }
  // The search expression computed now, as text.
  std::string GetFulltextExpression();
  // Runs the search into the predicate's hits: 0, or a negative code (recorded).
  int32_t RunSearch();

  std::string GetEasyText() const override;
  std::string GetSqlText() const override;
  void DoEvaluate(TQvlRltnIdxSet& rltnIdxs, uint8_t& result) override;
  std::unique_ptr<TQvlBooleanFactor> Clone() const override;
  void ReplaceAlias(const std::string& alias, const std::string& internalName) override;
  void Prepare(TQplContext* context, TQvlPrepareOptions options,
               const TQvlOuterReferenceCallback& outerReference) override;

private:
  TQvlSqlFulltextPredicate(const TQvlSqlFulltextPredicate& source) = default;
  // Whether the full-text search found the accessor's current record.
  bool IsHit() const;

  std::string FFullTextTable;
  std::vector<std::string> FSearchColumnNames;
  TQvlRecordAccess* FAccessor = nullptr;
  std::vector<int16_t> FSearchColumns;
  TQvlRelation* FRelation = nullptr;
  TQvlAccessor* FSearchAccessor = nullptr;
  // One bit per record number of the searched relation (copies share it).
  std::shared_ptr<TQvlBitArray> FHits;
};

// Finds outer-reference operands, staying out of nested sub-query comparisons.
class TQvlCheckCorrelatedVisitor : public TQvlSyntaxNodeVisitor {
public:
  bool IsCorrelated() const { return FIsCorrelated; }
  bool PerformOperation(TQvlSyntaxNode& node) override;

private:
  bool FIsCorrelated = false;
};

// Replaces an alias in every search condition it visits.
class TQvlReplaceOuterAliasVisitor : public TQvlSyntaxNodeVisitor {
public:
  TQvlReplaceOuterAliasVisitor(std::string aliasName, std::string internalName)
      : FAliasName(std::move(aliasName)), FInternalName(std::move(internalName)) {}
  bool PerformOperation(TQvlSyntaxNode& node) override;

private:
  std::string FAliasName;
  std::string FInternalName;
};
