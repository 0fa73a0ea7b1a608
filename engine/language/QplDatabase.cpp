#include "QplDatabase.h"

#include "QvlIndexFile.h"
#include "QvlIndexKeys.h"
#include "QvlNumericTypes.h"
#include "QvlRelation.h"
#include "QvlRelationList.h"
#include "QvlServices.h"
#include "QvlSqlExpressions.h"
#include "QvlSqlParser.h"
#include "QvlStringTypes.h"

#include <algorithm>
#include <cstring>

// ---- contexts --------------------------------------------------------------------------

// An own scope is shared by copies: the trees of copied conditions keep pointing at its
// record accesses, which are never removed (a relation prepared for again is updated in
// place), so a copy stays valid whichever of them is freed first.
struct TQvlExpressionContext::TOwn {
  TQvlRelationFinder Finder;
  TQvlRelationScope Scope;
  TQplContext Context{nullptr, nullptr};
};

TQvlExpressionContext::TQvlExpressionContext(TQvlRelationFinder finder)
    : FContext(nullptr), FEnvironment(nullptr), FOwn(std::make_shared<TOwn>()) {
  FOwn->Finder = std::move(finder);
  FOwn->Context.SetColumnScope(&FOwn->Scope);
  FContext = &FOwn->Context;
}

TQvlExpressionContext::TQvlExpressionContext(const TQvlExpressionContext& source)
    : FContext(source.FContext), FEnvironment(source.FEnvironment),
      FAvailableRltnIdxs(source.FAvailableRltnIdxs), FPrimaryRltnIdx(source.FPrimaryRltnIdx),
      FOwn(source.FOwn) {}

TQvlExpressionContext::~TQvlExpressionContext() = default;

void TQvlExpressionContext::SetContext(TQplContext* context, TQplDbEnvironment* environment) {
  FContext = context;
  FEnvironment = environment;
  FOwn.reset();
}

void TQvlExpressionContext::SetRelations(TQvlRltnIdx primaryRltnIdx,
                                         const TQvlRltnIdxSet& availableRltnIdxs) {
  FPrimaryRltnIdx = primaryRltnIdx;
  FAvailableRltnIdxs = availableRltnIdxs;
  if (!FOwn) return;
  auto add = [&](TQvlRltnIdx rltnIdx) {
    TQvlRelation* relation = FOwn->Finder ? FOwn->Finder(rltnIdx) : nullptr;
    if (!relation) throw EQvlEngine(52, {"relation " + std::to_string(rltnIdx) + " is not open"});
    FOwn->Scope.AddRelation(relation, rltnIdx);
  };
  if (primaryRltnIdx > 0) add(primaryRltnIdx);
  for (int idx = 1; idx <= 254; ++idx)
    if (idx != primaryRltnIdx && RltnIdxInSet(availableRltnIdxs, idx)) add(TQvlRltnIdx(idx));
  FOwn->Scope.SetPrimaryRltnIdx(primaryRltnIdx);
}

TQvlRecordAccess& TQvlExpressionContext::RecordAccess(TQvlRltnIdx rltnIdx) const {
  TQvlColumnScope* scope = Scope();
  TQvlRecordAccess* access = scope ? scope->GetRecordAccess(rltnIdx) : nullptr;
  if (!access)
    throw EQvlEngine(52, {"relation " + std::to_string(rltnIdx) + " is not in the context"});
  return *access;
}

namespace {
// Makes rltnIdx the scope's primary relation until destroyed.
class TPrimarySwitch {
public:
  TPrimarySwitch(TQvlColumnScope* scope, TQvlRltnIdx rltnIdx) : FScope(scope) {
    if (FScope && rltnIdx > 0) {
      FPrevious = FScope->SetPrimaryRltnIdx(rltnIdx);
      FSwitched = true;
    }
  }
  ~TPrimarySwitch() {
    if (FSwitched) FScope->SetPrimaryRltnIdx(FPrevious);
  }
  TPrimarySwitch(const TPrimarySwitch&) = delete;
  TPrimarySwitch& operator=(const TPrimarySwitch&) = delete;

private:
  TQvlColumnScope* FScope;
  TQvlRltnIdx FPrevious = 0;
  bool FSwitched = false;
};
} // namespace

void TQvlContextCondition::Prepare(const TQvlRltnIdxSet& availableRltnIdxs,
                                   TQvlRltnIdx primaryRltnIdx, uint32_t options) {
  FExpressionContext.SetRelations(primaryRltnIdx, availableRltnIdxs);
  TPrimarySwitch primary(FExpressionContext.Scope(), primaryRltnIdx);
  Prepare(TQvlPrepareOptions(options));
}

