/*
 * Describes the columns of a table and lays them out one after another in a record.
 * CreateColumnDef picks the kind of definition from the type code, and the constructor works out
 * the field size from the type and option bits. Saving writes a common part followed by what the
 * kind adds; loading must read the same items in the same order, into a definition whose data type
 * is already set. Clone builds a fresh object through NewOfKind and then copies the rest. The
 * column list sets positions when a column is added or replaced, so sizes must be final by then.
 */
#include "QvlColumnDefs.h"

#include "AnsiCodePage.h"
#include "QvlCommon.h"
#include "QvlDateTimeTypes.h"
#include "QvlNumericTypes.h"
#include "QvlStringTypes.h"
#include "Streams.h"
#include "hvStrUtils.h"
#include "hvUtils.h"

namespace {

// These types keep 4 bytes in the record and have no null indicator there; the size and option
// code below relies on both.
bool IsBlockField(int16_t code) {
  return code == qctMemo || code == qctBlob || code == qctWideMemo;
}

// Names are UTF-8 in memory and wide strings in the stream; ReadName is the inverse.
void WriteName(TStream& stream, const std::string& text) {
  StreamWriteWPStr(stream, Utf8ToWide(text));
}
std::string ReadName(TStream& stream) {
  return WideToUtf8(StreamReadWPStr(stream));
}

int16_t ReadInt16(TStream& stream) {
  int16_t v;
  stream.ReadBuffer(&v, 2);
  return v;
}
int32_t ReadInt32(TStream& stream) {
  int32_t v;
  stream.ReadBuffer(&v, 4);
  return v;
}

} // namespace

// ---- column definition -----------------------------------------------------------------

TQvlColumnDef::TQvlColumnDef(std::string name, uint32_t options, const TQvlDataType* dataType)
    : Name(std::move(name)), DataType(dataType), Options(options) {
  // During construction this call reaches only this class's ComputeSize, so the text and time
  // kinds compute Size again in their own constructors.
  Size = ComputeSize();
}

int16_t TQvlColumnDef::ComputeSize() const {
  if (IsBlockField(DataType->ColumnType())) return 4;
  return DataType->GetDataSize();
}

// Without qcoCalcWhen a calculation serves initialization, whatever qcoCalcOnAppend says; with it,
// that second option chooses between appending and updating.
TQvlCalculationPurposes TQvlColumnDef::CalculationPurposes() const {
  if (!FCalculation) return 0;
  if (!(Options & qcoCalcWhen)) return clpInitialization;
  return (Options & qcoCalcOnAppend) ? clpAppending : clpUpdating;
}

std::string TQvlColumnDef::Collation() const {
  const auto* s = StringTypeOf(DataType);
  return s ? s->CollationName() : std::string();
}

uint32_t TQvlColumnDef::LocaleId() const {
  const auto* s = StringTypeOf(DataType);
  return s ? s->LocaleId() : 0;
}

TStrCmpOptions TQvlColumnDef::StrCmpOptions() const {
  const auto* s = StringTypeOf(DataType);
  return s ? s->StrCmpOptions() : 0;
}

// Each kind overrides this to build its own class. Clone in the link and record id kinds casts the
// result to that class, so an override must return exactly that kind.
std::unique_ptr<TQvlColumnDef> TQvlColumnDef::NewOfKind() const {
  return std::make_unique<TQvlColumnDef>(Name, Options, DataType);
}

void TQvlColumnDef::CopyInto(TQvlColumnDef& target) const {
  // Copied although the constructor has computed it: a size read from a stream may be larger than
  // the computed one.
  target.Size = Size;
  target.Position = Position;
  target.BaseRltnIdx = BaseRltnIdx;
  target.BaseFieldNo = BaseFieldNo;
  // Each definition gets a calculation object of its own.
  if (FCalculation) target.FCalculation = FCalculation->Clone();
}

std::unique_ptr<TQvlColumnDef> TQvlColumnDef::Clone() const {
  auto copy = NewOfKind();
  CopyInto(*copy);
  return copy;
}

void TQvlColumnDef::SetTableLevel(int16_t level) {
  DataType = DataType->GetLevelType(level);
  const int16_t code = DataType->ColumnType();
  // From level 6 on, date and date-time columns carry no null indicator option. Size is not
  // changed here.
  if (level >= 6 && (code == qctDate || code == qctDateTime)) Options &= ~qcoHasNullByte;
}

