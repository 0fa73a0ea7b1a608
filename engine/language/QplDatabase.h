// The engine's conditions and calculations written in SQL syntax: table filters, record
// searches, CHECK constraints, calculated columns and expression indexes. A text is parsed
// into a search condition or an expression tree, prepared once in a context (the relations
// whose columns it names), and evaluated on the current records any number of times.
//
// Conditions also choose the index through which their records are found best and the
// key range of that index (`FindBestIndexAndBounds`): predicates that compare a column
// with something constant are rated, the index that the ratings favour most is chosen,
// and the predicates become a lower and an upper key. The caller walks only that range
// and still evaluates the whole condition on each record.
//
// Contexts: a condition or calculation made with a context (a cursor's, a session's) uses
// it and never owns it. One made without a context builds its own over the relations
// that a relation finder gives for the relation indexes it is prepared for (the base
// table's constraints, calculated columns and expression indexes: the session's relation
// list by default).
#pragma once

#include "QplBase.h"
#include "QvlExpression.h"
#include "QvlIndexDefs.h"
#include "QvlRelationScope.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TQplDbEnvironment;
class TQvlRelation;
class TQvlServices;
struct TQvlLongIndexInfo;

// ---- context bases ---------------------------------------------------------------------

// Where a condition or calculation resolves its columns: a context handed in, or a
// relation scope of its own filled for the relations it is prepared for.
class TQvlExpressionContext {
public:
  TQvlExpressionContext(TQplContext* context, TQplDbEnvironment* environment)
      : FContext(context), FEnvironment(environment) {}
  explicit TQvlExpressionContext(TQvlRelationFinder finder);
  // A context of the same kind: the same context handed in, or the same own scope.
  TQvlExpressionContext(const TQvlExpressionContext& source);
  TQvlExpressionContext& operator=(const TQvlExpressionContext&) = delete;
  ~TQvlExpressionContext();

  TQplContext* Context() const { return FContext; }
  TQplDbEnvironment* Environment() const { return FEnvironment; }
  const TQvlRltnIdxSet& AvailableRltnIdxs() const { return FAvailableRltnIdxs; }
  TQvlRltnIdx PrimaryRltnIdx() const { return FPrimaryRltnIdx; }
  // The relation index of the relation the scope holds; an own scope is filled first.
  void SetRelations(TQvlRltnIdx primaryRltnIdx, const TQvlRltnIdxSet& availableRltnIdxs);
  // The record access of a relation of the context; EQvlEngine 52 when it has none.
  TQvlRecordAccess& RecordAccess(TQvlRltnIdx rltnIdx) const;
  TQvlColumnScope* Scope() const { return FContext ? FContext->ColumnScope() : nullptr; }
  // Uses that context from now on (an own scope is let go).
  void SetContext(TQplContext* context, TQplDbEnvironment* environment);

private:
  struct TOwn;
  TQplContext* FContext;
  TQplDbEnvironment* FEnvironment;
  TQvlRltnIdxSet FAvailableRltnIdxs;
  TQvlRltnIdx FPrimaryRltnIdx = 0;
  std::shared_ptr<TOwn> FOwn;
};

// Switches the current record buffer of one relation of a context and back, whatever
// happens in between.
class TQvlRecordBufferSwitch {
public:
  TQvlRecordBufferSwitch(TQvlRecordAccess& access, uint8_t* buffer)
      : FAccess(access), FPrevious(access.SwitchRecordBuffer(buffer)) {}
  ~TQvlRecordBufferSwitch() { FAccess.SwitchRecordBuffer(FPrevious); }
  TQvlRecordBufferSwitch(const TQvlRecordBufferSwitch&) = delete;
  TQvlRecordBufferSwitch& operator=(const TQvlRecordBufferSwitch&) = delete;

private:
  TQvlRecordAccess& FAccess;
  uint8_t* FPrevious;
};