bool TQvlContextCondition::Evaluate(TQvlRltnIdx rltnIdx, uint8_t* recBuffer) {
  TQvlRecordBufferSwitch record(FExpressionContext.RecordAccess(rltnIdx), recBuffer);
  return Evaluate();
}

void TQvlContextCalculation::Prepare(TQvlRltnIdx rltnIdx, uint32_t options) {
  Prepare(rltnIdx, RltnIdxSetOf(rltnIdx), TQvlPrepareOptions(options));
}

void TQvlContextCalculation::Prepare(TQvlRltnIdx primaryRltnIdx,
                                     const TQvlRltnIdxSet& availableRltnIdxs,
                                     TQvlPrepareOptions options) {
  FExpressionContext.SetRelations(primaryRltnIdx, availableRltnIdxs);
  TPrimarySwitch primary(FExpressionContext.Scope(), primaryRltnIdx);
  Prepare(options, nullptr);
}

void TQvlContextCalculation::Calculate(TQvlRltnIdx rltnIdx, uint8_t* recBuffer,
                                       TQvlDataValue& result) {
  TQvlRecordBufferSwitch record(FExpressionContext.RecordAccess(rltnIdx), recBuffer);
  Calculate(result);
}

// ---- parsing ---------------------------------------------------------------------------

namespace {
// A parse error becomes engine error 25 with the parser's message.
template <class F> auto Parse(F parse) {
  try {
    return parse();
  } catch (const ESqlParser& e) {
    throw EQvlEngine::CreateMsg(25, e.Message());
  }
}
} // namespace

// ---- SQL conditions --------------------------------------------------------------------

TQvlSqlCondition::TQvlSqlCondition(std::unique_ptr<TQvlSearchCondition> searchCondition,
                                   TQplContext* context)
    : TQvlContextCondition(searchCondition ? searchCondition->SqlText() : std::string(), context,
                           nullptr),
      FSearchCondition(std::move(searchCondition)) {}

TQvlSqlCondition::TQvlSqlCondition(const TQvlSqlCondition& source)
    : TQvlContextCondition(source),
      FSearchCondition(source.FSearchCondition ? source.FSearchCondition->Clone() : nullptr) {}

TQvlSqlCondition::~TQvlSqlCondition() = default;

std::unique_ptr<TQvlCondition> TQvlSqlCondition::Clone() const {
  return std::unique_ptr<TQvlCondition>(new TQvlSqlCondition(*this));
}

void TQvlSqlCondition::Prepare(TQplDbEnvironment* environment, TQplContext* context,
                               TQvlPrepareOptions options) {
  FExpressionContext.SetContext(context, environment);
  Prepare(options);
}

void TQvlSqlCondition::Prepare(TQvlPrepareOptions options) {
  FSearchCondition.reset();
  if (FSource.empty()) return;
  TQplContext* context = FExpressionContext.Context();
  auto condition = Parse([&] {
    TSqlParser parser;
    parser.SetAllowLocalFormats((options & tpoLocalFormats) != 0);
    parser.SetStatementText(FSource);
    auto parsed = parser.ParseCondition(ContextCatalog(context));
    // Text after the condition is an error, not something to ignore.
    parser.ParseEnd();
    return parsed;
  });
  condition->Optimize();
  condition->Prepare(context, options);
  FSearchCondition = std::move(condition);
}

bool TQvlSqlCondition::Evaluate(TQvlRltnIdxSet& rltnIdxs) {
  if (FSource.empty()) {
    ClearRltnIdxSet(rltnIdxs);
    return true;
  }
  if (!FSearchCondition) throw EQvlEngine(7, {FSource});
  return FSearchCondition->Evaluate(rltnIdxs);
}

// ---- SQL calculations ------------------------------------------------------------------

TQvlSqlCalculation::~TQvlSqlCalculation() = default;

std::unique_ptr<TQvlCalculation> TQvlSqlCalculation::Clone() const {
  return std::unique_ptr<TQvlCalculation>(new TQvlSqlCalculation(*this));
}

void TQvlSqlCalculation::Prepare(TQvlPrepareOptions options, TQvlSqlVariableList* variables) {
  FExpression.reset();
  FResultType = nullptr;
  auto expression = Parse([&] {
    TSqlParser parser;
    parser.SetStatementText(FSource);
    parser.InitParsing(ContextCatalog(FExpressionContext.Context()));
    auto parsed = parser.ParseExpression();
    parser.ParseEnd();
    return parsed;
  });
  TQvlInitNodesVisitor init(variables);
  expression->TraverseDepthFirst(init);
  expression->Prepare(FExpressionContext.Context(), options);
  FResultType = expression->DataType();
  FUsedRelations = FExpressionContext.AvailableRltnIdxs();
  FExpression = std::move(expression);
}

