/*
 * Converts between the values an application works with and the bytes of a dataset's record. A
 * read runs from a typed getter through GetData to the dataset, and a write runs from a typed
 * setter through its conversion and checks to SetData; blob contents travel through dataset
 * streams instead. GetData returning false means null, which mostly reads as empty text, zero or
 * false, and as a Null variant. The base class refuses conversions that a field class does not
 * override. TFields owns the fields, and Add and Remove need a closed dataset.
 */
#include "DbFields.h"

#include "AmountText.h"
#include "AnsiCodePage.h"
#include "DataSet.h"
#include "DbConsts.h"
#include "Streams.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

// --- TField --------------------------------------------------------------------------

TField::TField(TComponent* owner) : TComponent(owner) {}

TField::~TField() = default;

// A field without a dataset passes, so it can be set up freely before it joins one.
void TField::CheckInactive() const {
  if (FDataSet && FDataSet->Active()) DatabaseError(SDataSetOpen, FDataSet);
}

void TField::SetFieldName(const std::string& name) {
  CheckInactive();
  if (FDataSet) {
    const TField* other = FDataSet->FindField(name);
    // Finding the field itself is no conflict, which lets a rename change only the letter case.
    if (other && other != this) DatabaseErrorFmt(SDuplicateFieldName, {name}, FDataSet);
  }
  FFieldName = name;
}

void TField::SetFieldKind(TFieldKind kind) {
  CheckInactive();
  FFieldKind = kind;
}

// Zero is allowed and a negative size is refused for every field. The upper limit does not hold
// for blobs.
void TField::SetSize(int size) {
  CheckInactive();
  // Field sizes index record buffers of at most 64 KB.
  if (size < 0 || (!IsBlob() && size > MaxFieldSize)) DatabaseError(SInvalidFieldSize, this);
  FSize = size;
}

void TField::SetReadOnly(bool value) {
  if (FReadOnly == value) return;
  FReadOnly = value;
  PropertyChanged(true);
}

void TField::SetVisible(bool value) {
  if (FVisible == value) return;
  FVisible = value;
  PropertyChanged(true);
}

void TField::SetDisplayLabel(const std::string& label) {
  // A label equal to the field name is stored as empty, so a later rename does not leave the old
  // name behind as a label. The comparison is exact: "NAME" is kept as a label for "Name".
  FDisplayLabel = label == FFieldName ? std::string() : label;
  PropertyChanged(true);
}

// Sends nothing while the dataset is closed. A layout change is for properties that affect how
// columns are arranged or edited, a dataset change for those that affect only the shown text.
void TField::PropertyChanged(bool layoutAffected) {
  if (FDataSet && FDataSet->Active())
    FDataSet->DataEvent(layoutAffected ? deLayoutChange : deDataSetChange, 0);
}

int TField::Index() const {
  return FDataSet ? FDataSet->Fields().IndexOf(this) : -1;
}

// In the dsSetKey state the values written are search keys, so the dataset's own CanModify is not
// asked. Calculated fields and read-only fields are refused in that state too.
bool TField::CanModify() const {
  return FFieldKind == fkData && !FReadOnly && FDataSet &&
         (FDataSet->State() == dsSetKey || FDataSet->CanModify());
}

// A null buffer asks only whether there is a value and copies nothing.
bool TField::IsNull() const {
  return !GetData(nullptr);
}

// The buffer must have room for DataSize bytes. While Validate runs, the value comes from the
// buffer under check and not from the record, so a handler that reads the field sees the new
// value. A null FValueBuffer then reads as a null field.
bool TField::GetData(void* buffer) const {
  if (FValidating) {
    if (buffer && FValueBuffer) std::memcpy(buffer, FValueBuffer, static_cast<size_t>(DataSize()));
    return FValueBuffer != nullptr;
  }
  if (!FDataSet) return false;
  return FDataSet->GetFieldData(const_cast<TField*>(this), buffer);
}

// Stores the bytes as given: conversion and range checks belong to the typed setters, which must
// run them before this call.
void TField::SetData(const void* buffer) {
  if (!FDataSet) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  FDataSet->SetFieldData(this, buffer);
}

void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  // The previous state is saved rather than simply cleared, so a validation started inside a
  // handler returns to the outer one correctly. FValueBuffer only borrows the caller's buffer, so
  // it must be put back on an exception too; otherwise later reads would go through a stale
  // pointer.
  const void* savedBuffer = FValueBuffer;
  const bool savedValidating = FValidating;
  FValueBuffer = buffer;
  FValidating = true;
  try {
    OnValidate(*this);
  } catch (...) {
    FValueBuffer = savedBuffer;
    FValidating = savedValidating;
    throw;
  }
  FValueBuffer = savedBuffer;
  FValidating = savedValidating;
}

void TField::Change() {
  if (OnChange) OnChange(*this);
}

