// The aggregate functions of SQL: COUNT, SUM, AVG, MIN, MAX, FIRST and LAST, their result
// types and their running values over a group of rows.
#include "QvlSqlExpressions.h"

#include "QvlColumnAccess.h"
#include "QvlNumericTypes.h"
#include "QvlRelation.h"
#include "QvlSqlParser.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// FSumScale is the index here, and PrepareAggregate clamps it to 0..9, so a wider clamp needs more
// entries.
constexpr double Pow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// Neumaier's compensated addition: the rounding error of each step is kept apart.
void AddCompensated(double& sum, double& compensation, double x) {
  const double t = sum + x;
  // The larger operand must come first: with sum 1e16 and x 1, t rounds back to 1e16, and (1e16 -
  // t) + 1 puts the lost 1 into compensation.
  if (std::fabs(sum) >= std::fabs(x))
    compensation += (sum - t) + x;
  else
    compensation += (x - t) + sum;
  sum = t;
}

[[noreturn]] void RaiseSumOverflow(const TQvlDataType* type) {
  throw EQvlEngine(81, {"SUM", type ? type->SqlName() : std::string("BIGINT"),
                        "-9223372036854775808", "9223372036854775807"});
}

// The largest and smallest whole number a 64-bit sum may total.
constexpr __int128 MaxSum = INT64_MAX;
constexpr __int128 MinSum = INT64_MIN;

} // namespace

// Gives -1, 0 or 1 for sorting DISTINCT values and for finding repeats; both uses need the same
// order, or equal values would not stand side by side. Floats are compared by their exact double
// value instead of through Compare.
int DistinctOrder(const TQvlDataValue& a, const TQvlDataValue& b, const TQvlDataType* type) {
  if (type->ColumnType() == qctFloat) {
    const double x = type->GetDouble(a), y = type->GetDouble(b);
    return x < y ? -1 : y < x ? 1 : 0;
  }
  const int order = TQvlDataType::Compare(a, b, type, type, 0);
  return order == qcrLess ? -1 : order == qcrGreater ? 1 : 0;
}

// Settles result type and scale and clears the running state, so it must run before the first row
// is accumulated. A function left without FResultType makes CalculateAggregate throw.
void TSqlStdFunction::PrepareAggregate() {
  if (FArgumentList.size() != 1) throw ESqlCommand(41, TQvlArgs{});
  const TQvlDataType* argument = FArgumentList[0]->DataType();
  if (!argument) throw ESqlCommand(144, {GetSqlText()});
  const int16_t code = argument->ColumnType();
  switch (FSqlFunction) {
  case sftCount:
    // COUNT is the one result that is not nullable: a group without values counts 0, where the
    // other functions give null.
    FResultType = TQvlDataType::GetDataType(qctLongInt, false, int16_t(6));
    break;
  case sftAvg:
    if (!TQvlDataType::IsNumericCode(code)) throw EQvlEngine(44, {"AVG"});
    FResultType = TQvlDataType::GetDataType(qctFloat, true, int16_t(6));
    break;
  case sftSum:
    // Record ids and links are refused even where their codes pass as integers.
    if (TQvlDataType::IsIntegerCode(code) && code != qctRecordId && code != qctLink)
      FResultType = TQvlDataType::GetDataType(qctInt64, true, int16_t(6));
    else if (code == qctFloat)
      FResultType = argument->GetNullableType(true)->GetLevelType(6);
    else
      throw EQvlEngine(44, {"SUM"});
    break;
  default: // MAX, MIN, FIRST, LAST
    FResultType = argument->GetNullableType(true);
    break;
  }
  FSumScale = 0;
  // The scale says how many decimals the exact sum keeps: with scale 2, 12.34 enters IntSum as
  // 1234. Negative scales become 0 and those above 9 become 9.
  if (code == qctFloat)
    FSumScale = std::clamp<int16_t>(static_cast<const TQvlFloatType*>(argument)->Scale(), 0, 9);
  ResetState(FState);
  // The argument may have changed, so an old plan must go. Accumulate and CountsEveryRow plan
  // again when they find the state Unplanned.
  FArgumentPlan = TArgumentPlan();
}

void TSqlStdFunction::ResetState(TAggregateState& state) const {
  state = TAggregateState();
}