class TQvlContextCondition : public TQvlCondition {
public:
  TQvlContextCondition(std::string source, TQplContext* context, TQplDbEnvironment* environment)
      : TQvlCondition(std::move(source)), FExpressionContext(context, environment) {}
  TQvlContextCondition(std::string source, TQvlRelationFinder finder)
      : TQvlCondition(std::move(source)), FExpressionContext(std::move(finder)) {}

  TQplContext* Context() const { return FExpressionContext.Context(); }

  // The available relations (all of the context when empty) and the primary one, for the
  // duration of Prepare(options); the scope's previous primary relation comes back after
  // it, also on failure.
  void Prepare(const TQvlRltnIdxSet& availableRltnIdxs, TQvlRltnIdx primaryRltnIdx,
               uint32_t options) override;
  // Evaluates with the relation's current record switched to recBuffer, and back.
  bool Evaluate(TQvlRltnIdx rltnIdx, uint8_t* recBuffer) override;
  using TQvlCondition::Evaluate;
  bool Evaluate(TQvlRltnIdxSet& rltnIdxs) override = 0;

  virtual void Prepare(TQvlPrepareOptions options) = 0;

protected:
  TQvlContextCondition(const TQvlContextCondition& source)
      : TQvlCondition(source), FExpressionContext(source.FExpressionContext) {}

  TQvlExpressionContext FExpressionContext;
};

class TQvlContextCalculation : public TQvlCalculation {
public:
  TQvlContextCalculation(std::string source, TQplContext* context, TQplDbEnvironment* environment)
      : TQvlCalculation(std::move(source)), FExpressionContext(context, environment) {}
  TQvlContextCalculation(std::string source, TQvlRelationFinder finder)
      : TQvlCalculation(std::move(source)), FExpressionContext(std::move(finder)) {}

  TQplContext* Context() const { return FExpressionContext.Context(); }

  // Prepare(rltnIdx, {rltnIdx}, options).
  void Prepare(TQvlRltnIdx rltnIdx, uint32_t options) override;
  // The relations of the context, then Prepare(options, no variables).
  void Prepare(TQvlRltnIdx primaryRltnIdx, const TQvlRltnIdxSet& availableRltnIdxs,
               TQvlPrepareOptions options);
  virtual void Prepare(TQvlPrepareOptions options, TQvlSqlVariableList* variables) = 0;
  // Calculates with the relation's current record switched to recBuffer, and back.
  void Calculate(TQvlRltnIdx rltnIdx, uint8_t* recBuffer, TQvlDataValue& result) override;
  using TQvlCalculation::Calculate;
  void Calculate(TQvlDataValue& result) override = 0;

protected:
  TQvlContextCalculation(const TQvlContextCalculation& source)
      : TQvlCalculation(source), FExpressionContext(source.FExpressionContext) {}

  TQvlExpressionContext FExpressionContext;
};

// ---- index choice ----------------------------------------------------------------------

// How well one column could bound an index: 0 (useless) to 4 (equality).
struct TQvlFieldRating {
  int16_t FieldNo = 0;
  // The relation of the column it is compared with; 0 for a constant.
  TQvlRltnIdx JoinedRltnIdx = 0;
  int16_t Rating = 0;
  bool IsFixed = false;
  // None where that side is open.
  std::unique_ptr<TQvlExpression> LowerBound;
  std::unique_ptr<TQvlExpression> UpperBound;
};
using TQvlFieldRatingArray = std::vector<TQvlFieldRating>;

struct TQvlTableRating {
  TQvlRltnIdx RltnIdx = 0;
  TQvlFieldRatingArray FieldRatings;
};
using TQvlTableRatingArray = std::vector<TQvlTableRating>;
// Two entries per index level: its start and its end in the index's own order.
using TQvlExpressionArray = std::vector<std::unique_ptr<TQvlExpression>>;

// The record number that asks CalculateIndexInfo for the upper key.
constexpr int32_t QvlUpperKeyRecNo = 2147483647;

// ---- SQL conditions and calculations ---------------------------------------------------