void TField::FocusControl() {
  if (!FDataSet || !FDataSet->Active()) return;
  TField* field = this;
  // The event carries the address of a local variable, valid only until DataEvent returns.
  FDataSet->DataEvent(deFocusControl, reinterpret_cast<intptr_t>(&field));
}

bool TField::ReadData(std::vector<uint8_t>& buffer) const {
  // At least one byte is allocated: with DataSize 0 an empty vector's data() may be null, which
  // GetData would take as a mere null test.
  buffer.assign(static_cast<size_t>(std::max(DataSize(), 1)), 0);
  return GetData(buffer.data());
}

// Raises, which is why the value-returning accessors below have no return statement.
void TField::AccessError(const char* typeName) const {
  DatabaseErrorFmt(SFieldAccessError, {DisplayName(), typeName});
}

void TField::RangeError(const std::string& value, const std::string& min,
                        const std::string& max) const {
  DatabaseErrorFmt(SFieldRangeError, {value, DisplayName(), min, max});
}

std::string TField::GetAsString() const {
  AccessError("String");
}
// Goes through GetAsString, so a class that overrides only the UTF-8 accessor gets the wide one as
// well. SetAsWideString and the LargeInt pair lean on their narrower partners in the same way.
std::u16string TField::GetAsWideString() const {
  return Utf8ToWide(GetAsString());
}
int32_t TField::GetAsInteger() const {
  AccessError("Integer");
}
int64_t TField::GetAsLargeInt() const {
  return GetAsInteger();
}
double TField::GetAsFloat() const {
  AccessError("Float");
}
bool TField::GetAsBoolean() const {
  AccessError("Boolean");
}
TDateTime TField::GetAsDateTime() const {
  AccessError("DateTime");
}
Variant TField::GetAsVariant() const {
  AccessError("Variant");
}

void TField::SetAsString(const std::string&) {
  AccessError("String");
}
void TField::SetAsWideString(const std::u16string& value) {
  SetAsString(WideToUtf8(value));
}
void TField::SetAsInteger(int32_t) {
  AccessError("Integer");
}
void TField::SetAsLargeInt(int64_t value) {
  // This version can hand on only 32 bits, so 3000000000 is refused rather than cut. Classes that
  // take 64 bits override it.
  if (value < INT32_MIN || value > INT32_MAX) AccessError("LargeInt");
  SetAsInteger(static_cast<int32_t>(value));
}
void TField::SetAsFloat(double) {
  AccessError("Float");
}
void TField::SetAsBoolean(bool) {
  AccessError("Boolean");
}
void TField::SetAsDateTime(TDateTime) {
  AccessError("DateTime");
}

// Null and unassigned variants both clear the field, so SetVarValue does not get them from here.
void TField::SetAsVariant(const Variant& value) {
  if (value.IsNull() || value.IsEmpty())
    Clear();
  else
    SetVarValue(value);
}

// Picks the setter by the variant's type and leaves the conversion to the field class. Integer
// types share the 64-bit setter; a type with no matching setter is refused.
void TField::SetVarValue(const Variant& value) {
  switch (value.VarType()) {
  case varString:
    SetAsString(value.AsString());
    break;
  case varOleStr:
    SetAsWideString(value.AsWideString());
    break;
  case varBoolean:
    SetAsBoolean(value.AsBoolean());
    break;
  case varSingle:
  case varDouble:
  case varCurrency:
    SetAsFloat(value.AsDouble());
    break;
  case varDate:
    SetAsDateTime(value.AsDateTime());
    break;
  default:
    if (value.IsOrdinal()) {
      SetAsLargeInt(value.AsInt64());
      break;
    }
    AccessError("Variant");
  }
}

// --- TFields -------------------------------------------------------------------------

TFields::~TFields() {
  Clear();
}

TField* TFields::Fields(int index) const {
  if (index < 0 || index >= Count()) DatabaseError(SFieldIndexError, FDataSet);
  return FList[static_cast<size_t>(index)].get();
}

// Searches in list order without regard to letter case and returns null when there is no match;
// FieldByName raises instead.
TField* TFields::FindField(std::string_view name) const {
  for (const auto& field : FList)
    if (SameText(field->FieldName(), name)) return field.get();
  return nullptr;
}

TField* TFields::FieldByName(std::string_view name) const {
  TField* field = FindField(name);
  if (!field) DatabaseErrorFmt(SFieldNotFound, {name}, FDataSet);
  return field;
}

// Calculated fields are passed over even if their number matches. Internally calculated fields are
// still found.
TField* TFields::FieldByNumber(int fieldNo) const {
  for (const auto& field : FList)
    if (field->FieldNo() == fieldNo && field->FieldKind() != fkCalculated) return field.get();
  return nullptr;
}

int TFields::IndexOf(const TField* field) const {
  for (size_t i = 0; i < FList.size(); ++i)
    if (FList[i].get() == field) return static_cast<int>(i);
  return -1;
}