// Accepts an expression that is one simple factor of the same type as the whole; anything else
// must be calculated.
bool TSqlColumnRead::Plan(TQvlExpression& expression) {
  FType = nullptr;
  auto* factor = expression.IsSingleFactor()
                     ? SyntaxNodeAs<TQvlSimpleFactor>(expression.FirstFactor())
                     : nullptr;
  return factor && factor->DataType() == expression.DataType() && Plan(*factor);
}

// Accepts a plain, unnegated column that has an accessor and a known definition. On failure FType
// stays null, and on success it is the type of the column as stored.
bool TSqlColumnRead::Plan(TQvlSimpleFactor& factor) {
  FType = nullptr;
  const TQvlDataType* type = factor.DataType();
  if (factor.Kind() != sftColumn || factor.Sign() == sfsMinus || !type || !factor.Accessor())
    return false;
  TQvlRelation* relation = factor.Accessor()->GetRelation();
  const TQvlColumnDef* column = relation ? relation->GetColumnDef(factor.FieldNo()) : nullptr;
  // The factor may carry the nullable form of the column's type; any other difference would need a
  // conversion, which a direct read does not make.
  if (!column || !column->DataType ||
      (type != column->DataType && type != column->DataType->GetNullableType(true)))
    return false;
  // A bare pointer into the expression tree: the plan must not outlive that tree.
  FFactor = &factor;
  FType = column->DataType;
  return true;
}

// Returns scratch when it refers to the column of the current record, or null when the caller must
// calculate the argument instead. The accessor is asked for again at each read.
const TQvlDataValue* TSqlColumnRead::Read(TQvlDataValue& scratch) const {
  // A reference is made only where the record holds the column laid out as FType.
  TQvlRecordAccess* accessor = FFactor->Accessor();
  return accessor && accessor->GetColumnReference(FFactor->FieldNo(), scratch, FType) ? &scratch
                                                                                        : nullptr;
}

void TSqlStdFunction::PlanArgument() {
  TArgumentPlan& plan = FArgumentPlan;
  // General is set first, so that each early return below leaves the argument to full calculation.
  plan.State = TArgumentPlan::General;
  if (FDistinctAggregate || FArgumentList.size() != 1 || !FResultType) return;
  const bool extreme = FSqlFunction == sftMax || FSqlFunction == sftMin;
  if (FSqlFunction != sftCount && FSqlFunction != sftSum && FSqlFunction != sftAvg && !extreme)
    return;
  TQvlExpression& argument = *FArgumentList[0];
  // COUNT(*) is COUNT of a bare literal that is never null: every row counts.
  auto* literal =
      argument.IsSingleFactor() ? SyntaxNodeAs<TQvlSimpleFactor>(argument.FirstFactor()) : nullptr;
  // A literal has no column to read, so it ends here either way: Counted for COUNT of a value that
  // is not null, General for the rest.
  if (literal && literal->Kind() == sftLiteral) {
    const TQvlDataValue& value = literal->LiteralData();
    if (FSqlFunction == sftCount && literal->Sign() != sfsMinus && literal->DataType() &&
        literal->DataType() == argument.DataType() && !TQvlDataType::IsEmpty(value) &&
        !literal->DataType()->IsNull(value))
      plan.State = TArgumentPlan::Counted;
    return;
  }
  if (!plan.Operand.Plan(argument)) return;
  const TQvlDataType* type = plan.Operand.Type();
  // A direct read needs a number layout, so COUNT of a text column, for example, stays with the
  // general way.
  const TQvlNumericType* number = dynamic_cast<const TQvlIntegerType*>(type);
  if (!number) number = dynamic_cast<const TQvlFloatType*>(type);
  if (!number) return;
  plan.Layout = number->NumberLayout();
  // MAX and MIN of floats keep to the general comparison.
  if (extreme && plan.Layout.Code == qctFloat) return;
  plan.State = TArgumentPlan::Column;
}