void TQvlSqlCalculation::Unprepare() {
  FExpression.reset();
}

bool TQvlSqlCalculation::IsSame(const TQvlCalculation& other) const {
  const auto* sql = dynamic_cast<const TQvlSqlCalculation*>(&other);
  return sql && FExpression && sql->FExpression &&
         FExpression->IsSyntacticallyEqual(*sql->FExpression);
}

void TQvlSqlCalculation::Calculate(TQvlDataValue& result) {
  if (!FExpression || !FResultType) throw EQvlEngine(7, {FSource});
  if (FExpression->DataType() == FResultType) {
    FExpression->Calculate(result);
    return;
  }
  TQvlDataValue value;
  FExpression->Calculate(value);
  const TQvlDataType* type = FExpression->DataType();
  TQvlDataValue converted;
  if (type->IsNull(value))
    FResultType->SetNull(converted);
  else if (FResultType->CanConvertFrom(type, true))
    FResultType->ConvertFrom(converted, value, type);
  else
    type->ConvertTo(value, converted, FResultType);
  result = std::move(converted);
}

bool TQvlInitNodesVisitor::PerformOperation(TQvlSyntaxNode& node) {
  if (auto* factor = SyntaxNodeAs<TQvlSimpleFactor>(&node)) factor->SetVariables(FVariables);
  return true;
}

// ---- rating the predicates -------------------------------------------------------------

