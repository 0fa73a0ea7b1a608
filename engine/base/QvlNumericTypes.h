// Value types of whole numbers, floating-point numbers, enumerations and GUIDs.
#pragma once

#include "QvlColumnTypes.h"
#include "QvlDataTypes.h"
#include "hvBytes.h"

// Where a whole-number or float type keeps its null indicator and its number inside the
// field bytes, read once from the type: a comparison made for every record reads the bytes
// through it instead of the type's calls. It answers as the type's IsNull, GetInteger and
// GetDouble do.
struct TQvlNumberLayout {
  // Decides how the number bytes are read: Double takes the eight-byte path for qctFloat, and
  // otherwise goes through Integer.
  int16_t Code = 0;         // the type's column type
  // Tested before the other null rules, so while it is false neither a zero nor an indicator byte
  // makes a field null.
  bool CanBeNull = false;   // a nullable type
  bool ZeroIsNull = false;  // record ids and links: 0 is null
  // Counted from the start of the field. The -1 must be tested before use, since it would
  // otherwise address the byte in front of the field.
  int32_t IndicatorAt = -1; // the indicator byte, -1 when none
  int32_t NumberAt = 0;     // the number

  // The field pointer must be the start of a field of the very type this layout was read from,
  // because the offsets depend on that type's level and nullability.
  bool IsNull(const uint8_t* field) const {
    if (!CanBeNull) return false;
    // Reads four bytes at the start of the field, not at NumberAt, so this rule suits only fields
    // whose number comes first. The four bytes 00 00 00 00 are null, 01 00 00 00 is the number 1.
    if (ZeroIsNull) return LoadLE<int32_t>(field) == 0;
    // An indicator of 0 means null, and any other value means a number is present. A nullable
    // layout without an indicator is never null here.
    return IndicatorAt >= 0 && field[IndicatorAt] == 0;
  }
  // The result has no way to report null, so callers that care ask IsNull first.
  int64_t Integer(const uint8_t* field) const;
  // As with Integer, a null field is not told apart. Whole numbers beyond 2^53 are rounded on the
  // way to double: 9007199254740993 becomes 9007199254740992, so large Int64 values should be
  // compared through Integer.
  double Double(const uint8_t* field) const {
    return Code == qctFloat ? LoadLE<double>(field + NumberAt) : double(Integer(field));
  }
};

// Shared base of the integer and float types. It derives the positions of number and indicator
// from the level, the data size and the presence of a null byte, so that the derived classes need
// not repeat that arithmetic.
class TQvlNumericType : public TQvlDataType {
public:
  using TQvlDataType::GetSuperType;
  using TQvlDataType::TQvlDataType;
  // NumberOffset and IndicatorOffset both depend on this answer. A change here moves the bytes of
  // stored fields.
  bool GetHasNullByte() const override;
  const TQvlDataType* GetSuperType(const TQvlDataType* other) const override;
  // The float type does not override this, so the version here serves floats, while the integer
  // type supplies its own.
  virtual TQvlNumberLayout NumberLayout() const;

protected:
  // Offsets of the number and of the indicator (-1: none) inside the field bytes.
  int32_t NumberOffset() const { return FieldValueOffset(FLevel, GetHasNullByte()); }
  // Takes the whole data size, which for a nullable float includes the indicator itself: 9 bytes,
  // not 8.
  int32_t IndicatorOffset() const {
    return FieldIndicatorOffset(GetDataSize(), FLevel, GetHasNullByte());
  }
  // Changes the value, not the type, hence const. Readers of the layout take a flag of 0 as null.
  void SetIndicator(TQvlDataValue& value, uint8_t flag) const;
};

// Int16, Byte, Boolean, RecordId, Link, LongInt and Int64, told apart by the code.
class TQvlIntegerType : public TQvlNumericType {
public:
  TQvlIntegerType(int16_t columnType, int16_t level, bool nullable)
      : TQvlNumericType(columnType, level, nullable) {}
  using TQvlDataType::CalculateWith;
  using TQvlDataType::GetResultDataType;
  using TQvlDataType::SetReference;