// Takes ownership. The dataset is set only after both checks, and a refused field is destroyed
// with the argument. Several fields without a name are allowed. The returned pointer stays good
// until Remove or Clear destroys the field.
TField* TFields::Add(std::unique_ptr<TField> field) {
  if (FDataSet->Active()) DatabaseError(SDataSetOpen, FDataSet);
  if (!field->FieldName().empty() && FindField(field->FieldName()))
    DatabaseErrorFmt(SDuplicateFieldName, {field->FieldName()}, FDataSet);
  field->FDataSet = FDataSet;
  FList.push_back(std::move(field));
  return FList.back().get();
}

void TFields::Remove(TField* field) {
  const int index = IndexOf(field);
  // A field that is not in the list is ignored, even on an open dataset, because this test comes
  // first.
  if (index < 0) return;
  if (FDataSet->Active()) DatabaseError(SDataSetOpen, FDataSet);
  // The field leaves the list before it is destroyed, so its destructor cannot find a dying entry
  // there. The caller's pointer is dead afterwards.
  std::unique_ptr<TField> removed = std::move(FList[static_cast<size_t>(index)]);
  FList.erase(FList.begin() + index);
  removed.reset();
}

// Destroys from the last field to the first, taking each out of the list beforehand. Unlike
// Remove, it does not ask whether the dataset is closed.
void TFields::Clear() {
  while (!FList.empty()) {
    std::unique_ptr<TField> field = std::move(FList.back());
    FList.pop_back();
    field.reset();
  }
}

void TFields::SetFieldIndex(TField* field, int index) {
  const int current = IndexOf(field);
  if (current < 0) return;
  // The field was found, so Count is at least 1 and the clamp range is valid. With A B C D, moving
  // A to 2 gives B C A D, and moving D to 1 gives A D B C; the fields between shift by one place.
  // This is allowed on an open dataset, which is then told of the new order.
  index = std::clamp(index, 0, Count() - 1);
  auto first = FList.begin();
  if (current < index)
    std::rotate(first + current, first + current + 1, first + index + 1);
  else if (current > index)
    std::rotate(first + index, first + current, first + current + 1);
  if (FDataSet->Active()) FDataSet->DataEvent(deFieldListChange, 0);
}

// --- TStringField --------------------------------------------------------------------

TStringField::TStringField(TComponent* owner) : TField(owner) {
  SetDataType(ftString);
  SetSize(20);
}

// Gives the text in the ANSI code page, before conversion. On null it returns false and leaves
// value untouched, which lets the callers tell null from empty text.
bool TStringField::GetRawValue(std::string& value) const {
  // A walk reads texts record after record: one of the usual sizes is read on the stack.
  const size_t size = static_cast<size_t>(std::max(DataSize(), 1));
  std::array<uint8_t, 256> small;
  std::vector<uint8_t> large;
  uint8_t* buffer = small.data();
  if (size > small.size()) {
    large.assign(size, 0);
    buffer = large.data();
  } else {
    // Cleared so that bytes the dataset does not write count as the end of the text.
    std::memset(buffer, 0, size);
  }
  if (!GetData(buffer)) return false;
  // At most Size bytes, also when the dataset wrote no terminating zero.
  const size_t limit = std::min(size, static_cast<size_t>(Size()));
  size_t length = 0;
  while (length < limit && buffer[length] != 0)
    ++length;
  value.assign(reinterpret_cast<const char*>(buffer), length);
  return true;
}

// Text beyond Size bytes is cut without an error: with Size 4, "ABCDEF" is stored as "ABCD". Size
// counts bytes in the ANSI code page, not characters. The rest of the buffer stays zero and ends
// the text.
void TStringField::SetRawValue(const std::string& ansi) {
  std::vector<char> buffer(static_cast<size_t>(DataSize()), 0);
  std::memcpy(buffer.data(), ansi.data(), std::min(ansi.size(), static_cast<size_t>(Size())));
  SetData(buffer.data());
}

std::string TStringField::GetAsString() const {
  std::string raw;
  return GetRawValue(raw) ? AnsiToUtf8(raw) : std::string();
}

std::u16string TStringField::GetAsWideString() const {
  std::string raw;
  return GetRawValue(raw) ? AnsiToWide(raw) : std::u16string();
}

int32_t TStringField::GetAsInteger() const {
  return StrToInt(GetAsString());
}
int64_t TStringField::GetAsLargeInt() const {
  return StrToInt64(GetAsString());
}
double TStringField::GetAsFloat() const {
  return StrToFloat(GetAsString());
}

// Only the first character decides: "Yes", "true" and "1" are true, while "No", "0", empty text
// and null are false. SetAsBoolean writes "T" or "F", which read back correctly.
bool TStringField::GetAsBoolean() const {
  const std::string text = GetAsString();
  return !text.empty() && std::string_view("TtYy1").find(text[0]) != std::string_view::npos;
}

