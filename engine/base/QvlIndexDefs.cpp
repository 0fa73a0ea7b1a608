/*
 * Defines indexes as a list of column levels or as one expression, and converts them to
 * specification text, to the 50-byte stored form and back. Levels count from 1, in Items[1] to
 * Items[LevelCount]; an expression read from the stored form uses Items[1] for its result type and
 * key size. Equals and Covers compare two definitions, and the key routines at the end use the
 * same levels to measure keys and to look for columns. Check definitions and candidate keys are
 * kept here too, the latter as bare column names split from a list and joined again on output.
 */
#include "QvlIndexDefs.h"

#include "AnsiCodePage.h"
#include "QvlColumnDefs.h"
#include "QvlCommon.h"
#include "hvBytes.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <charconv>
#include <cstring>

// ---- index definitions -----------------------------------------------------------------

TQvlSortDef::TQvlSortDef(std::string name, std::string source, bool unique, bool calculated)
    : TQvlNamedDef(std::move(name)), IsUnique(unique), IsCalculated(calculated),
      FSource(std::move(source)) {}

// Takes ownership of a ready calculation and leaves FSource empty, whereas the constructor above
// stores only the text.
TQvlSortDef::TQvlSortDef(std::string name, std::unique_ptr<TQvlCalculation> calculation,
                         bool unique)
    : TQvlNamedDef(std::move(name)), IsUnique(unique), IsCalculated(true),
      FCalculation(std::move(calculation)) {}

// The calculation has a single owner, so the copy gets a clone of its own and the two definitions
// can be destroyed in any order.
TQvlSortDef::TQvlSortDef(const TQvlSortDef& source)
    : TQvlNamedDef(source.FName), IsUnique(source.IsUnique), IsVarSize(source.IsVarSize),
      IsCalculated(source.IsCalculated), LevelCount(source.LevelCount), Items(source.Items),
      FCalculation(source.FCalculation ? source.FCalculation->Clone() : nullptr),
      FSize(source.FSize) {}

std::unique_ptr<TQvlNamedDef> TQvlSortDef::Clone() const {
  return std::make_unique<TQvlSortDef>(*this);
}

// Empties the source of its name, text and calculation, so it should only be discarded afterwards.
// A calculation held here before is destroyed.
void TQvlSortDef::TakeFrom(TQvlSortDef&& source) {
  FName = std::move(source.FName);
  IsUnique = source.IsUnique;
  IsVarSize = source.IsVarSize;
  IsCalculated = source.IsCalculated;
  LevelCount = source.LevelCount;
  Items = source.Items;
  FSource = std::move(source.FSource);
  FCalculation = std::move(source.FCalculation);
  FSize = source.FSize;
}

// Old entries stay in Items but are out of reach once LevelCount is 0. The name, the unique and
// variable-size flags and the key size are not reset.
void TQvlSortDef::Clear() {
  IsCalculated = false;
  LevelCount = 0;
  FCalculation.reset();
}

// Returns the number of the new level, 1 for the first. The limit is tested before anything
// changes, so a failed call leaves the definition as it was.
int16_t TQvlSortDef::AddLevel(uint8_t columnType, int16_t columnNo, int16_t size, bool descending) {
  if (LevelCount >= QvlMaxSortLevels) throw EQvlEngine(61, TQvlArgs{});
  Items[++LevelCount] = {columnType, columnNo, size, descending};
  return LevelCount;
}

namespace {

// The buffer fits any 64-bit number, as a sign and 19 digits make 20 characters, so the conversion
// cannot fail for lack of room.
std::string Decimal(int64_t n, size_t maxDigits) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  std::string s(buf, end);
  if (s.size() > maxDigits) s.resize(maxDigits);
  return s;
}

} // namespace

