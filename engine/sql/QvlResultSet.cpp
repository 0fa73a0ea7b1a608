/*
 * Runs a query plan into a list of rows, a row being one record number per accessor of the plan,
 * and builds the result's records from the base records on demand. Accessors must be set before
 * the plan, and the schema before the sort order, since the later step looks things up in the
 * earlier one. Recalc then fills FRows in the order found, or sorted by keys packed straight from
 * the base record, or by computed index keys. Reading a row moves the accessors to its record
 * numbers and assembles the columns. Appends, edits and deletions go through the primary accessor,
 * and base relations take the locks.
 */
#include "QvlResultSet.h"

#include "QplBase.h"
#include "QvlAccessor.h"
#include "QvlCatalog.h"
#include "QvlExpression.h"
#include "QvlFieldCodecs.h"
#include "QvlIndexKeys.h"
#include "QvlRecordBatches.h"
#include "QvlServices.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

namespace {
// The record field of these types holds a block reference instead of the value. So ComputeRecord
// copies the reference, and SetSortOrder refuses them as a sort level.
bool IsBlockColumn(int16_t type) {
  return type == qctMemo || type == qctBlob || type == qctWideMemo;
}

// Sort keys computed from the only relation's current record in place. Each level is its
// value as bytes whose unsigned order is the sort order: big-endian with the sign bit
// flipped (a float's bits all turned when it is negative), after a null indicator (0 null,
// 1 assigned: nulls first) where the column has one; a descending level has all its bytes
// inverted. The bytes are read as big-endian words, followed by a word holding the row's
// position in the plan (equal keys keep the order found) and its record number, so that
// comparing entries word by word is comparing keys, then positions.
class TInPlaceSortKeys {
public:
  // The levels, when every level of the result's sort order is a plain number or date
  // column of the accessor's relation, of the very type and null indicator of the base
  // column; false otherwise (the result records are computed instead).
  bool Plan(TQvlResultSet& result, TQvlAccessor* accessor) {
    const TQvlSortDef& def = result.SortDef();
    if (def.IsCalculated || def.LevelCount < 1 || result.KeyOrder().Level < 4) return false;
    TQvlRelation* base = accessor->Relation();
    size_t bytes = 0;
    for (int16_t i = 1; i <= def.LevelCount; ++i) {
      const TQvlSortLevel& l = def.Items[size_t(i)];
      if (l.ColumnNo < 1 || l.ColumnNo > result.ColumnCount()) return false;
      const TQvlColumnDef* column = result.GetColumnDef(l.ColumnNo);
      if (result.GetColumnOrigin(l.ColumnNo).Kind != qckData ||
          column->BaseRltnIdx != accessor->RltnIdx() || l.ColumnType != column->ColumnType() ||
          l.Size != column->Size)
        return false;
      // The key is read from the base bytes but has to sort as the result's column would, so type
      // and null byte must agree on both sides.
      const TQvlColumnDef* baseColumn = base->GetColumnDef(column->BaseFieldNo);
      if (!baseColumn || baseColumn->DataType != column->DataType ||
          baseColumn->HasNullByte() != column->HasNullByte())
        return false;
      const int16_t tableLevel = base->KeyOrder().Level;
      const bool nullable = column->HasNullByte();
      const int32_t indicator = FieldIndicatorOffset(baseColumn->Size, tableLevel, nullable);
      TLevel level{.ValueAt = baseColumn->Position + FieldValueOffset(tableLevel, nullable),
                   .IndicatorAt = indicator < 0 ? -1 : baseColumn->Position + indicator,
                   .Type = column->ColumnType(),
                   .Width = 0,
                   .Nullable = nullable,
                   .Descending = l.Descending};
      // Only values of a fixed width can be packed. One level of another type, such as text, sends
      // the whole result to the computed keys; the levels pushed so far are then of no use, so
      // Compute may only follow a Plan that answered true.
      switch (level.Type) {
      case qctInt16:
        level.Width = 2;
        break;
      case qctLongInt:
      case qctDate:
        level.Width = 4;
        break;
      case qctInt64:
      case qctFloat:
        level.Width = 8;
        break;
      default:
        return false;
      }
      bytes += level.Width + (level.Nullable ? 1 : 0);
      FLevels.push_back(level);
    }
    // Rounded up to whole words: a nullable qctInt64 (9 bytes) and a qctInt16 without null
    // indicator (2 bytes) make 11 bytes, so 2 words.
    FKeyWords = (bytes + 7) / 8;
    return true;
  }
  // Entries are KeyWords() + 1 words.
  size_t KeyWords() const { return FKeyWords; }

  // The fields are read straight from the record as the relation's typed getters read
  // them: the value little-endian after the null indicator, 0 when the indicator says
  // null. The key's bytes go into the words from the most significant end.
  void Compute(const uint8_t* record, uint32_t position, uint32_t recNo, uint64_t* entry) const {
    uint64_t word = 0;
    unsigned used = 0; // bits of word taken
    uint64_t* out = entry;
    // Appends the low `width` bits of `bits` below those already in the word; nothing may be set
    // above them, since they are or-ed in. With 40 bits used and a 32-bit value, room is 24: the
    // value's high 24 bits end this word and its low 8 bits open the next one at its top.
    auto put = [&](uint64_t bits, unsigned width) {
      const unsigned room = 64 - used;
      if (width <= room) {
        word |= width == 64 ? bits : bits << (room - width);
        used += width;
      } else {
        // Split over two words: the high part ends this one.
        word |= bits >> (width - room);
        *out++ = word;
        used = width - room;
        // At least one bit is left over here, so the shift stays below 64, beyond which C++ leaves
        // it undefined.
        word = bits << (64 - used);
        return;
      }
      if (used == 64) {
        *out++ = word;
        word = 0;
        used = 0;
      }
    };
    for (const TLevel& l : FLevels) {
      const uint8_t* value = record + l.ValueAt;
      const bool assigned = l.IndicatorAt < 0 || record[l.IndicatorAt] != 0;
      uint64_t bits = 0;
      if (assigned) {
        switch (l.Type) {
        case qctInt16:
          // Flipping the sign bit lifts positive values above negative ones: -1 becomes 0x7FFF, 0
          // becomes 0x8000 and 1 becomes 0x8001.
          bits = uint16_t(LoadLE<int16_t>(value)) ^ 0x8000u;
          break;
        case qctLongInt:
        case qctDate:
          bits = uint32_t(LoadLE<int32_t>(value)) ^ 0x80000000u;
          break;
        case qctInt64:
          bits = uint64_t(LoadLE<int64_t>(value)) ^ (uint64_t(1) << 63);
          break;
        default: {
          double v = LoadLE<double>(value);
          if (v == 0) v = 0; // -0 sorts with +0
          std::memcpy(&bits, &v, 8);
          // Negative doubles grow in bits as they fall in value, hence the full inversion: -2.0
          // (0xC000...) becomes 0x3FFF... and -1.0 (0xBFF0...) becomes 0x400F..., so -2.0 sorts
          // first. Positive ones only get the sign bit set and so land above both.
          bits = (bits >> 63) ? ~bits : bits ^ (uint64_t(1) << 63);
          break;
        }
        }
      }
      // For a descending level the indicator turns from 1 to 0xFE and from 0 to 0xFF, so nulls
      // come last there. A null's value bits start as 0, which makes nulls of one level equal.
      if (l.Nullable) put(uint64_t((assigned ? 1 : 0) ^ (l.Descending ? 0xFF : 0)), 8);
      const unsigned width = 8u * l.Width;
      // The inversion also sets the bits above the value's width; the mask takes them off again
      // before put ors the value in.
      if (l.Descending) bits = ~bits & (width == 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1);
      put(bits, width);
    }
    if (used > 0) *out++ = word;
    while (out < entry + FKeyWords)
      *out++ = 0;
    // The position in the high half settles ties between equal keys in favour of the row found
    // first. The low half is what SortInPlace takes out as its answer.
    entry[FKeyWords] = (uint64_t(position) << 32) | recNo;
  }

