// Index definitions with their 50-byte stored form and descriptive text ("${NAME}, -${ORT}"), CHECK
// constraints, candidate keys, named types, the abstract calculation and condition that
// the language layer implements, and the routines that size and copy index keys.
#pragma once

#include "QvlDataTypes.h"
#include "QvlNamedDefs.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

class TQvlColumnDefs;

enum TQvlExpressionSyntax : uint8_t { tesQuorvelPL, tesQuorvelSQL };

// A compiled expression (calculated columns, expression indexes). The language layer
// supplies the implementations through the session services' factory.
class TQvlCalculation {
public:
  explicit TQvlCalculation(std::string source) : FSource(std::move(source)) {}
  virtual ~TQvlCalculation() = default;
  TQvlCalculation& operator=(const TQvlCalculation&) = delete;

  TQvlExpressionSyntax Kind() const { return GetKind(); }
  const std::string& Source() const { return FSource; }
  const TQvlRltnIdxSet& UsedRelations() const { return FUsedRelations; }
  const TQvlDataType* ResultType() const { return FResultType; }
  void ForceResultType(const TQvlDataType* dataType) { FResultType = dataType; }

  virtual TQvlExpressionSyntax GetKind() const = 0;
  virtual std::unique_ptr<TQvlCalculation> Clone() const = 0;
  virtual void Prepare(TQvlRltnIdx rltnIdx, uint32_t options) = 0;
  virtual void Unprepare() = 0;
  virtual bool IsSame(const TQvlCalculation& other) const = 0;
  virtual void Calculate(TQvlDataValue& result) = 0;
  // Evaluates with the accessor of rltnIdx switched to recBuffer for the duration.
  virtual void Calculate(TQvlRltnIdx rltnIdx, uint8_t* recBuffer, TQvlDataValue& result) = 0;

protected:
  // The copy that Clone starts from: the same source, nothing used, no result type.
  TQvlCalculation(const TQvlCalculation& source) : FSource(source.FSource) {}

  std::string FSource;
  TQvlRltnIdxSet FUsedRelations;
  const TQvlDataType* FResultType = nullptr;
};

// A compiled boolean condition (CHECK constraints, filters).
class TQvlCondition {
public:
  explicit TQvlCondition(std::string source) : FSource(std::move(source)) {}
  virtual ~TQvlCondition() = default;
  TQvlCondition& operator=(const TQvlCondition&) = delete;

  const std::string& Source() const { return FSource; }
  TQvlExpressionSyntax Syntax() const { return GetSyntax(); }

  virtual TQvlExpressionSyntax GetSyntax() const = 0;
  virtual std::unique_ptr<TQvlCondition> Clone() const = 0;
  virtual void Prepare(const TQvlRltnIdxSet& availableRltnIdxs, TQvlRltnIdx primaryRltnIdx,
                       uint32_t options) = 0;
  virtual void Unprepare() = 0;
  // The truth on the current records; rltnIdxs receives the relations read.
  virtual bool Evaluate(TQvlRltnIdxSet& rltnIdxs) = 0;
  virtual bool Evaluate(TQvlRltnIdx rltnIdx, uint8_t* recBuffer) = 0;
  // The index that finds the records best with both key bounds filled; -1 for none.
  virtual int8_t FindBestIndexAndBounds(TQvlRltnIdx rltnIdx, uint8_t* rangeLowerBound,
                                        uint8_t* rangeUpperBound) = 0;
  bool Evaluate() {
    TQvlRltnIdxSet none;
    return Evaluate(none);
  }

protected:
  TQvlCondition(const TQvlCondition& source) : FSource(source.FSource) {}

  std::string FSource;
};

// The most key bytes after the record reference of a key buffer.
constexpr int32_t QvlMaxKeySize = 32768;

// Makes the calculation of a stored expression index for a table level.
using TQvlCreateIndexCalculation =
    std::function<std::unique_ptr<TQvlCalculation>(const std::string& source, int16_t level)>;

// One level (key part) of an index.
struct TQvlSortLevel {
  uint8_t ColumnType = 0;
  int16_t ColumnNo = 0; // 1-based
  int16_t Size = 0;     // bytes of the part in the key
  bool Descending = false;
};

constexpr int QvlMaxSortLevels = 256;
constexpr int QvlSortDefVectorSize = 50;

class TQvlSortDef : public TQvlNamedDef {
public:
  explicit TQvlSortDef(std::string name) : TQvlNamedDef(std::move(name)), FSize(4) {}
  TQvlSortDef(std::string name, std::string source, bool unique, bool calculated);
  TQvlSortDef(std::string name, std::unique_ptr<TQvlCalculation> calculation, bool unique);
  // Copies everything but the descriptive text.
  explicit TQvlSortDef(const TQvlSortDef& source);

