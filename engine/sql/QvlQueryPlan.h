// The execution plan of a query: a binary tree whose leaves scan one relation each
// through its accessor (record numbers, an index, or an index range computed from the
// current values of relations earlier in the plan) and whose inner nodes are nested-loop
// joins (cross, inner, left, right, full outer) with an ON condition. FindNext yields one
// row combination at a time; after a success every accessor of the plan stands on the
// record of the combination, or before its first record (read as NULL) for the missing
// side of an outer join.
//
// When the search condition fails on a combination, it tells which relations decided the
// failure; the plan then moves on the innermost of them directly (backjumping), skipping
// the combinations of the relations behind it.
#pragma once

#include "QplDatabase.h"
#include "QvlSqlCommand.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TQvlAccessor;
class TQvlAccessorSet;
class TQvlAdlModel;
class TQvlSortDef;
class TQvlBooleanFactor;
class TQvlCatalog;
class TQvlRecordAccess;
class TQvlRecordBatches;
class TQvlSearchCondition;

enum TQvlQueryFindResult : uint8_t { tqfError, tqfSuccess, tqfFailure };
enum TQvlQueryBrowseMode : uint8_t { qbmNormal, qbmLog, qbmOuter };

// The join type seen from the other side: left and right exchange.
TQvlJoinType MirrorJoinType(TQvlJoinType joinType);

class TQvlQueryExecutionPlan;
class TQvlQueryRelationNode;

class TQvlQueryExecNode {
public:
  explicit TQvlQueryExecNode(TQvlQueryExecutionPlan* plan) : FQueryExecPlan(plan) {}
  virtual ~TQvlQueryExecNode() = default;
  TQvlQueryExecNode(const TQvlQueryExecNode&) = delete;
  TQvlQueryExecNode& operator=(const TQvlQueryExecNode&) = delete;

  virtual std::string GetExpressionText() const = 0;
  virtual bool FindRelation(TQvlRltnIdx rltnIdx) const = 0;
  virtual bool SetFixedRecord(TQvlRltnIdx rltnIdx, int32_t recNo) = 0;
  // The node takes the expressions it accepts (the array's entries are then cleared).
  virtual bool SetIndexRange(TQvlRltnIdx rltnIdx, TQvlIndexNo indexNo,
                             TQvlExpressionArray& expressions) = 0;
  virtual bool SetIndex(TQvlRltnIdx rltnIdx, int16_t indexNo) = 0;
  virtual void GetRltnIdxVector(std::vector<TQvlRltnIdx>& rltnIdxs) const = 0;
  // The relation nodes in plan position order.
  virtual void GetRelationNodes(std::vector<TQvlQueryRelationNode*>& nodes) = 0;
  virtual int32_t CalcRltnVectorIdx(int32_t position) = 0;
  virtual void Initialize() = 0;
  virtual void Reset() = 0;
  // Puts the node before its first row in record-number order.
  virtual void ToBot() = 0;
  virtual TQvlQueryFindResult FindNext(int32_t cutRltnPos) = 0;
  // Link joins (QvlQueryPlanLinks.cpp). SetLink turns the cross join that separates the two
  // relations into their link join; DefineLink gives the detail relation's node its link
  // index and master; DefineLinks (at Initialize) finds the link indexes of every link join.
  virtual bool SetLink(TQvlJoinType, TQvlRltnIdx, TQvlRltnIdx, const TQvlSortDef&,
                       const TQvlSortDef&) {
    return false;
  }
  virtual bool DefineLink(TQvlRltnIdx, int16_t, TQvlRltnIdx, const TQvlSortDef&) { return false; }
  virtual void DefineLinks(TQvlCatalog&) {}

  void SwitchMode(TQvlQueryBrowseMode mode);
  TQvlQueryBrowseMode BrowseMode() const { return FBrowseMode; }
  int32_t RowNo() const { return FRowNo; }
  int32_t RltnVectorIdx() const { return FRltnVectorIdx; }
  // Logs the current row (its record number) as joined.
  void MarkRowVisited() { SetVisited(FRowNo); }

protected:
  // The rows joined in qbmLog mode: bit r-1 for record number r. Grows with the record
  // numbers met, never beyond the relation's highest record.
  bool Visited(int32_t recNo) const {
    return recNo >= 1 && size_t(recNo - 1) < FVisitedRows.size() && FVisitedRows[size_t(recNo - 1)];
  }
  void SetVisited(int32_t recNo);