void TQvlColumnDef::SetNullable(bool nullable, int16_t level) {
  // DataType points to a const type, so another type is looked up instead of changing this one.
  // Size and the options below are then derived from the new type.
  DataType = DataType->GetNullableType(nullable)->GetLevelType(level);
  const int16_t code = DataType->ColumnType();
  Size = IsBlockField(code) ? 4 : DataType->GetDataSize();
  // Both bits are cleared first, so a column that is not nullable ends with neither, and a
  // nullable block field gets qcoNullable alone.
  Options &= ~(qcoHasNullByte | qcoNullable);
  if (nullable) {
    Options |= qcoNullable;
    if (!IsBlockField(code) && DataType->HasNullByte()) Options |= qcoHasNullByte;
  }
}

// The first four bytes identify the data type: its code and the field size.
void TQvlColumnDef::SaveToStream(TStream& stream) const {
  StreamWriteWord(stream, static_cast<uint16_t>(DataType->ColumnType()));
  StreamWriteWord(stream, static_cast<uint16_t>(Size));
  WriteName(stream, Name);
  StreamWriteInt32(stream, static_cast<int32_t>(Options));
  // Written a second time because LoadFromStream starts at the name: the first copy belongs to the
  // four type bytes, which must be consumed before loading.
  StreamWriteWord(stream, static_cast<uint16_t>(Size));
}

void TQvlColumnDef::LoadFromStream(TStream& stream) {
  Name = ReadName(stream);
  Options = static_cast<uint32_t>(ReadInt32(stream));
  Size = ReadInt16(stream);
  // A stored size below what the type's values take, or an indicator the type does not
  // have, would let the type or the field codecs step outside the field.
  const bool indicator = DataType->HasNullByte() && !IsBlockField(ColumnType());
  // A larger stored size is accepted. A nullable String of length 10 needs 10 + 1 + 1 = 12 bytes,
  // so a stored 11 raises error 162.
  if (HasNullByte() != indicator || Size < ComputeSize()) throw EQvlEngine(162, {Name});
}

std::unique_ptr<TQvlColumnDef> TQvlColumnDef::CreateColumnDef(const std::string& name,
                                                              const TQvlDataType* dataType,
                                                              uint32_t options) {
  if (!dataType) return nullptr;
  // A column needs a real type to store, so the null type becomes a nullable byte of the same
  // level.
  if (dataType->ColumnType() == qctNull)
    dataType = TQvlDataType::GetDataType(qctByte, true, dataType->Level());
  const int16_t code = dataType->ColumnType();
  // Only the low 16 option bits are taken from the caller. The null indicator bit then follows the
  // type, so that options and field layout agree, as LoadFromStream demands.
  options &= 0xFFFF;
  if (dataType->HasNullByte() && !IsBlockField(code))
    options |= qcoHasNullByte;
  else
    options &= ~qcoHasNullByte;
  switch (code) {
  case qctChar:
  case qctString:
  case qctMemo:
  case qctWideString:
  case qctWideMemo:
    return std::make_unique<TQvlTextColumnDef>(name, options, dataType);
  case qctFloat:
    return std::make_unique<TQvlNumberColumnDef>(name, options, dataType);
  case qctTime:
    return std::make_unique<TQvlTimeColumnDef>(name, options, dataType);
  case qctLink:
  case qctRelation:
    return std::make_unique<TQvlAdlColumnDef>(name, options, dataType);
  case qctRecordId:
    return std::make_unique<TQvlRecordIdColumnDef>(name, options, dataType);
  case qctEnum:
    return std::make_unique<TQvlEnumColumnDef>(name, options, dataType);
  case qctInt16:
  case qctByte:
  case qctBoolean:
  case qctDate:
  case qctBlob:
  case qctLongInt:
  case qctDateTime:
  case qctInt64:
  case qctGuid:
    return std::make_unique<TQvlColumnDef>(name, options, dataType);
  default:
    // A type code without a case, such as qctFixedBytes, gives null, and the caller must check for
    // it.
    return nullptr;
  }
}

