// Link joins of the execution plan: a join of a master and a detail relation whose rows pair
// when the detail's link columns equal the master's, read through an index of the detail's
// link columns. At each restart of the detail's scan its range becomes the rows whose key
// equals the master row's link key, so a detail scan reads only its partners.
//
// The cursor's master-detail navigation and the language's record loops build such plans
// from the catalog's link model (InitFromAdlModel); SetLink turns a cross join into one.
#include "QvlQueryPlan.h"

#include "QvlAccessor.h"
#include "QvlAccessorSet.h"
#include "QvlAdlModel.h"
#include "QvlCatalog.h"
#include "QvlIndexKeys.h"
#include "QvlRelation.h"
#include "QvlServices.h"

#include <algorithm>
#include <utility>

namespace {

// A right or full join logs its right operand's record numbers: that operand must scan one
// relation (as the operator node's constructor demands).
void CheckOuterRightOperand(TQvlJoinType joinType, const TQvlQueryExecNode& right) {
  if ((joinType == tjtRightOuterJoin || joinType == tjtFullOuterJoin) &&
      !dynamic_cast<const TQvlQueryRelationNode*>(&right))
    throw EQvlEngine(187, {"RIGHT or FULL JOIN with a joined table on its right"});
}

} // namespace

// ---- relation node -------------------------------------------------------------------------

bool TQvlQueryRelationNode::DefineLink(TQvlRltnIdx rltnIdx, int16_t indexNo,
                                       TQvlRltnIdx linkRltnIdx, const TQvlSortDef& linkIndexDef) {
  if (!FindRelation(rltnIdx)) return false;
  FIndexNo = indexNo;
  FLinkRltnIdx = linkRltnIdx;
  FLinkIndexDef = std::make_unique<TQvlSortDef>(linkIndexDef);
  return true;
}

void TQvlQueryRelationNode::ApplyLinkRange() {
  // Called by Reset with the accessor on the link index.
  TQvlRelation& relation = *FAccessor->Relation();
  TQvlAccessor* master = FQueryExecPlan->GetAccessor(FLinkRltnIdx);
  TQvlSortDef* indexDef = FAccessor->CurrentSortDef();
  const int16_t levels =
      indexDef && FLinkIndexDef ? std::min(indexDef->LevelCount, FLinkIndexDef->LevelCount) : 0;
  // A master before its first record (the missing side of an outer join) links nothing.
  const uint8_t* masterRecord =
      master && master->RecordNo() > 0 && levels >= 1 ? master->RecordPtr() : nullptr;
  bool linked = masterRecord != nullptr;
  if (linked) {
    TQvlRelation& masterRelation = *master->Relation();
    FBoundRecord.assign(size_t(relation.RecordSize()), 0);
    // The master's link values, level by level, into the detail's index columns. A NULL
    // value links nothing, as it equals nothing; a value the column cannot hold neither.
    for (int16_t i = 1; i <= levels && linked; ++i) {
      WideString value;
      linked =
          masterRelation.GetAsStringW(masterRecord, FLinkIndexDef->Items[i].ColumnNo, value) > 0 &&
          relation.SetAsStringW(FBoundRecord.data(), indexDef->Items[i].ColumnNo, &value, false) >=
              0;
    }
  }
  if (linked) {
    if (!FLowerBound) {
      FLowerBound = std::make_unique<TQvlLongIndexInfo>();
      FUpperBound = std::make_unique<TQvlLongIndexInfo>();
    }
    // The levels below the link's are open: the whole range of their values.
    linked =
        relation.CalcIndexInfo(FBoundRecord.data(), *indexDef, 1, *FLowerBound) >= 0 &&
        relation.CalcIndexInfo(FBoundRecord.data(), *indexDef, QvlUpperKeyRecNo, *FUpperBound) >= 0;
    if (linked) {
      relation.CompleteIndexInfo(*FLowerBound, TQvlIndexNo(FIndexNo), levels, false);
      relation.CompleteIndexInfo(*FUpperBound, TQvlIndexNo(FIndexNo), levels, true);
      FLowerBound->DateiVerweis = 1;
      FUpperBound->DateiVerweis = QvlUpperKeyRecNo;
      FAccessor->SetRange(reinterpret_cast<const uint8_t*>(FLowerBound.get()),
                          reinterpret_cast<const uint8_t*>(FUpperBound.get()));
    }
  }
  // No partner for this master row: the scan ends at once.
  if (!linked) FAtEnd = true;
}