  // Bound to the widest instantiation in Recalc, SortInPlace<6>: five key words and the word of
  // position and record number. A longer key takes the computed path, so raising this needs
  // another case there.
  static constexpr size_t MaxKeyWords = 5;

private:
  struct TLevel {
    int32_t ValueAt;     // in the base record
    int32_t IndicatorAt; // of the null indicator; -1 without one
    int16_t Type;
    uint8_t Width;
    bool Nullable;
    bool Descending;
  };
  // Most significant level first, the order in which Compute packs them.
  std::vector<TLevel> FLevels;
  size_t FKeyWords = 0;
};

// The rows (record numbers of the only relation) in key order; with top above 0 only the
// first top of them, kept in a heap while the plan runs (its front the worst kept).
template <size_t N>
int16_t SortInPlace(TQvlResultSet& result, const TInPlaceSortKeys& keys, size_t top,
                    std::vector<int32_t>& rows) {
  using TEntry = std::array<uint64_t, N>;
  // Arrays compare word by word from the first, which is the order of the packed keys. N has to be
  // KeyWords() + 1: with a smaller one Compute would write past the entry, with a larger one the
  // last word would not be the record number.
  std::vector<TEntry> entries;
  uint32_t position = 0;
  const int16_t r = result.ForEachBaseRecord(
      [&](const uint8_t* records, size_t size, const int32_t* recNos, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
          TEntry entry;
          // A plan walked step by step hands over single records with size 0; i is then 0 too, so
          // the offset is right in both cases.
          keys.Compute(records + size * size_t(i), position++, uint32_t(recNos[i]), entry.data());
          if (top == 0) {
            entries.push_back(entry);
          } else if (entries.size() < top) {
            entries.push_back(entry);
            std::push_heap(entries.begin(), entries.end());
          } else if (entry < entries.front()) {
            // The front is the largest entry kept. With top 3 and keys 2, 5 and 9 kept, a 7 takes
            // the place of the 9 and a 12 is dropped. A key equal to the front is dropped as well,
            // because its later position makes the entry larger.
            std::pop_heap(entries.begin(), entries.end());
            entries.back() = entry;
            std::push_heap(entries.begin(), entries.end());
          }
        }
      });
  if (r < 0) return r;
  // A heap only has its largest entry in a known place, so the entries kept for TOP need the sort
  // as much as the full list does.
  std::sort(entries.begin(), entries.end());
  rows.reserve(entries.size());
  for (const TEntry& e : entries)
    rows.push_back(int32_t(uint32_t(e[N - 1])));
  return 0;
}
} // namespace

TQvlResultSet::TQvlResultSet(TQvlCatalog* catalog, std::string name)
    : TQvlRelation(catalog->Services()), FCatalog(catalog), FName(std::move(name)) {
  FStdName = CalcStdTableName(FName);
}

TQvlResultSet::~TQvlResultSet() {
  // The plan and the rows go before the accessors they point into.
  FRows.clear();
  FQEP.reset();
  FRowAccessors.clear();
  FAccessors.reset();
}

// FRowAccessors holds plain pointers into the set replaced here, so SetQueryExecutionPlan has to
// follow before rows are read again.
void TQvlResultSet::SetAccessors(std::unique_ptr<TQvlAccessorSet> accessors) {
  FAccessors = std::move(accessors);
}

void TQvlResultSet::SetVariables(std::unique_ptr<TQvlSqlVariableList> variables) {
  FVariables = std::move(variables);
}

// Copies values by name into the result's own variables. Names it does not have are passed over, a
// source without a value clears its target, and a data type already set on the target is not
// replaced by SetDataType.
void TQvlResultSet::UpdateVariableValues(const TQvlSqlVariableList& variables) {
  if (!FVariables) return;
  for (int32_t i = 0; i < variables.Count(); ++i) {
    const TQvlSqlVariable* source = variables.GetVariable(i);
    TQvlSqlVariable* target = FVariables->FindVariable(source->Name());
    if (!target) continue;
    if (!target->DataType()) target->SetDataType(source->DataType());
    if (source->HasValue())
      target->SetValue(source->Value(), source->DataType());
    else
      target->Clear();
  }
}

// Takes over the columns and where each comes from. There must be one origin per column, in the
// same order, since FOrigins is indexed by column number less one throughout.
void TQvlResultSet::SetSchema(std::vector<std::unique_ptr<TQvlColumnDef>> columnDefs,
                              std::vector<TQvlColumnOrigin> origins) {
  // A long column of the result is only a reference to a block of its base relation, which a
  // calculated value does not have. The check comes before a member changes, so a refused schema
  // leaves the former one in place.
  for (size_t i = 0; i < columnDefs.size(); ++i)
    if (IsBlockColumn(columnDefs[i]->ColumnType()) && origins.at(i).Kind == qckCalculated)
      throw EQvlEngine(117, {FName, "Calculated long column"});
  FTableLevel = columnDefs.empty() ? int16_t(6) : columnDefs[0]->DataType->Level();
  FColumnDefs.Clear();
  FColumnDefs.Reserve(int32_t(columnDefs.size()));
  for (auto& c : columnDefs)
    FColumnDefs.Add(std::move(c));
  FOrigins = std::move(origins);
  // Positions are running sums of the column sizes, so they can be set only once the list is
  // complete.
  UpdateColumnInfo();
}