namespace {
// A column operand alone: no sign, no operator, a resolved column.
TQvlSimpleFactor* BareColumn(const TQvlExpression* e) {
  if (!e || !e->IsColumnName()) return nullptr;
  auto* factor = SyntaxNodeAs<TQvlSimpleFactor>(e->FirstFactor());
  if (!factor || factor->Kind() != sftColumn || !factor->Accessor()) return nullptr;
  if (factor->Sign() == sfsMinus) return nullptr;
  return factor;
}

int16_t RatingOf(TQvlComparisonOperator op, const TQvlExpression& value) {
  switch (op) {
  case tcoEqual:
  case tcoEqualNull:
    return 4;
  case tcoLike: {
    // A pattern that begins with a wildcard fixes no prefix.
    const std::string text = value.IsLiteral() ? value.LiteralValue() : std::string();
    return !text.empty() && text[0] == '%' ? 0 : 3;
  }
  case tcoLessOrEqual:
  case tcoGreaterOrEqual:
    return 2;
  case tcoLess:
  case tcoGreater:
    return 1;
  default:
    return 0;
  }
}

// A call of a LIKE prefix function over a copy of the pattern and the escape character.
std::unique_ptr<TQvlExpression> LikeBound(TFunctionId id, const TQvlExpression& pattern,
                                          char16_t escape, TQplContext* context) {
  auto function = std::make_unique<TSqlStdFunction>(id);
  function->AddArgument(pattern.Clone());
  TQvlDataValue escapeValue;
  const TQvlDataType* wide = TQvlDataType::GetStringType(qctWideString, false, 1, "", 6);
  wide->SetWideString(escapeValue, &escape, 1);
  function->AddArgument(TQvlExpression::CreateLiteral(escapeValue, wide));
  auto factor = std::make_unique<TQvlSimpleFactor>();
  factor->SetSqlFunction(std::move(function));
  auto expression = TQvlExpression::CreateSimple(std::move(factor));
  expression->Prepare(context, 0);
  return expression;
}

// The relation an operand reads when it reads the columns of exactly one relation and
// otherwise only literals, operators and brackets (no parameter, function, sub-query or
// enclosing query's value): its value changes only when that relation's row does. 0 else.
class TSingleRelationWalker : public TQvlSyntaxNodeVisitor {
public:
  bool PerformOperation(TQvlSyntaxNode& node) override {
    if (Mixed) return false;
    if (SyntaxNodeAs<TQvlBooleanFactor>(&node)) {
      Mixed = true;
      return false;
    }
    if (auto* factor = SyntaxNodeAs<TQvlSimpleFactor>(&node)) {
      switch (factor->Kind()) {
      case sftColumn:
        if (!factor->Accessor() || (RltnIdx != 0 && RltnIdx != factor->RltnIdx()))
          Mixed = true;
        else
          RltnIdx = factor->RltnIdx();
        break;
      case sftLiteral:
      case sftExpression:
        break;
      default:
        Mixed = true;
      }
    }
    return !Mixed;
  }
  TQvlRltnIdx RltnIdx = 0;
  bool Mixed = false;
};

TQvlRltnIdx SingleRelationOf(const TQvlExpression& e) {
  TSingleRelationWalker walker;
  const_cast<TQvlExpression&>(e).TraverseDepthFirst(walker);
  return walker.Mixed ? TQvlRltnIdx(0) : walker.RltnIdx;
}

bool IsWholeNumber(const TQvlDataType* type) {
  if (!type) return false;
  const int16_t t = type->ColumnType();
  return t == qctInt16 || t == qctLongInt || t == qctInt64;
}

// joinedRltnIdx: the relation whose row the value follows, when the value is an
// expression of its columns; else taken from the value itself (a column, or a constant).
void AddRating(const TQvlSimpleFactor& column, TQvlComparisonOperator op,
               const TQvlExpression& value, char16_t escape, TQplContext* context,
               TQvlTableRatingArray& tableRatings, TQvlRltnIdx joinedRltnIdx = 0) {
  const int16_t rating = RatingOf(op, value);
  if (rating == 0) return;
  const bool upperOnly = op == tcoLess || op == tcoLessOrEqual;
  const bool lowerOnly = op == tcoGreater || op == tcoGreaterOrEqual;
  if (joinedRltnIdx == 0) {
    const TQvlSimpleFactor* joined = BareColumn(&value);
    joinedRltnIdx = joined ? joined->RltnIdx() : TQvlRltnIdx(0);
  }
  const TQvlRltnIdx rltnIdx = column.RltnIdx();
  auto table = std::find_if(tableRatings.begin(), tableRatings.end(),
                            [&](const TQvlTableRating& t) { return t.RltnIdx == rltnIdx; });
  if (table == tableRatings.end()) return;
  auto bound = [&](TFunctionId likeId) {
    return op == tcoLike ? LikeBound(likeId, value, escape, context) : value.Clone();
  };
  TQvlFieldRatingArray& ratings = table->FieldRatings;
  auto entry = std::find_if(ratings.begin(), ratings.end(), [&](const TQvlFieldRating& r) {
    return r.FieldNo == column.FieldNo() && r.JoinedRltnIdx == joinedRltnIdx;
  });
  if (entry != ratings.end()) {
    if (lowerOnly && !entry->LowerBound) {
      entry->LowerBound = bound(sftLikeLower);
      entry->Rating = 3;
    } else if (upperOnly && !entry->UpperBound) {
      entry->UpperBound = bound(sftLikeUpper);
      entry->Rating = 3;
    } else if (entry->Rating < rating) {
      entry->Rating = rating;
      if (!upperOnly) entry->LowerBound = bound(sftLikeLower);
      if (!lowerOnly) entry->UpperBound = bound(sftLikeUpper);
    }
    return;
  }
  TQvlFieldRating& added = ratings.emplace_back();
  added.FieldNo = column.FieldNo();
  added.JoinedRltnIdx = joinedRltnIdx;
  added.Rating = rating;
  added.IsFixed = false;
  if (!upperOnly) added.LowerBound = bound(sftLikeLower);
  if (!lowerOnly) added.UpperBound = bound(sftLikeUpper);
}

void RatePredicate(const TQvlBooleanFactor& predicate, TQplContext* context,
                   TQvlTableRatingArray& tableRatings);

void RateAndList(const TQvlSearchCondition& condition, TQplContext* context,
                 TQvlTableRatingArray& tableRatings) {
  // A condition with OR at its top bounds nothing.
  if (condition.SearchCondition()) return;
  for (const TQvlBooleanTerm* term = condition.BooleanTerm(); term; term = term->BooleanTerm())
    if (term->BooleanFactor()) RatePredicate(*term->BooleanFactor(), context, tableRatings);
}

void RatePredicate(const TQvlBooleanFactor& predicate, TQplContext* context,
                   TQvlTableRatingArray& tableRatings) {
  if (predicate.SearchCondition()) {
    if (!predicate.IsNot()) RateAndList(*predicate.SearchCondition(), context, tableRatings);
    return;
  }
  TQvlComparisonOperator op = predicate.ComparisonOperator();
  if (predicate.IsNot()) op = NegateComparisonOperator(op);
  const TQvlExpression* left = predicate.ExpressionLeft();
  const TQvlExpression* right = predicate.ExpressionRight();
  if (op == tcoNone || !left || !right) return;
  const char16_t escape = predicate.LikeEscapeChar();
  const TQvlSimpleFactor* leftColumn = BareColumn(left);
  const TQvlSimpleFactor* rightColumn = BareColumn(right);
  if (leftColumn && right->IsConstant()) {
    if (op == tcoBetween) {
      // x BETWEEN lower AND upper: the lower bound is the second right operand.
      const TQvlExpression* lower = predicate.ExpressionRightEx();
      if (predicate.IsNot() || !lower || !lower->IsConstant()) return;
      AddRating(*leftColumn, tcoGreaterOrEqual, *lower, escape, context, tableRatings);
      AddRating(*leftColumn, tcoLessOrEqual, *right, escape, context, tableRatings);
      return;
    }
    AddRating(*leftColumn, op, *right, escape, context, tableRatings);
  } else if (rightColumn && left->IsConstant()) {
    const TQvlComparisonOperator mirrored = MirrorComparisonOperator(op);
    if (mirrored != tcoNone)
      AddRating(*rightColumn, mirrored, *left, escape, context, tableRatings);
  } else if (leftColumn && rightColumn) {
    // Two columns of one relation change together: the other's value, taken when the
    // bounds are computed, would not bound the records read afterwards.
    if (leftColumn->RltnIdx() == rightColumn->RltnIdx()) return;
    AddRating(*leftColumn, op, *right, escape, context, tableRatings);
    const TQvlComparisonOperator mirrored = MirrorComparisonOperator(op);
    if (mirrored != tcoNone)
      AddRating(*rightColumn, mirrored, *left, escape, context, tableRatings);
  } else if (op == tcoEqual && (leftColumn || rightColumn)) {
    // A column equal to an expression of another relation's columns (a.c = b.c + 1) joins
    // the two like a column would: the expression, computed from that relation's current
    // row, bounds the column's range. Only between values of one kind (whole numbers of
    // any size, or one type), so that the bound keys exactly what the comparison finds.
    const TQvlSimpleFactor& column = leftColumn ? *leftColumn : *rightColumn;
    const TQvlExpression& columnOperand = leftColumn ? *left : *right;
    const TQvlExpression& other = leftColumn ? *right : *left;
    const TQvlRltnIdx joined = SingleRelationOf(other);
    if (joined == 0 || joined == column.RltnIdx() || !columnOperand.DataType() ||
        !other.DataType())
      return;
    const bool sameKind =
        (IsWholeNumber(columnOperand.DataType()) && IsWholeNumber(other.DataType())) ||
        columnOperand.DataType()->ColumnType() == other.DataType()->ColumnType();
    if (sameKind) AddRating(column, tcoEqual, other, escape, context, tableRatings, joined);
  }
}

// The score of an index definition against the ratings: 100, 50, 25, ... times the
// rating of each leading level's column.
int32_t RateIndex(const TQvlSortDef& def, const TQvlFieldRatingArray& ratings, bool& reverse) {
  reverse = false;
  int32_t score = 0, weight = 100;
  for (int16_t i = 1; i <= def.LevelCount; ++i) {
    const TQvlSortLevel& level = def.Items[size_t(i)];
    auto entry = std::find_if(ratings.begin(), ratings.end(), [&](const TQvlFieldRating& r) {
      return r.FieldNo != 0 && r.FieldNo == level.ColumnNo;
    });
    if (entry == ratings.end() || def.IsCalculated) break;
    if (i == 1) {
      reverse = level.Descending;
    } else if (level.Descending && !def.Items[1].Descending) {
      return 0;
    }
    score += entry->Rating * weight;
    weight /= 2;
  }
  return score;
}
} // namespace