TDateTime TStringField::GetAsDateTime() const {
  return StrToDateTime(GetAsString());
}

// Null and empty text differ here, while GetAsString gives an empty string for both.
Variant TStringField::GetAsVariant() const {
  std::string raw;
  return GetRawValue(raw) ? Variant(AnsiToUtf8(raw)) : Null();
}

void TStringField::SetAsString(const std::string& value) {
  SetRawValue(Utf8ToAnsi(value));
}
void TStringField::SetAsWideString(const std::u16string& value) {
  SetRawValue(WideToAnsi(value));
}
void TStringField::SetAsInteger(int32_t value) {
  SetAsString(IntToStr(value));
}
void TStringField::SetAsLargeInt(int64_t value) {
  SetAsString(IntToStr(value));
}
void TStringField::SetAsFloat(double value) {
  SetAsString(FloatToStr(value));
}
void TStringField::SetAsBoolean(bool value) {
  SetAsString(value ? "T" : "F");
}
void TStringField::SetAsDateTime(TDateTime value) {
  SetAsString(DateTimeToStr(value));
}

// --- TWideStringField ----------------------------------------------------------------

TWideStringField::TWideStringField(TComponent* owner) : TStringField(owner) {
  SetDataType(ftWideString);
}

// Size counts UTF-16 units here, two bytes each with the low byte first: the bytes 41 04 (hex)
// give U+0441. The text ends at a zero unit or after Size units.
std::u16string TWideStringField::GetAsWideString() const {
  std::vector<uint8_t> buffer;
  if (!ReadData(buffer)) return std::u16string();
  const size_t limit = std::min(buffer.size() / 2, static_cast<size_t>(Size()));
  std::u16string text;
  for (size_t i = 0; i < limit; ++i) {
    const char16_t c = static_cast<char16_t>(buffer[2 * i] | (buffer[2 * i + 1] << 8));
    if (c == 0) break;
    text += c;
  }
  return text;
}

// Cuts the text to Size units. The loop fills two bytes for each unit, so DataSize must be at
// least twice Size.
void TWideStringField::SetAsWideString(const std::u16string& value) {
  std::vector<uint8_t> buffer(static_cast<size_t>(DataSize()), 0);
  const size_t count = std::min(value.size(), static_cast<size_t>(Size()));
  for (size_t i = 0; i < count; ++i) {
    buffer[2 * i] = static_cast<uint8_t>(value[i] & 0xFF);
    buffer[2 * i + 1] = static_cast<uint8_t>(value[i] >> 8);
  }
  SetData(buffer.data());
}

std::string TWideStringField::GetAsString() const {
  return WideToUtf8(GetAsWideString());
}
void TWideStringField::SetAsString(const std::string& value) {
  SetAsWideString(Utf8ToWide(value));
}

Variant TWideStringField::GetAsVariant() const {
  return IsNull() ? Null() : Variant(GetAsWideString());
}

// Skips the base's choice by variant type: every value, numbers included, is stored as its wide
// text.
void TWideStringField::SetVarValue(const Variant& value) {
  SetAsWideString(value.AsWideString());
}

TGuidField::TGuidField(TComponent* owner) : TStringField(owner) {
  SetDataType(ftGuid);
  // The text form of a GUID in braces: 32 digits, 4 hyphens and 2 braces.
  SetSize(38);
}

// --- Integer fields ------------------------------------------------------------------

// --- TNumericField -------------------------------------------------------------------

void TNumericField::SetAmountFormat(bool value) {
  if (value == FAmountFormat) return;
  FAmountFormat = value;
  PropertyChanged(false);
}

// Only display text is grouped as an amount. Text for editing stays the plain number, and null
// gives empty text.
std::string TNumericField::GetText(bool displayText) const {
  if (!displayText || !FAmountFormat || IsNull()) return GetAsString();
  const double value = GetAsFloat();
  return FormatAmount(value, AmountDecimals(value));
}

TIntegerField::TIntegerField(TComponent* owner)
    : TIntegerField(owner, ftInteger, INT32_MIN, INT32_MAX) {}

// The type limits come from the class and are kept apart from FMinValue and FMaxValue, which the
// application sets.
TIntegerField::TIntegerField(TComponent* owner, TFieldType type, int64_t typeMin, int64_t typeMax)
    : TNumericField(owner), FTypeMin(typeMin), FTypeMax(typeMax) {
  SetDataType(type);
}

// GetValue and StoreValue know the stored width; the rest of the class works in 64 bits. A class
// with another width overrides both.
bool TIntegerField::GetValue(int64_t& value) const {
  int32_t data = 0;
  if (!GetData(&data)) return false;
  value = data;
  return true;
}

// The narrowing cast relies on SetAsLargeInt having called CheckRange first.
void TIntegerField::StoreValue(int64_t value) {
  const int32_t data = static_cast<int32_t>(value);
  SetData(&data);
}

