/*
 * Turns the engine's field specs into column definitions and converts single column values between
 * a record image and the framework's native buffers. The position, size, options and precision
 * that AddFieldDefFromSpec stores in a definition are what ReadFieldValue and WriteFieldValue
 * later use to find and interpret the bytes, so a definition has to be filled in before either
 * runs. Both conversions switch on the column type and hand the bytes to a field codec, except
 * enumerations, whose ordinals are loaded and stored directly. Both check the column's size first:
 * a misfit reads as no value but raises an error on writing.
 */
#include "QvlFieldValues.h"

#include "AnsiCodePage.h"
#include "DbConsts.h"
#include "QvlColumnTypes.h"
#include "QvlDefinitions.h"
#include "QvlFieldCodecs.h"
#include "SysConvert.h"
#include "hvDateConversions.h"
#include "hvGuid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr const char* STimePrecision = "This precision is not allowed for a Quorvel time field";
constexpr const char* SInvalidEnumValue = "'%s' is not a valid enumeration value for this field";
constexpr const char* SInvalidGuidValue = "'%s' is not a valid GUID value for this field";

// A zero-terminated text of at most maxLength characters, cut to the definition's size.
std::string FieldText(const char16_t* units, size_t maxLength) {
  size_t length = 0;
  while (length < maxLength && units[length]) ++length;
  return WideToUtf8(std::u16string_view(units, length));
}

std::string SpecText(const char16_t* units, size_t maxLength) {
  return FieldText(units, maxLength);
}

// The items of a comma-separated list; double quotes group an item (and are dropped).
std::vector<std::string> CommaItems(std::string_view text) {
  // The text a,"b,c",,d gives the items a then b,c then an empty one then d. A trailing comma adds
  // no empty item, because any is false again after it, while a final pair of quotes with nothing
  // between them still counts as one.
  std::vector<std::string> items;
  std::string item;
  bool quoted = false, any = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ',' && !quoted) {
      items.push_back(item);
      item.clear();
      any = false;
    } else {
      item += c;
      any = true;
    }
  }
  if (any || !item.empty()) items.push_back(item);
  return items;
}

void PutAnsi(void* out, const std::string& ansi, size_t maxLength) {
  // Up to maxLength characters plus the terminator are written, so the buffer needs maxLength + 1
  // bytes. NativeValueSize counts that extra byte for string and GUID columns.
  const size_t count = std::min(ansi.size(), maxLength);
  std::memcpy(out, ansi.data(), count);
  static_cast<char*>(out)[count] = 0;
}

void PutWide(void* out, std::u16string_view text, size_t maxLength) {
  // The limit counts UTF-16 units, not bytes. With the terminator the buffer must hold (maxLength
  // + 1) * 2 bytes, which is what NativeValueSize answers for wide strings and enumerations.
  const size_t count = std::min(text.size(), maxLength);
  auto* units = static_cast<char16_t*>(out);
  std::copy_n(text.begin(), count, units);
  units[count] = 0;
}

template <class T> void Put(void* out, T value) {
  // A null out is how a caller asks merely whether a value exists. The copy goes through memcpy
  // because out is an untyped buffer that need not be aligned for T.
  if (out) std::memcpy(out, &value, sizeof value);
}
// Reads a number with get; a present value goes to out.
template <class T, class F> bool ReadInto(void* out, F&& get) {
  T value{};
  const bool present = get(value);
  // Without a value the buffer keeps its old contents, so callers have to look at the result
  // before using it.
  if (present) Put(out, value);
  return present;
}
template <class T> T Take(const void* value) {
  T result;
  std::memcpy(&result, value, sizeof result);
  return result;
}