class TQvlSqlCondition : public TQvlContextCondition {
public:
  TQvlSqlCondition(std::string source, TQplContext* context, TQplDbEnvironment* environment)
      : TQvlContextCondition(std::move(source), context, environment) {}
  TQvlSqlCondition(std::string source, TQvlRelationFinder finder)
      : TQvlContextCondition(std::move(source), std::move(finder)) {}
  // Wraps a condition that is parsed and prepared already (a write command's): takes it
  // over; its SQL text becomes the source; no preparation is needed.
  TQvlSqlCondition(std::unique_ptr<TQvlSearchCondition> searchCondition, TQplContext* context);
  ~TQvlSqlCondition() override;

  TQvlSearchCondition* SearchCondition() const { return FSearchCondition.get(); }
  // Whether the index the last FindBestIndexAndBounds chose is best read backwards (its
  // first level is descending); its keys bound the range in the index's own order.
  bool IndexReverse() const { return FIndexReverse; }
  // The condition's records are read once (a write command's single pass): a temporary
  // index would cost more than the one scan it saves, and FindBestIndexAndBounds makes
  // none.
  void SetReadOnce(bool readOnce) { FReadOnce = readOnce; }

  TQvlExpressionSyntax GetSyntax() const override { return tesQuorvelSQL; }
  // The source and a deep copy of the prepared tree: evaluates like the original.
  std::unique_ptr<TQvlCondition> Clone() const override;
  using TQvlContextCondition::Prepare;
  // Parses, normalises and prepares the source; an empty source is no condition.
  void Prepare(TQvlPrepareOptions options) override;
  // Takes the environment and context, then Prepare(options).
  void Prepare(TQplDbEnvironment* environment, TQplContext* context, TQvlPrepareOptions options);
  void Unprepare() override { FSearchCondition.reset(); }
  using TQvlContextCondition::Evaluate;
  bool Evaluate(TQvlRltnIdxSet& rltnIdxs) override;
  // The index of relation rltnIdx whose key range holds every record the condition can
  // select, with both keys filled (buffers of at least the index's item size); -1 when
  // no index helps (the keys are then untouched).
  int8_t FindBestIndexAndBounds(TQvlRltnIdx rltnIdx, uint8_t* rangeLowerBound,
                                uint8_t* rangeUpperBound) override;

  // ---- index choice, class-level ----
  // Rates the columns of the relations listed in tableRatings from the condition's
  // predicates; context prepares the bound expressions it builds.
  static void CalculateFieldRatings(TQvlSearchCondition* searchCondition, TQplContext* context,
                                    TQvlTableRatingArray& tableRatings);
  // Merges and sorts the ratings in place and chooses an index of the relation (creating
  // a temporary one when none is good enough, the session allows it and mayCreate says
  // that the relation is read often enough to repay the index); -1 for none.
  static int16_t FindBestIndex(TQvlRelation& relation, TQvlFieldRatingArray& fieldRatings,
                               bool& indexReverse, bool mayCreate = true);
  // Two bound expressions (start, end) per level of the index definition.
  static void CalculateIndexBounds(TQvlRelation& relation, const TQvlSortDef& sortDef,
                                   TQvlExpressionArray& expressions,
                                   const TQvlFieldRatingArray& fieldRatings);
  // One key of the index from the bound expressions: recNo 1 the lower key, recNo
  // QvlUpperKeyRecNo the upper one (their roles change with indexReverse).
  static void CalculateIndexInfo(TQvlRelation& relation, TQvlIndexNo indexNo,
                                 TQvlLongIndexInfo& indexInfo,
                                 const TQvlExpressionArray& expressions, int32_t recNo,
                                 bool indexReverse);

private:
  TQvlSqlCondition(const TQvlSqlCondition& source);

  std::unique_ptr<TQvlSearchCondition> FSearchCondition;
  bool FIndexReverse = false;
  bool FReadOnce = false;
};

class TQvlSqlCalculation : public TQvlContextCalculation {
public:
  TQvlSqlCalculation(std::string source, TQplContext* context, TQplDbEnvironment* environment)
      : TQvlContextCalculation(std::move(source), context, environment) {}
  TQvlSqlCalculation(std::string source, TQvlRelationFinder finder)
      : TQvlContextCalculation(std::move(source), std::move(finder)) {}
  ~TQvlSqlCalculation() override;