void TIntegerField::CheckRange(int64_t value) const {
  int64_t low = FTypeMin, high = FTypeMax;
  // Both limits at 0 mean that none are set; otherwise both count. They can only narrow the type's
  // range: a maximum of 100000 on a smallint field still stops at 32767.
  if (FMinValue != 0 || FMaxValue != 0) {
    low = std::max(low, FMinValue);
    high = std::min(high, FMaxValue);
  }
  if (value < low || value > high) RangeError(IntToStr(value), IntToStr(low), IntToStr(high));
}

std::string TIntegerField::GetAsString() const {
  int64_t value = 0;
  return GetValue(value) ? IntToStr(value) : std::string();
}

int64_t TIntegerField::GetAsLargeInt() const {
  int64_t value = 0;
  // The result is ignored on purpose: on null the value keeps its initial 0.
  GetValue(value);
  return value;
}

int32_t TIntegerField::GetAsInteger() const {
  const int64_t value = GetAsLargeInt();
  if (value < INT32_MIN || value > INT32_MAX) throw EIntOverflow(SIntOverflow);
  return static_cast<int32_t>(value);
}

double TIntegerField::GetAsFloat() const {
  return static_cast<double>(GetAsLargeInt());
}

Variant TIntegerField::GetAsVariant() const {
  int64_t value = 0;
  return GetValue(value) ? Variant(static_cast<int32_t>(value)) : Null();
}

// Text takes the string route, so blank text clears the field and grouped amounts are understood.
void TIntegerField::SetVarValue(const Variant& value) {
  if (value.IsText())
    SetAsString(value.AsString());
  else
    SetAsLargeInt(value.AsInt64());
}

// The other setters of this class end here, so the range check always precedes the store.
void TIntegerField::SetAsLargeInt(int64_t value) {
  CheckRange(value);
  StoreValue(value);
}

void TIntegerField::SetAsInteger(int32_t value) {
  SetAsLargeInt(value);
}

void TIntegerField::SetAsFloat(double value) {
  // In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
  const double rounded = std::nearbyint(value);
  // The bound lies just under the 64-bit limit of about 9.22e18, so the cast below stays defined.
  // NaN and infinities are refused here as well.
  if (!std::isfinite(rounded) || rounded < -9.2e18 || rounded > 9.2e18)
    RangeError(FloatToStr(value), IntToStr(FTypeMin), IntToStr(FTypeMax));
  SetAsLargeInt(static_cast<int64_t>(rounded));
}

void TIntegerField::SetAsString(const std::string& value) {
  if (Trim(value).empty()) {
    Clear();
    return;
  }
  int64_t number = 0;
  // Plain integers are tried first, so they keep full 64-bit precision; the amount route passes
  // through a double.
  if (!TryStrToInt64(value, number)) {
    // An amount in whole units may come grouped ("154 000"), never with a fraction.
    double amount = 0;
    if (!AmountFormat() || !ParseAmount(value, amount) || amount != std::nearbyint(amount) ||
        std::fabs(amount) > 9.0e18)
      throw EConvertError(Format(SInvalidInteger, {value}));
    number = static_cast<int64_t>(amount);
  }
  SetAsLargeInt(number);
}

TSmallintField::TSmallintField(TComponent* owner)
    : TIntegerField(owner, ftSmallint, INT16_MIN, INT16_MAX) {}

bool TSmallintField::GetValue(int64_t& value) const {
  // The variable must have the stored width, because GetData fills DataSize bytes and no more.
  int16_t data = 0;
  if (!GetData(&data)) return false;
  value = data;
  return true;
}

void TSmallintField::StoreValue(int64_t value) {
  const int16_t data = static_cast<int16_t>(value);
  SetData(&data);
}

TWordField::TWordField(TComponent* owner) : TSmallintField(owner, ftWord, 0, UINT16_MAX) {}

bool TWordField::GetValue(int64_t& value) const {
  // Unsigned, so a stored 40000 does not read back as -25536.
  uint16_t data = 0;
  if (!GetData(&data)) return false;
  value = data;
  return true;
}

void TWordField::StoreValue(int64_t value) {
  const uint16_t data = static_cast<uint16_t>(value);
  SetData(&data);
}

TAutoIncField::TAutoIncField(TComponent* owner)
    : TIntegerField(owner, ftAutoInc, INT32_MIN, INT32_MAX) {}

// The type limits span all 64-bit values, so only limits set on the field can refuse one.
TLargeintField::TLargeintField(TComponent* owner)
    : TIntegerField(owner, ftLargeint, INT64_MIN, INT64_MAX) {}

bool TLargeintField::GetValue(int64_t& value) const {
  return GetData(&value);
}

void TLargeintField::StoreValue(int64_t value) {
  SetData(&value);
}

// Overridden because the inherited version narrows to 32 bits.
Variant TLargeintField::GetAsVariant() const {
  int64_t value = 0;
  return GetValue(value) ? Variant(value) : Null();
}