  int32_t FRltnVectorIdx = 0;
  std::vector<bool> FVisitedRows;
  TQvlQueryBrowseMode FBrowseMode = qbmNormal;
  int32_t FRowNo = 0;
  TQvlQueryExecutionPlan* FQueryExecPlan;
};

class TQvlQueryRelationNode : public TQvlQueryExecNode {
public:
  TQvlQueryRelationNode(TQvlQueryExecutionPlan* plan, TQvlAccessor* accessor);
  ~TQvlQueryRelationNode() override;

  TQvlAccessor* Accessor() const { return FAccessor; }
  int16_t IndexNo() const { return FIndexNo; }
  // The node steps its accessor's path as the accessor has it: no fixed record, no index
  // or range of its own, not the outer pass of a join.
  bool StepsAccessorPath() const {
    return FFixedRecNo <= 0 && FIndexNo < 0 && FExpressions.empty() && FBrowseMode == qbmNormal;
  }

  std::string GetExpressionText() const override;
  bool FindRelation(TQvlRltnIdx rltnIdx) const override;
  bool SetFixedRecord(TQvlRltnIdx rltnIdx, int32_t recNo) override;
  bool SetIndexRange(TQvlRltnIdx rltnIdx, TQvlIndexNo indexNo,
                     TQvlExpressionArray& expressions) override;
  bool SetIndex(TQvlRltnIdx rltnIdx, int16_t indexNo) override;
  void GetRltnIdxVector(std::vector<TQvlRltnIdx>& rltnIdxs) const override;
  void GetRelationNodes(std::vector<TQvlQueryRelationNode*>& nodes) override {
    nodes.push_back(this);
  }
  int32_t CalcRltnVectorIdx(int32_t position) override;
  void Initialize() override;
  void Reset() override;
  void ToBot() override;
  TQvlQueryFindResult FindNext(int32_t cutRltnPos) override;
  bool DefineLink(TQvlRltnIdx rltnIdx, int16_t indexNo, TQvlRltnIdx linkRltnIdx,
                  const TQvlSortDef& linkIndexDef) override;

  // Whether the range is exactly the rows that satisfy the inner join condition on: a
  // single "outer column = own column" of the same whole-number or date type, the range
  // bounding the own column from that outer column on both sides, over an ascending
  // one-level index of that column. Decided once per plan run.
  bool PlanJoinEquality(const TQvlSearchCondition* on);
  // The range of the last restart is that equality with a value (not NULL, no fixed record):
  // every row it gives satisfies the condition.
  bool RangeIsJoinEquality() const { return FRangeIsJoinEquality; }
  // Makes a record the plan read in a batch (its bytes, under the run's read lock) the
  // node's row, as FindNext stepping onto it would.
  void TakeReadRecord(int32_t recNo, const uint8_t* record);

  // Hashed equality: a predicate "own column = outer column" of whole-number types, the
  // outer column read before this relation, in a plan whose rows stay as read for the
  // whole run. At its first restart in the run the node reads its relation once into
  // memory, keyed by its column; every restart then gives only the rows whose key equals
  // the outer column's current value (none for NULL), still in record-number order. Taken
  // only where the node would walk every record in record-number order (no index, range,
  // fixed record or link) and the relation fits in memory; otherwise the node scans.
  // Either side may be an expression: the outer one of relations before this one, the own
  // one (ownExpression, with fieldNo 0) of this relation's columns alone, computed once
  // per record when the relation is read (a record it cannot be computed for, an
  // overflow, leaves the relation scanned).
  // overConstantRange: a range of the node's own that no earlier relation bounds (from
  // predicates of its own, which the conditions still decide) gives way to the hash.
  bool PlanHashedEquality(int16_t fieldNo, TQvlExpression* outer,
                          TQvlExpression* ownExpression = nullptr, bool overConstantRange = false);
  // Whether a hashed equality or probe is planned for the node.
  bool HashPlanned() const { return FHashFieldNo > 0 || FHashOwn; }
  // One AND list of a search condition that is an OR of such lists: its predicates over the
  // relations before this one (Guards), and an equality of this relation's column with an
  // expression of those relations (Outer; null when it has none).
  struct TProbeTerm {
    std::vector<TQvlBooleanFactor*> Guards;
    TQvlExpression* Outer = nullptr;
  };
  // Probed OR lists: at each restart the lists whose guards are not all true for the
  // current outer rows are set aside; when none is left the node gives no row, when one
  // with an equality of fieldNo is left only the rows of its key (the relation read into
  // memory by that column as for a hashed equality), else every row. The condition still
  // decides every row given. Under the same terms as PlanHashedEquality.
  bool PlanProbeTerms(int16_t fieldNo, std::vector<TProbeTerm> terms);
  // The same for the join equality PlanJoinEquality found, over a small relation (a few
  // hundred records): its index range serves the first two restarts of a run (the plan's
  // start and the first outer row), the relation read into memory every later one.
  bool PlanHashedJoinEquality();
  // The rows of the last restart are the hashed equality's: each satisfies the predicate.
  bool RangeIsHashed() const { return FRangeIsHashed; }
  // Gives back the memory of a large relation read for the run (a small one keeps its
  // buffers for the next run, which reads them again).
  void ReleaseHash();

private:
  // The range's keys from the current value of PlanJoinEquality's outer column: Keyed;
  // NoRows when it is a whole number the own column cannot hold; General when it is NULL
  // or cannot be keyed (the general bounds then apply).
  enum class TJoinBounds { Keyed, NoRows, General };
  TJoinBounds JoinEqualityBounds();

