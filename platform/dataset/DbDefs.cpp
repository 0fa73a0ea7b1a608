/*
 * Keeps the named definition lists of a dataset, refills them on demand and turns field
 * definitions into live fields. Update on a list goes through UpdateOnce, which has the dataset
 * fill the list and then marks it as up to date until SetUpdated clears the mark. In the other
 * direction a changed item reaches TDefCollection::Update, which hands the list to the dataset's
 * DefChanged. Check constraints stand apart: they have names, but no duplicate check and no part
 * in the refill.
 */
#include "DbDefs.h"

#include "DataSet.h"
#include "DbConsts.h"

// --- TNamedItem and TDefCollection ---------------------------------------------------

void TNamedItem::SetDisplayName(const std::string& name) {
  // A name that differs only in letter case skips the check, because IndexOf would find this very
  // item: "Id" can become "ID". Empty names are not checked either, so several items may be
  // unnamed. A refused name leaves the old one in place, as the check precedes the assignment.
  if (!name.empty() && !SameText(name, FName)) {
    if (const auto* defs = dynamic_cast<const TDefCollection*>(Collection()))
      if (defs->IndexOf(name) >= 0) DatabaseErrorFmt(SDuplicateName, {name, defs->ClassName()});
  }
  FName = name;
  TCollectionItem::SetDisplayName(name);
}

TDefCollection::TDefCollection(TDataSet* dataSet) : TOwnedCollection(dataSet), FDataSet(dataSet) {}

TNamedItem* TDefCollection::Find(std::string_view name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : static_cast<TNamedItem*>(Items(index));
}

int TDefCollection::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(static_cast<TNamedItem*>(Items(i))->Name(), name)) return i;
  return -1;
}

void TDefCollection::GetItemNames(TStrings& list) const {
  list.BeginUpdate();
  list.Clear();
  for (int i = 0; i < Count(); ++i)
    list.Add(static_cast<TNamedItem*>(Items(i))->Name());
  list.EndUpdate();
}