// --- Floating-point fields -----------------------------------------------------------

TFloatField::TFloatField(TComponent* owner) : TFloatField(owner, ftFloat) {}

TFloatField::TFloatField(TComponent* owner, TFieldType type) : TNumericField(owner) {
  SetDataType(type);
}

double TFloatField::GetAsFloat() const {
  double value = 0;
  return GetData(&value) ? value : 0;
}

std::string TFloatField::GetAsString() const {
  double value = 0;
  return GetData(&value) ? FloatToStr(value) : std::string();
}

// Rounds as TIntegerField::SetAsFloat does and applies the same bound before the cast. Null gives
// 0.
int64_t TFloatField::GetAsLargeInt() const {
  const double rounded = std::nearbyint(GetAsFloat());
  if (!std::isfinite(rounded) || rounded < -9.2e18 || rounded > 9.2e18)
    throw EIntOverflow(SIntOverflow);
  return static_cast<int64_t>(rounded);
}

int32_t TFloatField::GetAsInteger() const {
  const int64_t value = GetAsLargeInt();
  if (value < INT32_MIN || value > INT32_MAX) throw EIntOverflow(SIntOverflow);
  return static_cast<int32_t>(value);
}

Variant TFloatField::GetAsVariant() const {
  double value = 0;
  return GetData(&value) ? Variant(value) : Null();
}

void TFloatField::SetVarValue(const Variant& value) {
  if (value.IsText())
    SetAsString(value.AsString());
  else
    SetAsFloat(value.AsDouble());
}

void TFloatField::SetAsFloat(double value) {
  // Must come before the range check: NaN compares false with both limits and would pass it.
  if (!std::isfinite(value)) throw EConvertError(Format(SInvalidFloat, {FloatToStr(value)}));
  if ((FMinValue != 0 || FMaxValue != 0) && (value < FMinValue || value > FMaxValue))
    RangeError(FloatToStr(value), FloatToStr(FMinValue), FloatToStr(FMaxValue));
  SetData(&value);
}

void TFloatField::SetAsString(const std::string& value) {
  if (Trim(value).empty()) {
    Clear();
    return;
  }
  double number = 0;
  // The plain form is tried before the amount form. When both fail, or the amount format is off,
  // StrToFloat below reports the error.
  if (AmountFormat() && (TryStrToFloat(value, number) || ParseAmount(value, number))) {
    SetAsFloat(number);
    return;
  }
  SetAsFloat(StrToFloat(value));
}

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner, ftCurrency) {}

// Marks the variant as currency, where the inherited version would give a plain double.
Variant TCurrencyField::GetAsVariant() const {
  return IsNull() ? Null() : Variant::FromCurrency(GetAsFloat());
}

// --- TBooleanField -------------------------------------------------------------------

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) {
  SetDataType(ftBoolean);
}

// "Yes;No" gives the texts "Yes" and "No". Without a semicolon the whole string is the true text
// and the false text is empty; only the first semicolon divides.
void TBooleanField::SetDisplayValues(const std::string& values) {
  FDisplayValues = values;
  const size_t semicolon = values.find(';');
  FTrueText = values.substr(0, semicolon);
  FFalseText = semicolon == std::string::npos ? std::string() : values.substr(semicolon + 1);
  PropertyChanged(false);
}

bool TBooleanField::GetAsBoolean() const {
  int16_t data = 0;
  return GetData(&data) && data != 0;
}

std::string TBooleanField::GetAsString() const {
  int16_t data = 0;
  if (!GetData(&data)) return std::string();
  return data != 0 ? FTrueText : FFalseText;
}

Variant TBooleanField::GetAsVariant() const {
  int16_t data = 0;
  return GetData(&data) ? Variant(data != 0) : Null();
}

void TBooleanField::SetAsBoolean(bool value) {
  // True is stored as -1, all bits set, but reading takes any non-zero value as true.
  const int16_t data = value ? -1 : 0;
  SetData(&data);
}

void TBooleanField::SetAsString(const std::string& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  // A beginning of the false or the true text, without regard to letter case.
  auto begins = [&](const std::string& text) {
    return value.size() <= text.size() && SameText(value, text.substr(0, value.size()));
  };
  // The false text is tried first and wins when a beginning fits both. With "True;False", "f"
  // gives false and "TR" gives true. An empty false text matches nothing, as value has at least
  // one character here.
  if (begins(FFalseText))
    SetAsBoolean(false);
  else if (begins(FTrueText))
    SetAsBoolean(true);
  else
    DatabaseErrorFmt(SInvalidBoolValue, {value, DisplayName()});
}

// --- Date and time fields ------------------------------------------------------------

TDateTimeField::TDateTimeField(TComponent* owner) : TDateTimeField(owner, ftDateTime) {}

TDateTimeField::TDateTimeField(TComponent* owner, TFieldType type) : TField(owner) {
  SetDataType(type);
}