// An enumeration's ordinal is stored as an unsigned little-endian number filling its field.
uint32_t LoadOrdinal(const uint8_t* field, int size) {
  uint32_t n = 0;
  // Runs from the highest byte down. The bytes 02 01 give 1 first and then 1 * 256 + 2 = 258.
  // Bytes after the fourth are ignored, since the result has 32 bits.
  for (int i = std::min(size, 4) - 1; i >= 0; --i)
    n = (n << 8) | field[i];
  return n;
}
void StoreOrdinal(uint8_t* field, int size, uint32_t n) {
  // The reverse of LoadOrdinal: 258 in a three-byte field becomes 02 01 00. Bytes after the fourth
  // are cleared, so a wide field keeps no remains of an earlier value.
  for (int i = 0; i < size; ++i, n >>= 8)
    field[i] = i < 4 ? uint8_t(n & 0xFF) : 0;
}

// Ordinals count from 1, and 0 stands for no value. For "red,green,blue" and ordinal 2 the first
// pass moves start to 4 and index to 2, and the second cuts out "green". An ordinal beyond the
// list, such as 4 here, gives an empty text.
std::string EnumName(const std::string& valueList, uint32_t ordinal) {
  if (ordinal == 0) return std::string();
  uint32_t index = 1;
  size_t start = 0;
  for (;;) {
    const size_t comma = valueList.find(',', start);
    if (index == ordinal)
      return valueList.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (comma == std::string::npos) return std::string();
    start = comma + 1;
    ++index;
  }
}

size_t TextSize(const TQvlFieldDef& def) {
  return size_t(std::max(def.Size(), 0));
}

// Whether the column's bytes hold what its codec reads and writes: the engine's column
// descriptions always do; a description that does not is refused rather than followed
// past the column.
bool FitsColumn(TQvlDbDataType type, int32_t size, bool indicator) {
  // The null indicator takes one byte of the column's size. An integer column of 5 bytes with an
  // indicator leaves 4 and fits; one of 4 bytes with an indicator leaves 3 and is refused.
  const int32_t payload = size - (indicator ? 1 : 0);
  switch (type) {
  case dtString:
  case dtByte:
  case dtBoolean:
  case dtEnum:
    return payload >= 1;
  case dtWideString:
  case dtSmallInt:
    return payload >= 2;
  case dtTime:
    return payload == 2 || payload >= 4;
  case dtInteger:
  case dtAutoInc:
  case dtDate:
  case dtMemo:
  case dtWideMemo:
  case dtBlob:
    return payload >= 4;
  case dtLargeInt:
  case dtFloat:
  case dtDateTime:
    return payload >= 8;
  case dtGuid:
    return payload >= 16;
  default:
    return false;
  }
}

} // namespace

TQvlFieldDef* AddFieldDefFromSpec(TQvlFieldDefs& defs, const TQvlFieldSpec& spec,
                                  int16_t columnNo) {
  const TQvlDbDataType type = ColumnTypeToDataType(spec.FldType);
  TQvlFieldDef* def = defs.Add(SpecText(spec.Name, 40), type, 0);
  def->SetFieldNo(columnNo);
  def->SetInitialFieldNo(columnNo);
  // Collected through the whole function and set once near the end, because both the options and
  // the column type contribute to it.
  TFieldAttributes attributes = 0;
  if (spec.Options & qcoCalcWhen) {
    def->SetInternalCalcField(true);
    attributes |= faReadonly;
  }
  // An automatic number is required when it carries qcoUniqueIdInfo, whatever its nullable option
  // says. Other types are required when the engine does not mark them nullable.
  const bool required = type == dtAutoInc ? (spec.Options & qcoUniqueIdInfo) != 0
                                          : (spec.Options & qcoNullable) == 0;
  if (required) attributes |= faRequired;
  def->SetBufPosition(spec.InternalPosition);
  def->SetBufSize(spec.InternalSize);
  def->SetOptions(spec.Options);
  const std::string selectOrLink = SpecText(spec.SelectOrLink, 2001);
  switch (type) {
  case dtString:
  case dtWideString:
    // The meaning of Param depends on the type: it is the length of a text column, but the
    // precision of a float or time column. WriteFieldValue accepts times of precision 2, 3 or 4.
    def->SetSize(spec.Param);
    def->SetSpecification(selectOrLink);
    break;
  case dtFloat:
  case dtTime:
    def->SetPrecision(spec.Param);
    break;
  case dtEnum:
    // The comma-separated value names are kept as the specification, from which EnumName later
    // finds the name of an ordinal. The size of 40 leads to a native buffer of (40 + 1) * 2 = 82
    // bytes.
    def->SetSpecification(selectOrLink);
    def->SetSize(40);
    break;
  case dtAutoInc: {
    // The column list changes from commas to semicolons, and quotes are dropped on the way:
    // A,"B,C" becomes A;B,C.
    std::string joined;
    for (const std::string& item : CommaItems(selectOrLink)) {
      if (!joined.empty()) joined += ';';
      joined += item;
    }
    def->SetSpecification(joined);
    attributes |= faReadonly;
    break;
  }
  case dtLink:
    def->SetSize(255);
    def->SetSpecification(selectOrLink);
    break;
  case dtRelation:
    def->SetSize(8192);
    def->SetSpecification(selectOrLink);
    break;
  case dtGuid:
    // The length of the braced GUID text that ReadFieldValue writes; with the terminator it makes
    // the 39 bytes of NativeValueSize.
    def->SetSize(38);
    break;
  default:
    break;
  }
  def->SetAttributes(attributes);
  def->SetCalcExpression(SpecText(spec.RangeOrFormula, 256));
  return def;
}

