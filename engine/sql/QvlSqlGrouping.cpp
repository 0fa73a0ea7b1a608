#include "QvlSqlGrouping.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "QvlAccessor.h"
#include "QvlAccessorSet.h"
#include "QvlBaseTable.h"
#include "QvlCatalog.h"
#include "QvlIndexFile.h"
#include "QvlIndexKeys.h"
#include "QvlQueryPlan.h"
#include "QvlRecordBatches.h"
#include "QvlResultSet.h"
#include "QvlServices.h"
#include "QvlSqlCommand.h"
#include "QvlSqlExpressions.h"
#include "hvBytes.h"
#include "hvDateUtils.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

size_t TQvlSqlGrouping::MaxHashGroups = size_t(1) << 18;

namespace {

// The aggregate calls of a tree; the walk does not go below them (an aggregate's argument
// is evaluated per row by the aggregate itself) nor into sub-queries.
class TAggregateCollector : public TQvlSyntaxNodeVisitor {
public:
  bool PerformOperation(TQvlSyntaxNode& node) override {
    if (auto* f = SyntaxNodeAs<TSqlStdFunction>(&node); f && f->GetIsAggregation()) {
      if (std::find(Found.begin(), Found.end(), f) == Found.end()) Found.push_back(f);
      return false;
    }
    return SyntaxNodeAs<TQvlSqlSubQueryComparison>(&node) == nullptr;
  }
  std::vector<TSqlStdFunction*> Found;
};

class TSubQueryFinder : public TQvlSyntaxNodeVisitor {
public:
  bool PerformOperation(TQvlSyntaxNode& node) override {
    if (SyntaxNodeAs<TQvlSqlSubQueryComparison>(&node)) Found = true;
    return !Found;
  }
  bool Found = false;
};

std::string ElementText(const TQvlSqlSelectElement& element) {
  if (element.IsScalarExpression()) return element.ScalarExpression()->SqlText();
  return element.TableName().empty() ? std::string("*") : element.TableName() + ".*";
}

bool IsAggregatedElement(const TQvlSqlSelectElement& element) {
  return element.IsScalarExpression() && element.ScalarExpression()->IsAggregated();
}

// Columns whose values live in block files: a group row leaves them empty.
bool IsLongColumn(int16_t columnType) {
  return columnType == qctMemo || columnType == qctBlob || columnType == qctRelation ||
         columnType == qctWideMemo;
}

// The key bytes of a record over a sort definition, record-number part included (0), in
// the layout the relation's key comparisons read.
struct TKeyBuffer {
  explicit TKeyBuffer(const TQvlSortDef& def)
      : Def(def), Slot(size_t(def.Size()) + sizeof(int32_t)), Info(new TQvlLongIndexInfo) {}
  // Computes the key of rec; raises the relation's recorded error when it cannot.
  std::string_view Compute(TQvlRelation& relation, const uint8_t* rec) {
    std::memset(reinterpret_cast<uint8_t*>(Info.get()), 0, Slot);
    if (relation.CalcIndexInfo(rec, Def, 0, *Info) < 0)
      throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
    Info->DateiVerweis = 0;
    return Buffer();
  }
  // The key computed last.
  std::string_view Buffer() const { return {reinterpret_cast<const char*>(Info.get()), Slot}; }
  const TQvlSortDef& Def;
  size_t Slot;
  std::unique_ptr<TQvlLongIndexInfo> Info;
};

// The range of a whole-number type's values: false for a type the plan does not take.
bool IntegerRange(const TQvlDataType* type, int64_t& low, int64_t& high) {
  switch (type ? type->ColumnType() : int16_t(0)) {
  case qctByte:
    low = 0;
    high = 255;
    return true;
  case qctInt16:
    low = INT16_MIN;
    high = INT16_MAX;
    return true;
  case qctLongInt:
    low = INT32_MIN;
    high = INT32_MAX;
    return true;
  case qctInt64:
    low = INT64_MIN;
    high = INT64_MAX;
    return true;
  default:
    return false;
  }
}

// A whole-number expression computed straight from the current records, for a grouping
// key that is computed per row: integer literals, bare integer columns, EXTRACT of the
// year, month or day of a bare date column, parenthesised parts and minus signs, joined by
// +, - and *. The steps go in the expression's own order; every step's value is checked
// against the range of the type the expression gives that step, so a value its own
// arithmetic would wrap, and any NULL operand, is left to the expression (Evaluate answers
// false): when the plan answers, its number is exactly the expression's.
class TIntegerPlan {
public:
  // The plan of an expression; null when some part is not of the kinds above.
  static std::unique_ptr<TIntegerPlan> Make(TQvlExpression& expression) {
    auto plan = std::make_unique<TIntegerPlan>();
    return plan->Sum(expression, plan->FRoot) ? std::move(plan) : nullptr;
  }
  bool Evaluate(int64_t& result) { return Evaluate(FRoot, result); }

private:
  enum TKind : uint8_t { Literal, Column, Extract, Nested };
  struct TSum;
  struct TStep {
    TKind Kind = Literal;
    bool Negated = false;
    int64_t Value = 0;                   // Literal
    TSqlColumnRead Read;                 // Column, or the date column of Extract
    TQvlNumberLayout Layout;             // Column
    TFunctionId Part = sftNone;          // Extract
    int16_t Nest = -1;                   // Nested: the index of its sum
    int64_t Low = 0, High = 0;           // the operand's range (its sign applied)
    TQvlDataBinaryOperator Op = dboPlus; // the operator joining it to the value before
    int64_t StepLow = 0, StepHigh = 0;   // the range of the value after joining it
  };
  // Terms: operands joined by *, left to right. Sums: a term, then + or - the rest.
  struct TTerm {
    std::vector<TStep> Steps;
  };
  struct TSum {
    TTerm Term;
    TQvlDataBinaryOperator Op = dboPlus;
    int16_t Rest = -1;
    int64_t Low = 0, High = 0;
  };

  bool Sum(TQvlExpression& expression, TSum& sum) {
    if (!IntegerRange(expression.DataType(), sum.Low, sum.High)) return false;
    if (!Term(*expression.Term(), sum.Term)) return false;
    if (TQvlExpression* rest = expression.Expression()) {
      sum.Op = expression.BinaryOperator();
      if (sum.Op != dboPlus && sum.Op != dboMinus) return false;
      TSum next;
      if (!Sum(*rest, next)) return false;
      FSums.push_back(std::move(next));
      sum.Rest = int16_t(FSums.size() - 1);
    }
    return true;
  }

  bool Term(TQvlTerm& term, TTerm& out) {
    TQvlDataBinaryOperator op = dboMultiply;
    for (TQvlTerm* node = &term; node; node = node->Term()) {
      TStep step;
      if (!Operand(*node->Factor(), step)) return false;
      step.Op = op;
      if (!IntegerRange(node->DataType(), step.StepLow, step.StepHigh)) return false;
      if (node->Term()) {
        op = node->Op();
        if (op != dboMultiply) return false;
      }
      out.Steps.push_back(std::move(step));
    }
    return true;
  }

  bool Operand(TQvlFactor& factor, TStep& step) {
    auto* simple = SyntaxNodeAs<TQvlSimpleFactor>(&factor);
    if (!simple || !IntegerRange(simple->DataType(), step.Low, step.High)) return false;
    step.Negated = simple->Sign() == sfsMinus;
    switch (simple->Kind()) {
    case sftLiteral: {
      const TQvlDataValue& value = simple->LiteralData();
      if (TQvlDataType::IsEmpty(value) || simple->DataType()->IsNull(value)) return false;
      step.Kind = Literal;
      step.Value = simple->DataType()->GetInteger(value);
      return true;
    }
    case sftColumn: {
      // A column's value in place has no sign.
      if (step.Negated || !step.Read.Plan(*simple)) return false;
      const auto* type = dynamic_cast<const TQvlIntegerType*>(step.Read.Type());
      if (!type) return false;
      step.Kind = Column;
      step.Layout = type->NumberLayout();
      return true;
    }
    case sftExpression: {
      if (!simple->Expression()) return false;
      TSum nested;
      if (!Sum(*simple->Expression(), nested)) return false;
      FSums.push_back(std::move(nested));
      step.Kind = Nested;
      step.Nest = int16_t(FSums.size() - 1);
      return true;
    }
    case sftFunction: {
      auto* function = SyntaxNodeAs<TSqlStdFunction>(simple->SqlFunction());
      if (!function || function->ArgumentCount() != 1) return false;
      step.Part = function->SqlFunction();
      if (step.Part != sftExtractYear && step.Part != sftExtractMonth && step.Part != sftExtractDay)
        return false;
      if (!step.Read.Plan(*function->GetArgument(0)) || step.Read.Type()->ColumnType() != qctDate)
        return false;
      step.Kind = Extract;
      return true;
    }
    default:
      return false;
    }
  }

  bool Evaluate(const TSum& sum, int64_t& result) {
    int64_t left;
    if (!Evaluate(sum.Term, left)) return false;
    if (sum.Rest >= 0) {
      int64_t right;
      if (!Evaluate(FSums[size_t(sum.Rest)], right)) return false;
      left = Wrapped(left, right, sum.Op);
    }
    if (left < sum.Low || left > sum.High) return false;
    result = left;
    return true;
  }