  TQvlAccessor* FAccessor;
  // -3 none chosen, -1 record numbers, 0 or more an index.
  int16_t FIndexNo = -3;
  int32_t FFixedRecNo = 0;
  TQvlExpressionArray FExpressions;
  // The range's key buffers, made at the first restart and reused by every later one (a
  // join computes its inner range once per outer row).
  std::unique_ptr<TQvlLongIndexInfo> FLowerBound, FUpperBound;
  // The record buffer the join equality's value is keyed from.
  std::vector<uint8_t> FBoundRecord;
  // The range of a link: the rows whose link index key equals the master's current link
  // key; with no master row or a key that cannot be formed, none.
  void ApplyLinkRange();
  // The master relation of a link (0: none) and a copy of its link columns.
  TQvlRltnIdx FLinkRltnIdx = 0;
  std::unique_ptr<TQvlSortDef> FLinkIndexDef;
  // The scan has passed its last record.
  bool FAtEnd = false;
  bool FJoinEquality = false;
  bool FRangeIsJoinEquality = false;

  // Reads the relation into FHashRecords and orders it by key (FHashUsable when it could).
  void BuildHash();
  // Starts the rows of the outer value's key: false when the relation cannot be hashed.
  bool StartHashedRows();
  bool FHashOverIndex = false;
  int32_t FRestarts = 0;
  // The hashed equality's own column (0: none) or own expression, and outer operand.
  int16_t FHashFieldNo = 0;
  TQvlExpression* FHashOwn = nullptr;
  TQvlExpression* FHashOuter = nullptr;
  std::vector<TProbeTerm> FProbeTerms;
  // The outer expression whose key the probed OR lists leave (null: scan), false when none
  // of them is left.
  bool ChooseProbe(TQvlExpression*& outer);
  bool FHashBuilt = false;
  bool FHashUsable = false;
  bool FHashing = false;
  bool FRangeIsHashed = false;
  // The relation's records and their numbers as read, and their keys in ascending order
  // with the record's place for each (record-number order within a key); NULL keys left
  // out. The current restart gives the places FHashPos up to FHashEnd.
  std::vector<uint8_t> FHashRecords;
  std::vector<int32_t> FHashRecNos;
  std::vector<int64_t> FHashKeys;
  std::vector<int32_t> FHashPlaces;
  size_t FHashRecordSize = 0;
  size_t FHashPos = 0;
  size_t FHashEnd = 0;
};

class TQvlQueryOperatorNode : public TQvlQueryExecNode {
public:
  TQvlQueryOperatorNode(TQvlQueryExecutionPlan* plan, std::unique_ptr<TQvlQueryExecNode> left,
                        std::unique_ptr<TQvlQueryExecNode> right, TQvlJoinType joinType,
                        TQvlSearchCondition* condition);

  TQvlJoinType Operator() const { return FOperator; }