void TQvlSqlCondition::CalculateFieldRatings(TQvlSearchCondition* searchCondition,
                                             TQplContext* context,
                                             TQvlTableRatingArray& tableRatings) {
  if (searchCondition) RateAndList(*searchCondition, context, tableRatings);
}

int16_t TQvlSqlCondition::FindBestIndex(TQvlRelation& relation, TQvlFieldRatingArray& ratings,
                                        bool& indexReverse, bool mayCreate) {
  indexReverse = false;
  // Merging: of several entries of one column only the last keeps a place; it takes the
  // data of the best of them (the later one on equal ratings).
  for (size_t i = ratings.size(); i-- > 0;) {
    if (ratings[i].FieldNo == 0) continue;
    size_t best = i;
    for (size_t j = i; j-- > 0;) {
      if (ratings[j].FieldNo != ratings[i].FieldNo) continue;
      if (ratings[j].Rating > ratings[best].Rating) best = j;
    }
    if (best != i) std::swap(ratings[i], ratings[best]);
    for (size_t j = 0; j < i; ++j) {
      if (ratings[j].FieldNo != ratings[i].FieldNo) continue;
      ratings[j].FieldNo = 0;
      ratings[j].Rating = 0;
      ratings[j].LowerBound.reset();
      ratings[j].UpperBound.reset();
    }
  }
  if (ratings.empty()) return -1;
  std::stable_sort(
      ratings.begin(), ratings.end(),
      [](const TQvlFieldRating& a, const TQvlFieldRating& b) { return a.Rating > b.Rating; });
  // The ideal index: the two best-rated columns that can be indexed.
  std::string specification;
  for (size_t i = 0; i < std::min<size_t>(2, ratings.size()) && ratings[i].Rating != 0; ++i) {
    const int16_t fieldNo = ratings[i].FieldNo;
    if (!TQvlRelation::CanIndexColumnType(relation.GetDataType(fieldNo))) continue;
    const std::string name = relation.GetFieldName(fieldNo);
    if (name.find('}') != std::string::npos) continue;
    specification += (specification.empty() ? "${" : ", ${") + name + "}";
  }
  std::unique_ptr<TQvlSortDef> ideal;
  if (specification.empty() || relation.CalcIndexDefinition(specification, false, ideal) < 0 ||
      !ideal)
    return -1;
  bool reverse = false;
  int32_t threshold = RateIndex(*ideal, ratings, reverse) / 2;
  int16_t chosen = -1;
  bool chosenReverse = false;
  for (int32_t n = relation.FirstIndexNo(); n <= relation.LastIndexNo(); ++n) {
    if (!relation.CheckIndexOpen(TQvlIndexNo(n), false)) continue;
    const int32_t score = RateIndex(relation.GetIndexFile(n)->IndexDef(), ratings, reverse);
    if (score > threshold) {
      threshold = score;
      chosen = int16_t(n);
      chosenReverse = reverse;
    }
  }
  if (threshold <= 0) return -1;
  if (chosen >= 0) {
    indexReverse = chosenReverse;
    return chosen;
  }
  TQvlServices* services = relation.Services();
  if (!services || !services->AutoCreateIndexes || !mayCreate) return -1;
  const int16_t created = relation.CreateTempIndex(std::move(ideal));
  return created >= 0 ? created : int16_t(-1);
}