  // Depends on the column type, as this one class serves integers of several widths.
  int16_t GetDataSize() const override;
  std::string GetSqlName() const override;
  std::string GetQplName() const override { return "Integer"; }
  void GetDefault(TQvlDataValue& value) const override;
  void GetMaximum(TQvlDataValue& value) const override;
  void GetMinimum(TQvlDataValue& value) const override;
  // Overridden for integers only; floats are copied by the inherited CopyTo.
  void CopyTo(const TQvlDataValue& value, TQvlDataValue& target) const override;
  // This override would hide the base's other overloads of the name, which the using declaration
  // above keeps callable.
  void SetReference(TQvlDataValue& value, TQvlDataValue& other,
                    const TQvlDataType* otherType) const override;
  void Assign(TQvlDataValue& value, const TQvlDataValue& other,
              const TQvlDataType* otherType) const override;
  // Must agree with NumberLayout().IsNull, or a record comparison made through the layout would
  // treat nulls differently from one made through the type.
  bool IsNull(const TQvlDataValue& value) const override;
  void SetNull(TQvlDataValue& value) const override;
  void SetInteger(TQvlDataValue& value, int64_t number) const override;
  int64_t GetInteger(const TQvlDataValue& value) const override;
  // Reading as a double is handled here but SetDouble is not overridden, so writing a double
  // through an integer type ends in the inherited method.
  double GetDouble(const TQvlDataValue& value) const override;
  bool CanCompareTo(const TQvlDataType* other) const override;
  int CompareTo(const TQvlDataValue& value, const TQvlDataValue& other,
                const TQvlDataType* otherType, TStrCmpOptions options) const override;
  bool CanConvertTo(const TQvlDataType* other, bool explicitly) const override;
  bool CanConvertFrom(const TQvlDataType* other, bool explicitly) const override;
  void ConvertTo(const TQvlDataValue& value, TQvlDataValue& other,
                 const TQvlDataType* otherType) const override;
  void ConvertFrom(TQvlDataValue& value, const TQvlDataValue& other,
                   const TQvlDataType* otherType) const override;
  WideString ConvertToString(const TQvlDataValue& value) const override;
  void ConvertFromString(TQvlDataValue& value, const WideString* text) const override;
  // The float type has no such override and takes the inherited answer for unary operators.
  const TQvlDataType* GetResultDataType(TQvlDataUnaryOperator op) const override;
  const TQvlDataType* GetResultDataTypeWith(TQvlDataBinaryOperator op, const TQvlDataType* type1,
                                            const TQvlDataType* type2) const override;
  // The three types travel with the values because operands and result may differ in width, level
  // and nullability, and the bytes alone do not tell.
  void CalculateWith(TQvlDataBinaryOperator op, const TQvlDataValue& value1,
                     const TQvlDataValue& value2, TQvlDataValue& result, const TQvlDataType* type1,
                     const TQvlDataType* type2, const TQvlDataType* resultType) const override;
  void CalculateWith(TQvlDataUnaryOperator op, TQvlDataValue& value, const TQvlDataValue& argument,
                     const TQvlDataType* argType) const override;

  // Whether this type holds every value of the other integer type and more.
  bool IsBigger(const TQvlDataType* other) const;
  // Returned as int64_t, as is Maximum, so that the limits of every width can be compared without
  // overflow.
  int64_t Minimum() const;
  int64_t Maximum() const;
  // The base cannot reach the private ZeroIsNull rule below, so the layout of record ids and links
  // has to be described here.
  TQvlNumberLayout NumberLayout() const override;

private:
  // For these two column types 0 serves as the null mark and therefore cannot be kept as an
  // ordinary number.
  bool ZeroIsNull() const { return FColumnType == qctRecordId || FColumnType == qctLink; }
};

// An eight-byte double, with one more byte for the indicator when nullable. Comparisons work at a
// decimal precision, so two values with different bytes may count as equal.
class TQvlFloatType : public TQvlNumericType {
public:
  // The scale comes from the caller, but the precision does not: it keeps the default given at its
  // field.
  TQvlFloatType(int16_t level, bool nullable, int16_t scale)
      : TQvlNumericType(qctFloat, level, nullable), FScale(scale) {}
  using TQvlDataType::CalculateWith;
  using TQvlDataType::GetResultDataType;
  using TQvlDataType::SetReference;

  int16_t Precision() const { return FPrecision; }
  int16_t Scale() const { return FScale; }
  // The order of two numbers compared at a precision: equal within 10^-precision of their
  // size, as CompareTo answers (qcrLess, qcrEqual or qcrGreater).
  static int CompareNumbers(double a, double b, int16_t precision);
  // An end of the numbers CompareNumbers finds equal to v: a number at or beyond the highest
  // of them (upper) or at or below the lowest. A key range over stored floats from the lower
  // end to the upper end holds every value equal to v; the comparison still decides each.
  static double EqualRangeEnd(double v, int16_t precision, bool upper);