  std::string GetExpressionText() const override;
  bool FindRelation(TQvlRltnIdx rltnIdx) const override;
  bool SetFixedRecord(TQvlRltnIdx rltnIdx, int32_t recNo) override;
  bool SetIndexRange(TQvlRltnIdx rltnIdx, TQvlIndexNo indexNo,
                     TQvlExpressionArray& expressions) override;
  bool SetIndex(TQvlRltnIdx rltnIdx, int16_t indexNo) override;
  void GetRltnIdxVector(std::vector<TQvlRltnIdx>& rltnIdxs) const override;
  void GetRelationNodes(std::vector<TQvlQueryRelationNode*>& nodes) override {
    FLeftOperand->GetRelationNodes(nodes);
    FRightOperand->GetRelationNodes(nodes);
  }
  int32_t CalcRltnVectorIdx(int32_t position) override;
  void Initialize() override;
  void Reset() override;
  void ToBot() override;
  TQvlQueryFindResult FindNext(int32_t cutRltnPos) override;
  bool SetLink(TQvlJoinType joinType, TQvlRltnIdx leftRltnIdx, TQvlRltnIdx rightRltnIdx,
               const TQvlSortDef& leftIndexDef, const TQvlSortDef& rightIndexDef) override;
  void DefineLinks(TQvlCatalog& catalog) override;
  bool DefineLink(TQvlRltnIdx rltnIdx, int16_t indexNo, TQvlRltnIdx linkRltnIdx,
                  const TQvlSortDef& linkIndexDef) override;
  // Makes this node the link join of the master leftRltnIdx (left subtree) and the detail
  // rightRltnIdx (right subtree).
  void MakeLink(TQvlRltnIdx leftRltnIdx, TQvlRltnIdx rightRltnIdx, const TQvlSortDef& leftIndexDef,
                const TQvlSortDef& rightIndexDef);

private:
  TQvlQueryFindResult RightMatch(int32_t cutRltnPos);

  std::unique_ptr<TQvlQueryExecNode> FLeftOperand;
  std::unique_ptr<TQvlQueryExecNode> FRightOperand;
  TQvlJoinType FOperator;
  TQvlSearchCondition* FSearchCondition; // not owned
  // A link join: its master (left) and detail (right) relations and their link columns.
  TQvlRltnIdx FLeftRltnIdx = 0;
  TQvlRltnIdx FRightRltnIdx = 0;
  std::unique_ptr<TQvlSortDef> FLeftIndexDef;
  std::unique_ptr<TQvlSortDef> FRightIndexDef;
  // The right operand when its range may make the condition true by construction (inner
  // joins only); its RangeIsJoinEquality tells for the current left row.
  TQvlQueryRelationNode* FEqualityRange = nullptr;
};

class TQvlQueryExecutionPlan {
public:
  explicit TQvlQueryExecutionPlan(TQvlCatalog* catalog);
  ~TQvlQueryExecutionPlan();
  TQvlQueryExecutionPlan(const TQvlQueryExecutionPlan&) = delete;
  TQvlQueryExecutionPlan& operator=(const TQvlQueryExecutionPlan&) = delete;

  // ---- building, in postfix order ----
  void BeginBuild(TQvlAccessorSet* context);
  void AddRelation(TQvlRltnIdx rltnIdx);
  void AddOperator(TQvlJoinType joinType, TQvlSearchCondition* condition);
  // Raises "Could not open indexes." when an index of the plan cannot be opened.
  void EndBuild();
  // A plan of one relation.
  void InitFromRelation(TQvlAccessorSet* context, TQvlRltnIdx rltnIdx);

  // ---- link joins (QvlQueryPlanLinks.cpp) ----
  // A link join of the two top nodes: the master leftRltnIdx must be in the left one and the
  // detail rightRltnIdx in the right one, or the other way round (the sides' relations and
  // columns then change places, the join type stays); otherwise Exception "Invalid link".
  void AddOperator(TQvlJoinType joinType, TQvlRltnIdx leftRltnIdx, TQvlRltnIdx rightRltnIdx,
                   const TQvlSortDef& leftIndexDef, const TQvlSortDef& rightIndexDef);
  // Turns the cross join separating the two relations into their link join (mirrored when
  // they stand the other way round); false when no cross join separates them.
  bool SetLink(TQvlJoinType joinType, TQvlRltnIdx leftRltnIdx, TQvlRltnIdx rightRltnIdx,
               const TQvlSortDef& leftIndexDef, const TQvlSortDef& rightIndexDef);
  // The master-detail plan of the used relations and their parents along the link model,
  // from the model's primary relation; relations the model does not link are cross-joined.
  // The accessor set is ordered like the plan.
  void InitFromAdlModel(const TQvlAdlModel& adlModel, TQvlAccessorSet* context,
                        const TQvlRltnIdxSet& usedRelations);