// Returns true when the row is dealt with, and false when Accumulate must take it the general way.
// Each false return comes before the state is touched; otherwise the row would be counted twice.
bool TSqlStdFunction::AccumulatePlanned(TAggregateState& state) {
  TQvlDataValue scratch;
  const TQvlDataValue* value = FArgumentPlan.Operand.Read(scratch);
  if (!value) return false;
  const TQvlNumberLayout& layout = FArgumentPlan.Layout;
  const uint8_t* field = value->Field();
  // A null counts as dealt with: it adds nothing and needs no second look.
  if (layout.IsNull(field)) return true;
  if (FSqlFunction == sftMax || FSqlFunction == sftMin) {
    // Whole numbers only (floats are not planned): the kept value is compared as a number.
    const TQvlDataType* type = FArgumentList[0]->DataType();
    if (!TQvlDataType::IsEmpty(state.Value)) {
      const int64_t x = layout.Integer(field), kept = type->GetInteger(state.Value);
      // An equal number leaves the kept value in place and saves an assignment.
      if (FSqlFunction == sftMax ? x <= kept : x >= kept) return true;
    }
    TQvlDataValue fresh;
    // The stored value is turned into the argument's type, because GetInteger above and ValueOf
    // later read state.Value as that type. ValueSeq is not set here, since MergeState compares it
    // for FIRST and LAST alone.
    type->Assign(fresh, *value, FArgumentPlan.Operand.Type());
    state.Value = std::move(fresh);
    return true;
  }
  if (layout.Code != qctFloat) {
    if (FSqlFunction == sftCount)
      ++state.Count;
    else
      AddInteger(state, layout.Integer(field));
    return true;
  }
  // A stored float that is not finite is an error of the general way, counted or added.
  const double x = layout.Double(field);
  if (!std::isfinite(x)) return false;
  if (FSqlFunction == sftCount)
    ++state.Count;
  else
    AddFloat(state, x);
  return true;
}

// True means that each Accumulate call would add one to the count, whatever the row holds.
bool TSqlStdFunction::CountsEveryRow() {
  if (FArgumentPlan.State == TArgumentPlan::Unplanned) PlanArgument();
  return FSqlFunction == sftCount && FArgumentPlan.State == TArgumentPlan::Counted;
}

// Takes one row by the cheapest way the plan allows: a bare count, a direct column read, or full
// calculation. The seq is the row's place, by which MergeState later picks FIRST and LAST.
void TSqlStdFunction::Accumulate(TAggregateState& state, int64_t seq) {
  if (FArgumentPlan.State == TArgumentPlan::Unplanned) PlanArgument();
  if (FArgumentPlan.State == TArgumentPlan::Counted) {
    ++state.Count;
    return;
  }
  if (FArgumentPlan.State == TArgumentPlan::Column && AccumulatePlanned(state)) return;
  TQvlExpression& argument = *FArgumentList[0];
  const TQvlDataType* type = argument.DataType();
  TQvlRltnIdxSet rltnIdxs;
  TQvlDataValue scratch;
  const TQvlDataValue& value = argument.CalculateInPlace(scratch, rltnIdxs);
  if (type->IsNull(value)) return; // nulls take no part in any aggregate
  // DISTINCT merely collects here, repeats included, so memory grows with the number of non-null
  // rows. CalculateAggregate drops the repeats.
  if (FDistinctAggregate) {
    TQvlDataValue fresh;
    type->Assign(fresh, value, type);
    state.Distinct.push_back(std::move(fresh));
    return;
  }
  AccumulateValue(state, value, seq);
}

// Adds one value to any state, not just FState, which lets CalculateAggregate replay DISTINCT
// values into a state of its own. The caller must have sorted out nulls.
void TSqlStdFunction::AccumulateValue(TAggregateState& state, const TQvlDataValue& value,
                                      int64_t seq) const {
  const TQvlDataType* type = FArgumentList[0]->DataType();
  // The new value is built before the old one is replaced, so an exception in Assign leaves the
  // state as it was.
  auto keep = [&] {
    TQvlDataValue fresh;
    type->Assign(fresh, value, type);
    state.Value = std::move(fresh);
    state.ValueSeq = seq;
  };
  switch (FSqlFunction) {
  case sftCount:
    ++state.Count;
    break;
  case sftMax:
  case sftMin: {
    // Empty means that no value has come yet, which is not the same as a null value.
    if (TQvlDataType::IsEmpty(state.Value)) {
      keep();
      break;
    }
    // The order tells how the kept value stands to the new one: MAX replaces a smaller one, MIN a
    // greater one.
    const int order = TQvlDataType::Compare(state.Value, value, type, type, 0);
    if (FSqlFunction == sftMax ? order <= qcrLess : order == qcrGreater) keep();
    break;
  }
  case sftFirst:
    // The first call wins here, whatever its seq; seq matters when states are merged.
    if (TQvlDataType::IsEmpty(state.Value)) keep();
    break;
  case sftLast:
    keep();
    break;
  case sftSum:
  case sftAvg:
    if (type->ColumnType() != qctFloat)
      AddInteger(state, type->GetInteger(value));
    else
      AddFloat(state, type->GetDouble(value));
    break;
  default:
    break;
  }
}

