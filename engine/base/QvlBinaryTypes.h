// Value types of byte strings (Blob and fixed-size bytes) and of n:m relations.
#pragma once

#include "QvlDataTypes.h"

// A binary value always owns its bytes; binary values are never references. An empty
// binary value is null.
class TQvlBinaryType : public TQvlDataType {
public:
  // The length bound counts in GetDataSize only for qctFixedBytes, and GetSuperType compares it;
  // SetBytes does not test a value against it.
  TQvlBinaryType(int16_t columnType, bool nullable, int32_t maxLength, int16_t level)
      : TQvlDataType(columnType, level, nullable), FMaxLength(maxLength) {}
  using TQvlDataType::GetSuperType;
  using TQvlDataType::SetAnsiString;
  using TQvlDataType::SetReference;

  int32_t MaxLength() const { return FMaxLength; }

  // A Blob takes 4 bytes in the record whatever its length. Fixed bytes take the maximum length
  // plus 4, plus 1 when nullable: a nullable column of 10 takes 15.
  int16_t GetDataSize() const override;
  // Must agree with the extra byte GetDataSize adds. A nullable Blob has no such byte.
  bool GetHasNullByte() const override { return FColumnType == qctFixedBytes && FNullable; }
  std::string GetSqlName() const override { return "LONGVARBINARY"; }
  std::string GetQplName() const override { return "Blob"; }
  // Leaves the value as it was, so the caller must not expect it to be filled or set to null.
  void GetDefault(TQvlDataValue&) const override {}
  void GetMaximum(TQvlDataValue&) const override {}
  void GetMinimum(TQvlDataValue&) const override {}
  int32_t GetSize(const TQvlDataValue& value) const override;
  void CopyTo(const TQvlDataValue& value, TQvlDataValue& target) const override;
  // Changes nothing; bytes enter a value by copying, through Assign or SetBytes.
  void SetReference(TQvlDataValue&, uint8_t*) const override {}
  void SetReference(TQvlDataValue&, TQvlDataValue&, const TQvlDataType*) const override {}
  void DoneValue(TQvlDataValue& value) const override;
  void Assign(TQvlDataValue& value, const TQvlDataValue& other,
              const TQvlDataType* otherType) const override;
  bool IsNull(const TQvlDataValue& value) const override;
  // A value that is already binary keeps its buffer and only gets length 0, so a later SetBytes
  // can reuse the room.
  void SetNull(TQvlDataValue& value) const override;
  void SetAnsiString(TQvlDataValue& value, const char* chars, int32_t length) const override;
  AnsiString GetAnsiString(const TQvlDataValue& value) const override;
  // Joins two parts: sizes 3 and 2 give a BlobLength of 5. The inputs may point into the value's
  // own buffer. A total above INT32_MAX raises EOutOfMemory before the value is changed.
  void SetBytes(TQvlDataValue& value, const void* bytes1, const void* bytes2, int32_t size1,
                int32_t size2) const override;
  bool CanConvertFrom(const TQvlDataType* other, bool explicitly) const override;
  // The type with the larger maximum length wins, this one on a tie; a type that is not binary
  // gives null.
  const TQvlDataType* GetSuperType(const TQvlDataType* other) const override;

private:
  int32_t FMaxLength;
};

// Relation columns store nothing in the record.
class TQvlRelationType : public TQvlDataType {
public:
  TQvlRelationType(int16_t level, bool nullable) : TQvlDataType(qctRelation, level, nullable) {}
  using TQvlDataType::GetSuperType;
  using TQvlDataType::SetReference;

  int16_t GetDataSize() const override { return 0; }
  bool GetHasNullByte() const override { return false; }
  std::string GetSqlName() const override { return "Relation"; }
  std::string GetQplName() const override { return "Relation"; }
  void GetDefault(TQvlDataValue&) const override {}
  void GetMaximum(TQvlDataValue&) const override {}
  void GetMinimum(TQvlDataValue&) const override {}
  int32_t GetSize(const TQvlDataValue&) const override { return 0; }
  void CopyTo(const TQvlDataValue&, TQvlDataValue&) const override {}
  void SetReference(TQvlDataValue&, uint8_t*) const override {}
  void SetReference(TQvlDataValue&, TQvlDataValue&, const TQvlDataType*) const override {}
  void Assign(TQvlDataValue&, const TQvlDataValue&, const TQvlDataType*) const override {}
  bool IsNull(const TQvlDataValue&) const override { return false; }
  void SetNull(TQvlDataValue&) const override {}
  const TQvlDataType* GetSuperType(const TQvlDataType*) const override { return nullptr; }
};