  // ---- settings, handed to the relation node of rltnIdx ----
  bool SetFixedRecord(TQvlRltnIdx rltnIdx, int32_t recNo);
  bool SetIndexRange(TQvlRltnIdx rltnIdx, TQvlIndexNo indexNo, TQvlExpressionArray& expressions);
  bool SetIndex(TQvlRltnIdx rltnIdx, int16_t indexNo);

  // ---- running ----
  void Initialize();
  void Reset();
  bool FindNext();

  TQvlSearchCondition* SearchCondition() const { return FSearchCondition; }
  void SetSearchCondition(TQvlSearchCondition* condition) { FSearchCondition = condition; }
  // The rows do not change while the plan runs (a query's plan: its relations are read
  // under read locks, held from Reset to the last FindNext, and nothing writes before the
  // run ends). The search condition's conjuncts over relations before the last one are
  // then evaluated once per row of those relations, not once per combination; and a plan
  // of one relation walked in record-number order, without a condition or with one that
  // reads that relation only through plain column operands, reads its records in batches
  // and evaluates the condition on their bytes in place: only the rows found are copied
  // into the accessor. Off by
  // default: a loop whose body writes its relations needs the whole condition evaluated on
  // every combination, over records read when they are reached.
  void SetRowsStable(bool stable) { FRowsStable = stable; }
  // The run since the last Reset reads its records in batches (see SetRowsStable).
  bool SearchesInBatches() const { return FBatches != nullptr; }
  // A relation node's row changed (a new row, a restart): the conjuncts that read it are
  // evaluated again.
  void NoteRowChange(int32_t position) {
    if (size_t(position) < FRowStamps.size()) FRowStamps[size_t(position)] = ++FStamp;
  }
  // Whether the search condition's predicates whose last relation stands at this plan
  // position hold for the current rows up to it; true when there are none or when they
  // cannot be taken apart there. A join moves its right side on while they fail, before
  // any relation after it is positioned: a failure found as early as it can be decided.
  // Only in plans of inner and cross joins (a WHERE predicate may not drop the row an outer
  // join completes with NULLs).
  bool ConjunctsHoldAt(int32_t position) {
    return !FEarlyConjuncts || size_t(position) + 1 >= FConjunctsFrom.size() ||
           FConjunctsFrom[size_t(position)] == FConjunctsFrom[size_t(position) + 1] ||
           EvaluateConjunctsAt(position);
  }
  // Relation nodes may read their relation into memory for a join equality: the rows stay
  // as read for the whole run and every join is an inner or a cross join.
  bool HashesJoins() const { return FRowsStable && FOnlyInnerJoins; }
  // Gives the relation node that is the right side of an inner or left join the first
  // equality of its ON condition's AND list that it can hash: one side of the node's
  // relation alone, the other of relations before it (whole numbers). The ON condition
  // still decides each row the node gives. Only in a plan whose rows stay as read.
  void PlanJoinHash(TQvlSearchCondition* on, TQvlQueryRelationNode& node);
  // Whether a relation of `bytes` bytes may be read into memory for an equality of its
  // column of type ownType with an outer column of type outerType.
  static bool MayHashEquality(int16_t ownType, int16_t outerType, int64_t bytes);
  // Takes bytes of the run's memory for hashed relations: false when they do not fit.
  bool ReserveHashBytes(size_t bytes);
  // The run is over: the relations read into memory for it are given back (a prepared
  // statement does not hold them between its executions). The next Reset starts anew.
  void EndRun();
  std::function<void()> OnNeedOuterReferences;
  TQvlAccessorSet* Context() const { return FContext; }
  TQvlCatalog* Catalog() const { return FCatalog; }
  // Relation indexes in plan position order.
  const std::vector<TQvlRltnIdx>& RltnIdxVector() const { return FRltnIdxVector; }
  // The plan position of the relation; -1 when the plan has none.
  int32_t GetRltnPos(TQvlRltnIdx rltnIdx) const;
  TQvlAccessor* GetAccessor(TQvlRltnIdx rltnIdx) const;
  // The accessor whose path alone makes the plan's rows: a plan of one relation with no
  // fixed record, index or range of its own, no search condition and no outer references
  // to follow. Each record of that path is then one row, in the path's order. Null for
  // every other plan.
  TQvlAccessor* SinglePathAccessor() const;
  int64_t RowAccessCount() const { return FRowAccessCount; }
  // The join rows accepted without evaluating their join condition (the inner range
  // implied it) since the last Initialize.
  int64_t ImpliedJoinRows() const { return FImpliedJoinRows; }
  void CountImpliedJoinRow() { ++FImpliedJoinRows; }
  // The search condition's predicates taken as still true for their rows, not evaluated
  // again, since the last Initialize.
  int64_t KeptConjunctHits() const { return FKeptConjunctHits; }
  // The rows the relation nodes stepped onto (read or taken from memory) since the last
  // Initialize, whether or not they made a combination.
  int64_t RowsRead() const { return FRowsRead; }
  void CountRowRead() { ++FRowsRead; }
  // The plan in words: relation names with their index, "IJ", "LJ", "RJ", "FJ" joins.
  std::string GetExpressionText() const;

private:
  TQvlCatalog* FCatalog;
  TQvlAccessorSet* FContext = nullptr;
  std::unique_ptr<TQvlQueryExecNode> FRelationTree;
  std::vector<std::unique_ptr<TQvlQueryExecNode>> FBuildingStack;
  TQvlSearchCondition* FSearchCondition = nullptr;
  std::vector<TQvlRltnIdx> FRltnIdxVector;
  int64_t FRowAccessCount = 0;
  int64_t FImpliedJoinRows = 0;
  int64_t FKeptConjunctHits = 0;
  int64_t FRowsRead = 0;