// The record holds a count of milliseconds in a double, not a TDateTime in days, so both
// directions pass through a time stamp.
bool TDateTimeField::GetValue(TDateTime& value) const {
  double msecs = 0;
  if (!GetData(&msecs)) return false;
  value = TimeStampToDateTime(MSecsToTimeStamp(msecs));
  return true;
}

TDateTime TDateTimeField::GetAsDateTime() const {
  TDateTime value = 0;
  return GetValue(value) ? value : 0;
}

std::string TDateTimeField::GetAsString() const {
  TDateTime value = 0;
  return GetValue(value) ? FormatValue(value) : std::string();
}

Variant TDateTimeField::GetAsVariant() const {
  TDateTime value = 0;
  return GetValue(value) ? Variant::FromDateTime(value) : Null();
}

void TDateTimeField::SetVarValue(const Variant& value) {
  if (value.IsText())
    SetAsString(value.AsString());
  else
    SetAsDateTime(value.AsDateTime());
}

// The inverse of GetValue; the two must keep the same unit.
void TDateTimeField::SetAsDateTime(TDateTime value) {
  const double msecs = TimeStampToMSecs(DateTimeToTimeStamp(value));
  SetData(&msecs);
}

void TDateTimeField::SetAsString(const std::string& value) {
  if (Trim(value).empty()) {
    Clear();
    return;
  }
  SetAsDateTime(ParseText(value));
}

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner, ftDate) {}

// The record holds just the day number in 32 bits. The time part is set to 0, so the value is
// midnight of that day.
bool TDateField::GetValue(TDateTime& value) const {
  int32_t day = 0;
  if (!GetData(&day)) return false;
  value = TimeStampToDateTime(TTimeStamp{0, day});
  return true;
}

void TDateField::SetAsDateTime(TDateTime value) {
  TTimeStamp stamp = DateTimeToTimeStamp(value);
  stamp.Time = 0;
  // Called only for its range check, so the result is dropped; it must stay before SetData.
  TimeStampToMSecs(stamp); // refuses days outside the years 1 to 9999
  SetData(&stamp.Date);
}

TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner, ftTime) {}

bool TTimeField::GetValue(TDateTime& value) const {
  int32_t msecs = 0;
  if (!GetData(&msecs)) return false;
  // A stored count outside one day raises instead of spilling into another date. Within it,
  // 43200000 becomes 0.5, which is noon.
  if (msecs < 0 || msecs >= MSecsPerDay) throw EConvertError(Format(SInvalidTimeStamp, {0, msecs}));
  value = msecs / double(MSecsPerDay);
  return true;
}

// Keeps the milliseconds since midnight and drops the day: 1.25 is stored as 21600000, six
// o'clock.
void TTimeField::SetAsDateTime(TDateTime value) {
  const int32_t msecs = DateTimeToTimeStamp(value).Time;
  SetData(&msecs);
}

// --- Blob fields ---------------------------------------------------------------------

TBlobField::TBlobField(TComponent* owner) : TBlobField(owner, ftBlob) {}

TBlobField::TBlobField(TComponent* owner, TFieldType type) : TField(owner) {
  SetDataType(type);
}

// Once FModified is set, the blob's current size decides instead of the record's null state. This
// opens a stream on each call.
bool TBlobField::IsNull() const {
  return FModified ? BlobSize() == 0 : TField::IsNull();
}

int64_t TBlobField::BlobSize() const {
  if (!DataSet()) return 0;
  std::unique_ptr<TStream> stream =
      DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  return stream ? stream->Size() : 0;
}