// Unlike CreateColumnDef, this keeps the collation name given instead of asking the type for it.
// The result is a text column whatever the type code, and dataType must not be null.
std::unique_ptr<TQvlColumnDef> TQvlColumnDef::CreateStringColumnDef(const std::string& name,
                                                                    const TQvlDataType* dataType,
                                                                    const std::string& collation,
                                                                    uint32_t options) {
  options &= 0xFFFF;
  if (dataType->HasNullByte() && !IsBlockField(dataType->ColumnType()))
    options |= qcoHasNullByte;
  else
    options &= ~qcoHasNullByte;
  return std::make_unique<TQvlTextColumnDef>(name, options, dataType, collation);
}

// ---- kinds -----------------------------------------------------------------------------

TQvlTextColumnDef::TQvlTextColumnDef(std::string name, uint32_t options,
                                     const TQvlDataType* dataType)
    : TQvlTextColumnDef(std::move(name), options, dataType, {}) {
  // Can be asked only now, once the delegated constructor has set DataType.
  FCollationName = Collation();
}

TQvlTextColumnDef::TQvlTextColumnDef(std::string name, uint32_t options,
                                     const TQvlDataType* dataType, std::string collation)
    : TQvlColumnDef(std::move(name), options, dataType), FCollationName(std::move(collation)) {
  const int16_t code = dataType->ColumnType();
  const int32_t length = MaxLen();
  const int32_t limit = code == qctString       ? TQvlStringType::MaxAnsiLength
                        : code == qctWideString ? TQvlStringType::MaxWideLength
                                                : TQvlStringType::Unbounded;
  // The limit depends on the code: String and WideString each have their own, the other text types
  // use Unbounded. The error carries the length and the allowed range.
  if (length > limit) throw EQvlEngine(189, {length, 1, limit});
  // Replaces the size the base constructor computed with its own version.
  Size = ComputeSize();
}

int32_t TQvlTextColumnDef::MaxLen() const {
  const auto* s = StringTypeOf(DataType);
  return s ? s->MaxLength() : 1;
}

int16_t TQvlTextColumnDef::ComputeSize() const {
  // The indicator comes from the options, so they must be set before the size is computed.
  const int32_t n = HasNullByte() ? 1 : 0;
  switch (DataType->ColumnType()) {
  case qctChar:
    return static_cast<int16_t>(1 + n);
  case qctString:
  case qctWideString: {
    // The length prefix and the room of the type's layout: L + 1 (L + 2 from 256 on) for
    // String, 2 L + 2 for WideString, or the exact field a type made from a field size has.
    const auto* s = static_cast<const TQvlStringType*>(DataType);
    // A String of 10 takes 11 bytes, one of 300 takes 302, a WideString of 10 takes 22; a null
    // indicator adds 1 to each.
    return static_cast<int16_t>(s->SizeByteCount() + s->RoomSize() + n);
  }
  default:
    return 4;
  }
}

std::unique_ptr<TQvlColumnDef> TQvlTextColumnDef::NewOfKind() const {
  // Hands on the stored collation name, which may differ from the type's own when it was given
  // explicitly.
  return std::make_unique<TQvlTextColumnDef>(Name, Options, DataType, FCollationName);
}

int16_t TQvlNumberColumnDef::Precision() const {
  // The cast is unchecked: this kind must be built only on a float type, as CreateColumnDef does
  // for qctFloat.
  return static_cast<const TQvlFloatType*>(DataType)->Precision();
}
int16_t TQvlNumberColumnDef::Scale() const {
  return static_cast<const TQvlFloatType*>(DataType)->Scale();
}
void TQvlNumberColumnDef::SetScale(int16_t scale) {
  // The scale belongs to the data type, so the column switches to another type with the same
  // nullability and level.
  DataType = TQvlDataType::GetFloatType(qctFloat, Nullable(), scale, DataType->Level());
}
void TQvlNumberColumnDef::SaveToStream(TStream& stream) const {
  TQvlColumnDef::SaveToStream(stream);
  StreamWriteInt32(stream, Precision());
  StreamWriteInt32(stream, Scale());
}
void TQvlNumberColumnDef::LoadFromStream(TStream& stream) {
  TQvlColumnDef::LoadFromStream(stream);
  // Both values must be read although they are dropped, or whatever follows in the stream would be
  // read 8 bytes too early.
  ReadInt32(stream); // precision and scale come with the data type
  ReadInt32(stream);
}
std::unique_ptr<TQvlColumnDef> TQvlNumberColumnDef::NewOfKind() const {
  return std::make_unique<TQvlNumberColumnDef>(Name, Options, DataType);
}

