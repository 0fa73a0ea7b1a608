// Column definitions: name, value type, place and size of the field in the record,
// options and an optional calculation; and the list that makes a record layout.
#pragma once

#include "QvlIndexDefs.h"
#include "hvBlockPool.h"

#include <memory>
#include <string>

class TStream;


enum TQvlCalculationPurpose : uint8_t { clpInitialization = 1, clpAppending = 2, clpUpdating = 4 };
using TQvlCalculationPurposes = uint8_t; // a set of TQvlCalculationPurpose bits

class TQvlColumnDef : public TPooledObject {
public:
  TQvlColumnDef(std::string name, uint32_t options, const TQvlDataType* dataType);
  virtual ~TQvlColumnDef() = default;
  TQvlColumnDef(const TQvlColumnDef&) = delete;
  TQvlColumnDef& operator=(const TQvlColumnDef&) = delete;

  std::string Name;
  const TQvlDataType* DataType; // shared, from the registry
  int16_t Size = 0;
  uint32_t Options;
  int32_t Position = 0;
  TQvlRltnIdx BaseRltnIdx = 0;
  int16_t BaseFieldNo = 0;

  bool HasNullByte() const { return (Options & qcoHasNullByte) != 0; }
  bool Nullable() const { return (Options & qcoNullable) != 0; }
  int16_t ColumnType() const { return DataType->ColumnType(); }
  TQvlCalculation* Calculation() const { return FCalculation.get(); }
  void SetCalculation(std::unique_ptr<TQvlCalculation> calculation) {
    FCalculation = std::move(calculation);
  }
  std::string CalculationSource() const { return FCalculation ? FCalculation->Source() : ""; }
  TQvlCalculationPurposes CalculationPurposes() const;
  std::string Collation() const;
  uint32_t LocaleId() const;
  TStrCmpOptions StrCmpOptions() const;

  virtual std::unique_ptr<TQvlColumnDef> Clone() const;
  // The same type at another table level; Date and DateTime lose the indicator from 6 on.
  virtual void SetTableLevel(int16_t level);
  virtual void SaveToStream(TStream& stream) const;
  // Reads what SaveToStream wrote after its first four bytes.
  virtual void LoadFromStream(TStream& stream);
  void SetNullable(bool nullable, int16_t level);

  // The definition of the kind that suits the type; none for codes 14, 15 and above 21.
  static std::unique_ptr<TQvlColumnDef>
  CreateColumnDef(const std::string& name, const TQvlDataType* dataType, uint32_t options);
  static std::unique_ptr<TQvlColumnDef> CreateStringColumnDef(const std::string& name,
                                                              const TQvlDataType* dataType,
                                                              const std::string& collation,
                                                              uint32_t options);
  static bool MayBeNullable(int16_t columnType, int16_t level) {
    return ::MayBeNullable(columnType, level);
  }

protected:
  // The field size by the kind's rule.
  virtual int16_t ComputeSize() const;
  // Copies the common fields and the calculation into a fresh definition.
  void CopyInto(TQvlColumnDef& target) const;
  virtual std::unique_ptr<TQvlColumnDef> NewOfKind() const;

  std::unique_ptr<TQvlCalculation> FCalculation;
};

class TQvlTextColumnDef : public TQvlColumnDef {
public:
  TQvlTextColumnDef(std::string name, uint32_t options, const TQvlDataType* dataType);
  TQvlTextColumnDef(std::string name, uint32_t options, const TQvlDataType* dataType,
                    std::string collation);
  std::string FCollationName;
  int32_t MaxLen() const;

protected:
  int16_t ComputeSize() const override;
  std::unique_ptr<TQvlColumnDef> NewOfKind() const override;
};

class TQvlNumberColumnDef : public TQvlColumnDef {
public:
  using TQvlColumnDef::TQvlColumnDef;
  int16_t Precision() const;
  int16_t Scale() const;
  void SetScale(int16_t scale);
  void SaveToStream(TStream& stream) const override;
  void LoadFromStream(TStream& stream) override;

protected:
  std::unique_ptr<TQvlColumnDef> NewOfKind() const override;
};