void TQvlSqlCondition::CalculateIndexBounds(TQvlRelation& relation, const TQvlSortDef& sortDef,
                                            TQvlExpressionArray& expressions,
                                            const TQvlFieldRatingArray& ratings) {
  expressions.clear();
  for (int16_t i = 1; i <= sortDef.LevelCount; ++i) {
    const TQvlSortLevel& level = sortDef.Items[size_t(i)];
    auto entry = std::find_if(ratings.begin(), ratings.end(), [&](const TQvlFieldRating& r) {
      return r.FieldNo != 0 && r.FieldNo == level.ColumnNo;
    });
    std::unique_ptr<TQvlExpression> lower, upper;
    if (entry != ratings.end()) {
      if (entry->LowerBound) lower = entry->LowerBound->Clone();
      if (entry->UpperBound) upper = entry->UpperBound->Clone();
    }
    // A missing side stays empty: the key then takes the column type's extreme.
    (void)relation;
    if (level.Descending) std::swap(lower, upper);
    expressions.push_back(std::move(lower));
    expressions.push_back(std::move(upper));
  }
}

namespace {
// The bound's value as the column holds it; false when the column cannot hold it exactly
// (out of its range, cut, rounded): a key of a changed value could cut records off, so
// that side of the range stays open.
bool BoundValue(TQvlExpression& expression, const TQvlDataType* columnType, TQvlDataValue& value) {
  TQvlDataValue computed;
  expression.Calculate(computed);
  const TQvlDataType* type = expression.DataType();
  if (type->IsNull(computed)) {
    // A column without NULLs has no key for it: that side stays open (and the condition,
    // which a NULL never satisfies, decides), without raising and catching per bound.
    if (!columnType->Nullable()) return false;
    columnType->SetNull(value);
    return true;
  }
  if (IsWholeNumber(columnType) && IsWholeNumber(type)) {
    // A whole number beyond the column's range bounds at the column's extreme: no stored
    // value lies beyond it, so the range keeps every row the comparison can find (an
    // equality with such a value reads at most the extreme's rows, not the whole index).
    if (const auto* whole = dynamic_cast<const TQvlIntegerType*>(columnType)) {
      const int64_t n = type->GetInteger(computed);
      if (n < whole->Minimum() || n > whole->Maximum()) {
        columnType->SetInteger(value, n < whole->Minimum() ? whole->Minimum() : whole->Maximum());
        return true;
      }
    }
  }
  try {
    if (columnType->CanConvertFrom(type, true))
      columnType->ConvertFrom(value, computed, type);
    else
      type->ConvertTo(computed, value, columnType);
    return !columnType->IsNull(value) &&
           TQvlDataType::Compare(value, computed, columnType, type, 0) == qcrEqual;
  } catch (const Exception&) {
    return false;
  }
}
} // namespace