void TSqlStdFunction::AddInteger(TAggregateState& state, int64_t x) const {
  // 128 bits hold the sum of any number of rows a table can have: a part sum beyond 64
  // bits is no error while the total comes back into range.
  ++state.Count;
  state.IntSum += x;
}

// Keeps two sums side by side: a compensated double sum, and an exact whole-number sum in units of
// 10^-scale for as long as the values allow it.
void TSqlStdFunction::AddFloat(TAggregateState& state, double x) const {
  ++state.Count;
  AddCompensated(state.FloatSum, state.Compensation, x);
  if (state.ScaledValid) {
    // Exact while the value is a whole multiple of 10^-scale (within the float's own
    // rounding) and the sum stays inside 64 bits.
    const double scaled = x * Pow10[FSumScale];
    // With scale 2, 1.15 scales to just under 115 and counts as 115. But 1.005 scales to about
    // 100.5, too far from a whole number, so ScaledValid goes false and stays so for the whole
    // group.
    const double whole = std::nearbyint(scaled);
    // The limit of 9.0e18 lies below the largest 64-bit integer, about 9.22e18, so the cast of
    // whole cannot overflow.
    if (!std::isfinite(scaled) || std::fabs(whole) > 9.0e18 ||
        std::fabs(scaled - whole) > 1e-9 * std::max(1.0, std::fabs(scaled)))
      state.ScaledValid = false;
    else
      state.IntSum += int64_t(whole);
  }
}

// Tells whether both functions would build the same sums from the same rows, as SUM(x) and AVG(x)
// do, so that one state can serve both through CopySums. The scales must agree because IntSum is
// counted in units of the scale.
bool TSqlStdFunction::SumsAlike(const TSqlStdFunction& other) const {
  const auto summing = [](const TSqlStdFunction& f) {
    return (f.FSqlFunction == sftSum || f.FSqlFunction == sftAvg) && !f.FDistinctAggregate &&
           f.FArgumentList.size() == 1 && f.FResultType;
  };
  if (!summing(*this) || !summing(other) || FSumScale != other.FSumScale) return false;
  TQvlExpression& mine = *FArgumentList[0];
  TQvlExpression& theirs = *other.FArgumentList[0];
  TSqlColumnRead a, b;
  return mine.DataType() == theirs.DataType() && a.Plan(mine) && b.Plan(theirs) &&
         a.Type() == b.Type() && mine.SqlText() == theirs.SqlText();
}

// Copies just what SUM and AVG read; Value, ValueSeq and the DISTINCT list of the target stay as
// they are.
void TSqlStdFunction::CopySums(TAggregateState& into, const TAggregateState& from) {
  into.Count = from.Count;
  into.IntSum = from.IntSum;
  into.ScaledValid = from.ScaledValid;
  into.FloatSum = from.FloatSum;
  into.Compensation = from.Compensation;
}

// Joins the states of two parts of one group. The from state is used up: its values are moved out,
// so it must not be read as a result afterwards.
void TSqlStdFunction::MergeState(TAggregateState& into, TAggregateState& from) const {
  const TQvlDataType* type = FArgumentList[0]->DataType();
  if (FDistinctAggregate) {
    for (TQvlDataValue& v : from.Distinct)
      into.Distinct.push_back(std::move(v));
    from.Distinct.clear();
    return;
  }
  switch (FSqlFunction) {
  case sftCount:
    into.Count += from.Count;
    break;
  case sftMax:
  case sftMin:
  case sftFirst:
  case sftLast: {
    if (TQvlDataType::IsEmpty(from.Value)) break;
    bool take = TQvlDataType::IsEmpty(into.Value);
    if (!take) {
      if (FSqlFunction == sftFirst)
        take = from.ValueSeq < into.ValueSeq;
      else if (FSqlFunction == sftLast)
        take = from.ValueSeq > into.ValueSeq;
      else {
        const int order = TQvlDataType::Compare(into.Value, from.Value, type, type, 0);
        take = FSqlFunction == sftMax ? order <= qcrLess : order == qcrGreater;
      }
    }
    if (take) {
      into.Value = std::move(from.Value);
      into.ValueSeq = from.ValueSeq;
    }
    break;
  }
  case sftSum:
  case sftAvg:
    into.Count += from.Count;
    into.IntSum += from.IntSum;
    if (type->ColumnType() != qctFloat) break;
    AddCompensated(into.FloatSum, into.Compensation, from.FloatSum);
    // The collected error of the other part is added as a term of its own, so its low digits are
    // not lost.
    AddCompensated(into.FloatSum, into.Compensation, from.Compensation);
    // One inexact part makes the whole inexact; ValueOf then uses the double sum.
    into.ScaledValid = into.ScaledValid && from.ScaledValid;
    break;
  default:
    break;
  }
}