TQvlTimeColumnDef::TQvlTimeColumnDef(std::string name, uint32_t options,
                                     const TQvlDataType* dataType)
    : TQvlColumnDef(std::move(name), options, dataType) {
  Size = ComputeSize();
}
int16_t TQvlTimeColumnDef::Precision() const {
  return static_cast<const TQvlDateTimeType*>(DataType)->Precision();
}
int16_t TQvlTimeColumnDef::ComputeSize() const {
  // The field size depends on the precision, with one byte more for a null indicator.
  return static_cast<int16_t>(TimeValueSize(Precision()) + (HasNullByte() ? 1 : 0));
}
void TQvlTimeColumnDef::SaveToStream(TStream& stream) const {
  TQvlColumnDef::SaveToStream(stream);
  StreamWriteWord(stream, static_cast<uint16_t>(Precision()));
}
void TQvlTimeColumnDef::LoadFromStream(TStream& stream) {
  TQvlColumnDef::LoadFromStream(stream);
  // Skips the stored precision, which the data type already supplies, to leave the stream at the
  // end of this column.
  ReadInt16(stream);
}
std::unique_ptr<TQvlColumnDef> TQvlTimeColumnDef::NewOfKind() const {
  return std::make_unique<TQvlTimeColumnDef>(Name, Options, DataType);
}

std::unique_ptr<TQvlColumnDef> TQvlAdlColumnDef::Clone() const {
  auto copy = TQvlColumnDef::Clone();
  // CopyInto knows only the common fields, so the link data is copied here. A field added to this
  // kind must be added here too.
  auto* adl = static_cast<TQvlAdlColumnDef*>(copy.get());
  adl->LinkedTable = LinkedTable;
  adl->LinkedRltnIdx = LinkedRltnIdx;
  adl->RelatedRltnIdx = RelatedRltnIdx;
  adl->LinkIndexNo = LinkIndexNo;
  adl->LinkColumnNo = LinkColumnNo;
  return copy;
}
void TQvlAdlColumnDef::SaveToStream(TStream& stream) const {
  TQvlColumnDef::SaveToStream(stream);
  // The linked table's name is the only link data stored; the relation, index and column numbers
  // are not written.
  WriteName(stream, LinkedTable);
}
void TQvlAdlColumnDef::LoadFromStream(TStream& stream) {
  TQvlColumnDef::LoadFromStream(stream);
  LinkedTable = ReadName(stream);
}
std::unique_ptr<TQvlColumnDef> TQvlAdlColumnDef::NewOfKind() const {
  return std::make_unique<TQvlAdlColumnDef>(Name, Options, DataType);
}

void TQvlRecordIdColumnDef::SetUniqueIdInfo(bool value) {
  if (value)
    Options |= qcoUniqueIdInfo;
  else
    Options &= ~qcoUniqueIdInfo;
}
std::unique_ptr<TQvlColumnDef> TQvlRecordIdColumnDef::Clone() const {
  auto copy = TQvlColumnDef::Clone();
  // The index text and start value are unknown to CopyInto and would otherwise keep their initial
  // values in the copy.
  auto* id = static_cast<TQvlRecordIdColumnDef*>(copy.get());
  id->IndexSpec = IndexSpec;
  id->StartValue = StartValue;
  return copy;
}
void TQvlRecordIdColumnDef::SaveToStream(TStream& stream) const {
  TQvlColumnDef::SaveToStream(stream);
  WriteName(stream, IndexSpec);
}
void TQvlRecordIdColumnDef::LoadFromStream(TStream& stream) {
  TQvlColumnDef::LoadFromStream(stream);
  IndexSpec = ReadName(stream);
}
std::unique_ptr<TQvlColumnDef> TQvlRecordIdColumnDef::NewOfKind() const {
  return std::make_unique<TQvlRecordIdColumnDef>(Name, Options, DataType);
}