  // Eight bytes for the double, plus the indicator byte when nullable.
  int16_t GetDataSize() const override { return FNullable ? 9 : 8; }
  std::string GetSqlName() const override { return "DOUBLE"; }
  std::string GetQplName() const override { return "Real"; }
  // The scale is held in this class and is not among the base's constructor arguments, so a
  // variant of the type must be made here to carry it along. The same goes for GetLevelType.
  const TQvlDataType* GetNullableType(bool nullable) const override;
  const TQvlDataType* GetLevelType(int16_t level) const override;
  void GetDefault(TQvlDataValue& value) const override;
  void GetMaximum(TQvlDataValue& value) const override;
  void GetMinimum(TQvlDataValue& value) const override;
  void Assign(TQvlDataValue& value, const TQvlDataValue& other,
              const TQvlDataType* otherType) const override;
  bool IsNull(const TQvlDataValue& value) const override;
  void SetNull(TQvlDataValue& value) const override;
  // A double holds whole numbers exactly only up to 2^53 in size; larger ones may be rounded.
  void SetInteger(TQvlDataValue& value, int64_t number) const override;
  void SetDouble(TQvlDataValue& value, double number) const override;
  double GetDouble(const TQvlDataValue& value) const override;
  bool CanCompareTo(const TQvlDataType* other) const override;
  int CompareTo(const TQvlDataValue& value, const TQvlDataValue& other,
                const TQvlDataType* otherType, TStrCmpOptions options) const override;
  bool CanConvertTo(const TQvlDataType* other, bool explicitly) const override;
  bool CanConvertFrom(const TQvlDataType* other, bool explicitly) const override;
  void ConvertTo(const TQvlDataValue& value, TQvlDataValue& other,
                 const TQvlDataType* otherType) const override;
  void ConvertFrom(TQvlDataValue& value, const TQvlDataValue& other,
                   const TQvlDataType* otherType) const override;
  WideString ConvertToString(const TQvlDataValue& value) const override;
  void ConvertFromString(TQvlDataValue& value, const WideString* text) const override;
  const TQvlDataType* GetResultDataTypeWith(TQvlDataBinaryOperator op, const TQvlDataType* type1,
                                            const TQvlDataType* type2) const override;
  void CalculateWith(TQvlDataBinaryOperator op, const TQvlDataValue& value1,
                     const TQvlDataValue& value2, TQvlDataValue& result, const TQvlDataType* type1,
                     const TQvlDataType* type2, const TQvlDataType* resultType) const override;
  void CalculateWith(TQvlDataUnaryOperator op, TQvlDataValue& value, const TQvlDataValue& argument,
                     const TQvlDataType* argType) const override;

private:
  // A double keeps any decimal number of up to 15 significant digits, so a higher precision would
  // compare digits that storage cannot guarantee.
  int16_t FPrecision = 15;
  int16_t FScale;
};

// Enumerations: one signed byte per value, 0 is null whatever the nullability.
class TQvlEnumType : public TQvlDataType {
public:
  // Name and items are taken by value and moved into place, so a caller that moves them in avoids
  // a copy. Item values need to fit a signed byte, -128 to 127, and an item with value 0 reads as
  // null.
  TQvlEnumType(bool nullable, bool flags, TQvlEnumItems items, int16_t level, std::string name = {})
      : TQvlDataType(qctEnum, level, nullable), FName(std::move(name)), FFlags(flags),
        FEnumItems(std::move(items)) {}
  using TQvlDataType::SetReference;

  const std::string& Name() const { return FName; }
  bool Flags() const { return FFlags; }
  int32_t ItemCount() const { return static_cast<int32_t>(FEnumItems.size()); }
  // The reference is good only as long as this type object lives.
  const TQvlEnumItems& Items() const { return FEnumItems; }
  // The index is a position in the list, not an enumeration value. An index outside the list, such
  // as -1 or ItemCount(), makes at() throw.
  const std::string& GetEnumName(int32_t index) const { return FEnumItems.at(index).Name; }
  // Maps position to value: if the first item has the value 3, index 0 gives 3.
  int32_t GetEnumValue(int32_t index) const { return FEnumItems.at(index).Value; }
  std::string FindEnumName(int32_t value) const;
  // The caller checks the name first; an unknown name gives 0.
  int32_t FindEnumValue(const std::string& name) const;
  // The returned flag separates an unknown name from an item whose value really is 0, which the
  // result of FindEnumValue alone cannot do.
  bool TryFindEnumValue(const std::string& name, int32_t& value) const;
  bool HasEnumName(const std::string& name) const;
  bool HasItems(const TQvlEnumItems& items) const;
  static std::string CalcDefaultEnumNames(int32_t count, char separator, char quote);
  static void CalcEnumNames(const std::string& text, char separator,
                            std::vector<std::string>& names, char quote);