// Builds the text of the key. Levels on Name and, descending, on City give "Name, -City" when
// readable, "${Name}, -${City}" otherwise, and "$1, -$2" with field numbers in the unreadable
// form. Sizes are left out for withSize 0, added where they differ from the column's for 1, and
// always added for 2. An expression is only put in parentheses; the other options do not affect
// it.
std::string TQvlSortDef::CalcSpecification(const TQvlColumnDefs& columnDefs, bool readable,
                                           bool fieldNumbers, int withSize, bool reverse) const {
  if (IsCalculated) {
    std::string source = Source();
    // The table level is taken from the type of the first column, so without columns no "@" is
    // added.
    if (FCalculation && FCalculation->Kind() == tesQuorvelPL && columnDefs.Count() > 0 &&
        columnDefs.GetColumnDef(0)->DataType->Level() > 4)
      source = "@" + source;
    return "(" + source + ")";
  }
  std::string spec;
  for (int16_t i = 1; i <= LevelCount; ++i) {
    const TQvlSortLevel& level = Items[i];
    if (i > 1) spec += ", ";
    // With reverse set the minus goes to the ascending levels instead, which describes the same
    // index read backwards.
    if (level.Descending != reverse) spec += "-";
    const bool known = level.ColumnNo >= 1 && level.ColumnNo <= columnDefs.Count();
    if (fieldNumbers) {
      if (!readable) spec += "$";
      spec += Decimal(level.ColumnNo, 4);
    } else if (!known) {
      spec += "?";
    } else if (readable) {
      spec += columnDefs.GetColumnDef(level.ColumnNo - 1)->Name;
    } else {
      spec += "${" + columnDefs.GetColumnDef(level.ColumnNo - 1)->Name + "}";
    }
    // A level whose column is not in the table has no size to compare with and counts as
    // differing, so withSize 1 writes its size.
    const bool sizeDiffers =
        !known || level.Size != columnDefs.GetColumnDef(level.ColumnNo - 1)->Size;
    if (withSize == 2 || (withSize == 1 && sizeDiffers)) {
      // Sizes are written in characters without the count: a 21-byte String gives 20, and a
      // 42-byte WideString gives 42 / 2 - 1 = 20.
      int32_t length = level.Size;
      if (level.ColumnType == qctString)
        length = level.Size - 1;
      else if (level.ColumnType == qctWideString)
        length = level.Size / 2 - 1;
      spec += ":" + Decimal(length, 3);
    }
  }
  return spec;
}

namespace {
bool SameLevel(const TQvlSortLevel& a, const TQvlSortLevel& b) {
  return a.ColumnType == b.ColumnType && a.ColumnNo == b.ColumnNo && a.Size == b.Size &&
         a.Descending == b.Descending;
}
} // namespace

// Demands the same levels in the same order and direction; the names of the indexes are not
// compared. The unnamed flag has no effect, and reverse is always answered false.
bool TQvlSortDef::Equals(const TQvlSortDef& indexDef, bool, bool& reverse) const {
  reverse = false;
  if (IsVarSize != indexDef.IsVarSize || IsCalculated != indexDef.IsCalculated ||
      IsUnique != indexDef.IsUnique || LevelCount != indexDef.LevelCount)
    return false;
  // Expressions are compared as text, so a different spelling of the same expression is not equal.
  if (IsCalculated) return Source() == indexDef.Source();
  for (int16_t i = 1; i <= LevelCount; ++i)
    if (!SameLevel(Items[i], indexDef.Items[i])) return false;
  return true;
}

// True when the levels of indexDef are the first levels of this index, so that this one can serve
// in its place. An index on A, -B, C covers A, -B, and with allowReverse also -A, B. Types, sizes
// and uniqueness are not compared.
bool TQvlSortDef::Covers(const TQvlSortDef& indexDef, bool allowReverse, bool& reverse) const {
  reverse = false;
  if (IsCalculated) {
    // Compares the calculations themselves, not their text; if either side has none, the answer is
    // false.
    return indexDef.IsCalculated && FCalculation && indexDef.FCalculation &&
           indexDef.FCalculation->IsSame(*FCalculation);
  }
  if (indexDef.IsCalculated || indexDef.LevelCount < 1 || LevelCount < indexDef.LevelCount)
    return false;
  if (indexDef.Items[1].ColumnNo != Items[1].ColumnNo) return false;
  // The first level settles whether the index is to be read backwards; the others must then all
  // agree with that.
  if (indexDef.Items[1].Descending != Items[1].Descending) {
    if (!allowReverse) return false;
    reverse = true;
  }
  for (int16_t i = 2; i <= indexDef.LevelCount; ++i) {
    if (indexDef.Items[i].ColumnNo != Items[i].ColumnNo) return false;
    // For -A, B against A, -B reverse is true; at level 2 false != true gives true, which equals
    // the descending flag of -B, so the level fits.
    if ((indexDef.Items[i].Descending != reverse) != Items[i].Descending) return false;
  }
  return true;
}