  TQvlExpression* Expression() const { return FExpression.get(); }

  TQvlExpressionSyntax GetKind() const override { return tesQuorvelSQL; }
  // Source and context; no expression: the copy must be prepared.
  std::unique_ptr<TQvlCalculation> Clone() const override;
  using TQvlContextCalculation::Prepare;
  // Parses the source (the whole text), binds parameters to variables, prepares; the
  // result type is the expression's.
  void Prepare(TQvlPrepareOptions options, TQvlSqlVariableList* variables) override;
  void Unprepare() override;
  // Another prepared SQL calculation with a syntactically equal expression.
  bool IsSame(const TQvlCalculation& other) const override;
  using TQvlContextCalculation::Calculate;
  // The expression's value, converted by the result type when one was forced.
  void Calculate(TQvlDataValue& result) override;

private:
  TQvlSqlCalculation(const TQvlSqlCalculation& source) : TQvlContextCalculation(source) {}

  std::unique_ptr<TQvlExpression> FExpression;
};

// Every simple operand it visits takes its values from the variable list.
class TQvlInitNodesVisitor : public TQvlSyntaxNodeVisitor {
public:
  explicit TQvlInitNodesVisitor(TQvlSqlVariableList* variables) : FVariables(variables) {}
  bool PerformOperation(TQvlSyntaxNode& node) override;

private:
  TQvlSqlVariableList* FVariables;
};

// Calls visit with the record number of every key of the index from lower to upper (both
// included, in the index's own order): the walk of a range FindBestIndexAndBounds gives.
// Answers the number of keys read.
int64_t ForEachKeyInRange(TQvlRelation& relation, TQvlIndexNo indexNo,
                          const TQvlLongIndexInfo& lower, const TQvlLongIndexInfo& upper,
                          const std::function<void(int32_t recNo)>& visit);

// ---- factories -------------------------------------------------------------------------

// The relations of a session as the session's relation list holds them.
TQvlRelationFinder SessionRelationFinder(int16_t sessionHdl);

// Registers the SQL-syntax condition and calculation factories with the services:
// conditions and calculations over the given context (the session's), or, without one,
// each over its own scope of the session's relations. A factory registered before for
// the QuorvelPL syntax keeps serving it; without one a QuorvelPL text is refused with
// engine error 187.
void RegisterSqlExpressionFactories(TQvlServices& services, TQplContext* context = nullptr,
                                    TQplDbEnvironment* environment = nullptr);

// ---- the language's database and cursor classes --------------------------------------

// The language's classes that stand for the database and its cursors: a cursor object
// reads and writes the current record of one accessor; a database object lists cursors.
// Their bodies run with the interpreter; here they are declared and registered.
class TQvlAccessor;

class TQplCursorClass : public TQplClass {
public:
  // "Cursor" / "Kursor" with the members Begin (100) and Next (101, Boolean).
  TQplCursorClass();
  // A cursor class without members.
  TQplCursorClass(const std::string& englishName, bool isDefault, const TQplClass* baseClass,
                  const std::string& germanName);
  std::unique_ptr<TQplObject> CreateObject() const override;
};

class TQplCursorObject : public TQplObject {
public:
  TQplCursorObject(const TQplClass* myClass, TQvlAccessor* accessor)
      : TQplObject(myClass), FAccessor(accessor) {}
  TQvlAccessor* Accessor() const { return FAccessor; }

private:
  TQvlAccessor* FAccessor; // not owned
};

class TQplDatabaseClass : public TQplClass {
public:
  using TQplClass::TQplClass;
  std::unique_ptr<TQplObject> CreateObject() const override;
};

class TQplDatabaseObject : public TQplObject {
public:
  using TQplObject::TQplObject;
  void AddCursorObject(TQplCursorObject* cursor) { FCursors.push_back(cursor); }
  int32_t CursorCount() const { return static_cast<int32_t>(FCursors.size()); }

private:
  std::vector<TQplCursorObject*> FCursors; // not owned
};