// Lists the accessors by the Order() of their set. That order fixes which slot of a row holds
// which accessor's record number, so rows kept from an earlier plan do not fit a new one until
// Recalc has run.
void TQvlResultSet::SetQueryExecutionPlan(std::unique_ptr<TQvlQueryExecutionPlan> plan) {
  FQEP = std::move(plan);
  FRowAccessors.clear();
  ClearRltnIdxSet(FBaseRelations);
  if (!FAccessors) return;
  const TQvlRltnIdxVector& order = FAccessors->Order();
  for (int32_t i = 0; i < FAccessors->Count(); ++i) {
    TQvlAccessor* a = FAccessors->GetAccessor(order.Items[i]);
    if (!a) continue;
    FRowAccessors.push_back(a);
    IncludeRltnIdx(FBaseRelations, a->RltnIdx());
  }
  FRowWidth = FRowAccessors.size();
  // Only the first accessor reports its deletions, which is why RowDeleted looks for the deleted
  // record in the first slot alone. The handler captures this, so the accessors must not outlive
  // the result; the destructor drops them.
  if (!FRowAccessors.empty())
    FRowAccessors.front()->OnRecordDeleted = [this](TQvlAccessor*, int32_t deleted, int32_t moved) {
      RowDeleted(deleted, moved);
    };
}