namespace {

// The expression as the 50-byte form holds it: at most 44 ANSI characters. False when
// it is longer or holds a character the code page lacks ('?' would change the expression).
bool VectorExpressionText(const std::string& source, std::string& ansi) {
  // 44 characters are what the 50 bytes leave after the six that hold the mark, key size, type and
  // count.
  return Utf8ToAnsiExact(source, ansi) && ansi.size() <= 44;
}

} // namespace

// Throws if the definition does not fit the 50-byte form. GetVectorData calls it before writing,
// so a refused definition leaves the caller's bytes unchanged.
void TQvlSortDef::CheckVectorForm() const {
  if (IsCalculated) {
    std::string ansi;
    if (!VectorExpressionText(Source(), ansi)) throw EQvlEngine(11, {FName});
    return;
  }
  if (LevelCount > 10) throw EQvlEngine(61, TQvlArgs{});
  // Ten levels of 5 bytes fill the form, so there is no terminator left to carry the unique mark.
  if (LevelCount == 10 && IsUnique) throw EQvlEngine(28, {FName});
}

// The 50-byte form: an expression index is -1, the key size, the result type and the
// expression as a length byte and at most 44 ANSI characters; a level index is ten
// entries of column (bit 15: descending), size and type, the entry after the last level
// being a terminator whose last byte is 0xFF for a unique index.
void TQvlSortDef::GetVectorData(uint8_t* vectorData) const {
  CheckVectorForm();
  // Zeros also provide the terminator, since column 0 ends the list of levels.
  std::memset(vectorData, 0, QvlSortDefVectorSize);
  if (IsCalculated) {
    StoreLE<int16_t>(vectorData, -1);
    StoreLE<int16_t>(vectorData + 2, Items[1].Size);
    vectorData[4] = Items[1].ColumnType;
    std::string text;
    VectorExpressionText(Source(), text);
    vectorData[5] = static_cast<uint8_t>(text.size());
    std::memcpy(vectorData + 6, text.data(), text.size());
    return;
  }
  for (int16_t i = 1; i <= LevelCount; ++i) {
    uint8_t* entry = vectorData + (i - 1) * 5;
    const TQvlSortLevel& level = Items[i];
    // Column 3 descending is stored as 0x8003. Column -1 already has all bits set and stays
    // 0xFFFF.
    StoreLE<uint16_t>(entry,
                      static_cast<uint16_t>(level.ColumnNo | (level.Descending ? 0x8000 : 0)));
    StoreLE<int16_t>(entry + 2, level.Size);
    entry[4] = level.ColumnType;
  }
  // With two levels the terminator starts at byte 10, and its last byte, the unique mark, is byte
  // 14.
  if (LevelCount < 10) vectorData[LevelCount * 5 + 4] = IsUnique ? 0xFF : 0;
}

