// Definition collections of a dataset: named items, the definition collection bound to
// a dataset with its "updated" mark, field definitions, index definitions and check
// constraints.
#pragma once

#include "Classes.h"
#include "DbTypes.h"

#include <functional>
#include <memory>
#include <string>

class TDataSet;
class TField;
class TDefCollection;

// An item with a name; inside a definition collection two items never share a name
// (compared without regard to letter case).
class TNamedItem : public TCollectionItem {
public:
  const std::string& Name() const { return FName; }
  void SetName(const std::string& name) { SetDisplayName(name); }
  std::string GetDisplayName() const override { return FName; }
  // Raises EDatabaseError "Duplicate name '%s' in %s" inside a definition collection.
  void SetDisplayName(const std::string& name) override;

private:
  std::string FName;
};

// A definition list bound to a dataset. "Updated" says the list reflects the dataset;
// Update refills it once (UpdateOnce) and changes tell the dataset (DefChanged).
class TDefCollection : public TOwnedCollection {
public:
  explicit TDefCollection(TDataSet* dataSet);

  TDataSet* DataSet() const { return FDataSet; }
  bool Updated() const { return FUpdated; }
  void SetUpdated(bool value) { FUpdated = value; }
  // The first item of that name (without regard to letter case), or none.
  TNamedItem* Find(std::string_view name) const;
  int IndexOf(std::string_view name) const;
  void GetItemNames(TStrings& list) const;
  // Refills the list from the dataset when it is not up to date.
  virtual void Update() {}
  using TCollection::Update;

protected:
  // Runs refill once: nothing when the list is up to date or already being refilled; the
  // list counts as up to date only when refill ends without an exception.
  void UpdateOnce(const std::function<void()>& refill);
  void Update(TCollectionItem* item) override;

private:
  TDataSet* FDataSet;
  bool FUpdated = false;
  bool FUpdating = false;
};

// The definition of one field of a dataset's record.
class TFieldDef : public TNamedItem {
public:
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType type);
  int Size() const { return FSize; }
  void SetSize(int size);
  int Precision() const { return FPrecision; }
  void SetPrecision(int precision);
  bool Required() const { return (FAttributes & faRequired) != 0; }
  void SetRequired(bool value);
  TFieldAttributes Attributes() const { return FAttributes; }
  void SetAttributes(TFieldAttributes attributes);
  bool InternalCalcField() const { return FInternalCalcField; }
  void SetInternalCalcField(bool value);
  // The number of the column in the dataset's record (1-based).
  int FieldNo() const { return FFieldNo; }
  void SetFieldNo(int fieldNo) { FFieldNo = fieldNo; }

  // Makes a field of this definition (the class the dataset gives for the type) and adds
  // it to the dataset's fields.
  TField* CreateField(TDataSet& dataSet) const;
  void Assign(const TPersistent& source) override;

private:
  TFieldType FDataType = ftUnknown;
  int FSize = 0;
  int FPrecision = 0;
  TFieldAttributes FAttributes = 0;
  bool FInternalCalcField = false;
  int FFieldNo = 0;
};

class TFieldDefs : public TDefCollection {
public:
  using TDefCollection::TDefCollection;

  TFieldDef* Items(int index) const { return static_cast<TFieldDef*>(TCollection::Items(index)); }
  // Appends a definition; its FieldNo is its position (from 1).
  TFieldDef* Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
  TFieldDef* AddFieldDef() { return static_cast<TFieldDef*>(TCollection::Add()); }
  // The definition of that name; none raises EDatabaseError "Field '%s' not found" after
  // the dataset's name.
  TFieldDef* Find(std::string_view name) const;
  void Update() override;

protected:
  std::unique_ptr<TCollectionItem> NewItem() override { return std::make_unique<TFieldDef>(); }
};

// The definition of one index: its fields (';'-separated), options, the fields sorted
// descending, and an expression for an expression index.
class TIndexDef : public TNamedItem {
public:
  const std::string& Fields() const { return FFields; }
  void SetFields(const std::string& fields) { FFields = fields; }
  TIndexOptions Options() const { return FOptions; }
  void SetOptions(TIndexOptions options) { FOptions = options; }
  const std::string& DescFields() const { return FDescFields; }
  void SetDescFields(const std::string& fields) { FDescFields = fields; }
  const std::string& CaseInsFields() const { return FCaseInsFields; }
  void SetCaseInsFields(const std::string& fields) { FCaseInsFields = fields; }
  const std::string& Expression() const { return FExpression; }
  void SetExpression(const std::string& expression) { FExpression = expression; }
  void Assign(const TPersistent& source) override;

private:
  std::string FFields;
  TIndexOptions FOptions = 0;
  std::string FDescFields;
  std::string FCaseInsFields;
  std::string FExpression;
};

class TIndexDefs : public TDefCollection {
public:
  using TDefCollection::TDefCollection;

  TIndexDef* Items(int index) const { return static_cast<TIndexDef*>(TCollection::Items(index)); }
  TIndexDef* Add(const std::string& name, const std::string& fields, TIndexOptions options);
  TIndexDef* AddIndexDef() { return static_cast<TIndexDef*>(TCollection::Add()); }
  // Raises EDatabaseError "Index '%s' not found".
  TIndexDef* Find(std::string_view name) const;
  // The index whose fields are exactly these, else the first whose fields begin with
  // them; descending and expression indexes do not count, and with caseInsensitive only
  // case-insensitive ones do. None when there is no such index.
  TIndexDef* GetIndexForFields(std::string_view fields, bool caseInsensitive) const;
  // As GetIndexForFields; none raises EDatabaseError "No index for fields '%s'".
  TIndexDef* FindIndexForFields(std::string_view fields) const;
  // Refills the list through the dataset's UpdateIndexDefs.
  void Update() override;

protected:
  std::unique_ptr<TCollectionItem> NewItem() override { return std::make_unique<TIndexDef>(); }
};

// A check constraint of a dataset: a condition the application gives (custom) or one
// imported from the database, with the message for a violation.
class TCheckConstraint : public TCollectionItem {
public:
  const std::string& CustomConstraint() const { return FCustomConstraint; }
  void SetCustomConstraint(const std::string& text) { FCustomConstraint = text; }
  const std::string& ImportedConstraint() const { return FImportedConstraint; }
  void SetImportedConstraint(const std::string& text) { FImportedConstraint = text; }
  const std::string& ErrorMessage() const { return FErrorMessage; }
  void SetErrorMessage(const std::string& text) { FErrorMessage = text; }
  bool FromDictionary() const { return FFromDictionary; }
  void SetFromDictionary(bool value) { FFromDictionary = value; }
  // The name given to the constraint, else its imported or custom condition.
  std::string GetDisplayName() const override;
  void SetDisplayName(const std::string& name) override;
  void Assign(const TPersistent& source) override;

private:
  std::string FName;
  std::string FCustomConstraint;
  std::string FImportedConstraint;
  std::string FErrorMessage;
  bool FFromDictionary = false;
};

class TCheckConstraints : public TOwnedCollection {
public:
  using TOwnedCollection::TOwnedCollection;
  TCheckConstraint* Add() { return static_cast<TCheckConstraint*>(TCollection::Add()); }
  TCheckConstraint* Items(int index) const {
    return static_cast<TCheckConstraint*>(TCollection::Items(index));
  }

protected:
  std::unique_ptr<TCollectionItem> NewItem() override {
    return std::make_unique<TCheckConstraint>();
  }
};