std::vector<uint8_t> TBlobField::AsBytes() const {
  std::vector<uint8_t> bytes;
  if (!DataSet()) return bytes;
  std::unique_ptr<TStream> stream =
      DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  if (!stream) return bytes;
  // Read until the stream ends rather than trusting its size for the allocation.
  uint8_t chunk[65536];
  for (;;) {
    const int32_t n = stream->Read(chunk, sizeof chunk);
    if (n <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

void TBlobField::WriteBytes(const void* data, size_t size) {
  if (!DataSet()) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(this, bmWrite);
  if (!stream) DatabaseError(SNotSupported, DataSet());
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // WriteBuffer takes a 32-bit count, so large data goes out in pieces of at most 1 GB.
    const auto n = static_cast<int32_t>(std::min<size_t>(size, 1 << 30));
    stream->WriteBuffer(bytes, n);
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

void TBlobField::SetAsBytes(const std::vector<uint8_t>& bytes) {
  WriteBytes(bytes.data(), bytes.size());
}

void TBlobField::LoadFromStream(TStream& stream) {
  if (!DataSet()) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  std::unique_ptr<TStream> blob = DataSet()->CreateBlobStream(this, bmWrite);
  if (!blob) DatabaseError(SNotSupported, DataSet());
  blob->CopyFrom(stream, 0);
}

void TBlobField::SaveToStream(TStream& stream) const {
  const std::vector<uint8_t> bytes = AsBytes();
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// The whole file is read before the field is touched, so a failed open or read leaves the blob as
// it was.
void TBlobField::LoadFromFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EFOpenError(Format(SFOpenError, {fileName, std::strerror(errno)}));
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  // Reaching the end of the file does not set bad(); only a real read error does.
  if (in.bad()) throw EFOpenError(Format(SFOpenError, {fileName, std::strerror(errno)}));
  SetAsBytes(bytes);
}

void TBlobField::SaveToFile(const std::string& fileName) const {
  // Read before the file is opened, because opening truncates it: a blob that cannot be read does
  // not cost the existing file its contents.
  const std::vector<uint8_t> bytes = AsBytes();
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) throw EFCreateError(Format(SFCreateError, {fileName, std::strerror(errno)}));
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closed before the test so that a failure to flush buffered data is seen; the destructor would
  // hide it.
  out.close();
  if (!out) throw EWriteError(Format(SFCreateError, {fileName, std::strerror(errno)}));
}

// Gives the bytes unconverted. The memo classes override this to return UTF-8.
std::string TBlobField::GetAsString() const {
  const std::vector<uint8_t> bytes = AsBytes();
  return std::string(bytes.begin(), bytes.end());
}

void TBlobField::SetAsString(const std::string& value) {
  WriteBytes(value.data(), value.size());
}

namespace {

std::u16string BytesToWide(const std::vector<uint8_t>& bytes) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) // an odd last byte is no character
    text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  return text;
}

// The exact inverse of BytesToWide: low byte first, without a byte order mark or a final zero.
std::string WideToBytes(const std::u16string& text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

} // namespace

std::u16string TBlobField::GetAsWideString() const {
  return BytesToWide(AsBytes());
}

void TBlobField::SetAsWideString(const std::u16string& value) {
  // The class name is needed. TWideMemoField::SetAsString calls SetAsWideString, so a virtual call
  // from here would run in a circle.
  TBlobField::SetAsString(WideToBytes(value));
}

Variant TBlobField::GetAsVariant() const {
  return IsNull() ? Null() : Variant::FromBytes(AsBytes());
}

// Byte arrays and byte strings are stored as they are, wide strings as UTF-16 bytes. Numbers,
// dates and the like are refused.
void TBlobField::SetVarValue(const Variant& value) {
  if (value.IsBytes() || value.VarType() == varString)
    SetAsBytes(value.AsBytes());
  else if (value.VarType() == varOleStr)
    SetAsWideString(value.AsWideString());
  else
    AccessError("Variant");
}

// Display text is a placeholder, not the contents: for a type named Memo, null shows "(Memo)" and
// a field with data shows "(MEMO)". Text for editing is the real contents.
std::string TBlobField::GetText(bool displayText) const {
  if (!displayText) return GetAsString();
  const std::string name = "(" + FieldTypeName(DataType()) + ")";
  return IsNull() ? name : UpperCase(name);
}

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner, ftMemo) {}

std::string TMemoField::GetAsString() const {
  return AnsiToUtf8(TBlobField::GetAsString());
}
std::u16string TMemoField::GetAsWideString() const {
  // Converts straight from the stored ANSI bytes, without a detour through UTF-8.
  return AnsiToWide(TBlobField::GetAsString());
}
void TMemoField::SetAsString(const std::string& value) {
  TBlobField::SetAsString(Utf8ToAnsi(value));
}
void TMemoField::SetAsWideString(const std::u16string& value) {
  TBlobField::SetAsString(WideToAnsi(value));
}
Variant TMemoField::GetAsVariant() const {
  return IsNull() ? Null() : Variant(GetAsString());
}
// Overridden because the blob version would store a byte string without converting it to the ANSI
// code page, and would refuse numbers.
void TMemoField::SetVarValue(const Variant& value) {
  if (value.VarType() == varOleStr)
    SetAsWideString(value.AsWideString());
  else
    SetAsString(value.AsString());
}

TWideMemoField::TWideMemoField(TComponent* owner) : TBlobField(owner, ftWideMemo) {}

std::u16string TWideMemoField::GetAsWideString() const {
  return TBlobField::GetAsWideString();
}
std::string TWideMemoField::GetAsString() const {
  return WideToUtf8(GetAsWideString());
}
void TWideMemoField::SetAsWideString(const std::u16string& value) {
  TBlobField::SetAsWideString(value);
}
// Converts to UTF-16 first, so the blob holds wide text whichever setter was used.
void TWideMemoField::SetAsString(const std::string& value) {
  SetAsWideString(Utf8ToWide(value));
}
Variant TWideMemoField::GetAsVariant() const {
  return IsNull() ? Null() : Variant(GetAsWideString());
}
void TWideMemoField::SetVarValue(const Variant& value) {
  SetAsWideString(value.AsWideString());
}

TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner, ftGraphic) {}