// Reads back what GetVectorData wrote, keeping the name, which the errors report. When it throws,
// the definition is already partly filled.
void TQvlSortDef::SetVectorData(const uint8_t* vectorData, const TQvlCreateIndexCalculation& create,
                                int16_t level) {
  Clear();
  // -1 in the first two bytes means an expression, so a level for column -1 can be told apart only
  // in a later entry.
  if (LoadLE<int16_t>(vectorData) == -1) {
    // The count byte is limited to 44 so that a damaged one cannot lead beyond the 50 bytes.
    const size_t n = std::min<size_t>(vectorData[5], 44);
    const std::string text =
        WideToUtf8(AnsiToWide(std::string_view(reinterpret_cast<const char*>(vectorData + 6), n)));
    // Without a factory the index still counts as calculated but has no calculation, and Covers
    // then answers false.
    FCalculation = create ? create(text, level) : nullptr;
    IsCalculated = true;
    IsUnique = false;
    LevelCount = 1;
    Items[1] = {vectorData[4], 0, LoadLE<int16_t>(vectorData + 2), false};
    if (Items[1].Size < 1) throw EQvlEngine(95, {FName});
    return;
  }
  // Stays false when all ten entries are levels, as no terminator follows them.
  IsUnique = false;
  int32_t keySize = 0;
  for (int i = 0; i < 10; ++i) {
    const uint8_t* entry = vectorData + i * 5;
    const uint16_t column = LoadLE<uint16_t>(entry);
    // Bit 15 is masked out, so an entry ends the list whenever its column number is 0.
    if ((column & 0x7FFF) == 0) {
      IsUnique = entry[4] == 0xFF;
      break;
    }
    // Column -1 (a link index's mask level, no column of the table) is stored as 0xFFFF.
    if (column == 0xFFFF)
      Items[++LevelCount] = {entry[4], -1, LoadLE<int16_t>(entry + 2), false};
    else
      Items[++LevelCount] = {entry[4], static_cast<int16_t>(column & 0x7FFF),
                             LoadLE<int16_t>(entry + 2), (column & 0x8000) != 0};
    // A part of no bytes, or a key beyond what a key buffer holds, is a damaged form.
    keySize += Items[LevelCount].Size;
    if (Items[LevelCount].Size < 1 || keySize > QvlMaxKeySize) throw EQvlEngine(95, {FName});
  }
  // The key is as long as its levels: a key of more than one level read back from its file
  // must be built and compared whole.
  if (LevelCount > 0) FSize = keySize;
}

// ---- checks, keys ----------------------------------------------------------------------

std::unique_ptr<TQvlNamedDef> TQvlCheckDef::Clone() const {
  return std::make_unique<TQvlCheckDef>(FName, FCondition ? FCondition->Clone() : nullptr);
}

// Reduces each name to its bare form: "${Name}", "$Name" and "{Name}" all become Name. The '$' has
// to go first, because the brace is looked for at the start.
TQvlCandidateKeyDef::TQvlCandidateKeyDef(std::string name, bool isPrimary,
                                         const std::string& columnNames)
    : TQvlNamedDef(std::move(name)), FIsPrimary(isPrimary) {
  std::vector<std::string> items;
  SplitToList(columnNames, ',', 0, items);
  for (std::string item : items) {
    if (!item.empty() && item[0] == '$') item.erase(0, 1);
    if (!item.empty() && item[0] == '{')
      item = item.size() >= 2 ? item.substr(1, item.size() - 2) : "";
    FColumnNames.push_back(item);
  }
}

// Gives every name its marks back, as in "${A},${B}", which the constructor can split again.
std::string TQvlCandidateKeyDef::ColumnNamesQvl() const {
  std::string text;
  for (size_t i = 0; i < FColumnNames.size(); ++i)
    text += (i > 0 ? ",${" : "${") + FColumnNames[i] + "}";
  return text;
}

std::string TQvlCandidateKeyDef::ColumnNamesStr() const {
  std::string text;
  for (size_t i = 0; i < FColumnNames.size(); ++i) {
    if (i > 0) text += ',';
    const std::string& n = FColumnNames[i];
    text += !n.empty() && n[0] == '$' ? n.substr(1) : n;
  }
  return text;
}

// The cuts to 40 and 255 count UTF-16 units, as they come after the conversion; a long field list
// can end in the middle of a name.
void TQvlCandidateKeyDef::GetKeySpec(bool& isPrimaryKey, std::u16string& name,
                                     std::u16string& fields) const {
  isPrimaryKey = FIsPrimary;
  name = Utf8ToWide(FName).substr(0, 40);
  fields = Utf8ToWide(JoinList(FColumnNames, ',', 0)).substr(0, 255);
}