// Turns a list such as "-{Name}, 2" into the levels of FIndexDef: a minus makes the level
// descending, then a $ and enclosing braces are taken off. An item is tried as a position, a
// result column name, a base field name and last through the catalog; the first hit wins. An item
// without a hit fails with error 50, which is recorded and returned as a code. No rows are sorted
// here: that is left to Recalc.
int16_t TQvlResultSet::SetSortOrder(const std::string& sortOrder) {
  FIndexDef.Clear();
  if (sortOrder.empty()) return 0;
  try {
    std::vector<std::string> items;
    SplitToList(sortOrder, ',', '(', items);
    int32_t size = 0;
    for (std::string item : items) {
      TrimLeftChar(item, ' ');
      TrimRightChar(item, ' ');
      // The error text names the item as it stood in the list, before the sign and braces are
      // taken off.
      const std::string written = item;
      bool descending = false;
      if (!item.empty() && item[0] == '-') {
        descending = true;
        item.erase(0, 1);
      }
      if (!item.empty() && item[0] == '$') item.erase(0, 1);
      if (item.size() > 1 && item.front() == '{' && item.back() == '}')
        item = item.substr(1, item.size() - 2);
      // 0 means not found yet; the lookups below run only while it lasts, which gives them their
      // order of precedence.
      int16_t column = 0;
      // A number is a position: "SELECT C, 1 ... ORDER BY 1" sorts by C, not by the
      // calculated column that its text names "1".
      if (!item.empty() && item.size() < 6 &&
          std::all_of(item.begin(), item.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        // At most five digits get here, so std::stoi cannot overflow. A position out of range,
        // such as 9 among 3 columns, is not refused at once but goes on to the lookups by name.
        const int n = std::stoi(item);
        if (n >= 1 && n <= ColumnCount()) column = int16_t(n);
      }
      for (int16_t c = 1; c <= ColumnCount() && column == 0; ++c) {
        const TQvlColumnDef* def = GetColumnDef(c);
        if (DefaultCompareText(def->Name, item) == 0) column = c;
      }
      // Catches a column that the SELECT list renamed: with "SELECT Price AS P" an item "Price"
      // matches no result name, but does match the base field behind P.
      for (int16_t c = 1; c <= ColumnCount() && column == 0; ++c) {
        const TQvlColumnDef* def = GetColumnDef(c);
        if (FOrigins[size_t(c - 1)].Kind != qckData || def->BaseRltnIdx < 1) continue;
        TQvlRelation* base = FCatalog->GetRelation(def->BaseRltnIdx);
        if (base && DefaultCompareText(base->GetFieldName(def->BaseFieldNo), item) == 0) column = c;
      }
      // The catalog answers with a relation and a field number. The item counts as found only if a
      // column of the result shows that very field, because keys are computed from result columns.
      if (column == 0 && FAccessors) {
        TQvlRltnIdx rltnIdx = 0;
        int16_t fieldNo = 0;
        if (FCatalog->FindField(item, FAccessors->GetRltnIdxSet(), false, rltnIdx, fieldNo))
          for (int16_t c = 1; c <= ColumnCount() && column == 0; ++c) {
            const TQvlColumnDef* def = GetColumnDef(c);
            if (def->BaseRltnIdx == rltnIdx && def->BaseFieldNo == fieldNo) column = c;
          }
      }
      if (column == 0) throw EQvlEngine(50, {written});
      const TQvlColumnDef* def = GetColumnDef(column);
      // The record holds just a block reference for such a column, and ordering by that would say
      // nothing about the contents.
      if (IsBlockColumn(def->ColumnType())) throw EQvlEngine(50, {written});
      FIndexDef.AddLevel(uint8_t(def->ColumnType()), column, def->Size, descending);
      if (def->ColumnType() == qctString || def->ColumnType() == qctWideString)
        FIndexDef.IsVarSize = true;
      size += def->Size;
    }
    // Recalc takes the width of its key slots from this sum: columns of 4 and 20 bytes give 24,
    // hence slots of 28 bytes with the row reference.
    FIndexDef.SetSize(size);
    UpdateKeyOrder();
    return 0;
  } catch (const std::exception& e) {
    return RecordException(e);
  }
}

// A row of a single accessor stands for one base record; a row of a join does not, and so is never
// live.
bool TQvlResultSet::IsLive() {
  return !GetReadOnly() && FRowWidth == 1;
}

// Translates a row number (from 1) into the record number in the row's first slot. -1 means no
// such row; 0 can come back for a row whose slot is empty, so the writing methods test for values
// below 1.
int32_t TQvlResultSet::BaseRecordNo(int32_t rowNo) const {
  if (rowNo < 1 || rowNo > RowCount() || FRowWidth == 0) return -1;
  return RowEntry(rowNo, 0);
}

TQvlRelation* TQvlResultSet::PrimaryBaseRelation() const {
  TQvlAccessor* a = PrimaryAccessor();
  return a ? a->Relation() : nullptr;
}

TQvlAccessor* TQvlResultSet::PrimaryAccessor() const {
  return FAccessors ? FAccessors->GetPrimaryAccessor() : nullptr;
}

// Ends in error 187 with the result's name; the operation's name passed in is not used.
void TQvlResultSet::Refuse(const std::string&) const {
  throw EQvlEngine(187, {FStdName});
}

// ---- rows -----------------------------------------------------------------------------------

int16_t TQvlResultSet::Recalc() {
  // Emptied before anything can fail, so that a failed run leaves no rows of the previous one
  // behind.
  FRows.clear();
  FPlanRowsRead = 0;
  FSortedInPlace = false;
  FReadInBatches = false;
  if (!FQEP) return RecordLastError(187, {FStdName});
  const bool sorted = FIndexDef.LevelCount > 0;
  std::vector<int32_t> rows;
  int16_t result = 0;
  try {
    // Appends FRowWidth numbers, one per accessor. 0 marks an accessor that stands on no record,
    // and GotoRow turns it back into ToBoT.
    auto keepRow = [&] {
      for (TQvlAccessor* a : FRowAccessors)
        rows.push_back(a->RecordNo() >= 1 ? a->RecordNo() : 0);
    };
    TInPlaceSortKeys inPlace;
    if (!sorted) {
      // Without a sort order TOP can end the plan early. The row is kept before the test, and the
      // division counts whole rows: 10 numbers of 2 accessors are 5 rows. The maximum keeps a plan
      // without accessors from dividing by zero.
      result = ForEachRow([&] {
        keepRow();
        return !(FTopCount > 0 &&
                 rows.size() / std::max<size_t>(FRowWidth, 1) >= size_t(FTopCount));
      });
    } else if (FRowWidth == 1 && inPlace.Plan(*this, FRowAccessors.front()) &&
               inPlace.KeyWords() <= TInPlaceSortKeys::MaxKeyWords) {
      FSortedInPlace = true;
      const size_t top = FTopCount > 0 ? size_t(FTopCount) : 0;
      // The entry width is a template argument, so each count of key words from 1 to 5 needs its
      // own instantiation, one word wider for the position and record number.
      switch (inPlace.KeyWords()) {
      case 1:
        result = SortInPlace<2>(*this, inPlace, top, rows);
        break;
      case 2:
        result = SortInPlace<3>(*this, inPlace, top, rows);
        break;
      case 3:
        result = SortInPlace<4>(*this, inPlace, top, rows);
        break;
      case 4:
        result = SortInPlace<5>(*this, inPlace, top, rows);
        break;
      default:
        result = SortInPlace<6>(*this, inPlace, top, rows);
        break;
      }
    } else {
      // Each row's key over the sort definition, with its position as record reference:
      // equal keys keep the order in which the plan found the rows.
      const size_t slot = size_t(FIndexDef.Size()) + sizeof(int32_t);
      std::vector<uint8_t> keys;
      std::vector<uint8_t> record(static_cast<size_t>(GetRecordSize()));
      const auto info = NewIndexInfo(int32_t(slot));
      // Only the sort key's columns are computed for the key.
      std::vector<int16_t> keyColumns;
      for (int16_t level = 1; level <= FIndexDef.LevelCount; ++level)
        keyColumns.push_back(FIndexDef.Items[size_t(level)].ColumnNo);
      // Entry x holds its key at keys[x * slot], its row at rows[x * FRowWidth] and the
      // position the plan found it at in found[x]: equal keys sort by that position.
      std::vector<int32_t> found;
      // IndexLess is asked both ways to tell equal keys from greater ones. No two entries share a
      // position, so the order is total and std::sort, which is not stable, still gives one
      // definite result. The unique flag is only there for the call.
      auto less = [&](int32_t x, int32_t y) {
        bool unique = true;
        const uint8_t* kx = keys.data() + size_t(x) * slot;
        const uint8_t* ky = keys.data() + size_t(y) * slot;
        if (IndexLess(kx, ky, unique, 0, FIndexDef)) return true;
        if (IndexLess(ky, kx, unique, 0, FIndexDef)) return false;
        return found[size_t(x)] < found[size_t(y)];
      };
      // With TOP only the best TOP rows so far are kept, in a heap whose first entry is the
      // worst of them: a row that does not sort before it is dropped at once, one that does
      // takes its entry.
      const size_t top = FTopCount > 0 ? size_t(FTopCount) : 0;
      std::vector<int32_t> heap;
      int32_t k = 0;
      result = ForEachRow([&] {
        ComputeRecord(record.data(), &keyColumns);
        // Cleared for each row, so that no bytes of the previous row's key remain behind a shorter
        // one.
        std::memset(reinterpret_cast<uint8_t*>(info.get()), 0, slot);
        if (CalcIndexInfo(record.data(), FIndexDef, k + 1, *info) < 0)
          throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(info.get());
        // rows, keys and found grow together here, which is what lets one entry number address all
        // three.
        if (top == 0 || heap.size() < top) {
          keepRow();
          keys.insert(keys.end(), bytes, bytes + slot);
          found.push_back(k);
          if (top > 0) {
            heap.push_back(int32_t(found.size() - 1));
            std::push_heap(heap.begin(), heap.end(), less);
          }
        } else {
          // A later row never sorts before an equal key: it must be strictly less.
          const int32_t worst = heap.front();
          bool unique = true;
          if (IndexLess(bytes, keys.data() + size_t(worst) * slot, unique, 0, FIndexDef)) {
            // The comparison reads keys and found through the entry number, so pop_heap has to run
            // while the old key is still in place and push_heap only after the new one is written.
            // The entry's storage is reused, so memory stays at TOP entries however many rows the
            // plan finds.
            std::pop_heap(heap.begin(), heap.end(), less);
            std::memcpy(keys.data() + size_t(worst) * slot, bytes, slot);
            found[size_t(worst)] = k;
            for (size_t j = 0; j < FRowWidth; ++j) {
              const int32_t recNo = FRowAccessors[j]->RecordNo();
              rows[size_t(worst) * FRowWidth + j] = recNo >= 1 ? recNo : 0;
            }
            std::push_heap(heap.begin(), heap.end(), less);
          }
        }
        // Dropped rows are counted as well, so the positions in found follow the plan's order.
        ++k;
        // Even with TOP the plan must run to its end, because the last row found may sort first.
        return true;
      });
      // Entry numbers are sorted instead of the keys and rows themselves, which are only read.
      // With two accessors an order of 2, 0, 1 copies rows[4..5], then rows[0..1], then
      // rows[2..3].
      std::vector<int32_t> order(found.size());
      std::iota(order.begin(), order.end(), 0);
      std::sort(order.begin(), order.end(), less);
      const size_t keep = order.size();
      std::vector<int32_t> sortedRows;
      sortedRows.reserve(keep * FRowWidth);
      for (size_t i = 0; i < keep; ++i)
        for (size_t j = 0; j < FRowWidth; ++j)
          sortedRows.push_back(rows[size_t(order[i]) * FRowWidth + j]);
      rows.swap(sortedRows);
    }
    // Rows become visible only after a complete run; on a failure the collected ones are dropped
    // with the local list.
    if (result == 0) {
      FRows.swap(rows);
      TQvlRelation* primary = PrimaryBaseRelation();
      // The primary's rights carry over to a result of one relation; a join gets bit 8 alone.
      FRights = uint16_t((FRowWidth < 2 && primary ? primary->Rights() : 0) | 8);
      FUsingRowList = true;
    }
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, from which bad_alloc derives, so that running out of memory
    // keeps its own code.
    result = RecordLastError(99, TQvlArgs{});
  } catch (const std::exception& e) {
    result = RecordException(e);
  }
  return result;
}

// Runs the body with a read lock on the relation of each row accessor. If one lock is refused, the
// body is skipped, the locks already taken are ended and the refusal is returned. An exception of
// the body passes on to the caller, but only after the release. A relation read by two accessors
// is locked twice and ended twice.
int16_t TQvlResultSet::RunPlanLocked(const std::function<void()>& body) {
  if (!FQEP) return RecordLastError(187, {FStdName});
  std::vector<TQvlRelation*> locked;
  int16_t result = 0;
  for (TQvlAccessor* a : FRowAccessors) {
    const int16_t r = a->Relation()->WaitRead();
    if (r < 0) {
      result = r;
      break;
    }
    locked.push_back(a->Relation());
  }
  auto release = [&] {
    FQEP->EndRun();
    for (TQvlRelation* r : locked)
      r->EndRead();
    for (TQvlAccessor* a : FRowAccessors) {
      // The plan may have left an accessor on an index or within a range. It goes back to plain
      // record-number access and before the first record.
      if (a->AccessType() != tatRecordNo || a->HasRange()) a->SetAccess(QvlRecordNoAccess, false);
      a->ToBoT();
    }
  };
  try {
    if (result == 0) body();
  } catch (...) {
    release();
    throw;
  }
  release();
  return result;
}

// Calls visit with the accessors standing on the records of the current row; false ends the run.
// The count of rows read is taken after an early end too.
int16_t TQvlResultSet::ForEachRow(const std::function<bool()>& visit) {
  return RunPlanLocked([&] {
    FQEP->Reset();
    while (FQEP->FindNext())
      if (!visit()) break;
    FPlanRowsRead = FQEP->RowAccessCount();
  });
}

// Hands over the base records of a plan with one accessor; FRowWidth must be 1, as only the first
// accessor is looked at. A plain walk goes in batches, any other plan step by step with a count of
// 1. The visitor cannot stop the run, and it has to copy what it keeps, since the batch buffer is
// filled again.
int16_t TQvlResultSet::ForEachBaseRecord(const TBaseRecordsVisit& visit) {
  return RunPlanLocked([&] {
    FQEP->Reset();
    TQvlAccessor* single = FQEP->SinglePathAccessor();
    if (single && VisitRecordOrderInBatches(*single, visit)) return;
    while (FQEP->FindNext()) {
      TQvlAccessor* a = FRowAccessors.front();
      const uint8_t* record = a->RecordPtr();
      if (!record) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
      const int32_t recNo = a->RecordNo();
      visit(record, 0, &recNo, 1);
    }
    FPlanRowsRead = FQEP->RowAccessCount();
  });
}

// Answers false before a single record is visited, so the caller can still step through the plan
// from its start.
bool TQvlResultSet::VisitRecordOrderInBatches(TQvlAccessor& accessor,
                                              const TBaseRecordsVisit& visit) {
  if (!WalksPlainRecordOrder(accessor) || accessor.Relation()->RecordSize() == 0) return false;
  FReadInBatches = true;
  // The read lock of the run is held: the records and their count stay as they are.
  TQvlRecordBatches batches(*accessor.Relation());
  int64_t read = 0;
  // Only the end of the walk gives 0. A read error leaves as an exception through RunPlanLocked,
  // which releases the locks, so this loop needs no test for it.
  while (const int32_t n = batches.ReadNext()) {
    visit(batches.Records(), batches.RecordSize(), batches.RecordNos(), n);
    read += n;
  }
  FPlanRowsRead = read;
  return true;
}

// Puts the accessors on the records of a row, as ComputeRecord expects them. A row number out of
// range and a record that is gone both answer error 19; in the second case the accessors before it
// have already moved.
int16_t TQvlResultSet::GotoRow(int32_t rowNo) {
  if (rowNo < 1 || rowNo > RowCount()) return RecordLastError(19, TQvlArgs{});
  for (size_t i = 0; i < FRowWidth; ++i) {
    TQvlAccessor* a = FRowAccessors[i];
    const int32_t recNo = RowEntry(rowNo, int32_t(i));
    // The accessor has no record in this row. Left on its old record, it would lend the row values
    // of another one.
    if (recNo <= 0) {
      a->ToBoT();
    } else {
      const int16_t r = a->GotoRecord(recNo);
      if (r < 0) return r == QvlNoRecord ? RecordLastError(19, TQvlArgs{}) : r;
    }
  }
  return 0;
}

// Builds the record of the row the accessors stand on; recBuffer must hold GetRecordSize() bytes.
// With a column list only those columns are computed and the others stay zero, as do those of an
// accessor without a record. A column that fails does not stop the rest: its error is recorded and
// the last failure is returned.
int16_t TQvlResultSet::ComputeRecord(uint8_t* recBuffer, const std::vector<int16_t>* columns) {
  std::memset(recBuffer, 0, size_t(GetRecordSize()));
  int16_t result = 0;
  const size_t count = columns ? columns->size() : size_t(ColumnCount());
  for (size_t i = 0; i < count; ++i) {
    const int16_t c = columns ? (*columns)[i] : int16_t(i + 1);
    // A fresh value per column: a value buffer is never reused for another type.
    TQvlDataValue value;
    const TQvlColumnDef* def = GetColumnDef(c);
    const TQvlColumnOrigin& origin = FOrigins[size_t(c - 1)];
    try {
      if (origin.Kind == qckData) {
        TQvlAccessor* a = FAccessors ? FAccessors->GetAccessor(def->BaseRltnIdx) : nullptr;
        if (!a || a->RecordNo() < 1) continue;
        TQvlRelation* base = a->Relation();
        const int16_t baseType = base->GetDataType(def->BaseFieldNo);
        // A record id that the result shows under another type is copied as a bare integer here
        // too, instead of going through the conversion below.
        if (IsBlockColumn(baseType) ||
            (baseType == qctRecordId && def->ColumnType() != qctRecordId)) {
          // Long columns carry their base record's block reference; the contents are read
          // from the base relation.
          const uint8_t* baseRecord = a->RecordPtr();
          if (!baseRecord) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
          int32_t stored = 0;
          const bool present = base->GetInt32(baseRecord, def->BaseFieldNo, stored);
          SetInt32(recBuffer, c, stored, !present);
          continue;
        }
        const int16_t r = a->GetValue(def->BaseFieldNo, value, def->DataType);
        if (r < 0) throw EQvlEngine(QvlSilentErrorCode, TQvlArgs{});
        SetValue(recBuffer, c, value, def->DataType);
      } else if (origin.Kind == qckCalculated && origin.Expression) {
        TQvlRltnIdxSet rltnIdxs;
        origin.Expression->DoCalculate(value, rltnIdxs);
        const int16_t r = PutValue(recBuffer, c, value, origin.Expression->DataType());
        if (r < 0) result = r;
      }
    } catch (const std::exception& e) {
      result = RecordException(e);
    }
  }
  return result;
}

// recNo counts the rows of the result; it is not a record number of a base relation.
int16_t TQvlResultSet::ReadRecord(int32_t recNo, uint8_t* recBuffer) {
  const int16_t r = GotoRow(recNo);
  if (r < 0) return r;
  return ComputeRecord(recBuffer);
}

// The accessors prepare their new records first, so that the columns computed from them show what
// the base relations preset.
int16_t TQvlResultSet::InitRecord(uint8_t* recBuffer, bool preset) {
  for (TQvlAccessor* a : FRowAccessors)
    a->InitRecord(preset);
  ComputeRecord(recBuffer);
  return 0;
}

// Brings the row list in line after a deletion in the first relation. Rows of the deleted record
// go, and the record that was moved into the gap gets its new number: with rows 3, 7 and 10,
// deleting 7 and moving 10 there leaves 3 and 7. The deleted number is tested before the renaming,
// otherwise the moved row would be dropped as well. 0 as movedRecordNo means none was moved.
void TQvlResultSet::RowDeleted(int32_t deletedRecordNo, int32_t movedRecordNo) {
  if (FRowWidth == 0) return;
  std::vector<int32_t> kept;
  kept.reserve(FRows.size());
  for (int32_t n = 1; n <= RowCount(); ++n) {
    const int32_t first = RowEntry(n, 0);
    if (first == deletedRecordNo) continue;
    for (size_t i = 0; i < FRowWidth; ++i) {
      int32_t entry = RowEntry(n, int32_t(i));
      if (i == 0 && movedRecordNo > 0 && entry == movedRecordNo) entry = deletedRecordNo;
      kept.push_back(entry);
    }
  }
  FRows.swap(kept);
}

// ---- writes through the primary relation -----------------------------------------------------

int16_t TQvlResultSet::TransferToPrimary(const uint8_t* recBuffer, const TQvlBlobDataList& blobs) {
  // Expects the primary accessor to be in an append or edit already. Calculated columns and those
  // of other relations are passed over without an error. Long columns cannot be taken from
  // recBuffer, which holds only their block reference; their contents come with blobs.
  TQvlAccessor* a = PrimaryAccessor();
  for (int16_t c = 1; c <= ColumnCount(); ++c) {
    TQvlDataValue value;
    const TQvlColumnDef* def = GetColumnDef(c);
    if (def->BaseRltnIdx != a->RltnIdx() || def->Size <= 0 ||
        FOrigins[size_t(c - 1)].Kind != qckData)
      continue;
    if (IsBlockColumn(def->ColumnType())) continue;
    GetValue(recBuffer, c, value, def->DataType);
    const int16_t r = a->SetValue(def->BaseFieldNo, value, def->DataType);
    if (r < 0) return r;
  }
  for (const TQvlBlobData& blob : blobs) {
    // FieldNo is a column number of the result and is translated to the base field below; entries
    // outside the result's columns are ignored.
    if (blob.FieldNo < 1 || blob.FieldNo > ColumnCount()) continue;
    const TQvlColumnDef* def = GetColumnDef(int16_t(blob.FieldNo));
    if (def->BaseRltnIdx != a->RltnIdx()) continue;
    int16_t r = 0;
    switch (def->ColumnType()) {
    case qctMemo:
      r = a->SetMemo(def->BaseFieldNo, blob.AnsiData);
      break;
    case qctBlob:
      r = a->SetBlob(def->BaseFieldNo, blob.AnsiData);
      break;
    case qctWideMemo:
      r = a->SetWideMemo(def->BaseFieldNo, blob.WideData);
      break;
    default:
      break;
    }
    if (r < 0) return r;
  }
  return 0;
}

// Append, transfer and Post run until one fails; Cancel then gives up the pending record and the
// row list stays as it was. On success the answer is the number of the new row.
int32_t TQvlResultSet::AppendRecord(uint8_t* recBuffer, const TQvlBlobDataList& blobs) {
  TQvlAccessor* a = PrimaryAccessor();
  if (!a || GetReadOnly()) return RecordLastError(34, TQvlArgs{});
  int16_t r = a->Append();
  if (r >= 0) r = TransferToPrimary(recBuffer, blobs);
  if (r >= 0) r = a->Post();
  if (r < 0) {
    a->Cancel();
    return r;
  }
  if (FUsingRowList) {
    // The new row goes to the end of the list whatever the sort order, until the next Recalc. The
    // slots after the first get 0, as no record of another relation was joined to it.
    FRows.push_back(a->RecordNo());
    for (size_t i = 1; i < FRowWidth; ++i)
      FRows.push_back(0);
  }
  return RowCount();
}

// recNo is a row number and is translated first. The row keeps its place in the list even when a
// column of the sort order changes; only Recalc sorts again.
int16_t TQvlResultSet::ReplaceRecord(uint8_t* recBuffer, uint8_t*, const TQvlBlobDataList& blobs,
                                     int32_t recNo) {
  TQvlAccessor* a = PrimaryAccessor();
  if (!a || GetReadOnly()) return RecordLastError(160, {FStdName});
  const int32_t base = BaseRecordNo(recNo);
  if (base < 1) return RecordLastError(19, TQvlArgs{});
  int16_t r = a->GotoRecord(base);
  if (r >= 0) r = a->Edit();
  if (r >= 0) r = TransferToPrimary(recBuffer, blobs);
  if (r >= 0) r = a->Post();
  if (r < 0) a->Cancel();
  return r < 0 ? r : int16_t(0);
}

// The row list is not touched here: that is the task of the OnRecordDeleted handler set with the
// plan.
int16_t TQvlResultSet::DeleteRecord(uint8_t*, int32_t recNo) {
  TQvlAccessor* a = PrimaryAccessor();
  if (!a || GetReadOnly()) return RecordLastError(34, TQvlArgs{});
  const int32_t base = BaseRecordNo(recNo);
  if (base < 1) return RecordLastError(19, TQvlArgs{});
  int16_t r = a->GotoRecord(base);
  if (r >= 0) r = a->DeleteRecord();
  if (r >= 0) NotifyRecordMoved(recNo, 0);
  return r < 0 ? r : int16_t(0);
}

// Deletes the base record of each row and stops at the first failure. The answer is the count or
// the failure's code, so FLastClearedRows keeps the count for the case of a failure part of the
// way.
int32_t TQvlResultSet::ClearDat() {
  FLastClearedRows = 0;
  TQvlAccessor* a = PrimaryAccessor();
  if (!a || GetReadOnly()) return RecordLastError(34, TQvlArgs{});
  std::vector<int32_t> bases;
  for (int32_t n = 1; n <= RowCount(); ++n)
    bases.push_back(RowEntry(n, 0));
  std::sort(bases.begin(), bases.end());
  // From the highest record number down: no remaining row's record is moved.
  auto handler = std::move(FRowAccessors.front()->OnRecordDeleted);
  FRowAccessors.front()->OnRecordDeleted = nullptr;
  int32_t deleted = 0;
  int16_t failure = 0;
  for (auto it = bases.rbegin(); it != bases.rend() && failure == 0; ++it) {
    int16_t r = a->GotoRecord(*it);
    if (r >= 0) r = a->DeleteRecord();
    if (r >= 0)
      ++deleted;
    else
      failure = r;
  }
  FRows.clear();
  FRowAccessors.front()->OnRecordDeleted = std::move(handler);
  FLastClearedRows = deleted;
  return failure < 0 ? failure : deleted;
}

int16_t TQvlResultSet::Flush(int64_t value) {
  TQvlRelation* primary = PrimaryBaseRelation();
  return primary ? primary->Flush(value) : int16_t(0);
}

// ---- the relation's own answers ---------------------------------------------------------------

int32_t TQvlResultSet::GetRecordSize() {
  // The end of the last column is the record size, because UpdateColumnInfo lays the columns out
  // in order and without gaps.
  if (ColumnCount() == 0) return 0;
  const TQvlColumnDef* last = GetColumnDef(ColumnCount());
  return last->Position + last->Size;
}

// Sets positions after the base class has done its part: column sizes 4, 8 and 2 give positions 0,
// 4 and 12, and so a record of 14 bytes.
void TQvlResultSet::UpdateColumnInfo() {
  TQvlRelation::UpdateColumnInfo();
  int32_t position = 0;
  for (int16_t c = 1; c <= ColumnCount(); ++c) {
    TQvlColumnDef* def = GetColumnDef(c);
    def->Position = position;
    position += def->Size;
  }
}

// Only prepares the record buffer, whose size depends on the schema; the plan is not run, rows
// come with Recalc.
int16_t TQvlResultSet::DoOpen(bool) {
  FRecBuffer.assign(size_t(GetRecordSize()), 0);
  FUsingRowList = true;
  return 0;
}

// Plan and accessors stay, so a later Recalc can fill the rows again.
int16_t TQvlResultSet::DoClose() {
  FRows.clear();
  FUsingRowList = false;
  return 0;
}

// A result keeps no indexes of its own. Its one order is FIndexDef, which FindIndex hands out as
// QvlResultOrderIndexNo.
int16_t TQvlResultSet::InitIndex(const std::string&, const TQvlSortDef*) {
  return RecordLastError(187, {FStdName, "Index"});
}

int16_t TQvlResultSet::NewIndex(const std::string&, const TQvlSortDef&, int32_t,
                                const TQvlProgFun&) {
  return RecordLastError(187, {FStdName, "Index"});
}

// Answers -10 for a column number out of range, but 0 with both names empty for a column without a
// base field. The base relation is asked in turn, so a base that is itself a result set leads on
// to the table below it.
int16_t TQvlResultSet::GetBaseField(int16_t fieldNo, std::string& tableName,
                                    std::string& columnName) {
  tableName.clear();
  columnName.clear();
  if (fieldNo < 1 || fieldNo > ColumnCount()) return -10;
  if (FOrigins[size_t(fieldNo - 1)].Kind != qckData) return 0;
  const TQvlColumnDef* def = GetColumnDef(fieldNo);
  TQvlRelation* base = FCatalog->GetRelation(def->BaseRltnIdx);
  if (!base) return 0;
  return base->GetBaseField(def->BaseFieldNo, tableName, columnName);
}

// Accepts a position or a name, with a leading $ and a "table." prefix taken off. Unlike in
// SetSortOrder, up to five digits are a position and nothing else: 9 among 3 columns answers -10
// without a try by name.
int16_t TQvlResultSet::FindColumn(const std::string& name, bool) {
  std::string n = name;
  if (n.empty()) return -10;
  if (n[0] == '$') n.erase(0, 1);
  if (!n.empty() && n.size() < 6 &&
      std::all_of(n.begin(), n.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
    const int v = std::stoi(n);
    return v >= 1 && v <= ColumnCount() ? int16_t(v) : int16_t(-10);
  }
  std::string qualifier;
  if (const size_t dot = n.find('.'); dot != std::string::npos) {
    qualifier = n.substr(0, dot);
    n = n.substr(dot + 1);
  }
  for (int16_t c = 1; c <= ColumnCount(); ++c) {
    const TQvlColumnDef* def = GetColumnDef(c);
    if (!qualifier.empty()) {
      // A qualified name can only mean a column with a table behind it, so calculated ones are
      // left out even if their name fits.
      if (FOrigins[size_t(c - 1)].Kind != qckData) continue;
      TQvlRelation* base = FCatalog->GetRelation(def->BaseRltnIdx);
      if (!base || !base->IsSameTableName(qualifier)) continue;
    }
    if (DefaultCompareText(def->Name, n) == 0) return c;
  }
  return -10;
}

// Empty for a calculated column; a data column whose base relation is not found falls back to its
// own name.
std::string TQvlResultSet::GetPhysicalColumnName(int16_t fieldNo) {
  if (fieldNo < 1 || fieldNo > ColumnCount()) return "";
  if (FOrigins[size_t(fieldNo - 1)].Kind != qckData) return "";
  const TQvlColumnDef* def = GetColumnDef(fieldNo);
  TQvlRelation* base = FCatalog->GetRelation(def->BaseRltnIdx);
  if (!base) return def->Name;
  return base->Name() + "." + base->GetFieldName(def->BaseFieldNo);
}

// A result without an order adopts the one asked for and runs its plan again, so row numbers taken
// before the call no longer hold. A result that has an order is never sorted anew: the question is
// then only whether that order covers the wanted one, read backwards if the options allow it. -1
// means no fitting order or a failed run.
TQvlSortNo TQvlResultSet::FindIndex(const TQvlSortDef& indexDef, TQvlIndexFindOptions options,
                                    bool& reverse) {
  reverse = false;
  if (FIndexDef.LevelCount == 0) {
    FIndexDef.Clear();
    for (int16_t i = 1; i <= indexDef.LevelCount; ++i) {
      const TQvlSortLevel& level = indexDef.Items[size_t(i)];
      FIndexDef.AddLevel(level.ColumnType, level.ColumnNo, level.Size, level.Descending);
    }
    FIndexDef.IsVarSize = indexDef.IsVarSize;
    FIndexDef.SetSize(indexDef.Size());
    UpdateKeyOrder();
    if (Recalc() < 0) return -1;
    return QvlResultOrderIndexNo;
  }
  const bool allowReverse = (options & tifoNoReverse) == 0;
  return FIndexDef.Covers(indexDef, allowReverse, reverse) ? QvlResultOrderIndexNo : TQvlSortNo(-1);
}

// ---- long columns: read from the column's base relation --------------------------------------

#define QVL_BASE_OF(fieldNo)                                                                       \
  const TQvlColumnDef* def = GetColumnDef(fieldNo);                                                \
  TQvlRelation* base = def ? FCatalog->GetRelation(def->BaseRltnIdx) : nullptr;                    \
  if (!base) throw EQvlEngine(83, {IntText(fieldNo)});

// blockIdx is the reference ComputeRecord copied from the base record, so it means something only
// to the base relation. Hence this and the following readers find that relation through
// QVL_BASE_OF, which throws error 83 without one, and pass on the base field number in place of
// the column number.
int32_t TQvlResultSet::GetBlobLength(int16_t fieldNo, int32_t blockIdx) {
  QVL_BASE_OF(fieldNo)
  return base->GetBlobLength(def->BaseFieldNo, blockIdx);
}
int32_t TQvlResultSet::GetMemoLength(int16_t fieldNo, int32_t blockIdx) {
  QVL_BASE_OF(fieldNo)
  return base->GetMemoLength(def->BaseFieldNo, blockIdx);
}
int16_t TQvlResultSet::ReadMemoString(int16_t fieldNo, int32_t blockIdx, int32_t maxLen,
                                      bool supressCrLf, AnsiString& memo) {
  QVL_BASE_OF(fieldNo)
  return base->ReadMemoString(def->BaseFieldNo, blockIdx, maxLen, supressCrLf, memo);
}
int32_t TQvlResultSet::GetBlobType(int16_t fieldNo, int32_t blockIdx) {
  QVL_BASE_OF(fieldNo)
  return base->GetBlobType(def->BaseFieldNo, blockIdx);
}
int16_t TQvlResultSet::ReadBlobData(int16_t fieldNo, int32_t blockIdx, AnsiString& data) {
  QVL_BASE_OF(fieldNo)
  return base->ReadBlobData(def->BaseFieldNo, blockIdx, data);
}
int16_t TQvlResultSet::ReadBlobDataWide(int16_t fieldNo, int32_t blockIdx, WideString& data) {
  QVL_BASE_OF(fieldNo)
  return base->ReadBlobDataWide(def->BaseFieldNo, blockIdx, data);
}
#undef QVL_BASE_OF

// ---- locks ----------------------------------------------------------------------------------

void TQvlResultSet::ForRelations(const std::function<void(TQvlRelation&)>& action) {
  // A relation read by two accessors is visited twice, which matches the two locks that BeginRead
  // took on it.
  for (TQvlAccessor* a : FRowAccessors)
    action(*a->Relation());
}

// Locks the relations of all row accessors or none: at the first refusal the locks taken so far
// are ended and its code is returned. EndRead walks the same list, so the plan must not be
// replaced between the two calls.
int16_t TQvlResultSet::BeginRead(bool wait) {
  std::vector<TQvlRelation*> taken;
  for (TQvlAccessor* a : FRowAccessors) {
    const int16_t r = a->Relation()->BeginRead(wait);
    if (r < 0) {
      for (TQvlRelation* t : taken)
        t->EndRead();
      return r;
    }
    taken.push_back(a->Relation());
  }
  return 0;
}

void TQvlResultSet::EndRead() {
  ForRelations([](TQvlRelation& r) { r.EndRead(); });
}

#define QVL_PRIMARY_OR(fallback)                                                                   \
  TQvlRelation* primary = PrimaryBaseRelation();                                                   \
  if (!primary) return fallback;

// Writes reach only the primary relation, so the upgrade, write and exclusive locks are taken
// there alone. Without a primary there is nothing to lock and the answer is 0.
int16_t TQvlResultSet::BeginUpgrade(bool wait) {
  QVL_PRIMARY_OR(0)
  return primary->BeginUpgrade(wait);
}
int16_t TQvlResultSet::BeginWrite(bool wait) {
  QVL_PRIMARY_OR(0)
  return primary->BeginWrite(wait);
}
int16_t TQvlResultSet::BeginExclusive() {
  QVL_PRIMARY_OR(0)
  return primary->BeginExclusive();
}
void TQvlResultSet::EndUpgrade() {
  if (TQvlRelation* primary = PrimaryBaseRelation()) primary->EndUpgrade();
}
void TQvlResultSet::EndWrite() {
  if (TQvlRelation* primary = PrimaryBaseRelation()) primary->EndWrite();
}
void TQvlResultSet::EndExclusive() {
  if (TQvlRelation* primary = PrimaryBaseRelation()) primary->EndExclusive();
}
// For a join the locks of the primary would not speak for the whole result, so the counts answer 0
// there.
int16_t TQvlResultSet::CountReadLocks() {
  QVL_PRIMARY_OR(0)
  return FRowWidth == 1 ? primary->CountReadLocks() : int16_t(0);
}
int16_t TQvlResultSet::CountWriteLocks() {
  QVL_PRIMARY_OR(0)
  return FRowWidth == 1 ? primary->CountWriteLocks() : int16_t(0);
}
// Reduces the primary's answer to 1, 0 or the error code. Changes in the other relations of a join
// do not show.
int16_t TQvlResultSet::CheckUpdate() {
  QVL_PRIMARY_OR(0)
  const int16_t r = primary->CheckUpdate();
  return r < 0 ? r : int16_t(r > 0 ? 1 : 0);
}
// The edit calls take row numbers and hand the primary its own record numbers; a row outside the
// list is passed on as -1.
int16_t TQvlResultSet::CheckEdit(int32_t recNo, IRelationListener* listener) {
  QVL_PRIMARY_OR(0)
  return primary->CheckEdit(BaseRecordNo(recNo), listener);
}
int16_t TQvlResultSet::SwitchEdit(int32_t oldRecNo, int32_t newRecNo) {
  QVL_PRIMARY_OR(0)
  return primary->SwitchEdit(BaseRecordNo(oldRecNo), BaseRecordNo(newRecNo));
}
int16_t TQvlResultSet::EndEdit(int32_t recNo) {
  QVL_PRIMARY_OR(0)
  return primary->EndEdit(BaseRecordNo(recNo));
}
#undef QVL_PRIMARY_OR

int16_t TQvlResultSet::Undo() {
  Refuse("Undo");
}
int16_t TQvlResultSet::NetUsers() {
  Refuse("NetUsers");
}
void TQvlResultSet::RemoveInd(TQvlIndexNo) {
  Refuse("RemoveInd");
}
