// Definition collections of the dataset components: the tables a database keeps open
// (TQvlBaseTableDefs), the engine column definitions of a dataset (TQvlFieldDefs, each
// item paired with one of the framework's field definitions), a table's foreign keys
// (TQvlForeignKeyDefs) and its full-text indexes (TQvlFulltextIndexDefs). Plain data
// holders: apart from UseEditLocks they do not call the engine.
#pragma once

#include "DbDefs.h"
#include "QvlDbTypes.h"

#include <cstdint>
#include <memory>
#include <string>

class TQvlDatabase;
class TQvlForeignKeyDefs;
class TQvlFulltextIndexDefs;

// What the foreign-key and full-text collections read from a table component when they
// refill themselves (the table component implements it).
class TQvlTableDefsReader {
public:
  virtual ~TQvlTableDefsReader() = default;
  virtual void ReadForeignKeyDefs(TQvlForeignKeyDefs& defs) = 0;
  virtual void ReadFulltextIndexDefs(TQvlFulltextIndexDefs& defs) = 0;
};

// --- Tables a database keeps open ------------------------------------------------------

class TQvlBaseTableDef : public TNamedItem {
public:
  bool UseEditLocks() const { return FUseEditLocks; }
  // When the value changes and the owning database is connected, the table's edit locks
  // are switched at once (TQvlDatabase::SetTableProperties).
  void SetUseEditLocks(bool value);

private:
  bool FUseEditLocks = true;
};

class TQvlBaseTableDefs : public TOwnedCollection {
public:
  explicit TQvlBaseTableDefs(TQvlDatabase* database);
  TQvlDatabase* Database() const { return FDatabase; }
  TQvlBaseTableDef* Items(int index) const {
    return static_cast<TQvlBaseTableDef*>(TCollection::Items(index));
  }
  // Appends an item named name (no test for duplicates).
  TQvlBaseTableDef* AddTableDef(const std::string& name);
  // The first item whose name equals name without regard to ASCII letter case, -1 / none.
  int IndexOf(std::string_view name) const;
  TQvlBaseTableDef* Find(std::string_view name) const;

protected:
  std::unique_ptr<TCollectionItem> NewItem() override;

private:
  TQvlDatabase* FDatabase;
};

// --- Engine column definitions -----------------------------------------------------------

class TQvlFieldDefs;

// One engine column, paired by collection ID with a framework field definition (the
// "base" definition) that keeps its name, type, size, precision, attributes and number.
// Reading or writing those after the base definition is gone raises EDatabaseError
// "FieldDef does not exist.".
class TQvlFieldDef : public TCollectionItem {
public:
  TQvlFieldDef() = default;
  // Frees the paired base definition first.
  ~TQvlFieldDef() override;

  // The paired base definition; none when it is gone.
  TFieldDef* BaseDef() const;
  int FieldDefId() const { return FFieldDefId; }

  std::string Name() const { return Base().Name(); }
  void SetName(const std::string& name) { Base().SetName(name); }
  int Size() const { return Base().Size(); }
  void SetSize(int size) { Base().SetSize(size); }
  int Precision() const { return Base().Precision(); }
  void SetPrecision(int precision) { Base().SetPrecision(precision); }
  bool Required() const { return Base().Required(); }
  void SetRequired(bool value) { Base().SetRequired(value); }
  bool Nullable() const { return !Required(); }
  TFieldType DataType() const { return Base().DataType(); }
  void SetDataType(TFieldType type) { Base().SetDataType(type); }
  int FieldNo() const { return Base().FieldNo(); }
  void SetFieldNo(int fieldNo) { Base().SetFieldNo(fieldNo); }
  TFieldAttributes Attributes() const { return Base().Attributes(); }
  void SetAttributes(TFieldAttributes attributes) { Base().SetAttributes(attributes); }
  bool InternalCalcField() const { return Base().InternalCalcField(); }
  void SetInternalCalcField(bool value) { Base().SetInternalCalcField(value); }