  std::unique_ptr<TQvlNamedDef> Clone() const override;
  void Clear();
  // Takes every part of source, the name and the descriptive text too, keeping this
  // object: an index file read again keeps the definition its users hold.
  void TakeFrom(TQvlSortDef&& source);

  bool IsUnique = false;
  bool IsVarSize = false;
  bool IsCalculated = false;
  int16_t LevelCount = 0;
  // Levels 1 .. LevelCount (entry 0 unused).
  std::array<TQvlSortLevel, QvlMaxSortLevels + 1> Items{};

  int32_t Size() const { return FSize; }
  void SetSize(int32_t size) { FSize = size; }
  TQvlCalculation* Calculation() const { return FCalculation.get(); }
  void SetCalculation(std::unique_ptr<TQvlCalculation> calculation) {
    FCalculation = std::move(calculation);
  }
  // The calculation's source for an expression index, else the descriptive text.
  const std::string& Source() const { return FCalculation ? FCalculation->Source() : FSource; }
  // Appends a level; answers its number.
  int16_t AddLevel(uint8_t columnType, int16_t columnNo, int16_t size, bool descending);

  std::string CalcSpecification(const TQvlColumnDefs& columnDefs, bool readable, bool fieldNumbers,
                                int withSize, bool reverse) const;
  bool Equals(const TQvlSortDef& indexDef, bool allowReverse, bool& reverse) const;
  bool Covers(const TQvlSortDef& indexDef, bool allowReverse, bool& reverse) const;

  // Raises when the 50-byte form would not give this definition back: more than ten
  // levels (61), a unique index of ten levels (28), an expression longer than 44 ANSI
  // characters or with a character the ANSI code page lacks (11).
  void CheckVectorForm() const;
  void GetVectorData(uint8_t* vectorData) const;
  // Raises 95 with the name for a damaged form: a key part of no bytes, or a key longer
  // than QvlMaxKeySize.
  void SetVectorData(const uint8_t* vectorData, const TQvlCreateIndexCalculation& create,
                     int16_t level);

private:
  std::string FSource;
  std::unique_ptr<TQvlCalculation> FCalculation;
  int32_t FSize = 0;
};

class TQvlCheckDef : public TQvlNamedDef {
public:
  TQvlCheckDef(std::string name, std::unique_ptr<TQvlCondition> condition)
      : TQvlNamedDef(std::move(name)), FCondition(std::move(condition)) {}
  TQvlCondition* Condition() const { return FCondition.get(); }
  std::unique_ptr<TQvlNamedDef> Clone() const override;

private:
  std::unique_ptr<TQvlCondition> FCondition;
};

class TQvlCandidateKeyDef : public TQvlNamedDef {
public:
  // Splits at ','; each item loses one leading '$' and then, when it starts with '{',
  // its first and last characters.
  TQvlCandidateKeyDef(std::string name, bool isPrimary, const std::string& columnNames);

  bool IsPrimaryKey() const { return FIsPrimary; }
  void AddColumnName(const std::string& name) { FColumnNames.push_back(name); }
  const std::string& GetColumnName(int32_t index) const { return FColumnNames.at(index); }
  int32_t ColumnCount() const { return static_cast<int32_t>(FColumnNames.size()); }
  std::string ColumnNamesQvl() const; // "${A},${B C}"
  std::string ColumnNamesStr() const; // "A,B C"
  // The flat interface's key record: primary flag, name (40 characters at most) and the
  // column list (255 characters at most).
  void GetKeySpec(bool& isPrimaryKey, std::u16string& name, std::u16string& fields) const;
  std::unique_ptr<TQvlNamedDef> Clone() const override;

  // Set by the table that enforces the key.
  std::unique_ptr<TQvlSortDef> IndexDef;

private:
  bool FIsPrimary;
  std::vector<std::string> FColumnNames;
};

class TQvlTypeDef : public TQvlNamedDef {
public:
  TQvlTypeDef(std::string name, int16_t typeCode, int16_t superTypeCode)
      : TQvlNamedDef(std::move(name)), TypeCode(typeCode), SuperTypeCode(superTypeCode) {}
  std::unique_ptr<TQvlNamedDef> Clone() const override {
    return std::make_unique<TQvlTypeDef>(FName, TypeCode, SuperTypeCode);
  }
  int16_t TypeCode;
  int16_t SuperTypeCode;
};

// Index keys: a 4-byte record reference followed by the key bytes.
int32_t IndexInfoSize(const TQvlSortDef& sortDef, int16_t tableLevel);
int32_t KeyPartLength(const uint8_t* keyPart, const TQvlSortDef& sortDef, int levelNo,
                      bool hasIndicator, int16_t tableLevel, int32_t fieldSize);
void ClearIndexInfo(uint8_t* buffer, int32_t size);
void CopyIndexInfo(uint8_t* target, const uint8_t* source, int32_t size);
bool SortDefHasColumn(const TQvlSortDef& sortDef, int16_t columnNo);