void TQvlSqlCondition::CalculateIndexInfo(TQvlRelation& relation, TQvlIndexNo indexNo,
                                          TQvlLongIndexInfo& indexInfo,
                                          const TQvlExpressionArray& expressions, int32_t recNo,
                                          bool indexReverse) {
  relation.CheckIndexOpen(indexNo);
  const TQvlSortDef& def = relation.GetIndexFile(indexNo)->IndexDef();
  std::vector<uint8_t> buffer(size_t(std::max<int32_t>(relation.RecordSize(), 0)));
  const bool lowerKey = (recNo == 1) != indexReverse;
  for (int16_t i = 1; i <= def.LevelCount; ++i) {
    const TQvlSortLevel& level = def.Items[size_t(i)];
    if (level.ColumnNo < 1 || level.ColumnNo > relation.ColumnCount()) continue;
    const TQvlDataType* columnType = relation.GetColumnDef(level.ColumnNo)->DataType;
    // The start of an ascending level is its lowest value, of a descending one its highest.
    const bool lowest = lowerKey != level.Descending;
    const size_t slot = size_t(2 * (i - 1) + (lowerKey ? 0 : 1));
    TQvlExpression* expression = slot < expressions.size() ? expressions[slot].get() : nullptr;
    TQvlDataValue value;
    if (!expression || !BoundValue(*expression, columnType, value)) {
      value = TQvlDataValue();
      if (lowest)
        columnType->GetMinimum(value);
      else
        columnType->GetMaximum(value);
    } else if (const auto* number = dynamic_cast<const TQvlFloatType*>(columnType);
               number && !columnType->IsNull(value)) {
      // Floats compare equal within their precision, keys byte by byte: the range reaches
      // every stored value the comparison finds equal to the bound.
      columnType->SetDouble(value, TQvlFloatType::EqualRangeEnd(columnType->GetDouble(value),
                                                                number->Precision(), !lowest));
    }
    if (relation.SetValue(buffer.data(), level.ColumnNo, value, columnType) < 0)
      throw EQvlEngine(43, {relation.GetFieldName(level.ColumnNo)});
  }
  indexInfo.DateiVerweis = 0;
  if (relation.CalcIndexInfo(buffer.data(), def, recNo, indexInfo) < 0)
    throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
}