int NativeValueSize(const TQvlFieldDef& def) {
  switch (def.DataTypeQvl()) {
  case dtString:
    return int(TextSize(def)) + 1;
  case dtGuid:
    return 39;
  case dtWideString:
  case dtEnum:
    return (int(TextSize(def)) + 1) * 2;
  case dtSmallInt:
  case dtByte:
  case dtBoolean:
    return 2;
  case dtInteger:
  case dtAutoInc:
  case dtDate:
  case dtTime:
    return 4;
  case dtLargeInt:
  case dtFloat:
  case dtDateTime:
    return 8;
  default:
    return 0;
  }
}

bool ReadFieldValue(const TQvlFieldDef& def, const uint8_t* record, int16_t tableLevel, void* out) {
  const TQvlDbDataType type = def.DataTypeQvl();
  const int32_t pos = def.BufPosition();
  const int32_t size = def.BufSize();
  const bool indicator = (def.Options() & qcoHasNullByte) != 0;
  const int16_t level = tableLevel;
  if (!FitsColumn(type, size, indicator)) {
    // The buffer is cleared as far as the type has a native size, so a caller that ignores the
    // answer finds zeros and not leftovers.
    if (out && NativeValueSize(def) > 0) std::memset(out, 0, size_t(NativeValueSize(def)));
    return false;
  }
  switch (type) {
  case dtString: {
    AnsiString text;
    const bool present = GetAnsiStrField(record, pos, size, level, indicator, text);
    // Text columns write an empty text when there is no value, unlike the numeric ones, which
    // leave the buffer alone.
    if (out) PutAnsi(out, present ? text : AnsiString(), TextSize(def));
    return present;
  }
  case dtWideString: {
    WideString text;
    const bool present = GetWideStrField(record, pos, size, level, indicator, text);
    if (out) PutWide(out, present ? text : WideString(), TextSize(def));
    return present;
  }
  case dtSmallInt:
    return ReadInto<int16_t>(out, [&](int16_t& n) {
      return GetInt16Field(record, pos, size, level, indicator, n);
    });
  case dtInteger:
    return ReadInto<int32_t>(out, [&](int32_t& n) {
      return GetInt32Field(record, pos, size, level, indicator, n);
    });
  case dtAutoInc:
    return ReadInto<int32_t>(out, [&](int32_t& n) { return GetAutoIncField(record, pos, true, n); });
  case dtLargeInt:
    return ReadInto<int64_t>(out, [&](int64_t& n) {
      return GetInt64Field(record, pos, size, level, indicator, n);
    });
  case dtFloat:
    return ReadInto<double>(out, [&](double& x) {
      return GetDoubleField(record, pos, size, level, indicator, x);
    });
  case dtByte:
  case dtBoolean: {
    uint8_t b = 0;
    const bool present = GetByteField(record, pos, size, level, indicator, b);
    // The engine's single byte is widened to 16 bits. A Boolean of 1 becomes -1, while a byte of
    // 200 stays 200.
    if (present) Put(out, int16_t(type == dtBoolean ? (b != 0 ? -1 : 0) : b));
    return present;
  }
  case dtDate: {
    int32_t packed = 0;
    if (!GetInt32Field(record, pos, size, level, indicator, packed)) return false;
    const int32_t dayNo = PackedDateToDayNo(packed);
    // A day number of zero or less counts as no value. Dates that lie before the framework's first
    // day after conversion are raised to day 1 in the next step.
    if (dayNo <= 0) return false;
    Put(out, int32_t(std::max(DayNoToSysDate(dayNo), 1)));
    return true;
  }
  case dtTime: {
    int64_t ticks = 0;
    if (!GetTimeField(record, pos, size, level, indicator, ticks)) return false;
    // Integer division, so parts of a millisecond are dropped and not rounded.
    Put(out, int32_t(ticks / TicksPerMs));
    return true;
  }
  case dtDateTime: {
    TQvlTimeStamp stamp{};
    if (!GetTimeStampField(record, pos, size, level, indicator, stamp) || stamp.Date == 0)
      return false;
    const int32_t dayNo = PackedDateToDayNo(stamp.Date);
    if (dayNo <= 366 || stamp.Time < 0) {
      // Before the first day of the framework's calendar: no value.
      Put(out, 0.0);
      return false;
    }
    Put(out, TimeStampToMSecs(QvlTimeStampToSys(stamp)));
    return true;
  }
  case dtEnum: {
    const uint32_t ordinal = size > 0 ? LoadOrdinal(record + pos, size) : 0;
    const std::string name = EnumName(def.Specification(), ordinal);
    if (out) PutWide(out, Utf8ToWide(name), TextSize(def));
    return ordinal != 0;
  }
  case dtGuid: {
    TGUID guid;
    const bool present = GetGuidField(record, pos, size, level, indicator, guid);
    if (out) PutAnsi(out, present ? GuidToString(guid) : std::string(), 38);
    return present;
  }
  case dtMemo:
  case dtWideMemo:
  case dtBlob:
    // Memo and blob contents do not pass through here, so out stays untouched and the answer comes
    // from the null test alone.
    return !FieldIsNull(record, DataTypeToColumnType(type), pos, level, indicator, size);
  default:
    return false;
  }
}

