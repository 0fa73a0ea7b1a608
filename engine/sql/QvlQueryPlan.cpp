#include "QvlQueryPlan.h"

#include "QvlAccessor.h"
#include "QvlAccessorSet.h"
#include "QvlCatalog.h"
#include "QvlExpression.h"
#include "QvlIndexFile.h"
#include "QvlRecordBatches.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <typeinfo>

TQvlJoinType MirrorJoinType(TQvlJoinType joinType) {
  switch (joinType) {
  case tjtLeftOuterJoin:
    return tjtRightOuterJoin;
  case tjtRightOuterJoin:
    return tjtLeftOuterJoin;
  default:
    return joinType;
  }
}

// ---- nodes -------------------------------------------------------------------------------

void TQvlQueryExecNode::SwitchMode(TQvlQueryBrowseMode mode) {
  FBrowseMode = mode;
  // A new logging pass starts with no row joined; the outer pass reads the log.
  if (mode == qbmLog) FVisitedRows.clear();
  Reset();
  FRowNo = 0;
}

void TQvlQueryExecNode::SetVisited(int32_t recNo) {
  if (recNo < 1) return;
  if (size_t(recNo) > FVisitedRows.size()) FVisitedRows.resize(size_t(recNo), false);
  FVisitedRows[size_t(recNo - 1)] = true;
}

TQvlQueryRelationNode::TQvlQueryRelationNode(TQvlQueryExecutionPlan* plan, TQvlAccessor* accessor)
    : TQvlQueryExecNode(plan), FAccessor(accessor) {}

TQvlQueryRelationNode::~TQvlQueryRelationNode() = default;

std::string TQvlQueryRelationNode::GetExpressionText() const {
  TQvlRelation* relation = FAccessor->Relation();
  std::string text = relation->Name();
  if (FIndexNo >= 0) {
    text += '(';
    text += relation->GetIndexSpecification(TQvlIndexNo(FIndexNo), true, false, 0, false);
    text += ')';
  }
  return text;
}

bool TQvlQueryRelationNode::FindRelation(TQvlRltnIdx rltnIdx) const {
  return FAccessor->RltnIdx() == rltnIdx;
}

bool TQvlQueryRelationNode::SetFixedRecord(TQvlRltnIdx rltnIdx, int32_t recNo) {
  if (!FindRelation(rltnIdx)) return false;
  FFixedRecNo = recNo;
  return true;
}

bool TQvlQueryRelationNode::SetIndexRange(TQvlRltnIdx rltnIdx, TQvlIndexNo indexNo,
                                          TQvlExpressionArray& expressions) {
  if (!FindRelation(rltnIdx) || FIndexNo >= 0) return false;
  FIndexNo = int16_t(indexNo);
  FExpressions.clear();
  for (auto& e : expressions)
    FExpressions.push_back(std::move(e));
  expressions.clear();
  return true;
}

bool TQvlQueryRelationNode::SetIndex(TQvlRltnIdx rltnIdx, int16_t indexNo) {
  if (!FindRelation(rltnIdx)) return false;
  FIndexNo = indexNo;
  return true;
}

void TQvlQueryRelationNode::GetRltnIdxVector(std::vector<TQvlRltnIdx>& rltnIdxs) const {
  rltnIdxs.push_back(FAccessor->RltnIdx());
}

int32_t TQvlQueryRelationNode::CalcRltnVectorIdx(int32_t position) {
  FRltnVectorIdx = position;
  return position;
}

void TQvlQueryRelationNode::ToBot() {
  if (FAccessor->AccessType() != tatRecordNo) FAccessor->SetAccess(QvlRecordNoAccess, false);
  FAccessor->ToBoT();
  FAtEnd = false;
  FQueryExecPlan->NoteRowChange(FRltnVectorIdx);
}

namespace {

// The column of an operand that is a bare column without a sign; null for anything else.
const TQvlSimpleFactor* PlainColumn(const TQvlExpression* expression) {
  if (!expression || !expression->IsSingleFactor()) return nullptr;
  const auto* factor = SyntaxNodeAs<TQvlSimpleFactor>(expression->FirstFactor());
  return factor && factor->Kind() == sftColumn && factor->Sign() == sfsNone ? factor : nullptr;
}

// Column types whose index key parts equal exactly when their values do: no collation,
// no rounding, one stored form per value.
bool IsExactKeyType(int16_t columnType) {
  return columnType == qctInt16 || columnType == qctLongInt || columnType == qctInt64 ||
         columnType == qctDate;
}

// Whole-number column types: equal values have equal integers.
bool IsWholeNumberType(int16_t columnType) {
  return columnType == qctInt16 || columnType == qctLongInt || columnType == qctInt64;
}

// Whether an equality of an own column of ownType with an outer value of outerType may be
// answered by the own column's keys read into memory: both whole numbers, of any sizes.
// The keys are compared as 64-bit integers, so an outer value outside the own column's
// range simply equals no key.
bool HashableTypes(int16_t ownType, int16_t outerType) {
  return IsWholeNumberType(ownType) && IsWholeNumberType(outerType);
}

// The relations a plan run reads into memory for hashed equalities hold at most this
// many bytes together; a relation beyond what is left is scanned.
constexpr size_t HashedRunBytes = size_t(256) << 20;

} // namespace

void TQvlQueryRelationNode::Initialize() {
  // A new run reads the relation again: its rows may have changed since the last one.
  FRestarts = 0;
  ReleaseHash();
  FHashRecords.clear();
  FHashRecNos.clear();
  FHashKeys.clear();
  FHashPlaces.clear();
}

void TQvlQueryRelationNode::ReleaseHash() {
  constexpr size_t KeptBytes = size_t(1) << 20;
  FHashBuilt = false;
  FHashUsable = false;
  FHashing = false;
  FRangeIsHashed = false;
  if (FHashRecords.capacity() <= KeptBytes) return;
  std::vector<uint8_t>().swap(FHashRecords);
  std::vector<int32_t>().swap(FHashRecNos);
  std::vector<int64_t>().swap(FHashKeys);
  std::vector<int32_t>().swap(FHashPlaces);
}

bool TQvlQueryRelationNode::PlanHashedEquality(int16_t fieldNo, TQvlExpression* outer,
                                               TQvlExpression* ownExpression,
                                               bool overConstantRange) {
  FHashFieldNo = 0;
  FHashOwn = nullptr;
  FHashOuter = nullptr;
  FHashOverIndex = false;
  FProbeTerms.clear();
  const bool constantRange =
      overConstantRange && FIndexNo >= 0 && !FExpressions.empty() && !FJoinEquality &&
      std::all_of(FExpressions.begin(), FExpressions.end(),
                  [](const auto& bound) { return !bound || bound->IsConstant(); });
  if ((fieldNo <= 0 && !ownExpression) || !outer || FFixedRecNo > 0 || FLinkRltnIdx >= 1 ||
      ((FIndexNo >= 0 || !FExpressions.empty()) && !constantRange))
    return false;
  TQvlRelation& relation = *FAccessor->Relation();
  const int16_t ownType = fieldNo > 0                 ? relation.GetDataType(fieldNo)
                          : ownExpression->DataType() ? ownExpression->DataType()->ColumnType()
                                                      : int16_t(-1);
  if (!outer->DataType() || !HashableTypes(ownType, outer->DataType()->ColumnType())) return false;
  if (constantRange) {
    // Every record is read once into memory: the range would narrow only what the
    // conditions decide anyway.
    FIndexNo = -1;
    FExpressions.clear();
    FAccessor->ClearRange();
  }
  FHashFieldNo = fieldNo > 0 ? fieldNo : int16_t(0);
  FHashOwn = fieldNo > 0 ? nullptr : ownExpression;
  FHashOuter = outer;
  return true;
}