  bool Evaluate(const TTerm& term, int64_t& result) {
    int64_t accumulated = 0;
    for (size_t i = 0; i < term.Steps.size(); ++i) {
      const TStep& step = term.Steps[i];
      int64_t operand;
      if (!Operand(step, operand)) return false;
      accumulated = i == 0 ? operand : Wrapped(accumulated, operand, step.Op);
      if (accumulated < step.StepLow || accumulated > step.StepHigh) return false;
    }
    result = accumulated;
    return true;
  }

  bool Operand(const TStep& step, int64_t& result) {
    int64_t value = 0;
    switch (step.Kind) {
    case Literal:
      value = step.Value;
      break;
    case Column: {
      TQvlDataValue scratch;
      const TQvlDataValue* v = step.Read.Read(scratch);
      if (!v || step.Layout.IsNull(v->Field())) return false;
      value = step.Layout.Integer(v->Field());
      break;
    }
    case Extract: {
      TQvlDataValue scratch;
      const TQvlDataValue* v = step.Read.Read(scratch);
      if (!v || step.Read.Type()->IsNull(*v)) return false;
      const int32_t date = step.Read.Type()->GetDate(*v);
      value = step.Part == sftExtractYear    ? YearOfPackedDate(date)
              : step.Part == sftExtractMonth ? MonthOfPackedDate(date)
                                             : DayOfPackedDate(date);
      break;
    }
    case Nested:
      if (!Evaluate(FSums[size_t(step.Nest)], value)) return false;
      break;
    }
    if (step.Negated) value = Wrapped(0, value, dboMinus);
    if (value < step.Low || value > step.High) return false;
    result = value;
    return true;
  }

  // Two's-complement arithmetic of 64 bits, as the integer types compute.
  static int64_t Wrapped(int64_t a, int64_t b, TQvlDataBinaryOperator op) {
    const uint64_t ua = uint64_t(a), ub = uint64_t(b);
    return int64_t(op == dboPlus ? ua + ub : op == dboMinus ? ua - ub : ua * ub);
  }

  TSum FRoot;
  std::vector<TSum> FSums; // nested and rest sums, referred to by index
};

// The groups of one execution, kept flat: a group is its number. The probe bytes of all
// groups lie in one buffer, the keys in slots of one size in another; the aggregates' states
// in chunks of 64 groups (below the size the allocator maps afresh) and the record numbers of each
// group's last row in a vector, one entry per group and aggregate (relation). Twenty thousand
// groups then cost a few allocations, not a hundred thousand.
class TGroupTable {
public:
  using TState = TSqlStdFunction::TAggregateState;
  TGroupTable(size_t aggregates, size_t rowWidth, size_t keySlot)
      : FAggregates(aggregates), FRowWidth(rowWidth), FKeySlot(keySlot) {}
  size_t Count() const { return FHashes.size(); }
  // A new group with these probe bytes, hash and key (keySlot bytes, or none): its number.
  size_t Add(std::string_view probe, size_t hash, std::string_view key) {
    FProbeAt.push_back(FProbes.size());
    FProbes.append(probe);
    FHashes.push_back(hash);
    FKeys.append(key);
    FKeys.resize(FHashes.size() * FKeySlot, '\0');
    // States are made in chunks of groups that never move: a state is large, and moving
    // every state at each growth cost more than the rows' own work.
    if (FAggregates > 0 && ChunkOf(FHashes.size() - 1) == FStates.size())
      FStates.push_back(std::make_unique<TState[]>(ChunkSize(FStates.size()) * FAggregates));
    FRows.resize(FRows.size() + FRowWidth, 0);
    FSeqs.push_back(0);
    return FHashes.size() - 1;
  }
  std::string_view Probe(size_t g) const {
    const size_t end = g + 1 < FProbeAt.size() ? FProbeAt[g + 1] : FProbes.size();
    return std::string_view(FProbes).substr(FProbeAt[g], end - FProbeAt[g]);
  }
  size_t Hash(size_t g) const { return FHashes[g]; }
  const uint8_t* Key(size_t g) const {
    return reinterpret_cast<const uint8_t*>(FKeys.data()) + g * FKeySlot;
  }
  uint8_t* Key(size_t g) { return reinterpret_cast<uint8_t*>(FKeys.data()) + g * FKeySlot; }
  TState* States(size_t g) {
    if (FAggregates == 0) return nullptr;
    const size_t chunk = ChunkOf(g);
    return FStates[chunk].get() + (g - ChunkStart(chunk)) * FAggregates;
  }
  int32_t* LastRow(size_t g) { return FRows.data() + g * FRowWidth; }
  int64_t& LastSeq(size_t g) { return FSeqs[g]; }

private:
  size_t FAggregates, FRowWidth, FKeySlot;
  std::string FProbes;
  std::vector<size_t> FProbeAt;
  std::vector<size_t> FHashes;
  std::string FKeys;
  // The first ChunkGroups groups take chunks of 1, 1, 2, 4 ... ChunkGroups / 2 groups, every
  // later chunk ChunkGroups: the one group of a plain aggregate makes one state per
  // aggregate, not a full chunk of them.
  static constexpr size_t ChunkGroups = 64;
  static constexpr size_t FirstFullChunk = std::bit_width(ChunkGroups); // its groups' chunk
  static size_t ChunkOf(size_t g) {
    return g < ChunkGroups ? size_t(std::bit_width(g)) : FirstFullChunk - 1 + g / ChunkGroups;
  }
  static size_t ChunkStart(size_t chunk) {
    return chunk == 0                ? 0
           : chunk < FirstFullChunk ? size_t(1) << (chunk - 1)
                                    : (chunk + 1 - FirstFullChunk) * ChunkGroups;
  }
  static size_t ChunkSize(size_t chunk) {
    return chunk == 0 ? 1 : chunk < FirstFullChunk ? size_t(1) << (chunk - 1) : ChunkGroups;
  }
  std::vector<std::unique_ptr<TState[]>> FStates;
  std::vector<int32_t> FRows;
  std::vector<int64_t> FSeqs;
};

// Groups by their probe bytes: open addressing over a power-of-two table of slots of 8 bytes
// (32 bits of the hash, the group's number), kept at most three quarters full. The table is
// the one structure every row reads at a place of its own: small slots keep it in the cache
// (a few thousand groups take 64 KiB), a look-up mostly reads one slot and compares the bytes
// of one group.
class TProbeIndex {
public:
  explicit TProbeIndex(const TGroupTable& groups) : FGroups(groups), FSlots(64) {}
  // The group of these probe bytes; -1 when there is none yet.
  int64_t Find(std::string_view probe, size_t hash) const {
    const uint32_t tag = Tag(hash);
    for (size_t i = hash & (FSlots.size() - 1);; i = (i + 1) & (FSlots.size() - 1)) {
      const TSlot& slot = FSlots[i];
      if (slot.Group == 0) return -1;
      if (slot.Tag == tag && FGroups.Probe(slot.Group - 1) == probe) return slot.Group - 1;
    }
  }
  // Group n (below 2^32 - 1), not in the index yet, whose hash is hash.
  void Add(size_t n, size_t hash) {
    if ((FCount + 1) * 4 > FSlots.size() * 3) Grow();
    Place(uint32_t(n + 1), Tag(hash), hash);
    ++FCount;
  }

private:
  struct TSlot {
    uint32_t Tag = 0;
    uint32_t Group = 0; // number + 1; 0: free
  };
  // The hash's high bits: the low ones choose the slot.
  static uint32_t Tag(size_t hash) { return uint32_t(uint64_t(hash) >> 32) ^ uint32_t(hash); }
  void Place(uint32_t group, uint32_t tag, size_t hash) {
    size_t i = hash & (FSlots.size() - 1);
    while (FSlots[i].Group != 0)
      i = (i + 1) & (FSlots.size() - 1);
    FSlots[i] = {tag, group};
  }
  void Grow() {
    std::vector<TSlot> old(FSlots.size() * 2);
    old.swap(FSlots);
    for (const TSlot& slot : old)
      if (slot.Group != 0) Place(slot.Group, slot.Tag, FGroups.Hash(slot.Group - 1));
  }
  const TGroupTable& FGroups;
  std::vector<TSlot> FSlots;
  size_t FCount = 0;
};

// The order of a key of one text level as the relation's key comparison has it, for a sort:
// the same comparison of the part (its type, the column's size, null indicator, collation
// and options, the table's level, descending), with each key's part length found once.
class TTextLevelOrder {
public:
  // Null for a key of another kind.
  static std::unique_ptr<TTextLevelOrder> Make(const TQvlRelation& relation,
                                               const TQvlSortDef& def) {
    const TQvlKeyOrder& order = relation.KeyOrder();
    if (def.IsCalculated || def.LevelCount != 1 || def.Size() <= 0 || !order.Columns)
      return nullptr;
    const TQvlSortLevel& level = def.Items[1];
    const int32_t columns = order.Columns->Count();
    if ((level.ColumnType != qctString && level.ColumnType != qctWideString) ||
        level.ColumnNo < 1 || level.ColumnNo > columns || order.ColumnInfo.size() != size_t(columns))
      return nullptr;
    const TQvlKeyOrder::TColumn& column = order.ColumnInfo[size_t(level.ColumnNo - 1)];
    auto made = std::make_unique<TTextLevelOrder>(def);
    made->FNullByte = column.NullByte;
    made->FFieldSize = column.Size;
    made->FLocale = column.Locale ? column.Locale : order.DefaultLocale;
    made->FOptions = column.Options;
    made->FTableLevel = order.Level;
    return made;
  }
  explicit TTextLevelOrder(const TQvlSortDef& def) : FDef(def) {}
  // The stored length of the part of a key (after its record number).
  int32_t Length(const uint8_t* key) const {
    const int32_t left = std::min<int32_t>(FDef.Size(), FDef.Items[1].Size);
    if (left < 3 || !FDef.IsVarSize) return std::max(left, 0);
    return std::clamp(KeyPartLength(key, FDef, 1, FNullByte, FTableLevel, FFieldSize), 0, left);
  }
  int Compare(const uint8_t* x, int32_t xLength, const uint8_t* y, int32_t yLength) const {
    const int r = CompareFields(x, y, FDef.Items[1].ColumnType, xLength, yLength, FFieldSize,
                                FNullByte, FLocale, FOptions, FTableLevel);
    return FDef.Items[1].Descending ? -r : r;
  }

private:
  const TQvlSortDef& FDef;
  bool FNullByte = false;
  int32_t FFieldSize = 0;
  uint32_t FLocale = 0;
  TStrCmpOptions FOptions = 0;
  int16_t FTableLevel = 6;
};

// The order of a key of one number level (a whole number of 16, 32 or 64 bits, a float) as
// the relation's key comparison has it, for a sort: each key's null indicator and value read
// once into a place of their own, so that a sort compares two values in memory side by side
// rather than two keys through the general comparison. Keys compare as the key comparison
// compares them: a null before every value, two nulls alike, then the values, reversed for
// a descending level.
class TNumberLevelOrder {
public:
  struct TEntry {
    double Float = 0;
    int64_t Whole = 0;
    uint32_t Group = 0;
    bool Present = false; // not null
  };
  // Null for a key of another kind, or of a layout the key comparison reads otherwise (a
  // table level below 6, a part shorter than its value).
  static std::unique_ptr<TNumberLevelOrder> Make(const TQvlRelation& relation,
                                                 const TQvlSortDef& def) {
    const TQvlKeyOrder& order = relation.KeyOrder();
    if (def.IsCalculated || def.IsVarSize || def.LevelCount != 1 || !order.Columns ||
        order.Level < 6)
      return nullptr;
    const TQvlSortLevel& level = def.Items[1];
    const int32_t columns = order.Columns->Count();
    if (level.ColumnNo < 1 || level.ColumnNo > columns ||
        order.ColumnInfo.size() != size_t(columns))
      return nullptr;
    int32_t width = 0;
    switch (level.ColumnType) {
    case qctInt16: width = 2; break;
    case qctDate:
    case qctRecordId:
    case qctLink:
    case qctLongInt: width = 4; break;
    case qctInt64:
    case qctFloat: width = 8; break;
    default: return nullptr;
    }
    auto made = std::make_unique<TNumberLevelOrder>();
    made->FType = level.ColumnType;
    made->FNullByte = order.ColumnInfo[size_t(level.ColumnNo - 1)].NullByte;
    made->FDescending = level.Descending;
    const int32_t part = std::min<int32_t>(def.Size(), level.Size);
    if (part < width + (made->FNullByte ? 1 : 0)) return nullptr;
    return made;
  }
  // The entry of a key's part (after its record number).
  TEntry Entry(const uint8_t* part, uint32_t group) const {
    TEntry e;
    e.Group = group;
    e.Present = !FNullByte || part[0] != 0;
    if (!e.Present) return e;
    const uint8_t* v = part + (FNullByte ? 1 : 0);
    switch (FType) {
    case qctInt16: e.Whole = LoadLE<int16_t>(v); break;
    case qctInt64: e.Whole = LoadLE<int64_t>(v); break;
    case qctFloat: e.Float = LoadLE<double>(v); break;
    default: e.Whole = LoadLE<int32_t>(v); break;
    }
    return e;
  }
  int Compare(const TEntry& x, const TEntry& y) const {
    int r;
    if (!x.Present || !y.Present)
      r = int(x.Present) - int(y.Present);
    else if (FType == qctFloat)
      r = x.Float < y.Float ? -1 : y.Float < x.Float ? 1 : 0;
    else
      r = x.Whole < y.Whole ? -1 : y.Whole < x.Whole ? 1 : 0;
    return FDescending ? -r : r;
  }

private:
  int16_t FType = 0;
  bool FNullByte = false;
  bool FDescending = false;
};

// The index of the relation whose definition is the key's own (same columns, types, sizes,
// all ascending, nothing more): walked in its order, the rows of one group are adjacent and
// the groups come in key order, compared exactly as the grouping compares them. -1 for none.
int16_t IndexOfKey(TQvlRelation& relation, const TQvlSortDef& key) {
  try {
    for (int16_t i = 0; i < relation.IndexCount(); ++i) {
      if (!relation.CheckIndexOpen(TQvlIndexNo(i), false)) continue;
      const TQvlIndexFile* file = relation.GetIndexFile(i);
      if (!file) continue;
      const TQvlSortDef& def = file->IndexDef();
      bool same = !def.IsCalculated && !key.IsCalculated && def.LevelCount == key.LevelCount &&
                  def.Size() == key.Size() && def.IsVarSize == key.IsVarSize;
      for (int16_t l = 1; same && l <= def.LevelCount; ++l) {
        const TQvlSortLevel& a = def.Items[size_t(l)];
        const TQvlSortLevel& b = key.Items[size_t(l)];
        same = a.ColumnNo == b.ColumnNo && a.ColumnType == b.ColumnType && a.Size == b.Size &&
               !a.Descending && !b.Descending;
      }
      if (same) return i;
    }
  } catch (const std::exception&) {
    // A relation without index files of its own (a result set) has none to walk.
  }
  return -1;
}

} // namespace