// FUpdating stops a refill from starting another one if filling the list leads back here. When
// refill throws, only that flag is reset and FUpdated stays false, so the next call tries again.
void TDefCollection::UpdateOnce(const std::function<void()>& refill) {
  if (FUpdated || FUpdating) return;
  FUpdating = true;
  try {
    refill();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
  FUpdated = true;
}

// The changed item is ignored; the dataset learns only which list changed. While the dataset is
// still loading, its definitions stay silent.
void TDefCollection::Update(TCollectionItem*) {
  if (FDataSet && !(FDataSet->ComponentState() & csLoading)) FDataSet->DefChanged(this);
}

// --- TFieldDef and TFieldDefs --------------------------------------------------------

void TFieldDef::SetDataType(TFieldType type) {
  FDataType = type;
  Changed(false);
}

void TFieldDef::SetSize(int size) {
  FSize = size;
  Changed(false);
}

void TFieldDef::SetPrecision(int precision) {
  FPrecision = precision;
  Changed(false);
}

void TFieldDef::SetRequired(bool value) {
  SetAttributes(value ? (FAttributes | faRequired) : (FAttributes & ~faRequired));
}

void TFieldDef::SetAttributes(TFieldAttributes attributes) {
  FAttributes = attributes;
  Changed(false);
}

void TFieldDef::SetInternalCalcField(bool value) {
  FInternalCalcField = value;
  Changed(false);
}

// The new field has no dataset until Fields().Add, so its setters pass their closed-dataset check
// here. The dataset must still be closed, since Add raises otherwise. The dataset's field list
// owns the result; if a step throws, the unique_ptr frees the field.
TField* TFieldDef::CreateField(TDataSet& dataSet) const {
  const TFieldClass make = dataSet.GetFieldClass(FDataType);
  if (!make) DatabaseErrorFmt(SUnknownFieldType, {Name()}, &dataSet);
  std::unique_ptr<TField> field = make();
  // Other types ignore the definition's size and keep what their class set, such as 38 in
  // TGuidField.
  if (FDataType == ftString || FDataType == ftFixedChar || FDataType == ftWideString ||
      FDataType == ftFixedWideChar || IsBlobType(FDataType))
    field->SetSize(FSize);
  field->SetFieldName(Name());
  field->SetRequired(Required());
  field->SetReadOnly((FAttributes & faReadonly) != 0);
  field->SetFieldKind(FInternalCalcField ? fkInternalCalc : fkData);
  field->FFieldNo = FFieldNo;
  // A precision of 0 means none was given, and the field keeps its own default.
  if (auto* number = dynamic_cast<TFloatField*>(field.get()); number && FPrecision > 0)
    number->SetPrecision(FPrecision);
  return dataSet.Fields().Add(std::move(field));
}

void TFieldDef::Assign(const TPersistent& source) {
  const auto* other = dynamic_cast<const TFieldDef*>(&source);
  if (!other) {
    TNamedItem::Assign(source);
    return;
  }
  TCollection* defs = Collection();
  if (defs) defs->BeginUpdate();
  SetName(other->Name());
  FDataType = other->FDataType;
  FSize = other->FSize;
  FPrecision = other->FPrecision;
  FAttributes = other->FAttributes;
  FInternalCalcField = other->FInternalCalcField;
  if (defs) defs->EndUpdate();
}

TFieldDef* TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
  BeginUpdate();
  TFieldDef* def;
  try {
    def = AddFieldDef();
    def->SetName(name);
    def->SetDataType(type);
    def->SetSize(size);
    def->SetRequired(required);
    // Count already includes the new definition, so the first one gets 1.
    def->SetFieldNo(Count());
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  return def;
}

// Hides the non-virtual TDefCollection::Find: through a TDefCollection pointer the same call
// returns null instead of raising.
TFieldDef* TFieldDefs::Find(std::string_view name) const {
  const int index = IndexOf(name);
  if (index < 0) DatabaseErrorFmt(SFieldNotFound, {name}, DataSet());
  return Items(index);
}

void TFieldDefs::Update() {
  if (DataSet()) UpdateOnce([this] { DataSet()->InitFieldDefs(); });
}

// --- TIndexDef and TIndexDefs --------------------------------------------------------

void TIndexDef::Assign(const TPersistent& source) {
  const auto* other = dynamic_cast<const TIndexDef*>(&source);
  if (!other) {
    TNamedItem::Assign(source);
    return;
  }
  SetName(other->Name());
  FFields = other->FFields;
  FOptions = other->FOptions;
  FDescFields = other->FDescFields;
  FCaseInsFields = other->FCaseInsFields;
  FExpression = other->FExpression;
  Changed(false);
}

TIndexDef* TIndexDefs::Add(const std::string& name, const std::string& fields,
                           TIndexOptions options) {
  TIndexDef* def = AddIndexDef();
  def->SetName(name);
  // For an expression index the fields argument is the expression text, and Fields() stays empty.
  if (options & ixExpression)
    def->SetExpression(fields);
  else
    def->SetFields(fields);
  def->SetOptions(options);
  return def;
}

TIndexDef* TIndexDefs::Find(std::string_view name) const {
  const int index = IndexOf(name);
  if (index < 0) DatabaseErrorFmt(SIndexNotFound, {name}, DataSet());
  return Items(index);
}

TIndexDef* TIndexDefs::GetIndexForFields(std::string_view fields, bool caseInsensitive) const {
  TIndexDef* partial = nullptr;
  // The added ';' makes a prefix end at a whole field name: asked for "A", the index "A;B" matches
  // but "AB;C" does not. An exact match returns at once, so "A" wins even when it stands after
  // "A;B"; among partial matches the first is kept. Field order counts, so "B;A" does not serve
  // "A;B".
  const std::string prefix = std::string(fields) + ";";
  for (int i = 0; i < Count(); ++i) {
    TIndexDef* def = Items(i);
    if (def->Options() & (ixDescending | ixExpression)) continue;
    if (caseInsensitive && !(def->Options() & ixCaseInsensitive)) continue;
    if (SameText(def->Fields(), fields)) return def;
    if (!partial && def->Fields().size() > prefix.size() &&
        SameText(std::string_view(def->Fields()).substr(0, prefix.size()), prefix))
      partial = def;
  }
  return partial;
}

TIndexDef* TIndexDefs::FindIndexForFields(std::string_view fields) const {
  TIndexDef* def = GetIndexForFields(fields, false);
  if (!def) DatabaseErrorFmt(SNoIndexForFields, {fields}, DataSet());
  return def;
}

void TIndexDefs::Update() {
  if (DataSet()) UpdateOnce([this] { DataSet()->UpdateIndexDefs(); });
}

// --- TCheckConstraint ----------------------------------------------------------------

std::string TCheckConstraint::GetDisplayName() const {
  if (!FName.empty()) return FName;
  if (!FImportedConstraint.empty()) return FImportedConstraint;
  return FCustomConstraint;
}

void TCheckConstraint::SetDisplayName(const std::string& name) {
  FName = name;
  Changed(false);
}

void TCheckConstraint::Assign(const TPersistent& source) {
  const auto* other = dynamic_cast<const TCheckConstraint*>(&source);
  if (!other) {
    TCollectionItem::Assign(source);
    return;
  }
  FName = other->FName;
  FCustomConstraint = other->FCustomConstraint;
  FImportedConstraint = other->FImportedConstraint;
  FErrorMessage = other->FErrorMessage;
  FFromDictionary = other->FFromDictionary;
  Changed(false);
}