  // One predicate of the search condition's AND list: the plan position of the last
  // relation it reads, and, while it held true, the stamp of that position's row then and
  // the relations it read.
  struct TConjunct {
    TQvlBooleanFactor* Factor;
    int32_t LastPos;
    uint64_t TrueAt = 0;
    TQvlRltnIdxSet Read{};
    // The node whose hashed equality this predicate is, and the relations it reads: while
    // the node's rows are hashed ones, the predicate holds without being evaluated.
    TQvlQueryRelationNode* HashedBy = nullptr;
    TQvlRltnIdxSet HashedRead{};
  };
  // Gives each relation node the first equality predicate it can hash (PlanConjuncts):
  // whether any got one.
  bool PlanHashedEqualities();
  // An equality "column of the relation at lastPos = column or expression of relations
  // before it" whose rows may be read into memory by that column.
  struct THashableEquality {
    const TQvlSimpleFactor* Own = nullptr;   // a bare own column, or
    TQvlExpression* OwnExpression = nullptr; // an expression of the own relation alone
    TQvlExpression* Outer = nullptr;
    TQvlRltnIdxSet Read{};
  };
  bool HashableEqualityAt(TQvlBooleanFactor& predicate, int32_t lastPos,
                          THashableEquality& found) const;
  // A search condition that is an OR of AND lists: the last relation probes by the lists
  // its outer rows leave (TQvlQueryRelationNode::PlanProbeTerms).
  void PlanDisjunctiveProbe();
  // The predicate taken as true for the current rows without evaluating it.
  bool HoldsByHash(TConjunct& c) const;
  // Splits the condition at Initialize; empty when nothing can be kept between
  // combinations (the whole condition is then evaluated).
  void PlanConjuncts();
  // The condition's truth as TQvlSearchCondition::Evaluate gives it, with the deciding
  // relations, reusing the conjuncts still true for their rows.
  bool EvaluateConjuncts(TQvlRltnIdxSet& deciding);
  bool EvaluateConjunctsAt(int32_t position);
  // The batched search of a one-relation plan: planned at Initialize (the condition's
  // record accesses, none when it reads the record otherwise), started at Reset when the
  // accessor's path allows it.
  void PlanBatchedSearch();
  void StartBatchedSearch();
  bool FindNextInBatches();
  bool FRowsStable = false;
  bool FBatchable = false;
  std::vector<TQvlRecordAccess*> FBatchAccesses;
  std::unique_ptr<TQvlRecordBatches> FBatches;
  int32_t FBatchCount = 0;
  int32_t FBatchPos = 0;
  // Every operator of the plan an inner or a cross join.
  bool FOnlyInnerJoins = true;
  bool FEarlyConjuncts = false;
  // The conjuncts (in plan position order) of position p: FConjunctsFrom[p] up to
  // FConjunctsFrom[p + 1], for the positions before the last.
  std::vector<size_t> FConjunctsFrom;
  std::vector<TConjunct> FConjuncts;
  std::vector<uint64_t> FRowStamps;
  uint64_t FStamp = 0;
  std::vector<TQvlQueryRelationNode*> FRelationNodes;
  size_t FHashBytes = 0;
};