// Builds the enum type from a comma-separated list of names and takes its nullability from the
// options, so qcoNullable must already be set there.
TQvlEnumColumnDef::TQvlEnumColumnDef(std::string name, int16_t level, uint32_t options,
                                     const std::string& list)
    : TQvlColumnDef(
          std::move(name), options,
          TQvlDataType::GetEnumType((options & qcoNullable) != 0, false, list, ',', 0, level)) {}

std::string TQvlEnumColumnDef::CalcEnumValueList(char separator) const {
  const auto* e = static_cast<const TQvlEnumType*>(DataType);
  std::string list;
  for (int32_t i = 0; i < e->ItemCount(); ++i) {
    if (i > 0) list += separator;
    list += e->GetEnumName(i);
  }
  return list;
}

int32_t TQvlEnumColumnDef::GetEnumValue(const std::string& text) const {
  // A single character with code 1 to 15 is the value itself: "\x03" gives 3. The digit "3" has
  // code 51 and is looked up as a name.
  if (text.size() == 1 && text[0] >= 1 && text[0] <= 15) return text[0];
  return static_cast<const TQvlEnumType*>(DataType)->FindEnumValue(text);
}

void TQvlEnumColumnDef::SaveToStream(TStream& stream) const {
  TQvlColumnDef::SaveToStream(stream);
  const auto* e = static_cast<const TQvlEnumType*>(DataType);
  // The count comes first so that loading knows how many names to skip.
  StreamWriteWord(stream, static_cast<uint16_t>(e->ItemCount()));
  for (int32_t i = 0; i < e->ItemCount(); ++i)
    WriteName(stream, e->GetEnumName(i));
}
void TQvlEnumColumnDef::LoadFromStream(TStream& stream) {
  TQvlColumnDef::LoadFromStream(stream);
  const int16_t count = ReadInt16(stream);
  for (int16_t i = 0; i < count; ++i)
    ReadName(stream); // the items come with the data type
}
std::unique_ptr<TQvlColumnDef> TQvlEnumColumnDef::NewOfKind() const {
  return std::make_unique<TQvlEnumColumnDef>(Name, Options, DataType);
}

// ---- column list -----------------------------------------------------------------------

int32_t TQvlColumnDefs::Add(std::unique_ptr<TQvlColumnDef> columnDef) {
  const int32_t index = FColumns.Add(std::move(columnDef));
  // Columns before the index keep their positions; only the new one and those after it are laid
  // out.
  RecomputePositions(index);
  return index;
}

TQvlColumnDef* TQvlColumnDefs::Add(const std::string& name, const TQvlDataType* dataType,
                                   uint32_t options) {
  auto def = TQvlColumnDef::CreateColumnDef(name, dataType, options);
  // An unsupported type leaves the list unchanged.
  if (!def) return nullptr;
  return GetColumnDef(Add(std::move(def)));
}

void TQvlColumnDefs::Replace(int32_t index, std::unique_ptr<TQvlColumnDef> columnDef) {
  FColumns.SetItem(index, columnDef.release());
  // The new column may differ in size, which shifts the columns after it.
  RecomputePositions(index);
}

// Each position is the previous position plus the previous size: sizes 4, 11 and 2 give 0, 4 and
// 15. Columns before from must already be right.
void TQvlColumnDefs::RecomputePositions(int32_t from) {
  for (int32_t i = from; i < Count(); ++i) {
    TQvlColumnDef* c = GetColumnDef(i);
    if (i == 0)
      c->Position = 0;
    else
      c->Position = GetColumnDef(i - 1)->Position + GetColumnDef(i - 1)->Size;
  }
}

int32_t TQvlColumnDefs::RecordSize() const {
  if (Count() == 0) return 0;
  const TQvlColumnDef* last = GetColumnDef(Count() - 1);
  // Valid only while positions are current; for sizes 4, 11 and 2 it is 15 + 2 = 17.
  return last->Position + last->Size;
}

// Names are compared through DefaultCompareText; the first match in column order counts, and -1
// means none.
int32_t TQvlColumnDefs::Find(const std::string& name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (DefaultCompareText(GetColumnDef(i)->Name, name) == 0) return i;
  return -1;
}

// Gives the first column of the type in list order, or null, so callers must check the result.
TQvlColumnDef* TQvlColumnDefs::FindFirst(int16_t columnType) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (GetColumnDef(i)->ColumnType() == columnType) return GetColumnDef(i);
  return nullptr;
}