// The copy passes through the joined list and is split again, so a column name must not contain a
// comma.
std::unique_ptr<TQvlNamedDef> TQvlCandidateKeyDef::Clone() const {
  return std::make_unique<TQvlCandidateKeyDef>(FName, FIsPrimary, JoinList(FColumnNames, ',', 0));
}

// ---- key routines ----------------------------------------------------------------------

int32_t IndexInfoSize(const TQvlSortDef& sortDef, int16_t tableLevel) {
  // Below table level 6 an expression key takes a fixed 256 bytes, from level 6 on its own size.
  // Four bytes are added to either, as for level keys: parts of 21 and 4 bytes give 29.
  if (sortDef.IsCalculated) return (tableLevel >= 6 ? sortDef.Items[1].Size : 256) + 4;
  int32_t size = 0;
  for (int16_t i = 1; i <= sortDef.LevelCount; ++i)
    size += sortDef.Items[i].Size;
  return size + 4;
}

// Gives the bytes a key part really uses. Only text in a variable-size index can be shorter than
// its level: at table level 7 "abc" in a 21-byte String field with an indicator takes 1 + 1 + 3 =
// 5 bytes.
int32_t KeyPartLength(const uint8_t* keyPart, const TQvlSortDef& sortDef, int levelNo,
                      bool hasIndicator, int16_t tableLevel, int32_t fieldSize) {
  const TQvlSortLevel& level = sortDef.Items[levelNo];
  const bool text = level.ColumnType == qctString || level.ColumnType == qctWideString;
  if (!sortDef.IsVarSize || !text) return level.Size;
  // A stored count never takes a part beyond its size: a damaged key ends at its part.
  const int32_t partSize = std::max<int32_t>(level.Size, 0);
  const int32_t indicator = hasIndicator ? 1 : 0;
  const uint8_t* p = keyPart;
  // From level 6 on the indicator comes first, and a null part consists of that byte alone. At
  // lower levels it follows the value, so it is not tested here but is still counted in the
  // length.
  if (tableLevel >= 6 && hasIndicator) {
    if (partSize < 1 || p[0] == 0) return std::min(1, partSize);
    ++p;
  }
  // The width of the count follows the column's field, not the key part, which can be shorter than
  // the field.
  const int32_t payload = fieldSize - indicator;
  const int32_t prefix = level.ColumnType == qctWideString || payload > 256 ? 2
                         : payload > 1                                      ? 1
                                                                            : 0;
  // A part too short to hold its count is taken whole, and the count is not read.
  if (partSize < indicator + prefix) return partSize;
  int32_t length;
  if (prefix == 0) // a one-byte String field: one character, no count
    length = 1;
  else if (level.ColumnType == qctWideString)
    length = 2 + 2 * LoadLE<uint16_t>(p);
  else if (prefix == 1)
    length = 1 + p[0];
  else
    length = 2 + LoadLE<uint16_t>(p);
  // A count of 200 in a 22-byte part gives 22, so stepping to the next part stays within the key.
  return std::min(length + indicator, partSize);
}

// The first four bytes, those IndexInfoSize adds to the key, keep their contents.
void ClearIndexInfo(uint8_t* buffer, int32_t size) {
  if (size > 4) std::memset(buffer + 4, 0, size - 4);
}

// Copies the first four bytes too. Both buffers need the full size and must not overlap.
void CopyIndexInfo(uint8_t* target, const uint8_t* source, int32_t size) {
  std::memcpy(target, source, size);
}

// An expression index answers false even if its expression uses the column, as only levels are
// searched.
bool SortDefHasColumn(const TQvlSortDef& sortDef, int16_t columnNo) {
  if (sortDef.IsCalculated) return false;
  for (int16_t i = 1; i <= sortDef.LevelCount; ++i)
    if (sortDef.Items[i].ColumnNo == columnNo) return true;
  return false;
}
