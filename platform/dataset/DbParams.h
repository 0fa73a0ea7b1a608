// Parameters of an SQL text: named values with a field type, a direction and a "bound"
// mark, and the parser that finds ":name" markers in a text.
#pragma once

#include "Classes.h"
#include "DbTypes.h"
#include "Variants.h"

#include <memory>
#include <string>
#include <vector>

class TField;

class TParam : public TCollectionItem {
public:
  const std::string& Name() const { return FName; }
  void SetName(const std::string& name) { FName = name; }
  std::string GetDisplayName() const override { return FName; }
  void SetDisplayName(const std::string& name) override { FName = name; }
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType type) { FDataType = type; }
  TParamType ParamType() const { return FParamType; }
  void SetParamType(TParamType type) { FParamType = type; }
  // A value assigned directly (not taken from a master dataset).
  bool Bound() const { return FBound; }
  void SetBound(bool value) { FBound = value; }
  int Size() const { return FSize; }
  void SetSize(int size) { FSize = size; }

  const Variant& Value() const { return FValue; }
  // Stores the value and marks the parameter bound; a parameter of unknown type takes the
  // type of the value.
  void SetValue(const Variant& value);
  bool IsNull() const { return FValue.IsNull() || FValue.IsEmpty(); }
  // Null value, type kept.
  void Clear() { FValue = Null(); }

  // Each setter also sets the type it names.
  std::string AsString() const { return IsNull() ? std::string() : FValue.AsString(); }
  void SetAsString(const std::string& value) { Set(ftString, Variant(value)); }
  std::u16string AsWideString() const {
    return IsNull() ? std::u16string() : FValue.AsWideString();
  }
  void SetAsWideString(const std::u16string& value) { Set(ftWideString, Variant(value)); }
  int32_t AsInteger() const { return IsNull() ? 0 : FValue.AsInteger(); }
  void SetAsInteger(int32_t value) { Set(ftInteger, Variant(value)); }
  int16_t AsSmallInt() const { return static_cast<int16_t>(AsInteger()); }
  void SetAsSmallInt(int16_t value) { Set(ftSmallint, Variant(value)); }
  uint16_t AsWord() const { return static_cast<uint16_t>(AsInteger()); }
  void SetAsWord(uint16_t value) { Set(ftWord, Variant(value)); }
  int64_t AsLargeInt() const { return IsNull() ? 0 : FValue.AsInt64(); }
  void SetAsLargeInt(int64_t value) { Set(ftLargeint, Variant(value)); }
  double AsFloat() const { return IsNull() ? 0 : FValue.AsDouble(); }
  void SetAsFloat(double value) { Set(ftFloat, Variant(value)); }
  double AsCurrency() const { return AsFloat(); }
  void SetAsCurrency(double value) { Set(ftCurrency, Variant::FromCurrency(value)); }
  bool AsBoolean() const { return !IsNull() && FValue.AsBoolean(); }
  void SetAsBoolean(bool value) { Set(ftBoolean, Variant(value)); }
  TDateTime AsDateTime() const { return IsNull() ? 0 : FValue.AsDateTime(); }
  void SetAsDateTime(TDateTime value) { Set(ftDateTime, Variant::FromDateTime(value)); }
  void SetAsDate(TDateTime value) { Set(ftDate, Variant::FromDateTime(value)); }
  void SetAsTime(TDateTime value) { Set(ftTime, Variant::FromDateTime(value)); }
  std::string AsMemo() const { return AsString(); }
  void SetAsMemo(const std::string& value) { Set(ftMemo, Variant(value)); }
  std::vector<uint8_t> AsBlob() const {
    return IsNull() ? std::vector<uint8_t>() : FValue.AsBytes();
  }
  void SetAsBlob(const std::vector<uint8_t>& value) { Set(ftBlob, Variant::FromBytes(value)); }

  // The field's name, type and value.
  void AssignField(const TField& field);
  // The field's type and the given value.
  void AssignFieldValue(const TField& field, const Variant& value);
  void Assign(const TPersistent& source) override;

private:
  void Set(TFieldType type, const Variant& value) {
    FDataType = type;
    FValue = value;
    FBound = true;
  }

  std::string FName;
  TFieldType FDataType = ftUnknown;
  TParamType FParamType = ptUnknown;
  Variant FValue;
  bool FBound = false;
  int FSize = 0;
};

class TParams : public TOwnedCollection {
public:
  explicit TParams(TPersistent* owner = nullptr) : TOwnedCollection(owner) {}

  TParam* Items(int index) const { return static_cast<TParam*>(TCollection::Items(index)); }
  TParam* CreateParam(TFieldType type, const std::string& name, TParamType paramType);
  void RemoveParam(TParam* param);
  // The first parameter of that name (without regard to letter case), or none.
  TParam* FindParam(std::string_view name) const;
  // Raises EDatabaseError "Parameter '%s' not found".
  TParam* ParamByName(std::string_view name) const;
  // Copies type and value of every parameter of source into the same-named one here.
  void AssignValues(const TParams& source);
  // Same count, and each parameter equal in name, type, direction and value.
  bool IsEqual(const TParams& other) const;
  // The parameters named in a ';'-separated list; an unknown name raises.
  void GetParamList(std::vector<TParam*>& list, std::string_view names) const;
  Variant ParamValues(std::string_view names) const;
  void SetParamValues(std::string_view names, const Variant& values);

  // Replaces every parameter marker of an SQL text by '?' and returns the text; with
  // doCreate adds a parameter (unknown type and direction) for every name not yet here.
  // A marker is ':' followed by a name (letters, digits, '_' and non-ASCII characters) or
  // by a name in double or single quotes; "::" stands for one ':' and markers inside
  // quoted texts do not count.
  std::string ParseSQL(std::string_view sql, bool doCreate);

protected:
  std::unique_ptr<TCollectionItem> NewItem() override { return std::make_unique<TParam>(); }
};
