// Value types of dates (packed), times of day and time stamps.
#pragma once

#include "QvlDataTypes.h"

// Bytes of a Time field without its indicator: 32-bit milliseconds for precisions 3 and 4,
// 16-bit minutes for any other precision. Types and column definitions share this rule,
// so a value never reaches beyond its record field.
inline int16_t TimeValueSize(int16_t precision) {
  return precision == 3 || precision == 4 ? 4 : 2;
}

// Date (6), Time (13) and DateTime (17). Times cross the interface as 100-ns ticks,
// dates as packed dates, time stamps as packed date plus milliseconds of the day.
class TQvlDateTimeType : public TQvlDataType {
public:
  TQvlDateTimeType(int16_t columnType, bool nullable, int16_t precision, bool hasNullByte,
                   int16_t level)
      : TQvlDataType(columnType, level, nullable), FPrecision(precision),
        FHasNullByte(hasNullByte) {}
  using TQvlDataType::CalculateWith;
  using TQvlDataType::GetSuperType;
  using TQvlDataType::SetReference;

  int16_t Precision() const { return FPrecision; }

  int16_t GetDataSize() const override;
  bool GetHasNullByte() const override { return FHasNullByte; }
  std::string GetSqlName() const override;
  std::string GetQplName() const override;
  const TQvlDataType* GetNullableType(bool nullable) const override;
  const TQvlDataType* GetLevelType(int16_t level) const override;
  void GetDefault(TQvlDataValue& value) const override;
  void GetMaximum(TQvlDataValue& value) const override;
  void GetMinimum(TQvlDataValue& value) const override;
  void Assign(TQvlDataValue& value, const TQvlDataValue& other,
              const TQvlDataType* otherType) const override;
  bool IsNull(const TQvlDataValue& value) const override;
  void SetNull(TQvlDataValue& value) const override;
  void SetTime(TQvlDataValue& value, int64_t ticks) const override;
  int64_t GetTime(const TQvlDataValue& value) const override;
  void SetDate(TQvlDataValue& value, int32_t date) const override;
  int32_t GetDate(const TQvlDataValue& value) const override;
  void SetTimeStamp(TQvlDataValue& value, const TQvlTimeStamp& stamp) const override;
  void GetTimeStamp(const TQvlDataValue& value, TQvlTimeStamp& result) const override;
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
  const TQvlDataType* GetResultDataTypeWith(TQvlDataBinaryOperator op, const TQvlDataType* type1,
                                            const TQvlDataType* type2) const override;
  void CalculateWith(TQvlDataBinaryOperator op, const TQvlDataValue& value1,
                     const TQvlDataValue& value2, TQvlDataValue& result, const TQvlDataType* type1,
                     const TQvlDataType* type2, const TQvlDataType* resultType) const override;

private:
  int16_t FPrecision;
  bool FHasNullByte;
};