int8_t TQvlSqlCondition::FindBestIndexAndBounds(TQvlRltnIdx rltnIdx, uint8_t* rangeLowerBound,
                                                uint8_t* rangeUpperBound) {
  FIndexReverse = false;
  if (!FSearchCondition) return -1;
  TQvlRelation* relation = FExpressionContext.RecordAccess(rltnIdx).GetRelation();
  if (!relation) return -1;
  TQvlTableRatingArray ratings(1);
  ratings[0].RltnIdx = rltnIdx;
  CalculateFieldRatings(FSearchCondition.get(), FExpressionContext.Context(), ratings);
  bool reverse = false;
  const int16_t indexNo = FindBestIndex(*relation, ratings[0].FieldRatings, reverse, !FReadOnce);
  if (indexNo == -1) return -1;
  if (indexNo < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
  relation->CheckIndexOpen(TQvlIndexNo(indexNo));
  TQvlIndexFile* file = relation->GetIndexFile(indexNo);
  TQvlExpressionArray expressions;
  CalculateIndexBounds(*relation, file->IndexDef(), expressions, ratings[0].FieldRatings);
  auto lower = std::make_unique<TQvlLongIndexInfo>();
  auto upper = std::make_unique<TQvlLongIndexInfo>();
  try {
    // The keys bound the range in the index's own order (record numbers ascend under
    // descending levels too), so they are computed as for a forward reading; the reverse
    // mark only tells the reader that the range is best read backwards.
    CalculateIndexInfo(*relation, TQvlIndexNo(indexNo), *lower, expressions, 1, false);
    CalculateIndexInfo(*relation, TQvlIndexNo(indexNo), *upper, expressions, QvlUpperKeyRecNo,
                       false);
  } catch (const std::exception&) {
    // A bound that the column cannot hold (out of its range, not convertible) bounds
    // nothing: the records are then read without an index, which is always right.
    return -1;
  }
  const size_t itemSize = size_t(file->IndSize());
  std::memcpy(rangeLowerBound, lower.get(), itemSize);
  std::memcpy(rangeUpperBound, upper.get(), itemSize);
  FIndexReverse = reverse;
  return int8_t(indexNo);
}

int64_t ForEachKeyInRange(TQvlRelation& relation, TQvlIndexNo indexNo,
                          const TQvlLongIndexInfo& lower, const TQvlLongIndexInfo& upper,
                          const std::function<void(int32_t recNo)>& visit) {
  relation.CheckIndexOpen(indexNo);
  const TQvlSortDef& def = relation.GetIndexFile(indexNo)->IndexDef();
  auto key = std::make_unique<TQvlLongIndexInfo>();
  int64_t read = 0;
  for (int16_t r = relation.FindSortInfo(indexNo, lower, *key); r > 0;
       r = relation.FindNextIndexInfo(indexNo, *key) == 0 ? 1 : 0) {
    bool unique = true;
    if (relation.IndexLess(reinterpret_cast<const uint8_t*>(&upper),
                           reinterpret_cast<const uint8_t*>(key.get()), unique, 0, def))
      break;
    ++read;
    visit(key->DateiVerweis);
  }
  return read;
}

// ---- factories -------------------------------------------------------------------------

TQvlRelationFinder SessionRelationFinder(int16_t sessionHdl) {
  return [sessionHdl](TQvlRltnIdx rltnIdx) -> TQvlRelation* {
    if (!RelationList().IsValidRelation(sessionHdl, rltnIdx)) return nullptr;
    return RelationList().GetSessionRelation(sessionHdl, rltnIdx);
  };
}

void RegisterSqlExpressionFactories(TQvlServices& services, TQplContext* context,
                                    TQplDbEnvironment* environment) {
  TQvlCalculationFactory previousCalculation = services.OnCreateCalculation;
  TQvlConditionFactory previousCondition = services.OnCreateCondition;
  const TQvlRelationFinder finder = SessionRelationFinder(services.SessionHdl());
  auto refuse = [](const std::string&) { throw EQvlEngine(187, {"QuorvelPL expressions"}); };
  services.OnCreateCalculation =
      [=](TQvlExpressionSyntax kind,
          const std::string& source) -> std::unique_ptr<TQvlCalculation> {
    if (kind != tesQuorvelSQL) {
      if (!previousCalculation) refuse(source);
      return previousCalculation(kind, source);
    }
    if (context) return std::make_unique<TQvlSqlCalculation>(source, context, environment);
    return std::make_unique<TQvlSqlCalculation>(source, finder);
  };
  services.OnCreateCondition = [=](TQvlExpressionSyntax kind,
                                   const std::string& source) -> std::unique_ptr<TQvlCondition> {
    if (kind != tesQuorvelSQL) {
      if (!previousCondition) refuse(source);
      return previousCondition(kind, source);
    }
    if (context) return std::make_unique<TQvlSqlCondition>(source, context, environment);
    return std::make_unique<TQvlSqlCondition>(source, finder);
  };
}

// ---- the language's database and cursor classes --------------------------------------

TQplCursorClass::TQplCursorClass() : TQplClass("Cursor", "Kursor", nullptr, false) {
  AddProcedure(std::make_unique<TQplBuiltInProcedure>(100, "Begin", nullptr, 0, ""));
  AddProcedure(std::make_unique<TQplBuiltInProcedure>(
      101, "Next", TQvlDataType::GetQuorvelPLDataType(qctBoolean), 0, ""));
}

TQplCursorClass::TQplCursorClass(const std::string& englishName, bool isDefault,
                                 const TQplClass* baseClass, const std::string& germanName)
    : TQplClass(englishName, germanName, baseClass, isDefault) {}

std::unique_ptr<TQplObject> TQplCursorClass::CreateObject() const {
  return std::make_unique<TQplCursorObject>(this, nullptr);
}

std::unique_ptr<TQplObject> TQplDatabaseClass::CreateObject() const {
  return std::make_unique<TQplDatabaseObject>(this);
}
