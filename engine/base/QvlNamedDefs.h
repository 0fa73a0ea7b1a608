// Named schema definitions (columns, indexes, checks, keys, foreign keys), their list
// with look-up by name, and the foreign-key definition.
#pragma once

#include "QvlRltnIdx.h"
#include "hvObjectList.h"

#include <memory>
#include <string>
#include <vector>

using TQvlIndexNo = int8_t; // -1 to 50

class TQvlNamedDef {
public:
  explicit TQvlNamedDef(std::string name) : FName(std::move(name)) {}
  virtual ~TQvlNamedDef() = default;
  TQvlNamedDef(const TQvlNamedDef&) = delete;
  TQvlNamedDef& operator=(const TQvlNamedDef&) = delete;

  const std::string& Name() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  virtual std::unique_ptr<TQvlNamedDef> Clone() const = 0;

protected:
  std::string FName;
};

// An owning list of definitions; names compare under the engine collation without case,
// accents or ligatures ("Straße" finds "STRASSE").
class TQvlNamedDefs : public ThvObjectList<TQvlNamedDef> {
public:
  virtual TQvlNamedDef* GetNamedDef(int32_t index) const { return GetItem(index); }
  int32_t FindByName(const std::string& name) const;
  void DeleteByName(const std::string& name);
};

enum TQvlReferentialAction : uint8_t { traNone, traSetNull, traSetDefault, traCascade };

// The names of a comma text, and back (names hold no commas or quotes in practice).
std::vector<std::string> SplitCommaText(const std::string& text);
std::string JoinCommaText(const std::vector<std::string>& names);

// A foreign key: child columns referencing parent columns of a parent table. Column
// names may carry a leading '$', which marks a field in expressions.
class TQvlForeignKeyDef : public TQvlNamedDef {
public:
  TQvlForeignKeyDef(std::string name, const std::string& columnNames, std::string parentTableName,
                    const std::string& parentColumnNames, TQvlReferentialAction updateAction,
                    TQvlReferentialAction deleteAction);
  // From wide comma texts; every column name gets a leading '$'.
  static std::unique_ptr<TQvlForeignKeyDef>
  CreateStr(std::string name, const std::u16string& columnNames, std::string parentTableName,
            const std::u16string& parentColumnNames, TQvlReferentialAction updateAction,
            TQvlReferentialAction deleteAction);

  std::unique_ptr<TQvlNamedDef> Clone() const override;

  void AddColumnName(const std::string& name) { FColumnNames.push_back(name); }
  void AddParentColumnName(const std::string& name) { FParentColumnNames.push_back(name); }
  void SetColumnNamesQvl(const std::string& text) { FColumnNames = SplitCommaText(text); }
  void SetParentColumnNamesQvl(const std::string& text) {
    FParentColumnNames = SplitCommaText(text);
  }
  void SetParentTableName(std::string name) { FParentTableName = std::move(name); }
  void SetUpdateAction(TQvlReferentialAction action) { FUpdateAction = action; }
  void SetDeleteAction(TQvlReferentialAction action) { FDeleteAction = action; }
  // Filled by the relation when the rule is prepared.
  void SetPrepared(TQvlIndexNo childIndexNo, TQvlRltnIdx parentRltnIdx, TQvlIndexNo parentIndexNo) {
    FChildIndexNo = childIndexNo;
    FParentRltnIdx = parentRltnIdx;
    FParentIndexNo = parentIndexNo;
  }

  const std::string& GetColumnName(int32_t index) const { return FColumnNames.at(index); }
  const std::string& GetParentColumnName(int32_t index) const {
    return FParentColumnNames.at(index);
  }
  int32_t ColumnCount() const { return static_cast<int32_t>(FColumnNames.size()); }
  const std::string& ParentTableName() const { return FParentTableName; }
  TQvlReferentialAction UpdateAction() const { return FUpdateAction; }
  TQvlReferentialAction DeleteAction() const { return FDeleteAction; }
  TQvlIndexNo ChildIndexNo() const { return FChildIndexNo; }
  TQvlRltnIdx ParentRltnIdx() const { return FParentRltnIdx; }
  TQvlIndexNo ParentIndexNo() const { return FParentIndexNo; }
  std::string ColumnNamesQvl() const { return JoinCommaText(FColumnNames); }
  std::string ParentColumnNamesQvl() const { return JoinCommaText(FParentColumnNames); }
  std::u16string ColumnNamesStr() const;
  std::u16string ParentColumnNamesStr() const;

private:
  std::vector<std::string> FColumnNames;
  std::string FParentTableName;
  std::vector<std::string> FParentColumnNames;
  TQvlReferentialAction FUpdateAction;
  TQvlReferentialAction FDeleteAction;
  TQvlIndexNo FChildIndexNo = 0;
  TQvlRltnIdx FParentRltnIdx = 0;
  TQvlIndexNo FParentIndexNo = 0;
};