void TSqlStdFunction::CalculateAggregate(TQvlDataValue& result) {
  if (!FResultType) throw ESqlCommand(46, TQvlArgs{});
  if (!FDistinctAggregate) {
    ValueOf(FState, result);
    return;
  }
  // DISTINCT: the values sorted, each value taken once by the plain rules; values are
  // alike as SELECT DISTINCT and GROUP BY find them, whatever order the rows came in.
  const TQvlDataType* type = FArgumentList[0]->DataType();
  std::vector<TQvlDataValue>& values = FState.Distinct;
  std::sort(values.begin(), values.end(), [&](const TQvlDataValue& x, const TQvlDataValue& y) {
    return DistinctOrder(x, y, type) < 0;
  });
  // A fresh state takes the replay, so FState keeps its list and a second call gives the same
  // result.
  TAggregateState plain;
  const TQvlDataValue* previous = nullptr;
  int64_t seq = 0;
  for (const TQvlDataValue& v : values) {
    // Values 5, 3, 5, 3 are sorted to 3, 3, 5, 5 and reduced to 3 and 5: COUNT gives 2 and SUM 8.
    // FIRST and LAST thus give the smallest and the largest value.
    if (previous && DistinctOrder(*previous, v, type) == 0) continue;
    AccumulateValue(plain, v, ++seq);
    previous = &v;
  }
  ValueOf(plain, result);
}

void TSqlStdFunction::ValueOf(const TAggregateState& state, TQvlDataValue& result) const {
  const TQvlDataType* argType = FArgumentList[0]->DataType();
  TQvlDataValue value;
  switch (FSqlFunction) {
  case sftCount:
    FResultType->SetInteger(value, state.Count);
    break;
  case sftSum:
  case sftAvg: {
    // No non-null value came in: SUM and AVG are null, not 0.
    if (state.Count == 0) {
      FResultType->SetNull(value);
      break;
    }
    const bool isFloat = argType->ColumnType() == qctFloat;
    // An exact sum (whole numbers, or whole multiples of 10^-scale) is divided once, so the
    // result is the correctly rounded decimal.
    const bool exact = !isFloat || state.ScaledValid;
    const double unit = isFloat ? Pow10[FSumScale] : 1;
    if (FSqlFunction == sftAvg) {
      // With scale 2, the values 0.10, 0.20 and 0.30 give IntSum 60 and 60 / (3 * 100) = 0.2, free
      // of the error of adding the doubles.
      FResultType->SetDouble(value,
                             exact ? double(state.IntSum) / (double(state.Count) * unit)
                                   : (state.FloatSum + state.Compensation) / double(state.Count));
    } else if (!isFloat) {
      // The range is checked on the final total alone, so the order of the rows cannot cause an
      // overflow error.
      if (state.IntSum > MaxSum || state.IntSum < MinSum) RaiseSumOverflow(FResultType);
      FResultType->SetInteger(value, int64_t(state.IntSum));
    } else {
      FResultType->SetDouble(value, exact ? double(state.IntSum) / unit
                                          : state.FloatSum + state.Compensation);
    }
    break;
  }
  default:
    if (TQvlDataType::IsEmpty(state.Value))
      FResultType->SetNull(value);
    else
      FResultType->Assign(value, state.Value, argType);
    break;
  }
  result = std::move(value);
}

void TSqlStdFunction::ResetAggregations() {
  for (auto& argument : FArgumentList)
    argument->ResetAggregations();
  if (GetIsAggregation()) ResetState(FState);
}

// An aggregate calculates its own argument for the current row. Any other function passes the call
// on, so that in F(SUM(x)) the inner SUM sees each row.
void TSqlStdFunction::CalcAggregations() {
  if (GetIsAggregation()) {
    // A constant seq is enough here, because rows go straight into FState and AccumulateValue goes
    // by the order of calls.
    Accumulate(FState, 0);
    return;
  }
  for (auto& argument : FArgumentList)
    argument->CalcAggregations();
}