// ---- ORDER BY over a result relation ------------------------------------------------------

int16_t BuildOrderColumns(TQvlCatalog* catalog, TQvlRelation& relation,
                          const TQvlSqlSortSpecificationList& order,
                          std::vector<std::pair<int16_t, bool>>& columns) {
  columns.clear();
  for (int32_t i = 0; i < order.Count(); ++i) {
    const TQvlSqlSortSpecification& item = *order.GetItem(i);
    std::string name = item.ColumnNameOrIdx();
    // A qualified item must name this relation.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
      if (!TQvlCatalog::IsTableNameEqual(name.substr(0, dot), relation.StdName()))
        return catalog->Services()->SetLastError(50, TQvlArgs{item.ColumnNameOrIdx()});
      name = name.substr(dot + 1);
    }
    // A number is the column's position, even where a result column is named like it (a
    // constant's column is named by its text: in "SELECT 2, A ... ORDER BY 1, 2" the second
    // item is A); any other item is a column name.
    int32_t number = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
    const bool isNumber = ec == std::errc() && end == name.data() + name.size();
    const int16_t column = isNumber ? int16_t(std::clamp<int32_t>(number, 0, INT16_MAX))
                                    : relation.FindColumn(name, false);
    if (column < 1 || column > relation.ColumnCount())
      return catalog->Services()->SetLastError(50, TQvlArgs{item.ColumnNameOrIdx()});
    columns.emplace_back(column, !item.Asc());
  }
  return 0;
}

int32_t RecordExecutionFailure(TQvlCatalog* catalog) {
  TQvlServices* services = catalog->Services();
  try {
    throw;
  } catch (const EQvlEngine& e) {
    if (e.Code() != QvlSilentErrorCode) services->SetLastError(e);
  } catch (const std::bad_alloc&) {
    services->SetLastError(99, TQvlArgs{});
  } catch (const std::exception& e) {
    services->SetLastError(52, TQvlArgs{e.what()});
  }
  return -60;
}

std::string OrderColumnsSpecification(const std::vector<std::pair<int16_t, bool>>& columns) {
  std::string text;
  for (const auto& [column, descending] : columns) {
    if (!text.empty()) text += ",";
    if (descending) text += "-";
    text += "#" + IntText(column);
  }
  return text;
}

// ---- the grouping -------------------------------------------------------------------------

TQvlSqlGrouping::TQvlSqlGrouping(TQvlCatalog* catalog, TQvlSqlQuery& query,
                                 TQvlSqlSelectExpression& select)
    : FCatalog(catalog), FQuery(query), FSelect(select) {}

TQvlSqlGrouping::~TQvlSqlGrouping() {
  Close();
}

bool TQvlSqlGrouping::IsGrouping(const TQvlSqlSelectExpression& select) {
  return select.IsAggregated() || select.GroupByExpressionCount() > 0 || select.IsDistinct() ||
         select.HavingCondition() != nullptr;
}