void WriteFieldValue(const TQvlFieldDef& def, uint8_t* record, int16_t tableLevel,
                     const void* value, const TQvlEnumOrdinalFunc& enumOrdinal) {
  const TQvlDbDataType type = def.DataTypeQvl();
  const int32_t pos = def.BufPosition();
  const int32_t size = def.BufSize();
  const bool indicator = (def.Options() & qcoHasNullByte) != 0;
  const int16_t level = tableLevel;
  switch (type) {
  case dtMemo:
  case dtWideMemo:
  case dtBlob:
  case dtLink:
  case dtRelation:
  case dtUnknown:
    return; // their contents travel through blob streams and link texts
  default:
    break;
  }
  // Checked before the null case too, since clearing a column also writes into the record and
  // could otherwise reach past the column's bytes.
  if (!FitsColumn(type, size, indicator)) DatabaseError(SInvalidFieldSize);
  if (!value) {
    // An enumeration has no separate null state here: ordinal 0 is what ReadFieldValue reports as
    // no value.
    if (type == dtEnum)
      StoreOrdinal(record + pos, size, 0);
    else
      SetFieldNull(record, pos, size, level, indicator, DataTypeToColumnType(type));
    return;
  }
  switch (type) {
  case dtString: {
    const char* chars = static_cast<const char*>(value);
    // The search for the terminator stops at the column's size, so a text that fills the column
    // completely needs no terminator.
    const size_t length = strnlen(chars, TextSize(def));
    SetAnsiStrField(record, pos, size, false, chars, int32_t(length), level, indicator);
    break;
  }
  case dtWideString: {
    const auto* units = static_cast<const char16_t*>(value);
    size_t length = 0;
    while (length < TextSize(def) && units[length]) ++length;
    SetWideStrField(record, pos, size, false, units, int32_t(length), level, indicator);
    break;
  }
  case dtSmallInt:
    SetInt16Field(record, pos, size, false, Take<int16_t>(value), level, indicator);
    break;
  case dtInteger:
    SetInt32Field(record, pos, size, false, Take<int32_t>(value), level, indicator);
    break;
  case dtAutoInc:
    SetAutoIncField(record, pos, false, Take<int32_t>(value));
    break;
  case dtLargeInt:
    SetInt64Field(record, pos, size, false, Take<int64_t>(value), level, indicator);
    break;
  case dtFloat:
    SetDoubleField(record, pos, size, false, Take<double>(value), level, indicator);
    break;
  case dtByte:
    // Takes the first byte of the native 16-bit number, which is the low one on a little-endian
    // machine.
    SetByteField(record, pos, size, false, *static_cast<const uint8_t*>(value), level, indicator);
    break;
  case dtBoolean:
    // The engine's true is 1: a framework true (-1, any non-zero) is stored as 1, so the
    // value compares and indexes like every other true of the table.
    SetByteField(record, pos, size, false, Take<int16_t>(value) != 0 ? 1 : 0, level, indicator);
    break;
  case dtDate: {
    const int32_t day = Take<int32_t>(value);
    // A day of zero or less is stored as null, and the calendar conversion is skipped for it.
    SetInt32Field(record, pos, size, day <= 0, day <= 0 ? 0 : DayNoToPackedDate(SysDateToDayNo(day)),
                  level, indicator);
    break;
  }
  case dtTime: {
    if (def.Precision() < 2 || def.Precision() > 4) DatabaseError(STimePrecision);
    // Widened before multiplying: a day has 86,400,000 milliseconds, and their ticks do not fit
    // into 32 bits.
    const int64_t ticks = int64_t(Take<int32_t>(value)) * TicksPerMs;
    int64_t rounded = 0;
    switch (def.Precision()) {
    case 2:
      // Adding half a unit before the integer division rounds to the nearest minute. 90 seconds
      // are 900000000 ticks, and (900000000 + 300000000) / 600000000 gives 2 minutes. The other
      // precisions do the same with seconds and milliseconds.
      rounded = (ticks + 300000000) / 600000000 * TicksPerMinute;
      break;
    case 3:
      rounded = (ticks + 5000000) / 10000000 * TicksPerSecond;
      break;
    default:
      rounded = (ticks + 5000) / 10000 * TicksPerMs;
      break;
    }
    SetTimeField(record, pos, size, false, rounded, level, indicator);
    break;
  }
  case dtDateTime: {
    const double msecs = std::round(Take<double>(value));
    const TQvlTimeStamp stamp = SysTimeStampToQvl(MSecsToTimeStamp(msecs), false);
    SetTimeStampField(record, pos, size, false, stamp, level, indicator);
    break;
  }
  case dtEnum: {
    const std::string name = WideToUtf8(static_cast<const char16_t*>(value));
    // An empty name means no value and is settled before the lookup. For a non-empty name a
    // missing lookup function yields ordinal 0 and therefore the error below.
    if (name.empty()) {
      StoreOrdinal(record + pos, size, 0);
      break;
    }
    const int32_t ordinal = enumOrdinal ? enumOrdinal(def, name) : 0;
    if (ordinal <= 0) DatabaseErrorFmt(SInvalidEnumValue, {name});
    StoreOrdinal(record + pos, size, uint32_t(ordinal));
    break;
  }
  case dtGuid: {
    const std::string text(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), 38));
    TGUID guid;
    // An empty text clears the column, so the format error remains for texts that are present but
    // do not parse.
    if (text.empty()) {
      SetGuidField(record, pos, size, true, TGUID{}, level, indicator);
      break;
    }
    if (!StringToGuid(text, guid)) DatabaseErrorFmt(SInvalidGuidValue, {text});
    SetGuidField(record, pos, size, false, guid, level, indicator);
    break;
  }
  default:
    break;
  }
}