// ---- operator node -------------------------------------------------------------------------

void TQvlQueryOperatorNode::MakeLink(TQvlRltnIdx leftRltnIdx, TQvlRltnIdx rightRltnIdx,
                                     const TQvlSortDef& leftIndexDef,
                                     const TQvlSortDef& rightIndexDef) {
  FLeftRltnIdx = leftRltnIdx;
  FRightRltnIdx = rightRltnIdx;
  FLeftIndexDef = std::make_unique<TQvlSortDef>(leftIndexDef);
  FRightIndexDef = std::make_unique<TQvlSortDef>(rightIndexDef);
}

bool TQvlQueryOperatorNode::SetLink(TQvlJoinType joinType, TQvlRltnIdx leftRltnIdx,
                                    TQvlRltnIdx rightRltnIdx, const TQvlSortDef& leftIndexDef,
                                    const TQvlSortDef& rightIndexDef) {
  if (FLeftOperand->SetLink(joinType, leftRltnIdx, rightRltnIdx, leftIndexDef, rightIndexDef) ||
      FRightOperand->SetLink(joinType, leftRltnIdx, rightRltnIdx, leftIndexDef, rightIndexDef))
    return true;
  if (FOperator != tjtCrossJoin) return false;
  if (FLeftOperand->FindRelation(leftRltnIdx) && FRightOperand->FindRelation(rightRltnIdx)) {
    CheckOuterRightOperand(joinType, *FRightOperand);
    FOperator = joinType;
    MakeLink(leftRltnIdx, rightRltnIdx, leftIndexDef, rightIndexDef);
    return true;
  }
  if (FLeftOperand->FindRelation(rightRltnIdx) && FRightOperand->FindRelation(leftRltnIdx)) {
    CheckOuterRightOperand(MirrorJoinType(joinType), *FRightOperand);
    FOperator = MirrorJoinType(joinType);
    MakeLink(rightRltnIdx, leftRltnIdx, rightIndexDef, leftIndexDef);
    return true;
  }
  return false;
}

bool TQvlQueryOperatorNode::DefineLink(TQvlRltnIdx rltnIdx, int16_t indexNo,
                                       TQvlRltnIdx linkRltnIdx, const TQvlSortDef& linkIndexDef) {
  return FLeftOperand->DefineLink(rltnIdx, indexNo, linkRltnIdx, linkIndexDef) ||
         FRightOperand->DefineLink(rltnIdx, indexNo, linkRltnIdx, linkIndexDef);
}

void TQvlQueryOperatorNode::DefineLinks(TQvlCatalog& catalog) {
  FLeftOperand->DefineLinks(catalog);
  FRightOperand->DefineLinks(catalog);
  if (FOperator == tjtCrossJoin || !FRightIndexDef || !FLeftIndexDef) return;
  TQvlRelation* right = catalog.GetRelation(FRightRltnIdx);
  if (!right) throw Exception("Could not create index.");
  const TQvlIndexFindOptions options =
      tifoNoReverse |
      (right->Services() ? right->Services()->AutoCreateIndexesOption() : TQvlIndexFindOptions{0});
  bool reverse = false;
  const TQvlSortNo indexNo = right->FindIndex(*FRightIndexDef, options, reverse);
  if (indexNo < 0) throw Exception("Could not create index.");
  FRightOperand->DefineLink(FRightRltnIdx, indexNo, FLeftRltnIdx, *FLeftIndexDef);
}

// ---- the plan ------------------------------------------------------------------------------