std::string TQvlSqlGrouping::GroupingKeyText(const TQvlSqlSelectExpression& select) {
  if (select.IsRastered()) throw ESqlCommand(187, {"GROUP BY raster"});
  if (select.HavingCondition()) {
    // A sub-query of HAVING would be evaluated without its result bound.
    TSubQueryFinder finder;
    select.HavingCondition()->TraverseDepthFirst(finder);
    if (finder.Found) throw ESqlCommand(187, {"Sub-query in HAVING"});
  }
  const bool aggregated = select.IsAggregated() || select.GroupByExpressionCount() > 0 ||
                          select.HavingCondition() != nullptr;
  std::vector<std::string> plain; // the elements that are not aggregated, in order
  for (int32_t i = 0; i < select.SelectElementCount(); ++i) {
    const TQvlSqlSelectElement& element = *select.GetSelectElement(i);
    if (IsAggregatedElement(element)) continue;
    const std::string text = ElementText(element);
    if (aggregated) {
      bool grouped = false;
      for (int32_t g = 0; g < select.GroupByExpressionCount() && !grouped; ++g)
        grouped = DefaultCompareText(text, select.GetGroupByExpression(g)->SqlText()) == 0;
      if (!grouped) throw ESqlCommand(172, {text});
    }
    plain.push_back(text);
  }
  std::string key;
  for (int32_t g = 0; g < select.GroupByExpressionCount(); ++g) {
    const std::string text = select.GetGroupByExpression(g)->SqlText();
    size_t position = 0;
    while (position < plain.size() && DefaultCompareText(plain[position], text) != 0)
      ++position;
    if (position == plain.size()) throw ESqlCommand(172, {text});
    if (!key.empty()) key += ", ";
    key += "${" + IntText(int64_t(position + 1)) + "}";
  }
  return key;
}

TQvlRelation* TQvlSqlGrouping::Result() const {
  return FResultRltnIdx > 0 ? FCatalog->GetRelation(FResultRltnIdx) : nullptr;
}

int16_t TQvlSqlGrouping::CreateResult(std::vector<std::unique_ptr<TQvlColumnDef>> columns) {
  TQvlColumnDefs defs;
  for (auto& c : columns)
    defs.Add(std::move(c));
  // A result table of this shape that an earlier statement let go is taken again.
  FShape = TQvlCatalog::TempTableShape("GroupResultSet", defs);
  TQvlRltnIdx rltnIdx = FCatalog->TakeKeptTempTable(FShape);
  const bool kept = rltnIdx > 0;
  if (!kept) rltnIdx = FCatalog->CreateAndOpenTempTable("GroupResultSet", defs);
  if (rltnIdx < 0) return int16_t(rltnIdx);
  FResultRltnIdx = rltnIdx;
  TQvlRelation& result = *Result();
  result.Temporary = true;
  std::vector<std::pair<int16_t, bool>> order;
  const int16_t r = BuildOrderColumns(FCatalog, result, FQuery.SortOrder(), order);
  if (r < 0) return r;
  const bool aggregated = FSelect.IsAggregated() || FSelect.GroupByExpressionCount() > 0 ||
                          FSelect.HavingCondition() != nullptr;
  bool unique = false;
  if (!aggregated) {
    // DISTINCT: ORDER BY levels first, then every other indexable column, unique.
    for (const auto& [column, descending] : order)
      if (!TQvlRelation::CanIndexColumnType(result.GetDataType(column)))
        return FCatalog->Services()->SetLastError(162, TQvlArgs{result.GetFieldName(column)});
    for (int16_t c = 1; c <= result.ColumnCount(); ++c) {
      const bool listed =
          std::any_of(order.begin(), order.end(), [c](const auto& o) { return o.first == c; });
      if (!listed && TQvlRelation::CanIndexColumnType(result.GetDataType(c)))
        order.emplace_back(c, false);
    }
    unique = true;
  } else if (order.empty() && TQvlRelation::CanIndexColumnType(result.GetDataType(1))) {
    order.emplace_back(int16_t(1), false);
  }
  if (kept) {
    // A kept table has at most the index named as itself: it serves when it is this one.
    const int16_t existing = result.GetIndexNo(result.StdName());
    if (existing >= 0) {
      const TQvlIndexFile* file = result.GetIndexFile(existing);
      bool same =
          file && file->Unique() == unique && file->IndexDef().LevelCount == int16_t(order.size());
      for (size_t i = 0; same && i < order.size(); ++i) {
        const TQvlSortLevel& level = file->IndexDef().Items[i + 1];
        same = level.ColumnNo == order[i].first && level.Descending == order[i].second;
      }
      if (same) {
        FOrderSpecification = OrderColumnsSpecification(order);
        FOrderIndexName = result.StdName();
        FLiveResultIndexNo = uint8_t(existing);
        return 0;
      }
      auto* table = dynamic_cast<TQvlBaseTable*>(&result);
      if (!table) return FCatalog->Services()->SetLastError(187, TQvlArgs{result.StdName()});
      const int16_t dropped = table->DeleteIndex(TQvlIndexNo(existing));
      if (dropped < 0) return dropped;
    }
  }
  if (order.empty()) return 0;
  FOrderSpecification = OrderColumnsSpecification(order);
  FOrderIndexName = result.StdName();
  const int16_t created =
      result.CreateIndex(FOrderIndexName, FOrderSpecification, unique, 0, nullptr);
  if (created < 0) return created;
  FLiveResultIndexNo = uint8_t(result.GetIndexNo(FOrderIndexName));
  return 0;
}

void TQvlSqlGrouping::Close() {
  // Kept for the next statement of this shape when it can be, else deleted.
  if (FResultRltnIdx > 0 && FCatalog->GetRelation(FResultRltnIdx))
    FCatalog->ReleaseTempTable(FResultRltnIdx, FShape);
  FResultRltnIdx = 0;
}

// One execution: the rows read, the groups and the result rows written.
class TQvlSqlGrouping::TRun {
public:
  TRun(TQvlSqlGrouping& owner)
      : O(owner), Result(*owner.Result()), Intermediate(*owner.FIntermediate),
        Accessors(*owner.FIntermediate->AccessorSet()), Out(size_t(Result.RecordSize())) {
    for (int32_t i = 0; i < Accessors.Count(); ++i)
      Row.push_back(Accessors.GetAccessorAt(i));
    TAggregateCollector collector;
    for (int32_t i = 0; i < O.FSelect.SelectElementCount(); ++i)
      if (TQvlExpression* e = O.FSelect.GetSelectElement(i)->ScalarExpression())
        e->TraverseDepthFirst(collector);
    if (O.FSelect.HavingCondition()) O.FSelect.HavingCondition()->TraverseDepthFirst(collector);
    Aggregates = collector.Found;
    TopCount = O.FSelect.TopCount();
    Ordered = O.FQuery.SortOrder().Count() > 0;
  }