bool TQvlQueryRelationNode::PlanProbeTerms(int16_t fieldNo, std::vector<TProbeTerm> terms) {
  if (HashPlanned() || fieldNo <= 0 || FFixedRecNo > 0 || FIndexNo >= 0 || !FExpressions.empty() ||
      FLinkRltnIdx >= 1)
    return false;
  const int16_t type = FAccessor->Relation()->GetDataType(fieldNo);
  bool probes = false;
  for (TProbeTerm& term : terms) {
    if (term.Outer && (!term.Outer->DataType() ||
                       !HashableTypes(type, term.Outer->DataType()->ColumnType())))
      term.Outer = nullptr;
    probes |= term.Outer != nullptr;
  }
  if (!probes) return false;
  FHashFieldNo = fieldNo;
  FProbeTerms = std::move(terms);
  return true;
}

bool TQvlQueryRelationNode::ChooseProbe(TQvlExpression*& outer) {
  outer = nullptr;
  int live = 0;
  for (const TProbeTerm& term : FProbeTerms) {
    bool holds = true;
    for (TQvlBooleanFactor* guard : term.Guards) {
      TQvlRltnIdxSet read;
      ClearRltnIdxSet(read);
      uint8_t result;
      guard->DoEvaluate(read, result);
      if (result != qtvTrue) {
        holds = false;
        break;
      }
    }
    if (!holds) continue;
    // Two lists left, or one without an equality: every row may satisfy the condition.
    if (++live > 1 || !term.Outer) {
      outer = nullptr;
      return true;
    }
    outer = term.Outer;
  }
  return live > 0;
}

bool TQvlQueryRelationNode::PlanHashedJoinEquality() {
  constexpr int32_t SmallRelationRecords = 256;
  if (!FJoinEquality || FFixedRecNo > 0 || FLinkRltnIdx >= 1 || FExpressions.empty() ||
      HashPlanned())
    return false;
  TQvlRelation& relation = *FAccessor->Relation();
  if (relation.RecordCount() > SmallRelationRecords) return false;
  const TQvlSortDef& def = relation.GetIndexFile(TQvlIndexNo(FIndexNo))->IndexDef();
  // The range's bound is the outer column itself (PlanJoinEquality made sure).
  const int16_t fieldNo = def.Items[1].ColumnNo;
  TQvlExpression* outer = FExpressions[0].get();
  if (!outer->DataType() ||
      !HashableTypes(relation.GetDataType(fieldNo), outer->DataType()->ColumnType()))
    return false;
  FHashFieldNo = fieldNo;
  FHashOuter = outer;
  FHashOverIndex = true;
  return true;
}

bool TQvlQueryRelationNode::StartHashedRows() {
  TQvlExpression* outer = FHashOuter;
  const bool probing = !FProbeTerms.empty();
  if (probing) {
    if (!ChooseProbe(outer)) {
      // No OR list can hold for the current outer rows: no row of this relation is needed.
      FHashing = true;
      FHashPos = FHashEnd = 0;
      return true;
    }
    if (!outer) return false;
  }
  if (!FHashBuilt) BuildHash();
  if (!FHashUsable) return false;
  FHashing = true;
  FHashPos = FHashEnd = 0;
  // No key: no row, whatever the outer value (which is then not computed).
  if (FHashKeys.empty()) return true;
  TQvlDataValue scratch;
  TQvlRltnIdxSet read;
  ClearRltnIdxSet(read);
  const TQvlDataValue& value = outer->CalculateInPlace(scratch, read);
  // A NULL outer value equals no row: the predicate is not true for any.
  if (!outer->DataType()->IsNull(value)) {
    const int64_t key = outer->DataType()->GetInteger(value);
    const auto range = std::equal_range(FHashKeys.begin(), FHashKeys.end(), key);
    FHashPos = size_t(range.first - FHashKeys.begin());
    FHashEnd = size_t(range.second - FHashKeys.begin());
    // The rows of a probed OR list satisfy its equality, not the whole condition.
    FRangeIsHashed = !probing;
  }
  return true;
}