  // The engine type. When the base definition's type no longer matches it (someone set
  // the base type), it becomes the type mapped back from the base type: a dtByte column
  // reads dtByte while its base type stays ftSmallint, but dtInteger once the base type
  // is ftInteger.
  TQvlDbDataType DataTypeQvl() const;
  // Stores the type and sets the base type mapped from it.
  void SetDataTypeQvl(TQvlDbDataType type);
  // Option bit 6 of the engine column.
  bool IsSpecial() const { return (FOptions & 64) != 0; }
  void SetIsSpecial(bool value);
  const std::string& CalcExpression() const { return FCalcExpression; }
  void SetCalcExpression(const std::string& text) { FCalcExpression = text; }
  // The collation of text and memo columns, the value list of an enumeration, the linked
  // table of link and relation columns, the indication of an auto-increment column.
  const std::string& Specification() const { return FSpec; }
  void SetSpecification(const std::string& text) { FSpec = text; }
  int16_t InitialFieldNo() const { return FInitialFieldNo; }
  void SetInitialFieldNo(int16_t fieldNo) { FInitialFieldNo = fieldNo; }
  int16_t BufPosition() const { return FBufPosition; }
  void SetBufPosition(int16_t position) { FBufPosition = position; }
  int16_t BufSize() const { return FBufSize; }
  void SetBufSize(int16_t size) { FBufSize = size; }
  uint16_t Options() const { return FOptions; }
  void SetOptions(uint16_t options) { FOptions = options; }

  // The base definition's name when it exists, else the item's own.
  std::string GetDisplayName() const override;
  void SetDisplayName(const std::string& name) override;
  // Moves the item and its base definition to index.
  void SetIndex(int index) override;
  // From a framework TFieldDef or another TQvlFieldDef.
  void Assign(const TPersistent& source) override;

private:
  friend class TQvlFieldDefs;
  TFieldDef& Base() const;
  TQvlFieldDefs* Defs() const;

  int16_t FInitialFieldNo = 0;
  mutable TQvlDbDataType FDataTypeQvl = dtUnknown;
  std::string FCalcExpression;
  std::string FSpec;
  int FFieldDefId = -1;
  int16_t FBufPosition = 0;
  int16_t FBufSize = 0;
  uint16_t FOptions = 0;
  std::string FOwnName;
};

// The engine column definitions of a dataset, mirroring its framework field definitions:
// Count and the order of Items are the base collection's.
class TQvlFieldDefs : public TOwnedCollection {
public:
  TQvlFieldDefs(TDataSet* dataSet, TFieldDefs* baseFieldDefs);
  ~TQvlFieldDefs() override;

  TDataSet* DataSet() const { return FDataSet; }
  TFieldDefs* BaseFieldDefs() const { return FBaseFieldDefs; }
  void SetBaseFieldDefs(TFieldDefs* defs) { FBaseFieldDefs = defs; }

  int Count() const { return FBaseFieldDefs ? FBaseFieldDefs->Count() : 0; }
  // The item paired with the base definition at index; made when it has none yet.
  TQvlFieldDef* Items(int index);
  void SetFieldDef(int index, const TQvlFieldDef& def) { Items(index)->Assign(def); }
  TQvlFieldDef* Add(const std::string& name, TQvlDbDataType type, int size,
                    const std::string& collation = std::string(), bool required = false);
  TQvlFieldDef* Add(const std::string& name, TQvlDbDataType type, int size, bool required) {
    return Add(name, type, size, std::string(), required);
  }
  // The item paired with the base definition of that name, or none when it has no pair;
  // a name no base definition has raises "Field '%s' not found".
  TQvlFieldDef* Find(std::string_view name);
  // As Find; no pair raises EDatabaseError "Field %s not found".
  TQvlFieldDef* FieldByName(std::string_view name);
  int IndexOf(std::string_view name) const;
  void MoveFieldDef(int index, int newIndex);
  // From a TQvlFieldDefs or a framework TFieldDefs: cleared, then one item per source
  // definition.
  void Assign(const TPersistent& source) override;