  // The same for nullable and other enumerations, because null lives in the value itself and takes
  // no extra byte.
  int16_t GetDataSize() const override { return 1; }
  bool GetHasNullByte() const override { return false; }
  std::string GetSqlName() const override { return "<enumeration>"; }
  std::string GetQplName() const override { return "<enumeration>"; }
  // The variant needs the name, the flags setting and the items as well, which the base does not
  // hold; GetLevelType has the same duty.
  const TQvlDataType* GetNullableType(bool nullable) const override;
  const TQvlDataType* GetLevelType(int16_t level) const override;
  void GetDefault(TQvlDataValue& value) const override;
  void GetMaximum(TQvlDataValue& value) const override;
  void GetMinimum(TQvlDataValue& value) const override;
  void Assign(TQvlDataValue& value, const TQvlDataValue& other,
              const TQvlDataType* otherType) const override;
  bool IsNull(const TQvlDataValue& value) const override;
  void SetNull(TQvlDataValue& value) const override;
  void SetInteger(TQvlDataValue& value, int64_t number) const override;
  // The stored byte is signed: FF reads as -1, not 255.
  int64_t GetInteger(const TQvlDataValue& value) const override;
  WideString GetWideString(const TQvlDataValue& value) const override;
  bool CanCompareTo(const TQvlDataType* other) const override;
  int CompareTo(const TQvlDataValue& value, const TQvlDataValue& other,
                const TQvlDataType* otherType, TStrCmpOptions options) const override;
  bool CanConvertTo(const TQvlDataType* other, bool explicitly) const override;
  bool CanConvertFrom(const TQvlDataType* other, bool explicitly) const override;
  void ConvertTo(const TQvlDataValue& value, TQvlDataValue& other,
                 const TQvlDataType* otherType) const override;
  void ConvertFrom(TQvlDataValue& value, const TQvlDataValue& other,
                   const TQvlDataType* otherType) const override;
  WideString ConvertToString(const TQvlDataValue& value) const override;
  void ConvertFromString(TQvlDataValue& value, const WideString* text) const override;
  const TQvlDataType* GetSuperType(const TQvlDataType* other) const override;

private:
  std::string FName;
  bool FFlags;
  TQvlEnumItems FEnumItems;
};

// Sixteen bytes of GUID, preceded or followed by an indicator byte when nullable.
class TQvlGuidType : public TQvlDataType {
public:
  TQvlGuidType(int16_t level, bool nullable) : TQvlDataType(qctGuid, level, nullable) {}
  using TQvlDataType::SetReference;

  int16_t GetDataSize() const override { return FNullable ? 17 : 16; }
  // Has to match GetDataSize: the seventeenth byte exists exactly when this is true.
  bool GetHasNullByte() const override { return FNullable; }
  std::string GetSqlName() const override { return "Guid"; }
  std::string GetQplName() const override { return "Guid"; }
  void GetDefault(TQvlDataValue& value) const override;
  void GetMaximum(TQvlDataValue& value) const override;
  void GetMinimum(TQvlDataValue& value) const override;
  void CopyTo(const TQvlDataValue& value, TQvlDataValue& target) const override;
  void Assign(TQvlDataValue& value, const TQvlDataValue& other,
              const TQvlDataType* otherType) const override;
  bool IsNull(const TQvlDataValue& value) const override;
  void SetNull(TQvlDataValue& value) const override;
  void SetGuid(TQvlDataValue& value, const TGUID& guid) const override;
  void GetGuid(const TQvlDataValue& value, TGUID& result) const override;
  bool CanCompareTo(const TQvlDataType* other) const override;
  int CompareTo(const TQvlDataValue& value, const TQvlDataValue& other,
                const TQvlDataType* otherType, TStrCmpOptions options) const override;
  // Only the incoming direction is overridden; questions about converting a GUID to another type
  // go to the inherited CanConvertTo.
  bool CanConvertFrom(const TQvlDataType* other, bool explicitly) const override;
  void ConvertFrom(TQvlDataValue& value, const TQvlDataValue& other,
                   const TQvlDataType* otherType) const override;
  WideString ConvertToString(const TQvlDataValue& value) const override;
  void ConvertFromString(TQvlDataValue& value, const WideString* text) const override;
  const TQvlDataType* GetSuperType(const TQvlDataType* other) const override;

private:
  // The position depends on the level as well as on nullability, so code that touches the GUID
  // bytes must start from here rather than assume a fixed place.
  int32_t GuidOffset() const { return FieldValueOffset(FLevel, FNullable); }
};