void TQvlQueryRelationNode::BuildHash() {
  FHashBuilt = true;
  FHashUsable = false;
  TQvlRelation& relation = *FAccessor->Relation();
  const int32_t recordSize = relation.RecordSize();
  const int64_t count = std::max(relation.RecordCount(), relation.GetLastRecordNo());
  if (recordSize <= 0 || count < 0 ||
      !FQueryExecPlan->ReserveHashBytes(size_t(count) * size_t(recordSize)))
    return;
  const TQvlColumnDef* column = FHashOwn ? nullptr : relation.GetColumnDef(FHashFieldNo);
  if (!FHashOwn && (!column || !column->DataType)) return;
  const TQvlDataType* type = FHashOwn ? FHashOwn->DataType() : column->DataType;
  FHashRecordSize = size_t(recordSize);
  TQvlRecordBatches batches(relation);
  for (int32_t n; (n = batches.ReadNext()) > 0;) {
    FHashRecords.insert(FHashRecords.end(), batches.Records(),
                        batches.Records() + FHashRecordSize * size_t(n));
    FHashRecNos.insert(FHashRecNos.end(), batches.RecordNos(), batches.RecordNos() + n);
  }
  // Keys with their places, NULL keys left out; a stable sort keeps record-number order
  // within a key.
  std::vector<std::pair<int64_t, int32_t>> keyed;
  keyed.reserve(FHashRecNos.size());
  TQvlDataValue value;
  if (FHashOwn) {
    // The own expression computed on each record as the accessor's current one; the
    // accessor stands before its first record again afterwards.
    try {
      TQvlRltnIdxSet read;
      for (size_t i = 0; i < FHashRecNos.size(); ++i) {
        FAccessor->GotoReadRecord(FHashRecNos[i], FHashRecords.data() + i * FHashRecordSize);
        ClearRltnIdxSet(read);
        const TQvlDataValue& own = FHashOwn->CalculateInPlace(value, read);
        if (type->IsNull(own)) continue;
        keyed.emplace_back(type->GetInteger(own), int32_t(i));
      }
    } catch (const std::exception&) {
      // A record whose value cannot be computed: the scan meets it, and its error, as the
      // condition is evaluated.
      FAccessor->ToBoT();
      return;
    }
    FAccessor->ToBoT();
  } else {
    for (size_t i = 0; i < FHashRecNos.size(); ++i) {
      if (relation.GetValue(FHashRecords.data() + i * FHashRecordSize, FHashFieldNo, value, type) <
          0)
        return;
      if (type->IsNull(value)) continue;
      keyed.emplace_back(type->GetInteger(value), int32_t(i));
    }
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  FHashKeys.resize(keyed.size());
  FHashPlaces.resize(keyed.size());
  for (size_t i = 0; i < keyed.size(); ++i) {
    FHashKeys[i] = keyed[i].first;
    FHashPlaces[i] = keyed[i].second;
  }
  FHashUsable = true;
}

bool TQvlQueryRelationNode::PlanJoinEquality(const TQvlSearchCondition* on) {
  FJoinEquality = false;
  FRangeIsJoinEquality = false;
  if (!on || FIndexNo < 0 || FExpressions.size() != 2 || on->SearchCondition() ||
      !on->BooleanTerm() || on->BooleanTerm()->BooleanTerm())
    return false;
  const TQvlBooleanFactor* predicate = on->BooleanTerm()->BooleanFactor();
  if (!predicate || predicate->IsNot() || predicate->ComparisonOperator() != tcoEqual ||
      predicate->SearchCondition() || predicate->ExpressionRightEx() || predicate->ValueSet())
    return false;
  const TQvlSimpleFactor* left = PlainColumn(predicate->ExpressionLeft());
  const TQvlSimpleFactor* right = PlainColumn(predicate->ExpressionRight());
  if (!left || !right) return false;
  const TQvlRltnIdx own = FAccessor->RltnIdx();
  const TQvlSimpleFactor* inner = left->RltnIdx() == own ? left : right;
  const TQvlSimpleFactor* outer = inner == left ? right : left;
  if (inner->RltnIdx() != own || outer->RltnIdx() == own) return false;
  // The outer column is read before this relation: its value bounds the range.
  const int32_t outerPos = FQueryExecPlan->GetRltnPos(outer->RltnIdx());
  TQvlAccessor* outerAccessor = FQueryExecPlan->GetAccessor(outer->RltnIdx());
  if (outerPos < 0 || outerPos >= FRltnVectorIdx || !outerAccessor) return false;
  // Both ends of the range are that very column.
  for (const auto& bound : FExpressions) {
    const TQvlSimpleFactor* column = PlainColumn(bound.get());
    if (!column || column->RltnIdx() != outer->RltnIdx() || column->FieldNo() != outer->FieldNo())
      return false;
  }
  TQvlRelation& relation = *FAccessor->Relation();
  if (!relation.CheckIndexOpen(TQvlIndexNo(FIndexNo), false)) return false;
  const TQvlSortDef& def = relation.GetIndexFile(TQvlIndexNo(FIndexNo))->IndexDef();
  if (def.IsCalculated || def.LevelCount != 1 || def.Items[1].Descending ||
      def.Items[1].ColumnNo != inner->FieldNo())
    return false;
  // The same type on both sides (the bound is the outer value unconverted), or whole
  // numbers of two sizes (an outer value the own column cannot hold equals no row).
  const int16_t type = relation.GetDataType(inner->FieldNo());
  const int16_t outerType = outerAccessor->Relation()->GetDataType(outer->FieldNo());
  if (!(IsExactKeyType(type) && outerType == type) && !HashableTypes(type, outerType))
    return false;
  FJoinEquality = true;
  return true;
}

TQvlQueryRelationNode::TJoinBounds TQvlQueryRelationNode::JoinEqualityBounds() {
  TQvlExpression& bound = *FExpressions[0];
  TQvlDataValue scratch;
  TQvlRltnIdxSet read;
  ClearRltnIdxSet(read);
  const TQvlDataValue& value = bound.CalculateInPlace(scratch, read);
  // A NULL bound keys the NULL rows, which the condition rejects: it must decide them.
  if (bound.DataType()->IsNull(value)) return TJoinBounds::General;
  TQvlRelation& relation = *FAccessor->Relation();
  const TQvlSortDef& def = relation.GetIndexFile(TQvlIndexNo(FIndexNo))->IndexDef();
  // The value of the outer column's very type, stored into the key column of a record and
  // keyed once: both ends of the range are that key, with the lowest and the highest
  // record number.
  FBoundRecord.assign(size_t(std::max<int32_t>(relation.RecordSize(), 0)), 0);
  if (relation.SetValue(FBoundRecord.data(), def.Items[1].ColumnNo, value, bound.DataType()) < 0) {
    // A whole number the own column cannot hold (a BIGINT beyond an INTEGER's range)
    // equals none of its values.
    return HashableTypes(relation.GetDataType(def.Items[1].ColumnNo),
                         bound.DataType()->ColumnType())
               ? TJoinBounds::NoRows
               : TJoinBounds::General;
  }
  if (relation.CalcIndexInfo(FBoundRecord.data(), def, 1, *FLowerBound) < 0)
    return TJoinBounds::General;
  const size_t size = std::min(size_t(relation.GetIndexFile(TQvlIndexNo(FIndexNo))->IndSize()),
                               sizeof(TQvlLongIndexInfo));
  std::memcpy(FUpperBound.get(), FLowerBound.get(), size);
  FUpperBound->DateiVerweis = QvlUpperKeyRecNo;
  return TJoinBounds::Keyed;
}

void TQvlQueryRelationNode::Reset() {
  FRowNo = 0;
  FAtEnd = false;
  FRangeIsJoinEquality = false;
  FHashing = false;
  FRangeIsHashed = false;
  FQueryExecPlan->NoteRowChange(FRltnVectorIdx);
  FAccessor->ToBoT();
  if (FBrowseMode == qbmOuter) {
    if (FAccessor->AccessType() != tatRecordNo || FAccessor->HasRange())
      FAccessor->SetAccess(QvlRecordNoAccess, false);
    return;
  }
  // A join equality's small relation is read into memory once its range has served two
  // restarts: a run with a single outer row probes the index only.
  if (FHashOverIndex && FFixedRecNo == 0 && ++FRestarts >= 3 && StartHashedRows()) return;
  if (FIndexNo >= 0) {
    if (FAccessor->AccessType() != tatIndex || FAccessor->CurrentIndexNo() != FIndexNo)
      FAccessor->SetAccess(FIndexNo, false);
  } else if (FIndexNo == -1 && FAccessor->AccessType() != tatRecordNo) {
    FAccessor->SetAccess(QvlRecordNoAccess, false);
  }
  if (!FExpressions.empty() && FIndexNo >= 0) {
    // The bounds follow the current values of the relations before this one.
    TQvlRelation& relation = *FAccessor->Relation();
    if (!FLowerBound) {
      const int32_t indSize = relation.GetIndexFile(FIndexNo)->IndSize();
      FLowerBound = NewIndexInfo(indSize);
      FUpperBound = NewIndexInfo(indSize);
    }
    try {
      const TJoinBounds bounds =
          FJoinEquality && FFixedRecNo == 0 ? JoinEqualityBounds() : TJoinBounds::General;
      if (bounds == TJoinBounds::NoRows) {
        FAccessor->ToBoT();
        FAtEnd = true;
        return;
      }
      FRangeIsJoinEquality = bounds == TJoinBounds::Keyed;
      if (!FRangeIsJoinEquality) {
        TQvlSqlCondition::CalculateIndexInfo(relation, TQvlIndexNo(FIndexNo), *FLowerBound,
                                             FExpressions, 1, false);
        TQvlSqlCondition::CalculateIndexInfo(relation, TQvlIndexNo(FIndexNo), *FUpperBound,
                                             FExpressions, QvlUpperKeyRecNo, false);
      }
      FAccessor->SetRange(reinterpret_cast<const uint8_t*>(FLowerBound.get()),
                          reinterpret_cast<const uint8_t*>(FUpperBound.get()));
    } catch (const std::exception&) {
      // A bound the column cannot hold bounds nothing: the whole index is read, and the
      // conditions still decide every row.
      FAccessor->ClearRange();
    }
  } else if (FLinkRltnIdx >= 1 && FIndexNo >= 0) {
    ApplyLinkRange();
  }
  FAccessor->ToBoT();
  if (HashPlanned() && !FHashOverIndex && StepsAccessorPath() && WalksPlainRecordOrder(*FAccessor))
    StartHashedRows();
}

TQvlQueryFindResult TQvlQueryRelationNode::FindNext(int32_t cutRltnPos) {
  if (FFixedRecNo > 0) {
    if (FAccessor->RecordNo() == FFixedRecNo) return tqfFailure;
    if (FAccessor->GotoRecord(FFixedRecNo) != 0) return tqfFailure;
    FRowNo = FFixedRecNo;
    FQueryExecPlan->NoteRowChange(FRltnVectorIdx);
    return tqfSuccess;
  }
  if (cutRltnPos < FRltnVectorIdx) return tqfFailure;
  if (FAtEnd) return tqfFailure;
  if (FHashing) {
    if (FHashPos >= FHashEnd) {
      FAtEnd = true;
      return tqfFailure;
    }
    const size_t place = size_t(FHashPlaces[FHashPos++]);
    FQueryExecPlan->CountRowRead();
    TakeReadRecord(FHashRecNos[place], FHashRecords.data() + place * FHashRecordSize);
    return tqfSuccess;
  }
  for (;;) {
    const int16_t r = FAccessor->Next();
    if (r == QvlNoRecord) {
      FAtEnd = true;
      return tqfFailure;
    }
    // A step that fails (an index or record that cannot be read) fails the statement: it
    // never ends the rows early as if there were no more.
    if (r < 0) throw EQvlRecorded(r);
    FQueryExecPlan->CountRowRead();
    if (FBrowseMode == qbmOuter && Visited(FAccessor->RecordNo())) continue;
    FRowNo = FAccessor->RecordNo();
    FQueryExecPlan->NoteRowChange(FRltnVectorIdx);
    return tqfSuccess;
  }
}

void TQvlQueryRelationNode::TakeReadRecord(int32_t recNo, const uint8_t* record) {
  FAccessor->GotoReadRecord(recNo, record);
  FRowNo = recNo;
  FQueryExecPlan->NoteRowChange(FRltnVectorIdx);
}

TQvlQueryOperatorNode::TQvlQueryOperatorNode(TQvlQueryExecutionPlan* plan,
                                             std::unique_ptr<TQvlQueryExecNode> left,
                                             std::unique_ptr<TQvlQueryExecNode> right,
                                             TQvlJoinType joinType, TQvlSearchCondition* condition)
    : TQvlQueryExecNode(plan), FLeftOperand(std::move(left)), FRightOperand(std::move(right)),
      FOperator(joinType), FSearchCondition(condition) {
  // The outer pass of a right or full join reads the log of its right operand's record
  // numbers: that operand must scan one relation.
  if ((joinType == tjtRightOuterJoin || joinType == tjtFullOuterJoin) &&
      !dynamic_cast<TQvlQueryRelationNode*>(FRightOperand.get()))
    throw EQvlEngine(187, {"RIGHT or FULL JOIN with a joined table on its right"});
}

std::string TQvlQueryOperatorNode::GetExpressionText() const {
  std::string text = FLeftOperand->GetExpressionText();
  switch (FOperator) {
  case tjtInnerJoin:
    text += "\r\nIJ ";
    break;
  case tjtLeftOuterJoin:
    text += "\r\nLJ ";
    break;
  case tjtRightOuterJoin:
    text += "\r\nRJ ";
    break;
  case tjtFullOuterJoin:
    text += "\r\nFJ ";
    break;
  default:
    break;
  }
  return text + FRightOperand->GetExpressionText();
}

bool TQvlQueryOperatorNode::FindRelation(TQvlRltnIdx rltnIdx) const {
  return FLeftOperand->FindRelation(rltnIdx) || FRightOperand->FindRelation(rltnIdx);
}

bool TQvlQueryOperatorNode::SetFixedRecord(TQvlRltnIdx rltnIdx, int32_t recNo) {
  return FLeftOperand->SetFixedRecord(rltnIdx, recNo) ||
         FRightOperand->SetFixedRecord(rltnIdx, recNo);
}

bool TQvlQueryOperatorNode::SetIndexRange(TQvlRltnIdx rltnIdx, TQvlIndexNo indexNo,
                                          TQvlExpressionArray& expressions) {
  return FLeftOperand->SetIndexRange(rltnIdx, indexNo, expressions) ||
         FRightOperand->SetIndexRange(rltnIdx, indexNo, expressions);
}

bool TQvlQueryOperatorNode::SetIndex(TQvlRltnIdx rltnIdx, int16_t indexNo) {
  return FLeftOperand->SetIndex(rltnIdx, indexNo) || FRightOperand->SetIndex(rltnIdx, indexNo);
}

void TQvlQueryOperatorNode::GetRltnIdxVector(std::vector<TQvlRltnIdx>& rltnIdxs) const {
  FLeftOperand->GetRltnIdxVector(rltnIdxs);
  FRightOperand->GetRltnIdxVector(rltnIdxs);
}

int32_t TQvlQueryOperatorNode::CalcRltnVectorIdx(int32_t position) {
  const int32_t leftLast = FLeftOperand->CalcRltnVectorIdx(position);
  FRltnVectorIdx = FRightOperand->CalcRltnVectorIdx(leftLast + 1);
  return FRltnVectorIdx;
}

void TQvlQueryOperatorNode::Initialize() {
  FLeftOperand->Initialize();
  FRightOperand->Initialize();
  FEqualityRange = nullptr;
  if ((FOperator != tjtInnerJoin && FOperator != tjtLeftOuterJoin) || !FSearchCondition) return;
  auto* node = dynamic_cast<TQvlQueryRelationNode*>(FRightOperand.get());
  if (!node) return;
  if (FOperator == tjtInnerJoin && node->PlanJoinEquality(FSearchCondition)) {
    FEqualityRange = node;
    if (FQueryExecPlan->HashesJoins()) node->PlanHashedJoinEquality();
    return;
  }
  // Without an index range that makes the condition true, an equality of the condition
  // lets the right side give only the rows of the left rows' key.
  FQueryExecPlan->PlanJoinHash(FSearchCondition, *node);
}

void TQvlQueryOperatorNode::Reset() {
  const bool logs = FOperator == tjtRightOuterJoin || FOperator == tjtFullOuterJoin;
  // SwitchMode resets the right operand; the left one is reset first so that the right
  // one's range reads the left side's start.
  FLeftOperand->Reset();
  FRightOperand->SwitchMode(logs ? qbmLog : qbmNormal);
  FRowNo = 0;
}

void TQvlQueryOperatorNode::ToBot() {
  FLeftOperand->ToBot();
  FRightOperand->ToBot();
}

TQvlQueryFindResult TQvlQueryOperatorNode::RightMatch(int32_t cutRltnPos) {
  for (;;) {
    const TQvlQueryFindResult r = FRightOperand->FindNext(cutRltnPos);
    if (r != tqfSuccess) return r;
    if (FRightOperand->BrowseMode() == qbmOuter) return r;
    if (!FQueryExecPlan->ConjunctsHoldAt(FRightOperand->RltnVectorIdx())) continue;
    if (!FSearchCondition) return r;
    if (FEqualityRange &&
        (FEqualityRange->RangeIsJoinEquality() || FEqualityRange->RangeIsHashed())) {
      FQueryExecPlan->CountImpliedJoinRow();
      return r;
    }
    if (FSearchCondition->Evaluate()) return r;
  }
}

TQvlQueryFindResult TQvlQueryOperatorNode::FindNext(int32_t cutRltnPos) {
  TQvlQueryFindResult r;
  if (FRightOperand->BrowseMode() == qbmOuter) {
    r = RightMatch(cutRltnPos);
  } else {
    r = FLeftOperand->RowNo() > 0 ? RightMatch(cutRltnPos) : tqfFailure;
    if (r == tqfFailure && FLeftOperand->RowNo() > 0 && FRightOperand->BrowseMode() == qbmLog) {
      // A cut moves the left side on, but the right rows it skips that join the current
      // left row must still be logged: the outer pass gives only rows that never joined.
      while (RightMatch(0x7FFF) == tqfSuccess)
        FRightOperand->MarkRowVisited();
    }
    while (r == tqfFailure) {
      const TQvlQueryFindResult l = FLeftOperand->FindNext(cutRltnPos);
      if (l != tqfSuccess) {
        r = l;
        break;
      }
      // The plan's first relation meets its own predicates before any row of the right
      // side is read (an inner relation meets its own where it is the right operand): a
      // row of it that fails them is passed over at once, not after a search through the
      // relations behind it that can find no combination.
      if (dynamic_cast<TQvlQueryRelationNode*>(FLeftOperand.get()) &&
          !FQueryExecPlan->ConjunctsHoldAt(FLeftOperand->RltnVectorIdx())) {
        cutRltnPos = 0x7FFF;
        continue;
      }
      // The left side has moved at or before the cut: every combination from here on is
      // new, and the right side's rows must all be tried again, as must the left side's
      // own inner relations when the right side finds none.
      cutRltnPos = 0x7FFF;
      FRightOperand->Reset();
      r = RightMatch(0x7FFF);
      if (r == tqfFailure && (FOperator == tjtLeftOuterJoin || FOperator == tjtFullOuterJoin)) {
        // The left row without partner, the right side before its first record (NULL).
        FRightOperand->Reset();
        r = tqfSuccess;
      }
    }
  }
  if (r == tqfSuccess) {
    ++FRowNo;
    if (FRightOperand->BrowseMode() == qbmLog && FRightOperand->RowNo() > 0)
      FRightOperand->MarkRowVisited();
    return r;
  }
  if (r == tqfFailure && FRightOperand->BrowseMode() == qbmLog) {
    // The normal pass of a right or full join is over: the right rows never joined, each
    // with the left side NULL.
    FRightOperand->SwitchMode(qbmOuter);
    FLeftOperand->ToBot();
    FRightOperand->Reset();
    // A fresh pass: the cut that ended the normal one (a left relation moved on) must not
    // skip the right rows.
    const TQvlQueryFindResult outer = RightMatch(0x7FFF);
    if (outer == tqfSuccess) ++FRowNo;
    return outer;
  }
  return r;
}

// ---- the plan ----------------------------------------------------------------------------

TQvlQueryExecutionPlan::TQvlQueryExecutionPlan(TQvlCatalog* catalog) : FCatalog(catalog) {}

TQvlQueryExecutionPlan::~TQvlQueryExecutionPlan() = default;

void TQvlQueryExecutionPlan::BeginBuild(TQvlAccessorSet* context) {
  FContext = context;
  FRelationTree.reset();
  FBuildingStack.clear();
  FRltnIdxVector.clear();
  FOnlyInnerJoins = true;
}

void TQvlQueryExecutionPlan::AddRelation(TQvlRltnIdx rltnIdx) {
  TQvlAccessor* accessor = FContext ? FContext->GetAccessor(rltnIdx) : nullptr;
  if (!accessor) throw EQvlEngine(88, {IntText(rltnIdx)});
  FBuildingStack.push_back(std::make_unique<TQvlQueryRelationNode>(this, accessor));
}

void TQvlQueryExecutionPlan::AddOperator(TQvlJoinType joinType, TQvlSearchCondition* condition) {
  if (FBuildingStack.size() < 2) throw Exception("Invalid link");
  FOnlyInnerJoins &= joinType == tjtInnerJoin || joinType == tjtCrossJoin;
  auto right = std::move(FBuildingStack.back());
  FBuildingStack.pop_back();
  auto left = std::move(FBuildingStack.back());
  FBuildingStack.pop_back();
  FBuildingStack.push_back(std::make_unique<TQvlQueryOperatorNode>(
      this, std::move(left), std::move(right), joinType, condition));
}

void TQvlQueryExecutionPlan::EndBuild() {
  if (FBuildingStack.empty()) throw Exception("Could not open indexes.");
  FRelationTree = std::move(FBuildingStack.front());
  FBuildingStack.clear();
  FRltnIdxVector.clear();
  FRelationTree->GetRltnIdxVector(FRltnIdxVector);
  FRelationTree->CalcRltnVectorIdx(0);
  FRelationNodes.clear();
  FRelationTree->GetRelationNodes(FRelationNodes);
}

void TQvlQueryExecutionPlan::InitFromRelation(TQvlAccessorSet* context, TQvlRltnIdx rltnIdx) {
  BeginBuild(context);
  AddRelation(rltnIdx);
  EndBuild();
}

bool TQvlQueryExecutionPlan::SetFixedRecord(TQvlRltnIdx rltnIdx, int32_t recNo) {
  return FRelationTree && FRelationTree->SetFixedRecord(rltnIdx, recNo);
}

bool TQvlQueryExecutionPlan::SetIndexRange(TQvlRltnIdx rltnIdx, TQvlIndexNo indexNo,
                                           TQvlExpressionArray& expressions) {
  const bool taken = FRelationTree && FRelationTree->SetIndexRange(rltnIdx, indexNo, expressions);
  expressions.clear();
  return taken;
}

bool TQvlQueryExecutionPlan::SetIndex(TQvlRltnIdx rltnIdx, int16_t indexNo) {
  return FRelationTree && FRelationTree->SetIndex(rltnIdx, indexNo);
}

void TQvlQueryExecutionPlan::EndRun() {
  for (TQvlQueryRelationNode* node : FRelationNodes)
    node->ReleaseHash();
  FHashBytes = 0;
}

bool TQvlQueryExecutionPlan::MayHashEquality(int16_t ownType, int16_t outerType, int64_t bytes) {
  return HashableTypes(ownType, outerType) && bytes >= 0 &&
         uint64_t(bytes) <= HashedRunBytes;
}

bool TQvlQueryExecutionPlan::ReserveHashBytes(size_t bytes) {
  if (bytes > HashedRunBytes - FHashBytes) return false;
  FHashBytes += bytes;
  return true;
}

void TQvlQueryExecutionPlan::Initialize() {
  FHashBytes = 0;
  FRowAccessCount = 0;
  FImpliedJoinRows = 0;
  FKeptConjunctHits = 0;
  FRowsRead = 0;
  FRowStamps.assign(FRltnIdxVector.size(), 0);
  PlanConjuncts();
  PlanBatchedSearch();
  if (!FRelationTree) return;
  if (FCatalog) FRelationTree->DefineLinks(*FCatalog);
  FRelationTree->Initialize();
}

void TQvlQueryExecutionPlan::Reset() {
  Initialize();
  if (FRelationTree) FRelationTree->Reset();
  StartBatchedSearch();
}

bool TQvlQueryExecutionPlan::FindNext() {
  if (!FRelationTree) return false;
  if (FBatches) return FindNextInBatches();
  int32_t cut = 0x7FFF;
  for (;;) {
    if (FRelationTree->FindNext(cut) != tqfSuccess) return false;
    ++FRowAccessCount;
    if (OnNeedOuterReferences) OnNeedOuterReferences();
    if (!FSearchCondition) return true;
    TQvlRltnIdxSet deciding;
    ClearRltnIdxSet(deciding);
    if (FConjuncts.empty() ? FSearchCondition->Evaluate(deciding) : EvaluateConjuncts(deciding))
      return true;
    // Move on the innermost relation that decided the failure.
    cut = 0;
    for (size_t i = 0; i < FRltnIdxVector.size(); ++i)
      if (RltnIdxInSet(deciding, FRltnIdxVector[i])) cut = int32_t(i);
  }
}

namespace {

// Walks a condition made only of plain parts: comparisons of columns, literals, parameters
// and expressions of them, and IN lists of such, joined by AND, OR and NOT.
// Anything else (a function, an outer reference, a sub-query comparison, a full-text
// search, a node of a kind of its own) makes it not plain: what such a part reads is not
// seen. Collects the column operands.
class TPlainConditionWalker : public TQvlSyntaxNodeVisitor {
public:
  bool PerformOperation(TQvlSyntaxNode& node) override {
    if (!Plain) return false;
    if (auto* factor = SyntaxNodeAs<TQvlSimpleFactor>(&node)) {
      switch (factor->Kind()) {
      case sftColumn:
        Columns.push_back(factor);
        break;
      case sftParameter:
        ReadsParameters = true;
        break;
      case sftLiteral:
      case sftExpression:
        break;
      default:
        Plain = false;
      }
      // Only plain operands, of exactly this kind.
      if (typeid(*factor) != typeid(TQvlSimpleFactor)) Plain = false;
    } else if (auto* predicate = SyntaxNodeAs<TQvlBooleanFactor>(&node)) {
      if (typeid(*predicate) != typeid(TQvlBooleanFactor)) {
        Plain = false;
        return false;
      }
      switch (predicate->ComparisonOperator()) {
      case tcoIsNull:
      case tcoIsNotNull:
      case tcoEqual:
      case tcoEqualNull:
      case tcoUnequal:
      case tcoLess:
      case tcoLessOrEqual:
      case tcoGreater:
      case tcoGreaterOrEqual:
      case tcoBetween:
      case tcoLike:
        if (predicate->ValueSet()) Plain = false;
        break;
      case tcoIn:
        // A list of values; its items are walked as operands.
        if (!predicate->ValueSet() || predicate->ExpressionRight()) Plain = false;
        break;
      default:
        Plain = false;
      }
    } else if (!SyntaxNodeAs<TQvlSearchCondition>(&node) && !SyntaxNodeAs<TQvlBooleanTerm>(&node) &&
               !SyntaxNodeAs<TQvlExpression>(&node) && !SyntaxNodeAs<TQvlTerm>(&node) &&
               typeid(node) != typeid(TQvlSqlValueSet)) {
      Plain = false;
    }
    return Plain;
  }

  bool Plain = true;
  bool ReadsParameters = false;
  std::vector<TQvlSimpleFactor*> Columns;
};

// Points record accesses at a record for a scope, and back.
class TRecordAccessSwitch {
public:
  TRecordAccessSwitch(const std::vector<TQvlRecordAccess*>& accesses, uint8_t* record)
      : FAccesses(accesses) {
    for (size_t i = 0; i < FAccesses.size() && i < MaxAccesses; ++i)
      FPrevious[i] = FAccesses[i]->SwitchRecordBuffer(record);
  }
  ~TRecordAccessSwitch() {
    for (size_t i = 0; i < FAccesses.size() && i < MaxAccesses; ++i)
      FAccesses[i]->SwitchRecordBuffer(FPrevious[i]);
  }
  TRecordAccessSwitch(const TRecordAccessSwitch&) = delete;
  TRecordAccessSwitch& operator=(const TRecordAccessSwitch&) = delete;
  static constexpr size_t MaxAccesses = 4;

private:
  const std::vector<TQvlRecordAccess*>& FAccesses;
  uint8_t* FPrevious[MaxAccesses] = {};
};

// The last plan position a predicate reads; -1 when it reads no relation, or something
// whose value may change without a row of the plan changing: a parameter (sub-query
// results and outer values reach a condition as parameters, set again for every
// combination), or what a plain condition does not hold.
int32_t LastPlacedPosition(const TQvlQueryExecutionPlan& plan, TQvlBooleanFactor& predicate) {
  TPlainConditionWalker walker;
  predicate.TraverseDepthFirst(walker);
  if (!walker.Plain || walker.ReadsParameters) return -1;
  int32_t last = -1;
  for (TQvlSimpleFactor* column : walker.Columns) {
    const int32_t pos = plan.GetRltnPos(column->RltnIdx());
    if (pos < 0) return -1;
    last = std::max(last, pos);
  }
  return last;
}

} // namespace

void TQvlQueryExecutionPlan::PlanConjuncts() {
  FConjuncts.clear();
  FConjunctsFrom.clear();
  FEarlyConjuncts = false;
  for (TQvlQueryRelationNode* node : FRelationNodes)
    node->PlanHashedEquality(0, nullptr);
  PlanDisjunctiveProbe();
  if (!FRowsStable || !FSearchCondition || FSearchCondition->SearchCondition() ||
      !FSearchCondition->BooleanTerm() || FRltnIdxVector.size() < 2)
    return;
  const int32_t last = int32_t(FRltnIdxVector.size()) - 1;
  bool keepsAny = false;
  for (TQvlBooleanTerm* term = FSearchCondition->BooleanTerm(); term; term = term->BooleanTerm()) {
    TQvlBooleanFactor* factor = term->BooleanFactor();
    if (!factor) {
      FConjuncts.clear();
      return;
    }
    const int32_t placed = LastPlacedPosition(*this, *factor);
    const int32_t pos = placed >= 0 ? placed : last;
    keepsAny |= pos < last;
    FConjuncts.push_back({factor, pos});
  }
  // The predicates of the earliest relations first: of several false ones the first
  // decides, and the cut then moves the earliest relation that can mend the failure. A
  // failure decided by a later relation only would try every row of the relations between
  // them in vain (a cross product where the joins are read without index).
  std::stable_sort(FConjuncts.begin(), FConjuncts.end(),
                   [](const TConjunct& a, const TConjunct& b) { return a.LastPos < b.LastPos; });
  FEarlyConjuncts = FOnlyInnerJoins;
  FConjunctsFrom.assign(size_t(last) + 1, 0);
  size_t c = 0;
  for (int32_t p = 0; p <= last; ++p) {
    FConjunctsFrom[size_t(p)] = c;
    while (c < FConjuncts.size() && FConjuncts[c].LastPos == p)
      ++c;
  }
  if (FEarlyConjuncts && PlanHashedEqualities()) return;
  if (!keepsAny) {
    // Nothing is kept between combinations and nothing hashed: the whole condition decides.
    FConjuncts.clear();
    FConjunctsFrom.clear();
    FEarlyConjuncts = false;
  }
}

bool TQvlQueryExecutionPlan::HashableEqualityAt(TQvlBooleanFactor& predicate, int32_t lastPos,
                                                THashableEquality& found) const {
  if (lastPos <= 0 || size_t(lastPos) >= FRelationNodes.size()) return false;
  if (typeid(predicate) != typeid(TQvlBooleanFactor) || predicate.IsNot() ||
      predicate.ComparisonOperator() != tcoEqual || predicate.SearchCondition() ||
      predicate.ExpressionRightEx() || predicate.ValueSet())
    return false;
  TQvlExpression* const sides[2] = {predicate.ExpressionLeft(), predicate.ExpressionRight()};
  if (!sides[0] || !sides[1]) return false;
  // The columns of each side, when it is plain and reads some: -1 none of them, else the
  // side reads only the relation at lastPos (1) or only relations before it (0).
  std::vector<TQvlSimpleFactor*> columns[2];
  int reads[2];
  for (int i = 0; i < 2; ++i) {
    TPlainConditionWalker walker;
    sides[i]->TraverseDepthFirst(walker);
    reads[i] = -1;
    if (!walker.Plain || walker.ReadsParameters || walker.Columns.empty()) continue;
    bool own = true, before = true;
    for (TQvlSimpleFactor* f : walker.Columns) {
      const int32_t pos = GetRltnPos(f->RltnIdx());
      own &= pos == lastPos;
      before &= pos >= 0 && pos < lastPos;
    }
    reads[i] = own ? 1 : before ? 0 : -1;
    columns[i] = std::move(walker.Columns);
  }
  // The own side stands at the last position (a bare column preferred: its field is read
  // in place); the other, a column or an expression of columns, reads relations before it.
  int ownSide = -1;
  for (int i = 0; i < 2 && ownSide < 0; ++i)
    if (reads[i] == 1 && reads[1 - i] == 0 && PlainColumn(sides[i])) ownSide = i;
  for (int i = 0; i < 2 && ownSide < 0; ++i)
    if (reads[i] == 1 && reads[1 - i] == 0) ownSide = i;
  if (ownSide < 0) return false;
  found.Own = PlainColumn(sides[ownSide]);
  found.OwnExpression = found.Own ? nullptr : sides[ownSide];
  found.Outer = sides[1 - ownSide];
  ClearRltnIdxSet(found.Read);
  for (const auto& side : columns)
    for (TQvlSimpleFactor* f : side)
      IncludeRltnIdx(found.Read, f->RltnIdx());
  return true;
}

void TQvlQueryExecutionPlan::PlanJoinHash(TQvlSearchCondition* on, TQvlQueryRelationNode& node) {
  if (!FRowsStable || !on || on->SearchCondition() || node.HashPlanned()) return;
  const int32_t pos = GetRltnPos(node.Accessor()->RltnIdx());
  for (TQvlBooleanTerm* term = on->BooleanTerm(); term; term = term->BooleanTerm()) {
    TQvlBooleanFactor* factor = term->BooleanFactor();
    THashableEquality equality;
    if (!factor || !HashableEqualityAt(*factor, pos, equality)) continue;
    if (node.PlanHashedEquality(equality.Own ? equality.Own->FieldNo() : int16_t(0), equality.Outer,
                                equality.OwnExpression, true))
      return;
  }
}

bool TQvlQueryExecutionPlan::PlanHashedEqualities() {
  std::vector<bool> hashed(FRelationNodes.size(), false);
  bool any = false;
  for (TConjunct& c : FConjuncts) {
    if (c.LastPos <= 0 || size_t(c.LastPos) >= FRelationNodes.size() || hashed[size_t(c.LastPos)])
      continue;
    THashableEquality equality;
    if (!HashableEqualityAt(*c.Factor, c.LastPos, equality)) continue;
    TQvlQueryRelationNode* node = FRelationNodes[size_t(c.LastPos)];
    if (!node->PlanHashedEquality(equality.Own ? equality.Own->FieldNo() : int16_t(0),
                                  equality.Outer, equality.OwnExpression))
      continue;
    hashed[size_t(c.LastPos)] = true;
    any = true;
    c.HashedBy = node;
    c.HashedRead = equality.Read;
  }
  return any;
}

void TQvlQueryExecutionPlan::PlanDisjunctiveProbe() {
  if (!FRowsStable || !FOnlyInnerJoins || !FSearchCondition ||
      !FSearchCondition->SearchCondition() || FRltnIdxVector.size() < 2)
    return;
  const int32_t last = int32_t(FRltnIdxVector.size()) - 1;
  std::vector<TQvlQueryRelationNode::TProbeTerm> terms;
  int16_t fieldNo = 0;
  for (TQvlSearchCondition* c = FSearchCondition; c; c = c->SearchCondition()) {
    if (!c->BooleanTerm()) return;
    TQvlQueryRelationNode::TProbeTerm term;
    for (TQvlBooleanTerm* t = c->BooleanTerm(); t; t = t->BooleanTerm()) {
      TQvlBooleanFactor* factor = t->BooleanFactor();
      if (!factor) return;
      const int32_t pos = LastPlacedPosition(*this, *factor);
      THashableEquality equality;
      if (pos >= 0 && pos < last) {
        term.Guards.push_back(factor);
      } else if (!term.Outer && HashableEqualityAt(*factor, last, equality) && equality.Own &&
                 (fieldNo == 0 || fieldNo == equality.Own->FieldNo())) {
        fieldNo = equality.Own->FieldNo();
        term.Outer = equality.Outer;
      }
    }
    terms.push_back(std::move(term));
  }
  // Worth it only when some term can be set aside by its outer rows or probed.
  if (fieldNo == 0) return;
  FRelationNodes[size_t(last)]->PlanProbeTerms(fieldNo, std::move(terms));
}

bool TQvlQueryExecutionPlan::HoldsByHash(TConjunct& c) const {
  return c.HashedBy && c.HashedBy->RangeIsHashed();
}

bool TQvlQueryExecutionPlan::EvaluateConjunctsAt(int32_t position) {
  for (size_t i = FConjunctsFrom[size_t(position)]; i < FConjunctsFrom[size_t(position) + 1]; ++i) {
    TConjunct& c = FConjuncts[i];
    if (c.TrueAt != 0 && c.TrueAt == FRowStamps[size_t(position)]) continue;
    if (HoldsByHash(c)) {
      c.TrueAt = FRowStamps[size_t(position)];
      c.Read = c.HashedRead;
      continue;
    }
    TQvlRltnIdxSet read;
    ClearRltnIdxSet(read);
    uint8_t result;
    c.Factor->DoEvaluate(read, result);
    c.TrueAt = 0;
    if (result != qtvTrue) return false; // false or unknown: the AND list is not true
    c.TrueAt = FRowStamps[size_t(position)];
    c.Read = read;
  }
  return true;
}

bool TQvlQueryExecutionPlan::EvaluateConjuncts(TQvlRltnIdxSet& deciding) {
  // As an AND list evaluates: the first false predicate decides alone; otherwise the
  // result is unknown when any is, decided by all of them.
  bool unknown = false;
  const int32_t last = int32_t(FRltnIdxVector.size()) - 1;
  for (TConjunct& c : FConjuncts) {
    const bool kept = c.LastPos < last;
    if (kept && c.TrueAt != 0 && c.TrueAt == FRowStamps[size_t(c.LastPos)]) {
      deciding = UnionRltnIdxSets(deciding, c.Read);
      ++FKeptConjunctHits;
      continue;
    }
    if (HoldsByHash(c)) {
      if (kept) {
        c.TrueAt = FRowStamps[size_t(c.LastPos)];
        c.Read = c.HashedRead;
      }
      deciding = UnionRltnIdxSets(deciding, c.HashedRead);
      continue;
    }
    TQvlRltnIdxSet read;
    ClearRltnIdxSet(read);
    uint8_t result;
    c.Factor->DoEvaluate(read, result);
    c.TrueAt = 0;
    if (result == qtvFalse) {
      deciding = read;
      return false;
    }
    if (result == qtvTrue && kept) {
      c.TrueAt = FRowStamps[size_t(c.LastPos)];
      c.Read = read;
    }
    unknown |= result != qtvTrue;
    deciding = UnionRltnIdxSets(deciding, read);
  }
  return !unknown;
}

void TQvlQueryExecutionPlan::PlanBatchedSearch() {
  FBatchable = false;
  FBatchAccesses.clear();
  if (!FRowsStable || FRltnIdxVector.size() != 1 ||
      !dynamic_cast<TQvlQueryRelationNode*>(FRelationTree.get()))
    return;
  // Without a condition every record is a row: the batches serve as they are read.
  if (!FSearchCondition) {
    FBatchable = true;
    return;
  }
  TPlainConditionWalker walker;
  FSearchCondition->TraverseDepthFirst(walker);
  if (!walker.Plain) return;
  // The condition reads the record through its column operands only: switching their
  // record accesses to a batch's record evaluates it on that record.
  for (TQvlSimpleFactor* column : walker.Columns) {
    TQvlRecordAccess* access = column->Accessor();
    if (!access || access->GetRltnIdx() != FRltnIdxVector.front()) return;
    if (std::find(FBatchAccesses.begin(), FBatchAccesses.end(), access) == FBatchAccesses.end())
      FBatchAccesses.push_back(access);
  }
  FBatchable = FBatchAccesses.size() <= TRecordAccessSwitch::MaxAccesses;
}

void TQvlQueryExecutionPlan::StartBatchedSearch() {
  FBatchCount = 0;
  FBatchPos = 0;
  auto* node = dynamic_cast<TQvlQueryRelationNode*>(FRelationTree.get());
  // Outer references are read from the accessor's current record for every row.
  if (!FBatchable || !node || OnNeedOuterReferences || !node->StepsAccessorPath() ||
      !WalksPlainRecordOrder(*node->Accessor()) ||
      node->Accessor()->Relation()->RecordSize() <= 0) {
    FBatches.reset();
    return;
  }
  TQvlRelation& relation = *node->Accessor()->Relation();
  if (FBatches && &FBatches->Relation() == &relation)
    FBatches->Restart();
  else
    FBatches = std::make_unique<TQvlRecordBatches>(relation);
}

bool TQvlQueryExecutionPlan::FindNextInBatches() {
  auto& node = static_cast<TQvlQueryRelationNode&>(*FRelationTree);
  for (;;) {
    if (FBatchPos == FBatchCount) {
      FBatchPos = 0;
      FBatchCount = FBatches->ReadNext();
      if (FBatchCount == 0) return false;
    }
    const int32_t i = FBatchPos++;
    uint8_t* record = FBatches->Record(i);
    ++FRowAccessCount;
    ++FRowsRead;
    bool found = !FSearchCondition;
    if (!found) {
      TRecordAccessSwitch on(FBatchAccesses, record);
      TQvlRltnIdxSet deciding;
      ClearRltnIdxSet(deciding);
      found = FSearchCondition->Evaluate(deciding);
    }
    if (found) {
      node.TakeReadRecord(FBatches->RecordNos()[i], record);
      return true;
    }
  }
}

int32_t TQvlQueryExecutionPlan::GetRltnPos(TQvlRltnIdx rltnIdx) const {
  for (size_t i = 0; i < FRltnIdxVector.size(); ++i)
    if (FRltnIdxVector[i] == rltnIdx) return int32_t(i);
  return -1;
}

TQvlAccessor* TQvlQueryExecutionPlan::GetAccessor(TQvlRltnIdx rltnIdx) const {
  return GetRltnPos(rltnIdx) >= 0 && FContext ? FContext->GetAccessor(rltnIdx) : nullptr;
}

TQvlAccessor* TQvlQueryExecutionPlan::SinglePathAccessor() const {
  const auto* node = dynamic_cast<const TQvlQueryRelationNode*>(FRelationTree.get());
  if (!node || !node->StepsAccessorPath() || FSearchCondition || OnNeedOuterReferences)
    return nullptr;
  return node->Accessor();
}

std::string TQvlQueryExecutionPlan::GetExpressionText() const {
  return FRelationTree ? FRelationTree->GetExpressionText() : std::string();
}