class TQvlTimeColumnDef : public TQvlColumnDef {
public:
  TQvlTimeColumnDef(std::string name, uint32_t options, const TQvlDataType* dataType);
  int16_t Precision() const;
  void SaveToStream(TStream& stream) const override;
  void LoadFromStream(TStream& stream) override;

protected:
  int16_t ComputeSize() const override;
  std::unique_ptr<TQvlColumnDef> NewOfKind() const override;
};

// Link and Relation columns; the link model fills the link fields.
class TQvlAdlColumnDef : public TQvlColumnDef {
public:
  using TQvlColumnDef::TQvlColumnDef;
  std::string LinkedTable;
  TQvlRltnIdx LinkedRltnIdx = 0;
  TQvlRltnIdx RelatedRltnIdx = 0;
  TQvlIndexNo LinkIndexNo = 0;
  int16_t LinkColumnNo = 0;
  int32_t StartValue() const { return 1; }
  std::unique_ptr<TQvlColumnDef> Clone() const override;
  void SaveToStream(TStream& stream) const override;
  void LoadFromStream(TStream& stream) override;

protected:
  std::unique_ptr<TQvlColumnDef> NewOfKind() const override;
};

class TQvlRecordIdColumnDef : public TQvlColumnDef {
public:
  using TQvlColumnDef::TQvlColumnDef;
  std::string IndexSpec;
  int32_t StartValue = 1;
  void SetIndexSpec(std::string spec) { IndexSpec = std::move(spec); }
  bool UniqueIdInfo() const { return (Options & qcoUniqueIdInfo) != 0; }
  void SetUniqueIdInfo(bool value);
  std::unique_ptr<TQvlColumnDef> Clone() const override;
  void SaveToStream(TStream& stream) const override;
  void LoadFromStream(TStream& stream) override;

protected:
  std::unique_ptr<TQvlColumnDef> NewOfKind() const override;
};

class TQvlEnumColumnDef : public TQvlColumnDef {
public:
  using TQvlColumnDef::TQvlColumnDef;
  // From a value list: items named by the list split at ',', numbered 1, 2, 3 ...
  TQvlEnumColumnDef(std::string name, int16_t level, uint32_t options, const std::string& list);
  std::string CalcEnumValueList(char separator) const;
  // A one-character text of code 1 to 15 stands for that value; others name an item.
  int32_t GetEnumValue(const std::string& text) const;
  void SaveToStream(TStream& stream) const override;
  void LoadFromStream(TStream& stream) override;

protected:
  std::unique_ptr<TQvlColumnDef> NewOfKind() const override;
};

class TQvlColumnDefs {
public:
  int32_t Add(std::unique_ptr<TQvlColumnDef> columnDef);
  TQvlColumnDef* Add(const std::string& name, const TQvlDataType* dataType, uint32_t options);
  void Replace(int32_t index, std::unique_ptr<TQvlColumnDef> columnDef);
  // Positions stay as they were until ColumnDefChanged.
  void Delete(int32_t index) { FColumns.Delete(index); }
  void Clear() { FColumns.Clear(); }
  // Room for count columns in all, so that adding them one by one does not grow the list.
  void Reserve(int32_t count) {
    if (count > FColumns.Count()) FColumns.SetCapacity(count);
  }
  void ColumnDefChanged() { RecomputePositions(0); }
  TQvlColumnDef* GetColumnDef(int32_t index) const { return FColumns.GetItem(index); }
  int32_t Count() const { return FColumns.Count(); }
  int32_t RecordSize() const;
  int32_t Find(const std::string& name) const;
  TQvlColumnDef* FindFirst(int16_t columnType) const;

private:
  void RecomputePositions(int32_t from);
  ThvObjectList<TQvlColumnDef> FColumns;
};