  // The item of a base definition ID, or none.
  TQvlFieldDef* FindPair(int baseId) const;
  // A new item paired with the base definition baseId (below 0: a new base definition).
  TQvlFieldDef* CreateItem(int baseId);

protected:
  std::unique_ptr<TCollectionItem> NewItem() override;
  // Item changes notify nobody.
  void Update(TCollectionItem*) override {}

private:
  friend class TQvlFieldDef;
  TDataSet* FDataSet;
  TFieldDefs* FBaseFieldDefs;
  bool FDestroying = false;
};

// --- Foreign keys ----------------------------------------------------------------------

// The engine's table layer owns TQvlForeignKeyDef (a table's stored foreign key); the
// components' item is TQvlDbForeignKeyDef.

enum TQvlForeignKeyAction : uint8_t { tiaReject, tiaSetNull, tiaSetDefault, tiaCascade };

class TQvlDbForeignKeyDef : public TNamedItem {
public:
  std::string ParentTableName, ParentFields, ChildFields;
  TQvlForeignKeyAction UpdateAction = tiaReject;
  TQvlForeignKeyAction DeleteAction = tiaReject;
  void Assign(const TPersistent& source) override;
};

class TQvlForeignKeyDefs : public TDefCollection {
public:
  explicit TQvlForeignKeyDefs(TDataSet* dataSet) : TDefCollection(dataSet) {}
  TQvlDbForeignKeyDef* Add() { return static_cast<TQvlDbForeignKeyDef*>(TCollection::Add()); }
  // A new item with these values and no name.
  TQvlDbForeignKeyDef* Add(const std::string& parentTableName, const std::string& parentFields,
                         const std::string& childFields, TQvlForeignKeyAction updateAction,
                         TQvlForeignKeyAction deleteAction);
  TQvlDbForeignKeyDef* IntegrityRule(int index) const {
    return static_cast<TQvlDbForeignKeyDef*>(Items(index));
  }
  void SetIntegrityRule(int index, const TQvlDbForeignKeyDef& def) {
    IntegrityRule(index)->Assign(def);
  }
  // The first item of that name without regard to ASCII letter case; -1 when none.
  int IndexOf(std::string_view name) const;
  // Refills once from the bound dataset, which must be a table component (else
  // EInvalidCast).
  void Update() override;
  using TDefCollection::Update;

protected:
  std::unique_ptr<TCollectionItem> NewItem() override {
    return std::make_unique<TQvlDbForeignKeyDef>();
  }
};

// --- Full-text indexes -------------------------------------------------------------------

enum TQvlFulltextIndexOption : uint8_t { tfoUpdateDictionary };
using TQvlFulltextIndexOptions = uint8_t; // a set: bit n is option n

class TQvlFulltextIndexDef : public TNamedItem {
public:
  std::string Fields, Dictionary, Separators;
  TQvlFulltextIndexOptions Options = 0;
  int16_t MinRelevance = 0;
  void Assign(const TPersistent& source) override;
};

class TQvlFulltextIndexDefs : public TDefCollection {
public:
  explicit TQvlFulltextIndexDefs(TDataSet* dataSet) : TDefCollection(dataSet) {}
  TQvlFulltextIndexDef* Add() { return static_cast<TQvlFulltextIndexDef*>(TCollection::Add()); }
  TQvlFulltextIndexDef* Add(const std::string& fields, const std::string& dictionary,
                            TQvlFulltextIndexOptions options, int16_t minRelevance);
  TQvlFulltextIndexDef* FulltextIndexDef(int index) const {
    return static_cast<TQvlFulltextIndexDef*>(Items(index));
  }
  void SetFulltextIndexDef(int index, const TQvlFulltextIndexDef& def) {
    FulltextIndexDef(index)->Assign(def);
  }
  // The first item of that name without regard to letter case (the user's locale).
  int IndexOf(std::string_view name) const;
  // Refills once from the bound dataset when it is a table component, else nothing.
  void Update() override;
  using TDefCollection::Update;

protected:
  std::unique_ptr<TCollectionItem> NewItem() override {
    return std::make_unique<TQvlFulltextIndexDef>();
  }
};