  // Grouping: the groups of the rows, written in key order. Rows or negative.
  void Group() {
    const TQvlSortDef& def = Intermediate.SortDef();
    const bool keyed = def.LevelCount > 0;
    std::vector<int16_t> keyColumns;
    for (int16_t level = 1; level <= def.LevelCount; ++level)
      keyColumns.push_back(def.Items[size_t(level)].ColumnNo);
    std::vector<uint8_t> rec(size_t(Intermediate.GetRecordSize()));
    TKeyBuffer key(def);
    // When every key column is a plain column of the only relation, of the very type of
    // the base column, the key is computed from that relation's current record in place
    // (same bytes, same order), without computing the intermediate row. (With several
    // relations a missing side of an outer join has no record to read: its columns are
    // NULL, which only the intermediate row says.)
    std::unique_ptr<TQvlSortDef> baseDef;
    TQvlAccessor* keyAccessor = nullptr;
    if (keyed && Row.size() == 1) {
      TQvlRltnIdx base = 0;
      bool plain = true;
      for (int16_t level = 1; level <= def.LevelCount && plain; ++level) {
        const int16_t c = def.Items[size_t(level)].ColumnNo;
        const TQvlColumnDef* column = Intermediate.GetColumnDef(c);
        plain = Intermediate.GetColumnOrigin(c).Kind == qckData && column &&
                (base == 0 || column->BaseRltnIdx == base);
        if (!plain) break;
        base = column->BaseRltnIdx;
        TQvlAccessor* a = Accessors.GetAccessor(base);
        plain = a && a->Relation()->GetColumnDef(column->BaseFieldNo)->DataType == column->DataType;
        keyAccessor = a;
      }
      if (plain && keyAccessor) {
        baseDef = std::make_unique<TQvlSortDef>(def);
        for (int16_t level = 1; level <= def.LevelCount; ++level)
          baseDef->Items[size_t(level)].ColumnNo =
              Intermediate.GetColumnDef(def.Items[size_t(level)].ColumnNo)->BaseFieldNo;
      } else {
        keyAccessor = nullptr;
      }
    }
    std::unique_ptr<TKeyBuffer> baseKey =
        baseDef ? std::make_unique<TKeyBuffer>(*baseDef) : nullptr;
    TQvlRelation& keyRelation = baseDef ? *keyAccessor->Relation() : Intermediate;
    const TQvlSortDef& keyDef = baseDef ? *baseDef : def;
    // A group is found by probe bytes that determine its key, and its key is computed when
    // the group is made: rows of equal probes have equal keys, and groups whose probes
    // differ but whose keys are equal are merged below like keys of a collation that
    // ignores case. Key columns read from the base record are probed by their field bytes
    // as stored. Key columns that are all whole-number expressions of a plan are probed by
    // the plan's numbers ("P"); a row the plans leave to the expressions by its key ("K").
    // Otherwise the probe is the key.
    std::vector<std::pair<int32_t, int32_t>> baseFields; // (position, size) in the record
    if (baseKey)
      for (int16_t level = 1; level <= baseDef->LevelCount; ++level) {
        const TQvlColumnDef* c = keyRelation.GetColumnDef(baseDef->Items[size_t(level)].ColumnNo);
        baseFields.emplace_back(c->Position, c->Size);
      }
    std::vector<std::unique_ptr<TIntegerPlan>> plans;
    if (keyed && !baseKey) {
      for (int16_t c : keyColumns) {
        const TQvlColumnOrigin& origin = Intermediate.GetColumnOrigin(c);
        std::unique_ptr<TIntegerPlan> plan = origin.Kind == qckCalculated && origin.Expression
                                                 ? TIntegerPlan::Make(*origin.Expression)
                                                 : nullptr;
        if (!plan) {
          plans.clear();
          break;
        }
        plans.push_back(std::move(plan));
      }
    }
    // An aggregate that adds up exactly what an earlier one does (SUM and AVG of one column)
    // is not accumulated: its state is copied from that one's once the rows are read.
    std::vector<int32_t> twinOf(Aggregates.size(), -1);
    for (size_t i = 0; i < Aggregates.size(); ++i)
      for (size_t j = 0; j < i && twinOf[i] < 0; ++j)
        if (twinOf[j] < 0 && Aggregates[i]->SumsAlike(*Aggregates[j])) twinOf[i] = int32_t(j);
    const size_t keySlot = !keyed ? 0 : baseKey ? baseKey->Slot : key.Slot;
    TGroupTable groups(Aggregates.size(), Row.size(), keySlot);
    // An index whose order is the key's: when the plan reads the rows through it, each group's
    // rows come one after the other and in key order (no hashing, no sorting); when the
    // plan reads the whole relation and every aggregate is a count that the index's entries
    // answer, the index alone is walked.
    const int16_t keyIndex = baseKey ? IndexOfKey(keyRelation, keyDef) : int16_t(-1);
    if (keyIndex >= 0 && CountFromIndex(groups, keyRelation, *keyAccessor, keyIndex, keyDef)) {
      O.FWay = "index alone";
      return;
    }
    enum { Undecided, Hashed, Streamed } mode = keyIndex >= 0 ? Undecided : Hashed;
    std::string probe;
    TProbeIndex index(groups);
    const std::hash<std::string_view> hasher;
    bool tooMany = false;
    int64_t seq = 0;
    const int16_t r = Intermediate.ForEachRow([&] {
      ++seq;
      const uint8_t* record = nullptr;
      bool computed = false; // the key is in key's buffer
      std::string_view p;
      if (baseKey) {
        record = keyAccessor->RecordPtr();
        if (!record) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
        if (baseFields.size() == 1) {
          p = {reinterpret_cast<const char*>(record) + baseFields[0].first,
               size_t(baseFields[0].second)};
        } else {
          probe.clear();
          for (const auto& [position, size] : baseFields)
            probe.append(reinterpret_cast<const char*>(record) + position, size_t(size));
          p = probe;
        }
      } else if (keyed) {
        bool planned = !plans.empty();
        if (planned) {
          probe.assign(1, 'P');
          for (auto& plan : plans) {
            int64_t n;
            if (!plan->Evaluate(n)) {
              planned = false;
              break;
            }
            probe.append(reinterpret_cast<const char*>(&n), sizeof n);
          }
        }
        if (!planned) {
          if (Intermediate.ComputeRecord(rec.data(), &keyColumns) < 0)
            throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
          const std::string_view k = key.Compute(Intermediate, rec.data());
          computed = true;
          if (plans.empty()) {
            p = k;
          } else {
            probe.assign(1, 'K');
            probe.append(k);
            p = probe;
          }
        } else {
          p = probe;
        }
      }
      if (mode == Undecided)
        mode = keyAccessor->AccessType() == tatIndex && !keyAccessor->Reverse() &&
                       keyAccessor->CurrentIndexNo() == TQvlIndexNo(keyIndex)
                   ? Streamed
                   : Hashed;
      int64_t group = -1;
      size_t hash = 0;
      if (mode == Streamed) {
        // In the index's order a row belongs to the group before it or starts the next one.
        if (groups.Count() > 0) {
          const size_t last = groups.Count() - 1;
          if (groups.Probe(last) == p ||
              keyRelation.IsSameIndexKey(
                  groups.Key(last),
                  reinterpret_cast<const uint8_t*>(baseKey->Compute(keyRelation, record).data()),
                  keyDef))
            group = int64_t(last);
        }
      } else {
        hash = hasher(p);
        group = index.Find(p, hash);
      }
      if (group < 0) {
        if (mode == Hashed && groups.Count() >= MaxHashGroups) {
          tooMany = true;
          return false;
        }
        std::string_view k;
        if (baseKey) {
          k = baseKey->Compute(keyRelation, record);
        } else if (keyed && computed) {
          k = key.Buffer();
        } else if (keyed) {
          if (Intermediate.ComputeRecord(rec.data(), &keyColumns) < 0)
            throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
          k = key.Compute(Intermediate, rec.data());
        }
        group = int64_t(groups.Add(p, hash, k));
        if (mode == Hashed) index.Add(size_t(group), hash);
      }
      TGroupTable::TState* states = groups.States(size_t(group));
      for (size_t i = 0; i < Aggregates.size(); ++i)
        if (twinOf[i] < 0) Aggregates[i]->Accumulate(states[i], seq);
      KeepRow(groups.LastRow(size_t(group)));
      groups.LastSeq(size_t(group)) = seq;
      return true;
    });
    if (r < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
    for (size_t i = 0; i < Aggregates.size(); ++i)
      if (twinOf[i] >= 0)
        for (size_t g = 0; g < groups.Count(); ++g)
          TSqlStdFunction::CopySums(groups.States(g)[i], groups.States(g)[size_t(twinOf[i])]);
    O.FWay = mode == Streamed ? "index order" : "hash";
    if (tooMany) {
      O.FWay = "sort";
      GroupSorted(keyColumns, key);
      return;
    }
    if (groups.Count() == 0) {
      // No row: without GROUP BY one row of the aggregates over nothing.
      if (!keyed) {
        std::vector<TGroupTable::TState> none(Aggregates.size());
        Emit(none.data(), nullptr);
      }
      return;
    }
    const std::unique_ptr<TInOrderAdds> inOrder = AddsInOrder(keyRelation, keyDef);
    if (mode == Streamed) {
      for (size_t g = 0; g < groups.Count(); ++g)
        if (!Emit(groups.States(g), groups.LastRow(g))) return;
      return;
    }
    // Key order; keys equal in the key's order but not in bytes are one group. A merge sort:
    // fewer of the (collation's) comparisons than a quicksort, and groups of equal keys are
    // merged in the order they were made.
    // Where the group rows read nothing but the key columns, a group's last row is its key
    // columns' bytes as stored (the probe of the group the row fell in) in a record of its
    // own, not the row read again from the relation.
    const bool fromProbe = baseKey && ElementsReadKeyOnly();
    std::vector<uint8_t> record;
    if (fromProbe) {
      record.assign(size_t(keyRelation.GetRecordSize()), 0);
      if (keyRelation.InitRecord(record.data(), false) < 0)
        throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
    }
    // The relation's accessor is not left on a record of the group rows' own.
    const std::unique_ptr<TQvlAccessor, void (*)(TQvlAccessor*)> leave(
        fromProbe ? keyAccessor : nullptr, [](TQvlAccessor* a) { a->ToBoT(); });
    std::vector<uint32_t> order(groups.Count());
    for (size_t g = 0; g < order.size(); ++g)
      order[g] = uint32_t(g);
    // A key of one number level is sorted by its values read out once; a key of one text
    // level is compared part to part, each key's part length found once (the relation's key
    // comparison finds both at every comparison); any other key by the relation's key
    // comparison.
    const std::unique_ptr<TNumberLevelOrder> number =
        TNumberLevelOrder::Make(keyRelation, keyDef);
    const std::unique_ptr<TTextLevelOrder> text =
        number ? nullptr : TTextLevelOrder::Make(keyRelation, keyDef);
    std::vector<int32_t> lengths;
    if (text) {
      lengths.resize(groups.Count());
      for (size_t g = 0; g < lengths.size(); ++g)
        lengths[g] = text->Length(groups.Key(g) + sizeof(int32_t));
    }
    std::vector<TNumberLevelOrder::TEntry> sorted; // in key order, beside order
    if (number) {
      sorted.resize(groups.Count());
      for (size_t g = 0; g < sorted.size(); ++g)
        sorted[g] = number->Entry(groups.Key(g) + sizeof(int32_t), uint32_t(g));
      // Sorted side by side (a merge sort, stable as the other ways are), then the groups'
      // order read from them.
      std::stable_sort(sorted.begin(), sorted.end(),
                       [&](const TNumberLevelOrder::TEntry& x, const TNumberLevelOrder::TEntry& y) {
                         return number->Compare(x, y) < 0;
                       });
      for (size_t i = 0; i < sorted.size(); ++i)
        order[i] = sorted[i].Group;
    }
    const auto compare = [&](size_t x, size_t y) {
      return text->Compare(groups.Key(x) + sizeof(int32_t), lengths[x],
                           groups.Key(y) + sizeof(int32_t), lengths[y]);
    };
    if (!number)
      std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        if (text) return compare(x, y) < 0;
        bool unique = true;
        return keyRelation.IndexLess(groups.Key(x), groups.Key(y), unique, 0, keyDef);
      });
    // Whether the groups at two places of the order have equal keys.
    const auto sameKey = [&](size_t a, size_t b) {
      const size_t x = order[a], y = order[b];
      return number ? number->Compare(sorted[a], sorted[b]) == 0
             : text ? compare(x, y) == 0
                    : keyRelation.IsSameIndexKey(groups.Key(x), groups.Key(y), keyDef);
    };
    size_t i = 0;
    while (i < order.size()) {
      // Groups are written in key order, each from a place of its own: the key, the probe
      // bytes and the aggregates' states of the next ones are fetched while this one is
      // written.
      if (i + 2 < order.size()) {
        const size_t ahead = order[i + 2];
        __builtin_prefetch(groups.Key(ahead));
        if (fromProbe) __builtin_prefetch(groups.Probe(ahead).data());
        const auto* states = reinterpret_cast<const char*>(groups.States(ahead));
        for (size_t b = 0; states && b < Aggregates.size() * sizeof(TGroupTable::TState); b += 64)
          __builtin_prefetch(states + b);
      }
      const size_t g = order[i];
      size_t source = g; // the group whose row is the last
      size_t j = i + 1;
      for (; j < order.size() && sameKey(i, j); ++j) {
        const size_t o = order[j];
        for (size_t a = 0; a < Aggregates.size(); ++a)
          Aggregates[a]->MergeState(groups.States(g)[a], groups.States(o)[a]);
        if (groups.LastSeq(o) > groups.LastSeq(g)) {
          std::copy_n(groups.LastRow(o), Row.size(), groups.LastRow(g));
          groups.LastSeq(g) = groups.LastSeq(o);
          source = o;
        }
      }
      if (fromProbe) {
        const std::string_view p = groups.Probe(source);
        size_t at = 0;
        for (const auto& [position, size] : baseFields) {
          std::memcpy(record.data() + position, p.data() + at, size_t(size));
          at += size_t(size);
        }
        keyAccessor->GotoReadRecord(groups.LastRow(g)[0], record.data());
        if (!Emit(groups.States(g), nullptr)) return;
      } else if (!Emit(groups.States(g), groups.LastRow(g))) {
        return;
      }
      i = j;
    }
  }

  // Too many groups to hash: the intermediate rows sorted by key, each run of equal keys
  // one group (the group's last row loaded when it is written).
  void GroupSorted(const std::vector<int16_t>& keyColumns, TKeyBuffer& key) {
    if (Intermediate.Recalc() < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
    const int32_t rows = Intermediate.GetRecordCount();
    std::vector<uint8_t> rec(size_t(Intermediate.GetRecordSize()));
    std::vector<TGroupTable::TState> states(Aggregates.size());
    const std::unique_ptr<TInOrderAdds> inOrder = AddsInOrder(Intermediate, key.Def);
    std::vector<int32_t> last(Row.size());
    std::string previous;
    for (int32_t n = 1; n <= rows; ++n) {
      LoadRow(n);
      if (Intermediate.ComputeRecord(rec.data(), &keyColumns) < 0)
        throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
      const std::string_view k = key.Compute(Intermediate, rec.data());
      if (n > 1 &&
          !Intermediate.IsSameIndexKey(reinterpret_cast<const uint8_t*>(previous.data()),
                                       reinterpret_cast<const uint8_t*>(k.data()), key.Def)) {
        std::string current(k);
        LoadRow(n - 1);
        KeepRow(last.data());
        if (!Emit(states.data(), last.data())) return;
        for (TGroupTable::TState& state : states)
          state = TGroupTable::TState{};
        LoadRow(n);
        previous = std::move(current);
      } else if (n == 1) {
        previous = std::string(k);
      }
      for (size_t i = 0; i < Aggregates.size(); ++i)
        Aggregates[i]->Accumulate(states[i], n);
    }
    if (rows > 0) {
      LoadRow(rows);
      KeepRow(last.data());
      Emit(states.data(), last.data());
    }
  }

  // The count-only grouping of a whole relation from an index whose order is the key's: the
  // entries of one key are one group of as many rows, its last row the one of the highest
  // record number. Taken when the plan would read every record of the relation (no
  // condition, range or filter) and every aggregate is COUNT(*) or the count of the one key
  // column: a group of a key that a NULL has may hold NULLs, whose records are read to count
  // them. False when not taken (nothing is done then).
  bool CountFromIndex(TGroupTable& groups, TQvlRelation& relation, TQvlAccessor& accessor,
                      int16_t indexNo, const TQvlSortDef& keyDef) {
    TQvlQueryExecutionPlan* plan = Intermediate.QueryExecutionPlan();
    if (!plan || plan->SinglePathAccessor() != &accessor || !WalksPlainRecordOrder(accessor) ||
        Aggregates.empty())
      return false;
    bool countsColumn = false;
    for (TSqlStdFunction* a : Aggregates) {
      if (a->CountsEveryRow()) continue;
      const bool ofKey = a->SqlFunction() == sftCount && !a->IsDistinctAggregate() &&
                         a->ArgumentCount() == 1 && keyDef.LevelCount == 1 &&
                         O.FSelect.GroupByExpressionCount() == 1 &&
                         DefaultCompareText(a->GetArgument(0)->SqlText(),
                                            O.FSelect.GetGroupByExpression(0)->SqlText()) == 0;
      if (!ofKey) return false;
      countsColumn = true;
    }
    // The key of a NULL, where the key column can hold one.
    std::string nullKey;
    if (countsColumn && relation.GetColumnDef(keyDef.Items[1].ColumnNo)->Nullable()) {
      // A record of zero bytes holds NULL in every nullable column.
      std::vector<uint8_t> empty(size_t(relation.GetRecordSize()), 0);
      if (!relation.IsSortInfoNull(empty.data(), keyDef)) return false;
      TKeyBuffer buffer(keyDef);
      nullKey = std::string(buffer.Compute(relation, empty.data()));
    }
    const size_t slot = size_t(keyDef.Size()) + sizeof(int32_t);
    // When the group rows read nothing but the key columns, a group's last row is built from
    // its last index entry (the one of the highest record number: entries of equal keys
    // follow each other by record number) instead of being read from the relation.
    const bool fromKeys = RowFromKeyOnly(relation, keyDef);
    std::string lastKeys;
    std::vector<int64_t> counts;
    std::vector<int32_t> nullable; // the records of the group of the NULL key
    int64_t nullGroup = -1;
    {
      if (relation.WaitRead() < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
      const std::unique_ptr<TQvlRelation, void (*)(TQvlRelation*)> endRead(
          &relation, [](TQvlRelation* r) { r->EndRead(); });
      TQvlIndexFile* file = relation.GetIndexFile(indexNo);
      if (!file) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
      const auto info = NewIndexInfo(int32_t(std::max<size_t>(slot, size_t(file->IndSize()))));
      uint8_t* entry = reinterpret_cast<uint8_t*>(info.get());
      // A key of one text level is compared part to part, the group key's length found once.
      const std::unique_ptr<TTextLevelOrder> text =
          relation.KeyOrder().Options == 0 ? TTextLevelOrder::Make(relation, keyDef) : nullptr;
      int32_t groupLength = 0;
      // The last group's saved entry has the bytes of the group's key (but the record number).
      bool lastIsKey = false;
      const int16_t r = file->WalkKeys(entry, [&] {
        const int32_t recNo = info->DateiVerweis;
        size_t g = groups.Count();
        // Entries of one key mostly have the same bytes: only keys that differ in bytes are
        // compared in the key's order.
        const bool sameBytes = g > 0 && std::memcmp(groups.Key(g - 1) + sizeof(int32_t),
                                                    entry + sizeof(int32_t),
                                                    slot - sizeof(int32_t)) == 0;
        bool same = sameBytes;
        if (!same && g > 0)
          same = text ? text->Compare(groups.Key(g - 1) + sizeof(int32_t), groupLength,
                                      entry + sizeof(int32_t),
                                      text->Length(entry + sizeof(int32_t))) == 0
                      : relation.IsSameIndexKey(groups.Key(g - 1), entry, keyDef);
        if (same) {
          --g;
        } else {
          // The group's key without the record number. The entry itself stays as read: a
          // walk of a tree that steps from the last item goes on from it.
          g = groups.Add({}, 0, {reinterpret_cast<const char*>(entry), slot});
          std::memset(groups.Key(g), 0, sizeof(int32_t));
          counts.push_back(0);
          if (text) groupLength = text->Length(entry + sizeof(int32_t));
          if (!nullKey.empty() &&
              relation.IsSameIndexKey(reinterpret_cast<const uint8_t*>(nullKey.data()), entry,
                                      keyDef))
            nullGroup = int64_t(g);
        }
        ++counts[g];
        int32_t& last = groups.LastRow(g)[0];
        // An entry of the key's very bytes after one saved with them changes nothing saved.
        if (fromKeys && recNo >= last && !(sameBytes && lastIsKey)) {
          if (lastKeys.size() < groups.Count() * slot) lastKeys.resize(groups.Count() * slot);
          std::memcpy(lastKeys.data() + g * slot, entry, slot);
          lastIsKey = sameBytes || !same;
        }
        last = std::max(last, recNo);
        if (int64_t(g) == nullGroup) nullable.push_back(recNo);
        return true;
      });
      if (r < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
      // The NULL key's group counted from its records, in record order as the plan reads.
      if (nullGroup >= 0) {
        std::sort(nullable.begin(), nullable.end());
        TGroupTable::TState* states = groups.States(size_t(nullGroup));
        int64_t seq = 0;
        for (int32_t recNo : nullable) {
          if (accessor.GotoRecord(recNo) < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
          for (size_t i = 0; i < Aggregates.size(); ++i)
            Aggregates[i]->Accumulate(states[i], ++seq);
        }
      }
    }
    std::vector<uint8_t> record;
    std::unique_ptr<TQvlLongIndexInfo> keyInfo;
    if (fromKeys) {
      record.assign(size_t(relation.GetRecordSize()), 0);
      if (relation.InitRecord(record.data(), false) < 0)
        throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
      keyInfo = NewIndexInfo(int32_t(slot));
    }
    const std::unique_ptr<TInOrderAdds> inOrder = AddsInOrder(relation, keyDef);
    for (size_t g = 0; g < groups.Count(); ++g) {
      if (int64_t(g) != nullGroup)
        for (size_t i = 0; i < Aggregates.size(); ++i)
          groups.States(g)[i].Count = counts[g];
      bool more;
      if (fromKeys && int64_t(g) != nullGroup) {
        std::memcpy(reinterpret_cast<uint8_t*>(keyInfo.get()), lastKeys.data() + g * slot, slot);
        relation.WriteIndexInfo(TQvlIndexNo(indexNo), *keyInfo, record.data());
        accessor.GotoReadRecord(groups.LastRow(g)[0], record.data());
        more = Emit(groups.States(g), nullptr);
      } else {
        more = Emit(groups.States(g), groups.LastRow(g));
      }
      if (!more) break;
    }
    accessor.ToBoT();
    return true;
  }

  // Whether the group rows read no column but the key's, each whole in the index's key.
  bool RowFromKeyOnly(TQvlRelation& relation, const TQvlSortDef& keyDef) {
    if (!ElementsReadKeyOnly() || relation.KeyOrder().Level < 6 || keyDef.IsCalculated)
      return false;
    for (int16_t l = 1; l <= keyDef.LevelCount; ++l) {
      const TQvlSortLevel& level = keyDef.Items[size_t(l)];
      const TQvlColumnDef* column = level.ColumnNo >= 1 && level.ColumnNo <= relation.ColumnCount()
                                        ? relation.GetColumnDef(level.ColumnNo)
                                        : nullptr;
      if (!column || level.ColumnType == qctLinkKey || level.Size != column->Size) return false;
    }
    return true;
  }

  // Whether the group rows read no column but the key's (which are plain columns of the one
  // relation): no HAVING, and every element either grouped or an aggregate itself.
  bool ElementsReadKeyOnly() {
    if (O.FSelect.HavingCondition()) return false;
    for (int32_t i = 0; i < O.FSelect.SelectElementCount(); ++i) {
      const TQvlSqlSelectElement& element = *O.FSelect.GetSelectElement(i);
      if (!element.IsScalarExpression()) return false;
      if (!IsAggregatedElement(element)) continue;
      const std::string text = element.ScalarExpression()->SqlText();
      if (std::none_of(Aggregates.begin(), Aggregates.end(), [&](TSqlStdFunction* a) {
            return DefaultCompareText(a->SqlText(), text) == 0;
          }))
        return false;
    }
    return true;
  }

  // DISTINCT: each row's elements offered to the result; its unique index refuses the
  // duplicates.
  void Distinct() {
    std::unordered_set<std::string> seen;
    std::unique_ptr<TKeyBuffer> key;
    if (!O.FOrderIndexName.empty()) {
      const int16_t indexNo = Result.GetIndexNo(O.FOrderIndexName);
      if (indexNo < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
      key = std::make_unique<TKeyBuffer>(Result.GetIndexFile(indexNo)->IndexDef());
    }
    const int16_t r = Intermediate.ForEachRow([&] {
      FillOut();
      if (key) {
        const std::string_view k = key->Compute(Result, Out.data());
        if (seen.count(std::string(k))) return true;
        if (seen.size() < MaxHashGroups) seen.emplace(k);
      }
      const int32_t appended = Result.AppendRecord(Out.data(), {});
      if (appended == -30) return true; // a duplicate in the key's order
      if (appended < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
      ++Written;
      return !(TopCount > 0 && !Ordered && Written >= TopCount);
    });
    if (r < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
  }

  int32_t Written = 0;

private:
  // The indexes of the result that add the group rows at their end without comparing, until
  // it goes.
  class TInOrderAdds {
  public:
    TInOrderAdds() = default;
    TInOrderAdds(const TInOrderAdds&) = delete;
    TInOrderAdds& operator=(const TInOrderAdds&) = delete;
    ~TInOrderAdds() {
      for (TQvlIndexFile* file : Files)
        file->SetAddsInOrder(false);
    }
    std::vector<TQvlIndexFile*> Files;
  };

  // Group rows written in the order of def over relation (whose levels are those of the
  // intermediate rows' key) come in the order of every result index whose levels are the
  // group's key elements, one by one, compared alike: a row's key there holds the very values
  // of its group's key, and keys of different groups differ in that order. Such an index
  // takes each row at its end without a comparison while the answer lives.
  std::unique_ptr<TInOrderAdds> AddsInOrder(const TQvlRelation& relation, const TQvlSortDef& def) {
    auto adds = std::make_unique<TInOrderAdds>();
    const TQvlSortDef& key = Intermediate.SortDef();
    // The groups are sorted with no options beyond the columns' own.
    if (key.LevelCount < 1 || key.LevelCount != def.LevelCount ||
        relation.KeyOrder().Options != 0 || Result.KeyOrder().Options != 0)
      return adds;
    std::vector<int16_t> plain; // the result column of each intermediate column
    for (int32_t i = 0; i < O.FSelect.SelectElementCount(); ++i)
      if (!IsAggregatedElement(*O.FSelect.GetSelectElement(i))) plain.push_back(int16_t(i + 1));
    for (int32_t i = Result.GetFirstIndexNo(); i <= Result.GetLastIndexNo(); ++i) {
      TQvlIndexFile* file = Result.GetIndexFile(i);
      if (!file || !Result.CheckIndexOpen(TQvlIndexNo(i), false)) continue;
      const TQvlSortDef& index = file->IndexDef();
      bool same = index.LevelCount == key.LevelCount;
      for (int16_t l = 1; same && l <= key.LevelCount; ++l) {
        const int16_t c = key.Items[size_t(l)].ColumnNo;
        same = c >= 1 && size_t(c) <= plain.size() &&
               index.Items[size_t(l)].ColumnNo == plain[size_t(c - 1)];
      }
      if (!same || !SameKeyComparison(def, relation.KeyOrder(), index, Result.KeyOrder())) continue;
      file->SetAddsInOrder(true);
      adds->Files.push_back(file);
    }
    return adds;
  }

  // The record numbers of the current row into rows (one per relation).
  void KeepRow(int32_t* rows) {
    for (size_t i = 0; i < Row.size(); ++i)
      rows[i] = Row[i]->RecordNo() >= 1 ? Row[i]->RecordNo() : 0;
  }

  // Positions every relation on row n of the sorted intermediate result.
  void LoadRow(int32_t n) {
    std::vector<int32_t> entries(Row.size());
    for (size_t i = 0; i < Row.size(); ++i)
      entries[i] = Intermediate.RowEntry(n, int32_t(i));
    Position(entries.data());
  }

  void Position(const int32_t* entries) {
    for (size_t i = 0; i < Row.size(); ++i) {
      if (entries[i] <= 0) {
        Row[i]->ToBoT();
      } else if (Row[i]->GotoRecord(entries[i]) < 0) {
        throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
      }
    }
  }

  // The result record of the current row: every element computed into its column (long
  // columns stay empty). With copies, an element that is a plain column is stored from the
  // record's field in place, not computed: as its bytes where its result column has the very
  // type.
  // With states, a COUNT element takes its count from there, not from its function.
  void FillOut(bool copies = false, const TGroupTable::TState* states = nullptr) {
    if (Result.InitRecord(Out.data(), true) < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
    if (copies && Copies.empty()) PlanCopies();
    for (int32_t i = 0; i < O.FSelect.SelectElementCount(); ++i) {
      const int16_t column = int16_t(i + 1);
      if (copies && Copies[size_t(i)].Count) {
        const TElementCopy& c = Copies[size_t(i)];
        const int64_t n = states ? states[c.CountOf].Count : c.Count->State().Count;
        if (n <= INT32_MAX) {
          Result.SetInt32(Out.data(), column, int32_t(n), false);
          continue;
        }
      }
      if (states && Copies[size_t(i)].Sum) {
        // A SUM or AVG as the element itself: its value from the group's state.
        const TElementCopy& c = Copies[size_t(i)];
        TQvlDataValue value;
        c.Sum->StateValue(states[c.SumOf], value);
        const TQvlDataType* type = c.Sum->DataType();
        if (type->ColumnType() == qctFloat && !type->IsNull(value) &&
            !std::isfinite(type->GetDouble(value)))
          throw EQvlEngine(43, O.FSelect.GetSelectElement(i)->ScalarExpression()->SqlText());
        if (Result.SetValue(Out.data(), column, value, type) < 0)
          throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
        continue;
      }
      if (copies && Copies[size_t(i)].Planned) {
        const TElementCopy& c = Copies[size_t(i)];
        TQvlDataValue scratch;
        const TQvlDataValue* v = c.Read.Read(scratch);
        if (v && v->IsReference()) {
          if (c.Size > 0)
            std::memcpy(Out.data() + c.Position, v->Field(), size_t(c.Size));
          else if (Result.SetValue(Out.data(), column, *v, c.Read.Type()) < 0)
            throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
          continue;
        }
      }
      if (IsLongColumn(Result.GetDataType(column))) continue;
      TQvlExpression* e = O.FSelect.GetSelectElement(i)->ScalarExpression();
      TQvlRltnIdxSet rltnIdxs;
      TQvlDataValue scratch;
      const TQvlDataValue& value = e->CalculateInPlace(scratch, rltnIdxs);
      if (Result.SetValue(Out.data(), column, value, e->DataType()) < 0)
        throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
    }
  }

  struct TElementCopy {
    TSqlColumnRead Read;
    bool Planned = false; // a plain column
    int32_t Position = 0;
    int32_t Size = 0; // of the very type: the bytes copied
    // A COUNT as the element itself, of 32-bit whole numbers like its column: the state's
    // count is stored as it is. CountOf: its place among the aggregates.
    TSqlStdFunction* Count = nullptr;
    size_t CountOf = 0;
    // A SUM or AVG (not DISTINCT) as the element itself, of the element's very type: its
    // value is the state's. SumOf: its place among the aggregates.
    TSqlStdFunction* Sum = nullptr;
    size_t SumOf = 0;
  };
  void PlanCopies() {
    Copies.resize(size_t(O.FSelect.SelectElementCount()));
    SwapFree = O.FSelect.HavingCondition() == nullptr;
    for (int32_t i = 0; i < O.FSelect.SelectElementCount(); ++i) {
      TElementCopy& c = Copies[size_t(i)];
      TQvlExpression* e = O.FSelect.GetSelectElement(i)->ScalarExpression();
      const TQvlColumnDef* out = Result.GetColumnDef(int16_t(i + 1));
      auto* factor = e && e->IsSingleFactor() ? SyntaxNodeAs<TQvlSimpleFactor>(e->FirstFactor())
                                              : nullptr;
      // The element's own function, when the element is one call and nothing more.
      auto* function = factor && factor->Kind() == sftFunction && factor->Sign() != sfsMinus
                           ? dynamic_cast<TSqlStdFunction*>(factor->SqlFunction())
                           : nullptr;
      const auto whole = [](const TQvlDataType* type) {
        return type && type->ColumnType() == qctLongInt;
      };
      const auto at = function ? std::find(Aggregates.begin(), Aggregates.end(), function)
                               : Aggregates.end();
      const bool plain = at != Aggregates.end() && out && !function->IsDistinctAggregate();
      if (plain && function->SqlFunction() == sftCount && out->ColumnType() == qctLongInt &&
          whole(function->DataType()) && whole(factor->DataType()) && whole(e->DataType())) {
        c.Count = function;
        c.CountOf = size_t(at - Aggregates.begin());
      }
      if (plain &&
          (function->SqlFunction() == sftSum || function->SqlFunction() == sftAvg) &&
          !IsLongColumn(out->ColumnType()) && function->DataType() &&
          function->DataType() == factor->DataType() && function->DataType() == e->DataType()) {
        c.Sum = function;
        c.SumOf = size_t(at - Aggregates.begin());
      }
      c.Planned = e && out && !IsLongColumn(out->ColumnType()) && c.Read.Plan(*e);
      if (IsAggregatedElement(*O.FSelect.GetSelectElement(i)) && !c.Count && !c.Sum)
        SwapFree = false;
      if (c.Planned && c.Read.Type() == out->DataType &&
          out->Size == c.Read.Type()->DataSize()) {
        c.Position = out->Position;
        c.Size = out->Size;
      }
    }
  }

  // Writes one group's row, its aggregates' states swapped in and its last row (record
  // numbers per relation, or none) loaded: false once TOP rows are written and no ORDER BY
  // asks for all of them.
  bool Emit(TGroupTable::TState* states, const int32_t* lastRow) {
    if (lastRow && !Row.empty()) Position(lastRow);
    if (Copies.empty()) PlanCopies();
    // Where no element reads an aggregate but through a COUNT stored from its state, the
    // states are not swapped in.
    bool direct = SwapFree && states;
    for (size_t i = 0; direct && i < Copies.size(); ++i)
      direct = !Copies[i].Count || states[Copies[i].CountOf].Count <= INT32_MAX;
    if (direct) {
      FillOut(true, states);
      return Append();
    }
    for (size_t i = 0; i < Aggregates.size(); ++i)
      std::swap(Aggregates[i]->State(), states[i]);
    struct TSwapBack {
      TRun& R;
      TGroupTable::TState* S;
      ~TSwapBack() {
        for (size_t i = 0; i < R.Aggregates.size(); ++i)
          std::swap(R.Aggregates[i]->State(), S[i]);
      }
    } swapBack{*this, states};
    TQvlSearchCondition* having = O.FSelect.HavingCondition();
    if (having && !having->Evaluate()) return true;
    FillOut(true);
    return Append();
  }

  // Appends the group row in Out: false once TOP rows are written and no ORDER BY asks for
  // all of them.
  bool Append() {
    // A group that cannot be written stops the query: it is never dropped silently.
    if (Result.AppendRecord(Out.data(), {}) < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
    ++Written;
    return !(TopCount > 0 && !Ordered && Written >= TopCount);
  }

  TQvlSqlGrouping& O;
  TQvlRelation& Result;
  TQvlResultSet& Intermediate;
  TQvlAccessorSet& Accessors;
  std::vector<TQvlAccessor*> Row;
  std::vector<TSqlStdFunction*> Aggregates;
  std::vector<uint8_t> Out;
  std::vector<TElementCopy> Copies; // planned at the first group row
  bool SwapFree = false;             // no element reads an aggregate but a COUNT copied
  int32_t TopCount = 0;
  bool Ordered = false;
};

int32_t TQvlSqlGrouping::Execute() {
  TQvlRelation* result = Result();
  if (!result || !FIntermediate) return FCatalog->Services()->SetLastError(46, TQvlArgs{});
  try {
    // The result is emptied and filled under its write lock: the deferred unlock's flush
    // never runs between two changes of one fill.
    const int16_t locked = result->WaitWrite();
    if (locked < 0) return locked;
    const std::unique_ptr<TQvlRelation, void (*)(TQvlRelation*)> endWrite(
        result, [](TQvlRelation* relation) { relation->EndWrite(); });
    // Emptied first (a table still empty, as after preparation, needs nothing).
    if (result->GetRecordCount() > 0 && result->ClearDat() < 0) return -60;
    const bool aggregated = FSelect.IsAggregated() || FSelect.GroupByExpressionCount() > 0 ||
                            FSelect.HavingCondition() != nullptr;
    TRun run(*this);
    FWay = "";
    if (aggregated)
      run.Group();
    else
      run.Distinct();
    const int32_t top = FSelect.TopCount();
    if (top > 0 && FQuery.SortOrder().Count() > 0) {
      // The rows after the first TOP ones in ORDER BY order go; the highest record numbers
      // first, so a deleted record's hole is filled by a record that stays.
      const int16_t orderNo = result->GetIndexNo(FOrderIndexName);
      if (orderNo < 0) return -60;
      std::vector<int32_t> surplus;
      const auto info = NewIndexInfo(0);
      int32_t n = 0;
      for (int16_t r = result->FindFirstIndexInfo(TQvlIndexNo(orderNo), *info); r == 0;
           r = result->FindNextIndexInfo(TQvlIndexNo(orderNo), *info))
        if (++n > top) surplus.push_back(info->DateiVerweis);
      std::sort(surplus.rbegin(), surplus.rend());
      std::vector<uint8_t> rec(size_t(result->RecordSize()));
      // The result takes appends only; its own execution removes rows.
      const uint16_t rights = result->Rights();
      result->SetRights(uint16_t(rights | tarDelete));
      bool deleted = true;
      for (int32_t recNo : surplus)
        if (result->ReadRecord(recNo, rec.data()) < 0 ||
            result->DeleteRecord(rec.data(), recNo) < 0) {
          deleted = false;
          break;
        }
      result->SetRights(rights);
      if (!deleted) return -60;
      // "sys_Restricted" holds the rows kept in ORDER BY order. It is made by the first
      // execution; every execution empties the result with it, so its keys are those of
      // this execution's rows only. It is found by its name.
      int16_t restricted = result->GetIndexNo("sys_Restricted");
      if (restricted < 0) {
        if (result->CreateIndex("sys_Restricted", FOrderSpecification, false, 0, nullptr) < 0)
          return -60;
        restricted = result->GetIndexNo("sys_Restricted");
      }
      if (restricted < 0) return -60;
      FLiveResultIndexNo = uint8_t(restricted);
    } else if (!FOrderIndexName.empty()) {
      const int16_t orderNo = result->GetIndexNo(FOrderIndexName);
      if (orderNo < 0) return -60;
      FLiveResultIndexNo = uint8_t(orderNo);
    }
    if (result->Flush(0) < 0) return -60;
    return result->GetRecordCount();
  } catch (...) {
    return RecordExecutionFailure(FCatalog);
  }
}