void TQvlQueryExecutionPlan::AddOperator(TQvlJoinType joinType, TQvlRltnIdx leftRltnIdx,
                                         TQvlRltnIdx rightRltnIdx, const TQvlSortDef& leftIndexDef,
                                         const TQvlSortDef& rightIndexDef) {
  if (FBuildingStack.size() < 2) throw Exception("Invalid link");
  TQvlQueryExecNode& right = *FBuildingStack.back();
  TQvlQueryExecNode& left = *FBuildingStack[FBuildingStack.size() - 2];
  const TQvlSortDef* leftDef = &leftIndexDef;
  const TQvlSortDef* rightDef = &rightIndexDef;
  if (leftRltnIdx != 0 || rightRltnIdx != 0) {
    if (left.FindRelation(rightRltnIdx) && right.FindRelation(leftRltnIdx)) {
      std::swap(leftRltnIdx, rightRltnIdx);
      std::swap(leftDef, rightDef);
    } else if (!left.FindRelation(leftRltnIdx) || !right.FindRelation(rightRltnIdx)) {
      // The stack stays as it was: the plan is left as far as it was built.
      throw Exception("Invalid link");
    }
  }
  AddOperator(joinType, nullptr);
  if (leftRltnIdx != 0 || rightRltnIdx != 0)
    static_cast<TQvlQueryOperatorNode&>(*FBuildingStack.back())
        .MakeLink(leftRltnIdx, rightRltnIdx, *leftDef, *rightDef);
}

bool TQvlQueryExecutionPlan::SetLink(TQvlJoinType joinType, TQvlRltnIdx leftRltnIdx,
                                     TQvlRltnIdx rightRltnIdx, const TQvlSortDef& leftIndexDef,
                                     const TQvlSortDef& rightIndexDef) {
  return FRelationTree &&
         FRelationTree->SetLink(joinType, leftRltnIdx, rightRltnIdx, leftIndexDef, rightIndexDef);
}

namespace {

// Adds rltnIdx and, depth first, every relation of the set whose parent in the model it is,
// each joined to it by its link.
void AddLinkedSubtree(TQvlQueryExecutionPlan& plan, const TQvlAdlModel& model, TQvlRltnIdx rltnIdx,
                      TQvlRltnIdxSet& remaining) {
  plan.AddRelation(rltnIdx);
  ExcludeRltnIdx(remaining, rltnIdx);
  for (TQvlRltnIdx child = 1; child <= QvlMaxRltnIdx; ++child) {
    if (!RltnIdxInSet(remaining, child) || model.GetParentRltnIdx(child) != rltnIdx) continue;
    AddLinkedSubtree(plan, model, child, remaining);
    const std::unique_ptr<TQvlSortDef> parentDef = model.GetParentLinkIndexVector(child);
    const std::unique_ptr<TQvlSortDef> ownDef = model.GetOwnLinkIndexVector(child);
    if (!parentDef || !ownDef) throw Exception("Invalid link");
    const TQvlJoinType joinType =
        RltnIdxInSet(model.ShowFiles(), child) ? tjtLeftOuterJoin : tjtInnerJoin;
    plan.AddOperator(joinType, rltnIdx, child, *parentDef, *ownDef);
  }
}

} // namespace

void TQvlQueryExecutionPlan::InitFromAdlModel(const TQvlAdlModel& adlModel,
                                              TQvlAccessorSet* context,
                                              const TQvlRltnIdxSet& usedRelations) {
  TQvlRltnIdxSet remaining = TQvlCatalog::AllFiles(adlModel, usedRelations);
  BeginBuild(context);
  bool any = false;
  if (const TQvlRltnIdx primary = adlModel.PrimaryRltnIdx(); primary >= 1) {
    AddLinkedSubtree(*this, adlModel, primary, remaining);
    any = true;
  }
  for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i) {
    if (!RltnIdxInSet(remaining, i)) continue;
    AddRelation(i);
    if (any) AddOperator(tjtCrossJoin, nullptr);
    any = true;
  }
  EndBuild();
  if (context) {
    TQvlRltnIdxVector order;
    for (size_t i = 0; i < FRltnIdxVector.size() && i < size_t(QvlMaxRltnIdx); ++i)
      order.Items[i] = FRltnIdxVector[i];
    context->SetOrder(order);
  }
}
